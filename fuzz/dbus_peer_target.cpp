// The glycin loader's D-Bus peer on any bytes from the other end of its
// socket, as a hostile or broken client would send them: the handshake's
// answers, then messages. The peer runs as the loader runs it: the
// handshake, then every method call answered (a reply that passes a
// descriptor back for a call that brought one, an error for a call with no
// member) until the connection ends. The promise: the peer ends the
// connection cleanly or with a PeerError, never hangs on a client that has
// hung up, leaks no descriptor, and everything it wrote is well-formed
// D-Bus: the handshake's lines, then whole little-endian messages, each an
// answer (a return or an error) to a serial the client sent.
//
// The input's first byte says how the bytes travel: its low two bits are
// the descriptors attached to each of the first ((byte >> 2) & 7) pieces;
// the rest is the byte stream, sent in uneven pieces. It is all sent before
// the peer starts, as far as the socket holds it (a client that stops
// there), and the peer's answers are read after it has ended: one thread,
// since a thread per input would cost the sanitizer's record of a thread
// every time, which it never frees, and a long campaign would grow without
// bound.
#include "dbus_peer.h"
#include "dbus_reply.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace xwdfuzz {

namespace {

// Inputs above this are not run: a corpus entry is far smaller.
constexpr size_t kLargestInput = size_t{1} << 20;
// Answers given to one input at most, and the longest text of a call that
// an answer repeats: enough for every path, and few and short enough that
// every answer fits in the socket unread.
constexpr size_t kMostCalls = 64;
constexpr size_t kLongestEcho = 64;

int lowestFreeDescriptor() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    fuzzCheck(fd >= 0, "/dev/null opens");
    close(fd);
    return fd;
}

// Sends the stream in pieces of uneven length, descriptors attached as the
// first byte says, then shuts its side down for writing. Stops early when
// the socket is full.
void sendStream(int socket, const uint8_t* data, size_t size) {
    if (size == 0) {
        shutdown(socket, SHUT_WR);
        return;
    }
    const size_t fdsPerPiece = data[0] & 3u;
    size_t piecesWithFds = (data[0] >> 2) & 7u;
    const int attached = open("/dev/null", O_RDONLY | O_CLOEXEC);
    fuzzCheck(attached >= 0, "/dev/null opens");
    size_t done = 1;
    size_t step = 3;
    while (done < size) {
        const size_t piece = std::min(size - done, step);
        step = step * 5 % 1021 + 1;
        iovec vector{
            const_cast<uint8_t*>(data + done), // NOLINT(cppcoreguidelines-pro-type-const-cast)
            piece};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 3)> control{};
        if (piecesWithFds > 0 && fdsPerPiece > 0) {
            --piecesWithFds;
            header.msg_control = control.data();
            header.msg_controllen = CMSG_SPACE(sizeof(int) * fdsPerPiece);
            cmsghdr* part = CMSG_FIRSTHDR(&header);
            part->cmsg_level = SOL_SOCKET;
            part->cmsg_type = SCM_RIGHTS;
            part->cmsg_len = CMSG_LEN(sizeof(int) * fdsPerPiece);
            const std::array<int, 3> fds{attached, attached, attached};
            std::memcpy(CMSG_DATA(part), fds.data(), sizeof(int) * fdsPerPiece);
        }
        const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0) {
            break; // as much as the socket holds
        }
        done += static_cast<size_t>(sent);
    }
    close(attached);
    shutdown(socket, SHUT_WR);
}

// Everything the peer wrote, and the descriptors that came with it.
struct Received {
    std::vector<uint8_t> bytes;
    size_t descriptors = 0;
};

void receiveAll(int socket, Received& received) {
    std::array<uint8_t, 4096> chunk{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 32)> control{};
    for (;;) {
        iovec vector{chunk.data(), chunk.size()};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        const ssize_t got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        for (cmsghdr* part = CMSG_FIRSTHDR(&header); got >= 0 && part != nullptr;
             part = CMSG_NXTHDR(&header, part)) {
            const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
                close(fd);
            }
            received.descriptors += count;
        }
        if (got <= 0) {
            return;
        }
        received.bytes.insert(received.bytes.end(), chunk.begin(), chunk.begin() + got);
    }
}

uint32_t littleWord(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// The handshake's lines as the peer writes them, as far as it got.
size_t checkHandshake(const std::vector<uint8_t>& bytes) {
    const std::string written(bytes.begin(), bytes.end());
    const std::string lines[] = {std::string("\0AUTH ANONYMOUS 787764\r\n", 24),
                                 "NEGOTIATE_UNIX_FD\r\n", "BEGIN\r\n"};
    size_t at = 0;
    for (const std::string& line : lines) {
        if (written.size() - at < line.size()) {
            fuzzCheck(written.compare(at, std::string::npos, line, 0, written.size() - at) == 0,
                      "the handshake is written as the peer's lines");
            return written.size();
        }
        fuzzCheck(written.compare(at, line.size(), line) == 0,
                  "the handshake is written as the peer's lines");
        at += line.size();
    }
    return at;
}

// Reads one message's header fields, offsets counted from its first byte
// (where its alignment counts from).
class WrittenFields {
  public:
    WrittenFields(const std::vector<uint8_t>& bytes, size_t message, size_t end)
        : bytes_(bytes), message_(message), at_(message + 16), end_(end) {}

    bool atEnd() { return at_ >= end_; }
    void align(size_t alignment) {
        at_ = message_ + (at_ - message_ + alignment - 1) / alignment * alignment;
    }
    uint8_t byte() {
        need(1);
        return bytes_[at_++];
    }
    uint32_t word() {
        align(4);
        need(4);
        const uint32_t value = littleWord(bytes_, at_);
        at_ += 4;
        return value;
    }
    std::string text(size_t length) {
        need(length + 1);
        fuzzCheck(bytes_[at_ + length] == 0, "a written text ends in a zero");
        std::string value(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length + 1;
        return value;
    }

  private:
    void need(size_t count) const {
        fuzzCheck(at_ <= end_ && end_ - at_ >= count, "a written field lies inside its header");
    }

    const std::vector<uint8_t>& bytes_;
    size_t message_;
    size_t at_;
    size_t end_;
};

// The messages after the handshake: whole, little-endian, version 1, each a
// return or an error to a call the peer took, its fields well-formed, and
// the descriptors it names passed along with it.
void checkMessages(const std::vector<uint8_t>& bytes, size_t at, const std::set<uint32_t>& calls,
                   size_t descriptors) {
    size_t named = 0;
    while (at < bytes.size()) {
        fuzzCheck(bytes.size() - at >= 16, "a message has its fixed part");
        fuzzCheck(bytes[at] == 'l' && bytes[at + 3] == 1, "a little-endian message of version 1");
        fuzzCheck(bytes[at + 1] == 2 || bytes[at + 1] == 3, "the peer writes answers only");
        const uint32_t bodyLength = littleWord(bytes, at + 4);
        const size_t fieldsEnd = at + 16 + littleWord(bytes, at + 12);
        const size_t bodyStart = at + (fieldsEnd - at + 7) / 8 * 8;
        fuzzCheck(bodyStart <= bytes.size() && bytes.size() - bodyStart >= bodyLength,
                  "a message is written whole");
        WrittenFields fields(bytes, at, fieldsEnd);
        bool answers = false;
        while (!fields.atEnd()) {
            fields.align(8);
            const uint8_t code = fields.byte();
            const std::string type = fields.text(fields.byte());
            if (type == "u") {
                const uint32_t value = fields.word();
                answers = answers || (code == 5 && calls.count(value) == 1);
                named += code == 9 ? value : 0;
            } else if (type == "s") {
                fields.text(fields.word());
            } else {
                fuzzCheck(type == "g", "a field of a type the peer writes");
                fields.text(fields.byte());
            }
        }
        fuzzCheck(answers, "each message answers a call the peer took");
        at = bodyStart + bodyLength;
    }
    fuzzCheck(named == descriptors, "the descriptors named are the descriptors passed");
}

// The loader's side: the handshake, then each call answered.
std::set<uint32_t> servePeer(int socket) {
    std::set<uint32_t> answered;
    try {
        xwdglycin::Peer peer(socket);
        peer.authenticate();
        xwdglycin::Message call;
        while (answered.size() < kMostCalls && peer.receive(call)) {
            if (call.type != xwdglycin::MessageType::MethodCall || call.noReplyExpected) {
                continue;
            }
            answered.insert(call.serial);
            if (call.member.empty()) {
                peer.replyError(call, "org.freedesktop.DBus.Error.UnknownMethod", "no member");
                continue;
            }
            const xwdglycin::Dict details{{"path", call.path.substr(0, kLongestEcho)},
                                          {"descriptors", static_cast<uint32_t>(call.fds.size())},
                                          {"big-endian", call.bigEndian}};
            const std::string member = call.member.substr(0, kLongestEcho);
            const uint32_t first = call.body.size() >= 4 ? xwdglycin::bodyU32(call, 0) : 0;
            if (call.fds.empty()) {
                peer.reply(call, xwdglycin::Reply(member, details, first));
            } else {
                peer.reply(call, xwdglycin::Reply(member, details, first,
                                                  xwdglycin::UnixFd{call.fds.front().get()}));
            }
        }
    } catch (const xwdglycin::PeerError&) {
        // a broken connection, reported: what hostile bytes must give
    }
    return answered;
}

} // namespace

int fuzzDbusPeer(const uint8_t* data, size_t size) {
    if (size > kLargestInput) {
        return 0;
    }
    const int lowest = lowestFreeDescriptor();
    std::array<int, 2> ends{};
    fuzzCheck(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0,
              "a socket pair is made");
    const int client = ends[1];
    sendStream(client, data, size);
    const std::set<uint32_t> calls = servePeer(ends[0]);
    // The loader ends the connection; the client then reads what it wrote.
    close(ends[0]);
    Received received;
    receiveAll(client, received);
    close(client);
    checkMessages(received.bytes, checkHandshake(received.bytes), calls, received.descriptors);
    fuzzCheck(lowestFreeDescriptor() == lowest, "no descriptor is left open");
    return 0;
}

} // namespace xwdfuzz
