// The pixkit tool, run in-process: exit codes, messages, info output, conversions and renders.
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "brivon/base/bytes.h"
#include "pixkit_tool.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

// Runs the pixkit command line inside the test process and checks its exit code, its two output
// texts and the files it writes. The local pixkit function passes the arguments to tool::run with
// string streams and hands back a Ran, so no shell or child process is involved. Inputs are made
// on the spot, mostly from random pages, and results are read back through read_file, read_bytes
// or the Img calls. In these tests code 1 stands for a file that cannot be opened or found, 2 for
// a request that cannot be met as given, and 3 for damaged or foreign input.
struct Ran {
  int code;
  std::string out, err;
};

Ran pixkit(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = tool::run(args, out, err);
  return {code, out.str(), err.str()};
}

// Makes in.tif with two pages that differ in width, length, coding, fill order and vertical
// resolution, so a value taken from the wrong page shows up. The info and round-trip tests spell
// out these values and must change with them.
std::filesystem::path two_page_tiff(const std::filesystem::path& dir) {
  const auto path = dir / "in.tif";
  ImgFile* img = ImgCreateFile(path.c_str(), IMG_TIFF_II);
  const Page a = random_page(1728, 30, 1), b = random_page(300, 20, 2);
  ImgParams p = page_params(1728, COMP_G4);
  ImgCreatePage(img, &p);
  ImgWriteBand(img, a.bits.data(), 0, 30);
  ImgEndPage(img);
  // The parameters are replaced as a whole, so nothing set for the first page carries over; y_res
  // is then lowered for this page alone.
  p = page_params(300, COMP_MH, 2);
  p.y_res = 98;
  ImgCreatePage(img, &p);
  ImgWriteBand(img, b.bits.data(), 0, 20);
  ImgEndPage(img);
  ImgCloseFile(img);
  // The tag goes in through a second opening, after the pages are finished and the file closed.
  // The last argument is 1 here, where the openings that just read pass 0.
  img = ImgOpenFile(path.c_str(), 0, 1);
  // Zeroing the tag gives the selector, x and y of 0 that the info test expects.
  ImgTag t{};
  t.kind = 1;
  std::strcpy(t.text, "Received ~d");
  std::strcpy(t.font_name, "Courier");
  ImgCreateTag(img, &t);
  ImgCloseFile(img);
  return path;
}

// One command line with its expected exit code; err is a piece of the error text, not the whole of
// it.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* err;
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExitCodeAndMessage) {
  const Ran r = pixkit(GetParam().args);
  EXPECT_EQ(r.code, GetParam().code);
  EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}

// The rows with code 2 name inputs that no test creates, so they also show that bad arguments are
// refused before the input is opened; a missing file would give 1. --ty is taken as --type because
// it fits one option, while --f fits several, such as --fine and --font. After a bare -- the word
// --help is a file name, so that row ends in a failed open rather than the help text.
INSTANTIATE_TEST_SUITE_P(
    Cli, Usage,
    ::testing::Values(UsageCase{"NoCommand", {}, 2, "pixkit: no command"},
                      UsageCase{"UnknownCommand", {"shrink", "a"}, 2, "unknown command 'shrink'"},
                      UsageCase{"ConvertWithoutType", {"convert", "a", "b"}, 2, "convert needs --type"},
                      UsageCase{"ConvertUnknownType", {"convert", "a", "b", "--type", "gif"}, 2, "--type takes"},
                      UsageCase{"CompForDcx", {"convert", "a", "b", "--type", "dcx", "--comp", "g4"}, 2,
                                "--comp applies to tiff and mg3"},
                      UsageCase{"UncompressedMg3", {"convert", "a", "b", "--type", "mg3", "--comp", "none"}, 2,
                                "mg3 pages are coded"},
                      UsageCase{"BadFillOrder", {"convert", "a", "b", "--type", "tiff", "--fill-order", "3"}, 2,
                                "--fill-order takes 1 or 2"},
                      UsageCase{"BadWidth", {"convert", "a", "b.tif", "--width", "wide"}, 2, "--width takes 1 to 2560"},
                      UsageCase{"ZeroWidth", {"convert", "a", "b.tif", "--width", "0"}, 2, "--width takes 1 to 2560"},
                      UsageCase{"UnknownExtension", {"convert", "a", "b.bmp"}, 2, "convert needs --type"},
                      UsageCase{"LongFontName", {"convert", "a", "b.tif", "--font", std::string(64, 'f')}, 2,
                                "--font takes a font file name"},
                      UsageCase{"RenderBadExtension", {"render", "a", "0", "out.bmp"}, 2, "must end in .pgm or .png"},
                      UsageCase{"RenderBadPage", {"render", "a", "x1", "out.png"}, 2, "x1: not a page number"},
                      UsageCase{"AbbreviatedOption", {"convert", "a", "b", "--ty", "gif"}, 2, "--type takes"},
                      UsageCase{"AmbiguousOption", {"convert", "a", "b.tif", "--f"}, 2, "ambiguous option '--f'"},
                      UsageCase{"UnknownOption", {"convert", "a", "b.tif", "--bogus"}, 2, "unknown option '--bogus'"},
                      UsageCase{"UnknownShortOption", {"convert", "-x", "a", "b.tif"}, 2, "unknown option '-x'"},
                      UsageCase{"MissingValue", {"convert", "a", "b", "--type"}, 2, "option needs a value '--type'"},
                      UsageCase{"OptionOfConvertOnly", {"info", "a", "--fine"}, 2, "'--fine' is an option of convert only"},
                      UsageCase{"DoubleDashEndsOptions", {"info", "--", "--help"}, 1, "pixkit: --help: cannot open file"},
                      UsageCase{"MissingFile", {"info", "/nonexistent/x.tif"}, 1,
                                "pixkit: /nonexistent/x.tif: cannot open file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, HelpListsTheExitCodes) {
  // Help wins even after a command whose file does not exist, and in the short form --he. The
  // first list is written out as a vector because it sets the element type for the bare lists
  // after it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"help"}, {"info", "x", "-h"}, {"--he"}}) {
    const Ran r = pixkit(args);
    EXPECT_EQ(r.code, 0) << args[0];
    EXPECT_NE(r.out.find("3  the input file is damaged"), std::string::npos) << args[0];
  }
  const Ran v = pixkit({"-V"});
  EXPECT_EQ(v.code, 0);
  // The whole output is compared, so a change of version has to be made here too.
  EXPECT_EQ(v.out, "pixkit 0.1.0\n");
}

TEST(Cli, InfoDescribesPagesAndTags) {
  const auto path = two_page_tiff(temp_dir());
  const Ran r = pixkit({"info", path.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("type: TIFF, little-endian (0x4949)\npages: 2\n"), std::string::npos) << r.out;
  // Pages are numbered from 0, so this is the second page of two_page_tiff, with its own
  // resolution of 98 down; tags, checked next, are numbered from 1.
  EXPECT_NE(r.out.find("page 1: width 300, length 20, compression MH (2), fill order 2, colour bits 1, "
                       "resolution 204x98 (unit 2), flags 0x0000\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("tags: 1\ntag 1: kind 1, selector 0, x 0, y 0, font \"Courier\", text \"Received ~d\""),
            std::string::npos)
      << r.out;
}

TEST(Cli, DamagedAndForeignFilesExitWithThree) {
  const auto dir = temp_dir();
  write_bytes(dir / "note.txt", {'h', 'i', '\n'});
  Ran r = pixkit({"info", (dir / "note.txt").string()});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "pixkit: " + (dir / "note.txt").string() + ": not an image file of a known kind\n");

  auto bytes = read_bytes(two_page_tiff(dir));
  // A TIFF header takes 8 bytes, the entry count 2 and each directory entry 12, with the value 8
  // bytes into its entry. The width is the second entry here, so its value is at 8 + 2 + 12 + 8 =
  // 30. This holds while the writer puts the first directory right behind the header.
  put_u32le(bytes, 8 + 2 + 12 + 8, 0);  // the first page's ImageWidth
  write_bytes(dir / "bad.tif", bytes);
  r = pixkit({"info", (dir / "bad.tif").string()});
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("page 0: damaged: tiff: page width 0"), std::string::npos) << r.out;
  // A damaged page does not stop the listing: the next one is still described, though the exit
  // code stays 3.
  EXPECT_NE(r.out.find("page 1: width 300"), std::string::npos);
  EXPECT_EQ(r.err, "pixkit: " + (dir / "bad.tif").string() + ": page 0: tiff: page width 0\n");

  r = pixkit({"convert", (dir / "bad.tif").string(), (dir / "out.dcx").string(), "--type", "dcx"});
  EXPECT_EQ(r.code, 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.dcx"));  // nothing half-written
  // The three are note.txt, in.tif from two_page_tiff, and bad.tif.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);  // no temporary left behind
}

TEST(Cli, ConvertRoundTripThroughEveryContainer) {
  const auto dir = temp_dir();
  const auto in = two_page_tiff(dir);
  const std::vector<Page> pages = read_file(in);
  struct Step {
    std::string out;
    std::vector<std::string> options;
  };
  // The steps form a chain, each reading the file written by the one before, so the order decides
  // which pairs of formats are tried. The last step gives no --comp, and the check after the loop
  // expects G4 from it.
  const std::vector<Step> steps = {
      {"a.dcx", {"--type", "dcx"}},
      {"b.tif", {"--type", "tiff-mm", "--comp", "g3-2d", "--fill-order", "2"}},
      {"c.tif", {"--type", "tiff", "--comp", "g3", "--eol-align"}},
      {"d.tif", {"--type", "tiff", "--comp", "none"}},
      {"e.tif", {"--type", "tiff", "--comp", "mh"}},
      {"f.tif", {"--type", "tiff"}},
  };
  std::filesystem::path from = in;
  for (const Step& s : steps) {
    std::vector<std::string> args = {"convert", from.string(), (dir / s.out).string()};
    args.insert(args.end(), s.options.begin(), s.options.end());
    const Ran r = pixkit(args);
    ASSERT_EQ(r.code, 0) << s.out << ": " << r.err;
    // The comparison is with the pages of the first input, not the previous step's, so a pixel
    // lost anywhere in the chain is reported at the step that lost it.
    EXPECT_EQ(read_file(dir / s.out), pages) << s.out;
    from = dir / s.out;
  }
  // The standard resolution of the second page travels along.
  ImgFile* img = ImgOpenFile((dir / "f.tif").c_str(), 0, 0);
  ImgParams p{};
  ASSERT_EQ(ImgQueryParams(img, 1, &p), 1);
  // The value has passed through six conversions, one of them by way of DCX.
  EXPECT_EQ(p.y_res, 98);
  EXPECT_EQ(p.compression, COMP_G4);
  ImgCloseFile(img);

  EXPECT_EQ(pixkit({"convert", in.string(), (dir / "x.pcx").string(), "--type", "pcx"}).code, 2);
}

TEST(Cli, ConvertIntoMg3AndBack) {
  const auto dir = temp_dir();
  const Page page = random_page(1728, 40, 5);
  ASSERT_TRUE(write_file(dir / "in.dcx", IMG_DCX, {page, page}, page_params(1728, COMP_PCX)));
  Ran r = pixkit({"convert", (dir / "in.dcx").string(), (dir / "f.mg3").string(), "--type", "mg3", "--comp", "g4"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = pixkit({"info", (dir / "f.mg3").string()});
  // The MG3 page has no stored length, so info reports 0 and adds the 40 lines it counted by
  // decoding.
  EXPECT_NE(r.out.find("page 1: width 1728, length 0 (not stored; 40 lines decoded), compression G4 (4)"),
            std::string::npos)
      << r.out;
  // --type decides the container: the output is DCX in spite of its .pcx name, and both pages come
  // back from it.
  r = pixkit({"convert", (dir / "f.mg3").string(), (dir / "back.pcx").string(), "--type", "dcx"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "back.pcx"), (std::vector<Page>{page, page}));
}

TEST(Cli, RenderWritesPgmAndPng) {
  const auto dir = temp_dir();
  Page page = white_page(10, 2);
  page.set(0, 0);
  page.set(9, 1);
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {page}, page_params(10, COMP_G4)));
  Ran r = pixkit({"render", (dir / "in.tif").string(), "0", (dir / "p.pgm").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<u8> want = {'P', '5', '\n', '1', '0', ' ', '2', '\n', '2', '5', '5', '\n'};
  // PGM has one byte per pixel, 0 for black and 255 for white, row after row without padding.
  // Pixel (9, 1) is therefore byte 1 * 10 + 9 = 19 after the header.
  for (unsigned i = 0; i < 20; ++i) want.push_back(i == 0 || i == 19 ? 0 : 255);
  EXPECT_EQ(read_bytes(dir / "p.pgm"), want);
  r = pixkit({"render", (dir / "in.tif").string(), "0", (dir / "p.png").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto png = read_bytes(dir / "p.png");
  // The PNG signature is 8 bytes long, with the letters PNG from its second byte on.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  r = pixkit({"render", (dir / "in.tif").string(), "3", (dir / "q.png").string()});
  // A page number past the end counts as a wrong request, code 2, even though the file itself is
  // sound.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no page 3 (the file has 1)"), std::string::npos);
}

TEST(Cli, DamagedCodedDataIsConvertedAsFarAsItDecodes) {
  const auto dir = temp_dir();
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {random_page(200, 60, 9)}, page_params(200, COMP_MH)));
  auto bytes = read_bytes(dir / "in.tif");
  // Cutting 200 bytes works because the coded data reaches the end of the file. The page has to
  // code to clearly more than that, or no line would be left to decode.
  bytes.resize(bytes.size() - 200);  // the end of the coded data is gone
  write_bytes(dir / "in.tif", bytes);
  const Ran r = pixkit({"convert", (dir / "in.tif").string(), (dir / "out.tif").string(), "--type", "tiff"});
  // The exit code is 3 as for a damaged header, but here the output is kept, with the lines
  // decoded before the break.
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find(": page 0: coded data ends at line "), std::string::npos) << r.err;
  const auto back = read_file(dir / "out.tif");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_GT(back[0].lines, 0u);
  // Just the bounds are checked, since the line where the data ends depends on the random page.
  EXPECT_LT(back[0].lines, 60u);
}

TEST(Cli, ConvertTextIntoFaxPages) {
  const auto dir = temp_dir();
  const std::string letter = "Dear Sir,\n\nthe invoice follows.\fPage two\n";
  write_bytes(dir / "letter.txt", std::vector<u8>(letter.begin(), letter.end()));
  Ran r = pixkit({"convert", (dir / "letter.txt").string(), (dir / "out.tif").string(), "--comp", "g4"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto pages = read_file(dir / "out.tif");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].width, 1728u);
  // The form feed splits the letter into two pages. The first has a greeting, an empty line and a
  // sentence, which with the blank row make 4 rows of 24 lines, or 96; the second has 2 rows, or
  // 48.
  EXPECT_EQ(pages[0].lines, 4u * 24);  // the blank row and three text rows
  EXPECT_EQ(pages[1].lines, 2u * 24);
  r = pixkit({"convert", (dir / "letter.txt").string(), (dir / "half.dcx").string(), "--normal", "--width", "1000"});
  ASSERT_EQ(r.code, 0) << r.err;
  pages = read_file(dir / "half.dcx");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].width, 1000u);
  // --normal halves the height of a text row from 24 lines to 12, while --width changes the pixels
  // across.
  EXPECT_EQ(pages[0].lines, 4u * 12);
  // The same with options before the command, abbreviated, short and bundled.
  r = pixkit({"--norm", "convert", "-tdcx", (dir / "letter.txt").string(), "-w", "1000", (dir / "again").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "again"), pages);
  r = pixkit({"convert", (dir / "letter.txt").string(), (dir / "x.tif").string(), "--font", "nofont.fnt"});
  // A font that is not found gives code 1, not the 3 of a damaged input, and no output is begun.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "pixkit: font: font: file not found: nofont.fnt\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.tif"));
}

TEST(Cli, ConvertScalesAndChangesResolution) {
  const auto dir = temp_dir();
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {random_page(1728, 64, 3)}, page_params(0, COMP_G4)));
  // Halving the width to 864 halves the length as well, to keep the shape, and --normal halves the
  // length once more. The two reductions act together down the page, but just the scale acts
  // across it.
  const Ran r = pixkit({"convert", (dir / "in.tif").string(), (dir / "out.dcx").string(), "--width", "864", "--normal"});
  ASSERT_EQ(r.code, 0) << r.err;
  ImgFile* img = ImgOpenFile((dir / "out.dcx").c_str(), 0, 0);
  ImgParams p{};
  ASSERT_EQ(ImgQueryParams(img, 0, &p), 1);
  EXPECT_EQ(p.width, 864);
  EXPECT_EQ(p.length, 16);  // 64 fine lines, paired into 32, halved by the scale
  // The lower resolution must be recorded in the output, or the page with fewer lines would be
  // shown at half its height.
  EXPECT_EQ(p.y_res, 98);
  ImgCloseFile(img);
}

}  // namespace
}  // namespace brivon::imaging::testing
