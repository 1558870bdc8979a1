// Scaling of 1-bit images (ImgStretchBlt), over lines at any stride.
#pragma once

#include <cstddef>

#include "brivon/base/bytes.h"

namespace brivon::imaging {

// Sizes above this are refused (nothing is touched), as are sizes of 0.
constexpr unsigned kMaxStretchSize = 1u << 20;

// Scales sw × sh pixels at `src` to dw × dh at `dst` (cleared first). Reduction ORs the source
// pixels of a group horizontally and, with `or_rows`, the source rows of a group (else it takes
// the first); enlargement repeats pixels and rows. The stepping is that of error terms starting
// at half the source size: an enlargement by more than one and a half leaves the first row
// white. false (and nothing touched) when a size is 0 or above kMaxStretchSize.
bool stretch_blt(u8* dst, unsigned dw, unsigned dh, size_t dst_stride, const u8* src, unsigned sw, unsigned sh,
                 size_t src_stride, bool or_rows);

}  // namespace brivon::imaging
