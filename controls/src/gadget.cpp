#include "brivon/controls/gadget.h"

#include <functional>
#include <map>

#include "brivon/controls/fx_button.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/controls/fx_updown.h"

namespace brivon::controls {

namespace {

using Factory = std::function<QWidget*(QWidget*, int, unsigned)>;

// The class table: filled when the library is loaded, emptied when it is unloaded.
struct ClassTable {
  std::map<std::string_view, Factory> classes;
  ClassTable() {
    classes[kUpDownClass] = [](QWidget* p, int id, unsigned style) { return new FxUpDown(p, id, style); };
    classes[kPropClass] = [](QWidget* p, int id, unsigned style) { return new FxProp(p, id, style); };
    classes[kButtonClass] = [](QWidget* p, int id, unsigned) { return new FxButton(p, id); };
  }
  ~ClassTable() { classes.clear(); }
};

ClassTable& table() {
  static ClassTable t;
  return t;
}

// Registers at load time, as the library always has.
[[maybe_unused]] const bool kLoaded = (table(), true);

}  // namespace

bool is_registered_class(std::string_view class_name) { return table().classes.count(class_name) != 0; }

QWidget* create_control(std::string_view class_name, QWidget* parent, int id, unsigned style) {
  auto it = table().classes.find(class_name);
  return it == table().classes.end() ? nullptr : it->second(parent, id, style);
}

}  // namespace brivon::controls

extern "C" int CtlFxRegister(void) { return 0; }
extern "C" int CtlFxUnregister(void) { return 0; }
