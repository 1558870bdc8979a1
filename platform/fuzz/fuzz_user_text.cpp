// Text from users' files: any bytes decode without a crash to at most as many bytes; text the
// decoder converted reads back as the same UTF-8 wherever no character had to become '?'.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brivon/base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string out = brivon::decode_user_text(in);
  if (out.size() > in.size()) std::abort();
  if (in.starts_with("\xEF\xBB\xBF")) in.remove_prefix(3);
  if (out != in && out.find('?') == std::string::npos && brivon::cp1252_to_utf8(out) != in) std::abort();
  return 0;
}
