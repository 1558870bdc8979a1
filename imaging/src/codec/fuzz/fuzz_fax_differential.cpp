// The fast fax decoder against the plain reference decoder, and against libtiff where libtiff
// decodes the stream without complaint. Any difference traps. The first five bytes choose:
//   byte 0   scheme, fill order, aligned EOLs (fuzz_params.h); 0x20 the rest is a page, else
//            coded data; 0x40 a page's bytes are run lengths, else its pixels
//   byte 1   width (fuzz_params.h)
//   byte 2   k of standard 2-D G3 (low nibble, 1..16); the damage to a page's coding (high nibble)
//   byte 3   a page's lines (1..16)
//   byte 3-4 where the damage lies
// Coded data goes to both decoders as it is. A page is coded by our encoder and by libtiff's, and
// every decoder must give it back; then a damaged copy of our coding (a bit flipped, a byte
// zeroed or inverted, its end cut off) must decode alike in both of ours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "codec/fax_codec.h"
#include "decode_oracle.h"
#include "fuzz_params.h"
#include "tiff_memory.h"

using namespace brivon::imaging::codec;
namespace t = brivon::imaging::codec::testing;

namespace {

constexpr unsigned kMaxLines = 64;
constexpr unsigned kMaxPageLines = 16;

void require(bool ok, const char* what, const std::string& detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  __builtin_trap();
}

void same_in_both(const CodecParams& p, std::span<const uint8_t> data, unsigned max_lines, const char* what) {
  const std::string diff = t::oracle_difference(p, data, max_lines);
  require(diff.empty(), what, diff);
}

// libtiff reads compression 2, 3 (standard 2-D) and 4, not this library's tag-less 2-D G3.
bool libtiff_reads(Scheme s) { return s != Scheme::kG3Lib2D; }

// A page of `lines` lines from the input, its bytes taken round and round (so that a few bytes
// make a full, busy page): as pixels, or as lengths of alternating white and black runs.
std::vector<uint8_t> page_from(std::span<const uint8_t> in, unsigned width, unsigned lines, bool runs) {
  const size_t stride = (width + 7) / 8;
  std::vector<uint8_t> bits(stride * lines);
  size_t at = 0;
  auto next = [&] { return in[at++ % in.size()]; };
  for (unsigned y = 0; y < lines; ++y) {
    uint8_t* line = bits.data() + y * stride;
    if (!runs) {
      for (size_t i = 0; i < stride; ++i) line[i] = next();
      if (width % 8) line[stride - 1] &= uint8_t(0xFF << (8 - width % 8));
      continue;
    }
    bool black = false;
    // (Empty runs start lines black and split runs; the count of them keeps all-zero input finite.)
    for (unsigned x = 0, taken = 0; x < width && taken < 2 * width; black = !black, ++taken) {
      const unsigned run = next();
      for (unsigned i = x; i < std::min(width, x + run); ++i)
        if (black) line[i / 8] |= uint8_t(0x80 >> (i % 8));
      x += run;
    }
  }
  return bits;
}

void check_page(const CodecParams& p, std::span<const uint8_t> header, std::span<const uint8_t> in) {
  if (in.empty()) return;
  const unsigned lines = 1 + header[3] % kMaxPageLines;
  const std::vector<uint8_t> page = page_from(in, p.width, lines, (header[0] & 0x40) != 0);
  auto decodes_to_page = [&](std::span<const uint8_t> data, const char* what) {
    same_in_both(p, data, lines, what);
    std::vector<uint8_t> bits(page.size());
    require(decode_page(p, data, bits, lines) == lines && bits == page, what, "lost the page");
  };

  const std::vector<uint8_t> ours = encode_page(p, page, lines);
  decodes_to_page(ours, "our coding:");
  if (libtiff_reads(p.scheme)) {
    if (const auto theirs = t::libtiff_decode_strict(p, ours, lines))
      require(*theirs == page, "libtiff reads our coding otherwise");
    if (const auto theirs = t::libtiff_encode(p, page, lines); !theirs.empty())
      decodes_to_page(theirs, "libtiff's coding:");
  }

  std::vector<uint8_t> damaged = ours;
  const size_t at = ((size_t(header[3]) << 8) | header[4]) % damaged.size();
  switch ((header[2] >> 4) % 4) {
    case 0: damaged[at] ^= uint8_t(1u << (header[4] % 8)); break;
    case 1: damaged[at] = 0; break;
    case 2: damaged.resize(at); break;
    default: damaged[at] = uint8_t(~damaged[at]);
  }
  same_in_both(p, damaged, lines + 2, "damaged coding:");
}

unsigned bit_at(std::span<const uint8_t> data, size_t i, int fill_order) {
  return (data[i / 8] >> (fill_order == 2 ? i % 8 : 7 - i % 8)) & 1;
}

// Whether the data begins with our coding of the first `lines` decoded lines, bit for bit.
bool begins_with_our_coding(const CodecParams& p, std::span<const uint8_t> data, std::span<const uint8_t> bits,
                            unsigned lines) {
  const std::vector<uint8_t> ours = encode_page(p, bits, lines);
  size_t n = ours.size() * 8;  // MH lines end on a byte
  if (p.scheme == Scheme::kG4) {  // the page's last 1 ends its EOFB
    while (n && !bit_at(ours, n - 1, p.fill_order)) --n;
    n -= 24;
  }
  if (n > data.size() * 8) return false;
  for (size_t i = 0; i < n; ++i)
    if (bit_at(ours, i, p.fill_order) != bit_at(data, i, p.fill_order)) return false;
  return true;
}

// Coded data as it comes. libtiff's readings of data no encoder writes are repairs of its own (it
// keeps empty runs in the reference line, for one), so it is asked only about the lines whose
// coding is the one coding of their pixels: MH and G4 leave the writer no choice, and those
// lines are the ones our encoder writes again bit for bit.
void check_data(const CodecParams& p, std::span<const uint8_t> data) {
  same_in_both(p, data, kMaxLines, "coded data:");
  if (p.scheme != Scheme::kMH && p.scheme != Scheme::kG4) return;
  const size_t stride = (p.width + 7) / 8;
  std::vector<uint8_t> bits(stride * kMaxLines);
  const unsigned lines = decode_page(p, data, bits, kMaxLines);
  // The longest such run of lines (a prefix of a canonical prefix is canonical).
  unsigned lo = 0, hi = lines;
  while (lo < hi) {
    const unsigned mid = (lo + hi + 1) / 2;
    if (begins_with_our_coding(p, data, std::span(bits).first(stride * mid), mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  if (lo == 0) return;
  bits.resize(stride * lo);
  if (const auto theirs = t::libtiff_decode_strict(p, data, lo))
    require(*theirs == bits, "libtiff reads the coded data otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const std::span<const uint8_t> header(data, 5), rest(data + 5, size - 5);
  CodecParams p = fuzz_params(header[0], header[1]);
  p.k = 1 + header[2] % 16;
  if (header[0] & 0x20)
    check_page(p, header, rest);
  else
    check_data(p, rest);
  return 0;
}
