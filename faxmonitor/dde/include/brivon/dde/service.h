// The "Brivon" service: its topics, requests, pokes and executes, without any transport. The
// socket server (server.h) feeds it; tests call it directly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/dde/commands.h"

namespace brivon::dde {

inline constexpr std::string_view kServiceName = "Brivon";
inline constexpr std::string_view kTopicTransmit = "TRANSMIT";
inline constexpr std::string_view kTopicSystem = "System";
inline constexpr std::string_view kItemSendFax = "SendFax";
inline constexpr std::string_view kFormatText = "TEXT";
// Item names are compared on their first 31 characters.
inline constexpr size_t kMaxItemName = 31;

struct ServiceTopic {
  std::string service;
  std::string topic;
  bool operator==(const ServiceTopic&) const = default;
};

enum class Topic { None, System, Transmit };

class DdeService {
 public:
  // What sending the job came to. Busy keeps the job (another fax operation runs); Sent and Failed
  // both discard it, and only Sent is acknowledged, so that a client learns of a failed send.
  enum class Sent { Busy, Sent, Failed };
  using SendHook = std::function<Sent(const DdeJob& job)>;

  DdeService(FileCheck is_document, SendHook send);

  // A connection's service and topic, either empty for a wildcard: the pairs that answer.
  std::vector<ServiceTopic> connect(std::string_view service, std::string_view topic) const;
  // The topic a conversation of exactly this service and topic talks on (None: refused).
  static Topic accept(std::string_view service, std::string_view topic);

  // The answer text (the words separated by tabs), or nullopt: not processed.
  std::optional<std::string> request(Topic topic, std::string_view item, std::string_view format) const;
  // True: acknowledged.
  bool poke(Topic topic, std::string_view item, std::string_view format, std::string_view data);
  bool execute(Topic topic, std::string_view command);

  const DdeJob& job() const { return job_; }
  // A captured print job arrived while the DDE job is pending: the monitor takes the job and it
  // starts over.
  DdeJob take_job();
  PokeOutcome last_poke() const { return last_poke_; }

 private:
  FileCheck is_document_;
  SendHook send_;
  DdeJob job_;
  PokeOutcome last_poke_ = PokeOutcome::Done;
};

}  // namespace brivon::dde
