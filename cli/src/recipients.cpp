/*
 * Checks the recipient options of a command and turns them into the entries of a send.
 * check_recipient_options tests what can be judged from the options alone. persons_named opens a
 * phone directory, reads its persons and groups into a Book and resolves the --to names against it
 * through add_named; recipients_of joins the -d numbers with the persons found. The Book owns the
 * persons and groups, and the Entry values it hands out point into it, so they are usable only
 * while it lives. One set of ids, shared by the names of a call, keeps a person from being added
 * twice.
 */
#include "recipients.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "brivon/base/text.h"
#include "brivon/directory/directory.h"
#include "directory_choice.h"

namespace brivon::cli {

namespace {

using directory::NameOrder;

// What reaches the server of each text; the scheduler would cut a longer one, so it is refused.
constexpr size_t kMaxNamePart = 19;
constexpr size_t kMaxCompany = 31;
constexpr size_t kMaxBilling = 21;
constexpr size_t kMaxSubject = 39;
constexpr size_t kMaxNumber = scheduling::kMaxDestinationFaxNumber;

// Points at the option's value instead of copying it, so an entry must not outlive the Options it
// was built from.
struct TextLimit {
  const char* option;
  const std::optional<std::string>* value;
  size_t max;
};

}  // namespace

// Counts the bytes that do not have the form 10xxxxxx, the form of a byte that continues a
// character: "Zoë" is four bytes and gives 3. Malformed text is not detected.
size_t characters(std::string_view utf8) {
  size_t n = 0;
  for (const char c : utf8) n += (u8(c) & 0xC0) != 0x80;
  return n;
}

bool has_control(std::string_view text) {
  for (const char c : text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
    // and count as below 0x20.
    if (u8(c) < 0x20 || u8(c) == 0x7F) return true;
  }
  return false;
}

bool check_recipient_options(const Options& o, std::string_view command, std::ostream& err) {
  if (o.numbers.empty() && o.to.empty()) {
    report(err, command, "at least one recipient is needed (-d NUMBER or --to NAME)");
    return false;
  }
  for (const std::string& name : o.to) {
    if (name.empty() || has_control(name)) {
      report(err, "--to", "names a person or group of the phone directory");
      return false;
    }
  }
  if (o.dir && o.to.empty()) {
    report(err, "--dir", "names the phone directory of --to; give --to NAME with it");
    return false;
  }
  for (const std::string& n : o.numbers) {
    if (n.empty() || has_control(n) || characters(n) > kMaxNumber) {
      report(err, n, "a fax number has 1 to " + std::to_string(kMaxNumber) + " characters");
      return false;
    }
  }
  for (const TextLimit& t : {TextLimit{"--company", &o.company, kMaxCompany}, TextLimit{"--billing", &o.billing, kMaxBilling},
                             TextLimit{"--subject", &o.subject, kMaxSubject}}) {
    // An option that was not given passes, and so does one given as an empty text, since there is
    // only an upper limit.
    if (*t.value && (has_control(**t.value) || characters(**t.value) > t.max)) {
      report(err, t.option, "at most " + std::to_string(t.max) + " characters");
      return false;
    }
  }
  if (o.name) {
    const std::string_view name = *o.name;
    // Split at the first space, so the last name may hold spaces itself: "Anna van Dijk" gives
    // "Anna" and "van Dijk", 4 and 8 characters. Without a space the whole text counts as the
    // first name and the last name is empty.
    const size_t space = name.find(' ');
    const std::string_view first = name.substr(0, space);
    const std::string_view last = space == std::string_view::npos ? std::string_view() : name.substr(space + 1);
    if (has_control(name) || characters(first) > kMaxNamePart || characters(last) > kMaxNamePart) {
      report(err, "--name", "first and last name have at most 19 characters each");
      return false;
    }
  }
  return true;
}


// Copies the texts without testing their lengths, so check_recipient_options has to have passed
// before. Nothing is merged here: a number given twice with -d makes two entries.
std::vector<scheduling::Recipient> recipients_of(const Options& o, const std::vector<directory::Person>& persons) {
  std::vector<scheduling::Recipient> out;
  for (const std::string& number : o.numbers) {
    scheduling::Recipient r;
    r.fax_number = number;
    r.name = o.name.value_or("");
    r.company = o.company.value_or("");
    r.billing = o.billing.value_or("");
    out.push_back(std::move(r));
  }
  // Directory entries keep their own name, company and billing code; they fit the destination's
  // fields as they are.
  for (const directory::Person& p : persons) {
    scheduling::Recipient r;
    r.fax_number = p.fax_number;
    // Without a last name the first name stands alone, so that no blank is left at its end.
    r.name = p.last_name.empty() ? p.first_name : p.first_name + " " + p.last_name;
    r.company = p.company;
    r.billing = p.billing;
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

constexpr size_t kMaxCandidatesShown = 12;

// The Book sets exactly one of the two pointers, and add_named tells a person from a group by it.
struct Entry {
  std::string shown;  // as the error lines list it
  const directory::Person* person = nullptr;
  const directory::Group* group = nullptr;
};

std::string shown(const directory::Person& p) {
  return directory::person_display_name(p, NameOrder::LastFirst) + " (person " + std::to_string(p.id) + ")";
}
std::string shown(const directory::Group& g) { return g.name + " (group " + std::to_string(g.id) + ")"; }

std::string listing(const std::vector<Entry>& entries) {
  std::string s;
  // With 12 entries all are listed; with 13 the first twelve are, followed by "; ...".
  for (size_t i = 0; i < entries.size() && i < kMaxCandidatesShown; ++i) s += (i > 0 ? "; " : "") + entries[i].shown;
  if (entries.size() > kMaxCandidatesShown) s += "; ...";
  return s;
}

// Nothing changes the two vectors after construction. Adding to them could move their elements and
// leave the pointers handed out earlier dangling.
class Book {
 public:
  Book(std::vector<directory::Person> persons, std::vector<directory::Group> groups)
      : persons_(std::move(persons)), groups_(std::move(groups)) {}

  // The entries a name gives: whole names and groups first; first name, last name or company only
  // when nothing matches whole.
  std::vector<Entry> matching(const std::string& name) const {
    // A person goes into at most one of the lists, so one whose company equals the full name as
    // well is not found twice. Two persons with the same last name both land in part, which
    // add_named then reports as ambiguous.
    std::vector<Entry> whole, part;
    for (const directory::Person& p : persons_) {
      if (equals_ignore_case(directory::person_display_name(p, NameOrder::FirstLast), name) ||
          equals_ignore_case(directory::person_display_name(p, NameOrder::LastFirst), name)) {
        whole.push_back({shown(p), &p, nullptr});
      } else if (equals_ignore_case(p.first_name, name) || equals_ignore_case(p.last_name, name) ||
                 equals_ignore_case(p.company, name)) {
        part.push_back({shown(p), &p, nullptr});
      }
    }
    for (const directory::Group& g : groups_) {
      if (equals_ignore_case(g.name, name)) whole.push_back({shown(g), nullptr, &g});
    }
    // One whole match drops the partial ones: with a group "Berg" and a person Anna Berg, the name
    // "berg" gives the group alone.
    return whole.empty() ? part : whole;
  }

  // What an unknown name may have meant: entries whose text holds it, else every entry.
  std::vector<Entry> candidates(const std::string& name) const {
    std::vector<Entry> all, near;
    const std::string wanted = to_lower_ascii(name);
    const auto add = [&](Entry e, const std::string& text) {
      // The copy for near is made before e is moved into all; the other order would copy an
      // emptied entry.
      if (to_lower_ascii(text).find(wanted) != std::string::npos) near.push_back(e);
      all.push_back(std::move(e));
    };
    for (const directory::Person& p : persons_)
      add({shown(p), &p, nullptr}, directory::person_display_name(p, NameOrder::FirstLast) + " " + p.company);
    for (const directory::Group& g : groups_) add({shown(g), nullptr, &g}, g.name);
    return near.empty() ? all : near;
  }

  // Null when no person has the id, which add_named treats as an error of the group.
  const directory::Person* person(u16 id) const {
    for (const directory::Person& p : persons_) {
      if (p.id == id) return &p;
    }
    return nullptr;
  }

 private:
  std::vector<directory::Person> persons_;
  std::vector<directory::Group> groups_;
};

// Adds the persons one name gives to persons (once each); false after the error line.
bool add_named(directory::Directory& dir, const Book& book, const std::string& base, const std::string& name,
               std::set<u16>& taken, std::vector<directory::Person>& persons, std::ostream& err) {
  const std::vector<Entry> found = book.matching(name);
  if (found.empty()) {
    report(err, name, "no person or group of this name in " + base + "; candidates: " + listing(book.candidates(name)));
    return false;
  }
  if (found.size() > 1) {
    report(err, name, "several entries of " + base + " have this name: " + listing(found));
    return false;
  }
  // The persons are gathered here first, so an unknown group member stops the name before persons
  // is touched. A missing fax number shows up only in the last loop, when earlier members may
  // already have been added.
  std::vector<const directory::Person*> named;
  if (found.front().person != nullptr) {
    named.push_back(found.front().person);
  } else {
    const directory::Group& g = *found.front().group;
    // A group with a member count of 0 is not read; an empty list takes its place and meets the
    // same test below as a read that gives no members.
    auto members = g.member_count > 0 ? dir.read_members(g.id, g.member_count) : Result<std::vector<u16>>(std::vector<u16>());
    if (!members) {
      report(err, name, "the members of the group could not be read: " + error_text(members.error()));
      return false;
    }
    if (members->empty()) {
      report(err, name, "the group has no members");
      return false;
    }
    for (const u16 id : *members) {
      const directory::Person* p = book.person(id);
      if (p == nullptr) {
        report(err, name, "member " + std::to_string(id) + " of the group could not be read");
        return false;
      }
      named.push_back(p);
    }
  }
  for (const directory::Person* p : named) {
    if (p->fax_number.empty()) {
      report(err, name, shown(*p) + " has no fax number");
      return false;
    }
    // insert tells whether the id is new, so a person named directly and again through a group is
    // added once. The id decides, not the number: two persons sharing a fax number both stay.
    if (taken.insert(p->id).second) persons.push_back(*p);
  }
  return true;
}

}  // namespace

// Appends to persons without clearing it. After false it may already hold persons of the names
// before the failing one.
bool persons_named(Client& client, const std::string& wanted_directory, const std::vector<std::string>& names,
                   std::vector<directory::Person>& persons, std::ostream& err) {
  std::string base, problem;
  auto dir = open_named_directory(client, wanted_directory, base, problem);
  if (!dir) {
    report(err, base, problem);
    return false;
  }
  // A directory read only in part could name the wrong entry, or none, for a name it holds.
  auto listed = dir->read_persons();
  // When the persons could not be read, the groups are not asked for; the error is carried over so
  // that one test covers both reads.
  auto groups = listed ? dir->read_groups() : Result<directory::EntryList<directory::Group>>(listed.error());
  if (!groups) {
    report(err, base, "the phone directory could not be read: " + error_text(groups.error()));
    return false;
  }
  const Book book(std::move(listed->entries), std::move(groups->entries));
  std::set<u16> taken;
  bool good = true;
  for (const std::string& name : names) {
    // The assignment inside the condition is meant: good keeps the last result. Leaving the loop
    // instead of the function lets close() run after a failing name too.
    if (!(good = add_named(*dir, book, base, name, taken, persons, err))) break;
  }
  dir->close();
  return good;
}

}  // namespace brivon::cli
