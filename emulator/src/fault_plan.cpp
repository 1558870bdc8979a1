/*
 * Turns text such as "NAME:status=5,after=2" into a FaultRule and collects the accepted rules in
 * rules_, in the order they were added. The part before the first colon selects the message and
 * its channel through parse_target; the comma-separated items after it set one action and an
 * optional count. The first problem met ends the parse with an error that carries the whole input
 * text.
 */
#include "brivon/emulator/fault_plan.h"

#include <charconv>
#include <optional>
#include <string>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"

namespace brivon::emulator {
namespace {

// Reads decimal, or hex after 0x, and succeeds only when the whole text is used up: "12a" and
// values above 32 bits fail. from_chars takes no prefix itself, so it is cut off first. A lone
// "0x" stays decimal, stops at the x and fails.
std::optional<u32> parse_number(std::string_view s) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return std::nullopt;
  u32 v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

Error bad(std::string_view text, const char* why) {
  return make_error(kErrBadFault, why, std::string(text));
}

// NAME, sys.N, fb.N or a bare N that only one channel has.
Result<FaultRule> parse_target(std::string_view text, std::string_view target) {
  FaultRule rule;
  // Only the input is folded, so a catalogue name has to be upper case to match.
  const std::string upper = to_upper_ascii(target);
  for (const auto& m : link::kCatalogue) {
    if (m.name == upper) {
      rule.channel = m.channel;
      rule.id = m.id;
      return rule;
    }
  }
  std::optional<link::Channel> channel;
  std::string_view number = target;
  if (upper.starts_with("SYS.")) {
    channel = link::Channel::System;
    number.remove_prefix(4);
  } else if (upper.starts_with("FB.")) {
    channel = link::Channel::Faxbios;
    number.remove_prefix(3);
  }
  const auto id = parse_number(number);
  if (!id) return bad(text, "fault: unknown message name");
  // A size of 0 stands for "this channel has no such message".
  const bool in_sys = link::sys_size(*id) != 0;
  const bool in_fb = link::fb_size(*id) != 0;
  if (!channel) {
    if (in_sys && in_fb) return bad(text, "fault: message number is on both channels; write sys.N or fb.N");
    if (!in_sys && !in_fb) return bad(text, "fault: no message has this number");
    channel = in_sys ? link::Channel::System : link::Channel::Faxbios;
  }
  // Only a number with a prefix can fail here; a bare one got its channel from these same two
  // flags.
  if ((*channel == link::Channel::System && !in_sys) || (*channel == link::Channel::Faxbios && !in_fb))
    return bad(text, "fault: no message has this number on that channel");
  rule.channel = *channel;
  rule.id = *id;
  return rule;
}

}  // namespace

Result<FaultRule> FaultPlan::parse(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return bad(text, "fault: expected MESSAGE:ACTION[,after=K]");
  auto rule = parse_target(text, text.substr(0, colon));
  if (!rule) return rule;

  bool have_action = false;
  std::string_view rest = text.substr(colon + 1);
  while (true) {
    const size_t comma = rest.find(',');
    // Without a comma this is the whole remainder. A trailing comma, as in "drop,", leaves an
    // empty last item, which is refused as unknown.
    const std::string_view item = rest.substr(0, comma);
    if (item == "drop" || item == "short") {
      if (have_action) return bad(text, "fault: more than one action");
      rule->action = item == "drop" ? FaultAction::Drop : FaultAction::Short;
      have_action = true;
    } else if (item.starts_with("status=")) {
      if (have_action) return bad(text, "fault: more than one action");
      const auto v = parse_number(item.substr(7));
      if (!v) return bad(text, "fault: status=N needs a number");
      if (rule->channel == link::Channel::Faxbios && *v > 0xFFFF)
        return bad(text, "fault: a faxbios status is 16 bits");
      rule->action = FaultAction::Status;
      rule->status = *v;
      have_action = true;
    } else if (item.starts_with("after=")) {
      const auto v = parse_number(item.substr(6));
      if (!v) return bad(text, "fault: after=K needs a number");
      // May stand before or after the action, and the last one wins: "after=1,drop,after=3" gives
      // 3.
      rule->after = *v;
    } else {
      return bad(text, "fault: unknown action (status=N, drop, short, after=K)");
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!have_action) return bad(text, "fault: no action (status=N, drop or short)");
  return rule;
}

// Text that does not parse leaves rules_ unchanged.
Status FaultPlan::add(std::string_view text) {
  auto rule = parse(text);
  if (!rule) return rule.error();
  rules_.push_back(*rule);
  return {};
}

void FaultPlan::add(const FaultRule& rule) { rules_.push_back(rule); }

}  // namespace brivon::emulator
