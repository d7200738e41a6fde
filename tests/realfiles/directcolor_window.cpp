// directcolor_window: shows a picture through a DirectColor colour map that
// is not the identity, for tests/data/make_fixtures.sh to dump with xwd.
//
//   directcolor_window WIDTH HEIGHT
//
// On a server whose default visual is DirectColor (Xvfb -cc 5), it creates
// a colour map of its own with a different ramp per channel (red brightened
// like a gamma of 1 / 2.2, green darkened like 2.2, blue reversed), installs
// it, and draws pixels whose channel indexes run red from left to right,
// green from top to bottom and blue in a pattern. It prints the window's id
// once the picture is drawn and stays until standard input closes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

unsigned lowestBit(unsigned long mask) {
    unsigned shift = 0;
    while (shift < 31 && ((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return shift;
}

unsigned short ramp(double level, double power) {
    return static_cast<unsigned short>(std::lround(std::pow(level, power) * 65535.0));
}

// Entry i of each channel: the three ramps.
void storeRamps(Display* display, Colormap colours, const Visual* visual) {
    const int entries = visual->map_entries;
    const unsigned redShift = lowestBit(visual->red_mask);
    const unsigned greenShift = lowestBit(visual->green_mask);
    const unsigned blueShift = lowestBit(visual->blue_mask);
    std::vector<XColor> cells(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const double level = static_cast<double>(i) / (entries - 1);
        XColor& cell = cells[static_cast<size_t>(i)];
        cell.pixel = (static_cast<unsigned long>(i) << redShift) |
                     (static_cast<unsigned long>(i) << greenShift) |
                     (static_cast<unsigned long>(i) << blueShift);
        cell.red = ramp(level, 1.0 / 2.2);
        cell.green = ramp(level, 2.2);
        cell.blue = static_cast<unsigned short>(65535 - ramp(level, 1.0));
        cell.flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(display, colours, cells.data(), entries);
}

unsigned long pixelAt(const Visual* visual, int x, int y, int width, int height) {
    const unsigned long top = static_cast<unsigned long>(visual->map_entries - 1);
    const unsigned long red =
        static_cast<unsigned long>(x) * top / static_cast<unsigned long>(width - 1);
    const unsigned long green =
        static_cast<unsigned long>(y) * top / static_cast<unsigned long>(height - 1);
    const unsigned long blue = static_cast<unsigned long>(x * y * 7 + x * 3) % (top + 1);
    return (red << lowestBit(visual->red_mask)) | (green << lowestBit(visual->green_mask)) |
           (blue << lowestBit(visual->blue_mask));
}

void drawPicture(Display* display, Window window, Visual* visual, int depth, int width,
                 int height) {
    XImage* image =
        XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    image->data = static_cast<char*>(
        std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            XPutPixel(image, x, y, pixelAt(visual, x, y, width, height));
        }
    }
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image); // frees the data too
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: directcolor_window WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || width < 2 || height < 2) {
        std::fprintf(stderr, "directcolor_window: no display, or a size below 2\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XVisualInfo wanted;
    wanted.screen = screen;
    wanted.c_class = DirectColor;
    int found = 0;
    XVisualInfo* info =
        XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &found);
    if (info == nullptr || found == 0) {
        std::fprintf(stderr, "directcolor_window: the screen has no DirectColor visual\n");
        return 1;
    }
    Visual* visual = info->visual;
    const int depth = info->depth;
    const Window root = RootWindow(display, screen);
    const Colormap colours = XCreateColormap(display, root, visual, AllocAll);
    storeRamps(display, colours, visual);

    XSetWindowAttributes attributes;
    attributes.colormap = colours;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.override_redirect = True;
    const Window window =
        XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, depth, InputOutput, visual,
                      CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect, &attributes);
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XInstallColormap(display, colours);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);
    drawPicture(display, window, visual, depth, width, height);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);

    while (std::getchar() != EOF) {
    }
    XFree(info);
    XFreeColormap(display, colours);
    XCloseDisplay(display);
    return 0;
}
