// A small stand-in for At Work's header helper: writes the start of an MG3 fax message (the u16
// 10 the image library looks for, then the five header texts, each NUL-terminated) through the
// caller's write callback. Pages are appended behind it by the image library.
#include <cstring>
#include <initializer_list>

#include "brivon/atwork/lanbridge16.h"

extern "C" __attribute__((visibility("default"))) int16_t CreateSimpleHeader(int file, const char* t1, const char* t2,
                                                                             const char* t3, const char* t4,
                                                                             const char* t5, AwWriteProc write,
                                                                             uint32_t context) {
  if (!write) return 0;
  const unsigned char start[2] = {10, 0};
  if (write(context, file, start, 2) != 2) return 0;
  for (const char* t : {t1, t2, t3, t4, t5}) {
    const char* text = t ? t : "";
    const uint32_t n = uint32_t(std::strlen(text) + 1);
    if (write(context, file, text, n) != n) return 0;
  }
  return 1;
}
