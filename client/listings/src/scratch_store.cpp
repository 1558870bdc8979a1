/*
 * Keeps row data in a temporary file and an index of keys, positions and lengths in memory, so
 * that sorting moves index entries and not the rows. Rows are appended by add, ordered by sort and
 * fetched by row, whose number counts in the current order. One object owns the file at a time and
 * deletes it on release.
 */
#include "brivon/listings/scratch_store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace brivon::listings {
namespace {

// The cast is needed because tolower is undefined for a negative char other than EOF.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Skips everything but digits, so "1,234" is 1234 and a key without digits is 0.
u64 key_number(std::string_view s) {
  u64 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') continue;
    // Saturate rather than wrap, so a huge count never sorts below a small one.
    if (v > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    v = v * 10 + u64(c - '0');
  }
  return v;
}

}  // namespace

int compare_keys(SortKind kind, std::string_view a, std::string_view b) {
  if (kind == SortKind::Number) {
    const u64 x = key_number(a), y = key_number(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = lower(a[i]) - lower(b[i]);
    if (d != 0) return d;
  }
  // When one key is the beginning of the other, the shorter goes first: "Ann" before "Anna".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

Result<ScratchStore> ScratchStore::create(SortKind kind, bool descending, size_t expected,
                                          const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path dir = folder.empty() ? std::filesystem::temp_directory_path(ec)
                                                   : std::filesystem::path(folder);
  if (ec) return make_error(kScratchCreate, "listing: no temporary folder");
  std::string pattern = (dir / "RPTXXXXXX").string();
  // mkstemp writes the real name into pattern, which is then the path to delete.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return make_error(kScratchCreate, "listing: cannot create the scratch file", pattern);
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return make_error(kScratchCreate, "listing: cannot create the scratch file", pattern);
  }
  // Takes over the file before the index is reserved, so the error returns below close and delete
  // it through the destructor.
  ScratchStore s;
  s.file_ = f;
  s.path_ = pattern;
  s.kind_ = kind;
  s.descending_ = descending;
  try {
    // At least 1, because add grows the index by doubling, and twice zero is still zero.
    s.index_.reserve(std::max<size_t>(expected, 1));
  } catch (const std::bad_alloc&) {
    return make_error(kScratchIndex, "listing: no room for the row index");
  } catch (const std::length_error&) {
    return make_error(kScratchIndex, "listing: no room for the row index");
  }
  return s;
}

ScratchStore::ScratchStore(ScratchStore&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)), path_(std::move(o.path_)), kind_(o.kind_),
      descending_(o.descending_), end_(o.end_), index_(std::move(o.index_)) {
  // A moved-from string may still hold text, and a leftover path would make the old object's
  // destructor delete the file now in use.
  o.path_.clear();
}

ScratchStore& ScratchStore::operator=(ScratchStore&& o) noexcept {
  if (this != &o) {
    release();
    file_ = std::exchange(o.file_, nullptr);
    path_ = std::move(o.path_);
    o.path_.clear();
    kind_ = o.kind_;
    descending_ = o.descending_;
    end_ = o.end_;
    index_ = std::move(o.index_);
  }
  return *this;
}

ScratchStore::~ScratchStore() { release(); }

void ScratchStore::release() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  index_.clear();
}

Status ScratchStore::add(std::span<const u8> row, std::string_view key) {
  if (!file_) return make_error(kScratchWrite, "listing: the scratch file is closed");
  if (row.size() > UINT32_MAX - end_) return make_error(kScratchWrite, "listing: the scratch file is full");
  if (index_.size() == index_.capacity()) {
    // Doubles, as the index starts at the expected count.
    try {
      index_.reserve(index_.capacity() * 2);
    } catch (const std::exception&) {
      return make_error(kScratchIndex, "listing: no room for the row index");
    }
  }
  if (std::fseek(file_, long(end_), SEEK_SET) != 0 ||
      std::fwrite(row.data(), 1, row.size(), file_) != row.size() ||
      std::fflush(file_) != 0)  // a full disk shows here, not later in the print
    return make_error(kScratchWrite, "listing: cannot write the scratch file", path_);
  // Recorded only after the write succeeded, so after a failure the next row starts at the same
  // position. Keys are cut to kMaxKeyChars, and text keys that differ only beyond that compare as
  // equal.
  index_.push_back({std::string(key.substr(0, kMaxKeyChars)), end_, u32(row.size())});
  end_ += u32(row.size());
  return {};
}

// Rows with equal keys may come out in either order, as std::sort is not stable.
void ScratchStore::sort() {
  std::sort(index_.begin(), index_.end(), [this](const Entry& a, const Entry& b) {
    const int c = compare_keys(kind_, a.key, b.key);
    return descending_ ? c > 0 : c < 0;
  });
}

Result<std::vector<u8>> ScratchStore::row(size_t i) const {
  if (!file_ || i >= index_.size()) return make_error(kScratchRead, "listing: no such row");
  const Entry& e = index_[i];
  std::vector<u8> out(e.length);
  if (std::fseek(file_, long(e.position), SEEK_SET) != 0 ||
      std::fread(out.data(), 1, out.size(), file_) != out.size())
    return make_error(kScratchRead, "listing: cannot read the scratch file", path_);
  return out;
}

}  // namespace brivon::listings
