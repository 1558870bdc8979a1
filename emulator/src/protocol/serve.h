// One connection's request loop: read a whole request (header, rest of the record, any block),
// apply a fault or run its handler, write the reply (and any block). Returns when the peer goes
// away or sends something that cannot be framed (unknown id, wrong length, bad block); then the
// caller closes the channel. One request is outstanding at a time, so replies never mix.
#pragma once

#include "brivon/platform/channel.h"
#include "core.h"

namespace brivon::emulator {

void serve_connection(platform::Channel& channel, Connection& conn);

}  // namespace brivon::emulator
