/*
 * Brings a picture from the descriptor of an Init call to the memory file of a Frame reply.
 * readInitFile wraps that descriptor in a reader for a StreamedXwd, whose decode fills a
 * MemoryTexture through begin and then write; frameReply describes the result. answerCalls takes
 * calls one at a time, and answerOrFail turns what a handler throws into a D-Bus error, so one bad
 * file does not end the loop. A broken connection does.
 */
#include "glycin_answers.h"

#include "dbus_reply.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace xwdglycin {

namespace {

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

// Gives at most `count` bytes, often fewer; 0 is the end of the stream. The result of poll needs
// no check, because the loop reads again and read reports any lasting error itself.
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

} // namespace

uint32_t memoryFormat(PixelKind kind) {
    return kind == PixelKind::Grey8 ? kMemoryFormatG8 : kMemoryFormatR8g8b8;
}

std::unique_ptr<StreamedXwd> readFromDescriptor(const xwdhost::FilterLibrary& filter,
                                                int descriptor) {
    return std::make_unique<StreamedXwd>(
        filter,
        [descriptor](uint8_t* target, size_t count) {
            // Captures the descriptor's number, not its ownership: it still closes with whichever
            // OwnedFd holds it.
            return readStream(descriptor, target, count);
        },
        addressSpaceLimit());
}

std::unique_ptr<StreamedXwd> readInitFile(const xwdhost::FilterLibrary& filter,
                                          const Message& call) {
    // Tests the prefix only; the fields after the descriptor are not looked at.
    if (call.signature.rfind("(h", 0) != 0) {
        throw std::runtime_error("Init takes (hsa{sv}), not (" + call.signature + ")");
    }
    // An h is an index into the descriptors sent along, not a descriptor. With one passed, 0 is
    // accepted and 1 refused.
    const uint32_t index = bodyU32(call, 0);
    if (index >= call.fds.size()) {
        throw std::runtime_error("Init names a file descriptor that did not come with it");
    }
    return readFromDescriptor(filter, call.fds[index].get());
}

void MemoryTexture::begin(const PixelLayout& layout) {
    layout_ = layout;
    // Without MFD_ALLOW_SEALING the file would be created already closed to further seals.
    fd_ = OwnedFd(memfd_create("xwd-texture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd_.get() < 0) {
        throw LoadFailure(FailureKind::Memory,
                          std::string("no memory file for the picture: ") + std::strerror(errno));
    }
}

void MemoryTexture::write(const uint8_t* rows, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t moved = ::write(fd_.get(), rows + done, bytes - done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        // A write that moves nothing sets no errno, so ENOSPC stands in; going on would loop
        // forever.
        if (moved <= 0) {
            throw LoadFailure(FailureKind::Memory, std::string("no memory for the picture: ") +
                                                       std::strerror(moved < 0 ? errno : ENOSPC));
        }
        done += static_cast<size_t>(moved);
    }
}

Reply frameReply(const MemoryTexture& texture, const char* bitDepthKey, const char* greyKey) {
    const PixelLayout& layout = texture.layout();
    const bool grey = layout.kind == PixelKind::Grey8;
    // The widths are spelled out because they make the signature (tu); a plain 0 is an int, which
    // Reply does not compile.
    const auto stillPicture = makeStruct(uint64_t{0}, uint32_t{0});
    // The reply notes the descriptor's number only, so `texture` must live until the reply is
    // sent.
    return Reply(makeStruct(layout.width, layout.height, layout.stride, memoryFormat(layout.kind),
                            UnixFd{texture.fd()}, stillPicture,
                            Dict{{bitDepthKey, uint8_t{8}}, {greyKey, grey}}));
}

void answerCalls(Peer& peer, const std::function<void(const Message&)>& answer) {
    peer.authenticate();
    Message message;
    while (peer.receive(message)) {
        // A call flagged as wanting no reply is dropped without being run.
        if (message.type == MessageType::MethodCall && !message.noReplyExpected) {
            answer(message);
        }
    }
}

// `answer` should send its reply as its last step, since a failure thrown after it would send a
// second answer to the same call.
void answerOrFail(Peer& peer, const Message& call, const std::function<void()>& answer) {
    try {
        answer();
    } catch (const LoadFailure& failure) {
        peer.replyError(call, errorName(failure.kind()), failure.what());
    } catch (const std::bad_alloc&) {
        peer.replyError(call, errorName(FailureKind::Memory), "not enough memory");
    } catch (const PeerError&) {
        // Must stand before std::exception, a base of PeerError, or an error reply would be tried
        // on the broken connection.
        throw;
    } catch (const std::exception& failure) {
        peer.replyError(call, "org.gnome.glycin.Error.InternalLoaderError", failure.what());
    }
}

bool answerStandardCall(Peer& peer, const Message& call) {
    if (call.interface == "org.freedesktop.DBus.Peer" && call.member == "Ping") {
        peer.reply(call, Reply());
        return true;
    }
    if (call.interface == "org.freedesktop.DBus.Properties" && call.member == "GetAll") {
        // An empty Dict still writes the signature a{sv}, which Reply() would leave out.
        peer.reply(call, Reply(Dict{}));
        return true;
    }
    return false;
}

void refuseUnknownCall(Peer& peer, const Message& call) {
    peer.replyError(call, "org.freedesktop.DBus.Error.UnknownMethod",
                    "no method " + call.interface + "." + call.member + " at " + call.path);
}

} // namespace xwdglycin
