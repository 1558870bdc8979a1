// Cover message texts as a user types or a file holds them: arbitrary bytes. The message file
// must end every line with CR LF, hold no line of more than 78 characters, and lose nothing but
// the line ends it replaced.
#include <cstdlib>
#include <string>

#include "brivon/scheduling/cover_message.h"

using namespace brivon::scheduling;

namespace {

std::string without_line_ends(const std::string& s) {
  std::string out;
  for (const char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  const std::string file = cover_message_text(message);
  if (file.size() < 2 || file.compare(file.size() - 2, 2, "\r\n") != 0) std::abort();
  size_t start = 0;
  for (size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
    size_t characters = 0;
    for (size_t i = start; i < end; ++i) {
      if (file[i] == '\r' || file[i] == '\n') std::abort();
      characters += (static_cast<unsigned char>(file[i]) & 0xC0) != 0x80;
    }
    if (characters > kCoverLineWidth) std::abort();
  }
  if (start != file.size()) std::abort();
  if (!message.empty() && without_line_ends(file) != without_line_ends(message)) std::abort();
  return 0;
}
