// libtiff as a second coder: pages written into and read from TIFF files held in memory.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "codec/fax_codec.h"

typedef struct tiff TIFF;

namespace brivon::imaging::codec::testing {

// libtiff codes the page; returns the raw strip. Schemes: kMH, kG3, kG3Std2D (libtiff's own k), kG4.
std::vector<u8> libtiff_encode(const CodecParams& p, std::span<const u8> bits, unsigned lines);

// libtiff writes a whole one-page TIFF file in memory (what a libtiff user pays per page).
std::vector<u8> libtiff_write_file(const CodecParams& p, std::span<const u8> bits, unsigned lines);
// The same with a page for each entry of `pages`, each `lines` lines.
std::vector<u8> libtiff_write_pages(const CodecParams& p, std::span<const std::span<const u8>> pages, unsigned lines);

// libtiff decodes a raw strip of the scheme; nothing when libtiff reports an error.
std::optional<std::vector<u8>> libtiff_decode(const CodecParams& p, std::span<const u8> strip, unsigned lines);

// As libtiff_decode, but also nothing when libtiff warned (a line of the wrong length, data that
// ended early): what it gives then is its own repair of the data, not a decoding.
std::optional<std::vector<u8>> libtiff_decode_strict(const CodecParams& p, std::span<const u8> strip, unsigned lines);

// A TIFF file in memory, opened once, whose strip can be decoded again and again.
class TiffStripReader {
 public:
  TiffStripReader(const CodecParams& p, std::span<const u8> strip, unsigned lines);
  ~TiffStripReader();
  TiffStripReader(const TiffStripReader&) = delete;
  TiffStripReader& operator=(const TiffStripReader&) = delete;
  bool decode(std::span<u8> bits);  // false: libtiff reported an error

  struct File {
    std::vector<u8> data;
    size_t pos = 0;
  };

 private:
  File file_;
  TIFF* tif_ = nullptr;
};

}  // namespace brivon::imaging::codec::testing
