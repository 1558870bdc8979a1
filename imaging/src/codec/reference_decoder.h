// A plain fax decoder, the oracle of the fast one in tests and fuzzing: bits are read one at a
// time, codes are looked up by bit count and value in the code tables, each line becomes a list
// of black runs, and one fill paints them. It takes the same parameters, keeps the same lines and
// ends a page the same way as FaxDecoder, at a fraction of its speed. Not for production use.
#pragma once

#include <span>
#include <vector>

#include "codec/fax_codec.h"

namespace brivon::imaging::codec {

class ReferenceDecoder {
 public:
  ReferenceDecoder(const CodecParams& p, std::span<const u8> data);
  LineStatus decode_line(u8* line);  // as FaxDecoder::decode_line; after kEnd the line is white
  size_t bytes_consumed() const;     // as FaxDecoder::bytes_consumed

 private:
  struct Run {  // black pixels [from, to)
    unsigned from, to;
  };

  unsigned bit();  // the next bit; behind the data every byte reads 0xFF
  bool next_bits_zero(unsigned n);  // looks ahead without taking them
  int run(bool black);  // one run: make-up codes then a terminating code; -1: bad code
  bool line_1d();
  bool line_2d();
  int mode(bool first);  // index into kModeCodes; -1: bad code
  unsigned b1(int a0, bool white) const;
  unsigned next_change(unsigned after) const;
  bool skip_eol();  // bits up to the first 1; false when fewer than 12 were taken
  void black(int from, int to);

  CodecParams p_;
  std::span<const u8> data_;
  size_t bit_pos_ = 0;
  bool ended_ = false;
  bool first_line_ = true;
  bool next_1d_ = true;     // kG3Std2D: the tag bit read after the last EOL
  std::vector<Run> runs_;   // of the line being decoded
  std::vector<u8> ref_;     // the reference line, a byte per pixel, 1 = black
};

}  // namespace brivon::imaging::codec
