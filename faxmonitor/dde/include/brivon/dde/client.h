// The client side of the DDE socket: one conversation per connection, as a DDE client holds one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/dde/protocol.h"
#include "brivon/dde/service.h"

namespace brivon::dde {

// Error::code of the client.
enum ClientError : int { kErrNoServer = 20, kErrUntrustedServer = 21, kErrBroken = 22, kErrBadReply = 23 };

class DdeClient {
 public:
  // Connects to the socket; refuses one served by another user.
  static Result<DdeClient> open(const std::string& socket_path = default_socket_path());
  DdeClient(DdeClient&& other) noexcept;
  DdeClient& operator=(DdeClient&& other) noexcept;
  ~DdeClient();

  // The pairs that answer; when both names are given and one answers, the conversation talks on it.
  Result<std::vector<ServiceTopic>> connect(std::string_view service, std::string_view topic);
  // The answer, or nullopt when the server did not process the request.
  Result<std::optional<std::string>> request(std::string_view item, std::string_view format = kFormatText);
  // True when acknowledged.
  Result<bool> poke(std::string_view item, std::string_view data, std::string_view format = kFormatText);
  Result<bool> execute(std::string_view command);
  Result<bool> advise(std::string_view item, std::string_view format = kFormatText);

 private:
  explicit DdeClient(int fd) : fd_(fd) {}
  Result<Message> transact(Message m);
  int fd_ = -1;
};

}  // namespace brivon::dde
