// xwdconv in pipelines: "-" reads standard input and writes standard
// output, and what goes through a pipe comes out as it does from files.
#include "tool_runner.h"
#include "xwd_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

using tooltest::ToolRun;
using tooltest::ToolStreams;

// The stream is a temporary that dies at the end of the statement, so the bytes are flushed and
// the file closed before a caller hands the path to the tool.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void writeFile(const std::string& path, const xwdtest::Bytes& bytes) {
    writeBytes(path, std::string(bytes.begin(), bytes.end()));
}

// With no --to on the command line, the extension of `output` decides the type written.
ToolRun convert(const std::string& input, const std::string& output) {
    return tooltest::runTool({"convert", input, output});
}

ToolStreams pipedFrom(const std::string& path) {
    ToolStreams streams;
    streams.inputPipe = path;
    return streams;
}

ToolStreams redirectedFrom(const std::string& path) {
    ToolStreams streams;
    streams.inputFile = path;
    return streams;
}

ToolStreams pipedOut() {
    ToolStreams streams;
    streams.outputPipe = true;
    return streams;
}

// An X10 file in the bit-plane form: every plane's rows, plane by plane.
xwdtest::Bytes x10PlaneFile() {
    XwdHeaderX10 header = xwdtest::x10Header(37, 11, 3);
    header.pixmap_format = XWD_X10_XY;
    header.window_ncolors = 8;
    std::vector<xwdtest::Rgb16> colours;
    // The factors keep each channel within 16 bits: the last entry, i = 7, is 63000, 9535, 28000.
    // The count matches window_ncolors above.
    for (uint16_t i = 0; i < 8; ++i) {
        colours.push_back({static_cast<uint16_t>(i * 9000), static_cast<uint16_t>(65535 - i * 8000),
                           static_cast<uint16_t>(i * 4000)});
    }
    xwdtest::Bytes pixels(size_t{3} * 11 * 8);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The cast keeps the low eight bits, so the pattern wraps: i = 6 gives 233 and i = 7 gives
        // 270 - 256 = 14. The factor is odd, so 256 bytes pass before a value comes back.
        pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    return xwdtest::x10File(header, colours, pixels);
}

// The inputs: XWD of both generations in packed and bit-plane forms, PNG
// and anymaps, each written by the test or taken from the fixtures.
class Inputs {
  public:
    // The folder is filled on the first call and shared by later calls in the same process. Tests
    // read from it and write their results to folders of their own, so no test changes another's
    // input.
    static const Inputs& get() {
        static const Inputs inputs;
        return inputs;
    }
    std::string folder;

  private:
    Inputs() : folder(tooltest::freshFolder("pipe_inputs")) {
        const std::string data = XWD_TEST_DATA_DIR;
        // Fixtures are copied under their own names, so a case can give any input, copied or
        // generated, as a bare file name in one folder.
        for (const char* name : {"xlib_xypixmap8_msb.xwd", "xlib_xypixmap24_lsb.xwd",
                                 "xlib_xybitmap_msbbytes_lsbbits.xwd", "xlib_zpixmap4_msb.xwd"}) {
            writeBytes(folder + "/" + name, tooltest::readBytes(data + "/" + name));
        }
        writeBytes(folder + "/desktop.xwd", tooltest::readBytes(XWD_SAMPLE_PATH));
        writeFile(folder + "/x10_planes.xwd", x10PlaneFile());
        // This input and the ones below are made by the tool itself, from path to path, so the
        // pipe tests that use them rest on plain file conversion working.
        tooltest::runTool({"convert", XWD_SAMPLE_PATH, folder + "/x10.xwd", "--x10"});
        for (const char* type : {"png", "ppm", "pam", "pbm"}) {
            tooltest::runTool(
                {"convert", XWD_SAMPLE_PATH, folder + "/desktop." + std::string(type)});
        }
    }
};

// Both fields become part of the test name, so each pair may appear once only; desktop.png is
// listed twice because its output types differ.
struct InputCase {
    const char* input;
    const char* output; // the type written
};

class StandardInput : public testing::TestWithParam<InputCase> {};

TEST_P(StandardInput, FromAPipeOrAFileGivesWhatThePathGives) {
    const std::string input = Inputs::get().folder + "/" + GetParam().input;
    const std::string folder = tooltest::freshFolder("stdin");
    const std::string byPath = folder + "/by_path." + GetParam().output;
    const std::string byPipe = folder + "/by_pipe." + GetParam().output;
    const std::string byFile = folder + "/by_file." + GetParam().output;
    // The conversion by path is the reference for both comparisons below. Without it they would
    // mean nothing, so a failure here ends the test.
    ASSERT_EQ(convert(input, byPath).exitCode, 0);

    const ToolRun piped = tooltest::runTool({"convert", "-", byPipe}, pipedFrom(input));
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(tooltest::readBytes(byPipe), tooltest::readBytes(byPath));
    // A pipe is taken exactly as far as the file goes, not a byte more.
    EXPECT_EQ(piped.fedBytes, tooltest::readBytes(input).size());

    const ToolRun redirected = tooltest::runTool({"convert", "-", byFile}, redirectedFrom(input));
    EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
    EXPECT_EQ(tooltest::readBytes(byFile), tooltest::readBytes(byPath));
    // The results went to named files, so anything on standard output would be stray text that
    // could spoil a real pipeline.
    EXPECT_TRUE(piped.out.empty() && redirected.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfInput, StandardInput,
    testing::Values(InputCase{"desktop.xwd", "png"}, InputCase{"xlib_xypixmap8_msb.xwd", "png"},
                    InputCase{"xlib_xypixmap24_lsb.xwd", "ppm"},
                    InputCase{"xlib_xybitmap_msbbytes_lsbbits.xwd", "pbm"},
                    InputCase{"xlib_zpixmap4_msb.xwd", "xwd"}, InputCase{"x10.xwd", "png"},
                    InputCase{"x10_planes.xwd", "png"}, InputCase{"desktop.png", "ppm"},
                    InputCase{"desktop.png", "xwd"}, InputCase{"desktop.ppm", "png"},
                    InputCase{"desktop.pam", "xwd"}, InputCase{"desktop.pbm", "xwd"}),
    [](const testing::TestParamInfo<InputCase>& info) {
        // gtest accepts only letters, digits and underscores in these names, so desktop.png
        // written as ppm becomes desktop_png_to_ppm. The cast to unsigned char is needed because
        // isalnum is undefined for negative values.
        std::string name = std::string(info.param.input) + "_to_" + info.param.output;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

class StandardOutput : public testing::TestWithParam<const char*> {};

// One conversion to a named file sets the expected bytes; the same type is then sent through a
// pipe, a redirected file, a file with another extension, and a pipe at both ends. Each has to
// match to the byte, so a type whose output varied from run to run could not be listed here.
TEST_P(StandardOutput, CarriesTheBytesTheFileGets) {
    const std::string type = GetParam();
    const std::string folder = tooltest::freshFolder("stdout");
    const std::string file = folder + "/out." + type;
    ASSERT_EQ(convert(XWD_SAMPLE_PATH, file).exitCode, 0);
    const std::string expected = tooltest::readBytes(file);

    // "-" has no extension to take a type from, so --to has to name it.
    const ToolRun piped =
        tooltest::runTool({"convert", "--to", type, XWD_SAMPLE_PATH, "-"}, pipedOut());
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary images, as
    // EXPECT_EQ would.
    EXPECT_TRUE(piped.out == expected) << "standard output differs from " << file;
    EXPECT_TRUE(piped.err.empty()) << piped.err;

    // A redirected file, written at its own position.
    const ToolRun redirected = tooltest::runTool({"convert", "--to", type, XWD_SAMPLE_PATH, "-"});
    EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
    EXPECT_TRUE(redirected.out == expected);

    // --to overrides the extension of a file, too.
    const std::string renamed = folder + "/out.image";
    const ToolRun overridden =
        tooltest::runTool({"convert", "--to", type, XWD_SAMPLE_PATH, renamed});
    EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
    EXPECT_TRUE(tooltest::readBytes(renamed) == expected);

    // Standard input to standard output.
    ToolStreams both = pipedFrom(XWD_SAMPLE_PATH);
    both.outputPipe = true;
    const ToolRun through = tooltest::runTool({"convert", "--to", type, "-", "-"}, both);
    EXPECT_EQ(through.exitCode, 0) << through.err;
    EXPECT_TRUE(through.out == expected);
}

INSTANTIATE_TEST_SUITE_P(EveryOutputType, StandardOutput,
                         testing::Values("xwd", "png", "ppm", "pgm", "pbm", "pam"));

// The seed is fixed and the standard defines the mt19937 sequence, so each run feeds the same
// bytes. The cast keeps the low eight bits of each number.
std::string randomBytes(size_t count) {
    std::mt19937 random(11);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// A header whose rows would take about 16 EiB: refused from the header.
std::string hugeHeader() {
    XwdHeaderX11 header = xwdtest::x11Header(0xFFFFFF, 0xFFFFFF, 24, 32);
    // A row claims 16777215 * 4 = 67108860 bytes, and 16777215 such rows come to about 1 PiB,
    // while the input itself holds little more than 4 KiB.
    header.bytes_per_line = 0xFFFFFF * 4;
    const xwdtest::Bytes bytes = xwdtest::encodeHeader(header);
    // The zero bytes keep the input from ending right behind the header, so the refusal has to
    // come from the claimed size and not from an early end.
    return std::string(bytes.begin(), bytes.end()) + std::string(4096, '\0');
}

struct BadInputCase {
    // Used as the gtest name unchanged, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A function, not the bytes themselves: it is called when the test runs, so registering the
    // cases reads no files and does not build the shared inputs.
    std::string (*bytes)(); // written to a file fed through the pipe; null: /dev/zero
    // Text looked for anywhere in standard error, so a fragment is enough.
    const char* says;
    // PNG and anymaps stream from the pipe to the writer: the rows before
    // the damage may have reached standard output. XWD input is spooled
    // and judged whole first.
    bool streamed = false;
};

class BadStandardInput : public testing::TestWithParam<BadInputCase> {};

// Each bad input is converted twice, to a named file and to standard output. Both rounds share the
// output and scratch folders, which are checked once at the end, so a leftover from either round
// fails the test.
TEST_P(BadStandardInput, FailsClearlyAndLeavesNothing) {
    const std::string folder = tooltest::freshFolder("bad_stdin");
    const std::string scratch = tooltest::freshFolder("bad_stdin_scratch");
    std::string source = "/dev/zero";
    if (GetParam().bytes != nullptr) {
        // The source gets a folder of its own, because the output and scratch folders must be
        // empty at the end.
        source = tooltest::freshFolder("bad_stdin_source") + "/input";
        writeBytes(source, GetParam().bytes());
    }
    for (const char* output : {"out.png", "-"}) {
        ToolStreams streams = pipedFrom(source);
        // Standard output is captured in the out.png round too, so the check on run.out also
        // catches bytes sent there by mistake.
        streams.outputPipe = true;
        // Scratch files that honour TMPDIR land in this folder, where one left behind shows up in
        // the last check.
        streams.environment = {"TMPDIR=" + scratch};
        const std::string target = std::string(output) == "-" ? "-" : folder + "/" + output;
        const ToolRun run = tooltest::runTool({"convert", "--to", "png", "-", target}, streams);
        EXPECT_EQ(run.exitCode, 1) << output;
        EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
        EXPECT_TRUE(GetParam().streamed || run.out.empty()) << "nothing reaches standard output";
        // An endless stream is refused from its first bytes.
        EXPECT_LT(run.fedBytes, size_t{1} << 20);
    }
    EXPECT_TRUE(tooltest::folderEntries(folder).empty());
    EXPECT_TRUE(tooltest::folderEntries(scratch).empty());
}

std::string truncatedSample() {
    // The full size in the expected message, 259179, is 107 bytes of header, 3072 of colours and
    // 256000 of pixels. A cut at 50000 therefore falls among the pixels, after a header and
    // colours that are whole.
    return tooltest::readBytes(XWD_SAMPLE_PATH).substr(0, 50000);
}
std::string truncatedHeader() {
    // 60 bytes are fewer than the 107 that this sample's header takes, so the input ends before
    // the header does.
    return tooltest::readBytes(XWD_SAMPLE_PATH).substr(0, 60);
}
std::string truncatedPng() {
    // substr returns the whole string when it is shorter than the count, so the PNG has to be
    // longer than 30000 bytes for anything to be cut off.
    return tooltest::readBytes(Inputs::get().folder + "/desktop.png").substr(0, 30000);
}
std::string truncatedAnymap() {
    // At three bytes a pixel a row of 320 takes 960 bytes, so the cut leaves 31 whole rows and
    // part of the next.
    return tooltest::readBytes(Inputs::get().folder + "/desktop.ppm").substr(0, 30000);
}
std::string garbage() {
    return randomBytes(100000);
}
// Gives an empty file, which ends at once; a null function pointer would select /dev/zero instead.
std::string nothing() {
    return "";
}

INSTANTIATE_TEST_SUITE_P(
    TruncatedGarbageEndless, BadStandardInput,
    testing::Values(BadInputCase{"truncated", truncatedSample,
                                 "standard input: the input ended after 50000 of the 259179 bytes"},
                    BadInputCase{"cut_in_header", truncatedHeader,
                                 "60 bytes, inside the XWD header"},
                    BadInputCase{"truncated_png", truncatedPng,
                                 "standard input: the PNG file is damaged", true},
                    BadInputCase{"truncated_anymap", truncatedAnymap,
                                 "standard input: the file ends before its rows do", true},
                    BadInputCase{"garbage", garbage, "not an XWD file"},
                    BadInputCase{"empty", nothing, "the input is empty"},
                    BadInputCase{"zeros", nullptr, "not an XWD file"},
                    BadInputCase{"more_than_the_disk", hugeHeader, "more than the"}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

TEST(StandardInputSpool, StopsAtTheFirstWriteThatFails) {
    // A 4 MiB dump with room for 1 MiB of scratch file: the size limit
    // makes the scratch file's writes fail part-way.
    const std::string folder = tooltest::freshFolder("spool_limit");
    // 1024 rows of 1024 pixels at four bytes each make the 4096 bytes a line and the 4 MiB of
    // pixels written below.
    XwdHeaderX11 header = xwdtest::x11Header(1024, 1024, 24, 32);
    header.bytes_per_line = 4096;
    // No colour entries are passed to x11File, so the count has to be zero; the masks say where
    // each channel lies in a pixel.
    header.ncolors = 0;
    header.visual_class = XWD_TRUE_COLOR;
    header.red_mask = 0xFF0000;
    header.green_mask = 0xFF00;
    header.blue_mask = 0xFF;
    writeFile(folder + "/big.xwd",
              xwdtest::x11File(header, {}, xwdtest::Bytes(size_t{4096} * 1024, 7)));
    ToolStreams streams = pipedFrom(folder + "/big.xwd");
    // The unit of ulimit -f depends on the shell: 512-byte blocks by POSIX, 1024 bytes in bash by
    // default. The 4 MiB dump exceeds the limit either way. With exec the tool replaces the shell,
    // so the exit code seen is its own.
    streams.program =
        "ulimit -f 1024; exec " + std::string(XWDCONV_PATH) + " convert - " + folder + "/out.png";
    const ToolRun run = tooltest::runTool({}, streams);
    // Passing a file size limit raises SIGXFSZ, which kills a process by default. Exit code 1
    // together with the system's error text shows that the tool outlived the signal and saw the
    // write fail.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot keep standard input"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(tooltest::folderEntries(folder), std::vector<std::string>{"big.xwd"});
}

struct ClosedOutputCase {
    const char* type;
};

class ClosedStandardOutput : public testing::TestWithParam<const char*> {};

// Writing to a pipe without a reader raises SIGPIPE, which by default ends a process silently. A
// type added to this test must give more bytes than a pipe can buffer, or the tool could finish
// before the reader leaves.
TEST_P(ClosedStandardOutput, IsToldAndFails) {
    // The reader takes 100 bytes and leaves, as `| head -c 100` does.
    ToolStreams streams = pipedOut();
    streams.outputLimit = 100;
    const ToolRun run =
        tooltest::runTool({"convert", "--to", GetParam(), XWD_SAMPLE_PATH, "-"}, streams);
    EXPECT_EQ(run.exitCode, 1) << "a signal ended it, or it claimed success";
    EXPECT_NE(run.err.find("standard output was closed by its reader"), std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(FilterAndWriters, ClosedStandardOutput,
                         testing::Values("xwd", "png", "ppm"));

// Both command lines are refused as wrong usage, with exit code 2, where a conversion that fails
// gives 1.
TEST(StandardOutputUsage, NeedsATypeAndIsUsedAlone) {
    const ToolRun untyped = tooltest::runTool({"convert", XWD_SAMPLE_PATH, "-"}, pipedOut());
    EXPECT_EQ(untyped.exitCode, 2);
    EXPECT_NE(untyped.err.find("name its type with --to"), std::string::npos) << untyped.err;
    EXPECT_TRUE(untyped.out.empty());

    const std::string folder = tooltest::freshFolder("stdin_batch");
    // Here "-" stands beside a second input in a batch with --out-dir, and the whole batch is
    // refused.
    const ToolRun batch =
        tooltest::runTool({"convert", "--to", "png", "--out-dir", folder, "-", XWD_SAMPLE_PATH});
    EXPECT_EQ(batch.exitCode, 2);
    EXPECT_NE(batch.err.find("standard input (-) is converted on its own"), std::string::npos);
}

TEST(KilledConversion, LeavesNoOutputAndNoPartialFile) {
    // A raw anymap streams straight into the PNG writer: killed half-way,
    // the PNG has been written in part.
    const std::string folder = tooltest::freshFolder("killed");
    const std::string input = Inputs::get().folder + "/desktop.ppm";
    ToolStreams streams = pipedFrom(input);
    // Half of the input is enough to get rows flowing but not to finish, so the tool is still
    // waiting for more when it is killed.
    streams.pipeLimit = tooltest::readBytes(input).size() / 2;
    streams.killAfterFeed = true;
    const ToolRun run = tooltest::runTool({"convert", "-", folder + "/out.png"}, streams);
    // The harness gives -1 when the program did not exit by itself; 0 or 1 would mean it ended
    // before the kill.
    EXPECT_EQ(run.exitCode, -1) << "the program was to be killed";
    // An entry here would be an unfinished PNG, under its final name or a temporary one.
    EXPECT_TRUE(tooltest::folderEntries(folder).empty());
}

// The directory is given as a path, as redirected standard input and to info. Opening a directory
// for reading succeeds on POSIX systems, so in the redirected case the tool itself has to notice
// what it was given.
TEST(DirectoryInput, IsNamedAsADirectory) {
    const std::string folder = tooltest::freshFolder("directory_input");
    for (const ToolRun& run :
         {convert(folder, folder + "/out.png"),
          tooltest::runTool({"convert", "-", folder + "/out.png"}, redirectedFrom(folder)),
          tooltest::runTool({"info", folder})}) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("a directory, not a file"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(tooltest::folderEntries(folder).empty());
}

TEST(InfoOfStandardInput, IsNamedStandardInput) {
    const ToolRun text = tooltest::runTool({"info", "-"}, pipedFrom(XWD_SAMPLE_PATH));
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The decoded size is 320 * 200 pixels at four bytes each.
    EXPECT_EQ(text.out,
              "standard input: X11, 320 x 200, 32 bits per pixel, 256000 bytes decoded\n");

    const ToolRun json =
        tooltest::runTool({"info", "--json", "--header", "-"}, redirectedFrom(XWD_SAMPLE_PATH));
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"file\": \"standard input\""), std::string::npos) << json.out;
    // The fixed fields of an X11 header take 100 bytes, and header_size also counts the window
    // name behind them, here the other 7.
    EXPECT_NE(json.out.find("\"header_size\": 107"), std::string::npos) << json.out;

    // /dev/zero has no end, so info too must give up on the header rather than read everything
    // first.
    const ToolRun garbled = tooltest::runTool({"info", "-"}, pipedFrom("/dev/zero"));
    EXPECT_EQ(garbled.exitCode, 1);
    EXPECT_NE(garbled.err.find("xwdconv: standard input: not an XWD file"), std::string::npos)
        << garbled.err;
}

TEST(Version, IsTheBuildsVersion) {
    const ToolRun run = tooltest::runTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("xwdconv ") + XWD_PROJECT_VERSION + "\n");
}

} // namespace
