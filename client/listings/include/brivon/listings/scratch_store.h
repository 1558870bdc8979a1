// The rows of one printed listing: written one after the other to a temporary file, with only
// an index (sort key and file position per row) in memory, sorted before the rows are printed.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::listings {

// How keys compare: text without regard to case, or unsigned decimal numbers (report counts).
enum class SortKind { Text, Number };

// Keys longer than this are cut; the index keeps no more per row.
inline constexpr size_t kMaxKeyChars = 35;

// Error codes of the scratch store.
enum ScratchError : int { kScratchCreate = 1, kScratchWrite, kScratchRead, kScratchIndex };

class ScratchStore {
 public:
  // Creates the scratch file ("RPT" prefix, in the system's temporary folder, or in folder when
  // one is given) and an index with room for expected rows (grows by doubling).
  static Result<ScratchStore> create(SortKind kind, bool descending, size_t expected,
                                     const std::string& folder = {});

  ScratchStore(ScratchStore&& other) noexcept;
  ScratchStore& operator=(ScratchStore&& other) noexcept;
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;
  ~ScratchStore();  // closes and deletes the file

  // Appends the row to the file and its key (cut to kMaxKeyChars) to the index.
  Status add(std::span<const u8> row, std::string_view key);
  // Orders the index by key (reversed when descending); equal keys keep no particular order.
  void sort();

  size_t size() const { return index_.size(); }
  // The i-th row in index order (sorted order after sort()).
  Result<std::vector<u8>> row(size_t i) const;
  std::string_view key(size_t i) const { return index_[i].key; }

  const std::string& path() const { return path_; }
  size_t capacity() const { return index_.capacity(); }

 private:
  struct Entry {
    std::string key;
    u32 position = 0;
    u32 length = 0;
  };
  ScratchStore() = default;
  void release();

  std::FILE* file_ = nullptr;
  std::string path_;
  SortKind kind_ = SortKind::Text;
  bool descending_ = false;
  u32 end_ = 0;
  std::vector<Entry> index_;
};

// Key order: case-insensitive text, or unsigned numbers (a key with no digits counts as 0).
// Negative, zero or positive as strcmp.
int compare_keys(SortKind kind, std::string_view a, std::string_view b);

}  // namespace brivon::listings
