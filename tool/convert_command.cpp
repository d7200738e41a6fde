/*
 * Decides whether a convert command line means one conversion or a batch, checks the options for
 * that form and runs it. runConvert picks the route: convertOne for an IN OUT pair, convertMany
 * for inputs that share one output type. Both build their settings through conversionOptions and
 * hand the work to xwdhost::convertFile. The exit code is 0 for success, 1 when a conversion
 * failed and 2 for a usage error, which is found before any conversion starts.
 */
#include "convert_command.h"

#include "batch.h"
#include "xwdhost.h"

#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

xwdhost::ConvertOptions conversionOptions(const ConvertCommandOptions& options) {
    xwdhost::ConvertOptions conversion;
    // Without --to the output type stays unset, and convertOne then goes by the output's name.
    if (!options.to.empty()) {
        conversion.outputType = xwdhost::fileTypeOfExtension(options.to);
    }
    conversion.xwd.generation =
        options.x10 ? xwdhost::XwdGeneration::X10 : xwdhost::XwdGeneration::X11;
    conversion.xwd.bitsPerPixel = options.depth;
    conversion.overwrite = options.force;
    return conversion;
}

// A depth of 0 means that --depth was not given.
bool asksForXwdOptions(const ConvertCommandOptions& options) {
    return options.x10 || options.depth != 0;
}

int usageError(const std::string& message) {
    std::cerr << "xwdconv convert: " << message << '\n';
    return 2;
}

// How an input is named in messages.
std::string inputName(const std::string& input) {
    return xwdhost::namesStandardInput(input) ? xwdhost::kStandardInputName : input;
}

int convertOne(const xwdhost::FilterLibrary& filter, const ConvertCommandOptions& options) {
    const std::string& input = options.files[0];
    const std::string& output = options.files[1];
    if (xwdhost::namesStandardOutput(output) && options.to.empty()) {
        return usageError("standard output (-) has no extension: name its type with --to "
                          "(xwd, png, ppm, pgm, pbm or pam)");
    }
    xwdhost::ConvertOptions conversion = conversionOptions(options);
    // --to outranks the extension: --to png with a new file out.xwd has PNG as its target, so
    // --x10 is refused there.
    const auto target =
        conversion.outputType ? conversion.outputType : xwdhost::fileTypeOfName(output);
    if (asksForXwdOptions(options) && target != xwdhost::FileType::Xwd) {
        return usageError("--x10 and --depth apply to XWD output (.xwd) only");
    }
    try {
        // PNG output compresses on every core: the pool's threads and this
        // one, which helps while it waits.
        const unsigned threads = options.jobs != 0 ? options.jobs : xwdhost::coreCount();
        // The options keep only a raw pointer to the pool, so it is declared out here to outlive
        // the convertFile call.
        std::unique_ptr<xwdhost::WorkerPool> pool;
        if (target == xwdhost::FileType::Png) {
            // --jobs 4 gives three workers beside this thread; --jobs 1 gives a pool with no
            // workers.
            pool = std::make_unique<xwdhost::WorkerPool>(threads - 1);
            conversion.pool = pool.get();
        }
        // Other conversions read on one core while they write on another.
        conversion.overlap = threads > 1;
        xwdhost::convertFile(filter, input, output, conversion);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "xwdconv: " << inputName(input) << ": " << error.what() << '\n';
        return 1;
    }
}

// With --to, IN OUT is one conversion rather than a batch of two inputs
// when OUT is standard output, does not exist yet, or already has the
// extension --to names.
bool namesOneConversion(const ConvertCommandOptions& options) {
    if (options.files.size() != 2 || !options.outDir.empty()) {
        return false;
    }
    const std::string& output = options.files[1];
    // This overload of exists reports trouble through the error code instead of throwing, and an
    // output that cannot be examined counts as not existing. With --to png, a.xwd and an existing
    // b.xwd form a batch, while a.xwd and b.png are one conversion.
    std::error_code error;
    return xwdhost::namesStandardOutput(output) || !fs::exists(output, error) ||
           xwdhost::fileTypeOfName(output) == xwdhost::fileTypeOfExtension(options.to);
}

// One job per input, named after it in the output folder. Two inputs that
// would write the same output name cannot both succeed: the later fails.
std::vector<BatchJob> planJobs(const ConvertCommandOptions& options) {
    std::vector<BatchJob> jobs;
    // Maps each output path to the input that claimed it first.
    std::map<std::string, std::string> claimed;
    for (const std::string& input : options.files) {
        const fs::path folder =
            options.outDir.empty() ? fs::path(input).parent_path() : fs::path(options.outDir);
        // Only the last extension is replaced: with --to png and no output folder,
        // pics/shot.v2.xwd becomes pics/shot.v2.png.
        const std::string output = (folder / fs::path(input).stem()).string() + "." + options.to;
        BatchJob job{input, output, ""};
        const auto [earlier, fresh] = claimed.emplace(output, input);
        if (!fresh) {
            // The job stays in the list with its error set, so runBatch skips the conversion but
            // still reports it.
            job.error = "writes the same output " + output + " as " + earlier->second;
        }
        jobs.push_back(job);
    }
    return jobs;
}

void printSummary(const std::vector<BatchJob>& jobs, const Progress& progress) {
    const double seconds = progress.seconds();
    std::cerr << "converted " << progress.succeeded() << " of " << jobs.size() << " files in "
              << std::fixed << std::setprecision(2) << seconds << " s";
    // The rate counts failed files too: 10 files in 4 seconds show 2.5 files/s. A zero time would
    // divide by zero.
    if (seconds > 0) {
        std::cerr << " (" << std::setprecision(1) << static_cast<double>(jobs.size()) / seconds
                  << " files/s)";
    }
    std::cerr << (progress.failed() == 0 ? "\n" : "; failed:\n");
    // Failures are listed in the order of the command line, not the order in which threads
    // finished.
    for (const BatchJob& job : jobs) {
        if (!job.error.empty()) {
            std::cerr << "  " << job.input << ": " << job.error << '\n';
        }
    }
}

int convertMany(const xwdhost::FilterLibrary& filter, const ConvertCommandOptions& options) {
    if (options.to.empty()) {
        return usageError("a batch needs --to TYPE (png, ppm, pgm, pbm, pam or xwd)");
    }
    if (asksForXwdOptions(options) && options.to != "xwd") {
        return usageError("--x10 and --depth apply to --to xwd only");
    }
    // Batch outputs are named after their inputs, and standard input has no file name to use.
    for (const std::string& input : options.files) {
        if (xwdhost::namesStandardInput(input)) {
            return usageError("standard input (-) is converted on its own: give - OUT");
        }
    }
    std::error_code error;
    // create_directories also returns false when the folder already exists, so only the error code
    // tells a real failure.
    if (!options.outDir.empty() && !fs::create_directories(options.outDir, error) && error) {
        return usageError("cannot create " + options.outDir + ": " + error.message());
    }
    std::vector<BatchJob> jobs = planJobs(options);
    const unsigned threads = options.jobs != 0 ? options.jobs : xwdhost::coreCount();
    Progress progress(std::cerr, jobs.size(), isatty(STDERR_FILENO) != 0);
    // No thread is subtracted here, unlike in convertOne, because the calling thread only waits:
    // --jobs 4 needs four workers.
    xwdhost::WorkerPool pool(threads);
    xwdhost::ConvertOptions conversion = conversionOptions(options);
    conversion.pool = &pool;
    // All jobs share one options object by reference, so it must be complete before this call.
    runBatch(
        jobs, pool,
        [&](const std::string& input, const std::string& output) {
            xwdhost::convertFile(filter, input, output, conversion);
        },
        progress);
    progress.finish();
    printSummary(jobs, progress);
    return progress.failed() == 0 ? 0 : 1;
}

} // namespace

int runConvert(const xwdhost::FilterLibrary& filter, const ConvertCommandOptions& options) {
    if (!options.to.empty() && namesOneConversion(options)) {
        return convertOne(filter, options);
    }
    // --out-dir without --to also goes this way, so that convertMany can ask for the missing type.
    if (!options.to.empty() || !options.outDir.empty()) {
        return convertMany(filter, options);
    }
    if (options.files.size() != 2) {
        return usageError("give IN and OUT, or --to TYPE [--out-dir DIR] and the inputs");
    }
    return convertOne(filter, options);
}
