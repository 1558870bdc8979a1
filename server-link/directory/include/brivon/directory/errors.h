// Error::code values of the directory and event modules: a positive code is the reply status of
// the refused request (the server's code, or 140 / 200 / 201 from the link); negative codes are
// found by the client itself.
#pragma once

namespace brivon::directory {

enum DirectoryError : int {
  kErrBadName = -2,          // a user or base name that would widen a pattern or leave the folder
  kErrPathTooLong = -3,      // the path does not fit the message field that carries it
  kErrNoFreeNumber = -4,     // all 1000 numbers of the kind are in use
  kErrNotAllowed = -5,       // shared directories need Manage Shared Directories or administrator
  kErrMalformedReply = -6,   // a reply that contradicts itself (an id block's length words)
  kErrTooMany = -7,          // more ids than one block can carry
  kErrBadDescription = -8,   // empty, or longer than the dialogs allow
};

}  // namespace brivon::directory
