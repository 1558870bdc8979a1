// GADGET32: the shared custom controls. The three classes are registered while the library is
// loaded and can be created by class name; CtlFxRegister and CtlFxUnregister only let a program name
// the library at start-up and exit, so both do nothing and return 0.
#pragma once

#include <array>
#include <string_view>

class QWidget;

namespace brivon::controls {

inline constexpr std::string_view kUpDownClass = "fxupdown";
inline constexpr std::string_view kPropClass = "fxprop";
inline constexpr std::string_view kButtonClass = "fxbutton";
inline constexpr std::array<std::string_view, 3> kControlClasses{kUpDownClass, kPropClass, kButtonClass};

// True while the library is loaded, for the three names above.
bool is_registered_class(std::string_view class_name);
// A new control of that class, or null for a name that is not registered.
QWidget* create_control(std::string_view class_name, QWidget* parent, int id = 0, unsigned style = 0);

}  // namespace brivon::controls

// gadget16 (BRIVON_GADGET16) exports the two in capitals, as the 16-bit builds name them; code
// built against it calls them by the same names as against gadget32.
#ifdef BRIVON_GADGET16
#define CtlFxRegister CTLFXREGISTER
#define CtlFxUnregister CTLFXUNREGISTER
#endif
extern "C" {
int CtlFxRegister(void);
int CtlFxUnregister(void);
}
