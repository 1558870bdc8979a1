/*
 * Builds one multi-page little-endian TIFF out of pages copied from other TIFF files and pages
 * drawn as bitmaps. Both add methods reduce their input to the same form, a list of entries with
 * little-endian values plus the strips, and finish() writes these out in the order they were
 * added. Entries that depend on the position in the output, such as strip offsets and page
 * numbers, are dropped on the way in and made new by finish(). text_page turns laid-out lines into
 * a Bitmap for add_page.
 */
#include "state/fax_image.h"

#include <algorithm>

#include "state/documents.h"

namespace brivon::emulator::state {
namespace {

constexpr int kErrImage = 1;

enum Tag : u16 {
  kNewSubfileType = 254,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kResolutionUnit = 296,
  kPageNumber = 297,
  kSoftware = 305,
};
enum Type : u16 { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

// Size of one value of a TIFF type, and the unit its bytes are swapped in.
u32 type_size(u16 type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    // 0 marks an unknown type, whose value length cannot be worked out; add_tiff_pages skips such
    // an entry.
    default: return 0;
  }
}
// A rational is two 4-byte numbers, so each half is swapped by itself; swapping all 8 bytes would
// exchange numerator and denominator.
u32 swap_unit(u16 type) { return type == 5 || type == 10 ? 4 : type_size(type); }

// Entries that point into the file or describe other structures are not carried over.
bool dropped_tag(u16 tag) {
  switch (tag) {
    case kNewSubfileType: case kStripOffsets: case kStripByteCounts: case kPageNumber:
    case 288: case 289:            // FreeOffsets, FreeByteCounts
    case 330:                      // SubIFDs
    case 513: case 514:            // JPEG interchange format
    case 32768:                    // the image library's annotation block (an offset)
    case 34665: case 34853:        // Exif and GPS IFDs
      return true;
    default:
      return false;
  }
}

// Values are stored low byte first, as finish() writes them. Any type but kShort takes 4 bytes per
// value, so the helper suits kShort and kLong.
FaxTiffBuilder::Entry number_entry(u16 tag, u16 type, std::initializer_list<u32> values) {
  FaxTiffBuilder::Entry e{tag, type, u32(values.size()), {}};
  for (u32 v : values) {
    if (type == kShort) {
      e.value.push_back(u8(v));
      e.value.push_back(u8(v >> 8));
    } else {
      for (int i = 0; i < 4; ++i) e.value.push_back(u8(v >> 8 * i));
    }
  }
  return e;
}

FaxTiffBuilder::Entry rational_entry(u16 tag, u32 num) {
  FaxTiffBuilder::Entry e{tag, kRational, 1, std::vector<u8>(8, 0)};
  put_u32le(e.value, 0, num);
  put_u32le(e.value, 4, 1);
  return e;
}

void put_bytes(std::vector<u8>& out, std::span<const u8> b) { out.insert(out.end(), b.begin(), b.end()); }
// TIFF wants offsets to be even, so a pad byte goes in before anything that is pointed to.
void align(std::vector<u8>& out) {
  if (out.size() % 2) out.push_back(0);
}
void put16(std::vector<u8>& out, u16 v) {
  out.push_back(u8(v));
  out.push_back(u8(v >> 8));
}
void put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(u8(v >> 8 * i));
}

}  // namespace

// The area is cut off at the right and bottom edges. The leftmost pixel is the top bit of its
// byte: column 10 is byte 1 with mask 0x20. bits must already hold stride * lines bytes.
void Bitmap::fill(u32 x, u32 y, u32 w, u32 h) {
  const u32 stride = (width + 7) / 8;
  for (u32 r = y; r < std::min(lines, y + h); ++r)
    for (u32 c = x; c < std::min(width, x + w); ++c) bits[size_t(r) * stride + c / 8] |= u8(0x80 >> (c % 8));
}

Bitmap text_page(const std::vector<std::string>& lines) {
  Bitmap page;
  constexpr u32 kLeft = 50, kCell = 12;
  for (size_t row = 0; row < lines.size() && row + 1 < kPageLines / kRowLines; ++row) {
    const u32 top = u32(row + 1) * kRowLines;
    for (size_t col = 0; col < lines[row].size(); ++col) {
      const u32 x = kLeft + u32(col) * kCell;
      if (x + kCell > page.width) break;
      const u8 c = u8(lines[row][col]);
      // A character is drawn as a solid block and not as a glyph. Column 0 starts at 50 and fills
      // pixels 51 to 59, which leaves a gap to the next cell.
      if (c > ' ') page.fill(x + 1, top + 3, kCell - 3, kRowLines - 5);
    }
  }
  return page;
}

// Pages gather in a local list and join pages_ only after the whole file has been read, so an
// error leaves the builder unchanged. The strips are copied, and f need not outlive the call.
Status FaxTiffBuilder::add_tiff_pages(std::span<const u8> f) {
  auto ifds = tiff_ifd_offsets(f);
  if (!ifds) return ifds.error();
  const bool big = f[0] == 'M';
  auto rd16 = [&](size_t at) { return big ? u16(f[at] << 8 | f[at + 1]) : get_u16le(f, at); };
  auto rd32 = [&](size_t at) {
    return big ? u32(f[at]) << 24 | u32(f[at + 1]) << 16 | u32(f[at + 2]) << 8 | f[at + 3] : get_u32le(f, at);
  };
  std::vector<Page> added;
  for (u32 ifd : *ifds) {
    Page page;
    std::vector<u32> offsets, counts;
    // Values and strips of a sound file lie inside it; overlapping ones must not multiply it.
    const u64 budget = 2 * u64(f.size()) + 4096;
    u64 taken = 0;
    const u32 n = rd16(ifd);
    // tiff_ifd_offsets has checked that all n entries lie inside the file, so their fields are
    // read without another test.
    for (u32 i = 0; i < n; ++i) {
      const size_t at = ifd + 2 + 12 * size_t(i);
      Entry e{rd16(at), rd16(at + 2), rd32(at + 4), {}};
      const u32 size = type_size(e.type);
      if (size == 0) continue;  // a type this writer does not know is left out
      const u64 bytes = u64(size) * e.count;
      if (bytes > f.size()) return make_error(kErrImage, "tiff: entry larger than the file");
      // A value of up to 4 bytes sits in the entry itself, at its last field; a longer one is
      // found through the offset there.
      const u64 from = bytes <= 4 ? at + 8 : rd32(at + 8);
      if (from + bytes > f.size()) return make_error(kErrImage, "tiff: entry value past the end of the file");
      if ((taken += bytes) > budget) return make_error(kErrImage, "tiff: entries larger than the file");
      e.value.assign(f.begin() + from, f.begin() + from + bytes);
      const u32 unit = swap_unit(e.type);
      // The output is little-endian, so multi-byte values from a big-endian file are turned round
      // here. Strip data is copied as it is.
      if (big && unit > 1)
        for (size_t v = 0; v + unit <= e.value.size(); v += unit) std::reverse(e.value.begin() + v, e.value.begin() + v + unit);
      // Tiles keep their image data outside the strips, so copying such a page by its strips would
      // lose the picture.
      if (e.tag == 322 || e.tag == 324) return make_error(kErrImage, "tiff: tiled pages are not copied");
      if (e.tag == kStripOffsets || e.tag == kStripByteCounts) {
        if (e.type != kShort && e.type != kLong) return make_error(kErrImage, "tiff: strip entry of a wrong type");
        auto& list = e.tag == kStripOffsets ? offsets : counts;
        // The lists must be filled before the entry is moved away or dropped below. After the swap
        // above, the values read as little-endian for either kind of file.
        for (u32 k = 0; k < e.count; ++k)
          list.push_back(e.type == kShort ? get_u16le(e.value, 2 * k) : get_u32le(e.value, 4 * k));
      }
      if (!dropped_tag(e.tag)) page.entries.push_back(std::move(e));
    }
    if (offsets.empty() || offsets.size() != counts.size())
      return make_error(kErrImage, "tiff: strips without their byte counts");
    for (size_t k = 0; k < offsets.size(); ++k) {
      if (u64(offsets[k]) + counts[k] > f.size()) return make_error(kErrImage, "tiff: strip past the end of the file");
      if ((taken += counts[k]) > budget) return make_error(kErrImage, "tiff: strips larger than the file");
      page.strips.emplace_back(f.begin() + offsets[k], f.begin() + offsets[k] + counts[k]);
    }
    added.push_back(std::move(page));
  }
  for (auto& p : added) pages_.push_back(std::move(p));
  return {};
}

// The whole bitmap becomes a single uncompressed strip, which is why rows per strip equals the
// line count. b.bits must therefore be packed as Bitmap::fill packs it, top bit first and each
// line starting on a new byte.
void FaxTiffBuilder::add_page(const Bitmap& b) {
  Page p;
  p.entries = {
      number_entry(kImageWidth, kLong, {b.width}),
      number_entry(kImageLength, kLong, {b.lines}),
      number_entry(kBitsPerSample, kShort, {1}),
      number_entry(kCompression, kShort, {1}),
      number_entry(kPhotometric, kShort, {0}),  // 0 is white
      number_entry(kFillOrder, kShort, {1}),
      number_entry(kSamplesPerPixel, kShort, {1}),
      number_entry(kRowsPerStrip, kLong, {b.lines}),
      rational_entry(kXResolution, 204),
      rational_entry(kYResolution, b.y_res),
      number_entry(kResolutionUnit, kShort, {2}),
  };
  static constexpr std::string_view kSoftwareName = "brivon-emulator";
  // The count of an ASCII value includes the closing zero byte, hence the + 1 and the
  // push_back(0).
  Entry sw{kSoftware, kAscii, u32(kSoftwareName.size() + 1), {}};
  sw.value.assign(kSoftwareName.begin(), kSoftwareName.end());
  sw.value.push_back(0);
  p.entries.push_back(std::move(sw));
  p.strips.push_back(b.bits);
  pages_.push_back(std::move(p));
}

// Each page is written as its strips, then its long values, then its IFD, so the offsets an IFD
// needs are known when it is written. The builder is not changed, so more pages can be added and
// finish() called again.
std::vector<u8> FaxTiffBuilder::finish() const {
  std::vector<u8> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  size_t link_at = 4;  // where the offset of the next IFD goes
  for (size_t i = 0; i < pages_.size(); ++i) {
    const Page& page = pages_[i];
    std::vector<u32> offsets, counts;
    for (const auto& s : page.strips) {
      // A 3-byte strip at 8 ends at 11, so the next one starts at 12; the byte count stays 3.
      align(out);
      offsets.push_back(u32(out.size()));
      counts.push_back(u32(s.size()));
      put_bytes(out, s);
    }
    std::vector<Entry> entries = page.entries;
    entries.push_back(number_entry(kNewSubfileType, kLong, {2}));
    // The page index counts from 0 and is followed by the total. The total is known only now, so
    // the entry cannot be made when a page is added.
    entries.push_back(number_entry(kPageNumber, kShort, {u32(i), u32(pages_.size())}));
    Entry so{kStripOffsets, kLong, u32(offsets.size()), {}};
    Entry sc{kStripByteCounts, kLong, u32(counts.size()), {}};
    for (size_t k = 0; k < offsets.size(); ++k) {
      put32(so.value, offsets[k]);
      put32(sc.value, counts[k]);
    }
    entries.push_back(std::move(so));
    entries.push_back(std::move(sc));
    // TIFF requires ascending tags. The stable sort keeps entries of one tag in their order of
    // arrival, and unique then keeps the first of them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag == b.tag; }),
                  entries.end());
    // Values that do not fit the entry go in front of the IFD.
    std::vector<u32> value_at(entries.size(), 0);
    for (size_t k = 0; k < entries.size(); ++k) {
      if (entries[k].value.size() <= 4) continue;
      align(out);
      value_at[k] = u32(out.size());
      put_bytes(out, entries[k].value);
    }
    align(out);
    // Fills in the link left open before: the header's offset for the first page, the end of the
    // previous IFD for later ones.
    put_u32le(out, link_at, u32(out.size()));
    put16(out, u16(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
      const Entry& e = entries[k];
      put16(out, e.tag);
      put16(out, e.type);
      put32(out, e.count);
      if (e.value.size() <= 4) {
        // Short values stand at the left of the 4-byte field: a kShort of 1 becomes 01 00 00 00.
        std::vector<u8> v = e.value;
        v.resize(4, 0);
        put_bytes(out, v);
      } else {
        put32(out, value_at[k]);
      }
    }
    // The 0 written here ends the chain unless another page follows and overwrites it.
    link_at = out.size();
    put32(out, 0);
  }
  return out;
}

}  // namespace brivon::emulator::state
