/*
 * Writes the image of a seeded fax into the file area, then adds its table entry and its index
 * entry, all under one hold of the core's mutex.
 */
#include "seed_received.h"

#include "state/file_area.h"
#include "state/state_file.h"

namespace brivon::emulator {

Result<u16> seed_received_fax(Core& core, const ReceivedFaxSeed& seed) {
  std::lock_guard lock(core.mu);
  const state::ServerPath name = core.next_image_name();
  auto host = core.files().place_file(name);
  if (!host) return host.error();
  const std::string_view bytes(reinterpret_cast<const char*>(seed.image.data()), seed.image.size());
  // The image goes to disk before the table entry is added, so a failed write leaves no entry
  // naming it.
  if (auto ok = state::write_file_atomically(*host, bytes); !ok) return ok.error();
  state::ReceivedFax f;
  f.owner = seed.owner;
  f.device = 1;
  f.received = seed.received;
  f.connect_seconds = 30;
  f.pages = seed.pages;
  f.status = seed.status;
  f.flags = seed.flags;
  f.sender = seed.sender;
  f.image_file = state::client_name(name);
  auto id = core.received().add(f);
  if (!id) return id.error();
  core.file_index().add_fax(*core.received().find(*id));
  return *id;
}

}  // namespace brivon::emulator
