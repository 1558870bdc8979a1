// FB_FILE_OPEN, FB_FILE_READ, FB_FILE_WRITE, FB_FILE_CLOSE: the server's files.
//
// The faxbios channel has no logon of its own: a file request acts for the account logged on
// through the caller's own system connection (the one this faxbios connection is paired with).
// The user id at offset 8 (FaxTransfer stamps it into reads and writes) only narrows that: 0 or
// the account itself, or any existing account when the account is an administrator; a user id
// that some other connection logged on as gives nothing. A handle belongs to the connection and
// the user that opened it. Files of jobs and received faxes are read only by who may see them and
// never replaced; the phone-directory folder is reached through the directory messages only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "same_machine.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

using link::FileCloseRec;
using link::FileOpenRec;
using link::FileTransferRec;

constexpr link::Field<u32> kActingUser{8};

// The account a file request acts for (core.mu held); a status when there is none.
u16 acting_account(FbCall& call, const state::Account** out) {
  Core& core = call.conn.core;
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  const u32 named = link::get(call.record, kActingUser);
  if (named == 0 || named == me->id) {
    *out = me;
    return kStatusOk;
  }
  if (!is_admin(*me)) return kStatusAccessDenied;
  *out = core.account(named);
  return *out ? kStatusOk : kStatusNotFound;
}

u16 acting_user(FbCall& call, u32* uid) {
  std::lock_guard lock(call.conn.core.mu);
  const state::Account* a = nullptr;
  if (const u16 s = acting_account(call, &a); s != kStatusOk) return s;
  *uid = a->id;
  return kStatusOk;
}

u32 new_handle(Connection& conn) {
  do {
    ++conn.last_handle;
  } while (conn.last_handle == 0 || conn.files.contains(conn.last_handle));
  return conn.last_handle;
}

// The open file for a read or write by the acting user; a status when there is none.
u16 file_for(FbCall& call, bool writing, OpenFile** out) {
  u32 uid = 0;
  if (const u16 s = acting_user(call, &uid); s != kStatusOk) return s;
  auto it = call.conn.files.find(link::get(call.record, FileTransferRec::handle));
  if (it == call.conn.files.end() || it->second.writing != writing) return kStatusBadHandle;
  if (it->second.owner != uid) return kStatusAccessDenied;
  *out = &it->second;
  return kStatusOk;
}

}  // namespace

u16 fb_file_open(FbCall& call) {
  Connection& conn = call.conn;
  Core& core = conn.core;
  auto r = call.record;
  link::put(r, FileOpenRec::handle, 0);
  OpenFile f;
  if (const u16 s = acting_user(call, &f.owner); s != kStatusOk) return s;
  const u32 mode = link::get(r, FileOpenRec::mode);
  if (mode != link::kFileModeRead && mode != link::kFileModeCreate) return kStatusBadRequest;
  if (conn.files.size() >= kMaxFilesPerConnection) return kStatusLimit;
  const std::string name = get_raw_text(r, FileOpenRec::path.at, FileOpenRec::path.width);

  if (mode == link::kFileModeRead) {
    auto path = parse_client_path(core, conn, name);
    if (!path) return u16(path.error().code);
    std::lock_guard lock(core.mu);
    const state::Account* acting = core.account(f.owner);
    if (!acting || state::in_phone_folder(*path) || !may_read_file(core, *acting, state::FileIndex::key(*path)))
      return kStatusAccessDenied;
    auto host = core.files().find_file(*path);
    if (!host) return u16(host.error().code);
    f.fd = ::open(host->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f.fd < 0) return errno == ENOENT ? kStatusNotFound : kStatusIoError;
  } else {
    if (name.empty()) {
      // The server chooses an unused name; its number is saved before the name is handed out.
      std::lock_guard lock(core.mu);
      state::Model next = core.store().model();
      do {
        f.target = state::chosen_name(next.counters.next_file_number++);
      } while (core.files().file_exists(f.target));
      if (auto ok = core.store().commit(std::move(next)); !ok) {
        core.log(ok.error().text());
        return kStatusIoError;
      }
      put_raw_text(r, FileOpenRec::path.at, FileOpenRec::path.width, state::client_name(f.target));
    } else {
      auto path = state::parse_server_path(name);
      if (!path) return u16(path.error().code);
      std::lock_guard lock(core.mu);
      const state::Account* acting = core.account(f.owner);
      if (!acting || !may_write_file(core, *acting, *path)) return kStatusAccessDenied;
      f.target = std::move(*path);
    }
    {
      std::lock_guard lock(core.mu);
      if (auto host = core.files().place_file(f.target); !host) return u16(host.error().code);
    }
    f.writing = true;
    f.temp_path = core.files().uploads_dir() + "/up-" + std::to_string(::getpid()) + "-" +
                  std::to_string(core.next_upload_number()) + ".tmp";
    f.fd = ::open(f.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (f.fd < 0) return kStatusIoError;
  }
  const u32 handle = new_handle(conn);
  conn.files.emplace(handle, std::move(f));
  link::put(r, FileOpenRec::handle, handle);
  return kStatusOk;
}

u16 fb_file_read(FbCall& call) {
  link::put(call.record, FileTransferRec::delivered, 0);
  OpenFile* f = nullptr;
  if (const u16 s = file_for(call, false, &f); s != kStatusOk) return s;
  const size_t wanted = link::get(call.record, FileTransferRec::wanted);
  call.out_data.resize(wanted);
  size_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::read(f->fd, call.out_data.data() + got, wanted - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      call.out_data.clear();
      return kStatusIoError;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  call.out_data.resize(got);
  link::put(call.record, FileTransferRec::delivered, u16(got));
  return kStatusOk;
}

u16 fb_file_write(FbCall& call) {
  OpenFile* f = nullptr;
  if (const u16 s = file_for(call, true, &f); s != kStatusOk) return s;
  if (link::get(call.record, FileTransferRec::wanted) != call.in_data.size()) return kStatusBadRequest;
  size_t done = 0;
  while (done < call.in_data.size()) {
    const ssize_t n = ::write(f->fd, call.in_data.data() + done, call.in_data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kStatusIoError;
    }
    done += size_t(n);
  }
  return kStatusOk;
}

u16 fb_file_close(FbCall& call) {
  const u32 handle = link::get(call.record, FileCloseRec::handle);
  const u32 uid = link::get(call.record, kActingUser);
  auto it = call.conn.files.find(handle);
  if (it == call.conn.files.end()) return kStatusBadHandle;
  if (uid != 0 && uid != it->second.owner) return kStatusAccessDenied;
  return call.conn.close_file(handle, true);
}

}  // namespace brivon::emulator::handlers
