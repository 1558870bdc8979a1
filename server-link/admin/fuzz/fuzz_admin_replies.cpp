// Server replies of any content to every administration read and read-modify-write: the client
// must end cleanly, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "brivon/admin/admin.h"
#include "brivon/admin/device_monitor.h"
#include "brivon/link/testing/scripted_peer.h"

using namespace brivon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // Each reply takes as many bytes as it holds from the front of the input.
  link::testing::ScriptedPeer peer;
  // One feed serves the whole run, so the bytes a call receives depend on how many the calls
  // before it used. Reordering the calls changes what a saved input exercises.
  link::testing::ReplyFeed feed{std::span<const u8>(bytes, size)};
  peer.recording = false;
  peer.on_reply = [&](link::testing::Exchange& e) { feed(e); };
  link::Link link(&peer.system_channel(), &peer.faxbios_channel(), 7);

  (void)admin::list_accounts(link);
  if (auto a = admin::open_account(link, 2)) (void)admin::save_account(link, *a);
  if (auto d = admin::list_devices(link)) {
    // The family comes from fuzzed replies and may be nullopt, which takes the path that offers
    // every type.
    const auto family = admin::installed_family(link, *d);
    (void)admin::offered_device_types(link, family);
  }
  if (auto c = admin::read_capabilities(link, "EMULATED")) (void)admin::create_device(link, admin::new_device(*c));
  if (auto d = admin::read_device(link, 0)) {
    admin::Device after = admin::shown_device(*d);
    // Flipping the on-line bit makes the two records differ, so save_device has a change to apply
    // after its write.
    after.flags ^= link::kDeviceOnline;
    (void)admin::save_device(link, *d, after);
  }
  (void)admin::restart_services(link, true, "EMULATED");
  (void)admin::check_restart_outcome(link);
  (void)admin::list_gateways(link);
  if (auto g = admin::read_gateway(link, 1)) (void)admin::write_gateway(link, *g);
  if (auto s = admin::open_system_settings(link)) {
    for (const admin::ConfigKey& k : admin::settings_keys()) (void)admin::settings_value(*s, k.name);
    (void)admin::save_system_settings(link, *s);
  }
  (void)admin::list_csi_routes(link);
  (void)admin::read_activity(link, false);
  // The same object takes three updates, so the later ones run against state left by earlier
  // replies.
  admin::ActivityDetail detail(true, [&](u32 id) { return admin::read_user(link, id); });
  for (int i = 0; i < 3; ++i) detail.update(admin::device_status_or_unavailable(link, 0));
  (void)admin::abort_device(link, 0, [] { return true; });
  // libFuzzer expects 0 here; a failure shows as a crash or a sanitizer report, not as a return
  // value.
  return 0;
}
