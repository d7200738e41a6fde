// file-xwd-filter: X Window Dumps in GIMP 3 through the XWD filter.
//
// Every call into libgimp 3 is in this file; the rows move between the
// host library and GEGL buffers in gegl_rows.cpp, which knows nothing of
// GIMP, and gimp2_plugin.cpp is the same plug-in for GIMP 2.10. The
// plug-in is a GimpPlugIn subclass offering three procedures:
//   file-xwd-filter-load        File > Open, drag and drop, gimp-file-load;
//                               chosen ahead of GIMP's own XWD reader
//   file-xwd-filter-load-thumb  the open dialog's preview
//   file-xwd-filter-export      File > Export, gimp-file-save
#include "plugin_names.h"
#include "xwd_picture.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "gimp_shared.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

using xwdgimp::PictureKind;
using xwdgimp::PictureShape;

using namespace xwdgimp::names; // this plug-in's own names

constexpr const char* kExportProcedure = "file-xwd-filter-export";

// ---- Answers to GIMP ----

GimpValueArray* failure(GimpProcedure* procedure, const std::string& message) {
    return gimp_procedure_new_return_values(
        procedure, GIMP_PDB_EXECUTION_ERROR,
        g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED, message.c_str()));
}

// A GFile's local path, owned.
struct PathOf {
    explicit PathOf(GFile* file) : path(g_file_get_path(file)) {}
    ~PathOf() { g_free(path); }
    PathOf(const PathOf&) = delete;
    PathOf& operator=(const PathOf&) = delete;
    gchar* path;
};

// ---- Loading ----

// The image a file loads into, named after the file.
class GimpImageTarget
    : public xwdgimp::GimpImageTargetBase<GimpImage*, nullptr, gimp_image_delete> {
  public:
    using GimpImageTargetBase::GimpImageTargetBase;

    GeglBuffer* create(const PictureShape& shape, uint32_t width, uint32_t height) override {
        const bool indexed = shape.kind == PictureKind::Indexed;
        newImage(width, height, indexed);
        gchar* name = g_path_get_basename(path_);
        GimpLayer* layer =
            gimp_layer_new(image_, name, static_cast<gint>(width), static_cast<gint>(height),
                           indexed ? GIMP_INDEXED_IMAGE : GIMP_RGB_IMAGE, 100,
                           gimp_image_get_default_new_layer_mode(image_));
        g_free(name);
        if (layer == nullptr || !gimp_image_insert_layer(image_, layer, nullptr, 0)) {
            throw xwdhost::XwdError("GIMP cannot make the image's layer");
        }
        // The colours only once the buffer is there: libgimp makes the
        // buffer's palette format from the image's colours, and for a full
        // palette babl builds conversion tables of hundreds of MiB on the
        // way, half a second a load. The indices do not depend on it.
        buffer_ = gimp_drawable_get_buffer(GIMP_DRAWABLE(layer));
        if (indexed) {
            paletteGrown(shape.palette);
        }
        return buffer_;
    }

    void paletteGrown(const xwdhost::Palette& palette) override {
        std::string colours = xwdgimp::paletteBytes(palette);
        if (!gimp_palette_set_colormap(gimp_image_get_palette(image_), babl_format("R'G'B' u8"),
                                       reinterpret_cast<guint8*>(colours.data()), // NOLINT
                                       colours.size())) {
            throw xwdhost::XwdError("GIMP does not take the file's " +
                                    std::to_string(palette.size()) + " colours");
        }
    }
};

// Decodes `file` into `target`; an empty answer when it worked, else the
// message GIMP shows.
std::string loadInto(GFile* file, GimpImageTarget& target, const char* path) {
    if (path == nullptr) {
        return "GIMP gave no local file";
    }
    std::string message;
    if (!xwdgimp::attempt([&] { xwdgimp::loadPicture(xwdgimp::pluginFilter(), path, target); },
                          message)) {
        gchar* shown = g_file_get_parse_name(file);
        message = std::string("Could not open '") + shown + "': " + message;
        g_free(shown);
    }
    return message;
}

GimpValueArray* runLoad(GimpProcedure* procedure, GimpRunMode /*mode*/, GFile* file,
                        GimpMetadata* /*metadata*/, GimpMetadataLoadFlags* /*flags*/,
                        GimpProcedureConfig* /*config*/, gpointer /*data*/) {
    xwdgimp::startGeglBuffers();
    const PathOf local(file);
    GimpImageTarget target(local.path, 0);
    const std::string message = loadInto(file, target, local.path);
    if (!message.empty()) {
        return failure(procedure, message);
    }
    GimpImage* image = target.keep();
    xwdgimp::keepWindowName(image, local.path);
    GimpValueArray* values = gimp_procedure_new_return_values(procedure, GIMP_PDB_SUCCESS, nullptr);
    GIMP_VALUES_SET_IMAGE(values, 1, image);
    return values;
}

GimpValueArray* runThumbnail(GimpProcedure* procedure, GFile* file, gint size,
                             GimpProcedureConfig* /*config*/, gpointer /*data*/) {
    xwdgimp::startGeglBuffers();
    const PathOf local(file);
    GimpImageTarget target(local.path, static_cast<uint32_t>(std::max(size, 1)));
    const std::string message = loadInto(file, target, local.path);
    if (!message.empty()) {
        return failure(procedure, message);
    }
    const PictureShape& shape = target.shape();
    GimpValueArray* values = gimp_procedure_new_return_values(procedure, GIMP_PDB_SUCCESS, nullptr);
    GIMP_VALUES_SET_IMAGE(values, 1, target.keep());
    GIMP_VALUES_SET_INT(values, 2, static_cast<gint>(shape.fileWidth));
    GIMP_VALUES_SET_INT(values, 3, static_cast<gint>(shape.fileHeight));
    GIMP_VALUES_SET_ENUM(values, 4,
                         shape.kind == PictureKind::Indexed ? GIMP_INDEXED_IMAGE : GIMP_RGB_IMAGE);
    GIMP_VALUES_SET_INT(values, 5, 1);
    return values;
}

// ---- Exporting ----

// The depth argument's choices (save_choice.h): their nicks are what
// scripts pass.
GimpChoice* depthChoice() {
    GimpChoice* choice = gimp_choice_new();
    for (const xwdgimp::DepthChoice& depth : xwdgimp::kDepths) {
        gimp_choice_add(choice, depth.nick, depth.bits, depth.label, nullptr);
    }
    return choice;
}

xwdgimp::SaveChoice configuredChoice(GimpProcedureConfig* config) {
    xwdgimp::SaveChoice choice;
    choice.depth = gimp_procedure_config_get_choice_id(config, "depth");
    gboolean x10 = FALSE;
    g_object_get(config, "x10", &x10, nullptr);
    choice.x10 = x10 != FALSE;
    return choice;
}

// The dialog over the procedure's arguments; GIMP's procedure config
// fills it with the last values and keeps what is chosen.
bool askExportChoice(GimpProcedure* procedure, GimpProcedureConfig* config, GimpImage* image) {
    gimp_ui_init(kBinary);
    GtkWidget* dialog =
        gimp_export_procedure_dialog_new(GIMP_EXPORT_PROCEDURE(procedure), config, image);
    gimp_procedure_dialog_fill(GIMP_PROCEDURE_DIALOG(dialog), nullptr);
    const bool accepted = gimp_procedure_dialog_run(GIMP_PROCEDURE_DIALOG(dialog)) != FALSE;
    gtk_widget_destroy(dialog);
    return accepted;
}

// The one drawable GIMP's export step leaves (the layers merged).
GimpDrawable* exportedDrawable(GimpImage* image) {
    GList* layers = gimp_image_list_layers(image);
    GimpDrawable* drawable = layers != nullptr ? GIMP_DRAWABLE(layers->data) : nullptr;
    g_list_free(layers);
    return drawable;
}

xwdgimp::DrawableRows drawableRows(GimpImage* image, GimpDrawable* drawable) {
    xwdgimp::DrawableRows rows;
    rows.alpha = gimp_drawable_has_alpha(drawable) != FALSE;
    if (gimp_drawable_is_indexed(drawable)) {
        rows.kind = xwdgimp::DrawableKind::Indexed;
        gint count = 0;
        gsize bytes = 0;
        guint8* colours = gimp_palette_get_colormap(gimp_image_get_palette(image),
                                                    babl_format("R'G'B' u8"), &count, &bytes);
        rows.palette = xwdgimp::takePalette(colours, count);
    } else if (gimp_drawable_is_gray(drawable)) {
        rows.kind = xwdgimp::DrawableKind::Grey;
    }
    GeglColor* background = gimp_context_get_background();
    std::array<guint8, 3> rgb{};
    gegl_color_get_pixel(background, babl_format("R'G'B' u8"), rgb.data());
    g_object_unref(background);
    rows.background = {rgb[0], rgb[1], rgb[2]};
    rows.buffer = gimp_drawable_get_buffer(drawable);
    return rows;
}

std::string exportTo(GimpImage* image, GFile* file, const xwdgimp::SaveChoice& choice) {
    const PathOf local(file);
    if (local.path == nullptr) {
        return "GIMP gave no local file";
    }
    GimpDrawable* drawable = exportedDrawable(image);
    if (drawable == nullptr) {
        return "the image has no layer";
    }
    xwdgimp::DrawableRows rows = drawableRows(image, drawable);
    std::string message;
    if (!xwdgimp::attempt(
            [&] { xwdgimp::saveDrawable(xwdgimp::pluginFilter(), rows, local.path, choice); },
            message)) {
        message = std::string("Could not export '") + local.path + "': " + message;
    }
    g_object_unref(rows.buffer);
    return message;
}

GimpValueArray* runExport(GimpProcedure* procedure, GimpRunMode mode, GimpImage* image, GFile* file,
                          GimpExportOptions* options, GimpMetadata* /*metadata*/,
                          GimpProcedureConfig* config, gpointer /*data*/) {
    xwdgimp::startGeglBuffers();
    if (mode == GIMP_RUN_INTERACTIVE && !askExportChoice(procedure, config, image)) {
        return gimp_procedure_new_return_values(procedure, GIMP_PDB_CANCEL, nullptr);
    }
    // GIMP's export step: layers merged, alpha flattened against the
    // background colour, on a copy when anything had to change.
    const GimpExportReturn exported = gimp_export_options_get_image(options, &image);
    const std::string message = exportTo(image, file, configuredChoice(config));
    if (exported == GIMP_EXPORT_EXPORT) {
        gimp_image_delete(image);
    }
    if (!message.empty()) {
        return failure(procedure, message);
    }
    return gimp_procedure_new_return_values(procedure, GIMP_PDB_SUCCESS, nullptr);
}

// ---- Registration ----

void describeFiles(GimpProcedure* procedure) {
    GimpFileProcedure* files = GIMP_FILE_PROCEDURE(procedure);
    gimp_procedure_set_attribution(procedure, kAuthor, kAuthor, kYear);
    gimp_file_procedure_set_format_name(files, "XWD");
    gimp_file_procedure_set_mime_types(files, kMimeType);
    gimp_file_procedure_set_extensions(files, "xwd");
    gimp_file_procedure_set_priority(files, kPriority);
}

GimpProcedure* loadProcedure(GimpPlugIn* plugIn) {
    GimpProcedure* procedure = gimp_load_procedure_new(
        plugIn, kLoadProcedure, GIMP_PDB_PROC_TYPE_PLUGIN, runLoad, nullptr, nullptr);
    gimp_procedure_set_menu_label(procedure, kMenuLabel);
    gimp_procedure_set_documentation(procedure, kLoadText.blurb, kLoadText.help, kLoadProcedure);
    describeFiles(procedure);
    gimp_file_procedure_set_magics(GIMP_FILE_PROCEDURE(procedure), kMagics);
    gimp_load_procedure_set_thumbnail_loader(GIMP_LOAD_PROCEDURE(procedure), kThumbnailProcedure);
    return procedure;
}

GimpProcedure* thumbnailProcedure(GimpPlugIn* plugIn) {
    GimpProcedure* procedure = gimp_thumbnail_procedure_new(
        plugIn, kThumbnailProcedure, GIMP_PDB_PROC_TYPE_PLUGIN, runThumbnail, nullptr, nullptr);
    gimp_procedure_set_documentation(procedure, kThumbnailText.blurb, kThumbnailText.help,
                                     kThumbnailProcedure);
    gimp_procedure_set_attribution(procedure, kAuthor, kAuthor, kYear);
    return procedure;
}

GimpProcedure* exportProcedure(GimpPlugIn* plugIn) {
    GimpProcedure* procedure = gimp_export_procedure_new(
        plugIn, kExportProcedure, GIMP_PDB_PROC_TYPE_PLUGIN, FALSE, runExport, nullptr, nullptr);
    gimp_procedure_set_image_types(procedure, "RGB*, GRAY*, INDEXED*");
    gimp_procedure_set_menu_label(procedure, kMenuLabel);
    gimp_procedure_set_documentation(procedure, kSaveText.blurb, kSaveText.help, kExportProcedure);
    describeFiles(procedure);
    // A set of flags, which the enum type holds in C.
    const auto capabilities =
        static_cast<GimpExportCapabilities>( // NOLINT(clang-analyzer-optin.core.EnumCastOutOfRange)
            GIMP_EXPORT_CAN_HANDLE_RGB | GIMP_EXPORT_CAN_HANDLE_GRAY |
            GIMP_EXPORT_CAN_HANDLE_INDEXED);
    gimp_export_procedure_set_capabilities(GIMP_EXPORT_PROCEDURE(procedure), capabilities, nullptr,
                                           nullptr, nullptr);
    gimp_procedure_add_choice_argument(procedure, "depth", kDepthText.label, kDepthText.help,
                                       depthChoice(), xwdgimp::kDepths[0].nick, G_PARAM_READWRITE);
    gimp_procedure_add_boolean_argument(procedure, "x10", kX10Text.label, kX10Text.help, FALSE,
                                        G_PARAM_READWRITE);
    return procedure;
}

} // namespace

// ---- The plug-in type ----

extern "C" {

struct XwdPlugIn {
    GimpPlugIn parent;
};
struct XwdPlugInClass {
    GimpPlugInClass parent;
};

G_DEFINE_TYPE(XwdPlugIn, xwd_plug_in, GIMP_TYPE_PLUG_IN)

static GList* xwd_plug_in_query(GimpPlugIn* /*plugIn*/) {
    // The preview first: GIMP takes a load procedure's thumbnail loader
    // only once that is installed.
    GList* names = nullptr;
    names = g_list_append(names, g_strdup(kThumbnailProcedure));
    names = g_list_append(names, g_strdup(kLoadProcedure));
    names = g_list_append(names, g_strdup(kExportProcedure));
    return names;
}

static GimpProcedure* xwd_plug_in_create(GimpPlugIn* plugIn, const gchar* name) {
    if (std::strcmp(name, kLoadProcedure) == 0) {
        return loadProcedure(plugIn);
    }
    if (std::strcmp(name, kThumbnailProcedure) == 0) {
        return thumbnailProcedure(plugIn);
    }
    if (std::strcmp(name, kExportProcedure) == 0) {
        return exportProcedure(plugIn);
    }
    return nullptr;
}

// The plug-in's texts are not translated: no catalogue to look for.
static gboolean xwd_plug_in_i18n(GimpPlugIn* /*plugIn*/, const gchar* /*name*/, gchar** /*domain*/,
                                 gchar** /*folder*/) {
    return FALSE;
}

static void xwd_plug_in_class_init(XwdPlugInClass* klass) {
    GimpPlugInClass* plugIn = GIMP_PLUG_IN_CLASS(klass);
    plugIn->query_procedures = xwd_plug_in_query;
    plugIn->create_procedure = xwd_plug_in_create;
    plugIn->set_i18n = xwd_plug_in_i18n;
}

static void xwd_plug_in_init(XwdPlugIn* /*plugIn*/) {}

} // extern "C"

GIMP_MAIN(xwd_plug_in_get_type())
