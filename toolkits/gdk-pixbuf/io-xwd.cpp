// The XWD loader of gdk-pixbuf: GTK programs, the image viewer and the
// thumbnailer open and save X Window Dumps through the XWD filter.
//
// The filter does the reading and writing; this module only moves its rows
// into pixbufs and back. Loading comes three ways: a whole file (the filter
// opens it by name), bytes as they arrive (kept in a memory file, which the
// filter opens by name when the last chunk is in), and saving to a file or
// a callback (the filter writes a memory file whose bytes are passed on).
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "xwdhost.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using xwdhost::FilterLibrary;
using xwdhost::XwdError;

// The build says where the filter lies from this module (XWD_FILTER_FROM_MODULE).
const FilterLibrary& theFilter() {
    return xwdhost::installedFilter(XWD_FILTER_FROM_MODULE);
}

// The host's kind of failure as gdk-pixbuf's: a file that is no XWD file
// reached this loader by its name or by the caller's choice, and is as
// unreadable to it as a damaged one.
GdkPixbufError errorCode(xwdhost::FailureKind kind) {
    switch (kind) {
    case xwdhost::FailureKind::Memory:
        return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case xwdhost::FailureKind::NotXwd:
    case xwdhost::FailureKind::Broken:
        break;
    }
    return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
}

// Runs `work`; a C++ failure becomes the GError a gdk-pixbuf caller expects.
template <typename Work> gboolean reporting(GError** error, Work&& work) {
    try {
        work();
        return TRUE;
    } catch (const XwdError& failure) {
        g_set_error(error, GDK_PIXBUF_ERROR, errorCode(failure.kind()), "XWD: %s", failure.what());
    } catch (const std::bad_alloc&) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "XWD: not enough memory for the image");
    } catch (const std::exception& failure) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "XWD: %s", failure.what());
    }
    return FALSE;
}

// A pixbuf filled row by row, RGB: an XWD file has no alpha.
class PixbufSink : public xwdhost::RgbSink {
  public:
    PixbufSink() : RgbSink(false) {}
    PixbufSink(GdkPixbufModulePreparedFunc prepared, GdkPixbufModuleUpdatedFunc updated,
               gpointer userData)
        : RgbSink(false), prepared_(prepared), updated_(updated), userData_(userData) {}
    ~PixbufSink() override { g_clear_object(&pixbuf_); }
    PixbufSink(const PixbufSink&) = delete;
    PixbufSink& operator=(const PixbufSink&) = delete;

    // The finished pixbuf, now the caller's.
    GdkPixbuf* take() { return static_cast<GdkPixbuf*>(g_steal_pointer(&pixbuf_)); }

  protected:
    void allocate(uint32_t width, uint32_t height) override {
        pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width),
                                 static_cast<int>(height));
        if (pixbuf_ == nullptr) {
            throw XwdError(xwdhost::FailureKind::Memory, "not enough memory for a pixbuf of " +
                                                             std::to_string(width) + " x " +
                                                             std::to_string(height));
        }
        pixels_ = gdk_pixbuf_get_pixels(pixbuf_);
        stride_ = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf_));
        height_ = height;
        if (prepared_ != nullptr) {
            prepared_(pixbuf_, nullptr, userData_);
        }
    }
    uint8_t* rowTarget(uint32_t y) override { return pixels_ + stride_ * y; }
    // Viewers repaint what was updated: a band of rows at a time.
    void rowWritten(uint32_t y) override {
        constexpr uint32_t kBand = 64;
        if (updated_ == nullptr || ((y + 1) % kBand != 0 && y + 1 != height_)) {
            return;
        }
        const uint32_t top = y / kBand * kBand;
        updated_(pixbuf_, 0, static_cast<int>(top), gdk_pixbuf_get_width(pixbuf_),
                 static_cast<int>(y + 1 - top), userData_);
    }

  private:
    GdkPixbufModulePreparedFunc prepared_ = nullptr;
    GdkPixbufModuleUpdatedFunc updated_ = nullptr;
    gpointer userData_ = nullptr;
    GdkPixbuf* pixbuf_ = nullptr;
    uint8_t* pixels_ = nullptr;
    size_t stride_ = 0;
    uint32_t height_ = 0;
};

// ---- Loading a whole file ----

GdkPixbuf* loadFile(FILE* file, GError** error) {
    GdkPixbuf* result = nullptr;
    reporting(error, [&] {
        // The filter opens files by name; this names the one already open.
        const std::string name = "/proc/self/fd/" + std::to_string(fileno(file));
        PixbufSink sink;
        xwdhost::loadXwd(theFilter(), name, sink);
        result = sink.take();
    });
    return result;
}

// ---- Loading bytes as they arrive ----

struct Progressive {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;
    xwdhost::MemoryFile file;
    std::vector<uint8_t> head; // the start of the file, until it is described
    bool described = false;
    bool cancelled = false; // the caller wanted the size only
};

// The most of the file's start that the size needs: the longest fixed header.
constexpr size_t kLongestFixedHeader = xwdlayout::kLongestFixedHeader;

// Tells the caller the size as soon as the header is in, so that a caller
// after the size alone (or a scaled size) need not wait for the pixels.
void describeEarly(Progressive& load) {
    const xwdhost::XwdProbe probe =
        xwdhost::probeXwd(theFilter(), load.head.data(), load.head.size());
    if (probe.verdict == xwdhost::ProbeVerdict::NeedsMoreBytes &&
        load.head.size() < kLongestFixedHeader) {
        return; // more of the header is on its way
    }
    if (probe.verdict != xwdhost::ProbeVerdict::HeaderComplete) {
        throw probe.failure;
    }
    const xwdhost::XwdInfo& info = probe.info;
    load.described = true;
    load.head.clear();
    if (load.sizeFunc == nullptr) {
        return;
    }
    gint width = info.width;
    gint height = info.height;
    load.sizeFunc(&width, &height, load.userData);
    load.cancelled = width == 0 || height == 0;
}

gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    Progressive* load = nullptr;
    reporting(error, [&] {
        auto made = std::make_unique<Progressive>();
        made->sizeFunc = sizeFunc;
        made->preparedFunc = preparedFunc;
        made->updatedFunc = updatedFunc;
        made->userData = userData;
        load = made.release();
    });
    return load;
}

gboolean loadIncrement(gpointer context, const guchar* data, guint size, GError** error) {
    auto& load = *static_cast<Progressive*>(context);
    return reporting(error, [&] {
        if (load.cancelled) {
            return;
        }
        load.file.append(data, size);
        if (!load.described) {
            const size_t wanted = std::min<size_t>(kLongestFixedHeader - load.head.size(), size);
            load.head.insert(load.head.end(), data, data + wanted);
            describeEarly(load);
        }
    });
}

gboolean stopLoad(gpointer context, GError** error) {
    const std::unique_ptr<Progressive> load(static_cast<Progressive*>(context));
    return reporting(error, [&] {
        if (load->cancelled) {
            return;
        }
        PixbufSink sink(load->preparedFunc, load->updatedFunc, load->userData);
        xwdhost::loadXwd(theFilter(), load->file.name(), sink);
        // The loader that asked keeps its own reference from the prepared call.
    });
}

// ---- Saving ----

bool isSaveOption(const gchar* key) {
    return std::strcmp(key, "depth") == 0 || std::strcmp(key, "x10") == 0;
}

xwdhost::SaveOptions saveOptions(gchar** keys, gchar** values) {
    xwdhost::SaveOptions options;
    for (size_t i = 0; keys != nullptr && keys[i] != nullptr; ++i) {
        const std::string key = keys[i];
        const std::string value = values[i];
        if (key == "depth") {
            static const char* const depths[] = {"1", "4", "8", "16", "24", "32"};
            bool known = false;
            for (const char* depth : depths) {
                known = known || value == depth;
            }
            if (!known) {
                throw std::invalid_argument("depth must be 1, 4, 8, 16, 24 or 32, not " + value);
            }
            options.bitsPerPixel = std::stoi(value);
        } else if (key == "x10") {
            if (value != "yes" && value != "no") {
                throw std::invalid_argument("x10 is yes or no, not " + value);
            }
            options.generation =
                value == "yes" ? xwdhost::XwdGeneration::X10 : xwdhost::XwdGeneration::X11;
        } else {
            throw std::invalid_argument("no save option " + key + " (there are depth and x10)");
        }
    }
    return options;
}

std::vector<uint8_t> encode(GdkPixbuf* pixbuf, gchar** keys, gchar** values) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        throw std::invalid_argument("only 8-bit RGB and RGBA pixbufs are saved as XWD");
    }
    const xwdhost::SaveOptions options = saveOptions(keys, values);
    xwdhost::MemoryImage image = xwdhost::imageFromRgb(
        gdk_pixbuf_read_pixels(pixbuf), static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf)),
        static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf)),
        static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf)), gdk_pixbuf_get_n_channels(pixbuf));
    xwdhost::CensusCache census;
    return xwdhost::saveXwdToBytes(theFilter(), image, census, options);
}

gboolean saveToCallback(GdkPixbufSaveFunc saveFunc, gpointer userData, GdkPixbuf* pixbuf,
                        gchar** keys, gchar** values, GError** error) {
    std::vector<uint8_t> bytes;
    if (!reporting(error, [&] { bytes = encode(pixbuf, keys, values); })) {
        return FALSE;
    }
    return saveFunc(
        reinterpret_cast<const gchar*>( // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
            bytes.data()),
        bytes.size(), error, userData);
}

gboolean saveFile(FILE* file, GdkPixbuf* pixbuf, gchar** keys, gchar** values, GError** error) {
    std::vector<uint8_t> bytes;
    if (!reporting(error, [&] { bytes = encode(pixbuf, keys, values); })) {
        return FALSE;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_IO, "XWD: writing the file failed");
        return FALSE;
    }
    return TRUE;
}

gboolean isSaveOptionSupported(const gchar* key) {
    return isSaveOption(key) ? TRUE : FALSE;
}

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

void fill_vtable(GdkPixbufModule* module) {
    module->load = loadFile;
    module->begin_load = beginLoad;
    module->stop_load = stopLoad;
    module->load_increment = loadIncrement;
    module->save = saveFile;
    module->save_to_callback = saveToCallback;
    module->is_save_option_supported = isSaveOptionSupported;
}

// The filter's probe: header_size (any) then file_version 7 (X11) or 6
// (X10), both big-endian; "z" in the mask asks for a zero byte (a zero
// cannot stand in the pattern, which ends at one). A mask cannot say
// "header_size at least 100 (40)"; the filter refuses a smaller one when it
// loads.
void fill_info(GdkPixbufFormat* info) {
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("xxxxzzz\x07"), const_cast<char*>("xxxxzzz "), 100},
        {const_cast<char*>("xxxxzzz\x06"), const_cast<char*>("xxxxzzz "), 80},
        {nullptr, nullptr, 0}};
    static const gchar* mimeTypes[] = {"image/x-xwindowdump", nullptr};
    static const gchar* extensions[] = {"xwd", nullptr};
    info->name = const_cast<gchar*>("xwd");
    info->signature = signature;
    info->description = const_cast<gchar*>("X Window Dump");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_WRITABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
}

} // extern "C"
