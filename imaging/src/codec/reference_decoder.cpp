#include "codec/reference_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/fax_tables.h"

namespace brivon::imaging::codec {
namespace {

struct Found {
  bool found = false;
  bool terminating = false;
  unsigned run = 0;
};

// The code of exactly `bits` bits and this value among the codes of a run of the colour. White
// runs also take the EOL, as a code of run 0 that keeps the colour.
Found find_run_code(bool black, unsigned bits, unsigned value) {
  auto match = [&](const Code& c) { return c.bits == bits && c.code == value; };
  for (const Code& c : black ? kBlackTerminating : kWhiteTerminating)
    if (match(c)) return {true, true, c.run};
  for (const Code& c : black ? kBlackMakeUp : kWhiteMakeUp)
    if (match(c)) return {true, false, c.run};
  for (const Code& c : kCommonMakeUp)
    if (match(c)) return {true, false, c.run};
  if (!black && match(kEol)) return {true, false, 0};
  return {};
}

}  // namespace

ReferenceDecoder::ReferenceDecoder(const CodecParams& p, std::span<const u8> data) : p_(p), data_(data) {
  p_.width = std::clamp(p_.width, 1u, kMaxWidth);
  if (p_.fill_order != 2) p_.fill_order = 1;
  ref_.assign(p_.width, 0);
}

size_t ReferenceDecoder::bytes_consumed() const { return std::min(data_.size(), (bit_pos_ + 7) / 8); }

unsigned ReferenceDecoder::bit() {
  const size_t at = bit_pos_ / 8;
  const unsigned byte = at < data_.size() ? data_[at] : 0xFF;
  const unsigned shift = p_.fill_order == 2 ? bit_pos_ % 8 : 7 - bit_pos_ % 8;
  ++bit_pos_;
  return (byte >> shift) & 1;
}

bool ReferenceDecoder::next_bits_zero(unsigned n) {
  const size_t at = bit_pos_;
  unsigned ones = 0;
  for (unsigned i = 0; i < n; ++i) ones |= bit();
  bit_pos_ = at;
  return ones == 0;
}

int ReferenceDecoder::run(bool black) {
  unsigned total = 0;
  unsigned bits = 0, value = 0;
  for (;;) {
    value = value * 2 + bit();
    ++bits;
    if (bits >= 14) {
      if (value > 1) return -1;
      if (value == 1) bits = value = 0;  // an EOL behind fill bits: taken in, ignored
      continue;
    }
    const Found f = find_run_code(black, bits, value);
    if (!f.found) continue;
    total = std::min(total + f.run, 2 * kMaxWidth);  // longer runs clip to the width all the same
    if (f.terminating) return int(total);
    bits = value = 0;
  }
}

void ReferenceDecoder::black(int from, int to) {
  if (from < to) runs_.push_back({unsigned(from), unsigned(to)});
}

bool ReferenceDecoder::line_1d() {
  const int width = int(p_.width);
  int pos = 0;
  for (bool is_black = false;; is_black = !is_black) {
    const int r = run(is_black);
    if (r < 0) return false;
    const int end = std::min(pos + r, width);
    if (is_black) black(pos, end);
    pos = end;
    if (pos >= width) return true;
  }
}

int ReferenceDecoder::mode(bool first) {
  for (;;) {
    unsigned value = 0;
    for (unsigned bits = 1; bits <= 7; ++bits) {
      value = value * 2 + bit();
      for (size_t i = 0; i < kModeCodes.size(); ++i)
        if (kModeCodes[i].bits == bits && kModeCodes[i].code == value) return int(i);
    }
    // An EOL (11 or more zeros and a 1) is skipped where the line's first code is due.
    if (!first || value != 0 || !next_bits_zero(4)) return -1;
    while (!bit()) {
    }
  }
}

// The first change of the reference line right of a0 whose pixel has the colour opposite to a0's.
unsigned ReferenceDecoder::b1(int a0, bool white) const {
  for (unsigned x = unsigned(a0 + 1); x < p_.width; ++x) {
    const u8 before = x ? ref_[x - 1] : 0;
    if (ref_[x] != before && ref_[x] == (white ? 1 : 0)) return x;
  }
  return p_.width;
}

unsigned ReferenceDecoder::next_change(unsigned after) const {
  for (unsigned x = after + 1; x < p_.width; ++x)
    if (ref_[x] != ref_[x - 1]) return x;
  return p_.width;
}

bool ReferenceDecoder::line_2d() {
  const int width = int(p_.width);
  int a0 = -1;
  bool white = true;
  for (bool first = true; a0 < width; first = false) {
    const int m = mode(first);
    if (m < 0) return false;
    const ModeCode& code = kModeCodes[size_t(m)];
    const int start = std::max(a0, 0);
    const unsigned b1_at = b1(a0, white);
    if (code.mode == Mode::kPass) {
      const int b2 = int(next_change(b1_at));
      if (!white) black(start, b2);
      a0 = b2;
    } else if (code.mode == Mode::kHorizontal) {
      const int r1 = run(!white);
      if (r1 < 0) return false;
      const int r2 = run(white);
      if (r2 < 0) return false;
      const int e1 = std::min(start + r1, width), e2 = std::min(e1 + r2, width);
      if (white)
        black(e1, e2);
      else
        black(start, e1);
      a0 = e2;
    } else {
      const int a1 = std::clamp(int(b1_at) + code.offset, 0, width);
      if (!white) black(start, a1);
      a0 = a1;
      white = !white;
    }
  }
  return true;
}

bool ReferenceDecoder::skip_eol() {
  unsigned zeros = 0;
  while (!bit()) ++zeros;
  return zeros >= 11;
}

LineStatus ReferenceDecoder::decode_line(u8* line) {
  const unsigned bytes = (p_.width + 7) / 8;
  std::memset(line, 0, bytes);
  if (ended_) return LineStatus::kEnd;
  runs_.clear();
  bool ok = false, page_goes_on = true;
  auto read_tag = [&] { next_1d_ = bit() != 0; };
  switch (p_.scheme) {
    case Scheme::kMH:
      ok = line_1d();
      if (ok) bit_pos_ = (bit_pos_ + 7) / 8 * 8;  // the next line starts in a new byte
      break;
    case Scheme::kG3:
      ok = line_1d();
      if (ok) page_goes_on = skip_eol();
      break;
    case Scheme::kG3Lib2D:
      ok = line_2d();
      if (ok) page_goes_on = skip_eol();
      break;
    case Scheme::kG3Std2D:
      if (first_line_ && next_bits_zero(11)) {  // the opening EOL and its tag bit
        skip_eol();
        read_tag();
      }
      ok = next_1d_ ? line_1d() : line_2d();
      if (ok) page_goes_on = skip_eol();
      if (ok && page_goes_on) read_tag();
      break;
    case Scheme::kG4:
      ok = line_2d();
      break;
  }
  first_line_ = false;
  if (!ok) {
    ended_ = true;
    return LineStatus::kEnd;
  }
  ended_ = !page_goes_on;
  // The one fill: the runs become the line and the next reference line.
  std::fill(ref_.begin(), ref_.end(), u8(0));
  for (const Run& r : runs_) std::fill(ref_.begin() + r.from, ref_.begin() + r.to, u8(1));
  for (unsigned x = 0; x < p_.width; ++x)
    if (ref_[x]) line[x / 8] |= u8(0x80 >> (x % 8));
  return LineStatus::kOk;
}

}  // namespace brivon::imaging::codec
