// ImgCopyFile: every page of an image file into a new file of another container and coding,
// optionally scaled to a new width and between standard and fine resolution; text files become
// pages through the text conversion.
#pragma once

#include <string>
#include <vector>

#include "brivon/imaging/pixkit.h"
#include "container.h"
#include "image.h"

namespace brivon::imaging {

constexpr unsigned kCopyBandLines = 32;

// The new page's parameters: the source page's, then from the given record the width (when not
// 0), compression, flags, T6 options, fill order, resolution unit (1 when 0), colour bits (when
// not 0) and, with IMGF_RESOLUTION, the resolutions that are not 0.
ImgParams merge_page_params(const ImgParams& source, const ImgParams& given);

// What a copy met on the way, for callers that report more than a result code.
struct CopyReport {
  struct Skipped {
    unsigned page;
    Error why;
  };
  struct CutShort {
    unsigned page;
    unsigned lines_read;  // source lines
    unsigned length;
  };
  unsigned pages_written = 0;
  std::vector<Skipped> skipped;     // pages that could not be selected or whose lines are not read
  std::vector<CutShort> cut_short;  // pages whose coded data ended before their line count
  bool as_text = false;             // the source was converted as text
};

// Copies every page of `src` into `dst` (a handle just created). Errors: kErrParam (a
// destination that refuses the first page's parameters, a scale that gives no lines),
// kErrEmpty (no page copied). `report`, when given, is filled on every path.
Status copy_pages(Image& src, Image& dst, const ImgParams& given, ImgProgressProc callback,
                  CopyReport* report = nullptr);

// ImgCopyFile. A source that is not recognised as an image is converted as text when the given
// record names a font, else kErrOpen; a source recognised but damaged gives the container's error
// (kErrDamaged, kErrUnsupported: IMGERR_OPEN at the exports), never a text conversion.
Status copy_file(const std::string& dst_path, const std::string& src_path, int file_type, const ImgParams& given,
                 ImgProgressProc callback, Flavor flavor, CopyReport* report = nullptr);

}  // namespace brivon::imaging
