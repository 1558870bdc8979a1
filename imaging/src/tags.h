// The tag (annotation) area appended behind the image data, found through the "TAG*" trailer in
// the last 8 bytes of the file, and the read-only legacy block of TIFF files.
#pragma once

#include <optional>
#include <span>

#include "brivon/imaging/pixkit.h"
#include "container.h"

namespace brivon::imaging {

constexpr size_t kTagSize = 349;
constexpr size_t kTrailerSize = 8;
constexpr unsigned kMaxTagKind = 5;

// The record as it lies in the file (little-endian, no padding).
void put_tag(std::span<u8> out, const ImgTag& tag);
ImgTag get_tag(std::span<const u8> in);

class TagArea {
 public:
  // Reads the trailer at open. A trailer whose area starts inside the image data (before
  // `data_end`) or does not fit in the file is not believed.
  static TagArea find(const Store& store, u64 data_end);
  static TagArea legacy(const LegacyBlock& block);
  TagArea() = default;

  unsigned count() const { return legacy_ ? legacy_->count : count_; }

  // The writing operations (store writable, no legacy block).
  bool create(Store& store, ImgTag& tag);
  bool remove(Store& store, u32 id);
  bool set(Store& store, u32 id, const ImgTag& tag);
  bool get(const Store& store, u32 id, ImgTag& out) const;
  bool next(const Store& store, i32 selector, bool continue_enum, ImgTag& out);

 private:
  u64 slots_end(const Store& store) const;
  // Offset of the slot holding tag id; none when there is none or a read fails.
  std::optional<u64> slot_of(const Store& store, u32 id) const;
  bool write_count(Store& store);

  std::optional<u64> area_;  // offset of the count word
  unsigned count_ = 0;
  std::optional<LegacyBlock> legacy_;
  // Enumeration position.
  unsigned enum_index_ = 0;
  u64 enum_at_ = 0;
};

}  // namespace brivon::imaging
