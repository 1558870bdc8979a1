/*
 * Writes a book of persons and groups in one of four text layouts and parses such a file into an
 * import plan. Export converts each value to Windows-1252 and writes it even when it would not
 * read back, adding a problem entry for the caller instead. Import cuts the bytes into lines,
 * splits each line at commas and runs the result through a small state machine that stops at the
 * first fault. Persons are written before groups, because after a bare group header the reader
 * accepts only "begin" or another header. Group members are looked up by name once the whole file
 * has been read.
 */
#include "brivon/directory_io/layouts.h"

#include <algorithm>
#include <map>

#include "brivon/base/text.h"

namespace brivon::directory_io {
namespace {

constexpr size_t kMaxGroupName = 39;
constexpr std::string_view kLineEnd = "\r\n";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_comma_layout(Layout l) { return l == Layout::CommaDelimited || l == Layout::CommaDelimitedQuotes; }

// What a value holds that the layout cannot read back; empty when it reads back as written.
std::string unreadable(std::string_view v, Layout layout, bool first_of_line) {
  if (v.find_first_of("\r\n") != std::string_view::npos) return "a line break in the value ends the line";
  if (loses_characters(v)) return "characters outside Windows-1252 are written as \"?\"";
  if (!is_comma_layout(layout)) return {};
  if (layout == Layout::CommaDelimited) {
    if (v.find(',') != std::string_view::npos) return "a comma splits the value in two";
    if (!v.empty() && is_space(v.front())) return "leading white space is dropped";
    if (!v.empty() && v.front() == '"') return "a leading double quote is read as quoting";
  } else if (v.find('"') != std::string_view::npos) {
    return "a double quote ends the quoted value";
  }
  if (first_of_line) {
    size_t i = 0;
    while (i < v.size() && is_space(v[i])) ++i;
    if (i < v.size() && v[i] == '[') return "a line that begins with \"[\" reads as a group header";
  }
  return {};
}

class LayoutWriter {
 public:
  explicit LayoutWriter(Layout layout) : layout_(layout) {}

  // One record of values with their export widths.
  void record(std::span<const std::pair<std::string_view, size_t>> values) {
    for (size_t i = 0; i < values.size(); ++i) value(values[i].first, values[i].second, i + 1 == values.size());
  }
  // A value outside any field (a group header): no padding in Fixed Length, where it has no width.
  void header(std::string_view text) { value(text, 0, true); }
  void bare(std::string_view word) {
    out_ += word;
    out_ += kLineEnd;
  }
  std::string take() { return std::move(out_); }

 private:
  void value(std::string_view utf8, size_t width, bool last) {
    // Conversion comes before padding so that widths count Windows-1252 bytes, one per character.
    // "Müller" is 7 bytes in UTF-8 but 6 here, and so gets 13 spaces in a 19-wide column.
    const std::string v = utf8_to_cp1252(utf8);
    switch (layout_) {
      case Layout::CommaDelimited:
        out_ += v;
        if (!last) out_ += ',';
        break;
      case Layout::CommaDelimitedQuotes:
        out_ += '"' + v + '"';
        if (!last) out_ += ',';
        break;
      case Layout::LineDelimited:
        out_ += v;
        out_ += kLineEnd;
        // The value has already ended its own line; going on to the shared ending would add a
        // blank line after the last value.
        return;
      case Layout::FixedLength:
        out_ += v;
        if (v.size() < width) out_.append(width - v.size(), ' ');
        break;
    }
    if (last) out_ += kLineEnd;
  }

  Layout layout_;
  std::string out_;
};

std::string describe_group(const BookGroup& g) { return "group \"" + g.name + "\""; }

// The views point into p, so p must outlive the returned list.
std::vector<std::pair<std::string_view, size_t>> member_values(const directory::Person& p) {
  return {{p.last_name, 19}, {p.first_name, 19}, {p.company, 31}};
}

std::string trim_right(std::string_view v) {
  while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
  return std::string(v);
}

// split_line has already dropped leading white space and opening quotes, so the quoted header
// "[Sales]" of the w/Quotes layout is recognised just like a plain one.
bool starts_group(const LineValues& lv) { return !lv.values.empty() && !lv.values[0].empty() && lv.values[0][0] == '['; }

ImportError error_at(const char* text, size_t line) { return ImportError{line, with_line(text, line)}; }

}  // namespace

const char* layout_name(Layout layout) {
  switch (layout) {
    case Layout::CommaDelimited: return "Comma Delimited";
    case Layout::CommaDelimitedQuotes: return "Comma Delimited w/Quotes";
    case Layout::LineDelimited: return "Line Delimited";
    case Layout::FixedLength: break;
  }
  return "Fixed Length";
}

std::optional<Layout> layout_from_name(std::string_view name) {
  struct Word {
    const char* word;
    Layout layout;
  };
  static constexpr Word kWords[] = {{"comma", Layout::CommaDelimited},
                                    {"quoted", Layout::CommaDelimitedQuotes},
                                    {"line", Layout::LineDelimited},
                                    {"fixed", Layout::FixedLength}};
  for (const Word& w : kWords)
    if (equals_ignore_case(name, w.word) || equals_ignore_case(name, layout_name(w.layout))) return w.layout;
  return std::nullopt;
}

std::string with_line(const char* text, size_t line) {
  std::string s = text;
  // Only the first "%d" is replaced; text without one comes back unchanged.
  if (const size_t at = s.find("%d"); at != std::string::npos) s.replace(at, 2, std::to_string(line));
  return s;
}

std::string layout_record(std::span<const std::pair<std::string_view, size_t>> values, Layout layout) {
  LayoutWriter w(layout);
  w.record(values);
  return w.take();
}

ExportFile write_layout(const Book& book, std::span<const Field> fields, Layout layout) {
  ExportFile file;
  LayoutWriter w(layout);
  auto check = [&](std::string_view v, bool first, std::string where) {
    if (std::string what = unreadable(v, layout, first); !what.empty())
      file.problems.push_back({std::move(where), std::move(what)});
  };
  for (const directory::Person& p : book.persons) {
    if (fields.empty()) break;
    std::vector<std::pair<std::string_view, size_t>> values;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& v = field_value(p, fields[i]);
      values.emplace_back(v, field_info(fields[i]).width);
      check(v, i == 0, describe_person(p) + ", " + field_info(fields[i]).name);
      // split_line finds no value in a line that is empty or all spaces, and read_layout skips
      // such a line. The w/Quotes layout is exempt because it writes a pair of quotes, which
      // counts as one empty value.
      if (fields.size() == 1 && v.empty() && layout != Layout::CommaDelimitedQuotes)
        file.problems.push_back({describe_person(p) + ", " + field_info(fields[i]).name,
                                 "an empty value alone on its line is skipped on import"});
    }
    w.record(values);
  }
  // Each line of these layouts reads back as one value: only a one-field file without group
  // members can be imported again.
  const bool has_members =
      std::any_of(book.groups.begin(), book.groups.end(), [](const BookGroup& g) { return !g.members.empty(); });
  if (!is_comma_layout(layout) && (fields.size() > 1 || has_members))
    file.problems.push_back({"the file", std::string(layout_name(layout)) +
                                             " reads back only with one field and without group members"});
  for (const BookGroup& g : book.groups) {
    w.header("[" + g.name + "]");
    // The reader cuts at the first "]", so the name "A]B", written as "[A]B]", comes back as "A".
    if (g.name.find(']') != std::string::npos)
      file.problems.push_back({describe_group(g), "a \"]\" ends the group name"});
    check(g.name, false, describe_group(g));
    if (g.members.empty()) continue;
    w.bare("begin");
    for (const directory::Person& m : g.members) {
      const auto values = member_values(m);
      for (size_t i = 0; i < values.size(); ++i)
        check(values[i].first, i == 0, "member " + describe_person(m) + " of " + describe_group(g));
      // The reader looks only at the first value of a member line and ignores case, so
      // "End,John,Acme" would close the list, with or without quotes.
      if (is_comma_layout(layout) && equals_ignore_case(trim_right(m.last_name), "end"))
        file.problems.push_back({"member " + describe_person(m) + " of " + describe_group(g),
                                 "a Last Name \"end\" ends the member list"});
      w.record(values);
    }
    w.bare("end");
  }
  file.bytes = w.take();
  return file;
}

// Bytes from the first 0x1A on are dropped, the old DOS end-of-file mark. A line longer than
// kMaxLineLength is cut into pieces that each count as a line. A line break at the very end adds
// no empty line.
std::vector<std::string> read_lines(std::string_view bytes) {
  if (const size_t eof = bytes.find('\x1A'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t start = i;
    while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r' && i - start < kMaxLineLength) ++i;
    lines.emplace_back(bytes.substr(start, i - start));
    // CR LF must be consumed as one break, or each such line would be followed by an empty one.
    // When the length limit stopped the scan neither branch applies, and the next piece starts at
    // this same byte.
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
  }
  return lines;
}

// A blank line gives count 0, while "a," gives two values, the second empty. White space before a
// value is dropped and white space after it is kept. In a quoted value commas and spaces are
// literal, the next double quote closes it, and what follows up to the comma is ignored. Without a
// closing quote the value runs to the end of the line.
LineValues split_line(std::string_view line) {
  LineValues lv;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < line.size() && is_space(line[i])) ++i;
  };
  skip_space();
  if (i == line.size()) return lv;
  for (;;) {
    skip_space();
    std::string_view value;
    if (i < line.size() && line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      value = line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
      i = close == std::string_view::npos ? line.size() : line.find(',', close);
      if (i == std::string_view::npos) i = line.size();
    } else {
      const size_t comma = std::min(line.find(',', i), line.size());
      value = line.substr(i, comma - i);
      i = comma;
    }
    if (lv.values.size() < kMaxValues) lv.values.emplace_back(value);
    // Counts past kMaxValues too, so the caller can still tell that a line holds too many values.
    ++lv.count;
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return lv;
}

// A header moves Persons to Group, "begin" moves Group to Members, and "end" returns to Persons,
// so persons may also follow a group. In Group another header is accepted as well, which is how a
// group without members reads.
Result<ImportPlan, ImportError> read_layout(std::string_view bytes, std::span<const Field> fields) {
  enum class State { Persons, Group, Members } state = State::Persons;
  ImportPlan plan;
  std::map<std::string, std::vector<size_t>> by_name;  // match key -> persons, in file order
  struct PendingMember {
    size_t group;
    std::string key;
  };
  std::vector<PendingMember> members;

  const std::vector<std::string> lines = read_lines(bytes);
  for (size_t n = 0; n < lines.size(); ++n) {
    // Blank lines are skipped but still numbered, so a reported line matches the position in the
    // file.
    const size_t line = n + 1;
    const LineValues lv = split_line(lines[n]);
    if (lv.count == 0) continue;
    const std::string& first = lv.values[0];
    if (state == State::Members) {
      if (equals_ignore_case(first, "end")) {
        state = State::Persons;
      } else if (starts_group(lv)) {
        return error_at(kTextNoEnd, line);
      } else {
        directory::Person m;
        // Missing values stay empty and extra ones are ignored. Cutting happens on Windows-1252
        // bytes, before conversion, so it cannot split a character.
        const size_t widths[] = {19, 19, 31};
        std::string* targets[] = {&m.last_name, &m.first_name, &m.company};
        for (size_t k = 0; k < 3 && k < lv.values.size(); ++k)
          *targets[k] = cp1252_to_utf8(std::string_view(lv.values[k]).substr(0, widths[k]));
        members.push_back(
            {plan.groups.size() - 1, match_key(directory::person_display_name(m, directory::NameOrder::LastFirst))});
      }
      continue;
    }
    if (starts_group(lv)) {
      std::string_view name = std::string_view(first).substr(1);
      // Without a "]" the find gives npos and the rest of the value is the name. Text after the
      // "]" is ignored.
      name = name.substr(0, name.find(']'));
      plan.groups.push_back({cp1252_to_utf8(name.substr(0, kMaxGroupName)), {}});
      state = State::Group;
      continue;
    }
    if (state == State::Group) {
      if (!equals_ignore_case(first, "begin")) return error_at(kTextNoBegin, line);
      state = State::Members;
      continue;
    }
    if (lv.count != fields.size()) return error_at(kTextFieldMismatch, line);
    directory::Person p;
    for (size_t k = 0; k < fields.size(); ++k) {
      const size_t capacity = field_info(fields[k]).width;
      // Trimming comes before the length check so that trailing padding does not count as a
      // shortened value.
      std::string v = trim_right(lv.values[k]);
      if (v.size() > capacity) {
        v.resize(capacity);
        ++plan.shortened;
      }
      field_value(p, fields[k]) = cp1252_to_utf8(v);
    }
    // Must run before the push_back below: the current size is the index p is about to get, and p
    // is moved from there.
    by_name[match_key(directory::person_display_name(p, directory::NameOrder::LastFirst))].push_back(
        plan.persons.size());
    plan.persons.push_back(std::move(p));
  }
  // Ending in Group is no fault, since a header alone is a complete group.
  if (state == State::Members) return ImportError{lines.size(), kTextUnexpectedEnd};
  // Waits for the end of the file because a member's person may stand after the group. Persons of
  // the same name all become candidates, in file order; a name nobody has leaves an empty list.
  for (PendingMember& m : members) {
    const auto found = by_name.find(m.key);
    plan.groups[m.group].members.push_back(found == by_name.end() ? std::vector<size_t>{} : found->second);
  }
  return plan;
}

}  // namespace brivon::directory_io
