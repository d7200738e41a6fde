/*
 * glycin_host: a GNOME program's use of XWD files, through libglycin's C
 * API alone, with glycin's real sandbox (bwrap) around the loader.
 *
 *   glycin_host load IN.xwd OUT.ppm   gly_loader_load, gly_image_next_frame;
 *                                     the frame written as a binary PPM, its
 *                                     format name and memory format printed
 *   glycin_host refuse FILE...        each must end in a GlyLoaderError
 *                                     the loader answered with; exit 1 when
 *                                     one gives a picture or another error
 *   glycin_host survive FILE...       each gives a picture or a loader's
 *                                     GlyLoaderError; exit 1 when a loader
 *                                     died instead of answering
 *   glycin_host time FILE COUNT       COUNT loads of FILE, the median
 *                                     seconds of one printed
 */
#include <glycin.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GlyFrame* loadFrame(const char* path, GlyImage** image, GError** error) {
    GFile* file = g_file_new_for_path(path);
    GlyLoader* loader = gly_loader_new(file);
    g_object_unref(file);
    gly_loader_set_sandbox_selector(loader, GLY_SANDBOX_SELECTOR_BWRAP);
    *image = gly_loader_load(loader, error);
    g_object_unref(loader);
    if (*image == NULL) {
        return NULL;
    }
    GlyFrame* frame = gly_image_next_frame(*image, error);
    if (frame == NULL) {
        g_clear_object(image);
    }
    return frame;
}

/* One pixel as 8-bit red, green, blue, from the formats the XWD loader gives. */
static int pixelToRgb(GlyMemoryFormat format, const guint8* pixel, guint8* rgb) {
    switch (format) {
    case GLY_MEMORY_R8G8B8:
        memcpy(rgb, pixel, 3);
        return 3;
    case GLY_MEMORY_G8:
        rgb[0] = rgb[1] = rgb[2] = pixel[0];
        return 1;
    case GLY_MEMORY_R16G16B16:
        for (int i = 0; i < 3; ++i) {
            guint16 value;
            memcpy(&value, pixel + 2 * i, 2);
            rgb[i] = (guint8)((value + 128) / 257);
        }
        return 6;
    default:
        return 0;
    }
}

static int writePpm(GlyFrame* frame, const char* path) {
    const guint32 width = gly_frame_get_width(frame);
    const guint32 height = gly_frame_get_height(frame);
    const guint32 stride = gly_frame_get_stride(frame);
    const GlyMemoryFormat format = gly_frame_get_memory_format(frame);
    GBytes* bytes = gly_frame_get_buf_bytes(frame);
    gsize size = 0;
    const guint8* pixels = g_bytes_get_data(bytes, &size);
    guint8 probe[3];
    const int step = pixelToRgb(format, pixels, probe);
    if (step == 0 || (guint64)stride * height > size) {
        fprintf(stderr, "%s: memory format %d, stride %u, %zu bytes: not a loader's frame\n", path,
                (int)format, stride, (size_t)size);
        return 1;
    }
    FILE* out = fopen(path, "wb");
    if (out == NULL) {
        return 1;
    }
    fprintf(out, "P6\n%u %u\n255\n", width, height);
    for (guint32 y = 0; y < height; ++y) {
        for (guint32 x = 0; x < width; ++x) {
            guint8 rgb[3];
            pixelToRgb(format, pixels + (gsize)y * stride + (gsize)x * step, rgb);
            fwrite(rgb, 1, 3, out);
        }
    }
    return fclose(out) == 0 ? 0 : 1;
}

static int load(const char* in, const char* out) {
    GError* error = NULL;
    GlyImage* image = NULL;
    GlyFrame* frame = loadFrame(in, &image, &error);
    if (frame == NULL) {
        fprintf(stderr, "%s: %s\n", in, error->message);
        g_error_free(error);
        return 1;
    }
    printf("%s %s memory-format %d\n", in, gly_image_get_mime_type(image),
           (int)gly_frame_get_memory_format(frame));
    const int status = writePpm(frame, out);
    g_object_unref(frame);
    g_object_unref(image);
    return status;
}

/* Whether the error is a loader's answer (a D-Bus error it sent), rather
 * than glycin's report of a loader that died, hung up or was killed. */
static gboolean loaderAnswered(const GError* error) {
    return g_str_has_prefix(error->message, "Remote error: org.gnome.glycin.Error.");
}

/* Loads each file: `mustRefuse`, each must end in a loader's GlyLoaderError;
 * otherwise a picture is fine too (the fuzz corpus holds good files), and
 * an error of no loader only when glycin knows no loader for the file's
 * contents. The first line of each error is printed. */
static int judge(int count, char** paths, gboolean mustRefuse) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        GError* error = NULL;
        GlyImage* image = NULL;
        GlyFrame* frame = loadFrame(paths[i], &image, &error);
        if (frame != NULL) {
            if (mustRefuse) {
                fprintf(stderr, "%s: loaded, but must be refused\n", paths[i]);
                status = 1;
            }
            g_object_unref(frame);
            g_object_unref(image);
            continue;
        }
        const gboolean unknown = g_str_has_prefix(error->message, "Unknown image format");
        if (error->domain != GLY_LOADER_ERROR ||
            !(loaderAnswered(error) || (!mustRefuse && unknown))) {
            fprintf(stderr, "%s: no loader's answer: %s\n", paths[i], error->message);
            status = 1;
        } else {
            const char* end = strchr(error->message, '\n');
            const int length =
                end != NULL ? (int)(end - error->message) : (int)strlen(error->message);
            printf("%s: %.*s\n", paths[i], length, error->message);
        }
        g_clear_error(&error);
    }
    return status;
}

static int compareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

/* COUNT loads of PATH, each to its first frame (the pixels in this
 * process's memory), the median seconds of one printed. */
static int timeLoads(const char* path, int count) {
    if (count < 1) {
        return 2;
    }
    double* seconds = g_new(double, count);
    for (int i = 0; i < count; ++i) {
        const gint64 start = g_get_monotonic_time();
        GError* error = NULL;
        GlyImage* image = NULL;
        GlyFrame* frame = loadFrame(path, &image, &error);
        if (frame == NULL) {
            fprintf(stderr, "%s: %s\n", path, error->message);
            g_error_free(error);
            g_free(seconds);
            return 1;
        }
        gsize size = 0;
        g_bytes_get_data(gly_frame_get_buf_bytes(frame), &size);
        seconds[i] = (double)(g_get_monotonic_time() - start) / 1e6;
        g_object_unref(frame);
        g_object_unref(image);
    }
    qsort(seconds, (size_t)count, sizeof *seconds, compareDoubles);
    printf("%.4f\n",
           count % 2 == 1 ? seconds[count / 2] : (seconds[count / 2 - 1] + seconds[count / 2]) / 2);
    g_free(seconds);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "load") == 0) {
        return load(argv[2], argv[3]);
    }
    if (argc >= 3 && strcmp(argv[1], "refuse") == 0) {
        return judge(argc - 2, argv + 2, TRUE);
    }
    if (argc >= 3 && strcmp(argv[1], "survive") == 0) {
        return judge(argc - 2, argv + 2, FALSE);
    }
    if (argc == 4 && strcmp(argv[1], "time") == 0) {
        return timeLoads(argv[2], atoi(argv[3]));
    }
    fprintf(stderr,
            "usage: %s load IN.xwd OUT.ppm | refuse FILE... | survive FILE... | time FILE COUNT\n",
            argv[0]);
    return 2;
}
