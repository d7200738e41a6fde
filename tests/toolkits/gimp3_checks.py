# Python-Fu for scripts/test-gimp3.sh: what a GIMP 3 user does with XWD
# files, written up line by line (fields separated by tabs) in a report
# that the script checks against libX11 (xwd_expected). The script sends
# this file to GIMP 3's gimp-console (python-fu-eval), followed by one call of
# job(...) a line; a job that fails is reported and the next one runs.
#
# GIMP runs the plug-in through a wrapper (GIMP_PLUGIN_DEBUG_WRAP) that
# writes a line to $XWD_PLUGIN_STARTS each time it starts it: a load or an
# export that added a line was this plug-in's, by GIMP's own choice.
import os
import traceback

import gi

gi.require_version("Gimp", "3.0")
gi.require_version("Gegl", "0.4")
from gi.repository import Gegl, Gimp, Gio  # noqa: E402

pdb = Gimp.get_pdb()
report_file = open(os.environ["XWD_REPORT"], "a", encoding="utf-8")


def report(*fields):
    report_file.write("\t".join(str(field).replace("\t", " ").replace("\n", " ")
                                for field in fields) + "\n")
    report_file.flush()


def job(check, *args):
    report("start", check.__name__, *args)
    try:
        check(*args)
    except Exception:  # a failed check is a line in the report, not the batch's end
        report("error", check.__name__, args[0], traceback.format_exc().replace("\n", " | "))


def plugin_starts():
    try:
        with open(os.environ["XWD_PLUGIN_STARTS"], encoding="utf-8") as starts:
            return sum(1 for _ in starts)
    except FileNotFoundError:
        return 0


def run(name, **arguments):
    """PROCEDURE run with ARGUMENTS: (True, values) or (False, message)."""
    procedure = pdb.lookup_procedure(name)
    config = procedure.create_config()
    for key, value in arguments.items():
        config.set_property(key.replace("_", "-"), value)
    values = procedure.run(config)
    if values.index(0) == Gimp.PDBStatusType.SUCCESS:
        return True, values
    return False, values.index(1) if values.length() > 1 else str(values.index(0))


def by_plugin(work):
    """WORK run: its answer, and whether it started this plug-in."""
    before = plugin_starts()
    answer = work()
    return answer, "plugin" if plugin_starts() > before else "other"


def load(path):
    return run("gimp-file-load", run_mode=Gimp.RunMode.NONINTERACTIVE,
               file=Gio.File.new_for_path(path))


def export(image, path, depth="auto", x10=False):
    return run("file-xwd-filter-export", run_mode=Gimp.RunMode.NONINTERACTIVE, image=image,
               file=Gio.File.new_for_path(path), depth=depth, x10=x10)


def file_save(image, path):
    return run("gimp-file-save", run_mode=Gimp.RunMode.NONINTERACTIVE, image=image,
               file=Gio.File.new_for_path(path))


def base_type(image):
    return {Gimp.ImageBaseType.RGB: "RGB", Gimp.ImageBaseType.GRAY: "GRAY",
            Gimp.ImageBaseType.INDEXED: "INDEXED"}.get(image.get_base_type(), "?")


def write_ppm(image, path):
    """The picture as GIMP holds it (its one layer), as an RGB PPM."""
    drawable = image.get_layers()[0]
    width, height = drawable.get_width(), drawable.get_height()
    pixels = drawable.get_buffer().get(Gegl.Rectangle.new(0, 0, width, height), 1.0,
                                       "R'G'B' u8", Gegl.AbyssPolicy.NONE)
    with open(path, "wb") as ppm:
        ppm.write(b"P6\n%d %d\n255\n" % (width, height))
        ppm.write(bytes(pixels))


def comment_of(image):
    parasite = image.get_parasite("gimp-comment")
    return bytes(parasite.get_data()).rstrip(b"\0").decode("utf-8") if parasite else ""


def colour_count(image):
    palette = image.get_palette()
    return palette.get_color_count() if palette else 0


def check_fixture(path, name, folder):
    """A fixture opened as GIMP opens it, then exported through the
    plug-in's procedure and through gimp-file-save (GIMP choosing). Reports
       load NAME WHO TYPE LAYER COMMENT COLOURS   or   load NAME WHO refused MESSAGE
       export NAME STATUS [MESSAGE]     (file-xwd-filter-export)
       save NAME WHO STATUS [MESSAGE]   (gimp-file-save)"""
    (loaded, answer), who = by_plugin(lambda: load(path))
    if not loaded:
        report("load", name, who, "refused", answer)
        return
    image = answer.index(1)
    base = os.path.join(folder, name)
    report("load", name, who, base_type(image), image.get_layers()[0].get_name(),
           comment_of(image), colour_count(image))
    write_ppm(image, base + ".ppm")
    saved, message = export(image, base + ".proc.xwd")
    report("export", name, *(("saved",) if saved else ("failed", message)))
    (saved, message), who = by_plugin(lambda: file_save(image, base + ".file.xwd"))
    report("save", name, who, *(("saved",) if saved else ("failed", message)))
    image.delete()


def offered_depths():
    """The nicks of the depths the export procedure offers, in order."""
    procedure = pdb.lookup_procedure("file-xwd-filter-export")
    return Gimp.param_spec_choice_get_choice(procedure.find_argument("depth")).list_nicks()


def check_depths(path, name, folder):
    """The image exported at every depth the export procedure offers, X11
    and X10. Reports
       depths NAME NICK...
       depth NAME DEPTH X10 saved   or   depth NAME DEPTH X10 refused MESSAGE"""
    loaded, answer = load(path)
    image = answer.index(1)
    write_ppm(image, os.path.join(folder, name + ".ppm"))
    depths = offered_depths()
    report("depths", name, *depths)
    for depth in depths:
        for x10 in (False, True):
            out = os.path.join(folder, "%s.d%s%s.xwd" % (name, depth, ".x10" if x10 else ""))
            saved, message = export(image, out, depth, x10)
            report("depth", name, depth, "x10" if x10 else "x11", *(
                ("saved",) if saved else ("refused", message)))
    image.delete()


def check_hostile(path):
    """A hostile file: refused with a message and no image left, or loaded;
    never a crash. Reports hostile PATH WHO loaded|refused [MESSAGE] IMAGES-LEFT"""
    images = len(Gimp.get_images())
    (loaded, answer), who = by_plugin(lambda: load(path))
    if loaded:
        answer.index(1).delete()
        report("hostile", path, who, "loaded", "", len(Gimp.get_images()) - images)
    else:
        report("hostile", path, who, "refused", answer, len(Gimp.get_images()) - images)


def check_saves(rgb_path, folder):
    """What GIMP makes of a picture besides what it loaded: a grey image, and
    a layer with transparent pixels (flattened against the background by
    GIMP's export step). Each writes NAME.xwd through gimp-file-save and the
    picture it should hold as NAME.ppm."""
    loaded, answer = load(rgb_path)
    image = answer.index(1)
    image.convert_grayscale()
    file_save(image, os.path.join(folder, "grey.xwd"))
    write_ppm(image, os.path.join(folder, "grey.ppm"))
    image.delete()
    loaded, answer = load(rgb_path)
    image = answer.index(1)
    layer = image.get_layers()[0]
    white = Gegl.Color.new("white")
    Gimp.context_set_background(white)
    layer.add_alpha()
    image.select_rectangle(Gimp.ChannelOps.REPLACE, 2, 3, 20, 10)
    layer.edit_clear()
    Gimp.Selection.none(image)
    file_save(image, os.path.join(folder, "alpha.xwd"))
    image.flatten()
    write_ppm(image, os.path.join(folder, "alpha.ppm"))
    image.delete()
    report("saves", "done")


def check_thumbnail(path, size):
    """The open dialog's preview: at most SIZE pixels, with the file's size.
    Reports thumbnail WIDTH HEIGHT FULL-WIDTH FULL-HEIGHT TYPE"""
    ok, values = run("file-xwd-filter-load-thumb", file=Gio.File.new_for_path(path),
                     thumb_size=size)
    image = values.index(1)
    report("thumbnail", image.get_width(), image.get_height(), values.index(2),
           values.index(3), values.index(4).value_nick)
    image.delete()

