// Which program opens a file of a given extension, and with what command line.
//
// The lookup keeps the order of the association store the client was written for: the extension
// names a file class (none: error 31), the class names a command for the verb, or failing that
// its editing server (neither: error 27), and the command template gets the file's path. On this
// platform the store is the desktop's own: shared-mime-info globs for extension -> type, the
// mimeapps.list defaults (then the type's desktop entries) for the program.
//
// A command line is an argument vector: nothing here goes through a shell, and the file's path
// is always exactly one argument.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"

namespace brivon::viewing {

// How a template names the file.
enum class TemplateSyntax {
  Percent,      // "viewer /x %1": every "%1" is the path; without any "%" the path is appended
  DesktopExec,  // a desktop entry's Exec value with its field codes (%f %u %F %U %i %c %k %%)
};

struct CommandTemplate {
  TemplateSyntax syntax = TemplateSyntax::Percent;
  std::string text;
  // DesktopExec only: what %k, %c and %i stand for.
  std::string desktop_file = {};
  std::string name = {};
  std::string icon = {};
};

class AssociationStore {
 public:
  virtual ~AssociationStore() = default;
  // The file class of an extension (".tif"); empty means "the extension itself is the class";
  // nullopt when the store knows nothing of the extension.
  virtual std::optional<std::string> file_class(std::string_view extension) const = 0;
  // The command of a class for a verb ("open", "print"); nullopt when there is none.
  virtual std::optional<CommandTemplate> verb_command(std::string_view file_class, std::string_view verb) const = 0;
  // The class's editing server, tried when the verb has no command; nullopt when there is none.
  virtual std::optional<CommandTemplate> editing_server(std::string_view file_class) const = 0;
};

// The lookup's two failures, numbered as the client's callers know them.
enum class LookupError : int {
  NoAssociation = 31,  // the extension has no association
  NoCommand = 27,      // the class has no command for the verb
};

using Command = std::vector<std::string>;  // argv; [0] is found on PATH when it has no slash

// FindViewer: the command line that opens (or prints) local_file with the program associated with
// extension. A template that cannot be split into arguments counts as no command (27).
Result<Command, LookupError> find_viewer(const AssociationStore& store, std::string_view extension,
                                         std::string_view verb, const std::string& local_file);

// A template with the path put in; an error for a template that cannot be split (an unclosed
// quote) or that names no program.
Result<Command> expand_command(const CommandTemplate& command, const std::string& path);

// The folders of the XDG base directory specification, as the environment gives them.
struct XdgDirs {
  std::string data_home;                 // $XDG_DATA_HOME or ~/.local/share
  std::vector<std::string> data_dirs;    // $XDG_DATA_DIRS or /usr/local/share:/usr/share
  std::string config_home;               // $XDG_CONFIG_HOME or ~/.config
  std::vector<std::string> config_dirs;  // $XDG_CONFIG_DIRS or /etc/xdg
  std::vector<std::string> desktops;     // $XDG_CURRENT_DESKTOP, lower case, in order
  static XdgDirs from_environment();
  // The same from another environment lookup (null: the process environment).
  static XdgDirs from(const std::function<std::optional<std::string>(const char* name)>& getenv);
};

// The desktop's association store: the class of an extension is its MIME type (globs2 files of
// shared-mime-info, the highest weight winning, the user's folder first); the program of a type
// is the first installed entry of the mimeapps.list "Default Applications", then of "Added
// Associations", then any desktop entry whose MimeType lists it ("Removed Associations" left
// out). "open" is the entry's Exec; another verb is the entry's desktop action of that name; the
// editing server is the entry's Exec again, so that printing falls back to the viewer.
class DesktopAssociations : public AssociationStore {
 public:
  explicit DesktopAssociations(XdgDirs dirs) : dirs_(std::move(dirs)) {}

  std::optional<std::string> file_class(std::string_view extension) const override;
  std::optional<CommandTemplate> verb_command(std::string_view file_class, std::string_view verb) const override;
  std::optional<CommandTemplate> editing_server(std::string_view file_class) const override;

  // The desktop entry (its path) that opens a MIME type, as the rules above find it.
  std::optional<std::string> default_entry(std::string_view mime_type) const;

 private:
  XdgDirs dirs_;
};

}  // namespace brivon::viewing
