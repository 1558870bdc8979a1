/*
 * Keeps, for each hooked function, the entry it held before and a chain of hooks, and recomputes
 * the table entry after every change to a chain. A function has a record here only while it has at
 * least one hook; the last release writes the saved entry back and drops the record. All of this
 * state is guarded by the spool table's recursive lock, which the public calls that touch it take,
 * so they may be made from inside a running replacement.
 */
#include "brivon/portcap16/hooks.h"

#include <algorithm>
#include <mutex>

namespace brivon::portcap16 {

namespace {

struct Hook {
  HookHandle handle;
  spool16::Entry replacement;
  bool exclusive;
  bool lifted;
};

struct Master {
  spool16::SpoolFunction function;
  spool16::Entry original;
  std::vector<Hook> chain;  // newest first
};

std::vector<Master>& masters() {
  static std::vector<Master> m;
  return m;
}

HookHandle g_next_handle = 1;

// The pointer holds only until a record is added to or removed from the list.
Master* master_of(spool16::SpoolFunction f) {
  for (Master& m : masters())
    if (m.function == f) return &m;
  return nullptr;
}

// The master and position of a hook.
std::pair<Master*, size_t> find(HookHandle h) {
  for (Master& m : masters())
    for (size_t i = 0; i < m.chain.size(); ++i)
      if (m.chain[i].handle == h) return {&m, i};
  return {nullptr, 0};
}

// The entry a function runs now: its newest hook that is not lifted, or what it held before.
void rewrite(const Master& m) {
  for (const Hook& h : m.chain) {
    if (!h.lifted) {
      spool16::write_entry(m.function, h.replacement);
      return;
    }
  }
  spool16::write_entry(m.function, m.original);
}

MasterRecord record_of(const Master& m) {
  MasterRecord r{m.function, m.original, u16(m.chain.size()), 0};
  r.lifted = u16(std::count_if(m.chain.begin(), m.chain.end(), [](const Hook& h) { return h.lifted; }));
  return r;
}

ChildRecord record_of(const Master& m, const Hook& h) {
  return {h.handle, m.function, h.replacement, h.exclusive, h.lifted};
}

bool set_lifted(HookHandle hook, bool lifted) {
  std::lock_guard lock(spool16::table_lock());
  auto [m, i] = find(hook);
  if (m == nullptr) return false;
  m->chain[i].lifted = lifted;
  rewrite(*m);
  return true;
}

}  // namespace

HookHandle set_proc_address(spool16::SpoolFunction function, spool16::Entry replacement, bool exclusive) {
  // A null entry would be called as a function by the next program that prints.
  if (replacement == nullptr) return kNoHook;
  std::lock_guard lock(spool16::table_lock());
  Master* m = master_of(function);
  if (m != nullptr) {
    const bool taken = std::any_of(m->chain.begin(), m->chain.end(), [](const Hook& h) { return h.exclusive; });
    // A record means at least one hook is present, so a request for an exclusive hook fails here
    // even if the others are shared.
    if (taken || exclusive) return kNoHook;
  } else {
    // The current entry must be saved before rewrite replaces it, or the last release could not
    // restore it.
    masters().push_back({function, spool16::current_entry(function), {}});
    m = &masters().back();
  }
  const HookHandle handle = g_next_handle++;
  // The counter wraps after 0xFFFFFFFF; skipping 0 keeps a real handle from reading as "none".
  if (g_next_handle == kNoHook) g_next_handle = 1;
  m->chain.insert(m->chain.begin(), Hook{handle, replacement, exclusive, false});
  rewrite(*m);
  return handle;
}

bool proc_unhook(HookHandle hook) { return set_lifted(hook, true); }
bool proc_hook(HookHandle hook) { return set_lifted(hook, false); }

bool set_proc_release(HookHandle hook) {
  std::lock_guard lock(spool16::table_lock());
  auto [m, i] = find(hook);
  if (m == nullptr) return false;
  m->chain.erase(m->chain.begin() + std::ptrdiff_t(i));
  // Must run before the record goes: with an empty chain it writes the original entry back.
  rewrite(*m);
  // A plain pointer for the lambda: clang before 16 cannot capture a structured binding.
  if (const Master* gone = m; gone->chain.empty())
    std::erase_if(masters(), [gone](const Master& x) { return &x == gone; });
  return true;
}

std::optional<MasterRecord> get_first_hmaster() {
  std::lock_guard lock(spool16::table_lock());
  if (masters().empty()) return std::nullopt;
  return record_of(masters().front());
}

std::optional<MasterRecord> get_next_hmaster(const MasterRecord& current) {
  std::lock_guard lock(spool16::table_lock());
  auto& all = masters();
  // Only the function is compared. If the current one was released during the walk, no match is
  // found and the walk ends.
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i].function == current.function) return record_of(all[i + 1]);
  return std::nullopt;
}

std::optional<ChildRecord> get_first_hchild(const MasterRecord& master) {
  std::lock_guard lock(spool16::table_lock());
  const Master* m = master_of(master.function);
  if (m == nullptr || m->chain.empty()) return std::nullopt;
  return record_of(*m, m->chain.front());
}

std::optional<ChildRecord> get_next_hchild(const ChildRecord& current) {
  std::lock_guard lock(spool16::table_lock());
  auto [m, i] = find(current.handle);
  if (m == nullptr || i + 1 >= m->chain.size()) return std::nullopt;
  return record_of(*m, m->chain[i + 1]);
}

std::optional<u16> get_ord_from_addr(spool16::Entry address) { return spool16::export_ordinal(address); }
std::optional<std::string_view> get_name_from_ord(u16 ordinal) { return spool16::export_name(ordinal); }

}  // namespace brivon::portcap16
