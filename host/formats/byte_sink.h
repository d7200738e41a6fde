// byte_sink.h: where a writer's bytes go.
//
// Writers are given a sink rather than a path, so that the same writer can
// fill a file, a pipe or memory. A sink throws std::runtime_error with a
// message for people when it cannot take the bytes.
#ifndef XWD_HOST_BYTE_SINK_H
#define XWD_HOST_BYTE_SINK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace xwdhost {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes all `size` bytes or throws.
    virtual void write(const uint8_t* bytes, size_t size) = 0;
    // Hands everything taken so far on to the system; throws on failure.
    virtual void close() = 0;
};

// A file created at `path` (replacing it), written with write(2).
class FileByteSink : public ByteSink {
  public:
    explicit FileByteSink(std::string path);
    ~FileByteSink() override;
    FileByteSink(const FileByteSink&) = delete;
    FileByteSink& operator=(const FileByteSink&) = delete;

    void write(const uint8_t* bytes, size_t size) override;
    void close() override;

  private:
    std::string path_;
    int descriptor_ = -1;
};

// An open descriptor the caller owns; close() leaves it open.
class DescriptorByteSink : public ByteSink {
  public:
    DescriptorByteSink(int descriptor, std::string name)
        : descriptor_(descriptor), name_(std::move(name)) {}
    void write(const uint8_t* bytes, size_t size) override;
    void close() override {}

  private:
    int descriptor_;
    std::string name_;
};

// A stdio stream, which close() closes (standard output: a duplicate of
// it), as is its destructor when close() was not reached.
class StreamByteSink : public ByteSink {
  public:
    StreamByteSink(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}
    ~StreamByteSink() override;
    StreamByteSink(const StreamByteSink&) = delete;
    StreamByteSink& operator=(const StreamByteSink&) = delete;

    void write(const uint8_t* bytes, size_t size) override;
    void close() override;

  private:
    std::FILE* stream_;
    std::string name_;
};

// Writes all of `bytes` to `descriptor`, retrying short writes; throws
// "cannot write NAME: reason" on failure.
void writeAll(int descriptor, const uint8_t* bytes, size_t size, const std::string& name);

} // namespace xwdhost

#endif // XWD_HOST_BYTE_SINK_H
