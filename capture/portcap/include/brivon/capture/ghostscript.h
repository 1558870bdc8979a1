// PostScript to fax pages through Ghostscript (G4 TIFF, 204x196 dpi), for jobs scheduled directly.
#pragma once

#include <string>

#include "brivon/base/result.h"

namespace brivon::capture {

Status render_postscript_with_ghostscript(const std::string& ps_path, const std::string& tiff_path);

}  // namespace brivon::capture
