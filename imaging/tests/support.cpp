/*
 * Makes test pages in memory and moves them to and from disk, either through the library's C
 * interface or as raw bytes, PBM images and bitmap fonts. Pages hold one bit per pixel in
 * byte-padded lines, and this layout is shared by the generators, the band calls and the PBM
 * functions, so pixels pass between them unconverted. write_file and read_file cut a page into
 * bands of different heights, 7 and 5 lines, so the two sides meet at different band edges.
 * Directories from temp_dir are remembered in one global object, which deletes them when the
 * program exits.
 */
#include "support.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>

#include "brivon/base/bytes.h"

#include <gtest/gtest.h>

namespace brivon::imaging::testing {

Page white_page(unsigned width, unsigned lines) {
  Page p;
  p.width = width;
  p.lines = lines;
  // stride() is computed from width, so the width has to be set before this line.
  p.bits.assign(size_t(p.stride()) * lines, 0);
  return p;
}

// The same seed gives the same page within a build, so a failing case can be repeated. The width
// must be at least 1.
Page random_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = white_page(width, lines);
  std::mt19937 rng(seed);
  for (unsigned y = 0; y < lines; ++y) {
    // Out of ten values, 0 gives a white line, 1 a black one, 2 to 5 a variation of the line above
    // and the rest fresh runs. The first line has none above it, so there 2 to 5 give fresh runs
    // too.
    const unsigned kind = rng() % 10;
    if (kind == 0) continue;  // white line
    if (kind == 1) {          // black line
      for (unsigned x = 0; x < width; ++x) p.set(x, y);
      continue;
    }
    if (kind <= 5 && y > 0) {  // the line above, edges moved by up to 3 pixels
      for (unsigned x = 0; x < width; ++x) {
        // For about 63 of 64 pixels the shift is 3 - 3 = 0; for the others it lies between -3 and
        // 3. The clamp then keeps the source pixel inside the line.
        const int shift = int(rng() % 64 == 0 ? rng() % 7 : 3) - 3;
        const int from = std::clamp(int(x) + shift, 0, int(width) - 1);
        if (p.line(y - 1)[from / 8] & (0x80 >> (from % 8))) p.set(x, y);
      }
      continue;
    }
    bool black = rng() % 2;
    for (unsigned x = 0; x < width;) {
      // Runs are 1 to 24 pixels long, and in about a quarter of the draws up to 300. Fax codes
      // split runs of 64 and more into a make-up and a terminating code, so both forms occur.
      const unsigned run = 1 + rng() % (rng() % 4 == 0 ? 300 : 24);
      for (unsigned i = 0; i < run && x < width; ++i, ++x)
        if (black) p.set(x, y);
      black = !black;
    }
    // Reached by fresh-run lines alone. A line that starts black makes the fax codings write a
    // white run of length zero first.
    if (y % 7 == 0) p.set(0, y);
  }
  return p;
}

namespace {

// The test's directories go when the test program ends.
struct TempDirs {
  std::vector<std::filesystem::path> made;
  ~TempDirs() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    for (const auto& d : made) std::filesystem::remove_all(d, ec);
  }
};
TempDirs temp_dirs;

}  // namespace

std::filesystem::path temp_dir() {
  static std::atomic<int> n{0};
  // The pointer is null when no test is running, hence the plain name "test".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  // Parameterised tests have slashes in their names, which would otherwise turn into nested
  // directories.
  for (char& c : name)
    if (c == '/') c = '_';
  auto dir = std::filesystem::temp_directory_path() /
             ("brivon-imaging-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + "-" + name);
  // A directory left by an earlier process with the same id would not be empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  temp_dirs.made.push_back(dir);
  return dir;
}

std::vector<u8> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& p, const std::vector<u8>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ImgParams page_params(unsigned width, unsigned compression, unsigned fill_order, unsigned flags) {
  ImgParams p{};
  p.width = u16(width);
  p.compression = u16(compression);
  p.color_bits = 1;
  p.fill_order = u16(fill_order);
  p.x_res = 204;
  p.y_res = 196;
  p.flags = u16(flags);
  p.res_unit = 2;
  return p;
}

std::vector<u8> mg3_start() {
  std::vector<u8> s(32, 0);
  s[0] = 10;
  return s;
}

bool write_file(const std::filesystem::path& path, int file_type, const std::vector<Page>& pages, ImgParams params) {
  // The start must be on disk before ImgCreateFile opens the path.
  if (file_type == IMG_MG3) write_bytes(path, mg3_start());
  ImgFile* img = ImgCreateFile(path.c_str(), file_type);
  if (!img) return false;
  bool ok = true;
  for (const Page& page : pages) {
    params.width = u16(page.width);
    if (!ImgCreatePage(img, &params)) {
      ok = false;
      break;
    }
    // 60 lines go out as eight bands of 7 and one of 4. A page without lines is created and ended
    // with no band at all. After a refused band the loop goes on, so the page is still ended and
    // the file closed.
    for (unsigned y = 0; y < page.lines; y += 7) {
      const unsigned n = std::min(7u, page.lines - y);
      if (ImgWriteBand(img, page.line(y), 0, int(n)) != int(n)) ok = false;
    }
    ImgEndPage(img);
  }
  ImgCloseFile(img);
  return ok;
}

std::vector<Page> read_file(const std::filesystem::path& path, int file_type) {
  std::vector<Page> out;
  ImgFile* img = ImgOpenFile(path.c_str(), file_type, 0);
  if (!img) return out;
  const int pages = ImgGetPageCount(img);
  for (int i = 0; i < pages; ++i) {
    Page page;
    if (ImgSelectPage(img, i)) {
      page.width = unsigned(ImgGetWidth(img));
      std::vector<u8> band(size_t(page.stride()) * 5);
      for (int n; (n = ImgReadBand(img, band.data(), 5)) > 0;) {
        page.bits.insert(page.bits.end(), band.begin(), band.begin() + ptrdiff_t(size_t(n) * page.stride()));
        // Lines are counted as they arrive, not taken from the file's header, so a page that
        // breaks off early compares as different.
        page.lines += unsigned(n);
      }
    }
    out.push_back(std::move(page));
  }
  ImgCloseFile(img);
  return out;
}

std::string tiffcp_path() { return BRIVON_TIFFCP; }

std::vector<u8> font_bytes(unsigned first, unsigned last, unsigned width, unsigned height,
                           u32 (*glyph)(unsigned code, unsigned row)) {
  std::vector<u8> f(56, 0);
  f[0] = 0x1A, f[1] = 'G', f[2] = 'F', f[3] = 'T';
  put_u16le(f, 48, u16(first));
  put_u16le(f, 50, u16(last));
  put_u16le(f, 52, u16(width));
  put_u16le(f, 54, u16(height));
  // Rows are padded to whole bytes. With a width of 11 a row takes 2 bytes, and its bits move up
  // by 16 - 11 = 5, leaving the low five bits of the second byte 0. A glyph function returns 32
  // bits, which limits useful widths to 32.
  const unsigned row_bytes = (width + 7) / 8;
  for (unsigned c = first; c <= last; ++c)
    for (unsigned r = 0; r < height; ++r) {
      // Left-aligned: the leftmost pixel goes to the top bit of the row's first byte.
      const u64 bits = (u64(glyph(c, r)) & ((u64(1) << width) - 1)) << (row_bytes * 8 - width);
      for (unsigned i = 0; i < row_bytes; ++i) f.push_back(u8(bits >> (8 * (row_bytes - 1 - i))));
    }
  return f;
}

u32 solid_glyph(unsigned, unsigned) { return 0xFFFFFFFFu; }

void write_pbm(const std::filesystem::path& p, const Page& page) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << "P4\n" << page.width << ' ' << page.lines << '\n';
  // P4 has the same layout as Page, byte-padded rows with the leftmost pixel in the top bit and 1
  // for black, so the bytes go out as they are.
  out.write(reinterpret_cast<const char*>(page.bits.data()), std::streamsize(page.bits.size()));
}

Page read_pbm(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  Page page;
  in >> magic >> page.width >> page.lines;
  // Exactly one newline may stand between header and pixels, as write_pbm puts it; reading it here
  // leaves the stream at the first pixel byte.
  if (magic != "P4" || !in || in.get() != '\n') return {};
  page.bits.resize(size_t(page.stride()) * page.lines);
  in.read(reinterpret_cast<char*>(page.bits.data()), std::streamsize(page.bits.size()));
  // Too few pixel bytes set the stream's fail state, so a cut file gives width 0 instead of a
  // partly white page.
  if (!in) return {};
  return page;
}

std::filesystem::path golden_dir() { return BRIVON_IMAGING_GOLDEN; }

}  // namespace brivon::imaging::testing
