// xwd-glycin-loader (2+): the XWD loader of glycin 2 (the "2+" loaders),
// which GNOME 49's image viewer, its thumbnailer and every other program
// built on glycin 2 start inside glycin's sandbox. glycin may keep one
// loader process for several images.
//
// glycin starts it as `xwd-glycin-loader --dbus-fd N` and serves D-Bus on
// that socket; the loader is the client, and answers
//   on /org/gnome/glycin, interface org.gnome.glycin.Loader:
//     Init((hsa{sv})) -> (oa{sv})   the file arrives as a stream on the
//                                   descriptor; an object for the image,
//                                   and its details (width, height, format
//                                   name), go back
//   on that object, /org/gnome/glycin/image/N, interface
//   org.gnome.glycin.Image:
//     Frame(a{sv}) -> (uuuuh(tu)a{sv})  the picture, in a sealable memory
//                                       file
//     Done()                            the image is no longer wanted
// The filter does the reading (xwd_stream.cpp); what both generations of
// loader share is glycin_answers.cpp; this file is glycin 2's protocol.
#include "dbus_peer.h"
#include "dbus_reply.h"
#include "glycin_answers.h"
#include "xwd_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using xwdglycin::Dict;
using xwdglycin::makeStruct;
using xwdglycin::Message;
using xwdglycin::Peer;
using xwdglycin::Reply;

constexpr const char* kLoaderPath = "/org/gnome/glycin";
constexpr const char* kLoaderInterface = "org.gnome.glycin.Loader";
constexpr const char* kImageInterface = "org.gnome.glycin.Image";
constexpr const char* kImagePathPrefix = "/org/gnome/glycin/image/";

class Loader {
  public:
    explicit Loader(Peer& peer) : peer_(peer) {}

    void answer(const Message& call) {
        xwdglycin::answerOrFail(peer_, call, [&] {
            if (call.path == kLoaderPath && call.interface == kLoaderInterface &&
                call.member == "Init") {
                init(call);
            } else if (call.interface == kImageInterface && call.member == "Frame") {
                frame(call, image(call));
            } else if (call.interface == kImageInterface && call.member == "Done") {
                image(call);
                images_.erase(call.path);
                peer_.reply(call, Reply());
            } else if (!xwdglycin::answerStandardCall(peer_, call)) {
                xwdglycin::refuseUnknownCall(peer_, call);
            }
        });
    }

  private:
    void init(const Message& call) {
        std::unique_ptr<xwdglycin::StreamedXwd> read =
            xwdglycin::readInitFile(xwdhost::installedFilter(XWD_FILTER_FROM_MODULE), call);
        const std::string path = kImagePathPrefix + std::to_string(nextImage_++);
        const xwdglycin::StreamedXwd& image = *read;
        images_[path] = std::move(read);
        peer_.reply(call, Reply(makeStruct(xwdglycin::ObjectPath{path},
                                           Dict{{"width", image.width()},
                                                {"height", image.height()},
                                                {"info_format_name", image.formatName()},
                                                {"transformation_ignore_exif", true}})));
    }

    const xwdglycin::StreamedXwd& image(const Message& call) const {
        const auto found = images_.find(call.path);
        if (found == images_.end()) {
            throw std::runtime_error("no image at " + call.path);
        }
        return *found->second;
    }

    // Every frame is the one picture: glycin asks again only of animations.
    void frame(const Message& call, const xwdglycin::StreamedXwd& image) {
        xwdglycin::MemoryTexture texture;
        image.decode(texture);
        peer_.reply(call, xwdglycin::frameReply(texture, "info_bit_depth", "info_grayscale"));
    }

    Peer& peer_;
    std::map<std::string, std::unique_ptr<xwdglycin::StreamedXwd>> images_;
    unsigned long long nextImage_ = 1;
};

// The descriptor of `--dbus-fd N`, or -1 when the arguments are not that.
int dbusDescriptor(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--dbus-fd") != 0) {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long descriptor = std::strtol(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || descriptor < 0 || descriptor > 65535) {
        return -1;
    }
    return static_cast<int>(descriptor);
}

} // namespace

// glycin 2's seccomp list refuses the calls it blocks with an error number
// instead of a signal, and allows exit_group: no SIGSYS to answer, and the
// loader ends as any program does.
int main(int argc, char** argv) {
    const int socket = dbusDescriptor(argc, argv);
    if (socket < 0) {
        std::fprintf(stderr, "usage: %s --dbus-fd N (glycin 2 starts it so)\n", argv[0]);
        return 2;
    }
    try {
        Peer peer(socket);
        Loader loader(peer);
        xwdglycin::answerCalls(peer, [&loader](const Message& call) { loader.answer(call); });
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "xwd-glycin-loader: %s\n", failure.what());
        return 1;
    }
    return 0;
}
