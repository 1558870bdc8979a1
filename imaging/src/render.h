// ImgRenderFile: the text tags of a file's first page drawn into the page, written as a new
// one-page file.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "brivon/imaging/pixkit.h"
#include "container.h"
#include "font.h"
#include "image.h"

namespace brivon::imaging {

struct RenderedPage {
  ImgParams params{};  // the new page's
  unsigned width = 0;  // the source's: lines are (width + 7) / 8 bytes
  unsigned lines = 0;
  std::vector<u8> bits;
};

// Reads page 0 of `src` (line pairs ORed in half mode: IMGF_RESOLUTION and a new y resolution of
// 100 or less) and draws every text tag of selector 0 whose text fits above the last line, its
// escapes expanded. Tags with a negative position are not drawn. kErrEmpty when page 0 cannot be
// selected.
Result<RenderedPage> render_page(Image& src, const BitmapFont& font, const ImgParams& given, const ImgStampInfo& info,
                                 const std::tm& now);

// Writes the page into `dst` (a handle just created).
Status write_rendered(Image& dst, const RenderedPage& page);

// ImgRenderFile, with the local time of now.
Status render_file(const std::string& dst_path, const std::string& src_path, int file_type, const ImgParams& given,
                   const ImgStampInfo& info, Flavor flavor);

}  // namespace brivon::imaging
