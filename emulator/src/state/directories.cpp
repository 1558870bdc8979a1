/*
 * Stores each phone directory as four row files and keeps the loaded ones in a table. A lookup by
 * base name goes through DirectoryTable::get, which first finds the .PER file on disk ignoring
 * case, then hands out the cached Directory or has DirectoryFiles::load build it. A change to a
 * Directory reaches the disk through save, one part at a time, and load must accept every row that
 * part_doc writes. Generations let the holder of an old handle notice that its directory was
 * replaced, and a counted lock per key admits one updating holder at a time.
 */
#include "state/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "state/model.h"
#include "state/record_folder.h"
#include "state/state_file.h"

namespace brivon::emulator::state {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string file_name(const std::string& base, DirectoryPart part) {
  return base + "." + std::string(kPartExtensions[int(part)]);
}

// Binary search, so the vector must be in ascending id order; in an unsorted one it can miss an
// entry that is there. The result points into the vector and does not survive a reallocation.
template <typename Entry>
Entry* by_id(std::vector<Entry>& v, u16 id) {
  auto it = std::lower_bound(v.begin(), v.end(), id, [](const Entry& e, u16 k) { return e.id < k; });
  return it != v.end() && it->id == id ? &*it : nullptr;
}

// Ids come from a running counter, so a freed id normally waits until the counter comes round
// again. The u16 wraps to 0, which is read as 1: with next at 65535 the call returns 65535 and
// leaves 0, and the following call starts at 1. The size check guarantees that a free id exists;
// without it the loop would not end on a full list. After a wrap the new id can be lower than
// existing ones, so the entry must be inserted at its sorted place.
template <typename Entry>
u16 take_id(std::vector<Entry>& v, u16& next) {
  if (v.size() >= 0xFFFF) return 0;
  for (;;) {
    const u16 id = next == 0 ? 1 : next;
    next = u16(id + 1);
    if (!by_id(v, id)) return id;
  }
}

// Group names and member lists share one GroupEntry but belong to different parts, so a change to
// both needs two saves; load copes with the member file being the older one.
StateDoc part_doc(const Directory& d, DirectoryPart part) {
  StateDoc doc;
  switch (part) {
    case DirectoryPart::Persons:
      doc.rows.push_back({"counter", "next_person_id", std::to_string(d.next_person_id)});
      for (const auto& p : d.persons) doc.rows.push_back({"person", std::to_string(p.id), hex_field(p.record)});
      break;
    case DirectoryPart::Groups:
      doc.rows.push_back({"counter", "next_group_id", std::to_string(d.next_group_id)});
      for (const auto& g : d.groups) doc.rows.push_back({"group", std::to_string(g.id), g.name});
      break;
    case DirectoryPart::Members:
      for (const auto& g : d.groups) {
        // load takes a members row only with at least one person id in it, so a group without
        // members must not write a row.
        if (g.members.empty()) continue;
        Row row{"members", std::to_string(g.id)};
        for (u16 m : g.members) row.push_back(std::to_string(m));
        doc.rows.push_back(std::move(row));
      }
      break;
    case DirectoryPart::Description:
      doc.rows.push_back({"description", d.description});
      break;
  }
  return doc;
}

// 0 is what take_id answers when no id is left, so it cannot be a stored id. The upper limit is
// tested before narrowing, where 65537 would turn into 1.
Result<u16> parse_id(const Row& row, const std::string& field) {
  auto v = parse_u32_field(field);
  if (!v) return v.error();
  if (*v == 0 || *v > 0xFFFF) return damaged_row(row, "id outside 1..65535");
  return u16(*v);
}

}  // namespace

PersonEntry* Directory::person(u16 id) { return by_id(persons, id); }
GroupEntry* Directory::group(u16 id) { return by_id(groups, id); }
u16 Directory::take_person_id() { return take_id(persons, next_person_id); }
u16 Directory::take_group_id() { return take_id(groups, next_group_id); }

std::optional<DirectoryKind> directory_kind(std::string_view base) {
  if (base.size() < 4) return std::nullopt;
  // "_ABC" is shared, while "_ABCD" has five characters and is private with the owner "_A". The
  // length test above also keeps size() - 3 from wrapping below zero.
  if (base.size() == 4 && base[0] == '_') return DirectoryKind{true, ""};
  return DirectoryKind{false, std::string(base.substr(0, base.size() - 3))};
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Iterative matching with one backtrack point for the last "*".
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  // "*ab" against "aab": the star first stands for nothing and "a" matches, then "b" fails on the
  // second "a". The pattern goes back to just behind the star and the name to position 1, so the
  // star now covers one character, and "ab" matches to the end.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> DirectoryFiles::list() const {
  std::vector<std::string> out;
  DIR* d = ::opendir(folder_.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name.ends_with(".tmp")) continue;
    struct stat st {};
    // lstat does not follow symbolic links, so a link is left out even when it leads to a regular
    // file.
    if (::lstat((folder_ + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(name);
  }
  ::closedir(d);
  // The second comparison, by raw bytes, settles names that differ only in case, so find_file
  // picks the same one of them whatever order readdir returns.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    const std::string la = to_lower_ascii(a), lb = to_lower_ascii(b);
    return la != lb ? la < lb : a < b;
  });
  return out;
}

std::optional<std::string> DirectoryFiles::find_file(std::string_view name) const {
  for (const auto& f : list())
    if (equals_ignore_case(f, name)) return f;
  return std::nullopt;
}

std::optional<std::string> DirectoryFiles::find(std::string_view base) const {
  auto f = find_file(std::string(base) + ".PER");
  if (!f) return std::nullopt;
  // Cuts the four characters of ".PER" off the name as it is on disk, so the result has the file's
  // own spelling and not the caller's.
  return f->substr(0, f->size() - 4);
}

// Reads the parts in enum order, because member rows attach to groups that must already be there.
// Any unreadable file or unexpected row fails the whole load, so a half-read directory is not
// returned.
Result<Directory> DirectoryFiles::load(const std::string& base) const {
  Directory d;
  d.base = base;
  std::set<u16> seen_groups;
  for (int part = 0; part < 4; ++part) {
    const auto name = find_file(file_name(base, DirectoryPart(part)));
    if (!name) {
      if (part == 0) return make_error(kStatusNotFound, "emulator: no such directory", base);
      continue;  // a part never written reads as empty
    }
    const std::string path = folder_ + "/" + *name;
    auto text = read_file_if_exists(path);
    if (!text) return text.error();
    if (!text->has_value()) continue;
    auto doc = decode_state(**text);
    if (!doc) return make_error(kErrStateDamaged, doc.error().message, path + ": " + doc.error().detail);
    // d.group() below searches by halving, so the groups must be sorted before the first members
    // row is looked up.
    if (part == 2) std::sort(d.groups.begin(), d.groups.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const Row& row : doc->rows) {
      if (row[0] == "counter" && row.size() == 3 && (row[1] == "next_person_id" || row[1] == "next_group_id")) {
        auto v = parse_u32_field(row[2]);
        if (!v) return v.error();
        (row[1] == "next_person_id" ? d.next_person_id : d.next_group_id) = u16(*v);
      } else if (row[0] == "person" && row.size() == 3 && part == 0) {
        auto id = parse_id(row, row[1]);
        if (!id) return id.error();
        auto bytes = parse_hex_field(row[2], kPersonBytes);
        if (!bytes) return bytes.error();
        PersonEntry p{*id, {}};
        std::copy(bytes->begin(), bytes->end(), p.record.begin());
        // The row's id overrides the one inside the record bytes, so the two cannot disagree after
        // a load.
        put_u16le(p.record, 0, *id);
        d.persons.push_back(p);
      } else if (row[0] == "group" && row.size() == 3 && part == 1) {
        auto id = parse_id(row, row[1]);
        if (!id) return id.error();
        d.groups.push_back({*id, row[2], {}});
      } else if (row[0] == "members" && row.size() >= 3 && part == 2) {
        auto id = parse_id(row, row[1]);
        if (!id) return id.error();
        GroupEntry* g = d.group(*id);
        // A second row for the same group is skipped too, which keeps its members from being
        // listed twice.
        if (!g || !seen_groups.insert(*id).second) continue;  // a group removed since: its list goes too
        for (size_t i = 2; i < row.size(); ++i) {
          auto m = parse_id(row, row[i]);
          if (!m) return m.error();
          g->members.push_back(*m);
        }
      } else if (row[0] == "description" && row.size() == 2 && part == 3) {
        d.description = row[1];
      } else {
        return make_error(kErrStateDamaged, "emulator: state file is damaged", path + ": unexpected row " + row[0]);
      }
    }
  }
  // Files may hold their rows in any order. Sorting restores what by_id needs and puts equal ids
  // side by side, where adjacent_find can see them.
  auto by = [](const auto& a, const auto& b) { return a.id < b.id; };
  std::sort(d.persons.begin(), d.persons.end(), by);
  std::sort(d.groups.begin(), d.groups.end(), by);
  auto same = [](const auto& a, const auto& b) { return a.id == b.id; };
  if (std::adjacent_find(d.persons.begin(), d.persons.end(), same) != d.persons.end() ||
      std::adjacent_find(d.groups.begin(), d.groups.end(), same) != d.groups.end())
    return make_error(kErrStateDamaged, "emulator: state file is damaged", base + ": an id is used twice");
  // Members whose person is gone (a write between two parts cut short) are dropped.
  for (auto& g : d.groups)
    std::erase_if(g.members, [&](u16 m) { return d.person(m) == nullptr; });
  return d;
}

Status DirectoryFiles::save(const Directory& d, DirectoryPart part) const {
  // An existing file keeps its spelling. Writing under the computed name instead could leave two
  // files that differ only in case, and lookups would find just one of them.
  const std::string name = find_file(file_name(d.base, part)).value_or(file_name(d.base, part));
  return write_file_atomically(folder_ + "/" + name, encode_state(part_doc(d, part)));
}

Status DirectoryFiles::create(const Directory& d) const {
  // The .PER file last: the directory exists only once the other parts are in place.
  for (DirectoryPart part : {DirectoryPart::Groups, DirectoryPart::Members, DirectoryPart::Description,
                             DirectoryPart::Persons})
    if (auto ok = save(d, part); !ok) return ok;
  return {};
}

Status DirectoryFiles::remove_file(const std::string& name) const {
  const std::string path = folder_ + "/" + name;
  if (::unlink(path.c_str()) != 0)
    return make_error(errno == ENOENT ? kStatusNotFound : kStatusIoError, "emulator: cannot remove file", path);
  // Syncing the folder makes the removal itself last through a crash. The file is already gone at
  // this point, so a failure here is not reported.
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return {};
}

std::string DirectoryTable::key(std::string_view base) { return to_lower_ascii(base); }

// The disk is asked on each call, even for a loaded directory, so files removed by someone else
// are noticed. A missing directory is a successful result holding null; an error means that its
// files could not be read.
Result<Directory*> DirectoryTable::get(std::string_view base) {
  const std::string k = key(base);
  const auto stored = files_.find(base);
  auto it = loaded_.find(k);
  if (!stored) {
    if (it != loaded_.end()) loaded_.erase(it);  // its files went away behind our back
    return static_cast<Directory*>(nullptr);
  }
  if (it != loaded_.end()) return it->second.get();
  auto d = files_.load(*stored);
  if (!d) return d.error();
  // A reload also gets a new number, so handles from before a forget() no longer match.
  d->generation = ++generation_;
  auto& slot = loaded_[k];
  slot = std::make_unique<Directory>(std::move(*d));
  return slot.get();
}

// Looks in memory only and expects k as key() makes it. Null means forgotten or replaced since the
// handle was opened.
Directory* DirectoryTable::get(const std::string& k, u64 generation) {
  auto it = loaded_.find(k);
  if (it == loaded_.end() || it->second->generation != generation) return nullptr;
  return it->second.get();
}

// The files are written before the table changes, so a failed create leaves the loaded entry as it
// was. On success an entry under the same key is destroyed, and pointers to it become invalid.
Result<Directory*> DirectoryTable::create(std::string base, std::string description) {
  auto d = std::make_unique<Directory>();
  d->base = std::move(base);
  d->description = std::move(description);
  d->generation = ++generation_;
  if (auto ok = files_.create(*d); !ok) return ok.error();
  auto& slot = loaded_[key(d->base)];
  slot = std::move(d);
  return slot.get();
}

// Drops the copy in memory; files and locks stay.
void DirectoryTable::forget(std::string_view base) { loaded_.erase(key(base)); }

// One holder may lock repeatedly and must unlock as often: after two locks and one unlock the
// count is 1 and others are still refused. A new map entry starts with count 0, so the first
// caller gets it.
bool DirectoryTable::lock(const std::string& k, const void* holder) {
  auto& [who, count] = locks_[k];
  if (count > 0 && who != holder) return false;
  who = holder;
  ++count;
  return true;
}

// A call from anyone but the holder changes nothing. The entry goes with the last unlock, so the
// map keeps only keys in use.
void DirectoryTable::unlock(const std::string& k, const void* holder) {
  auto it = locks_.find(k);
  if (it == locks_.end() || it->second.first != holder) return;
  if (--it->second.second <= 0) locks_.erase(it);
}

bool DirectoryTable::locked_by_other(const std::string& k, const void* holder) const {
  auto it = locks_.find(k);
  return it != locks_.end() && it->second.second > 0 && it->second.first != holder;
}

}  // namespace brivon::emulator::state
