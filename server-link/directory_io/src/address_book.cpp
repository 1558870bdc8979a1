/*
 * Turns a book of persons and groups into vCard or CSV bytes, and such bytes back into an import
 * plan. The writers append to the bytes of an ExportFile and list in its problems what the format
 * cannot carry. Both readers drop a byte order mark, refuse text that is not UTF-8, split the
 * whole text into cards or rows, and then feed a PlanBuilder, so a malformed file gives an error
 * and no partial plan. Groups in a plan refer to persons by index, so a person has to be added
 * before it can be named as a member.
 */
#include "brivon/directory_io/address_book.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "brivon/base/text.h"
#include "brivon/directory_io/layouts.h"

namespace brivon::directory_io {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Left in place, the mark would become part of the first property name or of the first column
// header, and neither would be recognised.
std::string_view without_bom(std::string_view text) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so 0xC3 0xA9 is one
    // character of two bytes. A continuation byte in this place gives 0 and is refused. The length
    // is checked against the end before the loop below reads the following bytes.
    const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The line of the first byte that is not UTF-8, or 0.
size_t first_bad_utf8_line(std::string_view text) {
  size_t line = 1, start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // The end of the text counts as a line end, so a last line without LF is checked too. Cutting
    // at LF cannot split a valid character, because bytes below 0x80 do not occur inside a longer
    // sequence.
    if (i == text.size() || text[i] == '\n') {
      if (!valid_utf8(text.substr(start, i - start))) return line;
      ++line;
      start = i + 1;
    }
  }
  return 0;
}

ImportError not_utf8(size_t line) { return ImportError{line, with_line("The file is not UTF-8 text (line %d).", line)}; }

// Builds a plan: persons with values cut to their capacity, groups by name in order of first use.
class PlanBuilder {
 public:
  // Every imported field value goes through here, so that the two counters stay right. Characters
  // are checked after the cut: one that was cut away counts as shortened, not as altered.
  void set(directory::Person& p, Field f, std::string_view value) {
    const size_t capacity = field_info(f).width;
    std::string v = utf8_prefix(value, capacity);
    if (v.size() < value.size()) ++plan_.shortened;
    if (loses_characters(v)) ++plan_.altered;
    field_value(p, f) = std::move(v);
  }
  size_t add_person(directory::Person p) {
    plan_.persons.push_back(std::move(p));
    return plan_.persons.size() - 1;
  }
  // Returns the index of the group with this name and creates it on first use. The cut name is the
  // key, so two names that agree in their first 39 characters become one group. An overlong name
  // counts as shortened at each call, an altered one just once, when the group is made.
  size_t group(std::string_view name) {
    const std::string cut = utf8_prefix(name, 39);
    if (cut.size() < name.size()) ++plan_.shortened;
    const auto [at, added] = index_.try_emplace(cut, plan_.groups.size());
    if (added) {
      plan_.groups.push_back({cut, {}});
      if (loses_characters(cut)) ++plan_.altered;
    }
    return at->second;
  }
  // A member that is person index, or none (an unknown reference) when person is empty.
  void member(size_t group, std::optional<size_t> person) {
    auto& members = plan_.groups[group].members;
    if (!person) {
      // The empty list keeps the unknown reference in the plan, so that the import can count it as
      // unmatched instead of losing it silently.
      members.push_back({});
      return;
    }
    // A person may reach the same group twice, through a group card and a category for example,
    // and is kept once. Unknown references are empty lists, so front() must not be called on them.
    for (const auto& m : members)
      if (!m.empty() && m.front() == *person) return;
    members.push_back({*person});
  }
  // Moves the plan out, so this has to be the last call on the builder.
  ImportPlan take() { return std::move(plan_); }

 private:
  ImportPlan plan_;
  std::map<std::string, size_t> index_;
};

// The groups of each person of a book, by person position.
std::vector<std::vector<std::string>> groups_of_persons(const Book& book, std::vector<ExportProblem>& problems) {
  std::map<u16, size_t> position;
  // emplace keeps the first entry: if two persons share an id, members with that id go to the
  // earlier one.
  for (size_t i = 0; i < book.persons.size(); ++i) position.emplace(book.persons[i].id, i);
  std::vector<std::vector<std::string>> groups(book.persons.size());
  for (const BookGroup& g : book.groups) {
    for (const directory::Person& m : g.members) {
      const auto at = position.find(m.id);
      if (at == position.end()) {
        problems.push_back({"member " + describe_person(m) + " of group \"" + g.name + "\"",
                            "not among the exported persons, so left out"});
        continue;
      }
      groups[at->second].push_back(g.name);
    }
  }
  return groups;
}

// ---- vCard ----

std::string escape_vcard(std::string_view v) {
  // A raw line break would end the property, so LF is written as a backslash and n. CR is dropped,
  // which makes CR LF a single escaped break.
  std::string out;
  for (const char c : v) {
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

// Content lines are folded at 75 octets, never inside a UTF-8 character.
void put_line(std::string& out, std::string_view line) {
  size_t room = 75;
  while (line.size() > room) {
    // If the octet at the cut is a continuation byte, the cut moves back to the lead byte, and the
    // whole character goes to the next line.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out += line.substr(0, cut);
    out += kCrLf;
    out += ' ';
    line.remove_prefix(cut);
    // The blank that marks a continuation takes one of the 75 octets. A line of 160 ASCII
    // characters is written as 75, 74 and 11.
    room = 74;
  }
  out += line;
  out += kCrLf;
}

// The UID comes from the position in the exported book, not from the record id: position 41 ends
// in 000000000041. Person cards and group members must both use the position in the same book, or
// the references will not meet.
std::string person_uid(size_t position) {
  char uid[64];
  std::snprintf(uid, sizeof uid, "urn:uuid:00000000-0000-4000-8000-%012zu", position);
  return uid;
}

// Splits a value at the separator where it is not escaped, and unescapes each part.
std::vector<std::string> split_vcard(std::string_view v, char separator) {
  // There is at least one part, even for an empty value, so callers may take the first without a
  // check. With ";" as separator, "a\;b;c" gives "a;b" and "c". A backslash at the very end has
  // nothing to escape and is kept.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      parts.back() += (n == 'n' || n == 'N') ? '\n' : n;
    } else if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}
// Splitting at NUL leaves unescaped commas and semicolons in the text, so the first part is the
// whole value as long as it holds no NUL.
std::string unescape_vcard(std::string_view v) { return split_vcard(v, '\0').front(); }

struct ContentLine {
  std::string name;                 // upper case, without its group prefix
  std::vector<std::string> params;  // as written, upper case
  std::string value;
};

// Splits "item1.TEL;TYPE=fax:123" into the name TEL, the parameter TYPE=FAX and the value 123. The
// value keeps its escapes, since only the property decides whether it is split. No colon outside
// quotes means the line is not a property.
std::optional<ContentLine> parse_content_line(std::string_view line) {
  bool quoted = false;
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    // A quoted parameter value may contain a colon, which must not be taken for the start of the
    // value.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;
  ContentLine cl;
  cl.value = std::string(line.substr(colon + 1));
  std::vector<std::string> head(1);
  for (const char c : line.substr(0, colon)) {
    if (c == ';') {
      head.emplace_back();
    } else {
      head.back() += c;
    }
  }
  std::string name = to_upper_ascii(head.front());
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  cl.name = name;
  for (size_t i = 1; i < head.size(); ++i) cl.params.push_back(to_upper_ascii(head[i]));
  return cl;
}

// Parameters are already in upper case, so type must be given in upper case. A bare FAX, TYPE=FAX
// and TYPE="VOICE,FAX" all match FAX.
bool has_type(const ContentLine& cl, std::string_view type) {
  for (const std::string& p : cl.params) {
    std::string_view v = p;
    if (v.starts_with("TYPE=")) v.remove_prefix(5);
    std::string list;
    for (const char c : v)
      if (c != '"') list += c;
    size_t start = 0;
    for (;;) {
      const size_t comma = list.find(',', start);
      // For the last entry comma is npos, and substr limits the huge length to what is left of the
      // list.
      if (std::string_view(list).substr(start, comma - start) == type) return true;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return false;
}

// One card as read, with its values unescaped but not yet cut to field capacity. The line is that
// of BEGIN, for the error about a missing END. N is optional so that a card without it can be told
// from one whose name is empty.
struct Card {
  size_t line = 0;
  bool group = false;
  std::optional<std::vector<std::string>> n;
  std::string fn, org, fax, voice, notes, billing, polling, uid;
  bool has_fax = false, has_voice = false;
  std::vector<std::string> members, categories;
};

// A repeated property replaces the earlier value, except that the first fax and the first voice
// number win, and members and categories add up. Unlisted properties are ignored.
void take_property(Card& card, const ContentLine& cl) {
  const std::string& name = cl.name;
  if (name == "N") {
    card.n = split_vcard(cl.value, ';');
  } else if (name == "FN") {
    card.fn = unescape_vcard(cl.value);
  } else if (name == "ORG") {
    // The later components of ORG name units inside the organisation; just the first is the
    // company.
    card.org = split_vcard(cl.value, ';').front();
  } else if (name == "TEL") {
    std::string v = unescape_vcard(cl.value);
    // A number may be written as a URI, "tel:+1555", and the directory field takes the part after
    // the scheme.
    if (v.size() >= 4 && equals_ignore_case(std::string_view(v).substr(0, 4), "tel:")) v.erase(0, 4);
    // A number without the FAX type counts as voice, whatever other types it has. A second fax
    // number is dropped here and does not fall through to the voice number.
    if (has_type(cl, "FAX")) {
      if (!card.has_fax) card.fax = v;
      card.has_fax = true;
    } else if (!card.has_voice) {
      card.voice = v;
      card.has_voice = true;
    }
  } else if (name == "NOTE") {
    card.notes = unescape_vcard(cl.value);
  } else if (name == "X-BRIVON-BILLING") {
    card.billing = unescape_vcard(cl.value);
  } else if (name == "X-BRIVON-POLLING-CODE") {
    card.polling = unescape_vcard(cl.value);
  } else if (name == "UID") {
    card.uid = unescape_vcard(cl.value);
  } else if (name == "KIND" || name == "X-ADDRESSBOOK-SERVER-KIND") {
    card.group = equals_ignore_case(cl.value, "group");
  } else if (name == "MEMBER" || name == "X-ADDRESSBOOK-SERVER-MEMBER") {
    card.members.push_back(unescape_vcard(cl.value));
  } else if (name == "CATEGORIES") {
    for (std::string& c : split_vcard(cl.value, ','))
      if (!c.empty()) card.categories.push_back(std::move(c));
  }
}

// Physical lines joined where a line begins with a blank or a tab; each with its first line number.
std::vector<std::pair<size_t, std::string>> unfold(std::string_view text) {
  std::vector<std::pair<size_t, std::string>> lines;
  size_t number = 0;
  for (size_t i = 0; i < text.size();) {
    ++number;
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(i, end - i);
    i = end;
    // CR LF is stepped over as one line end, a lone CR or LF as well, so the numbers agree with
    // what an editor shows.
    if (i < text.size()) i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
      // Just the one blank that marks the fold is removed; further blanks belong to the value.
      lines.back().second += line.substr(1);
    } else {
      lines.emplace_back(number, std::string(line));
    }
  }
  return lines;
}

// ---- CSV ----

bool needs_quotes(std::string_view v) {
  // Blanks at either end are quoted as well, so that a program that trims bare values keeps them.
  return v.find_first_of(",\"\r\n") != std::string_view::npos || (!v.empty() && (v.front() == ' ' || v.back() == ' '));
}

void put_csv_value(std::string& out, std::string_view v) {
  if (!needs_quotes(v)) {
    out += v;
    return;
  }
  out += '"';
  for (const char c : v) {
    // A quote inside the value is doubled: say "hi" is written as "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// column_for recognises this header by a literal of its own, so a new name here has to be added
// there too.
constexpr std::string_view kGroupsColumn = "Groups";

struct CsvRow {
  size_t line = 0;
  std::vector<std::string> values;
};

// Each pass of the inner loop reads one value and goes on after a comma, so "a," gives "a" and an
// empty value. Quoted values may contain commas and line breaks, which is why the rows cannot be
// found by splitting at line ends first.
Result<std::vector<CsvRow>, ImportError> parse_csv(std::string_view text) {
  std::vector<CsvRow> rows;
  size_t line = 1;
  size_t i = 0;
  while (i < text.size()) {
    CsvRow row{line, {std::string()}};
    for (;;) {
      if (i < text.size() && text[i] == '"') {
        // The counter moves on with line breaks inside the quotes; the error should name the line
        // where the quote was opened.
        const size_t opened = line;
        ++i;
        for (;;) {
          if (i >= text.size())
            return ImportError{opened, with_line("The quoted value that begins at line %d is not closed.", opened)};
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              row.values.back() += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          row.values.back() += text[i++];
        }
      }
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') row.values.back() += text[i++];
      if (i < text.size() && text[i] == ',') {
        ++i;
        row.values.emplace_back();
        continue;
      }
      break;
    }
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++line;
    // A blank line reads as a single empty value and is dropped, though its line has been counted.
    if (!(row.values.size() == 1 && row.values[0].empty())) rows.push_back(std::move(row));
  }
  return rows;
}

enum class Column { None, Groups, FieldColumn };
// The field has a meaning only when kind is FieldColumn.
struct ColumnUse {
  Column kind = Column::None;
  Field field = Field::LastName;
};

// The header is compared in lower case without blanks, hyphens and underscores, so "Business Fax"
// matches "businessfax". New synonyms must be written in that form. An unknown header gives
// Column::None, which read_csv passes over.
ColumnUse column_for(std::string_view header) {
  std::string h;
  for (const char c : header)
    if (c != ' ' && c != '-' && c != '_') h += c;
  h = to_lower_ascii(h);
  if (const auto f = field_from_name(h)) return {Column::FieldColumn, *f};
  struct Synonym {
    const char* name;
    Field field;
  };
  static constexpr Synonym kSynonyms[] = {
      {"surname", Field::LastName},          {"familyname", Field::LastName},   {"lastname", Field::LastName},
      {"givenname", Field::FirstName},       {"organization", Field::Company},  {"organisation", Field::Company},
      {"billing", Field::Billing},           {"note", Field::Notes},            {"fax", Field::FaxNumber},
      {"businessfax", Field::FaxNumber},     {"phone", Field::VoiceNumber},     {"telephone", Field::VoiceNumber},
      {"phonenumber", Field::VoiceNumber},   {"businessphone", Field::VoiceNumber}, {"voice", Field::VoiceNumber},
      {"pollingcode", Field::PollingCode}};
  for (const Synonym& s : kSynonyms)
    if (h == s.name) return {Column::FieldColumn, s.field};
  if (h == "groups" || h == "group" || h == "categories") return {Column::Groups, {}};
  return {};
}

}  // namespace

// Person cards come first and get their UIDs from their positions; the group cards then look up
// each member's position by record id and repeat that UID. N and FN are written even when empty,
// the other properties only when they have a value.
ExportFile write_vcards(const Book& book, VCardVersion version) {
  ExportFile file;
  const bool v4 = version == VCardVersion::V4;
  auto begin = [&](std::string& out) {
    put_line(out, "BEGIN:VCARD");
    put_line(out, v4 ? "VERSION:4.0" : "VERSION:3.0");
  };
  std::string& out = file.bytes;
  for (size_t i = 0; i < book.persons.size(); ++i) {
    const directory::Person& p = book.persons[i];
    begin(out);
    put_line(out, "UID:" + person_uid(i));
    put_line(out, "N:" + escape_vcard(p.last_name) + ";" + escape_vcard(p.first_name) + ";;;");
    put_line(out, "FN:" + escape_vcard(directory::person_display_name(p, directory::NameOrder::FirstLast)));
    if (!p.company.empty()) put_line(out, "ORG:" + escape_vcard(p.company));
    if (!p.fax_number.empty())
      put_line(out, std::string(v4 ? "TEL;VALUE=text;TYPE=fax:" : "TEL;TYPE=FAX:") + escape_vcard(p.fax_number));
    if (!p.voice_number.empty())
      put_line(out, std::string(v4 ? "TEL;VALUE=text;TYPE=voice:" : "TEL;TYPE=VOICE:") + escape_vcard(p.voice_number));
    if (!p.notes.empty()) put_line(out, "NOTE:" + escape_vcard(p.notes));
    if (!p.billing.empty()) put_line(out, "X-BRIVON-BILLING:" + escape_vcard(p.billing));
    if (!p.polling_code.empty()) put_line(out, "X-BRIVON-POLLING-CODE:" + escape_vcard(p.polling_code));
    put_line(out, "END:VCARD");
  }
  std::map<u16, size_t> position;
  for (size_t i = 0; i < book.persons.size(); ++i) position.emplace(book.persons[i].id, i);
  for (const BookGroup& g : book.groups) {
    begin(out);
    put_line(out, v4 ? "KIND:group" : "X-ADDRESSBOOK-SERVER-KIND:group");
    // Version 3.0 requires N in every card, 4.0 does not. The group name fills the first of its
    // five components.
    if (!v4) put_line(out, "N:" + escape_vcard(g.name) + ";;;;");
    put_line(out, "FN:" + escape_vcard(g.name));
    for (const directory::Person& m : g.members) {
      const auto at = position.find(m.id);
      if (at == position.end()) {
        file.problems.push_back({"member " + describe_person(m) + " of group \"" + g.name + "\"",
                                 "not among the exported persons, so left out"});
        continue;
      }
      put_line(out, std::string(v4 ? "MEMBER:" : "X-ADDRESSBOOK-SERVER-MEMBER:") + person_uid(at->second));
    }
    put_line(out, "END:VCARD");
  }
  return file;
}

// Works in three steps: all cards are collected, then the persons are added, then the groups. A
// group card may stand before the cards of its members, so its UIDs can be looked up only when all
// persons are known.
Result<ImportPlan, ImportError> read_vcards(std::string_view text) {
  text = without_bom(text);
  if (const size_t bad = first_bad_utf8_line(text); bad != 0) return not_utf8(bad);
  std::vector<Card> cards;
  std::optional<Card> card;
  for (const auto& [line, content] : unfold(text)) {
    if (content.empty()) continue;
    const auto cl = parse_content_line(content);
    if (!cl) return ImportError{line, with_line("Line %d is not a vCard property.", line)};
    if (cl->name == "BEGIN" && equals_ignore_case(cl->value, "VCARD")) {
      // Refusing a nested BEGIN keeps a card with a missing END from merging with the next one.
      if (card) return ImportError{line, with_line("A card begins inside another card at line %d.", line)};
      card = Card{};
      card->line = line;
    } else if (cl->name == "END" && equals_ignore_case(cl->value, "VCARD")) {
      if (!card) return ImportError{line, with_line("END:VCARD without BEGIN:VCARD at line %d.", line)};
      cards.push_back(std::move(*card));
      card.reset();
    } else if (!card) {
      return ImportError{line, with_line("A property outside a card at line %d.", line)};
    } else {
      take_property(*card, *cl);
    }
  }
  if (card) return ImportError{card->line, with_line("The card that begins at line %d has no END:VCARD.", card->line)};

  PlanBuilder b;
  std::map<std::string, size_t> by_uid;
  // The pointers lead into cards, which must not change any more from here on.
  std::vector<std::pair<size_t, const Card*>> categorised;
  for (const Card& c : cards) {
    if (c.group) continue;
    directory::Person p;
    if (c.n) {
      b.set(p, Field::LastName, (*c.n)[0]);
      if (c.n->size() > 1) b.set(p, Field::FirstName, (*c.n)[1]);
    } else {
      // Without N the display name cannot be split reliably, so all of it goes into the first
      // name.
      b.set(p, Field::FirstName, c.fn);
    }
    b.set(p, Field::Company, c.org);
    b.set(p, Field::FaxNumber, c.fax);
    b.set(p, Field::VoiceNumber, c.voice);
    b.set(p, Field::Notes, c.notes);
    b.set(p, Field::Billing, c.billing);
    b.set(p, Field::PollingCode, c.polling);
    const size_t at = b.add_person(std::move(p));
    // If two cards carry the same UID, references go to the first of them.
    if (!c.uid.empty()) by_uid.emplace(c.uid, at);
    if (!c.categories.empty()) categorised.emplace_back(at, &c);
  }
  for (const Card& c : cards) {
    if (!c.group) continue;
    const size_t g = b.group(c.fn.empty() && c.n ? (*c.n)[0] : c.fn);
    for (const std::string& uid : c.members) {
      const auto at = by_uid.find(uid);
      b.member(g, at == by_uid.end() ? std::nullopt : std::optional<size_t>(at->second));
    }
  }
  // Categories come after the group cards, so groups that have a card come first in the plan. A
  // category with the name of such a group adds to it.
  for (const auto& [person, c] : categorised)
    for (const std::string& name : c->categories) b.member(b.group(name), person);
  return b.take();
}

ExportFile write_csv(const Book& book) {
  ExportFile file;
  std::string& out = file.bytes;
  for (const Field f : kAllFields) {
    out += field_info(f).name;
    out += ',';
  }
  out += kGroupsColumn;
  out += kCrLf;
  const auto groups = groups_of_persons(book, file.problems);
  for (const BookGroup& g : book.groups) {
    // The file is still written in both cases. A group "A;B" would read back as two groups, "A"
    // and "B".
    if (g.name.find(';') != std::string::npos)
      file.problems.push_back({"group \"" + g.name + "\"", "a \";\" in the name splits it in the Groups column"});
    if (g.members.empty())
      file.problems.push_back({"group \"" + g.name + "\"", "a group without members has no row to name it"});
  }
  for (size_t i = 0; i < book.persons.size(); ++i) {
    for (const Field f : kAllFields) {
      put_csv_value(out, field_value(book.persons[i], f));
      out += ',';
    }
    std::string names;
    for (const std::string& g : groups[i]) names += (names.empty() ? "" : ";") + g;
    put_csv_value(out, names);
    out += kCrLf;
  }
  return file;
}

// The first row that is not blank is the header and decides what each column means. Rows may be
// shorter than the header, and the missing fields then stay empty.
Result<ImportPlan, ImportError> read_csv(std::string_view text) {
  text = without_bom(text);
  if (const size_t bad = first_bad_utf8_line(text); bad != 0) return not_utf8(bad);
  auto rows = parse_csv(text);
  if (!rows) return rows.error();
  if (rows->empty()) return ImportError{0, "The file has no header row."};
  std::vector<ColumnUse> columns;
  bool any_field = false;
  for (const std::string& h : rows->front().values) {
    columns.push_back(column_for(h));
    if (columns.back().kind == Column::FieldColumn) any_field = true;
  }
  const size_t header_line = rows->front().line;
  if (!any_field)
    return ImportError{header_line, with_line("No column of the header row at line %d names a directory field.",
                                              header_line)};
  PlanBuilder b;
  for (size_t r = 1; r < rows->size(); ++r) {
    const CsvRow& row = (*rows)[r];
    // This check also keeps the index into columns below within range.
    if (row.values.size() > columns.size())
      return ImportError{row.line, with_line("Line %d has more values than the header row names.", row.line)};
    directory::Person p;
    std::vector<bool> taken(kAllFields.size(), false);
    std::vector<std::string> groups;
    for (size_t c = 0; c < row.values.size(); ++c) {
      // When two columns name the same field, such as "Fax" and "Business Fax", the first one
      // wins, even if its value is empty. Several group columns add up.
      if (columns[c].kind == Column::FieldColumn && !taken[size_t(columns[c].field)]) {
        taken[size_t(columns[c].field)] = true;
        b.set(p, columns[c].field, row.values[c]);
      } else if (columns[c].kind == Column::Groups) {
        std::string_view names = row.values[c];
        while (!names.empty()) {
          // Without a further semicolon the rest is the last name, and the limits keep
          // remove_prefix within the text. "A;;B" gives A and B, as empty names are skipped.
          const size_t semicolon = std::min(names.find(';'), names.size());
          if (semicolon > 0) groups.emplace_back(names.substr(0, semicolon));
          names.remove_prefix(std::min(semicolon + 1, names.size()));
        }
      }
    }
    // The groups wait until the person is added, because a member is recorded by the person's
    // index.
    const size_t at = b.add_person(std::move(p));
    for (const std::string& g : groups) b.member(b.group(g), at);
  }
  return b.take();
}

}  // namespace brivon::directory_io
