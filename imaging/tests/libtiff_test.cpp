// libtiff as the second reader and writer: files this library writes decode in libtiff to the
// same pixels, and files libtiff's tiffcp writes (other codings, fill orders, several strips,
// big-endian) decode here to the same pixels.
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

namespace brivon::imaging::testing {
namespace {

// Random pages make a round trip between two independent codecs, so an error made alike in this
// library's encoder and decoder shows up. In one direction write_file encodes and libtiff_read
// decodes; in the other libtiff_write_plain makes an uncompressed file, run starts tiffcp to
// recode it, and read_file decodes the result. Both compare with the same sample_pages. libtiff's
// message handlers are switched off for the whole process on first use, so failures are seen
// through return values alone.
struct Quiet {
  Quiet() {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
  }
};

// Every page as libtiff decodes it; nothing when libtiff reports an error.
std::optional<std::vector<Page>> libtiff_read(const std::filesystem::path& path) {
  // A function-local static, so the handlers are cleared once, before the first TIFFOpen here.
  static Quiet quiet;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return std::nullopt;
  std::vector<Page> pages;
  bool ok = true;
  // TIFFOpen has already read the first directory, so the body runs before TIFFReadDirectory moves
  // to the next. That call returns 0 at the end of the chain and on a bad directory alike; a page
  // lost this way shows as a shorter vector in the comparison.
  do {
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    Page page = white_page(w, h);
    for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFReadScanline(tif, page.line(y), y, 0) == 1;
    pages.push_back(std::move(page));
  } while (ok && TIFFReadDirectory(tif));
  TIFFClose(tif);
  // One bad line discards all pages, so a partly decoded file cannot pass for a shorter good one.
  if (!ok) return std::nullopt;
  return pages;
}

void libtiff_write_plain(const std::filesystem::path& path, const std::vector<Page>& pages) {
  static Quiet quiet;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A fatal assertion leaves only this function; the calling test goes on and then stops at the
  // exit status of tiffcp, which finds no input.
  ASSERT_NE(tif, nullptr);
  for (const Page& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.lines);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Zero means white, as in Page, so the lines can be handed over without inverting them.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole page becomes one strip; splitting into strips is left to the tiffcp options.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.lines);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (unsigned y = 0; y < p.lines; ++y) TIFFWriteScanline(tif, const_cast<u8*>(p.line(y)), y, 0);
    // Finishes the page and starts an empty directory, which is why every field is set again for
    // the next page.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// Runs a program without a shell and returns its exit status, or -1 if a signal ended it. The
// first element must be a path, because execv does not search PATH.
int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(args[0], args.data());
    // Reached only when execv fails. _exit ends the child at once, so it neither runs the test
    // program's exit handlers nor carries on with the tests.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::vector<Page>& sample_pages() {
  // The widths cover different cases: 2560 is the longest make-up code of T.4, and 77 leaves 3
  // unused bits in its tenth byte. The line counts 70 and 33 do not divide by 16, so strips of 16
  // end in a short one.
  static const std::vector<Page> pages = {random_page(1728, 70, 21), random_page(2560, 33, 22), random_page(77, 40, 23)};
  return pages;
}

struct Written {
  const char* name;
  int type;
  unsigned comp;
  unsigned fill;
  unsigned flags;
};

class OursIntoLibtiff : public ::testing::TestWithParam<Written> {};

TEST_P(OursIntoLibtiff, SamePixels) {
  const Written& c = GetParam();
  const auto path = temp_dir() / "ours.tif";
  // Width 0 in the parameters lets the three pages keep their different widths in one file.
  ASSERT_TRUE(write_file(path, c.type, sample_pages(), page_params(0, c.comp, c.fill, c.flags)));
  const auto theirs = libtiff_read(path);
  ASSERT_TRUE(theirs.has_value()) << "libtiff could not decode the file";
  EXPECT_EQ(*theirs, sample_pages());
}

// Fill order 2 stores the bits of each byte reversed, and libtiff has to learn this from the tags.
// The uncompressed case that asks for it must still give the same pixels.
INSTANTIATE_TEST_SUITE_P(
    Codings, OursIntoLibtiff,
    ::testing::Values(Written{"MH_Fill1", IMG_TIFF_II, COMP_MH, 1, 0}, Written{"MH_Fill2", IMG_TIFF_II, COMP_MH, 2, 0},
                      Written{"G3_Fill1", IMG_TIFF_II, COMP_G3, 1, 0}, Written{"G3_Fill2", IMG_TIFF_II, COMP_G3, 2, 0},
                      Written{"G3_EolAlign_Fill1", IMG_TIFF_II, COMP_G3, 1, IMGF_EOL_ALIGN},
                      Written{"G3_EolAlign_Fill2", IMG_TIFF_II, COMP_G3, 2, IMGF_EOL_ALIGN},
                      Written{"G4_Fill1", IMG_TIFF_II, COMP_G4, 1, 0}, Written{"G4_Fill2", IMG_TIFF_II, COMP_G4, 2, 0},
                      Written{"None", IMG_TIFF_II, COMP_NONE, 1, 0},
                      Written{"None_AskedFill2", IMG_TIFF_II, COMP_NONE, 2, 0},
                      Written{"BigEndian_G4_Fill2", IMG_TIFF_MM, COMP_G4, 2, 0},
                      Written{"BigEndian_MH", IMG_TIFF_MM, COMP_MH, 1, 0},
                      Written{"BigEndian_None", IMG_TIFF_MM, COMP_NONE, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct Converted {
  const char* name;
  std::vector<std::string> options;
};

class TiffcpIntoOurs : public ::testing::TestWithParam<Converted> {};

TEST_P(TiffcpIntoOurs, SamePixels) {
  if (tiffcp_path().empty()) GTEST_SKIP() << "tiffcp was not found at configure time";
  const auto dir = temp_dir();
  libtiff_write_plain(dir / "plain.tif", sample_pages());
  std::vector<std::string> argv = {tiffcp_path()};
  // Options go before the file names, as tiffcp expects the input and then the output last.
  argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
  argv.push_back((dir / "plain.tif").string());
  argv.push_back((dir / "theirs.tif").string());
  ASSERT_EQ(run(argv), 0);
  EXPECT_EQ(read_file(dir / "theirs.tif"), sample_pages());
}

// Each strip is coded on its own: G4 starts again from a white reference line and two-dimensional
// G3 from a one-dimensional line. A decoder that carried its reference line over from the strip
// before would fail the cases with -r.
INSTANTIATE_TEST_SUITE_P(
    Options, TiffcpIntoOurs,
    ::testing::Values(Converted{"G3", {"-c", "g3"}}, Converted{"G3_2D", {"-c", "g3:2d"}},
                      Converted{"G3_Fill", {"-c", "g3:fill"}}, Converted{"G3_2D_Fill", {"-c", "g3:2d:fill"}},
                      Converted{"G4", {"-c", "g4"}}, Converted{"Lsb2Msb_None", {"-f", "lsb2msb"}},
                      Converted{"Lsb2Msb_G3", {"-c", "g3", "-f", "lsb2msb"}},
                      Converted{"Lsb2Msb_G4", {"-c", "g4", "-f", "lsb2msb"}},
                      Converted{"StripsOf16_None", {"-r", "16"}}, Converted{"StripsOf16_G4", {"-c", "g4", "-r", "16"}},
                      Converted{"StripsOf16_G3_2D", {"-c", "g3:2d", "-r", "16"}},
                      Converted{"BigEndian_None", {"-B"}}, Converted{"BigEndian_G4", {"-B", "-c", "g4"}},
                      Converted{"StripsOf8_G3_2D", {"-c", "g3:2d", "-r", "8"}},
                      Converted{"StripsOf3_G4", {"-c", "g4", "-r", "3"}},
                      Converted{"BigEndian_G3_2D_Strips_Lsb2Msb", {"-B", "-c", "g3:2d", "-r", "8", "-f", "lsb2msb"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::imaging::testing
