// The loaders' reply bodies: the signature each reply carries is the one
// its values make, and the bytes are D-Bus's little-endian wire format, so
// that glycin's deserialiser reads the fields it expects.
#include "dbus_reply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using xwdglycin::Dict;
using xwdglycin::makeStruct;
using xwdglycin::ObjectPath;
using xwdglycin::Reply;
using xwdglycin::UnixFd;
using Bytes = std::vector<uint8_t>;

// Values of no D-Bus type here build no reply, and a dictionary entry's
// value type is its C++ type: what does not fit does not compile.
static_assert(!std::is_constructible_v<Reply, int>);
static_assert(!std::is_constructible_v<Reply, double>);
static_assert(!std::is_constructible_v<Reply, xwdglycin::Struct<uint32_t, int>>);
static_assert(std::is_constructible_v<Reply, xwdglycin::Struct<uint32_t, uint64_t>>);
static_assert(!std::is_constructible_v<xwdglycin::Entry, std::string, int>);
static_assert(!std::is_constructible_v<xwdglycin::Entry, std::string, double>);

TEST(DbusReply, TheSignatureIsTheValuesOwn) {
    struct Case {
        Reply reply;
        std::string signature;
    };
    const Case cases[] = {
        {Reply(), ""},
        {Reply(Dict{}), "a{sv}"},
        {Reply(uint32_t{7}, std::string("xwd")), "us"},
        // glycin 1's Init and glycin 2's Init.
        {Reply(makeStruct(uint32_t{1}, uint32_t{2}, Dict{{"format_name", "XWD"}})), "(uua{sv})"},
        {Reply(makeStruct(ObjectPath{"/org/gnome/glycin/image/1"}, Dict{})), "(oa{sv})"},
        // Both Frames: width, height, stride, memory format, texture, delay.
        {Reply(makeStruct(uint32_t{1}, uint32_t{1}, uint32_t{3}, uint32_t{7}, UnixFd{5},
                          makeStruct(uint64_t{0}, uint32_t{0}), Dict{})),
         "(uuuuh(tu)a{sv})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.signature(), c.signature);
    }
}

TEST(DbusReply, DescriptorsArePassedInTheOrderWrittenAndNamedByIndex) {
    const Reply reply(UnixFd{12}, uint32_t{9}, UnixFd{4});
    EXPECT_EQ(reply.signature(), "huh");
    EXPECT_EQ(reply.fds(), (std::vector<int>{12, 4}));
    EXPECT_EQ(reply.body().bytes(), (Bytes{0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(DbusReply, StructsAndEntriesAreAlignedAsDbusSays) {
    // (ut) after a byte: the struct starts on 8, its t on 8 again.
    const Reply reply(uint8_t{1}, makeStruct(uint32_t{2}, uint64_t{3}));
    EXPECT_EQ(reply.signature(), "y(ut)");
    EXPECT_EQ(reply.body().bytes(),
              (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DbusReply, EachEntryCarriesTheTypeOfItsValue) {
    const Reply reply(Dict{{"g", true}, {"d", uint8_t{8}}});
    // The array's length (of its elements, from the first on 8): key
    // "g", a variant of "b" holding 1; then, on 8, key "d", a variant of
    // "y" holding 8.
    EXPECT_EQ(reply.body().bytes(), (Bytes{26, 0, 0, 0, 0,   0, 0, 0,               //
                                           1,  0, 0, 0, 'g', 0, 1, 'b', 0, 0, 0, 0, //
                                           1,  0, 0, 0,                             //
                                           1,  0, 0, 0, 'd', 0, 1, 'y', 0, 8}));
}

} // namespace
