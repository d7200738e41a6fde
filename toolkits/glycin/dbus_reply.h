// dbus_reply.h: the body of a D-Bus reply together with its signature,
// both made from the C++ types of the values written: the signature is
// built as each value goes in, so a reply cannot name other fields than it
// holds. A type D-Bus has no code for here (int, double, a pointer) does
// not compile; nor does a literal 0 where a u is meant: each value is of
// the type its field is.
//
//   Reply(makeStruct(width, height, Dict{{"format", std::string("XWD")}}))
//     is the body "(uua{sv})".
//
// Descriptors (UnixFd) are passed with the reply in the order written, and
// the body holds each one's index among them.
#ifndef XWD_GLYCIN_DBUS_REPLY_H
#define XWD_GLYCIN_DBUS_REPLY_H

#include "dbus_peer.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace xwdglycin {

struct ObjectPath {
    std::string path;
};

// A descriptor passed with the reply; it stays the caller's.
struct UnixFd {
    int fd;
};

template <typename... Fields> struct Struct { std::tuple<Fields...> fields; };
template <typename... Fields> Struct<Fields...> makeStruct(Fields... fields) {
    return Struct<Fields...>{std::tuple<Fields...>(std::move(fields)...)};
}

// One entry of an a{sv}: its value's D-Bus type is the C++ type it was made
// from (bool b, uint8_t y, uint32_t u, a string s).
class Entry {
  public:
    Entry(std::string key, bool value) : value_{std::move(key), 'b', value ? 1U : 0U, {}} {}
    Entry(std::string key, uint8_t value) : value_{std::move(key), 'y', value, {}} {}
    Entry(std::string key, uint32_t value) : value_{std::move(key), 'u', value, {}} {}
    Entry(std::string key, std::string value) : value_{std::move(key), 's', 0, std::move(value)} {}
    Entry(std::string key, const char* value) : Entry(std::move(key), std::string(value)) {}
    template <typename Other> Entry(std::string key, Other value) = delete;

    const BodyWriter::Variant& value() const { return value_; }

  private:
    BodyWriter::Variant value_;
};
using Dict = std::vector<Entry>;

// The C++ types a reply holds, each of one D-Bus type.
template <typename T> struct IsDBusValue : std::false_type {};
template <> struct IsDBusValue<bool> : std::true_type {};
template <> struct IsDBusValue<uint8_t> : std::true_type {};
template <> struct IsDBusValue<uint32_t> : std::true_type {};
template <> struct IsDBusValue<uint64_t> : std::true_type {};
template <> struct IsDBusValue<std::string> : std::true_type {};
template <> struct IsDBusValue<ObjectPath> : std::true_type {};
template <> struct IsDBusValue<UnixFd> : std::true_type {};
template <> struct IsDBusValue<Dict> : std::true_type {};
template <typename... Fields>
struct IsDBusValue<Struct<Fields...>> : std::conjunction<IsDBusValue<Fields>...> {};

class Reply {
  public:
    template <typename... Values,
              typename = std::enable_if_t<std::conjunction_v<IsDBusValue<Values>...>>>
    explicit Reply(const Values&... values) {
        (put(values), ...);
    }

    const std::string& signature() const { return signature_; }
    const BodyWriter& body() const { return body_; }
    const std::vector<int>& fds() const { return fds_; }

  private:
    void put(bool value) {
        signature_ += 'b';
        body_.boolean(value);
    }
    void put(uint8_t value) {
        signature_ += 'y';
        body_.byte(value);
    }
    void put(uint32_t value) {
        signature_ += 'u';
        body_.u32(value);
    }
    void put(uint64_t value) {
        signature_ += 't';
        body_.u64(value);
    }
    void put(const std::string& value) {
        signature_ += 's';
        body_.string(value);
    }
    void put(const ObjectPath& value) {
        signature_ += 'o';
        body_.string(value.path);
    }
    void put(const UnixFd& value) {
        signature_ += 'h';
        body_.u32(static_cast<uint32_t>(fds_.size()));
        fds_.push_back(value.fd);
    }
    void put(const Dict& entries) {
        signature_ += "a{sv}";
        std::vector<BodyWriter::Variant> values;
        values.reserve(entries.size());
        for (const Entry& entry : entries) {
            values.push_back(entry.value());
        }
        body_.dictionary(values);
    }
    template <typename... Fields> void put(const Struct<Fields...>& value) {
        signature_ += '(';
        body_.beginStruct();
        std::apply([this](const Fields&... fields) { (put(fields), ...); }, value.fields);
        signature_ += ')';
    }
    template <typename Other> void put(const Other& value) = delete;

    std::string signature_;
    BodyWriter body_;
    std::vector<int> fds_;
};

} // namespace xwdglycin

#endif // XWD_GLYCIN_DBUS_REPLY_H
