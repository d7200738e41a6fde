// libFuzzer target: the loader's entries as gdk-pixbuf calls them, on any
// bytes: the whole-file load, then the incremental one fed in uneven
// chunks. Each must give a pixbuf or an error, never both or neither, and
// every area it reports updated lies inside the pixbuf. The loader's source
// is built into this program; the filter is the plug-in beside it.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

void require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

const GdkPixbufModule& loader() {
    static const GdkPixbufModule module = [] {
        GdkPixbufModule entries{};
        fill_vtable(&entries);
        return entries;
    }();
    return module;
}

void loadWhole(const uint8_t* data, size_t size) {
    const int descriptor = memfd_create("fuzz-input", MFD_CLOEXEC);
    require(descriptor >= 0, "a memory file for the input");
    require(write(descriptor, data, size) == static_cast<ssize_t>(size), "input written");
    require(lseek(descriptor, 0, SEEK_SET) == 0, "input rewound");
    FILE* file = fdopen(descriptor, "rb");
    require(file != nullptr, "input opened");
    GError* error = nullptr;
    GdkPixbuf* pixbuf = loader().load(file, &error);
    require((pixbuf == nullptr) != (error == nullptr), "a pixbuf or an error");
    g_clear_object(&pixbuf);
    g_clear_error(&error);
    std::fclose(file);
}

struct Progress {
    GdkPixbuf* pixbuf = nullptr;
};

void onPrepared(GdkPixbuf* pixbuf, GdkPixbufAnimation* animation, gpointer userData) {
    (void)animation;
    auto& progress = *static_cast<Progress*>(userData);
    require(progress.pixbuf == nullptr, "prepared once");
    progress.pixbuf = static_cast<GdkPixbuf*>(g_object_ref(pixbuf));
}

void onUpdated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer userData) {
    const auto& progress = *static_cast<Progress*>(userData);
    require(pixbuf == progress.pixbuf, "updates of the prepared pixbuf");
    require(x >= 0 && y >= 0 && width > 0 && height > 0 &&
                x + width <= gdk_pixbuf_get_width(pixbuf) &&
                y + height <= gdk_pixbuf_get_height(pixbuf),
            "updated areas inside the pixbuf");
}

void loadInChunks(const uint8_t* data, size_t size) {
    Progress progress;
    GError* error = nullptr;
    gpointer context = loader().begin_load(nullptr, onPrepared, onUpdated, &progress, &error);
    require(context != nullptr && error == nullptr, "incremental load begins");
    bool good = true;
    // Chunk sizes that split the header, the colour map and the rows.
    size_t done = 0;
    for (size_t step = 1; good && done < size; step = step * 3 % 4093 + 1) {
        const size_t chunk = std::min(step, size - done);
        good = loader().load_increment(context, data + done, static_cast<guint>(chunk), &error);
        done += chunk;
    }
    require(good == (error == nullptr), "a failed chunk says why");
    GError* stopError = nullptr;
    const bool stopped = loader().stop_load(context, &stopError);
    require(stopped == (stopError == nullptr), "a failed load says why");
    require(!(good && stopped) || progress.pixbuf != nullptr, "a finished load has a pixbuf");
    g_clear_error(&error);
    g_clear_error(&stopError);
    g_clear_object(&progress.pixbuf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadWhole(data, size);
    loadInChunks(data, size);
    return 0;
}
