// person, group and dir export|import: editing a phone directory and moving it to and from files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/directory/directory.h"
#include "brivon/directory/store.h"
#include "brivon/directory_io/address_book.h"
#include "brivon/directory_io/layouts.h"
#include "brivon/directory_io/transfer.h"
#include "client.h"
#include "commands.h"
#include "directory_choice.h"

namespace brivon::cli {

namespace {

namespace io = directory_io;
// The usage text in group_command() spells this number out, so the two must change together.
constexpr size_t kMaxGroupName = 39;

// A directory opened for a command, with the base name its messages name.
struct OpenDirectory {
  std::string base;
  directory::Directory dir;
};

// Reports a failure itself, under the base name that open_named_directory() fills in, so callers
// only turn the error into an exit code and must not report it again.
Result<OpenDirectory> open_for(Client& client, const std::string& wanted, u16 mode, std::ostream& err) {
  std::string base, problem;
  auto dir = open_named_directory(client, wanted, base, problem, mode);
  if (!dir) {
    report(err, base, problem);
    return dir.error();
  }
  return OpenDirectory{base, std::move(*dir)};
}

// The values person add|set was given, by field; none for a field not given.
std::vector<std::pair<io::Field, const std::optional<std::string>*>> given_fields(const Options& o) {
  // The pointers lead into o and are never null; it is the optional behind them that may be empty.
  // The list must not outlive o. Its order also decides which bad value unstorable() names first.
  return {{io::Field::LastName, &o.last},      {io::Field::FirstName, &o.first},
          {io::Field::Company, &o.company},    {io::Field::Billing, &o.billing},
          {io::Field::Notes, &o.notes},        {io::Field::FaxNumber, &o.fax},
          {io::Field::VoiceNumber, &o.voice},  {io::Field::PollingCode, &o.polling_code}};
}

// A value the directory cannot store as typed is refused rather than cut or altered, so nothing
// typed is lost unseen.
std::optional<std::string> unstorable(const Options& o) {
  for (const auto& [field, value] : given_fields(o)) {
    if (!*value) continue;
    const std::string name = io::field_info(field).name;
    // utf8_prefix() cuts the value at the field's width; a result with fewer bytes than the value
    // means that something was cut off.
    if (utf8_prefix(**value, io::field_info(field).width).size() < (*value)->size())
      return name + " is longer than " + std::to_string(io::field_info(field).width) + " characters";
    if (io::loses_characters(**value)) return name + " holds characters outside Windows-1252";
  }
  return std::nullopt;
}

// The one person a name gives: a record id, or a display name in either order (case ignored).
Result<directory::Person> find_person(const std::vector<directory::Person>& persons, const std::string& who,
                                      std::string& problem) {
  // Holds pointers into persons, so nothing is copied until exactly one match is left.
  std::vector<const directory::Person*> found;
  // Digits up to 65535 are taken as an id and nothing else, so a person whose name is such a
  // number can be given only by id. "70000" is above the limit and is looked up as a name.
  const auto id = parse_decimal(who, 0xFFFF);
  const std::string key = io::match_key(who);
  for (const directory::Person& p : persons) {
    // A person who matches in both name orders is still added once, as the two comparisons are
    // joined in one condition.
    if (id ? p.id == *id
           : io::match_key(directory::person_display_name(p, directory::NameOrder::LastFirst)) == key ||
                 io::match_key(directory::person_display_name(p, directory::NameOrder::FirstLast)) == key)
      found.push_back(&p);
  }
  if (found.size() == 1) return *found.front();
  if (found.empty()) {
    problem = "no such person";
  } else {
    problem = "several persons have this name; give one by its id (";
    // Lists the ids to choose from, as in "12, 40", which can be typed in place of the name.
    for (size_t i = 0; i < found.size(); ++i) problem += (i > 0 ? ", " : "") + std::to_string(found[i]->id);
    problem += ")";
  }
  return make_error(-1, "brivon: person not chosen");
}

// The error code tells the caller why no group came back: kNoSuchDirectory when no name matched,
// which lets group_command() create the group, and -1 when several matched, where creating another
// would only add to the confusion.
Result<directory::Group> find_group(directory::Directory& dir, const std::string& name, std::string& problem) {
  auto groups = dir.read_groups();
  if (!groups) {
    problem = "the groups could not be read: " + error_text(groups.error());
    return groups.error();
  }
  std::vector<directory::Group> found;
  for (const directory::Group& g : groups->entries)
    if (io::match_key(g.name) == io::match_key(name)) found.push_back(g);
  if (found.size() == 1) return found.front();
  problem = found.empty() ? "no such group" : "several groups have this name";
  return make_error(found.empty() ? kNoSuchDirectory : -1, "brivon: group not chosen");
}

// After persons were saved in the default directory, the scheduling library's copy is marked stale.
void mark_changed(Client& client, const std::string& base) {
  // Directories other than the default are left alone. The result of the marking is dropped on
  // purpose: the persons are already saved, so a failure here does not change the command's
  // outcome.
  const directory::DirSession ds = directory::make_dir_session(client.session());
  if (equals_ignore_case(base, directory::DirDefaultBase(ds))) (void)directory::DirMarkChanged(client.link());
}

// The persons of the directory, or the error line said why not.
Result<std::vector<directory::Person>> read_all_persons(OpenDirectory& open, std::ostream& err) {
  // The entries are moved out of the result, so the whole list is held once. Callers search it in
  // memory instead of asking the server for each name.
  auto persons = open.dir.read_persons();
  if (!persons) {
    report(err, open.base, "the persons could not be read: " + error_text(persons.error()));
    return persons.error();
  }
  return std::move(persons->entries);
}

// find_person(), with the error line when it finds none or several.
Result<directory::Person> person_named(const std::vector<directory::Person>& persons, const std::string& who,
                                       std::ostream& err) {
  std::string problem;
  auto found = find_person(persons, who, problem);
  if (!found) report(err, who, problem);
  return found;
}

// Adding starts from a blank person, setting from the stored one, and the given options are laid
// over either. operands[2] is read only for set, where person_command() has made sure that it
// exists.
int person_add_or_set(Client& client, const Options& o, std::ostream& out, std::ostream& err, bool add) {
  auto open = open_for(client, o.operands[1], directory::kOpenUpdate, err);
  if (!open) return code(Exit::Failure);
  directory::Person p;
  if (!add) {
    auto persons = read_all_persons(*open, err);
    if (!persons) return code(Exit::Failure);
    auto found = person_named(*persons, o.operands[2], err);
    if (!found) return code(Exit::Failure);
    // The copy brings along the record's id and the fields that were not given, so write_person()
    // gets the full record and a change to one field keeps the others.
    p = *found;
  }
  // An option given with an empty value counts as given: --notes "" clears the notes, while
  // leaving --notes out keeps them.
  for (const auto& [field, value] : given_fields(o))
    if (*value) io::field_value(p, field) = **value;
  // Checked after the merge, since set may rely on a name already stored, and may also have just
  // emptied it. Nothing has been written at this point.
  if (!directory::person_is_complete(p)) {
    report(err, "person", "a person needs a first name (--first) or a company (--company)");
    return code(Exit::Usage);
  }
  auto id = open->dir.write_person(p);
  if (!id) {
    report(err, open->base, std::string(io::kTextWriteFailed) + " (" + error_text(id.error()) + ")");
    return code(Exit::Failure);
  }
  open->dir.close();
  mark_changed(client, open->base);
  // The id is the only thing written to out, on a line of its own, so a script can pick it up;
  // messages go to err.
  out << *id << '\n';
  return code(Exit::Ok);
}

// The person is looked up first and deleted by id. A name that fits several persons therefore ends
// in an error that lists them, and none is deleted.
int person_rm(Client& client, const Options& o, std::ostream& err) {
  auto open = open_for(client, o.operands[1], directory::kOpenUpdate, err);
  if (!open) return code(Exit::Failure);
  auto persons = read_all_persons(*open, err);
  if (!persons) return code(Exit::Failure);
  auto found = person_named(*persons, o.operands[2], err);
  if (!found) return code(Exit::Failure);
  if (auto s = open->dir.delete_person(found->id); !s) {
    report(err, o.operands[2], "FB_DELETE_PERSON: " + error_text(s.error()));
    return code(Exit::Failure);
  }
  return code(Exit::Ok);
}

// ---- dir export|import ----

// What a dir run reads or writes: a layout with its fields, or vCard or CSV.
struct FileFormat {
  // The defaults apply when no format option is given: a quoted comma layout with all fields.
  // layout and fields count only for TextLayout; the other kinds do not use them.
  enum Kind { TextLayout, VCard3, VCard4, Csv } kind = TextLayout;
  io::Layout layout = io::Layout::CommaDelimitedQuotes;
  std::vector<io::Field> fields{io::kAllFields.begin(), io::kAllFields.end()};
};

// Settles everything about the format from the options alone, so dir_command() can refuse a bad
// one before it logs on. On failure, problem holds the text for the user and the returned error
// only signals it.
Result<FileFormat> file_format(const Options& o, std::string& problem) {
  FileFormat f;
  if (o.format && (o.layout || o.fields)) {
    problem = "--layout and --fields go with the text layouts, not with --" + *o.format;
    return make_error(-1, "brivon: format");
  }
  // For dir the option table lets only "csv", "vcard3" and "vcard" through, so the last branch
  // means --vcard. When several are given, the last one typed has replaced the others.
  if (o.format) f.kind = *o.format == "csv" ? FileFormat::Csv : *o.format == "vcard3" ? FileFormat::VCard3 : FileFormat::VCard4;
  if (o.layout) {
    const auto layout = io::layout_from_name(*o.layout);
    if (!layout) {
      problem = "unknown layout \"" + *o.layout + "\" (comma, quoted, line or fixed)";
      return make_error(-1, "brivon: format");
    }
    f.layout = *layout;
  }
  if (o.fields) {
    // The default holds all fields, so it must be emptied before the chosen ones are added. They
    // keep the order in which they were typed.
    f.fields.clear();
    std::string_view list = *o.fields;
    while (!list.empty()) {
      // With no comma left, find() returns npos and min() turns that into the rest of the list.
      // For eight characters with a comma at 4, the first pass takes 4 and drops 5; the second
      // finds none, takes the remaining 3 and drops min(4, 3), so remove_prefix() stays within the
      // view.
      const size_t comma = std::min(list.find(','), list.size());
      const auto field = io::field_from_name(list.substr(0, comma));
      if (!field) {
        problem = "unknown field \"" + std::string(list.substr(0, comma)) + "\"";
        return make_error(-1, "brivon: format");
      }
      f.fields.push_back(*field);
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
  }
  return f;
}

// Written beside the target and renamed over it, so a failed run leaves no half file.
bool write_whole_file(const std::string& path, const std::string& bytes) {
  // The temporary file lies in the target's own directory, so the rename stays within one file
  // system.
  const std::string part = path + ".part";
  {
    // The inner block closes the stream before the rename, which Windows may refuse for a file
    // that is still open.
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // One test covers the opening, the write and the flush: a stream that failed earlier stays
    // failed. Without the flush, an error in the buffered bytes would show up only in the
    // destructor, which cannot report it.
    if (!file.flush()) {
      std::error_code ec;
      std::filesystem::remove(part, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) std::filesystem::remove(part, ec);
  return !ec;
}

// Reads the whole directory into memory and closes it before any formatting or disk work, so the
// server's directory is not held open meanwhile. The close stands before the check of the result
// so that a failed read closes it too.
int dir_export(Client& client, const Options& o, const FileFormat& f, std::ostream& out, std::ostream& err) {
  const std::string& path = o.operands[2];
  auto open = open_for(client, o.operands[1], directory::kOpenReadOnly, err);
  if (!open) return code(Exit::Failure);
  auto read = io::read_book(open->dir);
  open->dir.close();
  if (!read) {
    report(err, open->base, "the phone directory could not be read: " + error_text(read.error()));
    return code(Exit::Failure);
  }
  const io::ExportFile file = f.kind == FileFormat::Csv      ? io::write_csv(read->book)
                              : f.kind == FileFormat::VCard3 ? io::write_vcards(read->book, io::VCardVersion::V3)
                              : f.kind == FileFormat::VCard4 ? io::write_vcards(read->book, io::VCardVersion::V4)
                                                             : io::write_layout(read->book, f.fields, f.layout);
  if (!write_whole_file(path, file.bytes)) {
    report(err, path, "the file could not be written");
    return code(Exit::Failure);
  }
  out << "exported " << read->book.persons.size() << " persons and " << read->book.groups.size() << " groups to "
      << path << '\n';
  // Problems do not hold the file back: the export stays, each doubtful value is named, and the
  // exit code becomes Failure so that a script notices. This overrides whatever report_skipped()
  // returned.
  for (const io::ExportProblem& p : file.problems) report(err, path, p.where + ": " + p.what);
  Exit e = report_skipped(err, client.server(), read->skipped, "persons, groups or member lists");
  if (!file.problems.empty()) {
    report(err, path, std::to_string(file.problems.size()) + " values will not read back as they were");
    e = Exit::Failure;
  }
  return code(e);
}

// The directory an import writes into; one that does not exist yet is created (private, or
// shared with --shared).
Result<OpenDirectory> open_or_create(Client& client, const Options& o, std::ostream& out, std::ostream& err) {
  const std::string& wanted = o.operands[1];
  std::string base, problem;
  auto dir = open_named_directory(client, wanted, base, problem, directory::kOpenUpdate);
  if (dir) return OpenDirectory{base, std::move(*dir)};
  // Only a missing directory leads to creation. Any other failure, such as one that exists but
  // cannot be opened, ends here, so no second directory is made in its place.
  if (dir.error().code != kNoSuchDirectory) {
    report(err, base, problem);
    return dir.error();
  }
  directory::DirSession ds = directory::make_dir_session(client.session());
  // Checked before the server is asked to create anything. dir_import() recognises the code
  // kErrNotAllowed and turns it into Exit::Refused instead of Exit::Failure.
  if (o.shared && !directory::may_manage(ds, true)) {
    report(err, wanted, "a shared directory needs \"Manage Shared Directories\"");
    return make_error(directory::kErrNotAllowed, "brivon: not allowed");
  }
  auto created = directory::create_directory(client.link(), ds, o.shared, wanted);
  if (!created) {
    report(err, wanted, std::string(directory::kTextCannotCreate) + " (" + error_text(created.error()) + ")");
    return created.error();
  }
  // Printed before the import itself: the new directory stays even if a later step fails, and a
  // repeated run will then open it instead of creating it.
  out << "created " << (o.shared ? "shared" : "private") << " directory " << created->base << '\n';
  auto path = directory::DirPath(ds, created->base);
  if (!path) return path.error();
  // Creation yields only a base name, so the directory is opened in a second step through its
  // path, with the same update mode as an existing one.
  auto opened = directory::Directory::open(client.link(), *path, directory::kOpenUpdate);
  if (!opened) {
    report(err, created->base, std::string(directory::kTextCannotOpen) + " (" + error_text(opened.error()) + ")");
    return opened.error();
  }
  return OpenDirectory{created->base, std::move(*opened)};
}

int dir_import(Client& client, const Options& o, const FileFormat& f, std::ostream& out, std::ostream& err) {
  const std::string& path = o.operands[2];
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  // Copying an empty file sets the fail bit on bytes, not on in, so the test below lets it pass
  // and the reader gets an empty string to judge.
  bytes << in.rdbuf();
  if (!in) {
    report(err, path, io::kTextCannotOpenImport);
    return code(Exit::Failure);
  }
  // The whole file is checked before the directory is opened or created.
  auto plan = f.kind == FileFormat::Csv                                      ? io::read_csv(bytes.str())
              : (f.kind == FileFormat::VCard3 || f.kind == FileFormat::VCard4) ? io::read_vcards(bytes.str())
                                                                              : io::read_layout(bytes.str(), f.fields);
  if (!plan) {
    std::string text = plan.error().text;
    // Joins the paragraphs of the reader's message into one line for the error report: each blank
    // line becomes a single space, so "a\n\nb" turns into "a b".
    for (size_t at; (at = text.find("\n\n")) != std::string::npos;) text.replace(at, 2, " ");
    report(err, path, text + " Nothing was imported.");
    return code(Exit::Failure);
  }
  auto open = open_or_create(client, o, out, err);
  // open_or_create() has already reported the cause; only the exit code is chosen here.
  if (!open) return code(open.error().code == directory::kErrNotAllowed ? Exit::Refused : Exit::Failure);
  auto outcome = io::apply_import(open->dir, *plan);
  open->dir.close();
  if (!outcome) {
    report(err, open->base, "the import broke off: " + error_text(outcome.error()));
    return code(Exit::Failure);
  }
  // The stale mark concerns persons, so an import that wrote only groups or members does not set
  // it.
  if (outcome->persons_written > 0) mark_changed(client, open->base);
  out << "imported " << outcome->persons_written << " persons, " << outcome->groups_written << " groups and "
      << outcome->members_added << " members into " << open->base << '\n';
  Exit e = Exit::Ok;
  // Counts reported through this helper are losses and turn the exit code into Failure; zero stays
  // silent. The reports after it are only remarks: 3 persons not written give Failure, 3 values
  // cut to fit still give Ok.
  auto failed = [&](size_t n, const std::string& what) {
    if (n == 0) return;
    report(err, open->base, std::to_string(n) + " " + what);
    e = Exit::Failure;
  };
  failed(outcome->persons_failed, std::string("persons not written: ") + io::kTextWriteFailed);
  failed(outcome->groups_failed, "groups not created (their members were not added)");
  failed(outcome->members_failed, "members the server refused to add");
  if (outcome->members_unmatched > 0)
    report(err, path, std::to_string(outcome->members_unmatched) + " members name no person of this import; skipped");
  if (plan->shortened > 0) report(err, path, std::to_string(plan->shortened) + " values were cut to fit their field");
  if (plan->altered > 0)
    report(err, path, std::to_string(plan->altered) + " values hold characters outside Windows-1252, stored as \"?\"");
  return code(e);
}

}  // namespace

// Whatever can be judged from the command line alone is checked before log_on(), so a typing
// mistake costs no session with the server.
int person_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const std::string& action = o.operands[0];
  const bool add = action == "add";
  if (!add && action != "set" && action != "rm") {
    report(err, "person", "unknown action \"" + action + "\" (add, set or rm)");
    return code(Exit::Usage);
  }
  // The option table can say only two to three operands for all the actions. Here add needs
  // exactly two, the action and DIR, and set and rm need a third, which the later reads of
  // operands[2] depend on.
  if (o.operands.size() != (add ? 2u : 3u)) {
    report(err, "person", add ? "add takes DIR and the fields as options" : action + " takes DIR and a person");
    return code(Exit::Usage);
  }
  if (const auto problem = unstorable(o)) {
    report(err, "person", *problem);
    return code(Exit::Usage);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  if (action == "rm") return person_rm(client, o, err);
  return person_add_or_set(client, o, out, err, add);
}

// add creates the group if needed and puts the members in; rm takes the given members out, or
// deletes the group when none are given. The option table demands exactly three operands, so all
// three indexes exist.
int group_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const std::string& action = o.operands[0];
  const std::string& name = o.operands[2];
  if (action != "add" && action != "rm") {
    report(err, "group", "unknown action \"" + action + "\" (add or rm)");
    return code(Exit::Usage);
  }
  // A name that utf8_prefix() shortens is too long: with 40 characters it comes back as 39 and is
  // refused, not cut.
  if (name.empty() || utf8_prefix(name, kMaxGroupName).size() < name.size() || io::loses_characters(name)) {
    report(err, "group", "a group name has 1 to 39 characters, all in Windows-1252");
    return code(Exit::Usage);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  auto open = open_for(client, o.operands[1], directory::kOpenUpdate, err);
  if (!open) return code(Exit::Failure);
  // Every member is found before anything is changed.
  std::vector<u16> members;
  // The person list is read only when there are members to look up, so creating or deleting a
  // group does without it.
  if (!o.members.empty()) {
    auto persons = read_all_persons(*open, err);
    if (!persons) return code(Exit::Failure);
    for (const std::string& who : o.members) {
      auto p = person_named(*persons, who, err);
      if (!p) return code(Exit::Failure);
      members.push_back(p->id);
    }
  }
  std::string problem;
  auto group = find_group(open->dir, name, problem);
  // rm needs an existing group. add goes on without one only when the name is free; a failed read
  // or an ambiguous name ends the command, as creating a group then could make a duplicate.
  if (!group && (action == "rm" || group.error().code != kNoSuchDirectory)) {
    report(err, name, problem);
    return code(Exit::Failure);
  }
  std::vector<u16> current;
  u16 id = 0;
  if (group) {
    id = group->id;
    auto ids = open->dir.read_members(id, group->member_count);
    if (!ids) {
      report(err, name, "the members could not be read: " + error_text(ids.error()));
      return code(Exit::Failure);
    }
    current = std::move(*ids);
  } else {
    // The group has no id yet, so 0 is passed in its place and the id that comes back is used for
    // the members. It is printed only for a new group, and current stays empty.
    auto created = open->dir.write_group(0, name);
    if (!created) {
      report(err, name, "FB_WRITE_GROUP: " + error_text(created.error()));
      return code(Exit::Failure);
    }
    id = *created;
    out << id << '\n';
  }
  // This must come before the loop, which would do nothing for an empty list and report success
  // with the group still there.
  if (action == "rm" && members.empty()) {
    if (auto s = open->dir.delete_group(id); !s) {
      report(err, name, "FB_DELETE_GROUP: " + error_text(s.error()));
      return code(Exit::Failure);
    }
    return code(Exit::Ok);
  }
  for (const u16 m : members) {
    const bool is_member = std::find(current.begin(), current.end(), m) != current.end();
    // Skips a member already in the wanted state: on add when it is in the group (true == true),
    // on rm when it is not (false == false). Repeating a command therefore succeeds without
    // further requests for those members.
    if (is_member == (action == "add")) continue;
    auto s = action == "add" ? open->dir.add_member(id, m) : open->dir.remove_member(id, m);
    if (!s) {
      report(err, name, std::string(action == "add" ? "FB_ADD_MEMBER" : "FB_REMOVE_MEMBER") + ": " +
                            error_text(s.error()));
      // Stops at the first refusal. Changes made for earlier members stay, and a repeated run
      // skips them.
      return code(Exit::Failure);
    }
  }
  return code(Exit::Ok);
}

int dir_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const std::string& action = o.operands[0];
  if (action != "export" && action != "import") {
    report(err, "dir", "unknown action \"" + action + "\" (export or import)");
    return code(Exit::Usage);
  }
  std::string problem;
  auto format = file_format(o, problem);
  if (!format) {
    report(err, "dir", problem);
    return code(Exit::Usage);
  }
  // Export creates no directory, so --shared would have no effect there; it is refused instead of
  // being ignored.
  if (o.shared && action == "export") {
    report(err, "dir", "--shared goes with import");
    return code(Exit::Usage);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  return action == "export" ? dir_export(client, o, *format, out, err) : dir_import(client, o, *format, out, err);
}

}  // namespace brivon::cli
