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
  kStatusInUse = 13,           // a directory held open for update elsewhere, or a part of a directory that exists
  kStatusNotPending = 14,      // cancel of a destination that has finished already
  kStatusJobIncomplete = 15,   // submit of a job without destinations, or without files and cover page
};

// Error codes of start(), add_account() and FaultPlan (Error::code).
enum EmulatorError : int {
  kErrBadOption = 1,        // an option or argument is invalid
  kErrStateDamaged = 2,     // the state file cannot be read back as written; nothing was changed
  kErrStateIo = 3,          // the data folder cannot be read or written
  kErrDataInUse = 4,        // another emulator holds the data folder
  kErrNoAdminPassword = 5,  // fresh data folder and no administrator password given
  kErrListen = 6,           // a pipe cannot be listened on
  kErrBadFault = 7,         // a fault text does not parse
  kErrAccount = 8,          // an account cannot be added (name in use, field too long)
  kErrNotRunning = 9,       // the server is not started
  kErrForward = 10,         // a forwarder's connection did not say which pipe and session it carries
};

}  // namespace brivon::emulator
