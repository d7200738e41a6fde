// The glycin loader's D-Bus peer against a client over a socket pair: the
// client's bytes are built and read here by hand, from D-Bus's wire format,
// so that the peer's marshalling is checked by code other than its own.
#include "dbus_peer.h"
#include "dbus_reply.h"
#include "fuzz_targets.h"
#include "kept_inputs.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Both answers go out in one send, before the peer has asked for anything: the socket buffers
// them, so one thread can play client and peer in turn without blocking. OK accepts the
// authentication and carries the server's id in hex, and AGREE_UNIX_FD grants descriptor passing.
const std::string kAccepted = "OK 0123456789abcdef0123456789abcdef\r\nAGREE_UNIX_FD\r\n";

// Both ends of a socket pair: the peer's and the client's.
class Connection {
  public:
    // A constructor cannot use gtest's fatal assertions, so if socketpair fails both ends stay
    // empty; HandshakeIsAnonymousWithDescriptorPassing checks for that.
    Connection() {
        std::array<int, 2> ends{};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0) {
            peer = xwdglycin::OwnedFd(ends[0]);
            client = xwdglycin::OwnedFd(ends[1]);
        }
    }

    // The client sends `bytes`, with `fds` attached to them.
    void send(const std::string& bytes, const std::vector<int>& fds = {}) const {
        // iov_base is a pointer to non-const data because recvmsg shares the type; sendmsg only
        // reads through it, so the cast changes nothing in `bytes`.
        iovec vector{
            const_cast<char*>(bytes.data()), // NOLINT(cppcoreguidelines-pro-type-const-cast)
            bytes.size()};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        // Room for four descriptors, so `fds` may hold no more than that. The alignment is needed
        // because CMSG_FIRSTHDR hands back a cmsghdr pointer into this char array.
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
        if (!fds.empty()) {
            header.msg_control = control.data();
            // This must be set before CMSG_FIRSTHDR, which gives null when the length cannot hold
            // a header. It counts the padding after the data, while cmsg_len below does not: for
            // one descriptor on 64-bit Linux, 24 against 20.
            header.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr* part = CMSG_FIRSTHDR(&header);
            part->cmsg_level = SOL_SOCKET;
            part->cmsg_type = SCM_RIGHTS;
            part->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(part), fds.data(), sizeof(int) * fds.size());
        }
        // With MSG_NOSIGNAL a closed peer shows up as a failed assertion instead of a SIGPIPE that
        // ends the test program. An empty `bytes` sends nothing and passes, as 0 equals its size.
        ASSERT_EQ(sendmsg(client.get(), &header, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // What the peer has written so far, and the descriptors it passed.
    std::string received(std::vector<xwdglycin::OwnedFd>* fds = nullptr) const {
        std::string bytes;
        // Reads until nothing is waiting, the peer has closed or an error comes, and never blocks.
        // It therefore sees a whole answer only when called after the peer's writing call has
        // returned.
        for (;;) {
            std::array<char, 4096> chunk{};
            alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
            iovec vector{chunk.data(), chunk.size()};
            msghdr header{};
            header.msg_iov = &vector;
            header.msg_iovlen = 1;
            header.msg_control = control.data();
            header.msg_controllen = control.size();
            const ssize_t got = recvmsg(client.get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (got <= 0) {
                return bytes;
            }
            for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr;
                 part = CMSG_NXTHDR(&header, part)) {
                // What remains after the header is an array of ints: with one descriptor on 64-bit
                // Linux, (20 - 16) / 4 = 1.
                for (size_t i = 0; i < (part->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
                    if (fds != nullptr) {
                        fds->emplace_back(fd);
                    } else {
                        // Each received descriptor is a new one in this process, so one the caller
                        // did not ask for has to be closed here or it would leak.
                        close(fd);
                    }
                }
            }
            bytes.append(chunk.data(), static_cast<size_t>(got));
        }
    }

    // Bytes sent before this stay readable at the peer's end; only after them does it meet the end
    // of the stream.
    void hangUp() { client = xwdglycin::OwnedFd(); }

    xwdglycin::OwnedFd peer;
    xwdglycin::OwnedFd client;
};

// A D-Bus message built by hand: fixed part, header fields, body.
class Marshal {
  public:
    explicit Marshal(bool bigEndian) : big_(bigEndian) {}
    // Pads relative to the start of this buffer, so the result fits a message only if the buffer
    // begins there on a multiple of 8. From 13 bytes, align(8) adds three zeros.
    void align(size_t n) {
        while (bytes.size() % n != 0) {
            bytes.push_back(0);
        }
    }
    void byte(uint8_t value) { bytes.push_back(value); }
    void u32(uint32_t value) {
        align(4);
        for (int i = 0; i < 4; ++i) {
            // For 0x01020304 the first byte out is 1 in big-endian order (shift by 24) and 4 in
            // little-endian order (shift by 0).
            bytes.push_back(static_cast<uint8_t>(value >> (big_ ? 8 * (3 - i) : 8 * i)));
        }
    }
    // The closing nul is written but not counted in the lengths that string() and signature() put
    // in front.
    void text(const std::string& value) {
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    void string(const std::string& value) {
        u32(static_cast<uint32_t>(value.size()));
        text(value);
    }
    // Unlike a string's aligned 32-bit length, a signature's length is a single byte and needs no
    // padding.
    void signature(const std::string& value) {
        byte(static_cast<uint8_t>(value.size()));
        text(value);
    }
    Bytes bytes;

  private:
    bool big_;
};

// The defaults make a complete Frame call without a body. `fds` is only the number the header
// announces; the descriptors themselves are given to Connection::send, so the two can be made to
// disagree.
struct Call {
    bool bigEndian = false;
    uint32_t serial = 1;
    std::string member = "Frame";
    std::string signature;
    Bytes body;
    uint32_t fds = 0;
};

// The header fields are marshalled first, into their own buffer, because their length stands in
// the fixed part ahead of them.
std::string methodCall(const Call& call) {
    Marshal fields(call.bigEndian);
    const auto field = [&](uint8_t code, const char* type) {
        // Each field is a struct, which D-Bus starts on 8: a code byte, then a variant made of the
        // value's signature and the value.
        fields.align(8);
        fields.byte(code);
        fields.signature(type);
    };
    field(1, "o");
    fields.string("/org/gnome/glycin");
    field(2, "s");
    fields.string("org.gnome.glycin.Loader");
    if (!call.member.empty()) {
        field(3, "s");
        fields.string(call.member);
    }
    if (!call.signature.empty()) {
        field(8, "g");
        fields.signature(call.signature);
    }
    if (call.fds != 0) {
        field(9, "u");
        fields.u32(call.fds);
    }
    // Fields begin at 16 of the message, so their alignment is the same.
    Marshal message(call.bigEndian);
    // The fixed part opens with the byte order, the type (1, a method call), the flags and the
    // protocol version.
    message.byte(call.bigEndian ? 'B' : 'l');
    message.byte(1);
    message.byte(0);
    message.byte(1);
    message.u32(static_cast<uint32_t>(call.body.size()));
    message.u32(call.serial);
    // The length leaves out the padding that follows the fields; the body still begins on the next
    // multiple of 8, even when it is empty.
    message.u32(static_cast<uint32_t>(fields.bytes.size()));
    message.bytes.insert(message.bytes.end(), fields.bytes.begin(), fields.bytes.end());
    message.align(8);
    message.bytes.insert(message.bytes.end(), call.body.begin(), call.body.end());
    return {message.bytes.begin(), message.bytes.end()};
}

// A message the peer wrote (always little-endian), read by hand.
struct Written {
    uint8_t type = 0;
    uint32_t serial = 0;
    std::map<uint8_t, std::string> texts; // string and signature fields
    std::map<uint8_t, uint32_t> numbers;  // u fields
    Bytes body;
    size_t length = 0; // of the whole message
};

uint32_t littleWord(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        // The cast to uint8_t comes before widening, since a char of 0x80 or more may be negative
        // and would set the higher bits too. at() throws on a short message, which gtest reports
        // as a failure.
        value |= uint32_t{static_cast<uint8_t>(bytes.at(at + i))} << (8 * i);
    }
    return value;
}

// Expects exactly one message in `bytes`, so whatever the peer wrote earlier must have been taken
// with received() first.
Written readWritten(const std::string& bytes) {
    Written message;
    EXPECT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.at(0), 'l');
    EXPECT_EQ(bytes.at(3), 1);
    message.type = static_cast<uint8_t>(bytes.at(1));
    const uint32_t bodyLength = littleWord(bytes, 4);
    message.serial = littleWord(bytes, 8);
    const size_t fieldsEnd = 16 + size_t{littleWord(bytes, 12)};
    size_t at = 16;
    while (at < fieldsEnd) {
        // Rounds up to the next multiple of 8, so 17 becomes 24 and 24 stays.
        at = (at + 7) / 8 * 8;
        const auto code = static_cast<uint8_t>(bytes.at(at));
        const size_t typeLength = static_cast<uint8_t>(bytes.at(at + 1));
        const std::string type = bytes.substr(at + 2, typeLength);
        // The 3 is the code byte, the signature's length byte and its closing nul.
        at += 3 + typeLength;
        if (type == "u") {
            at = (at + 3) / 4 * 4;
            message.numbers[code] = littleWord(bytes, at);
            at += 4;
        } else if (type == "g") {
            const size_t length = static_cast<uint8_t>(bytes.at(at));
            message.texts[code] = bytes.substr(at + 1, length);
            // Steps over the length byte, the text and its nul.
            at += length + 2;
        } else {
            // Strings and object paths are laid out alike, so this branch takes both.
            at = (at + 3) / 4 * 4;
            const size_t length = littleWord(bytes, at);
            message.texts[code] = bytes.substr(at + 4, length);
            at += 4 + length + 1;
        }
    }
    EXPECT_EQ(at, fieldsEnd) << "the fields end where their length says";
    const size_t bodyStart = (fieldsEnd + 7) / 8 * 8;
    EXPECT_EQ(bytes.size(), bodyStart + bodyLength) << "one whole message";
    message.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart), bytes.end());
    message.length = bodyStart + bodyLength;
    return message;
}

// The peer authenticated against a client that accepts it.
void authenticate(Connection& connection, xwdglycin::Peer& peer) {
    connection.send(kAccepted);
    ASSERT_NO_THROW(peer.authenticate());
    // Draining matters because a later readWritten would otherwise start at the handshake text
    // instead of the reply.
    connection.received(); // its lines, checked in Handshake below
}

TEST(DbusPeer, HandshakeIsAnonymousWithDescriptorPassing) {
    Connection connection;
    ASSERT_GE(connection.client.get(), 0);
    xwdglycin::Peer peer(connection.peer.get());
    connection.send(kAccepted);
    ASSERT_NO_THROW(peer.authenticate());
    // The length is given because the string starts with a nul, which would end it at once: 1 for
    // the nul, then lines of 23, 19 and 7 bytes make 50.
    EXPECT_EQ(connection.received(),
              std::string("\0AUTH ANONYMOUS 787764\r\nNEGOTIATE_UNIX_FD\r\nBEGIN\r\n", 50));
}

struct BrokenHandshake {
    const char* name;
    std::string answers;
    bool hangUp;
};

class DbusPeerHandshake : public testing::TestWithParam<BrokenHandshake> {};

TEST_P(DbusPeerHandshake, FailsWithAPeerError) {
    Connection connection;
    xwdglycin::Peer peer(connection.peer.get());
    connection.send(GetParam().answers);
    if (GetParam().hangUp) {
        connection.hangUp();
    } else {
        // Closing only the sending side gives the peer an end of stream after the answers while it
        // can still write its own lines. Without it, a peer waiting for the rest of a line would
        // block for good.
        shutdown(connection.client.get(), SHUT_WR);
    }
    EXPECT_THROW(peer.authenticate(), xwdglycin::PeerError);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DbusPeerHandshake,
    testing::Values(BrokenHandshake{"Rejected", "REJECTED EXTERNAL\r\n", false},
                    BrokenHandshake{"NoDescriptorPassing", "OK 0123\r\nERROR no\r\n", false},
                    BrokenHandshake{"HangUpBeforeAnswering", "", true},
                    BrokenHandshake{"HangUpInsideALine", "OK 01", true},
                    BrokenHandshake{"LineWithoutEnd", std::string(5000, 'O'), false}),
    [](const testing::TestParamInfo<BrokenHandshake>& info) { return info.param.name; });

TEST(DbusPeer, CallWithADescriptorIsAnsweredWithOne) {
    Connection connection;
    xwdglycin::Peer peer(connection.peer.get());
    authenticate(connection, peer);
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(pipe(pipeEnds.data()), 0);
    const xwdglycin::OwnedFd readEnd(pipeEnds[0]);
    const xwdglycin::OwnedFd writeEnd(pipeEnds[1]);
    Call call;
    call.serial = 41;
    call.member = "Init";
    call.signature = "h";
    // An "h" value is an index into the descriptors sent with the message, not a descriptor
    // number, so the body holds 0 for the first.
    call.body = {0, 0, 0, 0};
    call.fds = 1;
    connection.send(methodCall(call), {readEnd.get()});

    xwdglycin::Message received;
    ASSERT_TRUE(peer.receive(received));
    EXPECT_EQ(received.type, xwdglycin::MessageType::MethodCall);
    EXPECT_EQ(received.serial, 41u);
    EXPECT_EQ(received.path, "/org/gnome/glycin");
    EXPECT_EQ(received.interface, "org.gnome.glycin.Loader");
    EXPECT_EQ(received.member, "Init");
    EXPECT_EQ(received.signature, "h");
    EXPECT_EQ(xwdglycin::bodyU32(received, 0), 0u);
    ASSERT_EQ(received.fds.size(), 1u);
    // The descriptor that came is the pipe's read end.
    ASSERT_EQ(write(writeEnd.get(), "x", 1), 1);
    char got = 0;
    ASSERT_EQ(read(received.fds[0].get(), &got, 1), 1);
    EXPECT_EQ(got, 'x');

    peer.reply(received, xwdglycin::Reply(uint32_t{7}, std::string("xwd"),
                                          xwdglycin::UnixFd{received.fds[0].get()}));
    std::vector<xwdglycin::OwnedFd> passed;
    const Written reply = readWritten(connection.received(&passed));
    EXPECT_EQ(reply.type, 2) << "a method return";
    EXPECT_EQ(reply.numbers.at(5), 41u) << "the call's serial";
    EXPECT_EQ(reply.texts.at(8), "ush");
    EXPECT_EQ(reply.numbers.at(9), 1u) << "one descriptor named";
    // 7 takes four bytes, the length 3 four more, "xwd" with its nul another four, which leaves
    // index 0 of the descriptor aligned at 12.
    EXPECT_EQ(reply.body, (Bytes{7, 0, 0, 0, 3, 0, 0, 0, 'x', 'w', 'd', 0, 0, 0, 0, 0}));
    ASSERT_EQ(passed.size(), 1u) << "and one passed";
    ASSERT_EQ(write(writeEnd.get(), "y", 1), 1);
    ASSERT_EQ(read(passed[0].get(), &got, 1), 1);
    EXPECT_EQ(got, 'y');
}

TEST(DbusPeer, BigEndianCallsAreReadInTheirOrder) {
    Connection connection;
    xwdglycin::Peer peer(connection.peer.get());
    authenticate(connection, peer);
    Call call;
    call.bigEndian = true;
    call.serial = 0x01020304;
    call.signature = "u";
    // Read in the message's order this is 0x102; read as little-endian it would be 0x02010000.
    call.body = {0, 0, 1, 2};
    connection.send(methodCall(call));
    xwdglycin::Message received;
    ASSERT_TRUE(peer.receive(received));
    EXPECT_TRUE(received.bigEndian);
    EXPECT_EQ(received.serial, 0x01020304u);
    EXPECT_EQ(received.member, "Frame");
    EXPECT_EQ(xwdglycin::bodyU32(received, 0), 0x102u);
    EXPECT_THROW(xwdglycin::bodyU32(received, 4), xwdglycin::PeerError) << "past the body";
}

TEST(DbusPeer, ErrorReplyNamesTheErrorAndSaysWhy) {
    Connection connection;
    xwdglycin::Peer peer(connection.peer.get());
    authenticate(connection, peer);
    Call call;
    call.serial = 9;
    connection.send(methodCall(call));
    xwdglycin::Message received;
    ASSERT_TRUE(peer.receive(received));
    peer.replyError(received, "org.gnome.glycin.Error.Failed", "no dump");
    const Written reply = readWritten(connection.received());
    EXPECT_EQ(reply.type, 3) << "an error";
    EXPECT_EQ(reply.texts.at(4), "org.gnome.glycin.Error.Failed");
    EXPECT_EQ(reply.numbers.at(5), 9u);
    EXPECT_EQ(reply.texts.at(8), "s");
    EXPECT_EQ(reply.body, (Bytes{7, 0, 0, 0, 'n', 'o', ' ', 'd', 'u', 'm', 'p', 0}));
}

TEST(DbusPeer, RepliesCarryRisingSerials) {
    Connection connection;
    xwdglycin::Peer peer(connection.peer.get());
    authenticate(connection, peer);
    // This call never crosses the socket: a message with just a serial is enough to be answered.
    xwdglycin::Message call;
    call.serial = 3;
    peer.reply(call, xwdglycin::Reply());
    const uint32_t first = readWritten(connection.received()).serial;
    peer.replyError(call, "a.b", "c");
    EXPECT_GT(readWritten(connection.received()).serial, first);
}

TEST(DbusPeer, HangUpBetweenMessagesEndsTheConnection) {
    Connection connection;
    xwdglycin::Peer peer(connection.peer.get());
    authenticate(connection, peer);
    connection.send(methodCall(Call{}));
    connection.hangUp();
    xwdglycin::Message received;
    ASSERT_TRUE(peer.receive(received)) << "what came before the hang-up is read";
    // An end of stream between messages is a normal end and returns false; inside a message it
    // throws, as DbusPeerReceive checks.
    EXPECT_FALSE(peer.receive(received));
}

struct BrokenMessage {
    const char* name;
    std::string bytes;
};

class DbusPeerReceive : public testing::TestWithParam<BrokenMessage> {};

TEST_P(DbusPeerReceive, FailsWithAPeerError) {
    Connection connection;
    xwdglycin::Peer peer(connection.peer.get());
    authenticate(connection, peer);
    connection.send(GetParam().bytes);
    // With the client gone, a peer that wants more bytes than were sent meets the end of the
    // stream instead of waiting for them.
    connection.hangUp();
    xwdglycin::Message received;
    EXPECT_THROW(peer.receive(received), xwdglycin::PeerError);
}

Call withDescriptors(uint32_t count) {
    Call call;
    call.fds = count;
    return call;
}

// Overwrites bytes 12 to 15, the fields' length, in the little-endian order of a default Call; 500
// becomes F4 01 00 00.
std::string withFieldsLength(uint32_t length) {
    std::string message = methodCall(Call{});
    for (size_t i = 0; i < 4; ++i) {
        message[12 + i] = static_cast<char>(length >> (8 * i));
    }
    return message;
}

// A default call is 96 bytes: 16 fixed, 78 of fields and 2 of padding. So 10 cuts the fixed part,
// 40 cuts the fields and 500 reaches past the end. 0xFFFFFFF0 plus the 16 before it is exactly
// 2^32, which a 32-bit sum would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DbusPeerReceive,
    testing::Values(BrokenMessage{"CutInsideTheFixedPart", methodCall(Call{}).substr(0, 10)},
                    BrokenMessage{"CutInsideTheFields", methodCall(Call{}).substr(0, 40)},
                    BrokenMessage{"NotDbus", std::string(16, 'x')},
                    BrokenMessage{"FieldsPastTheEnd", withFieldsLength(0xFFFFFFF0u)},
                    BrokenMessage{"FieldsLongerThanTheyAre", withFieldsLength(500)},
                    BrokenMessage{"NamesDescriptorsThatDidNotCome",
                                  methodCall(withDescriptors(2))}),
    [](const testing::TestParamInfo<BrokenMessage>& info) { return info.param.name; });

// The fuzz target's kept inputs, through the very body the fuzzer runs.
TEST(DbusPeerReplay, KeptInputs) {
    xwdtest::replayKeptInputs(XWD_FUZZ_DIR, "dbus_peer", xwdfuzz::fuzzDbusPeer);
}

} // namespace
