// The GUI-free part of the server selection dialog: what OK hands back to the caller, the 8-bit
// conversions of the narrow entry point, and the browse list with its type-ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivon::serverpick {

// Result codes of ServerEnumDialogW/A.
inline constexpr std::uint32_t kPicked = 0;
inline constexpr std::uint32_t kPickedSaveDefault = 1;
inline constexpr std::uint32_t kSetupFailed = 8;
inline constexpr std::uint32_t kMoreData = 234;
inline constexpr std::uint32_t kCancelled = 1223;

// Longest computer name the field takes when typed (and what a typed name is cut to).
inline constexpr std::size_t kMaxComputerName = 15;
// The narrow entry point runs the dialog with a wide buffer of this many characters and widens at
// most kMaxInitialName characters of the initial name.
inline constexpr std::uint32_t kWideBufferChars = 18;
inline constexpr std::size_t kMaxInitialName = 16;

// The name OK returns for the field's text: unchanged when it begins with a backslash, otherwise
// cut to kMaxComputerName characters with "\\" in front. Empty when the field is empty.
std::wstring chosen_name(std::wstring_view field);

// OK: stores the chosen name into buffer (capacity *length characters, terminator included) and
// its length plus one into *length. Returns kCancelled for an empty field, kMoreData (needed length
// in *length, buffer untouched) when the name does not fit or no buffer was given, else kPicked or
// kPickedSaveDefault.
std::uint32_t finish_ok(std::wstring_view field, bool save_default, wchar_t* buffer, std::uint32_t* length);

// The narrow entry point's conversions. 8-bit text is UTF-8 here.
std::wstring widen(std::string_view utf8, std::size_t max_chars);
std::string narrow(std::wstring_view wide);
// Narrows a chosen wide name (wide_length counts the terminator, as finish_ok stores it) into the
// caller's buffer of *length bytes. kMoreData with the needed size when it does not fit or there is
// no buffer; otherwise pass_through is returned and *length holds the byte length plus one.
std::uint32_t narrow_into(const wchar_t* wide, std::uint32_t wide_length, char* buffer, std::uint32_t* length,
                          std::uint32_t pass_through);

// One line of the browse list.
enum class ItemKind : int {
  Computer = 0,
  DomainCollapsed = 1,
  DomainExpanded = 2,
  NetworkCollapsed = 3,
  NetworkExpanded = 4,
};
inline constexpr int kLevelNetwork = 0;
inline constexpr int kLevelDomain = 1;
inline constexpr int kLevelComputer = 2;

struct BrowseItem {
  ItemKind kind = ItemKind::Computer;
  int level = kLevelComputer;
  std::string name;     // UTF-8, no leading backslashes
  std::string comment;  // optional second text
  bool container() const { return kind != ItemKind::Computer; }
  bool expanded() const { return kind == ItemKind::DomainExpanded || kind == ItemKind::NetworkExpanded; }
};

bool operator==(const BrowseItem& a, const BrowseItem& b);

// Sorts items by name, ignoring case (ties in byte order, so the order is total).
void sort_by_name(std::vector<BrowseItem>& items);
// Strips the leading backslashes of a resource name.
std::string strip_backslashes(std::string_view name);

// The list as shown: a flat sequence in display order, each container followed by its children
// when expanded.
class BrowseList {
 public:
  // Replaces everything by the single "Working..." line.
  void set_working();
  bool working() const { return working_; }
  void assign(std::vector<BrowseItem> items);

  const std::vector<BrowseItem>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  const BrowseItem& at(std::size_t i) const { return items_[i]; }

  // Sorts children by name and puts them directly below the container at index parent, which
  // becomes expanded (its old children, if any, are replaced). Returns false for a bad index or a
  // computer. Children's levels are set one below the container's.
  bool insert_children(std::size_t parent, std::vector<BrowseItem> children);
  // Removes the children of an expanded container and marks it collapsed.
  bool collapse(std::size_t parent);
  // Index one past the last descendant of the item at index i.
  std::size_t end_of_children(std::size_t i) const;

  // Type-ahead: the next item after current (wrapping to the top; from the top when there is no
  // current item) whose name begins with c, ignoring case.
  std::optional<std::size_t> next_starting_with(std::optional<std::size_t> current, char32_t c) const;
  // The first computer named name (leading backslashes ignored), ignoring case.
  std::optional<std::size_t> find_computer(std::string_view name) const;
  // What the "&Computer:" field shows for the item: "\\" and the name for a computer, empty otherwise.
  std::string field_text(std::size_t i) const;

 private:
  std::vector<BrowseItem> items_;
  bool working_ = false;
};

inline constexpr std::string_view kWorkingText = "Working...";

}  // namespace brivon::serverpick
