// error_diffusion.h: black and white by Floyd-Steinberg error diffusion,
// one row at a time. Each pixel's rounding error is passed on to its
// right neighbour and to the three pixels below, so grey areas come out as
// a mix of dots whose density follows the grey. Only two rows of error are
// kept, so arbitrarily tall images stream through.
#ifndef XWD_HOST_ERROR_DIFFUSION_H
#define XWD_HOST_ERROR_DIFFUSION_H

#include <cstdint>
#include <vector>

namespace xwdhost {

class BlackWhiteDiffusion {
  public:
    explicit BlackWhiteDiffusion(uint32_t width);
    // Turns one row of grey levels (0 black .. 255 white) into values 0
    // (black) and 1 (white), carrying the error into the next row.
    void diffuseRow(const uint8_t* grey, uint8_t* blackOrWhite);
    void restart();

  private:
    uint32_t width_;
    // Errors in sixteenths, with a spare slot at each end so that the
    // neighbours of the edge pixels need no test.
    std::vector<int32_t> current_;
    std::vector<int32_t> next_;
};

} // namespace xwdhost

#endif // XWD_HOST_ERROR_DIFFUSION_H
