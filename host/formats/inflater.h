#ifndef XWD_HOST_INFLATER_H
#define XWD_HOST_INFLATER_H

// A zlib stream inflated piece by piece into the caller's buffers. The
// build takes ISA-L where the architecture has it (the faster inflater)
// and zlib elsewhere (XWD_INFLATE_LIBRARY): both give the same bytes for
// the same stream, and the same verdicts on damaged ones as the PNG reader
// asks for them (see step()).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace xwdhost {

class Inflater {
  public:
    enum class Step {
        Going,       // made what it could; more input or more room may follow
        Ended,       // the stream and its checksum are complete
        InvalidData, // the compressed data itself is invalid
        BadChecksum, // the data inflated, but its Adler-32 is wrong
        Refused,     // a stream this inflater cannot take (a dictionary, a bad header)
    };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // A new stream, its zlib header first.
    void reset();
    void setInput(const uint8_t* bytes, size_t size);
    size_t inputLeft() const;
    void setOutput(uint8_t* out, size_t size);
    size_t outputLeft() const;
    // Inflates from the input into the output as far as either allows.
    // InvalidData may come with output past the fault already written
    // (ISA-L decodes ahead of what it reports): the caller trusts none of
    // the output of a step that ends so.
    Step step();

    // Which library this build inflates with: "ISA-L" or "zlib".
    static const char* library();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace xwdhost

#endif // XWD_HOST_INFLATER_H
