#include "dbus_peer.h"

#include "dbus_reply.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace xwdglycin {

namespace {

// The most D-Bus allows in one message.
constexpr size_t kLongestMessage = size_t{128} * 1024 * 1024;
// Sizes the control buffers in both directions: writeAll refuses more descriptors than this, and
// fill throws when the kernel reports that some did not fit.
constexpr size_t kMostFds = 32;
constexpr size_t kReadChunk = size_t{64} * 1024;

enum HeaderField : uint8_t {
    kFieldPath = 1,
    kFieldInterface = 2,
    kFieldMember = 3,
    kFieldErrorName = 4,
    kFieldReplySerial = 5,
    kFieldSignature = 8,
    kFieldUnixFds = 9,
};

constexpr uint8_t kFlagNoReplyExpected = 0x1;

// Rounds up to the next multiple: 13 with alignment 8 gives 20 / 8 * 8 = 16, and 16 stays 16. The
// alignment must not be 0.
size_t aligned(size_t offset, size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// The 32-bit word at `offset` (which the caller checked lies inside).
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset, bool bigEndian) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t part = bytes[offset + i];
        // For the bytes 1, 0, 0, 0 the little-endian reading is 1 and the big-endian one 1 << 24.
        value |= bigEndian ? part << (8 * (3 - i)) : part << (8 * i);
    }
    return value;
}

// Waits until `socket` can be read (or written): the socket may be
// non-blocking, as the program that made it left it.
void waitFor(int socket, short events) {
    pollfd wait{socket, events, 0};
    // The timeout of -1 waits without limit, and a signal that interrupts the wait just starts it
    // again. An error or hang-up on the socket also ends the wait; the caller's next read or write
    // then reports it.
    while (poll(&wait, 1, -1) < 0) {
        if (errno != EINTR) {
            throw PeerError(std::string("waiting on the connection failed: ") +
                            std::strerror(errno));
        }
    }
}

// Reads a received message's header fields, in the sender's byte order.
class FieldReader {
  public:
    // Keeps a reference to the bytes, so the buffer must neither change nor go away while the
    // reader is in use. `end` is where the fields stop, before the padding that leads to the body.
    FieldReader(const std::vector<uint8_t>& bytes, size_t end, bool bigEndian)
        : bytes_(bytes), end_(end), bigEndian_(bigEndian) {}

    bool atEnd() const { return position_ >= end_; }
    // This may step past the end without a check; the next read catches it in need, and atEnd
    // counts it as finished.
    void align(size_t alignment) { position_ = aligned(position_, alignment); }
    uint8_t byte() {
        need(1);
        return bytes_[position_++];
    }
    uint32_t u32() {
        align(4);
        need(4);
        const uint32_t value = wordAt(bytes_, position_, bigEndian_);
        position_ += 4;
        return value;
    }
    std::string text(size_t length) {
        // The extra byte is the terminating zero, which the length on the wire leaves out.
        need(length + 1);
        std::string value(reinterpret_cast< // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
                              const char*>(bytes_.data() + position_),
                          length);
        position_ += length + 1; // and its terminating zero
        return value;
    }
    std::string string() { return text(u32()); }
    // A signature's length is a single byte, where a string's is an aligned 32-bit word.
    std::string signature() { return text(byte()); }

  private:
    void need(size_t count) const {
        // The position is compared first so that the subtraction cannot wrap below zero, and no
        // sum is formed that a huge length could overflow.
        if (position_ > end_ || count > end_ - position_) {
            throw PeerError("a message's header runs past its end");
        }
    }

    const std::vector<uint8_t>& bytes_;
    size_t end_;
    bool bigEndian_;
    size_t position_ = 16; // after the fixed part and the array's length
};

void readField(FieldReader& reader, Message& message, uint32_t& fdCount) {
    // Each field is a struct of a code and a variant, and structs start on 8 bytes. The variant's
    // signature has to be read before its value, since it decides how many bytes the value takes.
    reader.align(8);
    const uint8_t code = reader.byte();
    const std::string type = reader.signature();
    std::string text;
    uint32_t number = 0;
    // The value is read even when the code turns out to be unknown, because the next field can
    // only be found by stepping over this one.
    if (type == "s" || type == "o") {
        text = reader.string();
    } else if (type == "g") {
        text = reader.signature();
    } else if (type == "u") {
        number = reader.u32();
    } else {
        throw PeerError("a header field of type " + type + ", which D-Bus does not have");
    }
    switch (code) {
    case kFieldPath:
        message.path = text;
        break;
    case kFieldInterface:
        message.interface = text;
        break;
    case kFieldMember:
        message.member = text;
        break;
    case kFieldSignature:
        message.signature = text;
        break;
    case kFieldUnixFds:
        fdCount = number;
        break;
    default:
        break; // fields the loader has no use for
    }
}

} // namespace

OwnedFd::~OwnedFd() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Closes the descriptor held so far before taking over the other's. The self-assignment test keeps
// an object from closing the descriptor it is about to keep.
OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

// ---- Writing ----

void BodyWriter::align(size_t alignment) {
    // Offsets count from the start of this writer's bytes. A body can therefore be written on its
    // own and appended later, as long as it lands on an 8-byte boundary.
    bytes_.resize(aligned(bytes_.size(), alignment), 0);
}

void BodyWriter::raw(const void* data, size_t size) {
    const auto* from = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
}

void BodyWriter::byte(uint8_t value) {
    bytes_.push_back(value);
}

void BodyWriter::boolean(bool value) {
    // D-Bus sends a boolean as a full 32-bit word, with the alignment of one.
    u32(value ? 1 : 0);
}

void BodyWriter::u32(uint32_t value) {
    align(4);
    // Lowest byte first whatever the host's own order, matching the 'l' that send puts at the
    // start of a message.
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void BodyWriter::u64(uint64_t value) {
    align(8);
    for (int i = 0; i < 8; ++i) {
        bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void BodyWriter::string(const std::string& value) {
    // The length leaves out the terminating zero written at the end.
    u32(static_cast<uint32_t>(value.size()));
    raw(value.data(), value.size());
    bytes_.push_back(0);
}

void BodyWriter::signature(const std::string& value) {
    bytes_.push_back(static_cast<uint8_t>(value.size()));
    raw(value.data(), value.size());
    bytes_.push_back(0);
}

// Returns the offset of the length word, to be passed to endArray with the same element alignment.
// An offset stays valid when the vector grows and moves its storage, which a pointer would not.
size_t BodyWriter::beginArray(size_t elementAlignment) {
    u32(0); // the length, filled in by endArray
    const size_t lengthAt = bytes_.size() - 4;
    align(elementAlignment); // the padding is not counted
    return lengthAt;
}

void BodyWriter::endArray(size_t lengthAt, size_t elementAlignment) {
    // Works out again where the first element began, so that padding stays out of the length. With
    // the length word at 0 and 8-byte elements, the first starts at 8; if the bytes now end at 24,
    // the length is 16.
    const size_t first = aligned(lengthAt + 4, elementAlignment);
    const auto length = static_cast<uint32_t>(bytes_.size() - first);
    for (size_t i = 0; i < 4; ++i) {
        bytes_[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    }
}

// Each entry is a string key followed by a variant, whose one-letter signature tells the receiver
// how to read the value. The type is written as given, while types other than b, y and u have
// their text written as a string.
void BodyWriter::dictionary(const std::vector<Variant>& entries) {
    const size_t lengthAt = beginArray(8);
    for (const Variant& entry : entries) {
        beginStruct();
        string(entry.key);
        signature(std::string(1, entry.type));
        switch (entry.type) {
        case 'b':
            boolean(entry.number != 0);
            break;
        case 'y':
            byte(static_cast<uint8_t>(entry.number));
            break;
        case 'u':
            u32(static_cast<uint32_t>(entry.number));
            break;
        default:
            string(entry.text);
            break;
        }
    }
    endArray(lengthAt, 8);
}

uint32_t bodyU32(const Message& message, size_t offset) {
    // The offset counts from the start of the body, which itself lies on 8 bytes, so a word that
    // is aligned in the message is aligned here too.
    if (offset % 4 != 0 || offset + 4 > message.body.size()) {
        throw PeerError("the message's body is too short");
    }
    return wordAt(message.body, offset, message.bigEndian);
}

// ---- The connection ----

bool Peer::fill(size_t wanted) {
    // Reads until buffer_ holds at least `wanted` bytes, counting those already there. One read
    // may bring more, even the start of the next message, and the surplus stays queued. False
    // means the other side closed the connection first; what had arrived by then is still in
    // buffer_.
    std::array<uint8_t, kReadChunk> chunk{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMostFds)> control{};
    while (buffer_.size() < wanted) {
        iovec vector{chunk.data(), chunk.size()};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        // MSG_CMSG_CLOEXEC marks the received descriptors close-on-exec as they arrive, leaving no
        // moment in which a started program could inherit them.
        const ssize_t got = recvmsg(socket_, &header, MSG_CMSG_CLOEXEC);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitFor(socket_, POLLIN);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw PeerError(std::string("reading the connection failed: ") + std::strerror(errno));
        }
        // Descriptors go into owning objects before the checks below, so that those received are
        // closed with the queue even when a check throws.
        for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr;
             part = CMSG_NXTHDR(&header, part)) {
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS) {
                const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    // Copied out with memcpy because the control data is a plain byte area, not an
                    // array of int.
                    std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
                    fds_.emplace_back(fd);
                }
            }
        }
        if ((header.msg_flags & MSG_CTRUNC) != 0) {
            throw PeerError("more file descriptors came than a message may carry");
        }
        if (got == 0) {
            return false;
        }
        buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + got);
    }
    return true;
}

std::string Peer::readLine() {
    // `searched` survives a refill, so earlier bytes are not scanned again. It stops one short of
    // the end, so a '\r' that arrives last is looked at again once its '\n' is there.
    for (size_t searched = 0;;) {
        for (; searched + 1 < buffer_.size(); ++searched) {
            if (buffer_[searched] == '\r' && buffer_[searched + 1] == '\n') {
                const auto end = buffer_.begin() + static_cast<ptrdiff_t>(searched);
                std::string line(buffer_.begin(), end);
                // Only the line and its two end bytes are removed; anything after them belongs to
                // the next line or message.
                buffer_.erase(buffer_.begin(), end + 2);
                return line;
            }
        }
        // The limit keeps a peer that never ends its line from growing the buffer without bound.
        if (buffer_.size() > 4096 || !fill(buffer_.size() + 1)) {
            throw PeerError("the handshake broke off");
        }
    }
}

void Peer::writeAll(const std::vector<uint8_t>& bytes, const std::vector<int>& fds) {
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMostFds)> control{};
    if (fds.size() > kMostFds) {
        throw PeerError("too many file descriptors for one message");
    }
    size_t done = 0;
    // Cleared descriptors must not be sent twice: after the first successful send the remaining
    // bytes go without control data, while a send that was interrupted or would block is repeated
    // with it.
    bool fdsSent = fds.empty();
    while (done < bytes.size()) {
        iovec vector{const_cast<uint8_t*>( // NOLINT(cppcoreguidelines-pro-type-const-cast)
                         bytes.data() + done),
                     bytes.size() - done};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        if (!fdsSent) {
            // The descriptors go with the message's first byte.
            header.msg_control = control.data();
            // CMSG_SPACE includes the trailing padding and sizes the whole control area; CMSG_LEN
            // below leaves it out and gives the length of this one part.
            header.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr* part = CMSG_FIRSTHDR(&header);
            part->cmsg_level = SOL_SOCKET;
            part->cmsg_type = SCM_RIGHTS;
            part->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(part), fds.data(), sizeof(int) * fds.size());
        }
        // MSG_NOSIGNAL makes a closed connection come back as an error, to be thrown, instead of
        // raising SIGPIPE and ending the process.
        const ssize_t sent = sendmsg(socket_, &header, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitFor(socket_, POLLOUT);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            throw PeerError(std::string("writing the connection failed: ") + std::strerror(errno));
        }
        fdsSent = true;
        // A stream socket may take only part of the bytes, so the loop goes on from where this
        // send stopped.
        done += static_cast<size_t>(sent);
    }
}

// Plays the client's side of the handshake, line by line, and must finish before receive or send
// is used. Descriptor passing is required, not optional: any answer but AGREE_UNIX_FD ends it.
// BEGIN gets no answer, and after it the stream carries binary messages.
void Peer::authenticate() {
    // A zero byte first (where a bus would read credentials), then the
    // mechanism with an initial response ("xwd" in hex).
    const std::string greeting("\0AUTH ANONYMOUS 787764\r\n", 24);
    writeAll(std::vector<uint8_t>(greeting.begin(), greeting.end()), {});
    const std::string accepted = readLine();
    if (accepted.rfind("OK ", 0) != 0) {
        throw PeerError("the handshake was refused: " + accepted);
    }
    const std::string ask = "NEGOTIATE_UNIX_FD\r\n";
    writeAll(std::vector<uint8_t>(ask.begin(), ask.end()), {});
    const std::string agreed = readLine();
    if (agreed != "AGREE_UNIX_FD") {
        throw PeerError("the connection passes no file descriptors: " + agreed);
    }
    const std::string begin = "BEGIN\r\n";
    writeAll(std::vector<uint8_t>(begin.begin(), begin.end()), {});
}

bool Peer::receive(Message& message) {
    // The first 16 bytes hold every length needed to find the message's end. A close exactly
    // between two messages is the normal end and gives false; one after a partial message is an
    // error.
    if (!fill(16)) {
        if (buffer_.empty()) {
            return false;
        }
        throw PeerError("the connection closed inside a message");
    }
    if ((buffer_[0] != 'l' && buffer_[0] != 'B') || buffer_[3] != 1) {
        throw PeerError("not a D-Bus message");
    }
    message = Message{};
    message.bigEndian = buffer_[0] == 'B';
    message.type = static_cast<MessageType>(buffer_[1]);
    message.noReplyExpected = (buffer_[2] & kFlagNoReplyExpected) != 0;
    const uint32_t bodyLength = wordAt(buffer_, 4, message.bigEndian);
    message.serial = wordAt(buffer_, 8, message.bigEndian);
    const uint32_t fieldsLength = wordAt(buffer_, 12, message.bigEndian);
    // Each length is checked by itself before the two are added, which keeps the sums below small.
    // The total is checked again afterwards, still before fill gathers that many bytes.
    if (fieldsLength > kLongestMessage || bodyLength > kLongestMessage) {
        throw PeerError("a message longer than D-Bus allows");
    }
    const size_t fieldsEnd = 16 + size_t{fieldsLength};
    // The body starts on the next multiple of 8: with 20 bytes of fields, these end at 36 and the
    // body begins at 40.
    const size_t bodyStart = aligned(fieldsEnd, 8);
    if (bodyStart + bodyLength > kLongestMessage) {
        throw PeerError("a message longer than D-Bus allows");
    }
    if (!fill(bodyStart + bodyLength)) {
        throw PeerError("the connection closed inside a message");
    }
    FieldReader fields(buffer_, fieldsEnd, message.bigEndian);
    uint32_t fdCount = 0;
    while (!fields.atEnd()) {
        readField(fields, message, fdCount);
    }
    // The count comes from the message's header, the descriptors from the socket's control data.
    // fill has read the whole message by now, so its descriptors should be queued already.
    if (fdCount > fds_.size()) {
        throw PeerError("a message names file descriptors that did not come with it");
    }
    for (uint32_t i = 0; i < fdCount; ++i) {
        // Taken from the front in order of arrival; later ones may belong to a message that is
        // still in the buffer.
        message.fds.push_back(std::move(fds_.front()));
        fds_.pop_front();
    }
    message.body.assign(buffer_.begin() + static_cast<ptrdiff_t>(bodyStart),
                        buffer_.begin() + static_cast<ptrdiff_t>(bodyStart + bodyLength));
    // Done last, since the field reader and the body copy both refer to positions in buffer_.
    // Bytes of a following message move to the front.
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<ptrdiff_t>(bodyStart + bodyLength));
    return true;
}

// Builds every outgoing message as an answer to `call`, whose serial goes into the reply field so
// that the caller can match the two. `extra` holds the fields only some answers need, such as an
// error's name. The descriptors are passed as plain numbers and are not closed here.
void Peer::send(MessageType type, const Message& call, const std::vector<Field>& extra,
                const std::string& signature, const BodyWriter& body, const std::vector<int>& fds) {
    BodyWriter header;
    header.byte('l');
    header.byte(static_cast<uint8_t>(type));
    header.byte(kFlagNoReplyExpected); // the loader expects no answer to an answer
    header.byte(1);
    // The body must be complete by now, as its length stands ahead of the fields.
    header.u32(static_cast<uint32_t>(body.bytes().size()));
    header.u32(nextSerial_++);
    // The length word lands at offset 12, after four single bytes and two 32-bit words, so the
    // first field starts at 16, where receive also expects it.
    const size_t lengthAt = header.beginArray(8);
    std::vector<Field> fields = extra;
    fields.push_back({kFieldReplySerial, 'u', call.serial, {}});
    // An empty body has no signature field, and a message without descriptors no count of them.
    if (!signature.empty()) {
        fields.push_back({kFieldSignature, 'g', 0, signature});
    }
    if (!fds.empty()) {
        fields.push_back({kFieldUnixFds, 'u', fds.size(), {}});
    }
    for (const Field& field : fields) {
        header.beginStruct();
        header.byte(field.code);
        header.signature(std::string(1, field.type));
        if (field.type == 'u') {
            header.u32(static_cast<uint32_t>(field.number));
        } else if (field.type == 'g') {
            header.signature(field.text);
        } else {
            header.string(field.text);
        }
    }
    header.endArray(lengthAt, 8);
    header.beginStruct(); // the body starts on 8 bytes
    std::vector<uint8_t> bytes = header.bytes();
    // Joined into one run of bytes so that writeAll sends the descriptors with the start of this
    // message.
    bytes.insert(bytes.end(), body.bytes().begin(), body.bytes().end());
    writeAll(bytes, fds);
}

void Peer::reply(const Message& call, const Reply& reply) {
    send(MessageType::MethodReturn, call, {}, reply.signature(), reply.body(), reply.fds());
}

void Peer::replyError(const Message& call, const std::string& name, const std::string& text) {
    BodyWriter body;
    body.string(text);
    // The error's name travels as a header field, and the readable text is the body's single
    // string, hence the signature "s".
    send(MessageType::Error, call, {{kFieldErrorName, 's', 0, name}}, "s", body, {});
}

} // namespace xwdglycin
