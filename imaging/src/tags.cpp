/*
 * Packs tags into fixed 349-byte records and keeps them in an area at the end of a store: a 16-bit
 * count, a run of slots, then an 8-byte trailer holding the area's offset. A slot whose id is 0 is
 * free, so removing a tag zeroes its slot and moves nothing. find or legacy sets up the area, and
 * create starts one when there is none. get, set and remove locate their slot through slot_of,
 * while next walks the slots with a position kept between calls.
 */
#include "tags.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brivon::imaging {
namespace {

constexpr std::array<u8, 4> kTrailerMark{0x54, 0x41, 0x47, 0x2A};  // "TAG*"
// The text length is the last word of this head (bytes 17 and 18); the text follows directly.
constexpr size_t kLegacyHeadSize = 19;

}  // namespace

void put_tag(std::span<u8> b, const ImgTag& t) {
  put_u32le(b, 0, t.kind);
  put_u32le(b, 4, t.id);
  std::memcpy(&b[8], t.reserved1, 8);
  put_u32le(b, 16, t.selector);
  std::memcpy(&b[20], t.reserved2, 4);
  put_u32le(b, 24, u32(t.x));
  put_u32le(b, 28, u32(t.y));
  put_u32le(b, 32, t.coord3);
  put_u32le(b, 36, t.coord4);
  put_u32le(b, 40, t.font_size);
  std::memcpy(&b[44], t.text, sizeof t.text);
  std::memcpy(&b[301], t.font_name, sizeof t.font_name);
}

ImgTag get_tag(std::span<const u8> b) {
  ImgTag t{};
  t.kind = get_u32le(b, 0);
  t.id = get_u32le(b, 4);
  std::memcpy(t.reserved1, &b[8], 8);
  t.selector = get_u32le(b, 16);
  std::memcpy(t.reserved2, &b[20], 4);
  t.x = get_i32le(b, 24);
  t.y = get_i32le(b, 28);
  t.coord3 = get_u32le(b, 32);
  t.coord4 = get_u32le(b, 36);
  t.font_size = get_u32le(b, 40);
  std::memcpy(t.text, &b[44], sizeof t.text);
  std::memcpy(t.font_name, &b[301], sizeof t.font_name);
  return t;
}

// A missing or rejected trailer gives an empty area, not an error; create then starts a new area
// at the end of the store.
TagArea TagArea::find(const Store& store, u64 data_end) {
  TagArea a;
  const u64 size = store.size();
  std::array<u8, kTrailerSize> tr{};
  if (size < kTrailerSize || !store.read_exact(size - kTrailerSize, tr)) return a;
  if (!std::equal(kTrailerMark.begin(), kTrailerMark.end(), tr.begin())) return a;
  const u64 at = get_u32le(tr, 4);
  if (at < data_end || at + 2 + kTrailerSize > size) return a;
  std::array<u8, 2> c{};
  if (!store.read_exact(at, c)) return a;
  const unsigned count = get_u16le(c, 0);
  // The division avoids multiplying an unchecked count. With 700 bytes between count and trailer
  // there are 2 slots, so a count of 3 is rejected.
  if (count > (size - kTrailerSize - at - 2) / kTagSize) return a;  // more records than slots
  a.area_ = at;
  a.count_ = count;
  return a;
}

TagArea TagArea::legacy(const LegacyBlock& block) {
  TagArea a;
  a.legacy_ = block;
  return a;
}

u64 TagArea::slots_end(const Store& store) const {
  // Slots lie between the count and the trailer; a partial slot at the end is not one.
  if (store.size() < *area_ + 2 + kTrailerSize) return *area_ + 2;
  // An area at 1000 with one slot has that slot at 1002 and its trailer at 1351, in a store of
  // 1359 bytes: room is 349 and the result is 1351.
  const u64 room = store.size() - kTrailerSize - (*area_ + 2);
  return *area_ + 2 + room / kTagSize * kTagSize;
}

bool TagArea::write_count(Store& store) {
  std::array<u8, 2> c{};
  put_u16le(c, 0, u16(count_));
  return store.write_at(*area_, c);
}

// Fills a free slot if there is one, otherwise writes the record over the old trailer and puts a
// new trailer behind it. The count word has 16 bits, hence the limit of 65535 tags. The new id is
// handed back in `tag`.
bool TagArea::create(Store& store, ImgTag& tag) {
  if (legacy_ || !store.writable() || tag.kind > kMaxTagKind || count_ >= 0xFFFF) return false;
  bool fresh = false;
  if (!area_) {
    area_ = store.size();
    count_ = 0;
    if (!write_count(store)) {
      // Without its count word the area does not exist, so a later call starts again from the end
      // of the store.
      area_.reset();
      return false;
    }
    fresh = true;
  }
  std::optional<u64> chosen;
  u32 next_id = 1;
  u64 behind = *area_ + 2;
  if (!fresh) {
    const u64 end = slots_end(store);
    std::array<u8, 8> head{};
    for (u64 at = *area_ + 2; at < end; at += kTagSize) {
      if (!store.read_exact(at, head)) break;
      const u32 id = get_u32le(head, 4);
      if (id == 0) chosen = at;  // the last free slot wins
      // One above the highest id present: ids 1 and 4 give 5. Skipping 0xFFFFFFFF keeps the sum
      // from wrapping to 0, the mark of a free slot.
      if (id >= next_id && id != 0xFFFFFFFF) next_id = id + 1;
      behind = at + kTagSize;
    }
  }
  tag.id = next_id;
  std::array<u8, kTagSize> rec{};
  put_tag(rec, tag);
  const u64 at = chosen.value_or(behind);
  if (!store.write_at(at, rec)) return false;
  ++count_;
  write_count(store);
  if (!chosen) {
    std::array<u8, kTrailerSize> tr{};
    std::copy(kTrailerMark.begin(), kTrailerMark.end(), tr.begin());
    // Readers find the area through this offset, which names the count word and not the first
    // slot.
    put_u32le(tr, 4, u32(*area_));
    store.write_at(at + kTagSize, tr);
  }
  return true;
}

std::optional<u64> TagArea::slot_of(const Store& store, u32 id) const {
  if (legacy_ || !area_ || id == 0) return std::nullopt;
  const u64 end = slots_end(store);
  std::array<u8, 8> head{};
  unsigned seen = 0;
  // Free slots do not add to `seen`, so the walk passes gaps and still stops once count_ live tags
  // have been looked at.
  for (u64 at = *area_ + 2; at < end && seen < count_; at += kTagSize) {
    if (!store.read_exact(at, head)) return std::nullopt;
    const u32 slot_id = get_u32le(head, 4);
    if (slot_id == 0) continue;
    ++seen;
    if (slot_id == id) return at;
  }
  return std::nullopt;
}

bool TagArea::remove(Store& store, u32 id) {
  if (!store.writable()) return false;
  const auto at = slot_of(store, id);
  if (!at) return false;
  std::array<u8, kTagSize> zero{};
  store.write_at(*at, zero);
  --count_;
  write_count(store);
  return true;
}

bool TagArea::get(const Store& store, u32 id, ImgTag& out) const {
  const auto at = slot_of(store, id);
  std::array<u8, kTagSize> rec{};
  if (!at || !store.read_exact(*at, rec)) return false;
  out = get_tag(rec);
  return true;
}

bool TagArea::set(Store& store, u32 id, const ImgTag& tag) {
  if (!store.writable()) return false;
  const auto at = slot_of(store, id);
  if (!at) return false;
  std::array<u8, kTagSize> rec{};
  put_tag(rec, tag);
  return store.write_at(*at, rec);
}

// Restarts unless continue_enum is set. The selector filters slots, with -1 matching any tag;
// legacy entries are returned whatever the selector.
bool TagArea::next(const Store& store, i32 selector, bool continue_enum, ImgTag& out) {
  if (!continue_enum) {
    enum_index_ = 0;
    enum_at_ = legacy_ ? legacy_->entries_at : area_ ? *area_ + 2 : 0;
  }
  if (legacy_) {
    if (enum_index_ >= legacy_->count) return false;
    std::array<u8, kLegacyHeadSize> head{};
    if (!store.read_exact(enum_at_, head)) return false;
    const unsigned len = get_u16le(head, 17);
    ImgTag t{};
    t.kind = 1;
    t.id = enum_index_;
    t.x = get_u16le(head, 9);
    t.y = get_u16le(head, 11);
    t.coord3 = get_u16le(head, 13);
    t.coord4 = get_u16le(head, 15);
    t.font_size = 12;
    std::memcpy(t.font_name, "Courier", 8);
    // Text is cut to leave room for the terminating zero that ImgTag t{} supplies. The position
    // below still advances by the full length, or the next head would be read from the middle of
    // this text.
    const size_t keep = std::min<size_t>(len, sizeof t.text - 1);
    if (!store.read_exact(enum_at_ + kLegacyHeadSize, std::span(reinterpret_cast<u8*>(t.text), keep))) return false;
    enum_at_ += kLegacyHeadSize + len;
    ++enum_index_;
    out = t;
    return true;
  }
  if (!area_) return false;
  const u64 end = slots_end(store);
  std::array<u8, kTagSize> rec{};
  while (enum_index_ < count_ && enum_at_ + kTagSize <= end) {
    if (!store.read_exact(enum_at_, rec)) return false;
    enum_at_ += kTagSize;
    const ImgTag t = get_tag(rec);
    if (t.id == 0) continue;
    // Counted before the selector test: count_ covers all live tags, so those the selector passes
    // over must count too.
    ++enum_index_;
    if (selector == -1 || u32(selector) == t.selector) {
      out = t;
      return true;
    }
  }
  return false;
}

}  // namespace brivon::imaging
