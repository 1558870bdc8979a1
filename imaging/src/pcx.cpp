// PCX and DCX files: one PCX page at offset 0, or up to 1023 PCX pages behind a table.
#include "pcx.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "container.h"

namespace brivon::imaging {

// Appends to `out` without clearing it. Band bytes have 1 for black and the file stores the
// complement. Two bytes per input byte is the worst case, hence the reservation. A white line of
// 216 zero bytes becomes runs of 63, 63, 63 and 27: FF FF three times, then DB FF.
void pcx_encode_line(std::span<const u8> line, std::vector<u8>& out) {
  const size_t n = line.size();
  out.reserve(out.size() + 2 * n);
  size_t i = 0;
  while (i < n) {
    // Runs are found on the band bytes; equal bytes stay equal when complemented.
    const u8 raw = line[i];
    // A count has only the low six bits of its byte, as the top two mark it as a count; n - i ends
    // runs with the line, which pcx_decode_line() relies on.
    const size_t limit = std::min<size_t>(63, n - i);
    size_t k = 1;
    // Fax lines are mostly long runs: compare eight bytes at a time first.
    const u64 pattern = raw * 0x0101010101010101ull;
    // The eight bytes are all alike, so byte order does not matter. On a mismatch k stays at the
    // start of the block and the byte loop below finds the exact end of the run.
    for (u64 v; k + 8 <= limit; k += 8) {
      std::memcpy(&v, &line[i + k], 8);
      if (v != pattern) break;
    }
    while (k < limit && line[i + k] == raw) ++k;
    const u8 b = u8(~raw);
    // A single byte goes out as it is only below 0xC0; from there on it would be read as a count.
    // A lone band byte 0xFF becomes 00, a lone 0x00 becomes C1 FF.
    if (k == 1 && b < 0xC0) {
      out.push_back(b);
    } else {
      out.push_back(u8(0xC0 + k));
      out.push_back(b);
    }
    i += k;
  }
}

// Fills one line with complemented bytes, so C5 00 gives five bytes of 0xFF. False means that the
// data ended or a run crossed the end of the line; what was decoded until then stays in `line`,
// the rest of it 0.
bool pcx_decode_line(InBuffer& in, std::span<u8> line) {
  std::fill(line.begin(), line.end(), 0);
  size_t at = 0;
  while (at < line.size()) {
    int c = in.get();
    if (c < 0) return false;
    size_t count = 1;
    if (c >= 0xC0) {
      // A count of 0 (byte C0) uses up its value byte and adds nothing to the line.
      count = size_t(c & 0x3F);
      c = in.get();
      if (c < 0) return false;
    }
    const size_t fits = std::min(count, line.size() - at);
    std::fill_n(line.begin() + ptrdiff_t(at), fits, u8(~c));
    at += fits;
    // The surplus of such a run is not carried into the next line.
    if (fits < count) return false;
  }
  return true;
}

// Accepts the width rounded up to 8, 16 or 32 pixels: a width of 1000 allows 125, 126 or 128 bytes
// per line, but not 127. The sum is done in 64 bits so that it cannot wrap.
bool pcx_line_size_fits(unsigned width, unsigned bpl) {
  if (bpl == 0 || width == 0) return false;
  for (unsigned bits : {8u, 16u, 32u})
    if (bpl == (u64(width) + bits - 1) / bits * bits / 8) return true;
  return false;
}

namespace {

struct PcxHeader {
  unsigned width = 0;
  unsigned bpl = 0;
  unsigned lines = 0;  // ymax + 1, 16 bits: ymax 0xFFFF reads as 0 lines
  u8 bits = 0;
  u8 planes = 0;
  u16 x_res = 0;
  u16 y_res = 0;
};

// The header checks of ImgOpenFile: the mark, and a line size that fits the width.
Result<PcxHeader> read_pcx_header(const Store& store, u64 at) {
  std::array<u8, kPcxHeaderSize> h{};
  if (!store.read_exact(at, h)) return make_error(kErrDamaged, "pcx: page header past end of file");
  if (h[0] != 0x0A) return make_error(kErrDamaged, "pcx: page header lacks the PCX mark");
  PcxHeader p;
  // Kept wider than 16 bits because 0xFFFF + 1 is 65536; select() tests the limit before narrowing
  // it.
  p.width = unsigned(get_u16le(h, 8)) + 1;
  p.bpl = get_u16le(h, 66);
  p.lines = u16(get_u16le(h, 10) + 1);
  p.bits = h[3];
  p.planes = h[65];
  p.x_res = get_u16le(h, 12);
  p.y_res = get_u16le(h, 14);
  // Other writers pad lines to 16 or 32 pixels, as detection allows.
  if (!pcx_line_size_fits(p.width, p.bpl)) return make_error(kErrDamaged, "pcx: bytes per line do not fit the width");
  return p;
}

void put_pcx_header(std::span<u8> h, const ImgParams& p, unsigned lines) {
  std::fill(h.begin(), h.end(), 0);
  h[0] = 0x0A;
  h[1] = 2;
  h[2] = 1;
  h[3] = 1;  // the library writes 1-bit pages only
  put_u16le(h, 8, u16(p.width - 1));
  // 0 lines are stored as 0xFFFF, which read_pcx_header() turns back into 0. A page whose sink
  // never finished therefore reads as empty.
  put_u16le(h, 10, u16(lines - 1));
  put_u16le(h, 12, p.x_res);
  put_u16le(h, 14, p.y_res);
  // The 16-colour palette's first two entries, black and white: readers that take a 1-bit page's
  // colours from it would otherwise show the page inverted.
  std::fill_n(h.begin() + 19, 3, 0xFF);
  h[65] = 1;
  put_u16le(h, 66, u16(line_bytes(p.width)));
}

// Where a page's run-length data ends, found by walking its runs.
u64 pcx_page_end(const Store& store, u64 data_at, const PcxHeader& h) {
  InBuffer in(store, data_at, store.size());
  // Runs are counted over the page as a whole, without regard to line ends. With 0 lines the
  // result is data_at itself.
  u64 left = u64(h.bpl) * h.lines;
  while (left > 0) {
    const int c = in.get();
    // Data that stops early puts the end of the page where reading stopped.
    if (c < 0) break;
    u64 count = 1;
    if (c >= 0xC0) {
      count = u64(c & 0x3F);
      if (in.get() < 0) break;
    }
    // The last run may be longer than what is left; min() keeps the unsigned rest from wrapping.
    left -= std::min(left, count);
  }
  return in.position();
}

// Decodes into stored_ first, because a stored line may be longer than the caller's: at 1000
// pixels and 128 bytes per line, 125 bytes are passed on.
class PcxSource final : public LineSource {
 public:
  PcxSource(const Store& store, u64 at, const PcxHeader& h) : in_(store, at, store.size()), header_(h) {}

  bool next(u8* line) override {
    if (!pcx_decode_line(in_, std::span(stored_.data(), header_.bpl))) return false;
    const unsigned n = line_bytes(header_.width);
    std::copy_n(stored_.begin(), n, line);
    // Padding bits in the file may be set and would show as black past the right edge. A width of
    // 1001 keeps one bit of the last byte.
    if (header_.width % 8) line[n - 1] &= u8(0xFF << (8 - header_.width % 8));
    return true;
  }

 private:
  InBuffer in_;
  PcxHeader header_;
  // Large enough because select() refuses pages above 2560 pixels, and the line size check then
  // allows at most 320 bytes.
  std::array<u8, kMaxLineBytes + 4> stored_{};
};

// Writes the data behind a header that create_page() has already put in place. Each line is
// encoded by itself, so no run spans two lines.
class PcxSink final : public LineSink {
 public:
  PcxSink(Store& store, u64 header_at, const ImgParams& p)
      : store_(store), header_at_(header_at), params_(p), out_(store, header_at + kPcxHeaderSize) {}

  void put(const u8* line) override {
    run_.clear();
    pcx_encode_line(std::span(line, line_bytes(params_.width)), run_);
    out_.put(run_);
  }

  void finish(unsigned lines) override {
    // The buffered data goes out first, then the header is replaced by one with the real line
    // count.
    out_.flush();
    std::array<u8, kPcxHeaderSize> h{};
    put_pcx_header(h, params_, lines);
    store_.write_at(header_at_, h);
  }

 private:
  Store& store_;
  u64 header_at_;
  ImgParams params_;
  OutBuffer out_;
  std::vector<u8> run_;
};

// Serves both kinds of file: pages_ holds the offset of each page header, with the single entry 0
// for PCX. index() fills it for an opened file; a created one starts with no pages.
class PcxFile final : public Container {
 public:
  PcxFile(Store& store, bool dcx) : store_(store), dcx_(dcx) {}

  unsigned page_count() const override { return unsigned(pages_.size()); }
  u64 data_end() const override { return data_end_; }
  ImgParams initial_params() const override {
    ImgParams p{};
    p.compression = dcx_ ? COMP_PCX : COMP_PCX_FILE;
    return p;
  }

  // A bad header fails the opening of a PCX file. For DCX the page headers do not: a damaged page
  // is reported by select(), and the others stay readable.
  Status index() {
    if (!dcx_) {
      auto h = read_pcx_header(store_, 0);
      if (!h) return h.error();
      pages_.push_back(0);
      data_end_ = pcx_page_end(store_, kPcxHeaderSize, *h);
      return {};
    }
    std::array<u8, 4> sig{};
    if (!store_.read_exact(0, sig) || get_u32le(sig, 0) != kDcxSignature)
      return make_error(kErrDamaged, "dcx: signature missing");
    data_end_ = std::min<u64>(store_.size(), kDcxTableEnd);
    u64 last = 0;
    std::vector<u8> table(4 * kDcxTableEntries, 0);
    store_.read_at(4, table);  // a short table reads as zero entries
    // The last table entry is not taken as a page, which leaves room for the 0 that ends the list.
    for (unsigned i = 0; i < kDcxTableEntries - 1; ++i) {
      const u32 at = get_u32le(table, 4 * i);
      if (at == 0) break;
      pages_.push_back(at);
      // Table order need not be file order, so the highest offset is searched for.
      last = std::max<u64>(last, at);
    }
    // Tags may only follow the data of the page that lies last in the file.
    if (last != 0) {
      auto h = read_pcx_header(store_, last);
      // If that header cannot be read, the data is taken to end right behind it, or at the end of
      // the file if that comes first.
      data_end_ = std::max(data_end_, h ? pcx_page_end(store_, last + kPcxHeaderSize, *h)
                                        : std::min(store_.size(), last + kPcxHeaderSize));
    }
    return {};
  }

  Result<SelectedPage> select(unsigned page) override {
    const u64 at = dcx_ ? pages_.at(page) : 0;
    if (dcx_ && at < kDcxTableEnd) return make_error(kErrDamaged, "dcx: page offset inside the page table");
    auto h = read_pcx_header(store_, at);
    if (!h) return h.error();
    // Must come before the narrowing to u16 below, which would turn 65536 into 0.
    if (h->width > kMaxWidth) return make_error(kErrUnsupported, "pcx: page wider than 2560 pixels");
    SelectedPage s;
    s.params.width = u16(h->width);
    s.params.length = u16(h->lines);
    s.params.color_bits = h->bits;
    s.params.x_res = h->x_res;
    s.params.y_res = h->y_res;
    s.params.compression = COMP_PCX;
    // Such a page can still be selected and its params queried, but without a source it gives no
    // lines.
    if (h->bits > 1 || h->planes > 1)
      s.why_unreadable = "pcx: only 1-bit pages are read";
    else
      s.source = std::make_unique<PcxSource>(store_, at + kPcxHeaderSize, *h);
    return s;
  }

  Result<std::unique_ptr<LineSink>> create_page(const ImgParams& p) override {
    if (!dcx_ && !pages_.empty()) return make_error(kErrState, "pcx: the file already has its page");
    if (dcx_ && pages_.size() >= IMG_MAX_DCX_PAGES) return make_error(kErrState, "dcx: the file has 1023 pages");
    // DCX pages are appended at the end of the file, and never inside the table, even if the file
    // is shorter than that.
    const u64 at = dcx_ ? std::max(store_.size(), kDcxTableEnd) : 0;
    std::array<u8, kPcxHeaderSize> h{};
    // A placeholder with 0 lines; PcxSink::finish() writes the final header.
    put_pcx_header(h, p, 0);
    store_.write_at(at, h);
    if (dcx_) {
      std::array<u8, 4> e{};
      put_u32le(e, 0, u32(at));
      // pages_.size() is still the index of the new page here: the first page's offset goes to
      // byte 4, the second's to byte 8.
      store_.write_at(4 + 4 * pages_.size(), e);
    }
    pages_.push_back(at);
    return std::unique_ptr<LineSink>(new PcxSink(store_, at, p));
  }

 private:
  Store& store_;
  bool dcx_;
  std::vector<u64> pages_;
  u64 data_end_ = kPcxHeaderSize;
};

}  // namespace

Result<std::unique_ptr<Container>> open_pcx(Store& store) {
  auto f = std::make_unique<PcxFile>(store, false);
  if (auto r = f->index(); !r) return r.error();
  return std::unique_ptr<Container>(std::move(f));
}

Result<std::unique_ptr<Container>> open_dcx(Store& store) {
  auto f = std::make_unique<PcxFile>(store, true);
  if (auto r = f->index(); !r) return r.error();
  return std::unique_ptr<Container>(std::move(f));
}

// Writing a first header shows at once whether the store takes data; create_page() overwrites it
// at offset 0. index() is not run, so pages_ stays empty and the one page can still be added.
Result<std::unique_ptr<Container>> create_pcx(Store& store) {
  std::array<u8, kPcxHeaderSize> h{};
  h[0] = 0x0A;
  h[1] = 2;
  if (!store.write_at(0, h)) return make_error(kErrCreate, "pcx: cannot write the file header");
  return std::unique_ptr<Container>(new PcxFile(store, false));
}

Result<std::unique_ptr<Container>> create_dcx(Store& store) {
  // The zero entries mean no pages yet, and each later page finds the end mark already behind its
  // own entry.
  std::vector<u8> h(kDcxTableEnd, 0);
  put_u32le(h, 0, kDcxSignature);
  if (!store.write_at(0, h)) return make_error(kErrCreate, "dcx: cannot write the page table");
  return std::unique_ptr<Container>(new PcxFile(store, true));
}

}  // namespace brivon::imaging
