// dirs and persons: the user's phone directories, read only.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/directory/directory.h"
#include "brivon/directory/store.h"
#include "client.h"
#include "commands.h"
#include "directory_choice.h"
#include "render.h"

namespace brivon::cli {

namespace {

// Compared exactly, case included, while directory names are compared without case.
constexpr std::string_view kDefaultWord = "default";

std::string kind_text(bool shared) { return shared ? "shared" : "private"; }

void print_dirs_table(std::ostream& out, const directory::DirList& list) {
  std::vector<TableRow> rows;
  for (const directory::DirEntry& e : list.entries) {
    rows.push_back({e.is_default ? "*" : "", e.shown(), kind_text(e.id.shared), e.base});
  }
  print_table(out, {{"Default"}, {"Name"}, {"Kind"}, {"Base"}}, rows);
}

// description_read lets a reader tell a name taken from the description from one shown without it,
// and skipped carries the same count that decides the exit code.
void print_dirs_json(std::ostream& out, const directory::DirList& list) {
  std::vector<std::string> items;
  for (const directory::DirEntry& e : list.entries) {
    JsonObject o;
    o.text("name", e.shown()).text("base", e.base).number("number", e.id.number).flag("shared", e.id.shared);
    o.flag("default", e.is_default).flag("description_read", e.description.has_value());
    items.push_back(o.str());
  }
  out << JsonObject().raw("directories", json_array(items)).number("skipped", list.unread).str() << '\n';
}

// What persons shows of one directory.
struct DirectoryContents {
  // The base name as chosen on opening, not the operand the user typed; it becomes "directory" in
  // the JSON.
  std::string base;
  std::vector<directory::Person> persons;  // by display name
  struct GroupRow {
    directory::Group group;
    std::vector<u16> members;
    // False only when the server refused the member list. A group without members keeps true, so
    // an empty list and an unknown one stay apart in both renderings.
    bool members_read = true;
  };
  std::vector<GroupRow> groups;  // by name
  size_t skipped = 0;  // persons, groups and member lists the server refused to read

  // Searches the persons already read, so it can be used only after they are loaded. An id without
  // a person, for instance one the server refused to read, still gives a visible text: 12 becomes
  // "#12".
  std::string person_name(u16 id) const {
    for (const directory::Person& p : persons) {
      if (p.id == id) return directory::person_display_name(p, directory::NameOrder::LastFirst);
    }
    return "#" + std::to_string(id);
  }
};

// Only positive codes are looked at as link statuses; the negative ones, such as kNoSuchDirectory,
// are the program's own and would turn into huge numbers in the cast to u32.
bool broke_off(const Error& e) { return e.code > 0 && link::is_pipe_failure(u32(e.code)); }

// Every person and group by position. An entry the server refuses is left out and counted; a
// connection that breaks off ends the read with its error.
Result<DirectoryContents> read_contents(directory::Directory& dir, std::string base) {
  DirectoryContents c;
  c.base = std::move(base);
  auto persons = dir.read_persons();
  if (!persons) return persons.error();
  c.persons = std::move(persons->entries);
  c.skipped += persons->refused;
  // Sorted by the same LastFirst text that is printed, in lower case, so the visible order is
  // alphabetical. Persons with equal names keep the order in which they were read.
  std::stable_sort(c.persons.begin(), c.persons.end(), [](const directory::Person& a, const directory::Person& b) {
    return to_lower_ascii(directory::person_display_name(a, directory::NameOrder::LastFirst)) <
           to_lower_ascii(directory::person_display_name(b, directory::NameOrder::LastFirst));
  });
  auto groups = dir.read_groups();
  if (!groups) return groups.error();
  c.skipped += groups->refused;
  for (directory::Group& group : groups->entries) {
    DirectoryContents::GroupRow row{std::move(group), {}, true};
    if (row.group.member_count > 0) {
      // Asked only for groups that report members, and with that count. The group was moved into
      // row just before, so its fields must be taken from row.group from here on.
      auto members = dir.read_members(row.group.id, row.group.member_count);
      if (members) {
        row.members = std::move(*members);
      } else if (broke_off(members.error())) {
        // After a broken connection the remaining groups cannot be read either, so the partial
        // result is dropped instead of being printed as if it were complete.
        return members.error();
      } else {
        // The group itself stays in the result with its name and count; just its members are
        // marked unknown. It counts as one skipped item, however many members it has.
        row.members_read = false;
        ++c.skipped;
      }
    }
    c.groups.push_back(std::move(row));
  }
  // Done after the loop, once the rows own their groups; the names left in groups->entries have
  // been moved from.
  std::stable_sort(c.groups.begin(), c.groups.end(), [](const auto& a, const auto& b) {
    return to_lower_ascii(a.group.name) < to_lower_ascii(b.group.name);
  });
  return c;
}

// Joins the names with "; " because a LastFirst name may itself contain a comma. Each id is looked
// up by a walk over all persons, so the cost grows with members times persons.
std::string member_names(const DirectoryContents& c, const DirectoryContents::GroupRow& g) {
  if (!g.members_read) return "(members could not be read)";
  std::string s;
  for (const u16 id : g.members) {
    if (!s.empty()) s += "; ";
    s += c.person_name(id);
  }
  return s;
}

void print_persons_table(std::ostream& out, const DirectoryContents& c) {
  std::vector<TableRow> rows;
  for (const directory::Person& p : c.persons) {
    rows.push_back({std::to_string(p.id), directory::person_display_name(p, directory::NameOrder::LastFirst),
                    p.company, p.fax_number});
  }
  print_table(out, {{"Id", true}, {"Name"}, {"Company"}, {"Fax Number"}}, rows);
  out << '\n';
  // The same vector held the person rows, which must not run on into the group table.
  rows.clear();
  for (const auto& g : c.groups) {
    rows.push_back({std::to_string(g.group.id), g.group.name, std::to_string(g.group.member_count), member_names(c, g)});
  }
  print_table(out, {{"Id", true}, {"Group"}, {"Count", true}, {"Members"}}, rows);
}

// Members are given as ids, to be matched with the "id" of the persons. An id may have no match
// there when that person was skipped.
void print_persons_json(std::ostream& out, const DirectoryContents& c) {
  std::vector<std::string> persons;
  for (const directory::Person& p : c.persons) {
    JsonObject o;
    o.number("id", p.id).text("name", directory::person_display_name(p, directory::NameOrder::LastFirst));
    o.text("first_name", p.first_name).text("last_name", p.last_name).text("company", p.company);
    o.text("fax_number", p.fax_number).text("voice_number", p.voice_number).text("billing", p.billing);
    o.text("notes", p.notes);
    persons.push_back(o.str());
  }
  std::vector<std::string> groups;
  for (const auto& g : c.groups) {
    std::vector<std::string> ids;
    for (const u16 id : g.members) ids.push_back(std::to_string(id));
    JsonObject o;
    o.number("id", g.group.id).text("name", g.group.name).number("member_count", g.group.member_count);
    if (g.members_read) {
      o.raw("members", json_array(ids));
    } else {
      // Null stands for a list that could not be read, while [] is a group without members;
      // member_count is given in both cases.
      o.null("members");
    }
    groups.push_back(o.str());
  }
  JsonObject doc;
  doc.text("directory", c.base).raw("persons", json_array(persons)).raw("groups", json_array(groups));
  out << doc.number("skipped", c.skipped).str() << '\n';
}

// The base of the directory a name gives: "default", or a directory's name or base name (case
// ignored). A name two directories share must be given by its base name.
Result<std::string> chosen_base(link::Link& link, const directory::DirSession& ds, const std::string& wanted,
                                std::string& problem) {
  // Answered from the session alone, without listing the directories, so "default" works even when
  // the listing would fail. A directory that is itself called "default" is reached through another
  // spelling, such as "Default".
  if (wanted == kDefaultWord) return directory::DirDefaultBase(ds);
  auto list = directory::list_directories(link, ds);
  if (!list) {
    problem = "the phone directories could not be listed: " + error_text(list.error());
    return list.error();
  }
  // Collects pointers into list->entries, so list has to outlive this vector and must not change
  // meanwhile.
  std::vector<const directory::DirEntry*> by_name;
  for (const directory::DirEntry& e : list->entries) {
    // A base name wins at once, even if entries before it matched by shown name. If one directory
    // is shown as "SALES" and another has the base "sales", then "Sales" picks the second.
    if (equals_ignore_case(e.base, wanted)) return e.base;
    if (equals_ignore_case(e.shown(), wanted)) by_name.push_back(&e);
  }
  if (by_name.size() == 1) return by_name.front()->base;
  if (by_name.empty()) {
    problem = "no such phone directory";
  } else {
    problem = "several phone directories have this name; give one by its base name (";
    // Lists the bases so that the user can repeat the command with one of them; for two matches
    // the text ends in "(a, b)".
    for (size_t i = 0; i < by_name.size(); ++i) problem += (i > 0 ? ", " : "") + by_name[i]->base;
    problem += ")";
  }
  // Just the missing directory gets a code of its own, so that a caller can treat it differently
  // from an ambiguous name, which gives -1.
  return make_error(by_name.empty() ? kNoSuchDirectory : -1, "brivon: directory not chosen");
}

}  // namespace

// Works in three steps, name to base, base to path, path to open directory, and each failing step
// leaves its cause in problem. The client must be logged on, because the directory session is made
// from its session.
Result<directory::Directory> open_named_directory(Client& client, const std::string& wanted, std::string& base,
                                                  std::string& problem, u16 mode) {
  const directory::DirSession ds = directory::make_dir_session(client.session());
  auto chosen = chosen_base(client.link(), ds, wanted, problem);
  if (!chosen) {
    // No base was chosen, so the error line names what the user typed.
    base = wanted;
    return chosen.error();
  }
  base = *chosen;
  auto path = directory::DirPath(ds, base);
  if (!path) {
    problem = error_text(path.error());
    return path.error();
  }
  auto dir = directory::Directory::open(client.link(), *path, mode);
  if (!dir) {
    const Error& e = dir.error();
    // A positive code is a server status and is shown as a number; other errors have no status, so
    // their text is used.
    problem = std::string(directory::kTextCannotOpen) +
              (e.code > 0 ? " (status " + std::to_string(e.code) + ")" : " (" + e.text() + ")");
  }
  return dir;
}

int dirs_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  const directory::DirSession ds = directory::make_dir_session(client.session());
  auto list = directory::list_directories(client.link(), ds);
  if (!list) {
    report(err, client.server(), "the phone directories could not be listed: " + error_text(list.error()));
    return code(Exit::Failure);
  }
  if (o.json) {
    print_dirs_json(out, *list);
  } else {
    print_dirs_table(out, *list);
  }
  // Comes after the output: the list is printed even if incomplete, and the exit code then tells
  // that something is missing.
  return code(report_skipped(err, client.server(), list->unread, "directory descriptions"));
}

int persons_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const std::string& wanted = o.operands[0];
  // Checked before the logon, so that no password is asked for in vain.
  if (wanted.empty()) {
    report(err, "persons", "the directory name is empty");
    return code(Exit::Usage);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  std::string base, problem;
  auto dir = open_named_directory(client, wanted, base, problem);
  if (!dir) {
    report(err, base, problem);
    return code(Exit::Failure);
  }
  auto contents = read_contents(*dir, base);
  // Closed before the result is looked at, so the failure path below closes it too. The contents
  // are copies and stay usable after the close.
  dir->close();
  if (!contents) {
    report(err, base, "the phone directory could not be read: " + error_text(contents.error()));
    return code(Exit::Failure);
  }
  if (o.json) {
    print_persons_json(out, *contents);
  } else {
    print_persons_table(out, *contents);
  }
  return code(report_skipped(err, client.server(), contents->skipped, "persons, groups or member lists"));
}

}  // namespace brivon::cli
