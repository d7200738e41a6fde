// xwd-glycin-loader: the XWD loader of glycin 1 (the "1+" loaders), which
// GNOME's image viewer and every other program built on glycin start, one
// process per image, inside glycin's sandbox.
//
// glycin hands over a socket as standard input and serves D-Bus on it; the
// loader is the client, and answers two calls on /org/gnome/glycin,
// interface org.gnome.glycin.Loader:
//   Init((hsa{sv})) -> (uua{sv})      the file arrives as a stream on the
//                                     descriptor; its size and format name
//                                     go back
//   Frame(a{sv}) -> (uuuuh(tu)a{sv})  the picture, in a sealable memory file
// The filter does the reading (xwd_stream.cpp); this file is glycin 1's
// protocol alone, over the small D-Bus peer of dbus_peer.cpp.
#include "blocked_calls.h"
#include "dbus_peer.h"
#include "xwd_stream.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using xwdglycin::BodyWriter;
using xwdglycin::FailureKind;
using xwdglycin::LoadFailure;
using xwdglycin::Message;
using xwdglycin::OwnedFd;
using xwdglycin::Peer;
using xwdglycin::PixelKind;
using xwdglycin::PixelLayout;

constexpr const char* kInterface = "org.gnome.glycin.Loader";
// glycin's memory formats.
constexpr uint32_t kFormatR8g8b8 = 7;
constexpr uint32_t kFormatG8 = 19;

const char* errorName(FailureKind kind) {
    switch (kind) {
    case FailureKind::NotXwd:
        return "org.gnome.glycin.Error.UnsupportedImageFormat";
    case FailureKind::Memory:
        return "org.gnome.glycin.Error.OutOfMemory";
    case FailureKind::Broken:
        break;
    }
    return "org.gnome.glycin.Error.LoadingError";
}

// The file's bytes from the descriptor Init passed: a socket glycin writes
// the file into, which may be non-blocking.
size_t readStream(int descriptor, uint8_t* target, size_t count) {
    for (;;) {
        const ssize_t got = read(descriptor, target, count);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd wait{descriptor, POLLIN, 0};
            poll(&wait, 1, -1);
        } else if (errno != EINTR) {
            throw LoadFailure(FailureKind::Broken,
                              std::string("reading the file failed: ") + std::strerror(errno));
        }
    }
}

// The picture's memory: a memory file that glycin maps and seals once it
// has it. The rows are written to it in bands, which makes its pages with
// no fault for each, as mapping it here would.
class MemoryTexture : public xwdglycin::PixelTarget {
  public:
    void begin(const PixelLayout& layout) override {
        layout_ = layout;
        fd_ = OwnedFd(memfd_create("xwd-texture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (fd_.get() < 0) {
            throw LoadFailure(FailureKind::Memory, std::string("no memory file for the picture: ") +
                                                       std::strerror(errno));
        }
    }
    void write(const uint8_t* rows, size_t bytes) override {
        size_t done = 0;
        while (done < bytes) {
            const ssize_t moved = ::write(fd_.get(), rows + done, bytes - done);
            if (moved < 0 && errno == EINTR) {
                continue;
            }
            if (moved <= 0) {
                throw LoadFailure(FailureKind::Memory,
                                  std::string("no memory for the picture: ") +
                                      std::strerror(moved < 0 ? errno : ENOSPC));
            }
            done += static_cast<size_t>(moved);
        }
    }
    const PixelLayout& layout() const { return layout_; }
    int fd() const { return fd_.get(); }

  private:
    PixelLayout layout_;
    OwnedFd fd_;
};

class Loader {
  public:
    explicit Loader(Peer& peer) : peer_(peer) {}

    void answer(const Message& call) {
        try {
            if (call.interface == kInterface && call.member == "Init") {
                init(call);
            } else if (call.interface == kInterface && call.member == "Frame") {
                frame(call);
            } else if (call.interface == "org.freedesktop.DBus.Peer" && call.member == "Ping") {
                peer_.reply(call, "", BodyWriter{});
            } else if (call.interface == "org.freedesktop.DBus.Properties" &&
                       call.member == "GetAll") {
                BodyWriter none; // the loader has no properties
                none.dictionary({});
                peer_.reply(call, "a{sv}", none);
            } else {
                peer_.replyError(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                 "no method " + call.interface + "." + call.member);
            }
        } catch (const LoadFailure& failure) {
            peer_.replyError(call, errorName(failure.kind()), failure.what());
        } catch (const std::bad_alloc&) {
            peer_.replyError(call, errorName(FailureKind::Memory), "not enough memory");
        } catch (const xwdglycin::PeerError&) {
            throw;
        } catch (const std::exception& failure) {
            peer_.replyError(call, "org.gnome.glycin.Error.InternalLoaderError", failure.what());
        }
    }

  private:
    void init(const Message& call) {
        if (call.signature.rfind("(h", 0) != 0) {
            throw std::runtime_error("Init takes (hsa{sv}), not (" + call.signature + ")");
        }
        const uint32_t index = xwdglycin::bodyU32(call, 0);
        if (index >= call.fds.size()) {
            throw std::runtime_error("Init names a file descriptor that did not come with it");
        }
        const int descriptor = call.fds[index].get();
        const xwdhost::FilterLibrary& filter = xwdhost::installedFilter(XWD_FILTER_FROM_MODULE);
        image_ = std::make_unique<xwdglycin::StreamedXwd>(
            filter,
            [descriptor](uint8_t* target, size_t count) {
                return readStream(descriptor, target, count);
            },
            xwdglycin::addressSpaceLimit());
        BodyWriter body;
        body.beginStruct();
        body.u32(image_->width());
        body.u32(image_->height());
        body.dictionary({{"format_name", 's', 0, image_->formatName()},
                         {"transformations_applied", 'b', 0, {}}});
        peer_.reply(call, "(uua{sv})", body);
    }

    void frame(const Message& call) {
        if (!image_) {
            throw std::runtime_error("Frame before Init");
        }
        MemoryTexture texture;
        image_->decode(texture);
        const PixelLayout& layout = texture.layout();
        const bool grey = layout.kind == PixelKind::Grey8;
        BodyWriter body;
        body.beginStruct();
        body.u32(layout.width);
        body.u32(layout.height);
        body.u32(layout.stride);
        body.u32(grey ? kFormatG8 : kFormatR8g8b8);
        body.u32(0);        // the texture: the first descriptor passed
        body.beginStruct(); // no delay: a still image
        body.u64(0);
        body.u32(0);
        body.dictionary({{"bit_depth", 'y', 8, {}}, {"grayscale", 'b', grey ? 1U : 0U, {}}});
        peer_.reply(call, "(uuuuh(tu)a{sv})", body, {texture.fd()});
    }

    Peer& peer_;
    std::unique_ptr<xwdglycin::StreamedXwd> image_;
};

} // namespace

int main() {
    xwdglycin::answerBlockedCallsAsFailures();
    try {
        Peer peer(STDIN_FILENO);
        peer.authenticate();
        Loader loader(peer);
        Message message;
        while (peer.receive(message)) {
            if (message.type == xwdglycin::MessageType::MethodCall && !message.noReplyExpected) {
                loader.answer(message);
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "xwd-glycin-loader: %s\n", failure.what());
    }
    // glycin has closed the connection (or it broke). The exit system call,
    // which the sandbox's list has, ends the only thread; exit_group, which
    // returning from main would make, is not on it.
    syscall(SYS_exit, 0);
    return 0;
}
