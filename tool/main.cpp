// xwdconv: reads and writes X Window Dump files through the XWD filter
// plug-in, and converts them to and from PNG and the portable anymaps.
#include "convert_command.h"
#include "info_command.h"
#include "xwdhost.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <memory>

namespace {

void addInfo(CLI::App& app, InfoOptions& options) {
    CLI::App* info = app.add_subcommand("info", "Describe XWD files: generation, size, depth");
    info->add_option("files", options.files, "XWD files; - reads standard input")->required();
    info->add_flag("--header", options.header,
                   "Also list every header field by name, with its meaning");
    info->add_flag("--json", options.json, "Print a JSON array, one object per file");
}

void addConvert(CLI::App& app, ConvertCommandOptions& options) {
    CLI::App* convert =
        app.add_subcommand("convert", "Convert IN to OUT, or many files with --to and --out-dir");
    convert->footer(
        "Types: .xwd .png .ppm .pgm .pbm .pam (outputs by extension or --to, inputs by "
        "contents).\n"
        "- as IN reads standard input, - as OUT writes standard output (with --to).\n"
        "  xwdconv convert screen.xwd screen.png\n"
        "  xwdconv convert picture.png picture.xwd --x10 --depth 8\n"
        "  xwdconv convert --to png --out-dir pngs dumps/*.xwd\n"
        "  xwd -root -silent | xwdconv convert - shot.png\n"
        "  xwdconv convert --to ppm dump.xwd - | pnmscale 0.5 | pnmtopng > half.png\n"
        "Exit status: 0 when every file converted, 1 when any failed, 2 for a bad command line.");
    convert->add_option("files", options.files, "IN OUT, or the inputs of a batch")->required();
    convert
        ->add_option("--to", options.to,
                     "The output type: of OUT (needed for -, overrides its extension), or of "
                     "every output of a batch")
        ->check(CLI::IsMember({"xwd", "png", "ppm", "pgm", "pbm", "pam"}));
    convert->add_option("--out-dir", options.outDir,
                        "Batch: the folder for the outputs (default: beside each input)");
    convert->add_flag("--x10", options.x10, "Write the older X10 form (version 6) of XWD");
    convert
        ->add_option("--depth", options.depth,
                     "XWD bits per pixel; default: the smallest of 1, 8 and 24 that holds "
                     "the image exactly (X10 stops at 8)")
        ->check(CLI::IsMember({1, 4, 8, 16, 24, 32}));
    convert->add_flag("--force", options.force, "Replace outputs that exist");
    convert
        ->add_option("-j,--jobs", options.jobs,
                     "Threads for a batch, and for compressing PNG output (default: one per core)")
        ->check(CLI::Range(1u, 1024u));
}

// The plug-in, or a message why there is none.
std::unique_ptr<xwdhost::FilterLibrary> loadFilter(const std::string& path) {
    try {
        return std::make_unique<xwdhost::FilterLibrary>(
            path.empty() ? xwdhost::FilterLibrary::defaultPath() : path);
    } catch (const xwdhost::FilterLoadError& error) {
        std::cerr << "xwdconv: " << error.what() << '\n';
        return nullptr;
    }
}

int run(int argc, char** argv) {
    CLI::App app{"xwdconv: read, write and convert X Window Dump (XWD) files, X11 and X10"};
    app.set_version_flag("--version", std::string("xwdconv ") + XWDCONV_VERSION);
    app.require_subcommand(1);
    std::string filterPath;
    app.add_option("--filter", filterPath,
                   "The XWD filter plug-in (default: libxwdfilter.so beside xwdconv)");
    InfoOptions info;
    ConvertCommandOptions convert;
    addInfo(app, info);
    addConvert(app, convert);
    CLI11_PARSE(app, argc, argv);

    const std::unique_ptr<xwdhost::FilterLibrary> filter = loadFilter(filterPath);
    if (!filter) {
        return 2;
    }
    try {
        if (app.got_subcommand("info")) {
            return runInfo(*filter, info);
        }
        return runConvert(*filter, convert);
    } catch (const std::exception& error) {
        std::cerr << "xwdconv: " << error.what() << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // A reader that closes the pipe early must not end the program
    // unexplained: the write fails instead, and the failure is told.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past the file-size limit: it fails and is told.
    std::signal(SIGXFSZ, SIG_IGN);
    // Nothing may end the program unexplained, not even a failure to
    // allocate while the command line is read.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "xwdconv: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "xwdconv: failed for an unknown reason\n";
    }
    return 1;
}
