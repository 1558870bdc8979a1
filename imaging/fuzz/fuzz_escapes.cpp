// Any bytes as a tag text, with the caller's record and the clock taken from the input too: the
// first 292 bytes fill ImgStampInfo (unterminated fields included), the next 8 the time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "escapes.h"

using namespace brivon::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImgStampInfo info{};
  std::tm now{};
  size_t at = 0;
  if (size >= sizeof info + 8) {
    std::memcpy(&info, data, sizeof info);
    now.tm_year = data[sizeof info] + 70;
    now.tm_mon = data[sizeof info + 1] % 12;
    now.tm_mday = 1 + data[sizeof info + 2] % 31;
    now.tm_hour = data[sizeof info + 3] % 24;
    now.tm_min = data[sizeof info + 4] % 60;
    at = sizeof info + 8;
  } else {
    std::strcpy(info.first_name, "Ann");
    std::strcpy(info.f_text, "555");
  }
  const std::string_view text(reinterpret_cast<const char*>(data + at), size - at);
  const std::string out = expand_escapes(text, info, now);
  if (out.size() > kMaxExpanded) std::abort();
  return 0;
}
