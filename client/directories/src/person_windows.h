// Pieces the person and group windows share: their buttons, message boxes and the directory open.
#pragma once

#include <optional>
#include <string>

#include <QPushButton>
#include <QString>

#include "brivon/client/persons.h"
#include "brivon/directory/store.h"
#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"

namespace brivon::client::detail {

inline QPushButton* makeButton(const char* text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

inline std::string caption(int number) { return std::string(link::string_table().text(number)); }

inline void showError(const std::string& text) {
  link::MessageLiteral(text, caption(link::kStrError), link::Buttons::Ok, link::Icon::Warning);
}
inline void showWarning(const std::string& text) {
  link::MessageLiteral(text, caption(link::kStrWarning), link::Buttons::Ok, link::Icon::Warning);
}
// A question whose Yes destroys something: No is the default.
inline bool askYes(const std::string& text, const std::string& caption) {
  return link::MessageLiteral(text, caption, link::Buttons::YesNoDefaultNo, link::Icon::Question) == link::Answer::Yes;
}

// The default directory opened for update; the in-use message when the server refuses.
inline std::optional<directory::Directory> openForUpdate(link::Session& session) {
  auto dir = directory::DirOpenDefault(session.link(), directory::make_dir_session(session), directory::kOpenUpdate);
  if (!dir) {
    showError(directory::kTextInUse);
    return std::nullopt;
  }
  return std::move(*dir);
}

// read_all_persons() with the status bar's "Loading phone directory..." around it.
inline Result<std::vector<directory::Person>> loadPersons(directory::Directory& dir, const DirectoryProgress& progress) {
  if (progress.show) progress.show(kTextLoadingDirectory);
  auto persons = read_all_persons(dir, progress.step);
  if (progress.end) progress.end();
  return persons;
}

}  // namespace brivon::client::detail
