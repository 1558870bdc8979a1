// A scripted server end for the link's FakeChannel: every request the link writes is kept, and
// answered by the next scripted answer: the request's own bytes (the reply overwrites the request)
// with a status and the reply fields the test names, then an optional data block. A request with
// no answer left, or with another id than the answer expects, gets nothing back, so the link sees
// a broken pipe.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/link/link.h"
#include "brivon/link/testing/fake_channel.h"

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

struct ScriptedAnswer {
  u32 id = 0;
  u32 status = 0;
  std::vector<Patch> fields;
  std::vector<u8> block;  // follows the reply
};

struct SeenRequest {
  u32 id = 0;
  std::vector<u8> record;  // as written
  std::vector<u8> block;   // the data block written after it (delete messages)
};

class ScriptedServer {
 public:
  enum class Channel { System, Faxbios };
  ScriptedServer(link::testing::FakeChannel& channel, Channel kind);

  ScriptedServer& answer(u32 id, std::vector<Patch> fields = {}, std::vector<u8> block = {});
  ScriptedServer& refuse(u32 id, u32 status);

  const std::vector<SeenRequest>& seen() const { return seen_; }
  std::vector<u32> ids() const;
  size_t unanswered() const { return script_.size(); }
  // Requests that came with no answer left or with an unexpected id.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  void on_write(link::testing::FakeChannel& channel, std::span<const u8> bytes);

  Channel kind_;
  std::deque<ScriptedAnswer> script_;
  std::vector<SeenRequest> seen_;
  std::vector<std::string> problems_;
  bool block_expected_ = false;
};

// A link over two fake channels, each with a scripted server end. User id 7, session id 0.
struct ScriptedLink {
  static constexpr u32 kUserId = 7;
  link::testing::FakeChannel system_channel;
  link::testing::FakeChannel faxbios_channel;
  ScriptedServer sys{system_channel, ScriptedServer::Channel::System};
  ScriptedServer fb{faxbios_channel, ScriptedServer::Channel::Faxbios};
  link::Link link{&system_channel, &faxbios_channel, kUserId};
};

}  // namespace brivon::testing
