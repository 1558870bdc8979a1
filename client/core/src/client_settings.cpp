/*
 * Moves the client's settings between the settings store and plain structs. read_settings fills a
 * ClientSettings over its defaults, so a value missing from the store keeps its default. Writing
 * is split in two: save_settings stores view switches and the window placements, apply_preferences
 * stores the values of the Preferences dialog, and both return an error while the settings key is
 * absent. On a store without that key, ensure_settings_key has to run before either writer can
 * succeed.
 */
#include "brivon/client/client_settings.h"

#include <algorithm>

namespace brivon::client {

namespace {

using platform::kClientSettingsKey;

// Leaves out untouched when the value is absent, which is how the defaults in ClientSettings
// survive. read_number works the same way.
void read_switch(const platform::SettingsStore& store, std::string_view name, bool& out) {
  if (auto text = store.get_text(kClientSettingsKey, name)) out = platform::parse_switch(*text);
}

void read_number(const platform::SettingsStore& store, std::string_view name, u32& out) {
  if (auto n = store.get_u32(kClientSettingsKey, name)) out = *n;
}

// The clamp also covers a default that read_number left in place, so the result lies within
// kMinInterval to kMaxInterval whatever the store holds.
void read_interval(const platform::SettingsStore& store, std::string_view name, u32& out) {
  read_number(store, name, out);
  out = std::clamp(out, kMinInterval, kMaxInterval);
}

// Stored as the text 1 or 0 because read_switch asks the store for text, not for a number.
Status write_switch(platform::SettingsStore& store, std::string_view name, bool on) {
  return store.set(kClientSettingsKey, name, std::string(on ? "1" : "0"));
}

// Writes every value in turn; the first failure is the result, the later values are still tried.
class Writer {
 public:
  explicit Writer(platform::SettingsStore& store) : store_(store) {}
  void flag(std::string_view name, bool on) { keep(write_switch(store_, name, on)); }
  void number(std::string_view name, u32 n) { keep(store_.set(kClientSettingsKey, name, n)); }
  void binary(std::string_view name, std::vector<u8> b) { keep(store_.set(kClientSettingsKey, name, std::move(b))); }
  // Callable on an rvalue only, because it moves the status out; callers finish with
  // std::move(w).result().
  Status result() && { return std::move(status_); }

 private:
  void keep(Status s) {
    if (status_.ok() && !s.ok()) status_ = std::move(s);
  }
  platform::SettingsStore& store_;
  Status status_;
};

Status key_missing() { return make_error(1, "settings: the client's settings key does not exist"); }

// Writes eleven little-endian 32-bit words, the record's own size first. The last one starts at
// offset 40, so b must hold at least 44 bytes. get_placement reads the same offsets, so the two
// have to change together.
void put_placement(std::span<u8> b, const Placement& p) {
  put_u32le(b, 0, u32(kPlacementSize));
  put_u32le(b, 4, p.flags);
  put_u32le(b, 8, p.show);
  put_u32le(b, 12, u32(p.min_x));
  put_u32le(b, 16, u32(p.min_y));
  put_u32le(b, 20, u32(p.max_x));
  put_u32le(b, 24, u32(p.max_y));
  put_u32le(b, 28, u32(p.left));
  put_u32le(b, 32, u32(p.top));
  put_u32le(b, 36, u32(p.right));
  put_u32le(b, 40, u32(p.bottom));
}

std::optional<Placement> get_placement(std::span<const u8> b) {
  // The leading size word doubles as a format check: a block that does not begin with
  // kPlacementSize is rejected unread.
  if (get_u32le(b, 0) != kPlacementSize) return std::nullopt;
  Placement p;
  p.flags = get_u32le(b, 4);
  p.show = get_u32le(b, 8);
  p.min_x = get_i32le(b, 12);
  p.min_y = get_i32le(b, 16);
  p.max_x = get_i32le(b, 20);
  p.max_y = get_i32le(b, 24);
  p.left = get_i32le(b, 28);
  p.top = get_i32le(b, 32);
  p.right = get_i32le(b, 36);
  p.bottom = get_i32le(b, 40);
  return p;
}

}  // namespace

// Three equal blocks back to back in the order main, send, receive; decode_placements relies on
// that order.
std::vector<u8> encode_placements(const WindowPlacements& p) {
  std::vector<u8> out(kWindowPlacementSize);
  std::span<u8> b(out);
  put_placement(b.subspan(0, kPlacementSize), p.main);
  put_placement(b.subspan(kPlacementSize, kPlacementSize), p.send);
  put_placement(b.subspan(2 * kPlacementSize, kPlacementSize), p.receive);
  return out;
}

std::optional<WindowPlacements> decode_placements(std::span<const u8> bytes) {
  // The exact length is required before slicing, because a subspan past the end of the bytes would
  // be undefined.
  if (bytes.size() != kWindowPlacementSize) return std::nullopt;
  auto main = get_placement(bytes.subspan(0, kPlacementSize));
  auto send = get_placement(bytes.subspan(kPlacementSize, kPlacementSize));
  auto receive = get_placement(bytes.subspan(2 * kPlacementSize, kPlacementSize));
  // One bad block discards all three, so the windows get either a complete set or none.
  if (!main || !send || !receive) return std::nullopt;
  return WindowPlacements{*main, *send, *receive};
}

ClientSettings read_settings(const platform::SettingsStore& store) {
  ClientSettings s;
  read_switch(store, setting::kToolbar, s.toolbar);
  read_switch(store, setting::kStatusBar, s.status_bar);
  read_switch(store, setting::kShowErrors, s.show_errors);
  read_switch(store, setting::kExpandAll, s.expand_all);
  read_switch(store, setting::kSaveSettings, s.save_settings);
  read_switch(store, setting::kSounds, s.sounds);
  read_switch(store, setting::kNotify, s.notify);
  read_switch(store, setting::kRefresh, s.refresh);
  read_interval(store, setting::kRefreshInterval, s.refresh_interval);
  read_switch(store, setting::kLogoff, s.logoff);
  read_interval(store, setting::kLogoffInterval, s.logoff_interval);
  read_switch(store, setting::kShowActive, s.show_active);
  read_switch(store, setting::kReverseLog, s.reverse_log);
  read_switch(store, setting::kBlood, s.blood);
  read_number(store, setting::kConfirmation, s.confirmation);
  read_number(store, setting::kToolbarStyle, s.toolbar_style);
  // Bytes that decode_placements rejects leave placements empty, and save_settings then has
  // nothing to write for them.
  if (auto bytes = store.get_binary(kClientSettingsKey, setting::kWindowPlacement))
    s.placements = decode_placements(*bytes);
  return s;
}

// False means the key was already there and nothing was written; true means it was created by this
// call, with its two starting values.
Result<bool> ensure_settings_key(platform::SettingsStore& store) {
  if (store.key_exists(kClientSettingsKey)) return false;
  if (auto s = store.create_key(kClientSettingsKey); !s) return s.error();
  if (auto s = store.set(kClientSettingsKey, setting::kConfirmation, u32(3)); !s) return s.error();
  if (auto s = store.set(kClientSettingsKey, setting::kPreferredServer, std::string(".")); !s) return s.error();
  return true;
}

Status save_settings(platform::SettingsStore& store, const ClientSettings& s) {
  if (!store.key_exists(kClientSettingsKey)) return key_missing();
  Writer w(store);
  w.flag(setting::kToolbar, s.toolbar);
  w.flag(setting::kStatusBar, s.status_bar);
  w.flag(setting::kShowErrors, s.show_errors);
  w.flag(setting::kExpandAll, s.expand_all);
  w.flag(setting::kSaveSettings, s.save_settings);
  w.flag(setting::kShowActive, s.show_active);
  // Without placements the stored value is left as it is, not erased.
  if (s.placements) w.binary(setting::kWindowPlacement, encode_placements(*s.placements));
  return std::move(w).result();
}

Preferences preferences_of(const ClientSettings& s) {
  return {.confirm_delete = (s.confirmation & kConfirmDelete) != 0,
          .confirm_cancel = (s.confirmation & kConfirmCancel) != 0,
          .notify = s.notify,
          .sounds = s.sounds,
          .refresh = s.refresh,
          .refresh_interval = s.refresh_interval,
          .logoff = s.logoff,
          .logoff_interval = s.logoff_interval};
}

Status apply_preferences(platform::SettingsStore& store, ClientSettings& s, const Preferences& p) {
  // Only the two bits the dialog controls are cleared and rebuilt; other bits of confirmation pass
  // through unchanged.
  u32 c = s.confirmation & ~(kConfirmCancel | kConfirmDelete);
  if (p.confirm_cancel) c |= kConfirmCancel;
  if (p.confirm_delete) c |= kConfirmDelete;
  s.confirmation = c;
  s.notify = p.notify;
  s.sounds = p.sounds;
  s.refresh = p.refresh;
  // The same limits as in read_interval, so the interval in memory equals the one a later read
  // returns.
  s.refresh_interval = std::clamp(p.refresh_interval, kMinInterval, kMaxInterval);
  s.logoff = p.logoff;
  s.logoff_interval = std::clamp(p.logoff_interval, kMinInterval, kMaxInterval);
  // Tested after s has been updated: without the key the new preferences still hold in memory, and
  // the error says that they were not stored.
  if (!store.key_exists(kClientSettingsKey)) return key_missing();
  Writer w(store);
  w.number(setting::kConfirmation, s.confirmation);
  w.flag(setting::kNotify, s.notify);
  w.flag(setting::kSounds, s.sounds);
  w.flag(setting::kRefresh, s.refresh);
  w.number(setting::kRefreshInterval, s.refresh_interval);
  w.flag(setting::kLogoff, s.logoff);
  w.number(setting::kLogoffInterval, s.logoff_interval);
  return std::move(w).result();
}

}  // namespace brivon::client
