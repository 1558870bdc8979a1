/*
 * Adapts the C-style ServerEnumDialogA to the link::ServerChooser callback. The returned function
 * keeps the bare owner pointer, so the widget must outlive it.
 */
#include "brivon/logon/server_chooser.h"

#include <string>

#include "brivon/serverpick/srvpick.h"

namespace brivon::logon {

link::ServerChooser makeServerChooser(QWidget* owner) {
  return [owner](std::string_view current) {
    char name[18] = {};
    uint32_t length = sizeof name;
    const std::string initial(current);
    const uint32_t result =
        ServerEnumDialogA(owner, name, &length, nullptr, 1, initial.empty() ? nullptr : initial.c_str());
    link::ServerChoice choice;
    if (result == uint32_t(link::kChooserChosen) || result == uint32_t(link::kChooserChosenSaved)) {
      choice.result = int(result);
      // strnlen stops at the buffer's 18 bytes even if no terminator was written.
      choice.name = std::string(name, strnlen(name, sizeof name));
    }
    // 234 and 8 leave nothing chosen, like a cancel.
    return choice;
  };
}

}  // namespace brivon::logon
