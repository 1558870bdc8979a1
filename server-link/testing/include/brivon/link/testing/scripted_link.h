// A link over the scripted peer's own channels where each wire answers from a script in order:
// the request's own bytes with a status and the reply fields the test names, then an optional data
// block. A request with no answer left, or with another id than the next answer expects, gets
// nothing back, so the link sees a broken pipe.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/link/link.h"
#include "brivon/link/testing/scripted_peer.h"

namespace brivon::testing {

// Bytes at an offset of a record.
struct Patch {
  size_t at;
  std::vector<u8> bytes;
};

std::vector<u8> le16(u16 v);
std::vector<u8> le32(u32 v);
// The characters of a text, without terminator (a record's zero fill ends it).
std::vector<u8> chars(std::string_view s);
// A record of size bytes, zero but for the patches.
std::vector<u8> record(size_t size, std::initializer_list<Patch> patches);

using SeenRequest = link::testing::Exchange;

// The answers of one wire of a scripted peer, in the order the requests must come.
class AnswerScript {
 public:
  AnswerScript(link::testing::ScriptedPeer& peer, link::testing::Wire wire);

  AnswerScript& answer(u32 id, std::vector<Patch> fields = {}, std::vector<u8> block = {});
  AnswerScript& refuse(u32 id, u32 status);

  const std::vector<SeenRequest>& seen() const { return peer_.requests(wire_); }
  std::vector<u32> ids() const { return peer_.ids(wire_); }
  size_t unanswered() const { return script_.size(); }
  // Requests that came with no answer left or with an unexpected id.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct Answer {
    u32 id = 0;
    u32 status = 0;
    std::vector<Patch> fields;
    std::vector<u8> block;  // follows the reply
  };
  u32 next(link::testing::Exchange& e);

  link::testing::ScriptedPeer& peer_;
  link::testing::Wire wire_;
  std::deque<Answer> script_;
  std::vector<std::string> problems_;
};

// A link over a scripted peer answering from a script on each wire. User id 7, session id 0.
struct ScriptedLink {
  static constexpr u32 kUserId = 7;
  link::testing::ScriptedPeer peer;
  AnswerScript sys{peer, link::testing::Wire::System};
  AnswerScript fb{peer, link::testing::Wire::Faxbios};
  link::Link link{&peer.system_channel(), &peer.faxbios_channel(), kUserId};
};

}  // namespace brivon::testing
