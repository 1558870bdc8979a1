/*
 * Keeps an INI file as a list of lines, each with its raw text and, for section headers and
 * entries, the parsed name and value. Lookups scan that list, and writing joins the raw texts
 * again, so comments and lines it does not understand survive an edit. Changes go through
 * update(), which locks the folder, reloads the file, applies the edit to the fresh lines and
 * replaces the file. IniSettingsStore puts the settings interface on top of one section, turning
 * values into text on the way in and decoding them on typed reads.
 */
#include "brivon/platform/ini_file.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>

#include "brivon/base/text.h"
#include "brivon/platform/channel.h"
#include "file_util.h"

namespace brivon::platform {
namespace {

// A bound on what load() will take into memory; a larger file makes it fail.
constexpr size_t kMaxIniFile = 16 * 1024 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

bool has_control(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// Removes one matching pair only: "a" in quotes gives a, while a lone quote character or a
// mismatched pair stays as it is. write_string relies on exactly one layer going.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && is_quote(v.front()) && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// Refuses names that would not read back the same: split() trims the name and ends it at the first
// ']', and a control character could break the line.
Status check_section(std::string_view section) {
  if (section.empty() || trim(section) != section || has_control(section) ||
      section.find(']') != std::string_view::npos)
    return make_error(kErrSettingsBadName, "ini: section name cannot be written", std::string(section));
  return {};
}

// A key must survive split(): an '=' would end it early, and a leading '[' or ';' would turn the
// line into a header or a comment.
Status check_key(std::string_view key) {
  if (key.empty() || trim(key) != key || has_control(key) || key.find('=') != std::string_view::npos ||
      key.front() == '[' || key.front() == ';')
    return make_error(kErrSettingsBadName, "ini: key name cannot be written", std::string(key));
  return {};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- IniFile

std::string IniFile::default_path() { return user_config_dir() + "/brivon.ini"; }

IniFile::IniFile(std::string path) : path_(std::move(path)) { (void)load(); }

IniFile IniFile::parse(std::string_view text) {
  IniFile f;
  f.lines_ = split(text, f.crlf_);
  return f;
}

// The first line decides the line ending for the whole file, since text() writes one style
// throughout. Each line is stored even when it parses as nothing, because text() rebuilds the file
// from raw alone.
std::vector<IniFile::Line> IniFile::split(std::string_view text, bool& crlf) {
  std::vector<Line> lines;
  crlf = false;
  bool first = true;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Every carriage return at a line's end goes: a stray one would not survive the next write.
    if (!raw.empty() && raw.back() == '\r') {
      while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      if (first) crlf = true;
    }
    first = false;
    Line line;
    line.raw = std::string(raw);
    const std::string_view t = trim(raw);
    // Text after the first ']' is left out of the name but stays in raw. A '[' line without ']'
    // keeps its default kind and is not tried as an entry.
    if (!t.empty() && t[0] == '[') {
      const size_t close = t.find(']');
      if (close != std::string_view::npos) {
        line.kind = Line::kSection;
        line.name = std::string(trim(t.substr(1, close - 1)));
      }
    } else if (!t.empty() && t[0] != ';') {
      const size_t eq = t.find('=');
      // Splits at the first '=', so "a=b=c" is key a with value b=c. Lines with no '=' or nothing
      // before it are kept but not parsed.
      if (eq != std::string_view::npos && !trim(t.substr(0, eq)).empty()) {
        line.kind = Line::kEntry;
        line.name = std::string(trim(t.substr(0, eq)));
        line.value = std::string(trim(t.substr(eq + 1)));
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Each line gets an ending, so a last line that had none gains one on the next write.
std::string IniFile::text() const {
  std::string out;
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const Line& l : lines_) {
    out += l.raw;
    out += eol;
  }
  return out;
}

Status IniFile::load() {
  if (path_.empty()) return status_;  // held in memory only: nothing to re-read
  // Cleared before the read, so after a failure the object is empty rather than stale. update()
  // stops on that failure and so never writes the emptied list over the file.
  lines_.clear();
  crlf_ = false;
  auto bytes = read_whole_file(path_, kMaxIniFile);
  if (!bytes) {
    status_ = bytes.error();
    return status_;
  }
  // A missing file is not an error: it counts as one with no lines, which lets the first write
  // create it.
  if (bytes->has_value()) lines_ = split(**bytes, crlf_);
  status_ = Status();
  return status_;
}

// Returns the first match, ignoring case, or lines_.size() for none; callers compare against that.
// A second section of the same name is never searched.
size_t IniFile::find_section(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::kSection && equals_ignore_case(lines_[i].name, section)) return i;
  return lines_.size();
}

// Searches from the line after header up to the next section. With header at lines_.size() the
// loop does not run, and the result again means not found.
size_t IniFile::find_key(size_t header, std::string_view key) const {
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i)
    if (lines_[i].kind == Line::kEntry && equals_ignore_case(lines_[i].name, key)) return i;
  return lines_.size();
}

bool IniFile::has_section(std::string_view section) const { return find_section(section) < lines_.size(); }

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  const size_t header = find_section(section);
  if (header == lines_.size()) return std::nullopt;
  const size_t at = find_key(header, key);
  if (at == lines_.size()) return std::nullopt;
  return std::string(unquote(lines_[at].value));
}

std::string IniFile::get_string(std::string_view section, std::string_view key, std::string_view default_value,
                                size_t max_length) const {
  auto v = get(section, key);
  // The length limit applies to the default as well as to a stored value.
  return utf8_prefix(v ? std::string_view(*v) : default_value, max_length);
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  const size_t header = find_section(section);
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i) {
    // Skips repeats: find_key gives the first line with this name, so a later duplicate, even in
    // another case, fails the comparison. The list thus matches what get() can return.
    if (lines_[i].kind != Line::kEntry || find_key(header, lines_[i].name) != i) continue;
    out.push_back(lines_[i].name);
  }
  return out;
}

// Runs change on freshly loaded lines, so line indexes must be looked up inside it, not before. An
// error before that point leaves the file untouched.
template <typename Change>
Status IniFile::update(Change change) {
  // Other programs share the file: apply the change to what is on disk now, with other writers
  // kept out until the new file is in place.
  std::optional<FolderLock> lock;
  // The optional is there because an in-memory file has no folder to lock. Once filled, it holds
  // the lock until the function returns, after the replacement.
  if (!path_.empty()) {
    auto locked = FolderLock::acquire(path_);
    if (!locked) return locked.error();
    lock.emplace(std::move(*locked));
  }
  if (auto ok = load(); !ok) return ok;
  change();
  if (path_.empty()) return {};
  mode_t mode = 0600;
  struct stat st {};
  // The replacement is a new file, so the old one's permission bits are carried over by hand; a
  // first write gets 0600.
  if (::stat(path_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  return replace_file_atomically(path_, text(), mode);
}

Status IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  if (auto ok = check_section(section); !ok) return ok;
  if (auto ok = check_key(key); !ok) return ok;
  // The explicit length 3 makes the NUL part of the set; a plain literal would stop before it. A
  // line break would split the value into two lines on the next load.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return make_error(kErrSettingsBadValue, "ini: value holds a line break", std::string(key));
  std::string stored(value);
  // Quotes are added only where reading would change the value: one with outer spaces would be
  // trimmed, and one already in quotes would lose them. With the extra pair, unquote() gives back
  // the exact text.
  if (trim(value) != value || unquote(value) != value) stored = "\"" + stored + "\"";

  return update([&] {
    Line entry;
    entry.kind = Line::kEntry;
    entry.value = stored;
    const size_t header = find_section(section);
    if (header == lines_.size()) {
      // Sets the new section off with an empty line, unless the file is empty or already ends in a
      // blank one.
      if (!lines_.empty() && !trim(lines_.back().raw).empty()) lines_.push_back(Line{});
      Line head;
      head.kind = Line::kSection;
      head.name = std::string(section);
      head.raw = "[" + head.name + "]";
      lines_.push_back(std::move(head));
      entry.name = std::string(key);
      entry.raw = entry.name + "=" + stored;
      lines_.push_back(std::move(entry));
      return;
    }
    const size_t at = find_key(header, key);
    if (at < lines_.size()) {
      entry.name = lines_[at].name;  // keep the spelling already there
      entry.raw = entry.name + "=" + stored;
      lines_[at] = std::move(entry);
      return;
    }
    // Inserts after the section's last entry, so blank lines and comments that precede the next
    // header stay with it. A section without entries gets the key right below its header.
    size_t insert = header + 1;
    for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i)
      if (lines_[i].kind == Line::kEntry) insert = i + 1;
    entry.name = std::string(key);
    entry.raw = entry.name + "=" + stored;
    lines_.insert(lines_.begin() + std::ptrdiff_t(insert), std::move(entry));
  });
}

// A section or key that is not there counts as success, since the wanted state already holds.
Status IniFile::remove_key(std::string_view section, std::string_view key) {
  return update([&] {
    const size_t header = find_section(section);
    if (header == lines_.size()) return;
    const size_t at = find_key(header, key);
    if (at < lines_.size()) lines_.erase(lines_.begin() + std::ptrdiff_t(at));
  });
}

// ---- encodings

std::string ini_encode(const SettingValue& value) {
  // The text carries no type: strings go as they are, numbers in decimal and bytes as upper-case
  // hex pairs, so the bytes 10 and 255 become 0AFF. The reader must know which decoder to use.
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* num = std::get_if<u32>(&value)) return std::to_string(*num);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (u8 b : std::get<std::vector<u8>>(value)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::optional<u32> ini_decode_u32(std::string_view text) {
  text = trim(text);
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  u32 v = 0;
  // from_chars stops at the first non-digit without an error, so the end is compared too: "12x" is
  // refused, and so is 4294967296, which does not fit 32 bits.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Takes either case of hex digit, two per byte: "0aFF" gives 10 and 255. An odd length or any
// other character refuses the whole text, while empty text is a valid empty value.
std::optional<std::vector<u8>> ini_decode_binary(std::string_view text) {
  text = trim(text);
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<u8> out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = u8(hi * 16 + lo);
  }
  return out;
}

// ---- IniSettingsStore

IniSettingsStore::IniSettingsStore(std::string path, std::string section)
    : file_(std::move(path)), section_(std::move(section)) {}

IniSettingsStore::IniSettingsStore(IniFile file, std::string section)
    : file_(std::move(file)), section_(std::move(section)) {}

// The store has just one section, so the key argument is ignored here and in the getters and
// setters below.
bool IniSettingsStore::key_exists(std::string_view) const { return file_.has_section(section_); }

// The section appears with its first value; an empty one is not written.
Status IniSettingsStore::create_key(std::string_view key) { return check_key_path(key); }

// The alternative held is text whatever type was set, because the file does not record types.
// Callers wanting a number or bytes use get_u32 or get_binary.
std::optional<SettingValue> IniSettingsStore::get(std::string_view, std::string_view name) const {
  auto v = file_.get(section_, name);
  if (!v) return std::nullopt;
  return SettingValue(std::move(*v));
}

Status IniSettingsStore::set(std::string_view, std::string_view name, SettingValue value) {
  return file_.write_string(section_, name, ini_encode(value));
}

Status IniSettingsStore::remove(std::string_view, std::string_view name) { return file_.remove_key(section_, name); }

std::optional<std::string> IniSettingsStore::get_text(std::string_view, std::string_view name) const {
  return file_.get(section_, name);
}

// Text that does not decode gives nullopt, the same as a missing entry.
std::optional<u32> IniSettingsStore::get_u32(std::string_view, std::string_view name) const {
  auto v = file_.get(section_, name);
  return v ? ini_decode_u32(*v) : std::nullopt;
}

std::optional<std::vector<u8>> IniSettingsStore::get_binary(std::string_view, std::string_view name) const {
  auto v = file_.get(section_, name);
  return v ? ini_decode_binary(*v) : std::nullopt;
}

}  // namespace brivon::platform
