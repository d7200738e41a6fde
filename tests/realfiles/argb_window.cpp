// argb_window: shows a picture in a window of the server's 32-bit ARGB
// visual, so that xwd can dump a window of depth 32 as compositing desktops
// make them. The alpha channel falls from left to right; the colours are
// the picture's. Prints the window id once the picture is drawn, then
// waits until its standard input closes.
//
//   argb_window PICTURE.ppm   (binary P6, 8 bits a sample)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool readPpm(const char* path, Picture* picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture->width >> picture->height >> maximum;
    in.get();
    if (!in || magic != "P6" || maximum != 255 || picture->width <= 0 || picture->height <= 0) {
        return false;
    }
    picture->rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
    in.read(reinterpret_cast<char*>(picture->rgb.data()),
            static_cast<std::streamsize>(picture->rgb.size()));
    return static_cast<bool>(in);
}

int fail(const char* why) {
    std::fprintf(stderr, "argb_window: %s\n", why);
    return 1;
}

// The picture as 32-bit pixels of the visual's masks, alpha in the byte the
// masks leave free, over `storage` (which the image must not free).
XImage* pictureImage(Display* display, const XVisualInfo& visual, const Picture& picture,
                     std::vector<char>* storage) {
    storage->assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
    XImage* image = XCreateImage(display, visual.visual, 32, ZPixmap, 0, storage->data(),
                                 static_cast<unsigned>(picture.width),
                                 static_cast<unsigned>(picture.height), 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    const unsigned long alphaMask = ~(visual.red_mask | visual.green_mask | visual.blue_mask);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* rgb =
                &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
            const unsigned long alpha = 255 - static_cast<unsigned long>(x * 255 / picture.width);
            const unsigned long pixel = (static_cast<unsigned long>(rgb[0]) << 16) |
                                        (static_cast<unsigned long>(rgb[1]) << 8) | rgb[2] |
                                        ((alpha << 24) & alphaMask);
            XPutPixel(image, x, y, pixel);
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    Picture picture;
    if (argc != 2 || !readPpm(argv[1], &picture)) {
        return fail("usage: argb_window PICTURE.ppm (binary P6)");
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return fail("cannot open the display");
    }
    const int screen = DefaultScreen(display);
    XVisualInfo visual;
    if (XMatchVisualInfo(display, screen, 32, TrueColor, &visual) == 0 ||
        visual.red_mask != 0xFF0000 || visual.green_mask != 0xFF00 || visual.blue_mask != 0xFF) {
        return fail("the server has no 32-bit ARGB visual");
    }
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.colormap =
        XCreateColormap(display, RootWindow(display, screen), visual.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(picture.width),
        static_cast<unsigned>(picture.height), 0, 32, InputOutput, visual.visual,
        CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);
    std::vector<char> storage;
    XImage* image = pictureImage(display, visual, picture, &storage);
    if (image == nullptr) {
        return fail("no memory for the picture");
    }
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
              static_cast<unsigned>(picture.height));
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    image->data = nullptr; // the storage is the vector's
    XDestroyImage(image);
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}
