// Any bytes as a file with a tag area (or a legacy annotation block): enumerate, look up, then
// change the tags of a writable in-memory copy and enumerate again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image.h"

using namespace brivon::imaging;

namespace {

unsigned enumerate(Image& im, int32_t selector, std::vector<brivon::u32>& ids) {
  ImgTag t{};
  unsigned n = 0;
  for (bool more = im.enum_tags(selector, false, t); more && n < 70000; more = im.enum_tags(selector, true, t), ++n)
    ids.push_back(t.id);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto img = Image::open_memory(std::vector<brivon::u8>(data, data + size), IMG_NONE, true);
  if (!img) return 0;
  Image& im = **img;
  std::vector<brivon::u32> ids;
  enumerate(im, -1, ids);
  enumerate(im, 0, ids);
  ImgTag t{};
  for (brivon::u32 id : {1u, 2u, 3u}) im.get_tag(id, t);
  ImgTag fresh{};
  fresh.kind = size ? data[0] % 7 : 1;
  std::strcpy(fresh.text, "fuzz");
  im.create_tag(fresh);
  if (!ids.empty()) {
    im.set_tag(ids.front(), fresh);
    im.delete_tag(ids.front());
  }
  im.create_tag(fresh);
  ids.clear();
  enumerate(im, -1, ids);
  return 0;
}
