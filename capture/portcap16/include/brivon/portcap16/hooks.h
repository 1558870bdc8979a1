// The hook facility: interceptions of the spool table's entries. A hook redirects its function to
// a replacement and keeps what the entry held before; several hooks on one function form a chain
// (the newest first), and a hook installed as exclusive admits no further one on its function.
// The function's entry runs the newest hook that is not lifted, or the system's function when
// every hook is lifted. A replacement passes a call on by lifting itself, calling through the
// table (which then reaches the next hook down, or the system) and hooking itself again.
#pragma once

#include <optional>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/portcap16/spool_table.h"

namespace brivon::portcap16 {

// A hook's handle; kNoHook is "none".
using HookHandle = u32;
inline constexpr HookHandle kNoHook = 0;

// An intercepted function (a master record) and one hook on it (a child record), as the walk
// copies them out.
struct MasterRecord {
  spool16::SpoolFunction function{};
  spool16::Entry original = nullptr;  // what the entry held before the first hook
  u16 hooks = 0;
  u16 lifted = 0;
};
struct ChildRecord {
  HookHandle handle = kNoHook;
  spool16::SpoolFunction function{};
  spool16::Entry replacement = nullptr;
  bool exclusive = false;
  bool lifted = false;
};

// Installs an interception; kNoHook when the function already carries an exclusive hook, or an
// exclusive one is asked for where hooks already are (it could not be the only one then).
HookHandle set_proc_address(spool16::SpoolFunction function, spool16::Entry replacement, bool exclusive);
// Lift an interception (the function runs what lies below it) and put it back. False for an
// unknown handle.
bool proc_unhook(HookHandle hook);
bool proc_hook(HookHandle hook);
// Removes an interception; the last one of a function gives the function its entry back.
bool set_proc_release(HookHandle hook);

// The walk over the intercepted functions (in the order of their first hook) and their hooks
// (the newest first). Each call copies one record; nullopt after the last.
std::optional<MasterRecord> get_first_hmaster();
std::optional<MasterRecord> get_next_hmaster(const MasterRecord& current);
std::optional<ChildRecord> get_first_hchild(const MasterRecord& master);
std::optional<ChildRecord> get_next_hchild(const ChildRecord& current);

// The export ordinal of a system function's address, and the export name of an ordinal.
std::optional<u16> get_ord_from_addr(spool16::Entry address);
std::optional<std::string_view> get_name_from_ord(u16 ordinal);

}  // namespace brivon::portcap16
