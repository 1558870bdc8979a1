/*
 * Turns a file extension, a verb and a local path into the argument vector that opens or prints
 * the file. find_viewer asks the store for the extension's file class and then for the class's
 * command template; expand_command splits the template into words before it puts the path in, so a
 * path with blanks or quotes stays within one argument. DesktopAssociations answers from the
 * desktop's own files: mime/globs2 gives the type, the mimeapps.list files and desktop entries
 * give the program. Folder lists run from the user's to the system's, and the lookups depend on
 * that order because an earlier hit ends the search.
 */
#include "brivon/viewing/associations.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "brivon/base/text.h"

namespace brivon::viewing {
namespace {

// Shared by both template failures, the unclosed quote and the missing program. find_viewer drops
// the code and reports NoCommand for either.
constexpr int kErrTemplate = 1;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a command template into words: blanks separate, double quotes group, and inside quotes a
// backslash escapes '"', '`', '$' and '\' (the Exec rules; a Percent template follows them too).
Result<std::vector<std::string>> split_words(std::string_view text) {
  // Quoted and bare text that touch join into one word: view "a b"c gives view and a bc.
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) break;
    std::string word;
    bool quoted_word = false;
    while (i < text.size() && !is_blank(text[i])) {
      if (text[i] != '"') {
        word += text[i++];
        continue;
      }
      quoted_word = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Before any other character the backslash is kept, so "C:\dir" in quotes stays as
        // written. Outside quotes a backslash is plain text.
        if (c == '\\' && i < text.size() && std::string_view("\"`$\\").find(text[i]) != std::string_view::npos) {
          word += text[i++];
          continue;
        }
        word += c;
      }
      if (!closed) return make_error(kErrTemplate, "viewing: unclosed quote in a command template", std::string(text));
    }
    // A pair of quotes with nothing between them still makes an argument, so quoted_word is needed
    // beside the test for text.
    if (!word.empty() || quoted_word) words.push_back(std::move(word));
  }
  return words;
}

// The search resumes behind the inserted text, so a path that itself contains "%1" is not expanded
// again. The searched text must not be empty, since an empty string is found at every position.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string file_uri(const std::string& path) {
  std::string out = "file://";
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, because std::isalnum is undefined for negative values and the shift below must give
  // an index from 0 to 15.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The program must be the template's own first word: never the file, which would run it.
Status check_program(const std::vector<std::string>& words, const CommandTemplate& t) {
  // Any percent sign in the first word is refused, not only the file codes. The program is
  // therefore settled before anything is replaced, and the expanders may assume at least one word.
  if (words.empty() || words[0].empty() || words[0].find('%') != std::string::npos)
    return make_error(kErrTemplate, "viewing: the command template names no program", t.text);
  return {};
}

// Replacement happens after splitting: viewer /p "%1" with /tmp/a b.tif gives three arguments, the
// last one holding the blank.
Result<Command> expand_percent(const CommandTemplate& t, const std::string& path) {
  auto words = split_words(t.text);
  if (!words) return words.error();
  if (auto ok = check_program(*words, t); !ok) return ok.error();
  Command out;
  for (std::string& w : *words) out.push_back(replace_all(std::move(w), "%1", path));
  // A template without any percent sign gets the path as its last argument: viewer -x becomes
  // viewer -x /tmp/a.tif.
  if (t.text.find('%') == std::string::npos) out.push_back(path);
  return out;
}

// One argument of an Exec value with its field codes replaced; the codes that stand for the file
// give exactly one argument, the deprecated ones vanish.
Result<Command> expand_exec(const CommandTemplate& t, const std::string& path) {
  auto words = split_words(t.text);
  if (!words) return words.error();
  if (auto ok = check_program(*words, t); !ok) return ok.error();
  Command out;
  bool file_given = false;
  for (const std::string& w : *words) {
    // %F and %U stand for lists, which here have one member, so they are treated like %f and %u.
    if (w == "%f" || w == "%F" || w == "%u" || w == "%U") {
      out.push_back(w == "%f" || w == "%F" ? path : file_uri(path));
      file_given = true;
      continue;
    }
    if (w == "%i") {
      // %i is the one code that gives two arguments, so it is handled before the code below, which
      // builds a single one. Without an icon it gives none.
      if (!t.icon.empty()) out.insert(out.end(), {"--icon", t.icon});
      continue;
    }
    // Codes inside a longer word are replaced in place: --title=%c with the name Fax gives
    // --title=Fax. Inserted text is not scanned again, so a percent sign in a path or name
    // survives.
    std::string arg;
    bool dropped = false;
    for (size_t i = 0; i < w.size(); ++i) {
      // A percent sign at the very end of a word has no code after it and is kept as text.
      if (w[i] != '%' || i + 1 == w.size()) {
        arg += w[i];
        continue;
      }
      const char code = w[++i];
      switch (code) {
        case '%': arg += '%'; break;
        case 'f': case 'F': arg += path; file_given = true; break;
        case 'u': case 'U': arg += file_uri(path); file_given = true; break;
        case 'c': arg += t.name; break;
        case 'k': arg += t.desktop_file; break;
        default: dropped = true; break;  // %d %D %n %N %v %m and unknown codes: nothing
      }
    }
    // A word disappears only if a dropped code left nothing of it: %m vanishes, -x%m becomes -x,
    // while an empty quoted word stays as an empty argument.
    if (!arg.empty() || !dropped) out.push_back(std::move(arg));
  }
  // The codes %i, %c and %k do not count as the file, so an Exec that has only those still gets
  // the path at its end.
  if (!file_given) out.push_back(path);
  return out;
}

// --- The desktop's files ---

using Getenv = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// A variable that is set but empty counts as unset, as the XDG base directory rules ask.
std::string env_or(const Getenv& getenv, const char* name, const std::string& fallback) {
  const auto v = getenv(name);
  return v && !v->empty() ? *v : fallback;
}

// Empty pieces are left out, so "a;;b;" gives a and b. A missing separator is turned into the end
// of the text, and the next start then lies beyond it and ends the loop.
std::vector<std::string> split_list(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t end = std::min(s.find(sep, start), s.size());
    if (end > start) out.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Carriage returns go too, so files with CRLF line ends read the same.
std::string trim(std::string_view s) {
  while (!s.empty() && (is_blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// A key file (desktop entry, mimeapps.list): group -> key -> value, without locale variants.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// A file that cannot be opened gives an empty result, which lets callers try every possible path
// without checking first. Values keep their escapes; exec_template undoes them where needed.
KeyFile read_key_file(const std::string& path) {
  KeyFile out;
  std::ifstream in(path);
  std::string line, group;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      group = t.substr(1, t.size() - 2);
      continue;
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos || group.empty()) continue;
    const std::string key = trim(std::string_view(t).substr(0, eq));
    if (key.find('[') != std::string::npos) continue;  // Name[de]= and the like
    // emplace leaves an existing key alone, so the first of two equal keys in a group holds.
    out[group].emplace(key, trim(std::string_view(t).substr(eq + 1)));
  }
  return out;
}

// The escapes of a key file's string values.
std::string unescape_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (const char c = v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, because split_words may still need it. An Exec
      // value written "\\$x" becomes "\$x" here and $x after splitting.
      default: out += '\\'; out += c; break;
    }
  }
  return out;
}

// A missing group, a missing key and an empty value all give an empty string, and callers treat
// them alike.
std::string value_of(const KeyFile& kf, const std::string& group, const std::string& key) {
  const auto g = kf.find(group);
  if (g == kf.end()) return {};
  const auto k = g->second.find(key);
  return k == g->second.end() ? std::string() : k->second;
}

// A name with a slash is tested as it stands; others are looked for along PATH.
bool program_exists(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  for (const std::string& dir : split_list(env_or(process_getenv, "PATH", "/usr/bin:/bin"), ':'))
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

struct DesktopEntry {
  std::string path;
  KeyFile keys;
};

// An entry that can be started: an application, not hidden, with an Exec and an installed TryExec.
std::optional<DesktopEntry> load_entry(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  DesktopEntry e{path, read_key_file(path)};
  const std::string g = "Desktop Entry";
  if (value_of(e.keys, g, "Type") != "Application") return std::nullopt;
  if (value_of(e.keys, g, "Hidden") == "true") return std::nullopt;
  if (value_of(e.keys, g, "Exec").empty()) return std::nullopt;
  if (const std::string try_exec = value_of(e.keys, g, "TryExec"); !try_exec.empty() && !program_exists(try_exec))
    return std::nullopt;
  return e;
}

// Only Exec comes from the given group. Name and icon are the application's, so %c and %i mean the
// same in an action as in the main entry.
CommandTemplate exec_template(const DesktopEntry& e, const std::string& group) {
  CommandTemplate t;
  t.syntax = TemplateSyntax::DesktopExec;
  t.text = unescape_value(value_of(e.keys, group, "Exec"));
  t.desktop_file = e.path;
  t.name = unescape_value(value_of(e.keys, "Desktop Entry", "Name"));
  t.icon = value_of(e.keys, "Desktop Entry", "Icon");
  return t;
}

std::vector<std::string> application_dirs(const XdgDirs& d) {
  std::vector<std::string> out{d.data_home + "/applications"};
  for (const auto& dir : d.data_dirs) out.push_back(dir + "/applications");
  return out;
}

// The mimeapps.list files in precedence order.
std::vector<std::string> mimeapps_lists(const XdgDirs& d) {
  // Within one folder the files of the current desktops come before the general one: with the
  // desktop kde, kde-mimeapps.list is read before mimeapps.list, and both before the next
  // folder's.
  std::vector<std::string> folders{d.config_home};
  folders.insert(folders.end(), d.config_dirs.begin(), d.config_dirs.end());
  for (const auto& a : application_dirs(d)) folders.push_back(a);
  std::vector<std::string> out;
  for (const auto& f : folders) {
    for (const auto& desktop : d.desktops) out.push_back(f + "/" + desktop + "-mimeapps.list");
    out.push_back(f + "/mimeapps.list");
  }
  return out;
}

// A desktop file id as a file: "vendor-app.desktop" may also live at vendor/app.desktop. The
// first folder that has the id decides, so that a user's hidden copy hides the system's entry.
std::optional<DesktopEntry> find_entry(const XdgDirs& d, const std::string& id) {
  // Ids come from list files, so one with a slash or ".." is refused to keep the lookup inside the
  // application folders.
  if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos) return std::nullopt;
  std::error_code ec;
  for (const auto& dir : application_dirs(d)) {
    std::vector<std::string> candidates{dir + "/" + id};
    // One dash at a time becomes a slash: a-b-c.desktop is tried as itself, as a/b-c.desktop and
    // as a-b/c.desktop.
    for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
      std::string nested = id;
      nested[dash] = '/';
      candidates.push_back(dir + "/" + nested);
    }
    for (const auto& c : candidates)
      if (std::filesystem::is_regular_file(c, ec)) return load_entry(c);
  }
  return std::nullopt;
}

bool lists_type(const DesktopEntry& e, std::string_view mime) {
  for (const auto& t : split_list(value_of(e.keys, "Desktop Entry", "MimeType"), ';'))
    if (equals_ignore_case(t, mime)) return true;
  return false;
}

}  // namespace

Result<Command> expand_command(const CommandTemplate& command, const std::string& path) {
  return command.syntax == TemplateSyntax::Percent ? expand_percent(command, path) : expand_exec(command, path);
}

Result<Command, LookupError> find_viewer(const AssociationStore& store, std::string_view extension,
                                         std::string_view verb, const std::string& local_file) {
  const auto file_class = store.file_class(extension);
  if (!file_class) return LookupError::NoAssociation;
  // An empty file class means the extension is registered without one, and the extension itself
  // then serves as the key.
  const std::string key = file_class->empty() ? std::string(extension) : *file_class;
  auto command = store.verb_command(key, verb);
  // The fallback for a verb without a command. With DesktopAssociations it is the "open" command,
  // so printing a type whose entry has no print action opens the file.
  if (!command) command = store.editing_server(key);
  if (!command) return LookupError::NoCommand;
  auto line = expand_command(*command, local_file);
  if (!line) return LookupError::NoCommand;
  return std::move(*line);
}

XdgDirs XdgDirs::from_environment() { return from(process_getenv); }

XdgDirs XdgDirs::from(const Getenv& given) {
  // The conditional yields a temporary, which the const reference keeps alive until the function
  // returns.
  const Getenv& getenv = given ? given : Getenv(process_getenv);
  const std::string home = env_or(getenv, "HOME", "/");
  XdgDirs d;
  d.data_home = env_or(getenv, "XDG_DATA_HOME", home + "/.local/share");
  d.data_dirs = split_list(env_or(getenv, "XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':');
  d.config_home = env_or(getenv, "XDG_CONFIG_HOME", home + "/.config");
  d.config_dirs = split_list(env_or(getenv, "XDG_CONFIG_DIRS", "/etc/xdg"), ':');
  // Lower case, because these names become the prefix of the mimeapps.list files: "KDE" leads to
  // kde-mimeapps.list. The order of the variable is kept as precedence.
  for (const auto& name : split_list(env_or(getenv, "XDG_CURRENT_DESKTOP", ""), ':'))
    d.desktops.push_back(to_lower_ascii(name));
  return d;
}

std::optional<std::string> DesktopAssociations::file_class(std::string_view extension) const {
  if (extension.size() < 2 || extension[0] != '.') return std::nullopt;
  // Globs match whole file names, so a made-up name carries the extension: ".tif" is tested as
  // "file.tif", which "*.tif" matches.
  const std::string name = "file" + std::string(extension);
  std::vector<std::string> dirs{dirs_.data_home};
  dirs.insert(dirs.end(), dirs_.data_dirs.begin(), dirs_.data_dirs.end());
  // The user's folder overrides the system's: the first folder with a match decides.
  for (const auto& dir : dirs) {
    std::ifstream in(dir + "/mime/globs2");
    // Below zero, so that a match of weight 0 still counts.
    int best_weight = -1;
    size_t best_length = 0;
    std::string best;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const auto parts = split_list(line, ':');  // weight:type:glob[:flags]
      if (parts.size() < 3) continue;
      const int weight = std::atoi(parts[0].c_str());
      const bool case_sensitive = parts.size() > 3 && parts[3].find("cs") != std::string::npos;
      if (::fnmatch(parts[2].c_str(), name.c_str(), case_sensitive ? 0 : FNM_CASEFOLD) != 0) continue;
      // The higher weight wins, then the longer glob: at equal weight "*.tar.gz" beats "*.gz" for
      // ".tar.gz". On a full tie the line read first stays.
      if (weight > best_weight || (weight == best_weight && parts[2].size() > best_length)) {
        best_weight = weight;
        best_length = parts[2].size();
        best = parts[1];
      }
    }
    if (!best.empty()) return best;
  }
  return std::nullopt;
}

// Looks in three stages: the defaults of all lists, then the added associations of all lists, then
// every installed entry that names the type itself. An id whose entry cannot be started is passed
// over, and the search goes on.
std::optional<std::string> DesktopAssociations::default_entry(std::string_view mime_type) const {
  const std::string mime(mime_type);
  std::vector<KeyFile> lists;
  std::set<std::string> removed;
  for (const auto& path : mimeapps_lists(dirs_)) {
    // All lists are read before any id is tried, since the removed ids are gathered from every one
    // of them. They bar added associations and scanned entries, but not an explicit default.
    lists.push_back(read_key_file(path));
    for (const auto& id : split_list(value_of(lists.back(), "Removed Associations", mime), ';')) removed.insert(id);
  }
  for (const char* group : {"Default Applications", "Added Associations"}) {
    for (const auto& kf : lists) {
      for (const auto& id : split_list(value_of(kf, group, mime), ';')) {
        if (std::string(group) == "Added Associations" && removed.count(id)) continue;
        if (auto e = find_entry(dirs_, id)) return e->path;
      }
    }
  }
  std::set<std::string> seen;  // ids of earlier folders shadow later ones
  for (const auto& dir : application_dirs(dirs_)) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // The error code forms are used so that a missing or unreadable folder ends the loop instead
    // of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)(); it.increment(ec))
      if (it->path().extension() == ".desktop") files.push_back(it->path());
    // Directory order is unspecified; sorting makes the same entry win each time.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::string id = std::filesystem::relative(f, dir, ec).string();
      // The reverse of find_entry's step: vendor/app.desktop gets the id vendor-app.desktop.
      std::replace(id.begin(), id.end(), '/', '-');
      // The id is recorded before the entry is loaded, so a hidden copy in the user's folder also
      // blocks the system's entry of that id.
      if (!seen.insert(id).second || removed.count(id)) continue;
      if (auto e = load_entry(f.string()); e && lists_type(*e, mime)) return e->path;
    }
  }
  return std::nullopt;
}

std::optional<CommandTemplate> DesktopAssociations::verb_command(std::string_view file_class,
                                                                 std::string_view verb) const {
  const auto path = default_entry(file_class);
  if (!path) return std::nullopt;
  const auto entry = load_entry(*path);
  if (!entry) return std::nullopt;
  if (verb == "open") return exec_template(*entry, "Desktop Entry");
  // Other verbs are matched against the names in Actions, ignoring case. An action without its own
  // Exec is skipped, and nullopt then sends find_viewer to editing_server.
  for (const auto& action : split_list(value_of(entry->keys, "Desktop Entry", "Actions"), ';')) {
    const std::string group = "Desktop Action " + action;
    if (equals_ignore_case(action, verb) && !value_of(entry->keys, group, "Exec").empty())
      return exec_template(*entry, group);
  }
  return std::nullopt;
}

std::optional<CommandTemplate> DesktopAssociations::editing_server(std::string_view file_class) const {
  return verb_command(file_class, "open");
}

}  // namespace brivon::viewing
