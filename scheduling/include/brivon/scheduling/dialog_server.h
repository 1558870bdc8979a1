// What the Schedule Fax dialog reads from the server, without any widget: the font list (once per
// process), the cover pages, the text font of the configuration, and the default phone directory
// through a process-wide local cache.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/directory/directory.h"
#include "brivon/link/link.h"

namespace brivon::scheduling {

struct FontChoice {
  std::string display_name;  // at most 31 characters
  std::string file_name;     // at most 23 characters
};
inline constexpr size_t kMaxFonts = 16;

// SYS_ENUM_FONTS from index 0 until a request fails or 16 fonts are known; read on the first call
// of the process, later calls return the same list.
const std::vector<FontChoice>& server_fonts(link::Link& link);
void forget_server_fonts();  // the next server_fonts() reads again

// SYS_GET_COVER_PAGE: the server's default cover page, or a user's personal one; none when the
// server has none.
std::optional<std::string> default_cover_page(link::Link& link);
std::optional<std::string> personal_cover_page(link::Link& link, std::string_view user_name);
// The configuration's text font (SYS_GET_CONFIG), "cour12.fnt" when the request fails or names none.
std::string server_text_font(link::Link& link);

// The person records of one default directory, kept in a private temporary file that is unlinked
// as soon as it is made, so no path leaves it behind. Never made for shared ("_") directories.
class PhoneDirectoryCache {
 public:
  PhoneDirectoryCache() = default;
  ~PhoneDirectoryCache() { drop(); }
  PhoneDirectoryCache(const PhoneDirectoryCache&) = delete;
  PhoneDirectoryCache& operator=(const PhoneDirectoryCache&) = delete;

  // The default directory name (as the user record holds it) the cache belongs to.
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  bool exists() const { return fd_ >= 0; }
  size_t count() const { return count_; }

  // A new, empty cache file; the old one is dropped. Fails for a shared directory name.
  Status begin();
  Status append(const directory::Person& person);
  Result<std::vector<directory::Person>> read() const;
  // Closes the file; exists() is false afterwards.
  void drop();

 private:
  int fd_ = -1;
  size_t count_ = 0;
  std::string name_;
};

// The one cache of this process.
PhoneDirectoryCache& phone_directory_cache();

bool is_shared_directory_name(std::string_view name);

struct PhoneDirectoryLoad {
  std::vector<directory::Person> persons;
  std::vector<directory::Group> groups;
  bool from_cache = false;
};

using LoadProgress = std::function<void(size_t done, size_t total)>;

// The persons and groups of the open default directory. The cache is dropped when the user
// record's default directory (its changed mark included) differs from the cache's, and a set mark
// is cleared on the server (SYS_PUT_USER). Persons come from the cache when it exists, else from
// FB_READ_PERSON by position (and go into a new cache unless the directory is shared).
PhoneDirectoryLoad load_phone_directory(link::Link& link, directory::Directory& directory,
                                        std::span<const u8> user_record, PhoneDirectoryCache& cache,
                                        const LoadProgress& progress = {});

}  // namespace brivon::scheduling
