/*
 * Holds the dialog rules that need no widgets: what OK hands back, how names compare and sort, and
 * how the browse list opens and closes. The tree is one flat vector in display order, where an
 * item's descendants are the run of deeper levels right after it; insert_children and collapse
 * keep that shape. While set_working's placeholder row is shown, searches and edits refuse until
 * assign brings in a real list.
 */
#include "brivon/serverpick/pick_core.h"

#include <algorithm>
#include <cstring>

namespace brivon::serverpick {

namespace {

// Only A to Z are folded; accented letters keep their case in comparisons.
char32_t fold(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

// Decodes one UTF-8 character at s[i], advancing i; malformed input gives U+FFFD.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = 0;
  char32_t c = 0;
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    c = b & 0x07;
  } else {
    return U'\uFFFD';
  }
  for (int k = 0; k < extra; ++k) {
    // A byte that does not continue the character is left unread and starts the next one: C3 41
    // gives U+FFFD, then A.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return U'\uFFFD';
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // Smallest value allowed for each count of extra bytes, which rejects overlong forms: C0 80
  // decodes to 0, below 0x80.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'\uFFFD';
  return c;
}

void encode_utf8(char32_t c, std::string& out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Compares folded bytes as unsigned values. A name that is the start of another comes first, and
// names differing only in case fall back to the plain comparison, so FAX precedes fax.
bool less_ignoring_case(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t x = fold(static_cast<unsigned char>(a[i]));
    const char32_t y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

char32_t first_char(std::string_view name) {
  if (name.empty()) return 0;
  std::size_t i = 0;
  return decode_utf8(name, i);
}

}  // namespace

// A field starting with a backslash is returned whole. Any other is cut to kMaxComputerName
// characters before the two backslashes go in front, so the result can be two longer than that
// limit.
std::wstring chosen_name(std::wstring_view field) {
  if (field.empty()) return {};
  if (field.front() == L'\\') return std::wstring(field);
  return L"\\\\" + std::wstring(field.substr(0, kMaxComputerName));
}

std::uint32_t finish_ok(std::wstring_view field, bool save_default, wchar_t* buffer, std::uint32_t* length) {
  const std::wstring name = chosen_name(field);
  if (name.empty()) return kCancelled;
  // Counts the terminator, and *length gets this value on success as well as on kMoreData: faxsrv
  // becomes \\faxsrv, 8 characters, so 9 are needed.
  const auto needed = static_cast<std::uint32_t>(name.size() + 1);
  if (buffer == nullptr || length == nullptr || *length < needed) {
    if (length != nullptr) *length = needed;
    return kMoreData;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = L'\0';
  *length = needed;
  return save_default ? kPickedSaveDefault : kPicked;
}

std::wstring widen(std::string_view utf8, std::size_t max_chars) {
  std::wstring out;
  std::size_t i = 0;
  while (i < utf8.size() && out.size() < max_chars) out += static_cast<wchar_t>(decode_utf8(utf8, i));
  return out;
}

std::string narrow(std::wstring_view wide) {
  std::string out;
  for (wchar_t c : wide) encode_utf8(static_cast<char32_t>(c), out);
  return out;
}

std::uint32_t narrow_into(const wchar_t* wide, std::uint32_t wide_length, char* buffer, std::uint32_t* length,
                          std::uint32_t pass_through) {
  // wide_length includes the terminator, as finish_ok reports it; 0 is read as an empty name
  // instead of wrapping round to a huge length.
  const std::wstring_view name(wide, wide_length > 0 ? wide_length - 1 : 0);
  const std::string bytes = narrow(name);
  const auto needed = static_cast<std::uint32_t>(bytes.size() + 1);
  if (buffer == nullptr || length == nullptr || *length < needed) {
    if (length != nullptr) *length = needed;
    return kMoreData;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  *length = needed;
  return pass_through;
}

bool operator==(const BrowseItem& a, const BrowseItem& b) {
  return a.kind == b.kind && a.level == b.level && a.name == b.name && a.comment == b.comment;
}

void sort_by_name(std::vector<BrowseItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const BrowseItem& a, const BrowseItem& b) { return less_ignoring_case(a.name, b.name); });
}

std::string strip_backslashes(std::string_view name) {
  const std::size_t at = name.find_first_not_of('\\');
  return at == std::string_view::npos ? std::string() : std::string(name.substr(at));
}

void BrowseList::set_working() {
  items_.clear();
  // The placeholder is a Computer item, so working_ is what keeps its text from being found or
  // offered as a name.
  items_.push_back(BrowseItem{ItemKind::Computer, kLevelNetwork, std::string(kWorkingText), {}});
  working_ = true;
}

void BrowseList::assign(std::vector<BrowseItem> items) {
  items_ = std::move(items);
  working_ = false;
}

// One past the last descendant: for levels 0 1 2 2 1, those of index 1 end at 4. An item without
// any gives i + 1, an empty range to erase.
std::size_t BrowseList::end_of_children(std::size_t i) const {
  std::size_t j = i + 1;
  while (j < items_.size() && items_[j].level > items_[i].level) ++j;
  return j;
}

// Also accepts a container that is already expanded: its old descendants are erased before the new
// ones go in, so repeating the call does not duplicate them.
bool BrowseList::insert_children(std::size_t parent, std::vector<BrowseItem> children) {
  if (working_ || parent >= items_.size() || !items_[parent].container()) return false;
  BrowseItem& p = items_[parent];
  p.kind = p.level == kLevelNetwork ? ItemKind::NetworkExpanded : ItemKind::DomainExpanded;
  const int level = p.level + 1;
  for (BrowseItem& c : children) c.level = level;
  sort_by_name(children);
  const std::size_t end = end_of_children(parent);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(parent + 1), items_.begin() + static_cast<std::ptrdiff_t>(end));
  // The insert may move the vector's storage, so p must not be used from here on.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(parent + 1), std::make_move_iterator(children.begin()),
                std::make_move_iterator(children.end()));
  return true;
}

bool BrowseList::collapse(std::size_t parent) {
  if (working_ || parent >= items_.size() || !items_[parent].expanded()) return false;
  BrowseItem& p = items_[parent];
  p.kind = p.kind == ItemKind::NetworkExpanded ? ItemKind::NetworkCollapsed : ItemKind::DomainCollapsed;
  const std::size_t end = end_of_children(parent);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(parent + 1), items_.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}

std::optional<std::size_t> BrowseList::next_starting_with(std::optional<std::size_t> current, char32_t c) const {
  if (working_ || items_.empty()) return std::nullopt;
  const std::size_t n = items_.size();
  // Starts after the current row and wraps, so that row is tried last: 4 items with current 2 are
  // tried as 3, 0, 1, 2. A missing or out-of-range current starts at 0.
  const std::size_t start = current && *current < n ? *current + 1 : 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (start + k) % n;
    if (fold(first_char(items_[i].name)) == fold(c)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> BrowseList::find_computer(std::string_view name) const {
  if (working_) return std::nullopt;
  const std::string wanted = strip_backslashes(name);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].container() && same_ignoring_case(items_[i].name, wanted)) return i;
  }
  return std::nullopt;
}

std::string BrowseList::field_text(std::size_t i) const {
  if (working_ || i >= items_.size() || items_[i].container()) return {};
  return "\\\\" + items_[i].name;
}

}  // namespace brivon::serverpick
