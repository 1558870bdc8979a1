// Helpers of the image library tests: temporary files, made pages, whole files through the C API.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/imaging/pixkit.h"

namespace brivon::imaging::testing {

struct Page {
  unsigned width = 0;
  unsigned lines = 0;
  std::vector<u8> bits;  // lines of (width + 7) / 8 bytes, 1 = black

  unsigned stride() const { return (width + 7) / 8; }
  u8* line(unsigned y) { return bits.data() + size_t(y) * stride(); }
  const u8* line(unsigned y) const { return bits.data() + size_t(y) * stride(); }
  void set(unsigned x, unsigned y) { line(y)[x / 8] |= u8(0x80 >> (x % 8)); }
  bool operator==(const Page&) const = default;
};

Page white_page(unsigned width, unsigned lines);
// Fax-like content: runs of random length, lines that follow the one above with small shifts
// (the 2-D modes), white and black lines, a black left edge.
Page random_page(unsigned width, unsigned lines, unsigned seed);

// A fresh, empty directory for one test.
std::filesystem::path temp_dir();

std::vector<u8> read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::vector<u8>& bytes);

ImgParams page_params(unsigned width, unsigned compression, unsigned fill_order = 1, unsigned flags = 0);

// The start of an MG3 file, as the programs that make them write it before the first page.
std::vector<u8> mg3_start();

// Writes the pages through ImgCreateFile/ImgCreatePage/ImgWriteBand/ImgEndPage (bands of 7 lines).
// For MG3 the file's start is written first. false when the library refused something.
bool write_file(const std::filesystem::path& p, int file_type, const std::vector<Page>& pages, ImgParams params);

// Every page through ImgSelectPage/ImgReadBand (bands of 5 lines); pages that fail to select
// come back empty (width 0).
std::vector<Page> read_file(const std::filesystem::path& p, int file_type = 0);

// The tiffcp program found at configure time, or empty.
std::string tiffcp_path();

// A bitmap font file: the 56-byte header and one glyph per code, each glyph from `glyph(code,
// row)`, a row's bits in the low `width` bits (leftmost pixel highest).
std::vector<u8> font_bytes(unsigned first, unsigned last, unsigned width, unsigned height,
                           u32 (*glyph)(unsigned code, unsigned row));
// Every glyph a solid box: each pixel black.
u32 solid_glyph(unsigned code, unsigned row);

// PBM (P4) files for golden images.
void write_pbm(const std::filesystem::path& p, const Page& page);
Page read_pbm(const std::filesystem::path& p);  // width 0 when it cannot be read
// The committed golden files (tests/golden).
std::filesystem::path golden_dir();

}  // namespace brivon::imaging::testing
