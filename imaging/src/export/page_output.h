// Whole pages out of an image: the bits of a page, and a page as a PNG file.
#pragma once

#include <filesystem>
#include <vector>

#include "brivon/base/bytes.h"
#include "image.h"

namespace brivon::imaging {

// Reads the selected page whole; false when the page ended before its line count.
bool read_page(Image& img, std::vector<u8>& bits, unsigned& lines);

// Band lines (1 = black) as a 1-bit grey PNG; false when the file could not be written.
bool write_png(const std::filesystem::path& path, unsigned width, unsigned lines, const std::vector<u8>& bits);

}  // namespace brivon::imaging
