// An association store the test fills: extension -> class, class and verb -> template, class ->
// editing server.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "brivon/viewing/associations.h"

namespace brivon::viewing::testing {

// Backs the lookups of AssociationStore with three maps that a test fills through chained setters,
// so a whole store can be stated in one expression. Each setter returns the object itself, and a
// second call with the same key replaces the earlier value. Keys are matched as given, so case and
// the leading dot must agree between setter and lookup. A missing key gives nullopt, which is not
// the same as a stored empty string: that one comes back as a value. Commands and editing servers
// are returned with Percent syntax.
class ScriptedAssociations : public AssociationStore {
 public:
  ScriptedAssociations& extension(std::string ext, std::string file_class) {
    classes_[std::move(ext)] = std::move(file_class);
    return *this;
  }
  ScriptedAssociations& command(std::string file_class, std::string verb, std::string text) {
    commands_[{std::move(file_class), std::move(verb)}] = std::move(text);
    return *this;
  }
  ScriptedAssociations& editing_server(std::string file_class, std::string text) {
    servers_[std::move(file_class)] = std::move(text);
    return *this;
  }

  std::optional<std::string> file_class(std::string_view ext) const override {
    const auto it = classes_.find(std::string(ext));
    return it == classes_.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<CommandTemplate> verb_command(std::string_view file_class, std::string_view verb) const override {
    const auto it = commands_.find({std::string(file_class), std::string(verb)});
    return it == commands_.end() ? std::nullopt : std::optional(CommandTemplate{TemplateSyntax::Percent, it->second});
  }
  std::optional<CommandTemplate> editing_server(std::string_view file_class) const override {
    const auto it = servers_.find(std::string(file_class));
    return it == servers_.end() ? std::nullopt : std::optional(CommandTemplate{TemplateSyntax::Percent, it->second});
  }

 private:
  std::map<std::string, std::string> classes_;
  std::map<std::pair<std::string, std::string>, std::string> commands_;
  std::map<std::string, std::string> servers_;
};

}  // namespace brivon::viewing::testing
