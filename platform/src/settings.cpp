/*
 * Keeps typed settings (text, 32-bit numbers, byte strings) under backslash-separated key paths,
 * in memory or backed by a text file. FileSettingsStore holds a MemorySettingsStore as data_ and
 * answers reads from it without touching the disk. A change takes the folder lock, loads the file
 * again, edits a copy, writes it out whole and then replaces data_. format_settings_text and
 * parse_settings_text are the two directions of one file format and must change together. A failed
 * load leaves data_ empty with the reason in status_.
 */
#include "brivon/platform/settings.h"

#include <algorithm>
#include <charconv>

#include "brivon/base/text.h"
#include "brivon/platform/channel.h"
#include "file_util.h"

namespace brivon::platform {
namespace {

constexpr size_t kMaxSettingsFile = 16 * 1024 * 1024;
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Takes an unsigned char because bytes from 0x80 up, as in UTF-8 text, can be negative as plain
// char and would then count as below 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reverse of take_quoted. The result stays on one line and holds no raw control byte, which
// parse_settings_text would refuse; bytes from 0x80 up are copied unchanged.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_control(c)) {
          out += "\\x";
          // Two digits each time, because take_quoted reads exactly two: 0x1F gives 1 from the
          // high half and F from the low half.
          out += kHexUpper[c >> 4];
          out += kHexUpper[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Reads a quoted string at the start of in; advances in past it.
std::optional<std::string> take_quoted(std::string_view& in, const char*& why) {
  if (in.empty() || in[0] != '"') {
    why = "expected a quoted text";
    return std::nullopt;
  }
  // i is the next unread position and starts past the opening quote. A failure sets why and leaves
  // in as it was.
  std::string out;
  size_t i = 1;
  for (;;) {
    if (i >= in.size()) {
      why = "quoted text not closed";
      return std::nullopt;
    }
    const char c = in[i++];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= in.size()) {
      why = "quoted text not closed";
      return std::nullopt;
    }
    const char e = in[i++];
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Each index is checked before it is read, so text that ends inside the escape gives -1
        // here. For \x4A, hi is 4 and lo is 10, which makes 74, the letter J.
        const int hi = i < in.size() ? hex_value(in[i]) : -1;
        const int lo = i + 1 < in.size() ? hex_value(in[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          why = "\\x needs two hexadecimal digits";
          return std::nullopt;
        }
        out += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        why = "unknown escape in quoted text";
        return std::nullopt;
    }
  }
  // i stands just after the closing quote, so the caller goes on with what follows, such as the =
  // after a name.
  in.remove_prefix(i);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The start of the text picks the type: a quote, u32: or hex:. Leading blanks must be gone
// already, or none of the three matches.
std::optional<SettingValue> parse_value(std::string_view in, const char*& why) {
  if (!in.empty() && in[0] == '"') {
    auto text = take_quoted(in, why);
    if (!text) return std::nullopt;
    // Blanks may follow the closing quote, but "a" b is refused rather than cut down to a.
    if (!trim(in).empty()) {
      why = "text after the closing quote";
      return std::nullopt;
    }
    return SettingValue(std::move(*text));
  }
  if (in.starts_with("u32:")) {
    const std::string_view digits = in.substr(4);
    u32 v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 10);
    // from_chars stops at the first non-digit without an error, so end must be checked too: 12x
    // stops at the x and is refused. 4294967296, one above the largest u32, sets ec. The empty
    // test comes first because the sign tests read digits[0].
    if (digits.empty() || digits[0] == '+' || digits[0] == '-' || ec != std::errc() ||
        end != digits.data() + digits.size()) {
      why = "u32 value is not an unsigned 32-bit decimal number";
      return std::nullopt;
    }
    return SettingValue(v);
  }
  if (in.starts_with("hex:")) {
    const std::string_view digits = in.substr(4);
    // hex: with nothing after it passes and gives an empty byte string, which is also how
    // format_settings_text writes one.
    if (digits.size() % 2 != 0) {
      why = "hex value has an odd number of digits";
      return std::nullopt;
    }
    std::vector<u8> bytes(digits.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const int hi = hex_value(digits[2 * i]);
      const int lo = hex_value(digits[2 * i + 1]);
      if (hi < 0 || lo < 0) {
        why = "hex value holds a character that is not a hexadecimal digit";
        return std::nullopt;
      }
      bytes[i] = u8(hi * 16 + lo);
    }
    return SettingValue(std::move(bytes));
  }
  why = "value is neither quoted text, u32: nor hex:";
  return std::nullopt;
}

Error damaged(size_t line, const char* why) {
  return make_error(kErrSettingsDamaged, "settings: damaged settings file",
                    "line " + std::to_string(line) + ": " + why);
}

Error damaged_file(const std::string& path, const Error& e) {
  return make_error(e.code, e.message, path + ", " + e.detail);
}

}  // namespace

// A value of another type counts as absent and nothing is converted: u32:5 gives no text. The two
// getters below follow the same rule.
std::optional<std::string> SettingsStore::get_text(std::string_view key, std::string_view name) const {
  auto v = get(key, name);
  if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
  return std::get<std::string>(std::move(*v));
}

std::optional<u32> SettingsStore::get_u32(std::string_view key, std::string_view name) const {
  auto v = get(key, name);
  if (!v || !std::holds_alternative<u32>(*v)) return std::nullopt;
  return std::get<u32>(*v);
}

std::optional<std::vector<u8>> SettingsStore::get_binary(std::string_view key, std::string_view name) const {
  auto v = get(key, name);
  if (!v || !std::holds_alternative<std::vector<u8>>(*v)) return std::nullopt;
  return std::get<std::vector<u8>>(std::move(*v));
}

bool parse_switch(std::string_view text) {
  // Stored as "1" or "0"; anything beginning with "1" reads as on, as do "yes" and "on".
  return (!text.empty() && text[0] == '1') || equals_ignore_case(text, "yes") || equals_ignore_case(text, "on");
}

Status check_key_path(std::string_view key) {
  if (key.empty()) return make_error(kErrSettingsBadName, "settings: empty key path");
  for (char c : key)
    if (is_control(static_cast<unsigned char>(c)))
      return make_error(kErrSettingsBadName, "settings: key path holds a control character");
  if (key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string_view::npos)
    return make_error(kErrSettingsBadName, "settings: key path has an empty part", std::string(key));
  return {};
}

// ---- MemorySettingsStore

bool MemorySettingsStore::key_exists(std::string_view key) const {
  if (!check_key_path(key)) return false;
  const std::string lower = to_lower_ascii(key);
  if (keys_.contains(lower)) return true;
  // A parent of a key that exists exists too.
  const std::string prefix = lower + "\\";
  auto it = keys_.lower_bound(prefix);
  return it != keys_.end() && it->first.starts_with(prefix);
}

Status MemorySettingsStore::create_key(std::string_view key) {
  if (auto ok = check_key_path(key); !ok) return ok;
  // The map key is lower case, while Key holds the spelling given first. An existing key keeps its
  // spelling and its values.
  keys_.try_emplace(to_lower_ascii(key), Key{std::string(key), {}});
  return {};
}

// Both parts are matched without regard to ASCII case. A parent that exists only through its
// children has no entry here and gives nothing.
std::optional<SettingValue> MemorySettingsStore::get(std::string_view key, std::string_view name) const {
  auto k = keys_.find(to_lower_ascii(key));
  if (k == keys_.end()) return std::nullopt;
  auto v = k->second.values.find(to_lower_ascii(name));
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.value;
}

Status MemorySettingsStore::set(std::string_view key, std::string_view name, SettingValue value) {
  if (auto ok = create_key(key); !ok) return ok;
  auto& values = keys_.find(to_lower_ascii(key))->second.values;
  // Finds the old value or adds an empty one, which the next line overwrites. A name set as Size
  // and later as SIZE keeps the spelling Size and takes the new value, even one of another type.
  auto [it, added] = values.try_emplace(to_lower_ascii(name), Value{std::string(name), {}});
  it->second.value = std::move(value);
  return {};
}

// Removing what is not there succeeds. The key stays after its last value goes, so key_exists
// still finds it.
Status MemorySettingsStore::remove(std::string_view key, std::string_view name) {
  auto k = keys_.find(to_lower_ascii(key));
  if (k != keys_.end()) k->second.values.erase(to_lower_ascii(name));
  return {};
}

// ---- text form

std::string format_settings_text(const MemorySettingsStore& store) {
  // The text is built from the store alone, which holds no comments, so this is the one comment
  // line in a written file.
  std::string out = "# Brivon settings of this user. A damaged file is refused, never replaced.\n";
  for (const auto& [lower, key] : store.keys()) {
    out += "\n[";
    out += key.path;
    out += "]\n";
    for (const auto& [lname, v] : key.values) {
      append_quoted(out, v.name);
      out += '=';
      if (const auto* text = std::get_if<std::string>(&v.value)) {
        append_quoted(out, *text);
      } else if (const auto* num = std::get_if<u32>(&v.value)) {
        out += "u32:" + std::to_string(*num);
      } else {
        out += "hex:";
        for (u8 b : std::get<std::vector<u8>>(v.value)) {
          out += kHexUpper[b >> 4];
          out += kHexUpper[b & 15];
        }
      }
      out += '\n';
    }
  }
  return out;
}

Result<MemorySettingsStore> parse_settings_text(std::string_view text) {
  MemorySettingsStore store;
  // Skips a UTF-8 byte order mark, which would otherwise hide the first character of the first
  // line from the tests below.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The key that values go into. Empty means no [key] line so far, which is unambiguous because
  // check_key_path refuses an empty key.
  std::string current;
  size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Comes before the control character test, which would otherwise refuse files with CRLF line
    // ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line)
      if (c != '\t' && is_control(static_cast<unsigned char>(c))) return damaged(line_no, "control character in line");
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;

    if (line[0] == '[') {
      // The size test refuses []. Only the last ] closes the line, so [a]b] names the key a]b.
      if (line.back() != ']' || line.size() < 3) return damaged(line_no, "key line not closed by ]");
      const std::string_view key = line.substr(1, line.size() - 2);
      if (!check_key_path(key)) return damaged(line_no, "bad key path");
      (void)store.create_key(key);
      current = std::string(key);
      continue;
    }
    if (line[0] != '"') return damaged(line_no, "line is neither a [key] nor a \"name\"=value");
    if (current.empty()) return damaged(line_no, "value before the first [key]");
    const char* why = "";
    auto name = take_quoted(line, why);
    if (!name) return damaged(line_no, why);
    line = trim(line);
    if (line.empty() || line[0] != '=') return damaged(line_no, "expected = after the name");
    auto value = parse_value(trim(line.substr(1)), why);
    if (!value) return damaged(line_no, why);
    // get ignores case, so Size and size in one key clash. The same [key] line may appear again,
    // and names read under it earlier still count.
    if (store.get(current, *name)) return damaged(line_no, "name given twice in one key");
    (void)store.set(current, *name, std::move(*value));
  }
  return store;
}

// ---- FileSettingsStore

std::string FileSettingsStore::default_path() { return user_config_dir() + "/registry.conf"; }

FileSettingsStore::FileSettingsStore() : FileSettingsStore(default_path()) {}

// A failed load does not stop construction; the store then reads as empty and status_ tells why.
FileSettingsStore::FileSettingsStore(std::string path) : path_(std::move(path)) { (void)load(); }

FileSettingsStore::~FileSettingsStore() = default;

Status FileSettingsStore::load() {
  // Cleared first, so a load that fails below cannot leave older settings to be read as current.
  data_ = MemorySettingsStore();
  auto bytes = read_whole_file(path_, kMaxSettingsFile);
  if (!bytes) {
    status_ = bytes.error();
    return status_;
  }
  // A read that succeeds but brings no content counts as an empty store in good order, unlike a
  // read error.
  if (!bytes->has_value()) {
    status_ = Status();
    return status_;
  }
  auto parsed = parse_settings_text(**bytes);
  if (!parsed) {
    status_ = damaged_file(path_, parsed.error());
    return status_;
  }
  data_ = std::move(*parsed);
  status_ = Status();
  return status_;
}

template <typename Change>
Status FileSettingsStore::update(Change change) {
  // Another process may have written since our last look: start from the file as it is now,
  // and keep other writers out until the new file is in place.
  auto lock = FolderLock::acquire(path_);
  if (!lock) return lock.error();
  // Ends the update before anything is written, so a file that cannot be parsed stays as it is.
  if (auto ok = load(); !ok) return ok;
  // Changes go into a copy, so if the change or the write fails, data_ still matches what was just
  // loaded.
  MemorySettingsStore next = data_;
  if (auto ok = change(next); !ok) return ok;
  if (auto ok = replace_file_atomically(path_, format_settings_text(next), 0600); !ok) return ok;
  data_ = std::move(next);
  return {};
}

bool FileSettingsStore::key_exists(std::string_view key) const { return data_.key_exists(key); }

Status FileSettingsStore::create_key(std::string_view key) {
  if (auto ok = check_key_path(key); !ok) return ok;
  // Answers from the data last loaded, with no lock and no write. A parent of a stored key counts
  // as existing, so creating it adds no entry of its own.
  if (status_ && data_.key_exists(key)) return {};
  return update([&](MemorySettingsStore& s) { return s.create_key(key); });
}

std::optional<SettingValue> FileSettingsStore::get(std::string_view key, std::string_view name) const {
  return data_.get(key, name);
}

Status FileSettingsStore::set(std::string_view key, std::string_view name, SettingValue value) {
  if (auto ok = check_key_path(key); !ok) return ok;
  // The lambda moves value away, so update must call it no more than once.
  return update([&](MemorySettingsStore& s) { return s.set(key, name, std::move(value)); });
}

Status FileSettingsStore::remove(std::string_view key, std::string_view name) {
  return update([&](MemorySettingsStore& s) { return s.remove(key, name); });
}

}  // namespace brivon::platform
