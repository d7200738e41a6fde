// xwd-glycin-loader: the XWD loader of glycin 1 (the "1+" loaders), which
// GNOME's image viewer and every other program built on glycin 1 start,
// one process per image, inside glycin's sandbox.
//
// glycin hands over a socket as standard input and serves D-Bus on it; the
// loader is the client, and answers two calls on /org/gnome/glycin,
// interface org.gnome.glycin.Loader:
//   Init((hsa{sv})) -> (uua{sv})      the file arrives as a stream on the
//                                     descriptor; its size and format name
//                                     go back
//   Frame(a{sv}) -> (uuuuh(tu)a{sv})  the picture, in a sealable memory file
// The filter does the reading (xwd_stream.cpp); what both generations of
// loader share is glycin_answers.cpp; this file is glycin 1's protocol.
#include "blocked_calls.h"
#include "dbus_peer.h"
#include "dbus_reply.h"
#include "glycin_answers.h"
#include "xwd_stream.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using xwdglycin::Dict;
using xwdglycin::makeStruct;
using xwdglycin::Message;
using xwdglycin::Peer;
using xwdglycin::Reply;

constexpr const char* kInterface = "org.gnome.glycin.Loader";

class Loader {
  public:
    explicit Loader(Peer& peer) : peer_(peer) {}

    void answer(const Message& call) {
        xwdglycin::answerOrFail(peer_, call, [&] {
            if (call.interface == kInterface && call.member == "Init") {
                init(call);
            } else if (call.interface == kInterface && call.member == "Frame") {
                frame(call);
            } else if (!xwdglycin::answerStandardCall(peer_, call)) {
                xwdglycin::refuseUnknownCall(peer_, call);
            }
        });
    }

  private:
    void init(const Message& call) {
        image_ = xwdglycin::readInitFile(xwdhost::installedFilter(XWD_FILTER_FROM_MODULE), call);
        peer_.reply(call, Reply(makeStruct(image_->width(), image_->height(),
                                           Dict{{"format_name", image_->formatName()},
                                                {"transformations_applied", false}})));
    }

    void frame(const Message& call) {
        if (!image_) {
            throw std::runtime_error("Frame before Init");
        }
        xwdglycin::MemoryTexture texture;
        image_->decode(texture);
        peer_.reply(call, xwdglycin::frameReply(texture, "bit_depth", "grayscale"));
    }

    Peer& peer_;
    std::unique_ptr<xwdglycin::StreamedXwd> image_;
};

} // namespace

int main() {
    // glycin 1's seccomp list raises SIGSYS for calls outside it, which the
    // C library may make (see blocked_calls.h).
    xwdglycin::answerBlockedCallsAsFailures();
    try {
        Peer peer(STDIN_FILENO);
        Loader loader(peer);
        xwdglycin::answerCalls(peer, [&loader](const Message& call) { loader.answer(call); });
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "xwd-glycin-loader: %s\n", failure.what());
    }
    // glycin has closed the connection (or it broke). The exit system call,
    // which glycin 1's list has, ends the only thread; exit_group, which
    // returning from main would make, is not on it.
    syscall(SYS_exit, 0);
    return 0;
}
