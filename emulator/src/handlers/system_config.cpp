// SYS_GET_CONFIG, SYS_PUT_CONFIG, SYS_ENUM_FONTS, SYS_GET_COVER_PAGE: what the schedule dialogs and
// the configuration screens read. Every logged-on account reads; only administrators change the
// configuration or read another user's personal cover page.
#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/config.h"
#include "core.h"
#include "handlers/access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

using link::CoverPageRec;
using link::FontRec;


}  // namespace

// Serves the configuration block, the font list and the cover page names from the settings in the
// store. Each call holds the core's mutex and looks up the caller's account before it touches the
// settings. Reads copy from the live model into the record; the one write changes a copy of the
// model and hands it to the store's commit. The configuration travels as a single block from
// state::kConfigAt to the end of the record.
u32 sys_get_config(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (!core.account_for(call.conn)) return kStatusNotLoggedOn;
  const auto& config = core.store().model().settings.config;
  std::copy(config.begin(), config.end(), call.record.begin() + state::kConfigAt);
  return kStatusOk;
}

u32 sys_put_config(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  if (!is_admin(*me)) return kStatusAccessDenied;
  // Tested after the administrator check, so a refused caller without that right leaves no entry
  // in the log.
  if (auto problem = state::config_problem(call.record)) {
    core.log(std::string("configuration refused: bad ") + *problem);
    return kStatusBadRequest;
  }
  state::Model next = core.store().model();
  // The copy overwrites the block in place and does not resize it, so the record's part from
  // kConfigAt on must not be longer than the stored block.
  std::copy(call.record.begin() + state::kConfigAt, call.record.end(), next.settings.config.begin());
  if (auto ok = core.store().commit(std::move(next)); !ok) {
    core.log(ok.error().text());
    return kStatusIoError;
  }
  return kStatusOk;
}

// The index is a zero-based position: with two fonts, 0 and 1 are answered, and 2 returns
// kStatusNotFound with both texts empty.
u32 sys_enum_fonts(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (!core.account_for(call.conn)) return kStatusNotLoggedOn;
  const u32 index = link::get(call.record, FontRec::index);
  const auto& fonts = core.store().model().settings.fonts;
  put_raw_text(call.record, FontRec::file.at, FontRec::file.width, "");
  put_raw_text(call.record, FontRec::display.at, FontRec::display.width, "");
  if (index >= fonts.size()) return kStatusNotFound;
  put_raw_text(call.record, FontRec::file.at, FontRec::file.width, fonts[index].file);
  put_raw_text(call.record, FontRec::display.at, FontRec::display.width, fonts[index].display);
  return kStatusOk;
}

u32 sys_get_cover_page(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  const state::Settings& settings = core.store().model().settings;
  const u32 which = link::get(call.record, CoverPageRec::which);
  // The name field carries the user in and the cover page out, so it has to be read before the
  // next line blanks it.
  const std::string user = get_text(call.record, CoverPageRec::name.at, CoverPageRec::name.width);
  put_raw_text(call.record, CoverPageRec::name.at, CoverPageRec::name.width, "");
  std::string name;
  if (which == link::kCoverPageDefault) {
    name = settings.default_cover;
  } else if (which == link::kCoverPagePersonal) {
    const state::Account* owner = core.store().model().accounts.find_by_name(user);
    if (!owner) return kStatusNotFound;
    if (owner->id != me->id && !is_admin(*me)) return kStatusAccessDenied;
    // An owner without a personal cover leaves the name empty, which the test below turns into
    // kStatusNotFound, as it does for an unset default cover.
    if (auto it = settings.personal_covers.find(owner->id); it != settings.personal_covers.end()) name = it->second;
  } else {
    return kStatusBadRequest;
  }
  if (name.empty()) return kStatusNotFound;
  put_raw_text(call.record, CoverPageRec::name.at, CoverPageRec::name.width, name);
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
