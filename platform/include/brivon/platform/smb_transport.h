// Pipes of a server on another machine over SMB: "\\HOST\pipe\NAME" is opened as NAME on HOST's
// IPC$ share through libsmbclient, SMB2 or later, signing required, encryption whenever the
// server offers it. Authentication is libsmbclient's: a Kerberos ticket when the user has one,
// otherwise the user name, domain and password the credential source gives (asked at most once
// per transport). Nothing is written to disk.
//
// A remote server is named "smb://HOST[:PORT]" (on the command line, or as the value of its name
// in the "Servers" table of the client settings). The link holds a plain server name; only the
// transport knows the pipes travel over SMB.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/settings.h"
#include "brivon/platform/smb_address.h"

namespace brivon::platform {

struct SmbCredentials {
  std::string domain;  // empty: the server's own
  std::string user;
  std::string password;
  ~SmbCredentials();   // wipes the password
};
// "DOMAIN\USER" or "USER" into domain and user.
SmbCredentials split_smb_user(std::string_view text);

struct SmbTransportOptions {
  // Called at most once, when the first pipe is opened; nullopt: no credentials (a Kerberos
  // ticket only).
  std::function<std::optional<SmbCredentials>()> credentials;
  bool use_kerberos = true;
  size_t pipeline_depth = kDefaultPipelineDepth;
  // Longest wait for each SMB request ("Reply Timeout"); a read that waits longer fails and the
  // channel reports timed_out(). Zero: libsmbclient's own limit.
  std::chrono::milliseconds reply_timeout{60'000};
};

class SmbTransport : public Transport {
 public:
  // SMB requests sent so far (reads and writes of pipe bytes; each waits for its answer).
  virtual u64 round_trips() const = 0;
};

// Errors of open(): kErrHostUnreachable (nothing answers at HOST:PORT), kErrSmbLogon (the SMB
// logon was refused), kErrPermission (the pipe is closed to this account), kErrNoPipe (no such
// pipe), kErrConnect (anything else).
std::unique_ptr<SmbTransport> make_smb_transport(SmbServer server, SmbTransportOptions options = {});

// The transport of a program whose link holds a server name: a name the "Servers" table of
// settings maps to an smb:// address is opened over SMB (one SMB transport per server, so its two
// pipes share one session), any other through local. settings must outlive the transport; the
// table is read at each open, so a changed entry counts from the next connect. Its pipeline depth
// is local's.
std::unique_ptr<Transport> make_server_table_transport(const SettingsStore& settings, std::unique_ptr<Transport> local,
                                                       SmbTransportOptions smb = {});

}  // namespace brivon::platform
