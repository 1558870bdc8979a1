// Uploaded documents: page counting for every document type and the copy of TIFF pages into a
// received image. The first byte picks the type; any bytes give a count or a clear error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "state/documents.h"
#include "state/fax_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivon::emulator::state;
  if (size == 0) return 0;
  static constexpr brivon::u16 kTypes[] = {kTypeText, kTypeTiff, kTypePcx, kTypeDcx, kTypePcl4, kTypePcl5, kTypePostscript1,
                                           kTypePostscript2, kTypeGif, kTypeMg3, kTypeBmp};
  const std::span<const brivon::u8> file(data + 1, size - 1);
  (void)count_pages(kTypes[data[0] % std::size(kTypes)], file);
  FaxTiffBuilder image;
  if (image.add_tiff_pages(file)) {
    const auto out = image.finish();
    auto again = tiff_ifd_offsets(out);
    if (!again || again->size() != image.pages()) __builtin_trap();  // what was written must read back
  }
  return 0;
}
