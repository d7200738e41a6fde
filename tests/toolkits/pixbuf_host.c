/*
 * pixbuf_host: a GTK program's use of XWD files, through gdk-pixbuf alone
 * (the test points GDK_PIXBUF_MODULE_FILE at the installed loader).
 *
 *   pixbuf_host load IN.xwd OUT.ppm       gdk_pixbuf_new_from_file
 *   pixbuf_host stream IN.xwd OUT.ppm     GdkPixbufLoader, 997 bytes a write
 *   pixbuf_host size IN.xwd               gdk_pixbuf_get_file_info
 *   pixbuf_host save IN.ppm OUT.xwd [rgba]  gdk_pixbuf_save(..., "xwd")
 *   pixbuf_host survive FILE...           loads each; fails only on a crash
 *                                         or a success without a pixbuf
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdio.h>
#include <string.h>

static int writePpm(GdkPixbuf* pixbuf, const char* path) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    /* Asks for read-only access, since the pixels are only copied out. */
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    FILE* out = fopen(path, "wb");
    if (out == NULL) {
        return 1;
    }
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            /* Rows start at multiples of the stride, which may exceed width times channels. Only
               three bytes of each pixel are written, so alpha is dropped: with 4 channels, x = 2
               starts at byte 8 of its row and byte 11 is skipped. The size_t casts keep large
               offsets from overflowing int. */
            fwrite(pixels + (size_t)y * stride + (size_t)x * channels, 1, 3, out);
        }
    }
    /* fclose flushes what is still buffered, so a failure to write those last bytes counts too. */
    return fclose(out) == 0 ? 0 : 1;
}

/* Takes over `error` and frees it, so callers must not use it afterwards. NULL is allowed and
   prints "no pixbuf". The result is always 1, ready to be returned as the exit status. */
static int report(GError* error, const char* what) {
    fprintf(stderr, "%s: %s\n", what, error != NULL ? error->message : "no pixbuf");
    g_clear_error(&error);
    return 1;
}

static GdkPixbuf* streamed(const char* path, GError** error) {
    gchar* bytes = NULL;
    gsize size = 0;
    if (!g_file_get_contents(path, &bytes, &size, error)) {
        return NULL;
    }
    /* Naming the type picks the loader outright instead of detecting it from the first bytes. */
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("xwd", error);
    GdkPixbuf* pixbuf = NULL;
    gboolean good = loader != NULL;
    /* A file of 2500 bytes goes in as 997, 997 and 506; an empty file gets no write, only the
       close. The first failed write ends the loop. */
    for (gsize done = 0; good && done < size; done += 997) {
        const gsize chunk = size - done < 997 ? size - done : 997;
        good = gdk_pixbuf_loader_write(loader, (const guchar*)bytes + done, chunk, error);
    }
    /* After a failed write `error` is already set and must not be set again, so close then gets
       NULL. Close stands first in the && so that it runs even when `good` is false. */
    if (loader != NULL) {
        /* close even after a failed write, as a program must */
        good = gdk_pixbuf_loader_close(loader, good ? error : NULL) && good;
        if (good && gdk_pixbuf_loader_get_pixbuf(loader) != NULL) {
            /* The loader owns its pixbuf; the extra reference keeps it alive once the loader is
               released. */
            pixbuf = g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader));
        }
        g_object_unref(loader);
    }
    g_free(bytes);
    return pixbuf;
}

static int save(const char* in, const char* out, gboolean alpha) {
    GError* error = NULL;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(in, &error);
    if (pixbuf == NULL) {
        return report(error, in);
    }
    if (alpha) {
        /* FALSE means no colour is turned transparent, so every pixel comes out opaque. The result
           is a new pixbuf, hence the release of the old one. */
        GdkPixbuf* withAlpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
        g_object_unref(pixbuf);
        pixbuf = withAlpha;
    }
    const gboolean saved = gdk_pixbuf_save(pixbuf, out, "xwd", &error, NULL);
    g_object_unref(pixbuf);
    return saved ? 0 : report(error, out);
}

static int survive(int count, char** paths) {
    int broken = 0;
    for (int i = 0; i < count; ++i) {
        GError* error = NULL;
        GdkPixbuf* whole = gdk_pixbuf_new_from_file(paths[i], &error);
        if (whole == NULL && error == NULL) {
            fprintf(stderr, "%s: no pixbuf and no error\n", paths[i]);
            broken = 1;
        }
        /* Clearing also resets the pointer to NULL, which the next call needs before it can report
           an error. */
        g_clear_error(&error);
        g_clear_object(&whole);
        /* The streamed load's result is dropped: only a crash here would make the run fail. */
        GdkPixbuf* parts = streamed(paths[i], &error);
        g_clear_error(&error);
        g_clear_object(&parts);
    }
    return broken;
}

/* Writes what was loaded from `in` to `out`, or says why nothing was. */
static int toPpm(GdkPixbuf* pixbuf, GError* error, const char* in, const char* out) {
    if (pixbuf == NULL) {
        return report(error, in);
    }
    const int status = writePpm(pixbuf, out);
    /* The caller's reference ends here, so the pixbuf must not be used after this call. */
    g_object_unref(pixbuf);
    return status;
}

int main(int argc, char** argv) {
    GError* error = NULL;
    if (argc == 4 && strcmp(argv[1], "load") == 0) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[2], &error);
        return toPpm(pixbuf, error, argv[2], argv[3]);
    }
    if (argc == 4 && strcmp(argv[1], "stream") == 0) {
        GdkPixbuf* pixbuf = streamed(argv[2], &error);
        return toPpm(pixbuf, error, argv[2], argv[3]);
    }
    if (argc == 3 && strcmp(argv[1], "size") == 0) {
        int width = 0;
        int height = 0;
        /* This call reports no GError, so report gets NULL. The format belongs to gdk-pixbuf and
           is not freed. */
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(argv[2], &width, &height);
        if (format == NULL) {
            return report(NULL, argv[2]);
        }
        printf("%s %d %d\n", gdk_pixbuf_format_get_name(format), width, height);
        return 0;
    }
    if ((argc == 4 || argc == 5) && strcmp(argv[1], "save") == 0) {
        /* A fifth argument other than "rgba" is accepted and saves without added alpha. */
        return save(argv[2], argv[3], argc == 5 && strcmp(argv[4], "rgba") == 0);
    }
    if (argc >= 3 && strcmp(argv[1], "survive") == 0) {
        return survive(argc - 2, argv + 2);
    }
    fprintf(stderr, "usage: see the top of pixbuf_host.c\n");
    return 2;
}
