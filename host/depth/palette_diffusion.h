// palette_diffusion.h: rows of colours mapped onto a chosen palette by
// Floyd-Steinberg error diffusion, one row at a time, for images that are
// not held. Each pixel takes the palette entry nearest its colour plus the
// error passed to it; the difference goes on to the pixel beside it and to
// the three below. Rows run left to right and right to left in turn, so
// the error does not drift one way, and an error larger than the usual gap
// between the palette's entries is passed on only in part, so that a
// colour the palette lacks does not smear across an area. Two rows of error are
// kept, so arbitrarily tall images stream through.
#ifndef XWD_HOST_PALETTE_DIFFUSION_H
#define XWD_HOST_PALETTE_DIFFUSION_H

#include "image/image.h"

#include <cstdint>
#include <vector>

namespace xwdhost {

class PaletteDiffusion {
  public:
    // `palette` holds 1 to 256 colours.
    PaletteDiffusion(uint32_t width, const Palette& palette);
    // One palette index a pixel for the row `colours`.
    void mapRow(const Colour* colours, uint8_t* indices);
    void restart();

  private:
    struct Error {
        float red = 0, green = 0, blue = 0;
    };
    struct Remembered {
        uint32_t key = 0; // the colour plus one; 0 for none yet
        uint8_t index = 0;
    };

    uint8_t nearest(int red, int green, int blue);
    uint8_t search(int red, int green, int blue);
    void mapPixel(const Colour& colour, uint32_t x, int step, uint8_t* indices);

    uint32_t width_;
    std::vector<int> red_, green_, blue_; // the palette by channel
    std::vector<int> distances_;          // from the colour looked for
    float largeError_;                    // squared, in channel levels
    // Errors with a spare slot at each end, so that the neighbours of the
    // edge pixels need no test.
    std::vector<Error> current_;
    std::vector<Error> next_;
    bool leftToRight_ = true;
    // The nearest entry of recently seen colours: dithered areas come back
    // to the same few colours again and again.
    std::vector<Remembered> remembered_;
};

} // namespace xwdhost

#endif // XWD_HOST_PALETTE_DIFFUSION_H
