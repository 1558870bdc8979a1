/*
 * Answers for one DDE service with two topics and gathers poked commands into a fax job. accept()
 * turns the names of a connection into a Topic, which the caller keeps and passes back to
 * request(), poke() and execute(). No conversation is remembered here, so every caller works on
 * the same job_. Pokes build that job up, execute() sends or clears it, and take_job() moves it
 * out. Nothing here locks, so the caller must keep calls from overlapping.
 */
#include "brivon/dde/service.h"

#include "brivon/base/text.h"

namespace brivon::dde {

namespace {

constexpr const char* kSystemItems = "Topics\tSysItems\tStatus\tFormats\tTopicItemList";

// Only the item is cut to kMaxItemName, so the names passed in must themselves fit within that
// length to match.
bool item_is(std::string_view item, std::string_view name) {
  return equals_ignore_case(item.substr(0, kMaxItemName), name);
}

bool is_text(std::string_view format) { return equals_ignore_case(format, kFormatText); }

}  // namespace

DdeService::DdeService(FileCheck is_document, SendHook send)
    : is_document_(std::move(is_document)), send_(std::move(send)) {}

Topic DdeService::accept(std::string_view service, std::string_view topic) {
  if (!equals_ignore_case(service, kServiceName)) return Topic::None;
  if (equals_ignore_case(topic, kTopicSystem)) return Topic::System;
  if (equals_ignore_case(topic, kTopicTransmit)) return Topic::Transmit;
  return Topic::None;
}

// Lists the pairs a connection matches, with an empty name matching anything: an empty service
// with "transmit" gives one pair, two empty names give both. accept() has no such wildcards.
std::vector<ServiceTopic> DdeService::connect(std::string_view service, std::string_view topic) const {
  if (!service.empty() && !equals_ignore_case(service, kServiceName)) return {};
  const ServiceTopic system{std::string(kServiceName), std::string(kTopicSystem)};
  const ServiceTopic transmit{std::string(kServiceName), std::string(kTopicTransmit)};
  if (topic.empty()) return {system, transmit};
  if (equals_ignore_case(topic, kTopicSystem)) return {system};
  if (equals_ignore_case(topic, kTopicTransmit)) return {transmit};
  return {};
}

std::optional<std::string> DdeService::request(Topic topic, std::string_view item, std::string_view format) const {
  if (!is_text(format)) return std::nullopt;
  if (topic == Topic::System) {
    if (item_is(item, "Topics")) return "System\tTRANSMIT";
    if (item_is(item, "SysItems") || item_is(item, "TopicItemList")) return kSystemItems;
    if (item_is(item, "Status")) return "Ready";
    if (item_is(item, "Formats")) return std::string(kFormatText);
  } else if (topic == Topic::Transmit) {
    if (item_is(item, "TopicItemList")) return "SendFax\tTopicItemList\tFormats";
    if (item_is(item, "Formats")) return std::string(kFormatText);
  }
  return std::nullopt;
}

bool DdeService::poke(Topic topic, std::string_view item, std::string_view format, std::string_view data) {
  if (topic != Topic::Transmit || !item_is(item, kItemSendFax) || !is_text(format)) return false;
  // Text data ends at its first NUL.
  data = data.substr(0, data.find('\0'));
  // The command is applied to a copy, so a refused one cannot leave job_ half changed. last_poke_
  // records the refusal too, but a poke turned away by the first check does not reach it.
  DdeJob changed = job_;
  last_poke_ = apply_poke(changed, data, is_document_);
  if (last_poke_ != PokeOutcome::Done) return false;
  job_ = std::move(changed);
  return true;
}

bool DdeService::execute(Topic topic, std::string_view command) {
  if (topic != Topic::Transmit) return false;
  command = command.substr(0, command.find('\0'));
  if (equals_ignore_case(command, "Cancel")) {
    job_ = DdeJob{};
    return true;
  }
  if (equals_ignore_case(command, "SendNow")) {
    if (!job_.pending() || !send_) return false;
    // The job is handed over as it stands; later pokes start a new one.
    const DdeJob sending = job_;
    // Busy keeps the job for another SendNow. Sent and Failed both clear it, and only Sent reports
    // success, so after Failed the client has to poke the job again.
    const Sent sent = send_(sending);
    if (sent == Sent::Busy) return false;
    job_ = DdeJob{};
    return sent == Sent::Sent;
  }
  return false;
}

DdeJob DdeService::take_job() {
  DdeJob taken = std::move(job_);
  // A moved-from job has unspecified contents, so it is reset to make the next poke start from the
  // defaults.
  job_ = DdeJob{};
  return taken;
}

}  // namespace brivon::dde
