// gimp_shared.h: what both plug-ins do alike through libgimp, whichever
// libgimp they call (GIMP 2.10 names an image by a gint32, GIMP 3 by a
// GimpImage*): the filter they use, the image a file loads into, its
// comment, a drawable's colours. Included by gimp2_plugin.cpp and
// gimp3_plugin.cpp after their libgimp.
#ifndef XWD_GIMP_GIMP_SHARED_H
#define XWD_GIMP_GIMP_SHARED_H

#include "xwd_picture.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace xwdgimp {

// The filter, where the build says it lies from the plug-in's program
// (XWD_FILTER_FROM_MODULE).
inline const xwdhost::FilterLibrary& pluginFilter() {
    return xwdhost::installedFilter(XWD_FILTER_FROM_MODULE);
}

// A GIMP image of one layer (of type Image, `none` while there is none)
// that the rows go into, deleted again (deleteImage: that libgimp's
// gimp_image_delete) unless the load got to the end. The plug-in's
// subclass makes it (create) and sets its colours (paletteGrown).
template <typename Image, Image none, gboolean (*deleteImage)(Image)>
class GimpImageTargetBase : public PictureTarget {
  public:
    GimpImageTargetBase(const char* path, uint32_t previewLongest)
        : path_(path), previewLongest_(previewLongest) {}
    ~GimpImageTargetBase() override {
        releaseBuffer();
        if (image_ != none && !kept_) {
            deleteImage(image_);
        }
    }
    GimpImageTargetBase(const GimpImageTargetBase&) = delete;
    GimpImageTargetBase& operator=(const GimpImageTargetBase&) = delete;

    void pictureSize(const PictureShape& shape, uint32_t& width, uint32_t& height) override {
        shape_ = shape;
        keptSize(shape, previewLongest_, width, height);
    }

    // The finished image, now GIMP's; its pixels are sent on.
    Image keep() {
        releaseBuffer();
        kept_ = true;
        return image_;
    }
    const PictureShape& shape() const { return shape_; }

  protected:
    void releaseBuffer() { g_clear_object(&buffer_); }
    // The image, of the picture's kind (its layer is the subclass's).
    void newImage(uint32_t width, uint32_t height, bool indexed) {
        image_ = gimp_image_new(static_cast<gint>(width), static_cast<gint>(height),
                                indexed ? GIMP_INDEXED : GIMP_RGB);
        if (image_ == none) {
            throw xwdhost::XwdError("GIMP cannot make an image of " + std::to_string(width) +
                                    " x " + std::to_string(height));
        }
    }

    const char* path_;
    Image image_ = none;
    GeglBuffer* buffer_ = nullptr;

  private:
    uint32_t previewLongest_;
    PictureShape shape_;
    bool kept_ = false;
};

// The window name an X11 dump carries becomes the image's comment (GIMP's
// "gimp-comment" parasite).
template <typename Image> void keepWindowName(Image image, const char* path) {
    const std::string text = windowComment(path);
    if (text.empty()) {
        return;
    }
    GimpParasite* comment = gimp_parasite_new("gimp-comment", GIMP_PARASITE_PERSISTENT,
                                              static_cast<guint32>(text.size() + 1), text.c_str());
    gimp_image_attach_parasite(image, comment);
    gimp_parasite_free(comment);
}

// `count` colours of red, green, blue bytes as a palette; the bytes freed.
inline xwdhost::Palette takePalette(guint8* colours, int count) {
    xwdhost::Palette palette;
    for (size_t i = 0; i < static_cast<size_t>(std::max(count, 0)); ++i) {
        palette.push_back({colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]});
    }
    g_free(colours);
    return palette;
}

} // namespace xwdgimp

#endif // XWD_GIMP_GIMP_SHARED_H
