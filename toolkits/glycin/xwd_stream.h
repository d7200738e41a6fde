// xwd_stream.h: an XWD file that arrives as a stream (a socket, which can
// neither seek nor say how long it is) made into the rows of a picture in
// memory, as an image loader hands pictures on: 8-bit RGB, or 8-bit grey
// when every colour of the file is a grey.
//
// The stream is read no further than the header announces, and not at all
// past the header when what it announces (the file and its picture) would
// not fit in the memory this process may use: a hostile header is refused
// with the reason, instead of the process being stopped by its limit.
// Nothing here knows how the loader talks to its caller.
#ifndef XWD_GLYCIN_XWD_STREAM_H
#define XWD_GLYCIN_XWD_STREAM_H

#include "xwdhost.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xwdglycin {

// Why a file gives no picture, as the caller sorts failures: the host's
// kinds (NotXwd, Broken, Memory).
using FailureKind = xwdhost::FailureKind;

class LoadFailure : public std::runtime_error {
  public:
    LoadFailure(FailureKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    FailureKind kind() const { return kind_; }

  private:
    FailureKind kind_;
};

// Up to `count` bytes of the stream into `target`; fewer only at its end
// (0 there). Throws LoadFailure when the stream breaks.
using ByteReader = std::function<size_t(uint8_t* target, size_t count)>;

enum class PixelKind { Rgb8, Grey8 };

struct PixelLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelKind kind = PixelKind::Rgb8;
    uint32_t stride = 0; // bytes from one row to the next
    uint64_t bytes() const { return uint64_t{stride} * height; }
};

// Where the picture goes: its layout once it is known (before the first
// row), then its rows top first, a band of whole rows at a time, until
// layout.bytes() have come.
class PixelTarget {
  public:
    virtual ~PixelTarget() = default;
    virtual void begin(const PixelLayout& layout) = 0;
    virtual void write(const uint8_t* rows, size_t bytes) = 0;
};

class StreamedXwd {
  public:
    // Reads the file from `read`: its header, judged by the filter, then as
    // many bytes as the header announces. `memoryLimit` is the most this
    // process may hold (its address-space limit). Throws LoadFailure.
    StreamedXwd(const xwdhost::FilterLibrary& filter, const ByteReader& read, uint64_t memoryLimit);

    uint32_t width() const { return static_cast<uint32_t>(info_.width); }
    uint32_t height() const { return static_cast<uint32_t>(info_.height); }
    // "XWD (X11)" or "XWD (X10)": what a viewer shows as the format.
    std::string formatName() const;

    // Decodes the file with the filter into `target`. Throws LoadFailure.
    void decode(PixelTarget& target) const;

    class Stream; // the ByteReader, not asked again once it has ended

  private:
    void readAnnounced(Stream& read, std::vector<uint8_t> head, uint64_t memoryLimit);

    // Memory for the file's bytes, in place before the stream is read into
    // it: mapped with its pages made at once, which costs less than a
    // fault for each page as the bytes arrive.
    class Buffer {
      public:
        Buffer() = default;
        ~Buffer();
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        // Room for `capacity` bytes, the first `head.size()` of them `head`.
        void make(uint64_t capacity, const std::vector<uint8_t>& head);
        uint8_t* data() const { return data_; }
        size_t size() const { return size_; }
        size_t capacity() const { return capacity_; }
        // Bytes from the stream until `wanted` are in or the stream ends.
        void fill(Stream& read, size_t wanted);

      private:
        uint8_t* data_ = nullptr;
        size_t size_ = 0;
        size_t capacity_ = 0;
    };

    const xwdhost::FilterLibrary& filter_;
    xwdhost::XwdInfo info_;
    Buffer bytes_;
};

// The address-space limit of this process (what a sandbox set), or
// UINT64_MAX when there is none.
uint64_t addressSpaceLimit();

} // namespace xwdglycin

#endif // XWD_GLYCIN_XWD_STREAM_H
