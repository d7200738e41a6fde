// The same small picture stored in each anymap variant reads as the same
// colours; damaged files are refused with a reason.
#include "formats/pnm_reader.h"
#include "image/pixels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Each anymap is written to a temporary file, read row by row through PnmReader and decoded to
// colours, so that files of different depths can be compared as one flat list. One table pairs
// file bytes with the picture they must give, the other pairs damaged bytes with a piece of the
// error message. Both feed parameterised tests, and an entry's name serves as the test's name and
// as the file's name.
std::string writeTemp(const std::string& name, const std::string& bytes) {
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it. Binary mode keeps line ends and raster bytes as given on
    // every platform.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<xwdhost::Colour> readAll(const std::string& path) {
    // A refusal may come from this constructor or from a later readRow; both leave the function as
    // an exception, which the damage test catches.
    xwdhost::PnmReader reader(path);
    const xwdhost::ImageFormat& format = reader.format();
    std::vector<uint8_t> row(xwdhost::paddedRowBytes(format.width, format.bitsPerPixel));
    std::vector<xwdhost::Colour> all;
    for (uint32_t y = 0; y < format.height; ++y) {
        // The one row buffer is used again for each row, so its colours are decoded before the
        // next read overwrites it.
        reader.readRow(row.data());
        std::vector<xwdhost::Colour> colours(format.width);
        xwdhost::decodeColours(row.data(), format, colours.data());
        all.insert(all.end(), colours.begin(), colours.end());
    }
    return all;
}

struct Variant {
    const char* name;
    // A std::string and not a C string, because raw rasters contain zero bytes.
    std::string bytes;
    std::vector<xwdhost::Colour> expected; // 3 x 2 pixels
};

const xwdhost::Colour W{255, 255, 255};
const xwdhost::Colour B{0, 0, 0};
// Two fifths of full scale, a level that each grey variant can hold exactly: 2 of 5, 0x66 of 255
// and 0x6666 of 65535 all give 102.
const xwdhost::Colour G{102, 102, 102};
const xwdhost::Colour R{255, 0, 0};
const xwdhost::Colour C{0, 51, 255};

std::vector<Variant> variants() {
    // PBM stores black as 1, while the PAM entries store it as 0. That is why 101 001 in the one
    // and 0 1 0 1 1 0 in the other both give this list.
    const std::vector<xwdhost::Colour> bits{B, W, B, W, W, B};
    const std::vector<xwdhost::Colour> greys{B, G, W, W, G, B};
    const std::vector<xwdhost::Colour> colours{R, C, W, B, R, C};
    // Rasters with zero bytes are built with an explicit length, since a string made from a bare
    // literal would end at the first zero; the length must be changed along with the bytes. Each
    // raw PBM row starts on a new byte, so 0xA0 is 101 and 0x20 is 001 in the top bits. The alpha
    // samples are 1 or 7 of 255, nearly transparent, yet the full colours are expected: alpha is
    // dropped, not blended.
    return {
        {"plain_pbm", "P1\n# comment\n3 2\n101\n001\n", bits},
        {"plain_pbm_packed_digits", "P1 3 2 101001", bits},
        {"raw_pbm", std::string("P4\n3 2\n") + '\xA0' + '\x20', bits},
        {"pam_blank_indented_and_cr_separated_lines",
         std::string(
             "P7\nWIDTH 3\n\t \nHEIGHT\r2\n  DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n") +
             std::string("\0\1\0\1\1\0", 6),
         bits},
        {"pam_numbers_with_leading_zeros_and_indented_endhdr",
         std::string("P7\nWIDTH 0003\nHEIGHT 2\nDEPTH 1\nMAXVAL 00000000000000000001\n"
                     "TUPLTYPE BLACKANDWHITE\n ENDHDR\n") +
             std::string("\0\1\0\1\1\0", 6),
         bits},
        {"pam_black_and_white",
         std::string("P7\nWIDTH 3\nHEIGHT 2\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n") +
             std::string("\0\1\0\1\1\0", 6),
         bits},
        {"pam_32_bit_width_replaced_and_tupltype_after_carriage_returns",
         std::string("P7\nWIDTH 4294967295\nWIDTH 3\nHEIGHT 2\nDEPTH 1\nMAXVAL 1\n"
                     "TUPLTYPE \r\rBLACKANDWHITE\nENDHDR\n") +
             std::string("\0\1\0\1\1\0", 6),
         bits},
        {"plain_pgm_maxval_5", "P2 3 2 5\n0 2 5\n5 2 0\n", greys},
        {"plain_pgm_comment_against_maxval", "P2 3 2 5# the rows\n0 2 5\n5 2 0\n", greys},
        {"raw_pgm", std::string("P5 3 2 255\n") + std::string("\0\x66\xFF\xFF\x66\0", 6), greys},
        {"raw_pgm_16_bit",
         std::string("P5 3 2 65535\n") +
             std::string("\0\0\x66\x66\xFF\xFF\xFF\xFF\x66\x66\0\0", 12),
         greys},
        {"pam_grey_alpha",
         std::string(
             "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n") +
             std::string("\0\1\x66\1\xFF\1\xFF\1\x66\1\0\1", 12),
         greys},
        {"plain_ppm", "P3 3 2 255 255 0 0 0 51 255 255 255 255 0 0 0 255 0 0 0 51 255", colours},
        {"raw_ppm",
         std::string("P6 3 2 255\n") +
             std::string("\xFF\0\0\0\x33\xFF\xFF\xFF\xFF\0\0\0\xFF\0\0\0\x33\xFF", 18),
         colours},
        {"pam_rgb_alpha",
         std::string("P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
             std::string("\xFF\0\0\x7\0\x33\xFF\x7\xFF\xFF\xFF\x7\0\0\0\x7\xFF\0\0\x7\0\x33\xFF\x7",
                         24),
         colours},
    };
}

// The test names say which variant it is; this keeps gtest from printing
// the raw bytes of the record.
void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

class AnymapVariant : public testing::TestWithParam<Variant> {};

TEST_P(AnymapVariant, ReadsTheSameColours) {
    const Variant& variant = GetParam();
    const std::string path = writeTemp(std::string(variant.name) + ".pnm", variant.bytes);
    EXPECT_EQ(readAll(path), variant.expected);
    // The comparison is an EXPECT and not an ASSERT, so a mismatch still reaches this removal.
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Each, AnymapVariant, testing::ValuesIn(variants()),
                         [](const testing::TestParamInfo<Variant>& info) {
                             // gtest builds the test's name from this, so a new entry needs a name
                             // that is unique in its table and made of letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

struct Damage {
    const char* name;
    std::string bytes;
    // A fragment to be found somewhere in the message, so the words around it may change.
    const char* reason;
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedAnymap : public testing::TestWithParam<Damage> {};

TEST_P(DamagedAnymap, IsRefusedWithAReason) {
    const std::string path = writeTemp(std::string(GetParam().name) + ".pnm", GetParam().bytes);
    // EXPECT_THROW would check the type alone; catching by hand lets the message be compared too.
    try {
        readAll(path);
        // This records the failure without leaving the test, so the file is still removed.
        ADD_FAILURE() << "read without complaint";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos)
            << error.what();
    }
    std::filesystem::remove(path);
}

// Entries that a later line mends, MAXVAL 70000 then 255 and WIDTH 4294967296 then 1, must be
// refused all the same: a value out of range cannot be repaired further down. The WIDTH of
// 4294967295 among the good variants passes because it still fits in 32 bits. The short raster has
// 3 of its 18 sample bytes, so its header is sound and the rows run out. The billion-sample entry
// asks for 16777216 x 999999999 samples in one row, a product that 32 bits cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Each, DamagedAnymap,
    testing::Values(
        Damage{"short_raster", std::string("P6 3 2 255\n\xFF\0\0", 14), "ends before its rows"},
        Damage{"sample_over_maxval", "P2 1 1 5\n6\n", "larger than the maximum"},
        Damage{"zero_width", "P5 0 2 255\n", "size is missing"},
        Damage{"no_endhdr", "P7\nWIDTH 1\nHEIGHT 1\n", "no ENDHDR"},
        Damage{"pam_line_run_into_magic", "P7WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x80",
               "P7 is not on a line of its own"},
        Damage{"grey_alpha_without_its_alpha",
               std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"
                           "TUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x80"),
               "depth is too small"},
        Damage{"rgb_alpha_without_its_alpha",
               std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n"
                           "TUPLTYPE RGB_ALPHA\nENDHDR\n\x80\x80\x80"),
               "depth is too small"},
        Damage{"pam_maxval_over_65535_then_mended",
               std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 70000\nMAXVAL 255\n"
                           "ENDHDR\n\x80"),
               "maximum sample value is out of range"},
        Damage{"pam_width_beyond_32_bits",
               "P7\nWIDTH 4294967296\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x80",
               "WIDTH is too large"},
        Damage{"pam_row_of_a_billion_samples",
               "P7\nWIDTH 16777216\nHEIGHT 1\nDEPTH 999999999\nMAXVAL 255\nENDHDR\n\x80",
               "more than 268435456 samples"},
        Damage{"not_anymap", "GIF89a", "not a PBM"}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

} // namespace
