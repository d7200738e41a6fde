// glycin_answers.h: what the loaders of both generations of glycin (the
// "1+" and "2+" protocols) answer alike: the file read from the
// descriptor glycin passes, the picture handed back in a memory file,
// failures as glycin's error kinds with the filter's reason, and the
// standard D-Bus calls a peer may make. Each loader's own file holds its
// protocol's methods and replies.
#ifndef XWD_GLYCIN_GLYCIN_ANSWERS_H
#define XWD_GLYCIN_GLYCIN_ANSWERS_H

#include "dbus_peer.h"
#include "dbus_reply.h"
#include "xwd_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace xwdglycin {

// glycin's memory formats (the same numbers in both protocols).
constexpr uint32_t kMemoryFormatR8g8b8 = 7;
constexpr uint32_t kMemoryFormatG8 = 19;

uint32_t memoryFormat(PixelKind kind);

// The file whose bytes glycin writes into `descriptor` (a socket, which
// may be non-blocking), read up to what its header announces, within this
// process's memory limit.
std::unique_ptr<StreamedXwd> readFromDescriptor(const xwdhost::FilterLibrary& filter,
                                                int descriptor);

// The file of an Init call, (hsa{sv}) in both protocols: the descriptor
// the call names, read through `filter`.
std::unique_ptr<StreamedXwd> readInitFile(const xwdhost::FilterLibrary& filter,
                                          const Message& call);

// The picture's memory: a memory file that glycin maps and seals once it
// has it. The rows are written to it in bands, which makes its pages with
// no fault for each, as mapping it here would.
class MemoryTexture : public PixelTarget {
  public:
    void begin(const PixelLayout& layout) override;
    void write(const uint8_t* rows, size_t bytes) override;
    const PixelLayout& layout() const { return layout_; }
    int fd() const { return fd_.get(); }

  private:
    PixelLayout layout_;
    OwnedFd fd_;
};

// The body of a Frame reply, (uuuuh(tu)a{sv}) in both protocols: the
// texture's size, stride and memory format, its memory file, no delay (a
// still picture), and its bit depth and greyness under the names the
// protocol gives them.
Reply frameReply(const MemoryTexture& texture, const char* bitDepthKey, const char* greyKey);

// Answers, through `answer`, every method call that wants a reply on
// `peer`'s connection, from the handshake until glycin hangs up.
void answerCalls(Peer& peer, const std::function<void(const Message&)>& answer);

// Runs `answer` for `call`; a failure it throws goes back as glycin's
// error of its kind (LoadingError, UnsupportedImageFormat, OutOfMemory,
// InternalLoaderError) with its reason. A broken connection is thrown on.
void answerOrFail(Peer& peer, const Message& call, const std::function<void()>& answer);

// Answers org.freedesktop.DBus.Peer.Ping and Properties.GetAll (a loader
// has no properties); false when `call` is neither.
bool answerStandardCall(Peer& peer, const Message& call);

// The D-Bus error for a method no object of the loader has.
void refuseUnknownCall(Peer& peer, const Message& call);

} // namespace xwdglycin

#endif // XWD_GLYCIN_GLYCIN_ANSWERS_H
