// layout_generator.h: random valid X11 dumps, every layout libX11 reads.
//
// A dump is drawn field by field from a stream of choices: pixmap format,
// depth 1 to 32, every legal bits_per_pixel, bitmap_unit and bitmap_pad of
// 8, 16 or 32, both byte and bit orders, xoffset, any bytes_per_line at or
// above the least XInitImage accepts, every visual class, contiguous masks
// of any width and position, colour maps of any length the depth allows,
// a window name, random pixel data and sometimes trailing bytes. The
// choices come from a seeded generator (the test suite) or from a fuzzer's
// input, so the same code serves both.
#ifndef XWD_TESTS_LAYOUT_GENERATOR_H
#define XWD_TESTS_LAYOUT_GENERATOR_H

#include <cstdint>
#include <random>
#include <vector>

namespace xwddiff {

using Bytes = std::vector<uint8_t>;

// Where the choices come from.
class Choices {
  public:
    virtual ~Choices() = default;
    // A number from 0 to limit - 1 (limit > 0).
    virtual uint32_t below(uint32_t limit) = 0;
    bool oneIn(uint32_t n) { return below(n) == 0; }
};

class SeededChoices : public Choices {
  public:
    explicit SeededChoices(uint64_t seed) : engine_(seed) {}
    uint32_t below(uint32_t limit) override { return static_cast<uint32_t>(engine_() % limit); }

  private:
    std::mt19937_64 engine_;
};

// Choices read from a fuzzer's bytes, two at a time; 0 once they run out.
class InputChoices : public Choices {
  public:
    InputChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t below(uint32_t limit) override;

  private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// A whole dump file.
Bytes generateDump(Choices& choices);

} // namespace xwddiff

#endif // XWD_TESTS_LAYOUT_GENERATOR_H
