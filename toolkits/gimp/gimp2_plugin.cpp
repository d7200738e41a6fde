// file-xwd-filter: X Window Dumps in GIMP 2.10 through the XWD filter.
//
// Every call into libgimp is in this file; the rows move between the host
// library and GEGL buffers in gegl_rows.cpp, which knows nothing of GIMP.
// The plug-in registers three procedures:
//   file-xwd-filter-load        File > Open, drag and drop, gimp-file-load;
//                               registered ahead of GIMP's own XWD reader
//   file-xwd-filter-load-thumb  the open dialog's preview
//   file-xwd-filter-save        File > Export, gimp-file-save
#include "plugin_names.h"
#include "xwd_picture.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "gimp_shared.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using xwdgimp::PictureKind;
using xwdgimp::PictureShape;

using namespace xwdgimp::names; // this plug-in's own names

// Registers an XWD loader, previewer and exporter with GIMP 2.10 and answers GIMP's calls to them.
// GIMP enters through query, which declares the procedures, or through run, which passes the call
// to dispatch and then to runLoad, runThumbnail or runSave. Loads decode through a GimpImageTarget
// that makes the image and layer, while saves gather the drawable's facts in DrawableRows and
// write from its buffer. The run functions report through an Outcome, which run turns into the
// status and message GIMP reads. The argument tables fix the positions at which the run functions
// index params, so the two must change together.
constexpr const char* kSaveProcedure = "file-xwd-filter-save";

// ---- Registration ----

void registerLoad() {
    // runLoad takes the filename from index 1 and leaves the run mode and raw-filename unread.
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to load")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")}};
    static const GimpParamDef results[] = {
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Output image")}};
    gimp_install_procedure(kLoadProcedure, kLoadText.blurb, kLoadText.help, kAuthor, kAuthor, kYear,
                           kMenuLabel, nullptr, GIMP_PLUGIN, G_N_ELEMENTS(arguments),
                           G_N_ELEMENTS(results), arguments, results);
    // The handler calls name the procedure installed just above, so installation has to come
    // first.
    gimp_register_file_handler_mime(kLoadProcedure, kMimeType);
    gimp_register_magic_load_handler(kLoadProcedure, "xwd", "", kMagics);
    gimp_register_file_handler_priority(kLoadProcedure, kPriority);
}

void registerThumbnail() {
    // Unlike the load procedure there is no run mode, so the filename sits at index 0 here.
    static const GimpParamDef arguments[] = {{GIMP_PDB_STRING, const_cast<gchar*>("filename"),
                                              const_cast<gchar*>("The name of the file to load")},
                                             {GIMP_PDB_INT32, const_cast<gchar*>("thumb-size"),
                                              const_cast<gchar*>("Preferred thumbnail size")}};
    // These five results plus the status at index 0 fill all six slots of the answer array in run;
    // a further result needs a larger array.
    static const GimpParamDef results[] = {
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Thumbnail image")},
        {GIMP_PDB_INT32, const_cast<gchar*>("image-width"),
         const_cast<gchar*>("Width of full-sized image")},
        {GIMP_PDB_INT32, const_cast<gchar*>("image-height"),
         const_cast<gchar*>("Height of full-sized image")},
        {GIMP_PDB_INT32, const_cast<gchar*>("image-type"), const_cast<gchar*>("Type of the image")},
        {GIMP_PDB_INT32, const_cast<gchar*>("num-layers"), const_cast<gchar*>("Number of layers")}};
    gimp_install_procedure(kThumbnailProcedure, kThumbnailText.blurb, kThumbnailText.help, kAuthor,
                           kAuthor, kYear, nullptr, nullptr, GIMP_PLUGIN, G_N_ELEMENTS(arguments),
                           G_N_ELEMENTS(results), arguments, results);
    // Ties the preview to the load procedure by name, so query calls registerLoad before
    // registerThumbnail.
    gimp_register_thumbnail_loader(kLoadProcedure, kThumbnailProcedure);
}

void registerSave() {
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Drawable to save")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to save the image in")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")}};
    // The starred types accept drawables with or without alpha. There are no results besides the
    // status, hence the 0 and nullptr.
    gimp_install_procedure(kSaveProcedure, kSaveText.blurb, kSaveText.help, kAuthor, kAuthor, kYear,
                           kMenuLabel, "RGB*, GRAY*, INDEXED*", GIMP_PLUGIN,
                           G_N_ELEMENTS(arguments), 0, arguments, nullptr);
    gimp_register_file_handler_mime(kSaveProcedure, kMimeType);
    gimp_register_save_handler(kSaveProcedure, "xwd", "");
    gimp_register_file_handler_priority(kSaveProcedure, kPriority);
}

void query() {
    registerLoad();
    registerThumbnail();
    registerSave();
}

// ---- Loading ----

// The image a file loads into, named after the file.
class GimpImageTarget : public xwdgimp::GimpImageTargetBase<gint32, -1, gimp_image_delete> {
  public:
    using GimpImageTargetBase::GimpImageTargetBase;

    // Runs while loadPicture decodes. The pointer returned is the same one kept in buffer_, with
    // no extra reference taken for the caller.
    GeglBuffer* create(const PictureShape& shape, uint32_t width, uint32_t height) override {
        const bool indexed = shape.kind == PictureKind::Indexed;
        newImage(width, height, indexed);
        gimp_image_set_filename(image_, path_);
        // The colour map goes in before the layer's buffer is fetched, the opposite of the order
        // in the GIMP 3 plug-in.
        if (indexed) {
            paletteGrown(shape.palette);
        }
        gchar* name = g_path_get_basename(path_);
        const gint32 layer = gimp_layer_new(
            image_, name, static_cast<gint>(width), static_cast<gint>(height),
            indexed ? GIMP_INDEXED_IMAGE : GIMP_RGB_IMAGE, 100, GIMP_LAYER_MODE_NORMAL);
        // Freed before the check below, because the throw would otherwise leak the name.
        g_free(name);
        // A layer id of -1 means creation failed, and testing it first keeps that id out of the
        // insert call. In that call, -1 stands for no parent group and 0 for the top of the stack.
        if (layer == -1 || !gimp_image_insert_layer(image_, layer, -1, 0)) {
            throw xwdhost::XwdError("GIMP cannot make the image's layer");
        }
        buffer_ = gimp_drawable_get_buffer(layer);
        return buffer_;
    }

    // Replaces the image's whole colour map rather than adding to it. GIMP reads three bytes for
    // each colour, so a palette of 16 needs 48 bytes from paletteBytes.
    void paletteGrown(const xwdhost::Palette& palette) override {
        const std::string colours = xwdgimp::paletteBytes(palette);
        gimp_image_set_colormap(image_, reinterpret_cast<const guchar*>(colours.data()), // NOLINT
                                static_cast<gint>(palette.size()));
    }
};

// ---- Saving ----

// The depths of save_choice.h, labelled, in their order.
GtkWidget* depthComboBox() {
    // Created empty so that the loop can add one row for each entry of kDepths. Each row's value
    // is the bit depth itself, not its position, so the active value can be used as
    // SaveChoice::depth directly.
    GtkWidget* box = GTK_WIDGET(g_object_new(GIMP_TYPE_INT_COMBO_BOX, nullptr));
    for (const xwdgimp::DepthChoice& depth : xwdgimp::kDepths) {
        gimp_int_combo_box_append(GIMP_INT_COMBO_BOX(box), GIMP_INT_STORE_VALUE, depth.bits,
                                  GIMP_INT_STORE_LABEL, depth.label, -1);
    }
    return box;
}

// On entry choice holds the values to show; it is changed only when the dialog is accepted, and a
// cancel leaves it as it was.
bool askSaveChoice(xwdgimp::SaveChoice& choice) {
    GtkWidget* dialog = gimp_export_dialog_new("XWD", kBinary, kSaveProcedure);
    GtkWidget* area = gimp_export_dialog_get_content_area(dialog);
    GtkWidget* box = gtk_vbox_new(FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(area), box, TRUE, TRUE, 0);
    GtkWidget* depth = depthComboBox();
    // Selects by stored value, so this has to follow the filling of the box.
    gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(depth), choice.depth);
    gimp_help_set_help_data(depth, kDepthText.help, nullptr);
    GtkWidget* row = gtk_hbox_new(FALSE, 6);
    GtkWidget* label = gtk_label_new_with_mnemonic(kDepthText.label);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), depth);
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), depth, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    GtkWidget* x10 = gtk_check_button_new_with_mnemonic(kX10Text.label);
    gimp_help_set_help_data(x10, kX10Text.help, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(x10), choice.x10 ? TRUE : FALSE);
    gtk_box_pack_start(GTK_BOX(box), x10, FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    const bool accepted = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
    // The widgets are read before the dialog is destroyed, since destroying it takes them along.
    if (accepted) {
        gint chosen = 0;
        gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(depth), &chosen);
        choice.depth = chosen;
        choice.x10 = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(x10)) != FALSE;
    }
    gtk_widget_destroy(dialog);
    return accepted;
}

// The choice made last time (GIMP's procedure data: its named fields, or
// the raw struct earlier releases kept), or the defaults.
xwdgimp::SaveChoice lastSaveChoice() {
    // The save procedure's name doubles as the key for the remembered choice, here and in
    // keepSaveChoice. A size of 0 means nothing has been stored in this GIMP session.
    const gint size = gimp_get_data_size(kSaveProcedure);
    if (size <= 0) {
        return {};
    }
    std::vector<char> bytes(static_cast<size_t>(size));
    gimp_get_data(kSaveProcedure, bytes.data());
    return xwdgimp::rememberedChoice(bytes.data(), bytes.size());
}

void keepSaveChoice(const xwdgimp::SaveChoice& choice) {
    const std::string text = xwdgimp::rememberedText(choice);
    // Stores exactly the text's bytes without a terminating null, so the reader has to go by the
    // size, as lastSaveChoice does.
    gimp_set_data(kSaveProcedure, text.data(), static_cast<guint32>(text.size()));
}

// The caller owns the reference in rows.buffer and must release it. An RGB drawable matches
// neither branch and keeps the default kind.
xwdgimp::DrawableRows drawableRows(gint32 image, gint32 drawable) {
    xwdgimp::DrawableRows rows;
    rows.alpha = gimp_drawable_has_alpha(drawable) != FALSE;
    if (gimp_drawable_is_indexed(drawable)) {
        rows.kind = xwdgimp::DrawableKind::Indexed;
        gint count = 0;
        guchar* colours = gimp_image_get_colormap(image, &count);
        rows.palette = xwdgimp::takePalette(colours, count);
    } else if (gimp_drawable_is_gray(drawable)) {
        rows.kind = xwdgimp::DrawableKind::Grey;
    }
    GimpRGB background;
    gimp_context_get_background(&background);
    gimp_rgb_get_uchar(&background, &rows.background.red, &rows.background.green,
                       &rows.background.blue);
    rows.buffer = gimp_drawable_get_buffer(drawable);
    return rows;
}

// ---- Running ----

struct Outcome {
    // Success is the default, so returning an empty Outcome reports a call that worked.
    GimpPDBStatusType status = GIMP_PDB_SUCCESS;
    std::string message;
};

Outcome fails(const std::string& message) {
    return {GIMP_PDB_EXECUTION_ERROR, message};
}

// Writes values and count only after the picture has loaded. On failure they stay as run set them,
// leaving room for the error message at index 1.
Outcome runLoad(const GimpParam* params, GimpParam* values, gint* count) {
    const char* filename = params[1].data.d_string;
    GimpImageTarget target(filename, 0);
    std::string message;
    if (!xwdgimp::attempt([&] { xwdgimp::loadPicture(xwdgimp::pluginFilter(), filename, target); },
                          message)) {
        return fails(std::string("Could not open '") + filename + "': " + message);
    }
    // Reached only after a successful load; this id is the one GIMP receives.
    const gint32 image = target.keep();
    xwdgimp::keepWindowName(image, filename);
    values[1].type = GIMP_PDB_IMAGE;
    values[1].data.d_image = image;
    *count = 2;
    return {};
}

Outcome runThumbnail(const GimpParam* params, GimpParam* values, gint* count) {
    const char* filename = params[0].data.d_string;
    // The limit of 1 keeps a size of 0 from looking like runLoad's argument, and a negative one
    // from wrapping in the cast: -5 would become 4294967291.
    GimpImageTarget target(filename, static_cast<uint32_t>(std::max(params[1].data.d_int32, 1)));
    std::string message;
    if (!xwdgimp::attempt([&] { xwdgimp::loadPicture(xwdgimp::pluginFilter(), filename, target); },
                          message)) {
        return fails(std::string("Could not open '") + filename + "': " + message);
    }
    const PictureShape& shape = target.shape();
    values[1].type = GIMP_PDB_IMAGE;
    values[1].data.d_image = target.keep();
    values[2].type = GIMP_PDB_INT32;
    // Reports the file's own size rather than the preview's: a 1600 by 1200 dump gives 1600 and
    // 1200 even when a small thumbnail was asked for.
    values[2].data.d_int32 = static_cast<gint32>(shape.fileWidth);
    values[3].type = GIMP_PDB_INT32;
    values[3].data.d_int32 = static_cast<gint32>(shape.fileHeight);
    values[4].type = GIMP_PDB_INT32;
    values[4].data.d_int32 =
        shape.kind == PictureKind::Indexed ? GIMP_INDEXED_IMAGE : GIMP_RGB_IMAGE;
    values[5].type = GIMP_PDB_INT32;
    // The target's create inserts a single layer.
    values[5].data.d_int32 = 1;
    *count = 6;
    return {};
}

Outcome runSave(const GimpParam* params) {
    const auto mode = static_cast<GimpRunMode>(params[0].data.d_int32);
    gint32 image = params[1].data.d_image;
    gint32 drawable = params[2].data.d_drawable;
    const char* filename = params[3].data.d_string;
    xwdgimp::SaveChoice choice;
    GimpExportReturn exported = GIMP_EXPORT_IGNORE;
    // The procedure has no depth or X10 argument, so a non-interactive call saves with
    // SaveChoice's defaults, while a run with the last values uses the remembered ones.
    if (mode != GIMP_RUN_NONINTERACTIVE) {
        choice = lastSaveChoice();
    }
    // Only an interactive run may show anything: with the last values, as
    // without a display (gimp-console, batches), there is no dialog.
    if (mode == GIMP_RUN_INTERACTIVE) {
        // GTK has to be initialised before the export step or the dialog creates a widget.
        gimp_ui_init(kBinary, FALSE);
        const auto capabilities = static_cast<GimpExportCapabilities>(
            GIMP_EXPORT_CAN_HANDLE_RGB | GIMP_EXPORT_CAN_HANDLE_GRAY |
            GIMP_EXPORT_CAN_HANDLE_INDEXED);
        // May replace both ids with those of a converted copy, since layers and alpha are not
        // among the capabilities. A return of GIMP_EXPORT_EXPORT says that this happened and that
        // the copy is ours to delete.
        exported = gimp_export_image(&image, &drawable, "XWD", capabilities);
        if (exported == GIMP_EXPORT_CANCEL) {
            return {GIMP_PDB_CANCEL, ""};
        }
    }
    Outcome outcome;
    if (mode == GIMP_RUN_INTERACTIVE && !askSaveChoice(choice)) {
        // No early return here: the export step may already have made a copy, which the end of the
        // function deletes.
        outcome.status = GIMP_PDB_CANCEL;
    } else {
        xwdgimp::DrawableRows rows = drawableRows(image, drawable);
        std::string message;
        if (!xwdgimp::attempt(
                [&] { xwdgimp::saveDrawable(xwdgimp::pluginFilter(), rows, filename, choice); },
                message)) {
            outcome = fails(std::string("Could not save '") + filename + "': " + message);
        } else if (mode == GIMP_RUN_INTERACTIVE) {
            // Remembered only once the file has been written, so a failed save leaves the previous
            // choice in place.
            keepSaveChoice(choice);
        }
        // Releases the reference drawableRows took, on success and failure alike, and before the
        // image it belongs to may be deleted.
        g_object_unref(rows.buffer);
    }
    // Only the temporary copy is deleted; in the other cases image is still the caller's own.
    if (exported == GIMP_EXPORT_EXPORT) {
        gimp_image_delete(image);
    }
    return outcome;
}

// The type is tested first because data is a union, and d_string means something only for a string
// parameter.
bool hasName(const GimpParam& param) {
    return param.type == GIMP_PDB_STRING && param.data.d_string != nullptr;
}

// The procedure's own arguments; GIMP passes what the caller gave.
Outcome dispatch(const gchar* name, gint count, const GimpParam* params, GimpParam* values,
                 gint* results) {
    // The count is checked before params is indexed. A known name with too few arguments, such as
    // a save with four, falls through to the calling error at the end.
    if (std::strcmp(name, kLoadProcedure) == 0 && count >= 3 && hasName(params[1])) {
        return runLoad(params, values, results);
    }
    if (std::strcmp(name, kThumbnailProcedure) == 0 && count >= 2 && hasName(params[0])) {
        return runThumbnail(params, values, results);
    }
    if (std::strcmp(name, kSaveProcedure) == 0 && count == 5 && hasName(params[3])) {
        return runSave(params);
    }
    return {GIMP_PDB_CALLING_ERROR, std::string("no procedure ") + name + " with these arguments"};
}

void run(const gchar* name, gint count, const GimpParam* params, gint* results,
         GimpParam** values) {
    // Static because GIMP reads the array after run has returned.
    static GimpParam answer[6];
    static std::string message; // lives until GIMP has read it
    // Comes before dispatch because both loading and saving work on GEGL buffers.
    xwdgimp::startGeglBuffers();
    *values = answer;
    *results = 1;
    // May raise the result count from 1 to 2 for a load or 6 for a preview.
    const Outcome outcome = dispatch(name, count, params, answer, results);
    answer[0].type = GIMP_PDB_STATUS;
    answer[0].data.d_status = outcome.status;
    // A cancel carries an empty message and so answers with the status alone.
    if (outcome.status != GIMP_PDB_SUCCESS && !outcome.message.empty()) {
        message = outcome.message;
        answer[1].type = GIMP_PDB_STRING;
        answer[1].data.d_string = const_cast<gchar*>(message.c_str());
        *results = 2;
    }
}

} // namespace

// The two null entries are the optional init and quit callbacks. MAIN refers to this structure by
// name.
const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

MAIN()
