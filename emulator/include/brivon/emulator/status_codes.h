// Status codes the emulator answers with (the status word of a reply). 0 is success; 7 is the
// logon answer for a disabled account that clients recognise; the others are this server's own.
#pragma once

#include "brivon/base/bytes.h"

namespace brivon::emulator {

enum ServerStatus : u16 {
  kStatusOk = 0,
  kStatusUnsupported = 1,      // a message this server does not carry out; record otherwise unchanged
  kStatusNotFound = 2,         // no such user, file or object
  kStatusNotLoggedOn = 3,      // the request needs a logged-on account (system connection or user id)
  kStatusBadLogon = 4,         // unknown user name or wrong password
  kStatusAccessDenied = 5,     // the account lacks the right for this request
  kStatusBadHandle = 6,        // unknown file handle (or one of another connection)
  kStatusAccountDisabled = 7,  // logon refused: "Account Logon Disabled"
  kStatusBadRequest = 8,       // a field is invalid (bad path, bad mode, count mismatch, text too long)
  kStatusNameInUse = 9,        // a user name that another account has
  kStatusNoSession = 10,       // the faxbios session id is not open on this connection
  kStatusIoError = 11,         // the server could not read or write its files or state
  kStatusLimit = 12,           // too many open sessions or handles
};

}  // namespace brivon::emulator
