// dbus_peer.h: the client end of a peer-to-peer D-Bus connection, as much
// of it as an image loader needs to answer the method calls of the program
// that started it: the ANONYMOUS handshake with file descriptor passing,
// messages read and written over the socket, and the few types the
// loader's answers hold.
//
// It is written over plain socket calls (recvmsg, sendmsg, poll), because
// the loader runs under a system-call allow-list that a general D-Bus
// library steps outside of. Which protocol runs over it (which methods,
// which answers) is the loader's.
#ifndef XWD_GLYCIN_DBUS_PEER_H
#define XWD_GLYCIN_DBUS_PEER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace xwdglycin {

class Reply; // dbus_reply.h

// The connection broke, or the other end spoke no D-Bus.
class PeerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file descriptor that closes itself.
class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd();
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

enum class MessageType : uint8_t { MethodCall = 1, MethodReturn = 2, Error = 3, Signal = 4 };

struct Message {
    MessageType type = MessageType::MethodCall;
    bool noReplyExpected = false;
    bool bigEndian = false; // of the body
    uint32_t serial = 0;
    std::string path;
    std::string interface;
    std::string member;
    std::string signature; // of the body
    std::vector<uint8_t> body;
    std::vector<OwnedFd> fds; // passed with the message, in its order
};

// A message body in D-Bus's wire format, little-endian, built in order;
// alignment counts from the body's start, which lies on 8 bytes.
class BodyWriter {
  public:
    void byte(uint8_t value);
    void boolean(bool value);
    void u32(uint32_t value);
    void u64(uint64_t value);
    void string(const std::string& value);
    void signature(const std::string& value);
    void beginStruct() { align(8); }

    // a{sv} with values of one of the simple types below.
    struct Variant {
        std::string key;
        char type; // 'b', 'y', 'u', 's'
        uint64_t number = 0;
        std::string text;
    };
    void dictionary(const std::vector<Variant>& entries);

    // An array: beginArray writes its length's place and returns where it
    // lies; endArray, after the elements, fills it in.
    size_t beginArray(size_t elementAlignment);
    void endArray(size_t lengthAt, size_t elementAlignment);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    void align(size_t alignment);
    void raw(const void* data, size_t size);

    std::vector<uint8_t> bytes_;
};

// A 32-bit value of a received body at `offset` (aligned), in its order.
uint32_t bodyU32(const Message& message, size_t offset);

class Peer {
  public:
    // Speaks over `socket`, which stays the caller's.
    explicit Peer(int socket) : socket_(socket) {}

    // The client's side of the handshake: ANONYMOUS, with file descriptors.
    void authenticate();

    // The next message; false when the other end has closed the connection.
    bool receive(Message& message);

    // The answer to `call`: the reply's body, of its signature, with its
    // descriptors passed along.
    void reply(const Message& call, const Reply& reply);
    // The D-Bus error `name` for `call`, with a message for people.
    void replyError(const Message& call, const std::string& name, const std::string& text);

  private:
    struct Field {
        uint8_t code;
        char type; // 'u', 'g' or 's'
        uint64_t number;
        std::string text;
    };

    std::string readLine();
    void writeAll(const std::vector<uint8_t>& bytes, const std::vector<int>& fds);
    bool fill(size_t wanted);
    void send(MessageType type, const Message& call, const std::vector<Field>& extra,
              const std::string& signature, const BodyWriter& body, const std::vector<int>& fds);

    int socket_;
    std::vector<uint8_t> buffer_; // received, not yet taken
    std::deque<OwnedFd> fds_;     // received, not yet given to a message
    uint32_t nextSerial_ = 1;
};

} // namespace xwdglycin

#endif // XWD_GLYCIN_DBUS_PEER_H
