// Fax compression codecs: T.4 one- and two-dimensional coding, T.6, and the bit packing of both
// fill orders. Lines are one bit per pixel, 1 = black, most significant bit leftmost, (width + 7) / 8
// bytes; bits past the width are 0.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::imaging::codec {

inline constexpr unsigned kMaxWidth = 2560;

enum class Scheme {
  kMH,       // TIFF compression 2: 1-D codes, each line completed to a byte boundary, no EOLs
  kG3,       // TIFF compression 3 (and MG3 codings 1/2): page starts with one EOL; each line 1-D
             // codes then an EOL; no RTC
  kG3Lib2D,  // this library's tag-less 2-D G3: like kG3 but every line 2-D against the previous
             // one (first against white); no tag bit after EOLs. Write and read.
  kG3Std2D,  // standard T.4 2-D (tag bit after each EOL: 1 = next line 1-D, 0 = 2-D). Read; write
             // with parameter k (a 1-D line every k lines) for tests and interop.
  kG4,       // T.6: 2-D codes, no EOLs; page ends with EOFB
};

struct CodecParams {
  unsigned width = 1728;  // 1..2560; other values are clamped into that range
  int fill_order = 1;     // 1: MSB first in each byte; 2: LSB first (anything else counts as 1)
  bool eol_align = false; // EOLs end on a byte boundary (G3 kinds)
  Scheme scheme = Scheme::kG3;
  int k = 2;              // kG3Std2D writing only; below 1 counts as 1
  bool start_eol = true;  // G3 kinds, writing: begin_page() writes the opening EOL. MG3 pages
                          // have none; reading accepts either.
};

// Appends coded bytes to `out`. After every call `out` holds every byte whose eight bits are
// placed; the byte being assembled stays inside the encoder. No allocation per line beyond out's
// growth.
class FaxEncoder {
 public:
  FaxEncoder(const CodecParams& p, std::vector<u8>& out);
  void begin_page();                 // page start of the scheme; resets the reference line to white
  void encode_line(const u8* line);  // one line of width pixels
  void end_page();                   // page end of the scheme; flushes the byte being assembled
  size_t bytes_written() const { return written_; }  // bytes appended since the last begin_page()

 private:
  template <typename F>
  void emit(F&& code);  // runs a coding step over the scratch buffer and appends what it made

  CodecParams p_;
  std::vector<u8>& out_;
  u64 acc_ = 0;           // bits of the byte being assembled, on top
  unsigned pending_ = 0;  // how many (< 8 between calls)
  size_t written_ = 0;
  unsigned line_no_ = 0;  // lines coded on this page
  std::vector<u16> ref_;  // changing elements of the reference line, then sentinels
  std::vector<u16> cur_;
  unsigned ref_count_ = 0;
  std::unique_ptr<u32[]> steps_;   // where b1 moves on a busy reference line after each mode
  std::unique_ptr<u8[]> scratch_;  // room for the codes of the widest, busiest line
};

enum class LineStatus { kOk, kEnd };  // kEnd: the page ends here (bad code, failed EOL skip, or
                                      // data exhausted in a way the rules say ends the page);
                                      // the line buffer content is then unspecified.

// Decodes from a byte span; a fetch behind the end yields 0xFF. Every call finishes: each step of
// the line's decoding takes at least one bit, and behind the data the all-ones bits complete any
// line within a number of steps bounded by the width (white 7 / black 2 runs in 1-D, V(0) codes
// in 2-D). So a call's work is bounded by the bits it takes plus a multiple of the width; floods
// of zeros or of empty runs are taken from the data, which ends. After kEnd the line is white and
// every later call gives kEnd at once.
class FaxDecoder {
 public:
  FaxDecoder(const CodecParams& p, std::span<const u8> data);
  LineStatus decode_line(u8* line);  // clears the line first; writes (width+7)/8 bytes
  size_t bytes_consumed() const;     // bytes holding at least one bit taken so far (<= data size)

 private:
  LineStatus decode_any(u8* line);
  CodecParams p_;
  std::span<const u8> data_;
  size_t pos_ = 0;      // next byte to load into the bit buffer (may pass the end)
  u64 bits_ = 0;        // bit buffer, next bit in the most significant place
  unsigned avail_ = 0;  // valid bits in bits_
  bool ended_ = false;
  bool first_line_ = true;
  bool next_1d_ = true;    // kG3Std2D: the tag bit read after the last EOL
  std::vector<u64> work_;  // the line being painted, 64 pixels per word, leftmost pixel on top
  std::unique_ptr<u16[]> ref_;  // changing elements of the reference line, then sentinels
  std::unique_ptr<u16[]> cur_;
  std::unique_ptr<u32[]> steps_;  // where b1 moves on the reference line after each mode
  unsigned ref_count_ = 0;
  u32 white_line_ = 0;  // the codes of an all-white line, (code << 5) | bit count
};

// Convenience for tests/tools: whole pages. `bits` holds `lines` lines of (width+7)/8 bytes.
std::vector<u8> encode_page(const CodecParams& p, std::span<const u8> bits, unsigned lines);
// Returns the lines decoded before the page ended (at most max_lines, and no more than fit in bits).
unsigned decode_page(const CodecParams& p, std::span<const u8> data, std::span<u8> bits, unsigned max_lines);

}  // namespace brivon::imaging::codec
