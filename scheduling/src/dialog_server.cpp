/*
 * Fetches what the dialog shows from the server: fonts, cover page names, the default text font
 * and the phone directory. The font list and the phone directory cache live as long as the
 * process, so a later dialog can skip those requests. load_phone_directory decides whether the
 * cache still holds: it compares the directory name in the user record with the cache's, then
 * takes the persons from the cache file or reads them from the directory and fills the file on the
 * way.
 */
#include "brivon/scheduling/dialog_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "brivon/base/text.h"
#include "brivon/records/config.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/job.h"
#include "brivon/scheduling/schedule.h"

namespace brivon::scheduling {
namespace {

// The top bit of the first character of the user's default directory name. load_phone_directory
// clears it once it has been seen.
constexpr u8 kChangedMark = 0x80;

std::vector<FontChoice>& font_list() {
  static std::vector<FontChoice> fonts;
  return fonts;
}
// Kept apart from the list, so that a server without fonts is not asked again each time.
bool g_fonts_read = false;

std::string temporary_template() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path + "~XXXXXX";
}

// write may take fewer bytes than offered, so it is repeated with the rest until nothing is left.
bool write_all(int fd, std::span<const u8> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

// The user name is sent for the personal kind alone. A refused request and an empty name both come
// back as no cover page.
std::optional<std::string> cover_page(link::Link& link, u32 kind, std::string_view user_name) {
  std::array<u8, link::sys_size(link::SYS_GET_COVER_PAGE)> r{};
  link::put(r, link::CoverPageRec::which, kind);
  if (kind == link::kCoverPagePersonal) put_text(r, link::CoverPageRec::name.at, link::CoverPageRec::name.width, user_name);
  if (link.sys_request(r, link::SYS_GET_COVER_PAGE) != 0) return std::nullopt;
  std::string name = get_text(r, link::CoverPageRec::name.at, link::CoverPageRec::name.width);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

const std::vector<FontChoice>& server_fonts(link::Link& link) {
  std::vector<FontChoice>& fonts = font_list();
  if (g_fonts_read) return fonts;
  // Set before the first request: a list cut short by a failure is kept as it is until
  // forget_server_fonts is called.
  g_fonts_read = true;
  // The server gives one font per index; the first non-zero status ends the list, and kMaxFonts
  // bounds it.
  for (u32 index = 0; fonts.size() < kMaxFonts; ++index) {
    std::array<u8, link::sys_size(link::SYS_ENUM_FONTS)> r{};
    link::put(r, link::FontRec::index, index);
    if (link.sys_request(r, link::SYS_ENUM_FONTS) != 0) break;
    FontChoice f;
    f.file_name = utf8_prefix(get_text(r, link::FontRec::file.at, link::FontRec::file.width),
                              link::kMaxFontFileName);
    f.display_name = utf8_prefix(
        get_text(r, link::FontRec::display.at, link::FontRec::display.width),
        link::kMaxFontDisplayName);
    fonts.push_back(std::move(f));
  }
  return fonts;
}

void forget_server_fonts() {
  font_list().clear();
  g_fonts_read = false;
}

std::optional<std::string> default_cover_page(link::Link& link) { return cover_page(link, link::kCoverPageDefault, {}); }

std::optional<std::string> personal_cover_page(link::Link& link, std::string_view user_name) {
  return cover_page(link, link::kCoverPagePersonal, user_name);
}

// A refused request and an empty setting both give kDefaultTextFont, so the result can go straight
// into a file record.
std::string server_text_font(link::Link& link) {
  std::array<u8, link::sys_size(link::SYS_GET_CONFIG)> r{};
  if (link.sys_request(r, link::SYS_GET_CONFIG) != 0) return kDefaultTextFont;
  std::string font = get_text(r, link::ConfigRec::default_font.at, link::ConfigRec::default_font.width);
  return font.empty() ? std::string(kDefaultTextFont) : font;
}

// --- PhoneDirectoryCache ---

bool is_shared_directory_name(std::string_view name) {
  // The mark is masked off first, so a marked "_" (0xDF) is recognised as well as a plain one
  // (0x5F).
  return !name.empty() && (u8(name.front()) & ~kChangedMark) == '_';
}

// Starts an empty cache file for the directory named by set_name, which must therefore come first.
// The old file is dropped even when this call then fails.
Status PhoneDirectoryCache::begin() {
  drop();
  if (is_shared_directory_name(name_))
    return make_error(kErrArguments, "scheduling: shared directories are not cached", name_);
  std::string path = temporary_template();
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return make_error(kErrUpload, "scheduling: no cache file could be made", path);
  // Unlinked at once: the open descriptor is all the process needs, and nothing is left behind.
  ::unlink(path.c_str());
  fd_ = fd;
  count_ = 0;
  return {};
}

// Record n lies at n times kPersonSize, and count_ grows only after a whole record is written. A
// failure drops the cache altogether, so that a partial list is not taken for the full directory
// later.
Status PhoneDirectoryCache::append(const directory::Person& person) {
  if (fd_ < 0) return make_error(kErrArguments, "scheduling: no cache file");
  std::array<u8, directory::kPersonSize> record{};
  directory::encode_person(person, record);
  if (::lseek(fd_, off_t(count_ * directory::kPersonSize), SEEK_SET) < 0 || !write_all(fd_, record)) {
    drop();
    return make_error(kErrUpload, "scheduling: the cache file could not be written");
  }
  ++count_;
  return {};
}

Result<std::vector<directory::Person>> PhoneDirectoryCache::read() const {
  if (fd_ < 0) return make_error(kErrArguments, "scheduling: no cache file");
  std::vector<directory::Person> persons;
  persons.reserve(count_);
  std::array<u8, directory::kPersonSize> record{};
  for (size_t i = 0; i < count_; ++i) {
    // pread leaves the descriptor's position alone. A short read is an error, since every counted
    // record was written whole.
    const ssize_t n = ::pread(fd_, record.data(), record.size(), off_t(i * record.size()));
    if (n != ssize_t(record.size())) return make_error(kErrUpload, "scheduling: the cache file could not be read");
    persons.push_back(directory::decode_person(record));
  }
  return persons;
}

// Closing the descriptor also frees the disk space, as the file has no name any more. name_ stays,
// and a second call does no harm.
void PhoneDirectoryCache::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  count_ = 0;
}

PhoneDirectoryCache& phone_directory_cache() {
  static PhoneDirectoryCache cache;
  return cache;
}

PhoneDirectoryLoad load_phone_directory(link::Link& link, directory::Directory& directory,
                                        std::span<const u8> user_record, PhoneDirectoryCache& cache,
                                        const LoadProgress& progress) {
  const auto& field = link::UserRec::default_directory;
  std::string name = get_raw_text(user_record, field.at, field.width);
  // The cached name carries no mark, so this is true both for another directory and for the same
  // one marked as changed. Either way the cached persons are out of date.
  if (name != cache.name()) {
    if (!name.empty() && (u8(name.front()) & kChangedMark)) {
      name.front() = char(u8(name.front()) & ~kChangedMark);
      std::array<u8, link::sys_size(link::SYS_PUT_USER)> user{};
      // The shorter of the two sizes is copied; if the given record is short, the rest of the
      // request stays zero.
      std::copy_n(user_record.begin(), std::min(user.size(), user_record.size()), user.begin());
      put_raw_text(user, field.at, field.width, name);
      // The status is not needed: if the server keeps the mark, a user record read again differs
      // from the cached name and causes one more reload.
      link.sys_request(user, link::SYS_PUT_USER);
    }
    cache.drop();
    // The name without the mark: a mark set again later makes the names differ once more.
    cache.set_name(name);
  }

  PhoneDirectoryLoad load;
  const size_t total = size_t(directory.person_count()) + directory.group_count();
  if (cache.exists()) {
    // A cache that cannot be read is dropped, and the persons are read from the directory as if
    // there had been none.
    if (auto persons = cache.read()) {
      load.persons = std::move(*persons);
      load.from_cache = true;
    } else {
      cache.drop();
    }
  }
  if (!load.from_cache) {
    // Without a cache file the load still works; the next one just reads the directory again.
    const bool caching = !is_shared_directory_name(name) && cache.begin().ok();
    for (u16 i = 0; i < directory.person_count(); ++i) {
      if (progress) progress(i, total);
      auto p = directory.read_person(directory::kReadByPosition, i);
      // An unreadable person is skipped, so the list can be shorter than person_count().
      if (!p) continue;
      // A failed append can be ignored because it drops the cache itself; the person still goes
      // into the result.
      if (caching) (void)cache.append(*p);
      load.persons.push_back(std::move(*p));
    }
  }
  // Groups are not cached and are read from the directory on every load. Their progress continues
  // behind the persons: with 40 persons the first group reports 40.
  for (u16 i = 0; i < directory.group_count(); ++i) {
    if (progress) progress(directory.person_count() + i, total);
    if (auto g = directory.read_group(directory::kReadByPosition, i)) load.groups.push_back(std::move(*g));
  }
  if (progress) progress(total, total);
  return load;
}

}  // namespace brivon::scheduling
