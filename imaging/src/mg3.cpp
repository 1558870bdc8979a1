// MG3 fax files: a start written by whoever made the file, pages of coded data, an end record.
#include <algorithm>
#include <array>

#include "container.h"
#include "fax_lines.h"

namespace brivon::imaging {
namespace {

constexpr size_t kHeaderSize = 64;
constexpr u32 kMaxPageBytes = 256000;
constexpr std::array<u8, 4> kPageMark{0x47, 0x33, 0x40, 0x00};  // "G3", u16 64
constexpr std::array<u8, 4> kEndMark{0x67, 0x40, 0x40, 0x00};   // 67 40, u16 64

struct Mg3Page {
  u64 header_at = 0;
  u32 bytes = 0;  // N
  u32 coding = 0;
  u32 resolution = 0;
};

bool is_end_record(std::span<const u8> b) { return std::equal(kEndMark.begin(), kEndMark.end(), b.begin()); }

struct Walk {
  std::vector<Mg3Page> pages;
  u64 end_record_at = 0;
};

// Finds the first page header behind offset 2 and walks the pages up to the end record.
Result<Walk> walk_pages(const Store& store, bool* no_page_header) {
  std::array<u8, 2> start{};
  if (!store.read_exact(0, start) || get_u16le(start, 0) != 10) return make_error(kErrDamaged, "mg3: not an MG3 file");
  InBuffer in(store, 2, store.size());
  u64 at = 0;
  size_t matched = 0;
  for (int c; matched < kPageMark.size() && (c = in.get()) >= 0;) {
    if (c == kPageMark[matched]) {
      ++matched;
    } else {
      matched = c == kPageMark[0] ? 1 : 0;
    }
  }
  if (matched < kPageMark.size()) {
    if (no_page_header) *no_page_header = true;
    return make_error(kErrDamaged, "mg3: no page header");
  }
  at = in.position() - kPageMark.size();

  Walk w;
  for (;;) {
    std::array<u8, kHeaderSize + 8> h{};
    if (!store.read_exact(at, std::span(h).first(kHeaderSize)))
      return make_error(kErrDamaged, "mg3: page header past end of file");
    if (is_end_record(h)) {
      w.end_record_at = at;
      return w;
    }
    if (!store.read_exact(at + kHeaderSize, std::span(h).subspan(kHeaderSize, 4)))
      return make_error(kErrDamaged, "mg3: page size past end of file");
    const u32 n = get_u32le(h, kHeaderSize);
    if (n > kMaxPageBytes) {
      at += kHeaderSize + 4;  // not a page: the next 64 bytes are taken as the next header
      continue;
    }
    if (!store.read_exact(at + kHeaderSize + 4, std::span(h).subspan(kHeaderSize + 4, 4)))
      return make_error(kErrDamaged, "mg3: page data past end of file");
    if (is_end_record(std::span(h).subspan(kHeaderSize + 4))) {
      w.end_record_at = at + kHeaderSize + 4;
      return w;
    }
    if (w.pages.size() >= kMaxLines) return make_error(kErrDamaged, "mg3: more than 65535 pages");
    w.pages.push_back({at, n, get_u32le(h, 20), get_u32le(h, 16)});
    at += kHeaderSize + 8 + u64(n);
  }
}

class Mg3File final : public Container {
 public:
  Mg3File(Store& store, Walk w, u64 write_at) : store_(store), pages_(std::move(w.pages)), write_at_(write_at) {}

  unsigned page_count() const override { return unsigned(pages_.size()); }
  u64 data_end() const override { return store_.size(); }
  bool carries_tags() const override { return false; }

  Result<SelectedPage> select(unsigned page) override {
    const Mg3Page& pg = pages_.at(page);
    SelectedPage s;
    codec::CodecParams cp;
    switch (pg.coding) {
      case 1: s.params.compression = COMP_MH; cp.scheme = codec::Scheme::kG3; break;
      case 2:
        s.params.compression = COMP_G3;
        s.params.flags = IMGF_2D;
        cp.scheme = codec::Scheme::kG3Lib2D;
        break;
      case 4: s.params.compression = COMP_G4; cp.scheme = codec::Scheme::kG4; break;
      default: return make_error(kErrDamaged, "mg3: unknown page coding");
    }
    s.params.width = 1728;
    s.params.color_bits = 1;
    s.params.fill_order = 2;
    s.params.x_res = 204;
    // The header's resolution word says standard (32) or fine (64).
    s.params.y_res = pg.resolution == 32 ? 98 : 196;
    s.length_known = false;
    s.has_lines = pg.bytes > 0;
    cp.width = 1728;
    cp.fill_order = 2;
    cp.start_eol = false;
    // All N bytes are coded data; reading ends where they do (or at the page end of the coding).
    s.source = make_fax_source(store_, {Strip{pg.header_at + kHeaderSize + 4, pg.bytes, 0}}, cp);
    return s;
  }

  Result<std::unique_ptr<LineSink>> create_page(const ImgParams& p) override {
    u32 coding = 0;
    codec::CodecParams cp;
    switch (p.compression) {
      case COMP_MH: coding = 1; cp.scheme = codec::Scheme::kG3; break;
      case COMP_G3:
        coding = (p.flags & IMGF_2D) ? 2 : 1;
        cp.scheme = coding == 2 ? codec::Scheme::kG3Lib2D : codec::Scheme::kG3;
        break;
      case COMP_G4: coding = 4; cp.scheme = codec::Scheme::kG4; break;
      default: return make_error(kErrParam, "mg3: pages are coded MH, G3 or G4");
    }
    // The pages carry no width; readers take 1728.
    if (p.width != 1728) return make_error(kErrParam, "mg3: pages are 1728 pixels wide");
    if (pages_.size() >= kMaxLines) return make_error(kErrState, "mg3: the file has 65535 pages");
    const u64 at = write_at_ != 0 ? write_at_ : store_.size();
    std::array<u8, kHeaderSize + 4> h{};
    h[0] = 0x47;
    h[1] = 0x33;
    put_u16le(h, 2, 64);
    put_u16le(h, 6, u16(pages_.size() + 1));
    put_u32le(h, 8, 64);
    put_u32le(h, 16, p.y_res <= 100 ? 32 : 64);
    put_u32le(h, 20, coding);
    put_u32le(h, kHeaderSize, 64);  // N, completed at the page end
    store_.write_at(at, h);
    pages_.push_back({at, 0, coding, p.y_res <= 100 ? 32u : 64u});
    const size_t index = pages_.size() - 1;

    cp.width = p.width;
    cp.fill_order = 2;  // MG3 data is least significant bit first
    cp.eol_align = (p.flags & IMGF_EOL_ALIGN) != 0;
    cp.start_eol = false;
    return make_fax_sink(store_, at + kHeaderSize + 4, cp, [this, at, index](unsigned, u64 end, u64 bytes) {
      std::array<u8, 4> word{};
      store_.write_at(end, word);  // u32 0 behind the data
      put_u32le(word, 0, u32(bytes));
      store_.write_at(at + kHeaderSize, word);
      std::array<u8, kHeaderSize> rec{};
      std::copy(kEndMark.begin(), kEndMark.end(), rec.begin());
      store_.write_at(end + 4, rec);
      write_at_ = end + 4;
      pages_[index].bytes = u32(bytes);
    });
  }

 private:
  Store& store_;
  std::vector<Mg3Page> pages_;
  u64 write_at_;  // the end record that the next page replaces; 0: at the end of the file
};

}  // namespace

Result<std::unique_ptr<Container>> open_mg3(Store& store, bool for_append) {
  bool no_page_header = false;
  auto w = walk_pages(store, for_append ? &no_page_header : nullptr);
  if (!w) {
    // A file prepared for pages but holding none yet takes its first page at its end.
    if (for_append && no_page_header) return std::unique_ptr<Container>(new Mg3File(store, Walk{}, 0));
    return w.error();
  }
  // New pages replace the end record, so that pages added by a later handle are found too.
  const u64 write_at = w->end_record_at;
  return std::unique_ptr<Container>(new Mg3File(store, std::move(*w), write_at));
}

}  // namespace brivon::imaging
