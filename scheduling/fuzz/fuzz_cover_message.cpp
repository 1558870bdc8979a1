// The cover message text is whatever the user typed or pasted: breaking it into lines must end
// every line with CR LF, leave no other CR or LF, and keep every line within 78 characters.
#include <cstdlib>
#include <string>
#include <string_view>

#include "brivon/scheduling/dialog_rules.h"

using namespace brivon;
using namespace brivon::scheduling;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = cover_message_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") std::abort();
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') std::abort();  // only ever behind its CR
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') std::abort();
      ++i;
      characters = 0;
      continue;
    }
    if ((u8(c) & 0xC0) != 0x80 && ++characters > kCoverLineWidth) std::abort();
  }
  return 0;
}
