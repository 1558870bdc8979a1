/*
 * Checks the two time texts strictly and rewrites them for the scheduler. send_times tries --at
 * first as a clock time and then as "now + ...", which yields a time and a day together; --on is
 * parsed apart and may only accompany a clock time. The helpers return nullopt for text they
 * cannot read, and send_times turns that into a usage error that shows the accepted forms.
 */
#include "send_times.h"

#include <cstdio>
#include <string_view>

#include "brivon/link/local_time.h"
#include "brivon/scheduling/times.h"

namespace brivon::cli {

namespace {

constexpr int kUsageError = 2;
constexpr const char* kAtForms = "--at takes a time as HH:MM (00:00 to 23:59) or \"now + N minutes|hours\"";
constexpr const char* kOnForms = "--on takes a date as MM/DD/YYYY or YYYY-MM-DD (1970 to 2099)";

// Digits only, min to max of them.
std::optional<int> digits(std::string_view text, size_t min, size_t max) {
  // The upper bound also keeps v from overflowing: the longest text a caller here allows has 6
  // digits.
  if (text.size() < min || text.size() > max) return std::nullopt;
  int v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "HH:MM", strictly: the scheduler ignores a text it cannot read and would send at once.
bool valid_time(std::string_view text) {
  // The hour may have one digit but the minute needs two: "9:05" passes, "9:5" and "24:00" do not.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const auto h = digits(text.substr(0, colon), 1, 2);
  const auto m = digits(text.substr(colon + 1), 2, 2);
  return h && m && *h < 24 && *m < 60;
}

std::optional<link::LocalDate> day(std::optional<int> year, std::optional<int> month, std::optional<int> d) {
  if (!year || !month || !d) return std::nullopt;
  if (*year < scheduling::kFirstYear || *year > scheduling::kLastYear) return std::nullopt;
  if (*d < 1 || *d > link::days_in_month(*year, *month)) return std::nullopt;
  return link::LocalDate{.year = *year, .month = *month, .day = *d};
}

// "MM/DD/YYYY" or "YYYY-MM-DD".
std::optional<link::LocalDate> parse_day(std::string_view text) {
  // The dashed form needs every digit, so "2024-1-5" fails, while "1/5/2024" is accepted by the
  // slash form below.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-')
    return day(digits(text.substr(0, 4), 4, 4), digits(text.substr(5, 2), 2, 2), digits(text.substr(8, 2), 2, 2));
  const size_t a = text.find('/');
  // Without a first slash b becomes npos too, so one test covers both missing slashes.
  const size_t b = a == std::string_view::npos ? a : text.find('/', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  return day(digits(text.substr(b + 1), 4, 4), digits(text.substr(0, a), 1, 2), digits(text.substr(a + 1, b - a - 1), 1, 2));
}

// "now + N minutes|hours": seconds to add, at most a year's worth.
std::optional<u32> parse_later(std::string_view text) {
  text = trim(text);
  if (!text.starts_with("now")) return std::nullopt;
  text = trim(text.substr(3));
  if (!text.starts_with('+')) return std::nullopt;
  text = trim(text.substr(1));
  // The spaces are optional: "now+90minutes" reads as count 90 and scale 60, 5400 seconds.
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  const auto count = digits(text.substr(0, n), 1, 6);
  const std::string_view unit = trim(text.substr(n));
  u32 scale = 0;
  if (unit == "minute" || unit == "minutes") scale = 60;
  if (unit == "hour" || unit == "hours") scale = 3600;
  // The product is formed in 64 bits before the comparison. 8784 hours is exactly 366 days and
  // passes; 8785 is refused.
  if (!count || scale == 0 || u64(*count) * scale > 366u * 86400) return std::nullopt;
  return u32(*count) * scale;
}

std::string day_text(const link::LocalDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.month, d.day, d.year);
  return text;
}

Error usage(const char* cause, const std::string& about) { return make_error(kUsageError, cause, about); }

}  // namespace

Result<SendTimes> send_times(const std::optional<std::string>& at, const std::optional<std::string>& on, u32 now) {
  SendTimes t;
  if (at && valid_time(*at)) {
    // The text is kept as typed, so "9:05" gets no leading zero here.
    t.at = *at;
  } else if (at) {
    const auto later = parse_later(*at);
    if (!later) return usage(kAtForms, *at);
    if (on) return usage("--at \"now + ...\" gives the day too; leave out --on", *at);
    const u64 when = u64(now) + *later;
    // The sum is capped only to give the conversion a value in range; the next line tests the
    // uncapped sum, so a time past the 32-bit range is refused and never wraps.
    const link::LocalDate d = link::from_local_epoch(u32(std::min<u64>(when, ~u32(0))));
    if (when > ~u32(0) || d.year > scheduling::kLastYear) return usage(kAtForms, *at);
    char hm[8];
    std::snprintf(hm, sizeof hm, "%02d:%02d", d.hour, d.minute);
    t.at = hm;
    t.on = day_text(d);
  }
  if (on) {
    const auto d = parse_day(*on);
    if (!d) return usage(kOnForms, *on);
    t.on = day_text(*d);
  }
  return t;
}

}  // namespace brivon::cli
