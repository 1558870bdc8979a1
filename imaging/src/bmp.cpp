// Windows BMP files, read only: 1-, 4- and 8-bit rows, uncompressed or RLE4/RLE8.
#include <algorithm>
#include <array>
#include <cstdint>

#include "container.h"

namespace brivon::imaging {
namespace {

// Grey levels 0 (black) to 15 (white) as 8 × 8 patterns: bit (7 − x mod 8) of byte (y mod 8) set
// means white.
constexpr std::array<std::array<u8, 8>, 16> kPatterns{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x88, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00},
    {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
    {0xAA, 0x00, 0x22, 0x00, 0xAA, 0x00, 0x22, 0x00},
    {0x55, 0xFF, 0xDD, 0xFF, 0x55, 0xFF, 0xDD, 0xFF},
    {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},
    {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
    {0xAA, 0x44, 0xAA, 0x00, 0xAA, 0x44, 0xAA, 0x00},
    {0x55, 0xBB, 0x55, 0xFF, 0x55, 0xBB, 0x55, 0xFF},
    {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11},
    {0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55, 0xEE},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
}};

// Masking keeps the table index in range for 8-bit values: 0x1F uses entry 15. The pattern repeats
// every 8 pixels, counted from the page's top left corner.
bool pattern_black(unsigned v, unsigned x, unsigned y) { return !(kPatterns[v & 15][y % 8] & (0x80 >> (x % 8))); }

void set_black(u8* line, unsigned x) { line[x / 8] |= u8(0x80 >> (x % 8)); }

// Filled in by BmpFile::select and copied into the BmpRows that reads the page.
struct BmpHeader {
  u32 pixels_at = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned bits = 0;
  u32 compression = 0;
  // Bytes per uncompressed row in the file, padding to a multiple of 4 included.
  u32 row_size = 0;
  bool set_bit_black = true;  // 1-bit rows
};

// Delivers the page top to bottom as lines with black bits set. Uncompressed rows are fetched one
// per call; RLE pages are decoded whole into page_ and then copied out. The store is held by
// reference and must outlive this object.
class BmpRows final : public LineSource {
 public:
  BmpRows(const Store& store, const BmpHeader& h) : store_(store), h_(h), row_(h.row_size) {}

  bool next(u8* line) override {
    if (y_ >= h_.height) return false;
    const unsigned n = line_bytes(h_.width);
    // The uncompressed path only ever sets bits, so the line has to start out white.
    std::fill_n(line, n, 0);
    if (h_.compression != 0) {
      // An empty page_ means nothing is decoded yet. Height is at least 1 here, so decoding
      // happens once.
      if (page_.empty()) decode_rle();
      std::copy_n(page_.begin() + ptrdiff_t(size_t(y_) * n), n, line);
      ++y_;
      return true;
    }
    std::fill(row_.begin(), row_.end(), 0);
    // Rows are stored bottom-up; bytes behind the end of the file read as 0.
    store_.read_at(h_.pixels_at + u64(h_.row_size) * (h_.height - 1 - y_), row_);
    for (unsigned x = 0; x < h_.width; ++x)
      if (black(index_at(x), x, y_)) set_black(line, x);
    ++y_;
    return true;
  }

 private:
  // The leftmost pixel is in the highest bits: at 4 bits, byte 0x3A gives 3 for x = 0 and 10 for x
  // = 1.
  unsigned index_at(unsigned x) const {
    switch (h_.bits) {
      case 1: return (row_[x / 8] >> (7 - x % 8)) & 1;
      case 4: return (row_[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      default: return row_[x];
    }
  }

  bool black(unsigned v, unsigned x, unsigned y) const {
    // 1-bit rows bypass the patterns; the palette has already decided which value is black.
    if (h_.bits == 1) return (v != 0) == h_.set_bit_black;
    return pattern_black(v, x, y);  // 8 bits: the low nibble
  }

  // RLE rows come bottom-up in one stream, so the page is decoded whole at the first line.
  void decode_rle() {
    const unsigned n = line_bytes(h_.width);
    // Pixels the runs skip keep colour 0, which is black.
    page_.assign(size_t(n) * h_.height, 0xFF);
    // Clears the padding bits after the last pixel. Width 10 uses 2 bits of its last byte: 0xFF <<
    // 6 leaves 0xC0.
    if (h_.width % 8)
      for (unsigned y = 0; y < h_.height; ++y) page_[size_t(y) * n + n - 1] = u8(0xFF << (8 - h_.width % 8));
    InBuffer in(store_, h_.pixels_at, store_.size());
    const bool rle4 = h_.compression == 2;
    unsigned x = 0, row = 0;  // row counted from the bottom
    // Writes both colours because the page starts out black. Pixels outside the page are dropped,
    // but x still advances, so an overlong run does not wrap into the next row.
    auto put = [&](unsigned v) {
      if (x < h_.width && row < h_.height) {
        const unsigned y = h_.height - 1 - row;
        u8* line = &page_[size_t(y) * n];
        const u8 mask = u8(0x80 >> (x % 8));
        if (pattern_black(v, x, y))
          line[x / 8] |= mask;
        else
          line[x / 8] &= u8(~mask);
      }
      ++x;
    };
    while (row < h_.height) {
      const int count = in.get();
      const int value = in.get();
      // Data that ends early is no error: what was decoded stays and the rest keeps its initial
      // black.
      if (count < 0 || value < 0) return;
      if (count > 0) {
        // An RLE4 run alternates the two nibbles, high one first: count 5 with value 0x3A gives 3,
        // 10, 3, 10, 3.
        for (int i = 0; i < count; ++i) put(rle4 ? (i % 2 ? value & 15 : value >> 4) : value);
        continue;
      }
      switch (value) {
        case 0: x = 0; ++row; break;  // end of line
        case 1: return;               // end of bitmap
        // Moves right and, as rows count from the bottom, up the page.
        case 2: {                     // delta
          const int dx = in.get(), dy = in.get();
          if (dx < 0 || dy < 0) return;
          x += unsigned(dx);
          row += unsigned(dy);
          break;
        }
        default: {  // absolute run, padded to a 16-bit boundary
          const int pixels = value;
          const int bytes = rle4 ? (pixels + 1) / 2 : pixels;
          int b = 0;
          for (int i = 0; i < pixels; ++i) {
            // In RLE4 one byte serves two pixels, so a new one is fetched on even i only.
            if (!rle4 || i % 2 == 0) {
              b = in.get();
              if (b < 0) return;
            }
            put(rle4 ? (i % 2 ? b & 15 : b >> 4) : b);
          }
          // Five RLE4 pixels take 3 bytes, so one padding byte is consumed. Skipping this would
          // put the following count and value pairs out of step.
          if (bytes % 2 && in.get() < 0) return;
        }
      }
    }
  }

  const Store& store_;
  BmpHeader h_;
  std::vector<u8> row_;
  // Decoded RLE page, top row first, line_bytes(width) bytes per row.
  std::vector<u8> page_;
  unsigned y_ = 0;
};

// A container of one page. The header is parsed at each select, which hands back a fresh BmpRows
// starting at the top line.
class BmpFile final : public Container {
 public:
  explicit BmpFile(Store& store) : store_(store) {}

  unsigned page_count() const override { return 1; }
  u64 data_end() const override { return store_.size(); }
  bool carries_tags() const override { return false; }

  Result<SelectedPage> select(unsigned) override {
    // Room for the 14-byte file header and the longer, 40-byte info header. A file with the
    // 12-byte header may be shorter than this, hence read_at and the check on got.
    std::array<u8, 54> b{};
    const size_t got = store_.read_at(0, b);
    const u32 header = get_u32le(b, 14);
    if (got < 14 + header) return make_error(kErrDamaged, "bmp: header past end of file");
    BmpHeader h;
    h.pixels_at = get_u32le(b, 10);
    std::int64_t width = 0, height = 0;
    unsigned planes = 0;
    u64 palette_at = 0;
    unsigned palette_entry = 0;
    // open_bmp lets only 40 and 12 through, so the other branch is the 12-byte header. The palette
    // follows the header directly: 14 + 40 = 54 or 14 + 12 = 26.
    if (header == 40) {
      width = get_i32le(b, 18);
      height = get_i32le(b, 22);
      planes = get_u16le(b, 26);
      h.bits = get_u16le(b, 28);
      h.compression = get_u32le(b, 30);
      palette_at = 54;
      palette_entry = 4;
    } else {
      width = get_u16le(b, 18);
      height = get_u16le(b, 20);
      planes = get_u16le(b, 22);
      h.bits = get_u16le(b, 24);
      palette_at = 26;
      palette_entry = 3;
    }
    (void)planes;
    if (width <= 0 || width > std::int64_t(kMaxWidth)) return make_error(kErrUnsupported, "bmp: width out of range (1 to 2560)");
    // Top-down rows (a negative height) are not read.
    if (height < 0 || height > std::int64_t(kMaxLines)) return make_error(kErrUnsupported, "bmp: height out of range");
    h.width = unsigned(width);
    h.height = unsigned(height);
    // Only the start of the rows is checked. Uncompressed rows that the file cuts short are read
    // as zeros.
    if (h.pixels_at > store_.size()) return make_error(kErrDamaged, "bmp: pixel rows past end of file");

    SelectedPage s;
    s.params.width = u16(h.width);
    s.params.length = u16(h.height);
    s.params.color_bits = u16(h.bits);
    // Fixed values; the file's own resolution is not consulted.
    s.params.x_res = 204;
    s.params.y_res = 196;
    switch (h.compression) {
      case 0: s.params.compression = COMP_NONE; break;
      case 1: s.params.compression = COMP_RLE8; break;
      case 2: s.params.compression = COMP_RLE4; break;
      default: return make_error(kErrUnsupported, "bmp: unknown compression");
    }
    // Rows are padded to 4 bytes: width 101 takes 51, padded to 52, at 4 bits and 101, padded to
    // 104, at 8 bits.
    switch (h.bits) {
      case 1: h.row_size = (line_bytes(h.width) + 3) & ~3u; break;
      case 4: h.row_size = ((h.width + 1) / 2 + 3) & ~3u; break;
      case 8: h.row_size = (h.width + 3) & ~3u; break;
      case 16:
      case 24:
        // Not an error: the parameters are already filled in, so the page can still be described
        // though it has no source.
        s.selectable = false;
        s.why_unreadable = "bmp: 16- and 24-bit rows are not read";
        return s;
      default: return make_error(kErrUnsupported, "bmp: bits per pixel other than 1, 4, 8, 16 or 24");
    }
    // decode_rle goes by the compression alone to choose nibbles or bytes, so the bit depth has to
    // agree with it.
    if ((h.compression == 1 && h.bits != 8) || (h.compression == 2 && h.bits != 4))
      return make_error(kErrDamaged, "bmp: RLE coding does not match the bits per pixel");
    if (h.bits == 1) {
      // Black is the darker of the two palette colours; without a palette a set bit is black.
      std::array<u8, 8> pal{};
      // The two entries must end before the pixel rows. With the 40-byte header that means 54 + 8
      // = 62 or more for pixels_at.
      if (palette_at + 2 * palette_entry <= h.pixels_at &&
          store_.read_exact(palette_at, std::span(pal).first(2 * palette_entry))) {
        auto luma = [&](unsigned i) {
          const u8* c = &pal[i * palette_entry];  // blue, green, red
          return 114 * c[0] + 587 * c[1] + 299 * c[2];
        };
        // Black then white gives 0 and 255000, so a set bit is white. Equal colours leave the
        // default.
        if (luma(0) != luma(1)) h.set_bit_black = luma(1) < luma(0);
      }
    }
    s.source = std::make_unique<BmpRows>(store_, h);
    return s;
  }

  Result<std::unique_ptr<LineSink>> create_page(const ImgParams&) override {
    return make_error(kErrState, "bmp: files are read only");
  }

 private:
  Store& store_;
};

}  // namespace

// Checks just the signature and the header size, which ends at byte 18. The remaining fields are
// checked when the page is selected.
Result<std::unique_ptr<Container>> open_bmp(Store& store) {
  std::array<u8, 18> b{};
  if (!store.read_exact(0, b) || b[0] != 'B' || b[1] != 'M') return make_error(kErrDamaged, "bmp: not a BMP file");
  const u32 header = get_u32le(b, 14);
  if (header != 40 && header != 12) return make_error(kErrUnsupported, "bmp: unknown header size");
  return std::unique_ptr<Container>(new BmpFile(store));
}

}  // namespace brivon::imaging
