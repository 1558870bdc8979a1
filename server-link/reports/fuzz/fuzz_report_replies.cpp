// Server replies of any content to the report list, a definition read and a report run over the
// send folder: the client must end cleanly, and what it makes of the rows must hold together.
#include <cstddef>
#include <cstdint>
#include <span>

#include "brivon/link/testing/scripted_peer.h"
#include "brivon/reports/report_service.h"

using namespace brivon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  link::testing::ScriptedPeer peer;
  link::testing::ReplyFeed feed{std::span<const u8>(bytes, size)};
  peer.recording = false;
  peer.on_reply = [&](link::testing::Exchange& e) { feed(e); };
  link::Link link(&peer.system_channel(), &peer.faxbios_channel(), 7);

  (void)reports::list_reports(link);
  auto def = reports::read_report(link, 1);
  if (!def) return 0;
  auto rows = reports::collect_rows(link, *def);
  if (!rows) return 0;
  reports::sort_rows(*rows, *def);
  const auto lines = reports::report_lines(*def, *rows);
  for (const reports::ReportLine& l : lines)
    if (l.kind == reports::ReportLine::Kind::Row && l.cells.size() != def->fields.size()) __builtin_trap();
  (void)reports::export_text(*def, *rows);
  return 0;
}
