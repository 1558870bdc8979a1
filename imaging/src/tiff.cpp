// TIFF files: "II" (little-endian) or "MM" (big-endian) byte order, one IFD per page.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>

#include "container.h"
#include "fax_lines.h"

namespace brivon::imaging {
namespace {

// Field numbers of the IFD entries. NewSubfileType and Threshholding are written but not
// interpreted on reading; TileWidth and the legacy annotations are read but not written.
enum Tag : u16 {
  kNewSubfileType = 254,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kThreshholding = 263,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kT4Options = 292,
  kT6Options = 293,
  kResolutionUnit = 296,
  kSoftware = 305,
  kTileWidth = 322,
  kLegacyAnnotations = 32768,
};

// The field types this code writes or takes numbers and text from; type_size also knows the
// others, so that their extent in the file can be measured.
enum Type : u16 { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

// Room for the Software text, zero-filled behind it. It is part of the constant 112 in
// create_page: 2 (entry count) + 4 (link) + 16 (two rationals) + 90.
constexpr unsigned kSoftwareSize = 90;
constexpr unsigned kMaxStrips = 0xFFFF;

// Bytes per value, 0 for an unknown type. data() refuses such a field, while note_extent and
// find_legacy_block pass over it.
unsigned type_size(u16 type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// Decodes and encodes the TIFF structure in the file's own byte order. The contents of the legacy
// annotation block bypass it, being little-endian in both kinds of file.
struct ByteOrder {
  bool big = false;
  u16 get16(std::span<const u8> b, size_t at) const { return big ? get_u16be(b, at) : get_u16le(b, at); }
  u32 get32(std::span<const u8> b, size_t at) const { return big ? get_u32be(b, at) : get_u32le(b, at); }
  void put16(std::span<u8> b, size_t at, u16 v) const { big ? put_u16be(b, at, v) : put_u16le(b, at, v); }
  void put32(std::span<u8> b, size_t at, u32 v) const { big ? put_u32be(b, at, v) : put_u32le(b, at, v); }
};

// One IFD entry. `value` stays as raw file bytes because type and count decide whether it holds
// the values themselves or their offset, and a short sits in its first two bytes.
struct Entry {
  u16 tag = 0;
  u16 type = 0;
  u32 count = 0;
  std::array<u8, 4> value{};
};

// Reads and appends pages through a list of IFD offsets. Either index (existing file) or
// write_header (new file) has to succeed before pages are used. select reads the page's IFD again
// at each call, while create_page appends a complete IFD, links it to the chain and leaves the
// line and byte counts to be patched when the page is finished.
class TiffFile final : public Container {
 public:
  TiffFile(Store& store, bool big, Flavor flavor) : store_(store), flavor_(flavor) { order_.big = big; }

  unsigned page_count() const override { return unsigned(ifds_.size()); }
  u64 data_end() const override { return data_end_; }
  std::optional<LegacyBlock> legacy_block() const override { return legacy_; }

  // Walks the IFD chain from the header: every IFD inside the file, none visited twice.
  Status index() {
    std::array<u8, 8> h{};
    if (!store_.read_exact(0, h)) return make_error(kErrDamaged, "tiff: file header past end of file");
    if (!((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M')))
      return make_error(kErrDamaged, "tiff: byte-order mark missing");
    order_.big = h[0] == 'M';
    if (order_.get16(h, 2) != 42) return make_error(kErrDamaged, "tiff: version number is not 42");
    // With an empty chain the header's own offset field stays the link, so the first page added is
    // entered there.
    link_at_ = 4;
    data_end_ = 8;
    std::set<u64> seen;
    for (u64 at = order_.get32(h, 4); at != 0;) {
      // Offsets 1 to 7 would fall inside the header; 0 has already ended the loop as the normal
      // end of the chain.
      if (at < 8 || at + 2 > store_.size()) return make_error(kErrDamaged, "tiff: IFD offset past end of file");
      if (!seen.insert(at).second) return make_error(kErrDamaged, "tiff: IFD chain loops");
      if (ifds_.size() >= kMaxLines) return make_error(kErrDamaged, "tiff: more than 65535 pages");
      auto entries = read_ifd(at);
      if (!entries) return entries.error();
      // The first page's IFD alone is searched for the legacy block.
      if (ifds_.empty()) find_legacy_block(*entries);
      note_extent(*entries);
      ifds_.push_back(at);
      // An IFD at 8 with 16 entries has its link at 8 + 2 + 192 = 202 and ends at 206. After the
      // last IFD this names the zero link that create_page overwrites.
      link_at_ = at + 2 + 12 * u64(entries->size());
      data_end_ = std::max(data_end_, link_at_ + 4);
      std::array<u8, 4> next{};
      if (!store_.read_exact(link_at_, next)) return make_error(kErrDamaged, "tiff: IFD runs past end of file");
      at = order_.get32(next, 0);
    }
    return {};
  }

  Status write_header() {
    std::array<u8, 8> h{};
    h[0] = h[1] = order_.big ? 'M' : 'I';
    order_.put16(h, 2, 42);
    // The first page follows the 8-byte header directly, and create_page stores the same offset
    // again when it links that page.
    order_.put32(h, 4, 8);
    if (!store_.write_at(0, h)) return make_error(kErrCreate, "tiff: cannot write the file header");
    link_at_ = 4;
    return {};
  }

  // Returns three kinds of result: an error for damaged fields or sizes beyond the limits, a page
  // with parameters and a reason why it cannot be read, or a page with a line source. `page` must
  // be below page_count(); ifds_.at throws otherwise.
  Result<SelectedPage> select(unsigned page) override {
    auto entries = read_ifd(ifds_.at(page));
    if (!entries) return entries.error();

    // These start values stand for absent fields: 1 bit, 1 sample, uncompressed, normal fill
    // order. A rows_per_strip of 0 later means one strip for the whole page.
    u32 width = 0, length = 0, bits = 1, compression = 1, photometric = 0, fill = 1, samples = 1;
    u32 rows_per_strip = 0, t4 = 0, t6 = 0, unit = 0, x_res = 0, y_res = 0;
    std::vector<u32> offsets, counts;
    bool have_counts = false, tiled = false;
    std::string software;
    // Each IFD stands alone: a field it lacks has the TIFF default.
    for (const Entry& e : *entries) {
      Status st;
      switch (e.tag) {
        case kImageWidth: st = first_number(e, width); break;
        case kImageLength: st = first_number(e, length); break;
        case kBitsPerSample: st = first_number(e, bits); break;
        case kCompression: st = first_number(e, compression); break;
        case kPhotometric: st = first_number(e, photometric); break;
        case kFillOrder: st = first_number(e, fill); break;
        case kSamplesPerPixel: st = first_number(e, samples); break;
        case kRowsPerStrip: st = first_number(e, rows_per_strip); break;
        case kT4Options: st = first_number(e, t4); break;
        case kT6Options: st = first_number(e, t6); break;
        // Fields that only describe the page: a damaged one is left out, not the page.
        case kResolutionUnit: (void)first_number(e, unit); break;
        // The number is the value taken when the rational's denominator is 0; a field that is
        // missing or damaged leaves 0.
        case kXResolution: (void)resolution(e, 204, x_res); break;
        case kYResolution: (void)resolution(e, 196, y_res); break;
        case kStripOffsets: st = numbers(e, kMaxStrips, offsets); break;
        case kStripByteCounts:
          have_counts = true;
          st = numbers(e, kMaxStrips, counts);
          break;
        case kSoftware: software = text_prefix(e, 256); break;
        case kTileWidth: tiled = true; break;
        default: break;
      }
      if (!st) return st.error();
    }

    if (width == 0) return make_error(kErrDamaged, "tiff: page width 0");
    if (width > kMaxWidth) return make_error(kErrUnsupported, "tiff: page wider than 2560 pixels");
    if (length > kMaxLines) return make_error(kErrUnsupported, "tiff: page longer than 65535 lines");
    SelectedPage s;
    ImgParams& p = s.params;
    p.width = u16(width);
    p.length = u16(length);
    p.color_bits = u16(bits);
    p.compression = u16(compression);
    p.fill_order = fill == 2 ? 2 : 1;
    p.x_res = u16(std::min<u32>(x_res, 0xFFFF));
    p.y_res = u16(std::min<u32>(y_res, 0xFFFF));
    p.flags = u16(t4 & 7);  // T4Options bits 0-2: 2-D, uncompressed mode, fill bits
    p.t6_options = u16(t6);
    p.res_unit = u16(unit);
    // A page without lines is returned with its parameters and no source, before any strip field
    // is required.
    if (length == 0) return s;

    // Tested before the strip fields, since tiled pages normally carry tile offsets instead and
    // would otherwise be reported as damaged.
    if (tiled) return unreadable(std::move(s), "tiff: tiled pages are not read");
    if (offsets.empty()) return make_error(kErrDamaged, "tiff: StripOffsets missing");
    if (have_counts && counts.size() != offsets.size())
      return make_error(kErrDamaged, "tiff: StripByteCounts and StripOffsets counts differ");
    // A single strip without a byte count can run to the end of the file; with several there is
    // nothing to tell how long each one is.
    if (!have_counts && offsets.size() > 1) return make_error(kErrDamaged, "tiff: StripByteCounts missing");

    std::vector<Strip> strips;
    const u32 per_strip = rows_per_strip == 0 || rows_per_strip >= length ? length : rows_per_strip;
    for (size_t i = 0; i < offsets.size() && u64(i) * per_strip < length; ++i) {
      if (offsets[i] > store_.size()) return make_error(kErrDamaged, "tiff: strip starts past end of file");
      Strip st;
      st.at = offsets[i];
      const u64 room = store_.size() - st.at;
      // A strip cut short by the end of the file reads as far as it goes; a byte count of 0 (a
      // page whose writer never finished it) runs to the end of the file.
      st.bytes = have_counts && counts[i] != 0 ? std::min<u64>(counts[i], room) : room;
      st.lines = unsigned(std::min<u64>(per_strip, length - u64(i) * per_strip));
      strips.push_back(st);
    }

    // A page of another depth is not damage: its parameters are still delivered, with the reason
    // and without a source.
    if (bits != 1 || samples != 1) return unreadable(std::move(s), "tiff: only 1-bit pages are read");
    const bool invert = photometric == 1;  // black is zero
    if (compression == COMP_NONE) {
      s.source = make_plain_source(store_, std::move(strips), width, invert, fill == 2);
      return s;
    }
    codec::CodecParams cp;
    cp.width = width;
    cp.fill_order = p.fill_order;
    // Bit 2 of T4Options: fill bits precede each EOL so that it ends on a byte boundary.
    cp.eol_align = (t4 & 4) != 0;
    switch (compression) {
      case COMP_MH: cp.scheme = codec::Scheme::kMH; break;
      case COMP_G3:
        // 2-D G3 of this library's writer has no tag bits; everyone else's follows T.4.
        if (!(t4 & 1))
          cp.scheme = codec::Scheme::kG3;
        else if (software == kSoftware32 || software == kSoftware16)
          cp.scheme = codec::Scheme::kG3Lib2D;
        else
          cp.scheme = codec::Scheme::kG3Std2D;
        break;
      case COMP_G4: cp.scheme = codec::Scheme::kG4; break;
      default: return unreadable(std::move(s), "tiff: compression not supported");
    }
    // Strips are coded independently, so the page is one continuous G4 stream just when it has a
    // single strip.
    if (compression == COMP_G4 && strips.size() == 1)
      s.coded_g4 = CodedG4{strips[0].at, strips[0].bytes, p.fill_order, invert};
    s.source = make_fax_source(store_, std::move(strips), cp, invert);
    return s;
  }

  // Appends the page in the order IFD, link, two rationals, Software text, coded data. All but the
  // data has a fixed size, so the data offset is known before any line is coded. With 16 entries
  // the link is 194 bytes and the data 304 bytes behind the start of the page; with 17 they are at
  // 206 and 316.
  Result<std::unique_ptr<LineSink>> create_page(const ImgParams& p) override {
    const unsigned comp = p.compression;
    if (comp < COMP_NONE || comp > COMP_G4) return make_error(kErrParam, "tiff: compression must be 1 to 4");
    const u64 a = store_.size();
    // G3 and G4 pages have one more entry, T4Options or T6Options.
    const unsigned n = comp >= COMP_G3 ? 17 : 16;
    const u64 link = a + 2 + 12 * n;
    const u64 data_at = a + 112 + 12 * n;
    // Uncompressed lines are written most significant bit first, whatever the caller's fill order.
    const u16 fill = comp != COMP_NONE && p.fill_order == 2 ? 2 : 1;

    std::vector<u8> b(size_t(data_at - a), 0);
    order_.put16(b, 0, u16(n));
    size_t at = 2;
    // Appends one 12-byte entry. Calls must stay in ascending tag order, as TIFF requires, and `n`
    // must match their number or the link would land in the wrong place.
    auto entry = [&](u16 tag, u16 type, u32 count, u32 value) {
      order_.put16(b, at, tag);
      order_.put16(b, at + 2, type);
      order_.put32(b, at + 4, count);
      if (type == kShort)
        order_.put16(b, at + 8, u16(value));  // the first half of the value word in file order
      else
        order_.put32(b, at + 8, value);
      at += 12;
    };
    entry(kNewSubfileType, kLong, 1, 0);
    entry(kImageWidth, kLong, 1, p.width);
    entry(kImageLength, kLong, 1, p.length);
    entry(kBitsPerSample, kShort, 1, 1);
    entry(kCompression, kShort, 1, comp);
    entry(kPhotometric, kShort, 1, 0);
    entry(kThreshholding, kShort, 1, 1);
    entry(kFillOrder, kShort, 1, fill);
    // Entry positions count from 0: ImageLength is 2, RowsPerStrip 10 and StripByteCounts 11. The
    // finisher below patches them by position, so an entry inserted ahead of them shifts its
    // offsets.
    entry(kStripOffsets, kLong, 1, u32(data_at));
    entry(kSamplesPerPixel, kShort, 1, 1);
    // RowsPerStrip and StripByteCounts stay 0 until the page is finished. select reads these zeros
    // as one strip for the whole page, running to the end of the file.
    entry(kRowsPerStrip, kLong, 1, 0);
    entry(kStripByteCounts, kLong, 1, 0);
    entry(kXResolution, kRational, 1, u32(link + 4));
    entry(kYResolution, kRational, 1, u32(link + 12));
    // The optional entry comes behind the patched ones, so their positions are the same for every
    // compression.
    if (comp == COMP_G3) entry(kT4Options, kLong, 1, p.flags & 7u);
    if (comp == COMP_G4) entry(kT6Options, kLong, 1, p.t6_options);
    entry(kResolutionUnit, kShort, 1, p.res_unit);
    entry(kSoftware, kAscii, kSoftwareSize, u32(link + 20));
    order_.put32(b, size_t(link - a), 0);
    order_.put32(b, size_t(link - a) + 4, p.x_res);
    order_.put32(b, size_t(link - a) + 8, 1);
    order_.put32(b, size_t(link - a) + 12, p.y_res);
    order_.put32(b, size_t(link - a) + 16, 1);
    const char* software = software_text(flavor_);
    // The buffer ends 90 bytes after this position, so the text must be shorter than that to fit
    // with its terminating zero.
    std::memcpy(&b[size_t(link - a) + 20], software, std::strlen(software));
    store_.write_at(a, b);

    std::array<u8, 4> w{};
    order_.put32(w, 0, u32(a));
    // The link is set after the IFD has been written, so the chain does not lead to bytes that are
    // not there yet.
    store_.write_at(link_at_, w);
    link_at_ = link;
    ifds_.push_back(a);

    // Called with the final line and byte counts. It holds `this` and the page's offset, so the
    // TiffFile must outlive the sink. For a page at 8 the ImageLength value is at 8 + 2 + 24 + 8 =
    // 42.
    PageFinisher finish = [this, a](unsigned lines, u64, u64 bytes) {
      std::array<u8, 4> v{};
      order_.put32(v, 0, lines);
      store_.write_at(a + 2 + 12 * 2 + 8, v);   // ImageLength
      store_.write_at(a + 2 + 12 * 10 + 8, v);  // RowsPerStrip
      order_.put32(v, 0, u32(bytes));
      store_.write_at(a + 2 + 12 * 11 + 8, v);  // StripByteCounts
    };
    if (comp == COMP_NONE) return make_plain_sink(store_, data_at, p.width, std::move(finish));
    codec::CodecParams cp;
    cp.width = p.width;
    cp.fill_order = fill;
    cp.eol_align = (p.flags & IMGF_EOL_ALIGN) != 0;
    // 2-D G3 is written in the library's own form, which select recognises again by the Software
    // text.
    cp.scheme = comp == COMP_MH   ? codec::Scheme::kMH
                : comp == COMP_G4 ? codec::Scheme::kG4
                : (p.flags & IMGF_2D) ? codec::Scheme::kG3Lib2D
                                      : codec::Scheme::kG3;
    return make_fax_sink(store_, data_at, cp, std::move(finish));
  }

 private:
  // Keeps the parameters already filled in, so that a caller can still describe the page.
  static Result<SelectedPage> unreadable(SelectedPage s, const char* why) {
    s.why_unreadable = why;
    return s;
  }

  Result<std::vector<Entry>> read_ifd(u64 at) const {
    std::array<u8, 2> c{};
    if (!store_.read_exact(at, c)) return make_error(kErrDamaged, "tiff: IFD offset past end of file");
    const unsigned n = order_.get16(c, 0);
    // Checked before the entries are allocated and read; the extra 4 bytes are the link to the
    // next IFD, which has to be present too.
    if (at + 2 + 12 * u64(n) + 4 > store_.size()) return make_error(kErrDamaged, "tiff: IFD runs past end of file");
    std::vector<u8> b(12 * size_t(n));
    if (!store_.read_exact(at + 2, b)) return make_error(kErrDamaged, "tiff: IFD runs past end of file");
    std::vector<Entry> entries(n);
    for (unsigned i = 0; i < n; ++i) {
      Entry& e = entries[i];
      e.tag = order_.get16(b, 12 * i);
      e.type = order_.get16(b, 12 * i + 2);
      e.count = order_.get32(b, 12 * i + 4);
      std::copy_n(b.begin() + 12 * i + 8, 4, e.value.begin());
    }
    return entries;
  }

  // The bytes of an entry's values: in the value word when they fit, else at its offset.
  Result<std::vector<u8>> data(const Entry& e, u32 max_count) const {
    const unsigned size = type_size(e.type);
    if (size == 0) return make_error(kErrDamaged, "tiff: field of unknown type");
    // Together with the check against the file size below, this bounds the allocation. The product
    // is formed in 64 bits, as a 32-bit count times 8 could overflow.
    if (e.count > max_count) return make_error(kErrDamaged, "tiff: field has too many values");
    const u64 total = u64(size) * e.count;
    // Two shorts (4 bytes) are in the value word itself; three (6 bytes) are elsewhere and the
    // word is their offset.
    if (total <= 4) return std::vector<u8>(e.value.begin(), e.value.begin() + ptrdiff_t(total));
    const u64 at = order_.get32(e.value, 0);
    if (at + total > store_.size()) return make_error(kErrDamaged, "tiff: field values past end of file");
    std::vector<u8> out(static_cast<size_t>(total));
    if (!store_.read_exact(at, out)) return make_error(kErrDamaged, "tiff: field values past end of file");
    return out;
  }

  // The start of an ASCII field, up to its first NUL; empty when it cannot be read.
  std::string text_prefix(const Entry& e, u32 max_bytes) const {
    if (e.type != kAscii) return {};
    std::vector<u8> b(std::min(e.count, max_bytes));
    // Where the text lies depends on the field's full count, not on the capped length, so the
    // uncapped count is tested.
    if (e.count <= 4)
      std::copy_n(e.value.begin(), b.size(), b.begin());
    else if (!store_.read_exact(order_.get32(e.value, 0), b))
      return {};
    return std::string(b.begin(), std::find(b.begin(), b.end(), 0));
  }

  // Widens byte, short and long values to 32 bits. `out` is replaced on success and left alone on
  // an error, and a count of 0 gives an empty list.
  Status numbers(const Entry& e, u32 max_count, std::vector<u32>& out) const {
    if (e.type != kByte && e.type != kShort && e.type != kLong)
      return make_error(kErrDamaged, "tiff: numeric field of the wrong type");
    auto d = data(e, max_count);
    if (!d) return d.error();
    const unsigned size = type_size(e.type);
    out.resize(e.count);
    for (u32 i = 0; i < e.count; ++i)
      out[i] = size == 1 ? (*d)[i] : size == 2 ? order_.get16(*d, 2 * i) : order_.get32(*d, 4 * i);
    return {};
  }

  // Reads the whole field and keeps its first value, so BitsPerSample 8, 8, 8 gives 8. A field
  // without values is an error, since there would be nothing to return.
  Status first_number(const Entry& e, u32& out) const {
    std::vector<u32> v;
    if (auto st = numbers(e, 0xFFFF, v); !st) return st;
    if (v.empty()) return make_error(kErrDamaged, "tiff: numeric field without a value");
    out = v[0];
    return {};
  }

  Status resolution(const Entry& e, u32 if_zero, u32& out) const {
    if (e.type != kRational || e.count < 1) return make_error(kErrDamaged, "tiff: resolution is not a rational");
    // Limited to one value so that a field with more is accepted and its further values are not
    // read.
    Entry one = e;
    one.count = 1;
    auto d = data(one, 1);
    if (!d) return d.error();
    const u32 num = order_.get32(*d, 0), den = order_.get32(*d, 4);
    // Whole-number division: 20000/100 gives 200, and 407/2 gives 203.
    out = den == 0 ? if_zero : num / den;
    return {};
  }

  // The legacy annotation block counts only when the field's count less its first word is 4.
  void find_legacy_block(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      // Up to 4 bytes would lie in the value word, leaving no offset to follow; such an entry is
      // skipped and the search goes on.
      if (e.tag != kLegacyAnnotations || type_size(e.type) == 0 || u64(type_size(e.type)) * e.count <= 4) continue;
      const u64 at = order_.get32(e.value, 0);
      std::array<u8, 7> head{};
      if (!store_.read_exact(at, head)) return;
      const u32 l = get_u32le(head, 0);
      if (u32(e.count - l) != 4) return;
      // The count word follows a 7-byte head and as many 45-byte records as the word at offset 5
      // says. For 2 records it is at 97 and the entries start at 99, counted from the block's
      // start.
      const u64 count_at = at + 7 + 45 * u64(get_u16le(head, 5));
      std::array<u8, 2> c{};
      if (!store_.read_exact(count_at, c)) return;
      legacy_ = LegacyBlock{count_at + 2, get_u16le(c, 0)};
      // Clipped to the file size, so a field that claims more than the file holds still moves the
      // end of the data.
      data_end_ = std::max(data_end_, std::min(store_.size(), at + u64(type_size(e.type)) * e.count));
      return;
    }
  }

  // Values kept outside the IFD and the strips belong to the image data.
  void note_extent(const std::vector<Entry>& entries) {
    std::vector<u32> offsets, counts;
    for (const Entry& e : entries) {
      const u64 total = u64(type_size(e.type)) * e.count;
      if (total > 4) {
        const u64 at = order_.get32(e.value, 0);
        // A field reaching past the end of the file is left out here without an error; opening
        // goes on, and select reports it if the page depends on it.
        if (at + total <= store_.size()) data_end_ = std::max(data_end_, at + total);
      }
      if (e.tag == kStripOffsets && !numbers(e, kMaxStrips, offsets)) offsets.clear();
      if (e.tag == kStripByteCounts && !numbers(e, kMaxStrips, counts)) counts.clear();
    }
    // Stops at the shorter list, so strips without a byte count do not extend the data. The result
    // is the limit TagArea::find takes as data_end: a tag area starting before it is rejected.
    for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
      data_end_ = std::max(data_end_, std::min(store_.size(), u64(offsets[i]) + counts[i]));
  }

  // Not owned; the store has to outlive this object.
  Store& store_;
  Flavor flavor_;
  ByteOrder order_;
  // IFD offsets in chain order; the index is the page number.
  std::vector<u64> ifds_;
  u64 link_at_ = 4;  // where the next page's IFD offset goes
  u64 data_end_ = 8;
  std::optional<LegacyBlock> legacy_;
};

}  // namespace

Result<std::unique_ptr<Container>> open_tiff(Store& store, Flavor flavor) {
  // The byte order given here does not matter: index() sets it from the file's first two bytes.
  auto f = std::make_unique<TiffFile>(store, false, flavor);
  if (auto r = f->index(); !r) return r.error();
  return std::unique_ptr<Container>(std::move(f));
}

Result<std::unique_ptr<Container>> create_tiff(Store& store, bool big_endian, Flavor flavor) {
  auto f = std::make_unique<TiffFile>(store, big_endian, flavor);
  if (auto r = f->write_header(); !r) return r.error();
  return std::unique_ptr<Container>(std::move(f));
}

}  // namespace brivon::imaging
