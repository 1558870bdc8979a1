#include "codec/fax_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/fax_simd.h"
#include "codec/fax_tables.h"

namespace brivon::imaging::codec {
namespace {

constexpr auto kWhiteCodes = make_run_codes(kWhiteTerminating, kWhiteMakeUp);
constexpr auto kBlackCodes = make_run_codes(kBlackTerminating, kBlackMakeUp);
constexpr auto kWhiteDecode = make_decode_table<7>(kWhiteTerminating, kWhiteMakeUp, true);
constexpr auto kBlackDecode = make_decode_table<4>(kBlackTerminating, kBlackMakeUp, false);
constexpr auto kModeTable = make_mode_table();

static_assert(kWhiteDecode.consistent && kBlackDecode.consistent);
static_assert(kWhiteDecode.find(0b00110101u << 5).run == 0 && kWhiteDecode.find(0b00110101u << 5).bits == 8);
static_assert(kWhiteDecode.find(0b010011011u << 4).run == 1728 &&
              kWhiteDecode.find(0b010011011u << 4).kind == Kind::kMakeUp);
static_assert(kWhiteDecode.find(0b000000011111u << 1).run == 2560);
static_assert(kWhiteDecode.find(0b000000000001u << 1).kind == Kind::kEol);
static_assert(kBlackDecode.find(0b0000110111u << 3).run == 0 && kBlackDecode.find(0b0000110111u << 3).bits == 10);
static_assert(kBlackDecode.find(0b0000001100101u).run == 1728);
static_assert(kBlackDecode.find(0b11u << 11).run == 2);
static_assert(kBlackDecode.find(0).kind == Kind::kInvalid && kWhiteDecode.find(0).kind == Kind::kInvalid);
static_assert(kModeTable[0b0001000].mode == Mode::kPass && kModeTable[0b0000011].mode == Mode::kVR3);
static_assert(kModeTable[0b0000001].mode == Mode::kNone);

// Mode codes for the encoder, packed like run codes.
constexpr u32 kPassCode = (0b0001u << 5) | 4;
constexpr u32 kHorizontalCode = (0b001u << 5) | 3;
// Vertical modes by offset + 3, then pass mode in the eight behind them: indexing by both at once
// spares the encoder a branch on which it is.
constexpr std::array<u32, 16> kVerticalOrPassCodes = [] {
  std::array<u32, 16> v{};
  for (const ModeCode& m : kModeCodes)
    if (m.mode != Mode::kPass && m.mode != Mode::kHorizontal) v[unsigned(m.offset + 3)] = (u32(m.code) << 5) | m.bits;
  for (unsigned i = 8; i < 16; ++i) v[i] = kPassCode;
  return v;
}();
constexpr u32 kEolCode = pack(kEol);

constexpr unsigned kWords = kMaxWidth / 64;
// Change lists end with this many copies of the width, so that searches stop there.
constexpr unsigned kSentinels = 5;
constexpr unsigned kChanges = kMaxWidth + 1 + kSentinels;  // every pixel a change, plus the sentinels
constexpr unsigned kFlips = 3 * kMaxWidth + 8;  // flip positions of a 1-D line, with repeats

unsigned clamp_width(unsigned w) { return std::clamp(w, 1u, kMaxWidth); }
unsigned line_bytes(unsigned width) { return (width + 7) / 8; }

// Reverses the bits inside every byte: fill order 2 is fill order 1 with each byte mirrored.
constexpr u64 mirror_bytes(u64 v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}
static_assert(mirror_bytes(0x0102040880C0E0F0ull) == 0x804020100103070Full);

inline u64 load_be64(const u8* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
inline void store_be64(u8* p, u64 v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Word i of a line: pixels 64i.. in the top bits; bytes past the line's end read as 0.
[[gnu::always_inline]] inline u64 line_word(const u8* line, unsigned bytes, unsigned i) {
  if ((i + 1) * 8 <= bytes) return load_be64(line + i * 8);
  u64 w = 0;
  for (unsigned k = 0; i * 8 + k < bytes; ++k) w |= u64(line[i * 8 + k]) << (56 - 8 * k);
  return w;
}

// Writes a decoded line: zeros, then the painted words [lo, hi), which are cleared again so that
// the word line is white for the next line.
void store_line(u64* words, unsigned lo, unsigned hi, unsigned width, u8* line) {
  const unsigned bytes = line_bytes(width);
  std::memset(line, 0, bytes);
  for (unsigned i = lo; i < hi; ++i) {
    if ((i + 1) * 8 <= bytes)
      store_be64(line + i * 8, words[i]);
    else
      for (unsigned k = 0; i * 8 + k < bytes; ++k) line[i * 8 + k] = u8(words[i] >> (56 - 8 * k));
    words[i] = 0;
  }
}

// The changing elements of a line: positions whose pixel differs from the one before it (white
// before pixel 0), followed by kSentinels copies of the width. Returns the count without those.
// Pixels past the width count as white. Uniform stretches are passed over four words at a time;
// elsewhere only the set bits of the difference word are visited, lowest first in the mirrored
// word (clearing the lowest set bit is one cheap step).
template <typename Full, typename Raw, typename Last>
unsigned find_changes(Full full, Raw raw, Last last, unsigned width, u16* out) {
  const unsigned words = (width + 63) / 64;
  const unsigned body = width % 64 ? words - 1 : words;  // words without pixels past the width
  unsigned n = 0;
  u64 carry = 0;  // the last pixel of the previous word, in every bit
  auto take = [&](unsigned i, u64 w) {
    const u64 t = w ^ ((w >> 1) | (carry << 63));
    carry = 0 - (w & 1);
    if (!t) return;
    u64 r = mirror_bytes(__builtin_bswap64(t));  // pixel k in bit k
    for (; r; r &= r - 1) out[n++] = u16(i * 64 + unsigned(std::countr_zero(r)));
  };
  unsigned i = 0;
  while (i < body) {
    if (i + 4 <= body) {  // byte order does not matter for "all like the last pixel"
      const u64 w0 = raw(i), w1 = raw(i + 1), w2 = raw(i + 2), w3 = raw(i + 3);
      if (((w0 ^ carry) | (w1 ^ carry) | (w2 ^ carry) | (w3 ^ carry)) == 0) {
        i += 4;
        continue;
      }
    }
    take(i, full(i));
    ++i;
  }
  if (i < words) take(i, last(i) & (~0ull << (64 - width % 64)));
  // A change at the width (a black last pixel) is no change of the line.
  if (n && out[n - 1] >= width) --n;
  std::fill_n(out + n, kSentinels, u16(width));
  return n;
}

unsigned find_changes_of_line(const u8* line, unsigned width, u16* out) {
  const unsigned bytes = line_bytes(width);
  return find_changes([=](unsigned i) { return load_be64(line + i * 8); },
                      [=](unsigned i) {
                        u64 v;
                        std::memcpy(&v, line + i * 8, 8);
                        return v;
                      },
                      [=](unsigned i) { return line_word(line, bytes, i); }, width, out);
}

unsigned find_changes_of_words(const u64* words, unsigned width, u16* out) {
  auto word = [=](unsigned i) { return words[i]; };
  return find_changes(word, word, word, width, out);
}

void set_white(u16* changes, unsigned width) { std::fill_n(changes, kSentinels, u16(width)); }

// Sets pixels [a, b) of a word line; a < b.
inline void paint(u64* words, unsigned a, unsigned b) {
  const unsigned wa = a >> 6, wb = (b - 1) >> 6;
  const u64 ma = ~0ull >> (a & 63);
  const u64 mb = ~0ull << (63 - ((b - 1) & 63));
  if (wa == wb) {
    words[wa] |= ma & mb;
    return;
  }
  words[wa] |= ma;
  for (unsigned i = wa + 1; i < wb; ++i) words[i] = ~0ull;
  words[wb] |= mb;
}

// Index of b1: the first reference change right of a0 whose colour is opposite to a0's colour
// (even indices start black runs). `from` must not lie past the answer.
inline unsigned find_b1(const u16* ref, unsigned from, int a0, bool white) {
  unsigned j = from;
  while (int(ref[j]) <= a0) ++j;
  if ((j & 1u) != (white ? 0u : 1u)) ++j;
  return j;
}

// ---- Bit writer over a scratch buffer large enough for a line.

// Codes go into the top of a 64-bit word behind the pending bits; every put stores the whole word
// and moves on by the bytes it completed, so no put branches on a full buffer. Bytes are written
// first bit on top; the other fill order is made from them afterwards (see FaxEncoder::emit).
struct Writer {
  u64 buf;     // pending bits on top
  unsigned n;  // how many (< 8 between puts)
  u8* dst;

  [[gnu::always_inline]] void put_bits(u32 code, unsigned len) {  // 1 <= len <= 32
    buf |= u64(code) << (64 - n - len);
    n += len;
    store_be64(dst, buf);
    dst += n >> 3;
    buf <<= n & ~7u;
    n &= 7;
  }
  [[gnu::always_inline]] void put(u32 packed) { put_bits(packed >> 5, packed & 31); }
  void zeros(unsigned len) { put_bits(0, len); }
  void complete_byte() {  // completes the byte being assembled with 0 bits, if any of it is used
    if (n) zeros(8 - n);
  }
  void eol(bool align) {
    if (!align) {
      put(kEolCode);
      return;
    }
    zeros(8 - n + (n >= 4 ? 8 : 0));
    put((1u << 5) | 8);
  }
};

// Reference lines with this many changes or more count as busy (see line_2d and
// FaxEncoder::encode_line).
constexpr unsigned kBusyLine = 700;

// Where b1 moves after a vertical or pass mode depends only on the reference line around it, so
// it is worked out for every reference change before the line is decoded: the decoding loop then
// waits for one load per code instead of loads and comparisons (and the encoder for one load
// instead of a search). steps[j] holds for b1 = ref[j] one nibble per mode: nibble o + 3 for the
// vertical mode of offset o, nibble 7 for pass mode. The new b1 is j - 1 plus the nibble.
//
// After a vertical mode a0 takes the other colour, so the new b1 is the first change right of
// a1 among j - 1, j + 1, j + 3: a1 lies at most 3 right of b1, and the list rises by at least one
// a change, so j + 5 lies right of it. Counted from the gaps around b1 (gp = b1 - ref[j - 1],
// g1 = ref[j + 1] - b1, g3 = ref[j + 3] - b1), ref[j - 1] lies at or left of a1 = b1 + o when
// gp >= -o, and ref[j + 1] when g1 <= o. (Where the gaps are small only because the sentinels
// repeat the width, a1 lies at the width and the line has ended.) Pass mode moves b1 on by two.
// With SIMD the steps are worked out sixteen at a time, from the list up to 19 entries behind
// the last.
constexpr unsigned kStepSlack = 16;
constexpr unsigned kStepReach = 40;  // room a list needs behind its sentinels
void build_steps(const u16* ref, unsigned ref_count, u32* steps) {
  const unsigned count = ref_count + 2;  // b1 can lie on the first two sentinels
#if BRIVON_CODEC_SSE2
  simd::build_steps(ref, count, steps);
#else
  for (unsigned j = 0; j < count; ++j) {
    const int r = ref[j], gp = r - ref[int(j) - 1], g1 = ref[j + 1] - r, g3 = ref[j + 3] - r;
    const u32 lo = 0x2000 + 0x0002 * (gp >= 3) + 0x0020 * (gp >= 2) + 0x0200 * (gp >= 1);
    const u32 hi = 0x3222 + 0x0002 * (g1 <= 1) + 0x0020 * (g1 <= 2) + 0x0200 * (g1 <= 3) + 0x0200 * (g3 <= 3);
    steps[j] = lo | hi << 16;
  }
#endif
}

constexpr unsigned step_nibble(bool pass, int offset) { return pass ? 7 : unsigned(offset + 3); }

[[gnu::always_inline]] inline void put_run(Writer& w, const RunCodes& t, unsigned run) {
  if (run >= 64) w.put(t.makeup[run >> 6]);
  w.put(t.term[run & 63]);
}

void encode_1d(Writer& out, const u16* c, unsigned n, unsigned width) {
  Writer w = out;  // a local copy: the byte stores could otherwise alias its fields
  unsigned prev = 0, i = 0;
  for (; i + 1 < n; i += 2) {
    const unsigned white = c[i] - prev, black = c[i + 1] - c[i];
    prev = c[i + 1];
    if ((white | black) < 64) [[likely]] {  // two terminating codes in one put
      const u32 cw = kWhiteCodes.term[white], cb = kBlackCodes.term[black];
      const unsigned lb = cb & 31;
      w.put_bits(((cw >> 5) << lb) | (cb >> 5), (cw & 31) + lb);
      continue;
    }
    put_run(w, kWhiteCodes, white);
    put_run(w, kBlackCodes, black);
  }
  if (i < n) {
    put_run(w, kWhiteCodes, c[i] - prev);
    put_run(w, kBlackCodes, width - c[i]);
  } else {
    put_run(w, kWhiteCodes, width - prev);
  }
  out = w;
}

// a1 is c[ia], b1 is ref[j]; each mode moves both indices on directly (a0 only grows here).
// With Steps, b1 moves by the steps of a busy reference line (see build_steps).
template <bool Steps>
void encode_2d(Writer& out, const u16* c, const u16* ref, const u32* steps, unsigned width) {
  Writer w = out;  // a local copy: the byte stores could otherwise alias its fields
  const int wd = int(width);
  int a0 = -1;
  unsigned white = 1;
  unsigned ia = 0, j = 0;
  for (;;) {
    const int a1 = c[ia], b1 = ref[j], b2 = ref[j + 1];
    const int d = a1 - b1;
    const unsigned pass = unsigned(b2 < a1);
    if (pass | unsigned(d >= -3 && d <= 3)) {
      // Pass and vertical modes on one path with selects, not branches: on busy pages they
      // alternate at random.
      w.put(kVerticalOrPassCodes[8 * pass + unsigned(std::min(std::max(d, -3), 3) + 3)]);
      a0 = pass ? b2 : a1;
      if (a0 >= wd) break;
      white ^= !pass;
      ia += 1 - pass;
      // After a vertical mode b1 has the other parity: the change before b1 (only after VL) or
      // the one after it; after pass mode it is two on.
      if constexpr (Steps) {
        j = j - 1 + ((steps[j] >> (4 * step_nibble(pass, std::min(std::max(d, -3), 3)))) & 15);
      } else {
        const unsigned back = unsigned(j != 0) & unsigned(int(ref[int(j) - 1]) > a0);
        j = pass ? j + 2 : j + 1 - 2 * back;
        while (int(ref[j]) <= a0) j += 2;
      }
      continue;
    }
    const int a2 = c[ia + 1];
    w.put(kHorizontalCode);
    const unsigned first = unsigned(a1 - std::max(a0, 0)), second = unsigned(a2 - a1);
    put_run(w, white ? kWhiteCodes : kBlackCodes, first);
    put_run(w, white ? kBlackCodes : kWhiteCodes, second);
    a0 = a2;
    if (a0 >= wd) break;
    ia += 2;
    while (int(ref[j]) <= a0) j += 2;
  }
  out = w;
}

// Bytes one coding step can take at most: a 2-D line has at most one mode per coding change plus
// one pass per two reference changes, each at most 53 bits (horizontal with two long runs).
constexpr size_t kScratchBytes = (size_t(kMaxWidth) * 2 + 8) * 53 / 8 + 64;

}  // namespace

// ---- Encoder

FaxEncoder::FaxEncoder(const CodecParams& p, std::vector<u8>& out)
    : p_(p),
      out_(out),
      ref_(kChanges + 1 + kStepReach),  // (steps are worked out from the list and what lies behind it)
      cur_(kChanges + 1 + kStepReach),
      steps_(new u32[kChanges + kStepSlack]),
      scratch_(new u8[kScratchBytes]) {
  p_.width = clamp_width(p_.width);
  if (p_.fill_order != 2) p_.fill_order = 1;
  if (p_.k < 1) p_.k = 1;
  ref_[0] = cur_[0] = 0;  // read (and ignored) in front of the first change
  set_white(ref_.data() + 1, p_.width);
}

template <typename F>
void FaxEncoder::emit(F&& code) {
  Writer w{acc_, pending_, scratch_.get()};
  code(w);
  const size_t len = size_t(w.dst - scratch_.get());
  if (p_.fill_order == 2) {  // the completed bytes, each bit-reversed
    u8* p = scratch_.get();
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
      u64 v;
      std::memcpy(&v, p + i, 8);
      v = mirror_bytes(v);
      std::memcpy(p + i, &v, 8);
    }
    for (; i < len; ++i) p[i] = u8(mirror_bytes(p[i]));
  }
  out_.insert(out_.end(), scratch_.get(), w.dst);
  written_ += len;
  acc_ = w.buf;
  pending_ = w.n;
}

void FaxEncoder::begin_page() {
  acc_ = 0;
  pending_ = 0;
  written_ = 0;
  line_no_ = 0;
  set_white(ref_.data() + 1, p_.width);
  ref_count_ = 0;
  const bool g3 = p_.scheme == Scheme::kG3 || p_.scheme == Scheme::kG3Lib2D || p_.scheme == Scheme::kG3Std2D;
  if (!g3 || !p_.start_eol) return;
  emit([&](Writer& w) {
    w.eol(p_.eol_align);
    if (p_.scheme == Scheme::kG3Std2D) w.put((1u << 5) | 1);  // the first line is 1-D
  });
}

void FaxEncoder::encode_line(const u8* line) {
  const unsigned n = find_changes_of_line(line, p_.width, cur_.data() + 1);
  const u16* c = cur_.data() + 1;
  const unsigned width = p_.width;
  auto encode_2d_line = [&](Writer& w) {
    const u16* ref = ref_.data() + 1;
    if (ref_count_ < kBusyLine) {
      encode_2d<false>(w, c, ref, nullptr, width);
    } else {
      build_steps(ref, ref_count_, steps_.get());
      encode_2d<true>(w, c, ref, steps_.get(), width);
    }
  };
  emit([&](Writer& w) {
    switch (p_.scheme) {
      case Scheme::kMH:
        encode_1d(w, c, n, width);
        w.complete_byte();
        break;
      case Scheme::kG3:
        encode_1d(w, c, n, width);
        w.eol(p_.eol_align);
        break;
      case Scheme::kG3Lib2D:
        encode_2d_line(w);
        w.eol(p_.eol_align);
        break;
      case Scheme::kG3Std2D: {
        const unsigned k = unsigned(p_.k);
        if (line_no_ % k == 0)
          encode_1d(w, c, n, width);
        else
          encode_2d_line(w);
        w.eol(p_.eol_align);
        w.put(((line_no_ + 1) % k == 0 ? 1u << 5 : 0u) | 1);  // tag bit of the next line
        break;
      }
      case Scheme::kG4:
        encode_2d_line(w);
        break;
    }
  });
  std::swap(ref_, cur_);
  ref_count_ = n;
  ++line_no_;
}

void FaxEncoder::end_page() {
  emit([&](Writer& w) {
    if (p_.scheme == Scheme::kG4) {
      w.put(kEolCode);
      w.put(kEolCode);
    }
    w.complete_byte();
  });
}

// ---- Decoder

namespace {

struct BitReader {
  const u8* data;
  size_t size;
  size_t pos;     // next byte to load
  u64 buf;        // first unread bit on top; bits below `avail` may already hold later bits
  unsigned avail;
  bool mirror;

  [[gnu::always_inline]] void refill() {
    if (pos + 8 <= size) [[likely]] {
      u64 v = load_be64(data + pos);
      if (mirror) v = mirror_bytes(v);
      buf |= v >> avail;
      pos += (63 - avail) >> 3;
      avail |= 56;
      return;
    }
    refill_tail();
  }
  // Behind the end every byte reads 0xFF.
  void refill_tail() {
    while (avail < 56) {  // ends at 56..63, as the fast path does
      u64 v = 0xFF;
      if (pos < size) v = mirror ? mirror_bytes(data[pos]) & 0xFF : data[pos];
      buf |= v << (56 - avail);
      avail += 8;
      ++pos;
    }
  }
  [[gnu::always_inline]] unsigned peek(unsigned n) const { return unsigned(buf >> (64 - n)); }
  [[gnu::always_inline]] void consume(unsigned n) {
    buf <<= n;
    avail -= n;
  }
  // Takes 0 bits up to the first 1 (which stays unread); returns how many (saturating).
  unsigned skip_zeros() {
    unsigned z = 0;
    for (;;) {
      if (avail < 32) refill();
      const unsigned lz = unsigned(std::countl_zero(buf));
      if (lz < avail) {
        consume(lz);
        return z + lz;
      }
      z = std::min(z + avail, 1u << 30);
      buf = 0;
      avail = 0;
    }
  }
  size_t consumed_bits() const { return pos * 8 - avail; }
};

// The changes of the line being decoded, kept canonical: two changes at one place cancel, changes
// at the width are dropped. A move to the left (damaged 2-D data) stops the list; the caller then
// takes the changes from the painted line.
struct Sink {
  u64* words;
  u16* changes;
  unsigned n = 0;
  unsigned width;
  bool irregular = false;
  unsigned lo = kWords, hi = 0;  // words painted

  [[gnu::always_inline]] void push(unsigned p) {
    if (p >= width || irregular) return;
    if (n && changes[n - 1] >= p) {
      if (changes[n - 1] == p)
        --n;
      else
        irregular = true;
      return;
    }
    changes[n++] = u16(p);
  }
  [[gnu::always_inline]] void black(unsigned a, unsigned b) {
    if (a >= b) return;
    paint(words, a, b);
    lo = std::min(lo, a >> 6);
    hi = std::max(hi, ((b - 1) >> 6) + 1);
  }
};

constexpr int kRunCap = int(2 * kMaxWidth);  // any run at least this long clips to the width

// One run of the colour: make-up codes (and, in white, EOLs) then a terminating code.
// -1: a bad code (14 bits that are neither a code nor zeros ending in a 1).
template <bool Black>
[[gnu::always_inline]] inline int decode_run(BitReader& b) {
  int total = 0;
  for (;;) {
    if (b.avail < 16) b.refill();
    const unsigned peek = b.peek(kPeekBits);
    const Slot& s = Black ? kBlackDecode.find(peek) : kWhiteDecode.find(peek);
    if (s.kind == Kind::kTerm) [[likely]] {
      b.consume(s.bits);
      return std::min(total + s.run, kRunCap);
    }
    if (s.kind != Kind::kInvalid) {
      b.consume(s.bits);
      total = std::min(total + s.run, kRunCap);
      continue;
    }
    // 13 or more zeros and a 1: an EOL behind fill bits, taken in and ignored.
    if (peek != 0) return -1;
    b.skip_zeros();
    b.consume(1);
  }
}

// A terminating code of one colour followed by one of the other, found with one look at the next
// 12 bits: bits 0-3 the bits both take (0: no such pair), 4-9 the first run, 10-15 the second.
constexpr unsigned kPairBits = 12;
constexpr std::array<u16, 1u << kPairBits> make_pair_table(const std::array<Code, 64>& first_codes,
                                                           const std::array<Code, 64>& second_codes) {
  std::array<u16, 1u << kPairBits> t{};
  for (const Code& a : first_codes)
    for (const Code& k : second_codes) {
      const unsigned bits = a.bits + k.bits;
      // Two empty runs would add changes without moving on: left to the code-by-code path.
      if (bits > kPairBits || (a.run == 0 && k.run == 0)) continue;
      const unsigned first = ((unsigned(a.code) << k.bits) | k.code) << (kPairBits - bits);
      for (unsigned i = 0; i < (1u << (kPairBits - bits)); ++i)
        t[first + i] = u16(bits | (a.run << 4) | (k.run << 10));
    }
  return t;
}
// Indexed by the colour of the first run (1: black), so that choosing one is no branch: in
// dithered images both colours begin horizontal modes equally often.
constexpr std::array<std::array<u16, 1u << kPairBits>, 2> kPairTables{
    make_pair_table(kWhiteTerminating, kBlackTerminating), make_pair_table(kBlackTerminating, kWhiteTerminating)};
constexpr const auto& kPairs = kPairTables[0];
static_assert(kPairs[0b0001110100'00] == (9 | 1 << 4 | 1 << 10));  // white 1, black 1

// Where the colour flips along a line: each flip XORs the rest of its word from its pixel on, into
// one word line for flips to black and another for flips to white, so that no flip waits for the
// one before (paint_flips adds them up and carries the colour across words). Two flips at one
// place cancel. The words must start zero; flips at the width land in the spare word behind the
// line.
constexpr unsigned kBankWords = kWords + 1;  // a word line and its spare word
struct FlipSink {
  u64* words;  // flips to black here, flips to white kBankWords on

  [[gnu::always_inline]] void to_black(unsigned p) { words[p >> 6] ^= ~0ull >> (p & 63); }
  [[gnu::always_inline]] void to_white(unsigned p) { words[kBankWords + (p >> 6)] ^= ~0ull >> (p & 63); }
};

// A 1-D line as its flips. With Keep the flip positions are also listed in order in `c` (a
// position may repeat, the last may be the width; at most 3 * width + 2 of them).
template <bool Keep>
bool decode_1d_flips(BitReader& reader, FlipSink& sink, u16* c, unsigned& count, unsigned width) {
  BitReader b = reader;  // local copies: stores into the flip words could alias them
  FlipSink f = sink;
  auto leave = [&](bool r) {
    reader = b;
    sink = f;
    return r;
  };
  unsigned pos = 0, n = 0;
  auto put = [&](unsigned p, bool to_black) {
    if (to_black)
      f.to_black(p);
    else
      f.to_white(p);
    if constexpr (Keep) {  // an empty run after a code-by-code one cancels it
      if (n && c[n - 1] == p)
        --n;
      else
        c[n++] = u16(p);
    }
  };
  for (;;) {
    if (b.avail < 24) b.refill();
    const unsigned e = kPairs[b.peek(kPairBits)];
    if (e) {
      const unsigned mid = pos + ((e >> 4) & 63), end = mid + (e >> 10);
      if (end < width) [[likely]] {
        b.consume(e & 15);
        f.to_black(mid);
        f.to_white(end);
        if constexpr (Keep) {
          c[n] = u16(mid);
          c[n + 1] = u16(end);
          n += 2;
        }
        pos = end;
        continue;
      }
    }
    const int w = decode_run<false>(b);
    if (w < 0) return leave(false);
    pos = std::min(pos + unsigned(w), width);
    put(pos, true);
    if (pos >= width) break;
    const int k = decode_run<true>(b);
    if (k < 0) return leave(false);
    pos = std::min(pos + unsigned(k), width);
    put(pos, false);
    if (pos >= width) break;
  }
  count = n;
  return leave(true);
}

// Flip positions into canonical changing elements: pairs at one place cancel, the width goes.
// `c[-1]` must be readable. Lists of whole data are canonical but for their end, so the part that
// already is goes by eight at a time (with SIMD) before the copying starts.
unsigned canonical_changes(u16* c, unsigned n, unsigned width) {
#if BRIVON_CODEC_SSE2
  unsigned i = simd::canonical_prefix(c, n, width);
#else
  unsigned i = 0;
#endif
  unsigned m = i;
  for (; i < n; ++i) {
    if (c[i] >= width) break;
    if (m && c[m - 1] == c[i])
      --m;
    else
      c[m++] = c[i];
  }
  return m;
}

enum class Fast { kOk, kBad, kIrregular };

// The mode codes as the fast 2-D path takes them, packed in one word, a field a byte so that each
// comes out in one step: the bits (with kOtherBit set for codes other than vertical and pass
// modes), 1 for pass mode, the place of the mode's nibble in a steps word, and the offset of a1
// from b1 (vertical modes).
constexpr u32 kOtherBit = 0x80;
constexpr std::array<u32, 128> kFastModes = [] {
  std::array<u32, 128> t{};
  for (unsigned i = 0; i < 128; ++i) {
    const ModeSlot& m = kModeTable[i];
    const bool pass = m.mode == Mode::kPass;
    u32 e = m.bits | u32(pass) << 8 | (4 * step_nibble(pass, m.offset)) << 16 | u32(u8(m.offset)) << 24;
    if (m.mode == Mode::kHorizontal || m.mode == Mode::kNone) e |= kOtherBit;
    t[i] = e;
  }
  return t;
}();
constexpr int fast_offset(u32 e) { return int(e) >> 24; }
constexpr unsigned fast_pass(u32 e) { return (e >> 8) & 0xFF; }
constexpr unsigned fast_step_shift(u32 e) { return (e >> 16) & 31; }
static_assert(fast_offset(kFastModes[0b0000011]) == 3 && fast_offset(kFastModes[0b0000010]) == -3);
static_assert(fast_step_shift(kFastModes[0b0000010]) == 0 && fast_step_shift(kFastModes[0b0001000]) == 28);
static_assert(fast_pass(kFastModes[0b0001000]) == 1 && (kFastModes[0b0010000] & kOtherBit));

// A 2-D line whose a0 moves right with every code, as canonical changing elements (ending with
// the width or below it). `ref[-1]` must be readable and hold 0, and the reference list must end
// with kSentinels copies of the width. Data that an encoder following the rules cannot write (a
// vertical mode landing at or left of a0) gives kIrregular: the line must then be decoded again
// by decode_2d_line.
template <bool Rows>
Fast decode_2d_changes(BitReader& reader, u16* c, unsigned& count, const u16* ref, unsigned ref_count,
                       const u32* steps, unsigned width) {
  BitReader b = reader;  // a local copy: stores into the list could otherwise alias its fields
  auto leave = [&](Fast r) {
    reader = b;
    return r;
  };
  const int w = int(width);
  int a0 = -1;  // -1 until the first code
  size_t j = 0;  // (a full-width index folds its neighbours into the loads)
  u16* out = c;  // behind the last change
  const u16* const ref_before = ref - 1;  // ref_before[j] is the change before b1
  auto put = [&](unsigned p) {  // two changes at one place cancel
    if (out != c && out[-1] == p)
      --out;
    else
      *out++ = u16(p);
  };
  // A row of V(0) codes (a 1 bit each) copies reference changes one for one. True when the row
  // reaches the width and so ends the line.
  auto v0_row = [&] {
    const unsigned k = std::min(unsigned(std::countl_zero(~b.buf)), b.avail);
    if (j + k > ref_count) {  // the row reaches the width (ref[ref_count])
      b.consume(unsigned(std::max<size_t>(j, ref_count) + 1 - j));
      for (; j < ref_count; ++j) *out++ = ref[j];
      return true;
    }
    // Copied eight at a time: most rows are short, and a fixed copy has no exit to mispredict.
    // (Both lists have room for eight more behind any index in use.)
    for (unsigned t = 0;; t += 8) {
      std::memcpy(out + t, ref + j + t, 16);
      if (t + 8 >= k) break;
    }
    out += k;
    b.consume(k);
    j += k;
    a0 = ref[j - 1];  // (not from the copy: a narrow load out of a wide store waits for it)
    return false;
  };
  // j indexes b1: the first reference change right of a0 whose index parity is that of the
  // colour opposite to a0's (even indices start black runs). Each mode moves it on directly.
  // Busy lines refill the bit buffer after a fixed number of vertical and pass codes (at most 7
  // bits each) rather than when it runs low: their lengths do not show in the branches taken,
  // so a test of the bits left would be mispredicted every few codes, while a count is not.
  constexpr unsigned kCodesPerRefill = 8;  // 56 bits or more after a refill
  unsigned left = 0;                       // vertical and pass codes the buffer still holds
  for (;;) {
    if constexpr (Rows) {
      if (b.avail < 24) b.refill();
    } else if (left == 0) {
      b.refill();
      left = kCodesPerRefill;
    }
    // Long rows of V(0) codes are copied; shorter ones go with the other vertical modes below,
    // which spares a branch that text would mispredict often.
    if (Rows && (b.buf >> 56) == 0xFF) {  // eight V(0) codes or more
      if (v0_row()) break;
      continue;
    }
#if BRIVON_CODEC_SSE2
    // Vertical modes side by side (see simd::take_vertical_row).
    if (const simd::VerticalRow& row = simd::kVerticalRows[b.peek(8)]; Rows && row.count) {
      if (const unsigned k = simd::take_vertical_row(row, ref, ref_before, j, a0, w, out)) {
        out += k;
        b.consume(row.bits[k - 1]);
        j += k;
        a0 = int(ref[j - 1]) + row.offset[k - 1];  // (not from the store: see the V(0) row)
        continue;
      }
    }
#endif
    const u32 m = kFastModes[b.peek(7)];
    if (!(m & kOtherBit)) [[likely]] {
      // Vertical modes and pass mode share one path without branches on which it is: pass mode
      // is a vertical mode from b2 that moves a0 and flips nothing.
      b.consume(m & 0xFF);
      const unsigned pass = fast_pass(m);
      const int x = int(ref[j + pass]) + fast_offset(m);  // a1, or b2 after pass mode
      if (x >= w) [[unlikely]]
        break;  // (changes at the width are no changes)
      if (x <= a0) [[unlikely]]  // (only vertical modes: b2 lies right of a0)
        return leave(Fast::kIrregular);
      *out = u16(x);
      out += pass ^ 1;
      if constexpr (Rows) {
        // Counted here: on lines of ordinary density that costs less than the steps.
        const int past = x + 1;  // (r - past) is negative for r at or left of a1
        const unsigned passed = (unsigned(int(ref_before[j]) - past) >> 31) +
                                (unsigned(int(ref[j + 1]) - past) >> 31) +
                                (unsigned(int(ref[j + 3]) - past) >> 31);
        j = j + 2 * passed - 1 - pass;
      } else {
        j = j - 1 + ((steps[j] >> fast_step_shift(m)) & 15);
        --left;
      }
      a0 = x;
    } else if (m & 0x7F) {  // horizontal mode
      if (!Rows && b.avail < 24) b.refill();
      b.consume(m & 0x7F);
      int r1, r2;
      const bool black = j & 1;  // the colour of a0 is the parity of b1's index
      const unsigned e = kPairTables[j & 1][b.peek(kPairBits)];
      if (e) {  // two terminating codes: one look
        b.consume(e & 15);
        r1 = int((e >> 4) & 63);
        r2 = int(e >> 10);
      } else if (!black) {
        r1 = decode_run<false>(b);
        if (r1 < 0) return leave(Fast::kBad);
        r2 = decode_run<true>(b);
      } else {
        r1 = decode_run<true>(b);
        if (r1 < 0) return leave(Fast::kBad);
        r2 = decode_run<false>(b);
      }
      if (r2 < 0) return leave(Fast::kBad);
      const int e1 = std::min(std::max(a0, 0) + r1, w);
      const int e2 = std::min(e1 + r2, w);
      if (r1 && r2) [[likely]] {  // nothing cancels
        out[0] = u16(e1);
        out[1] = u16(e2);
        out += 2;
      } else {
        put(unsigned(e1));
        put(unsigned(e2));
      }
      a0 = e2;
      if (a0 >= w) break;
      // b1 moves over the reference changes the two runs cover: mostly none or one.
      j += 2 * size_t(int(ref[j]) <= a0);
      while (int(ref[j]) <= a0) j += 2;
      left = 0;
    } else {
      // An EOL where the line's first code is due is skipped; anything else unknown is bad.
      if (!Rows && b.avail < 24) b.refill();
      if (a0 >= 0 || b.peek(11) != 0) return leave(Fast::kBad);
      b.skip_zeros();
      b.consume(1);
      left = 0;
    }
  }
  while (out != c && out[-1] >= width) --out;
  count = unsigned(out - c);
  return leave(Fast::kOk);
}

// Paints a line from its changes (increasing, below the width), then writes it out (leaving the
// word lines white). Each change flips its word from its pixel on; a pass over the words then
// carries the colour from word to word. The flips go by turns to kPaintBanks word lines, which
// the pass adds up: on a busy line many changes share a word, and flipping one word line only
// would make each flip wait for the one before.
constexpr unsigned kPaintBanks = 4;
constexpr unsigned kBusyPaint = 128;
void paint_changes(const u16* c, unsigned n, u64* words, unsigned width, u8* line) {
  if (n == 0) {
    std::memset(line, 0, line_bytes(width));
    return;
  }
  if (n < kBusyPaint) {  // run by run
    unsigned i = 0;
    for (; i + 1 < n; i += 2) paint(words, c[i], c[i + 1]);
    unsigned end = c[n - 1];
    if (i < n) {  // the last run is black to the width
      paint(words, c[i], width);
      end = width;
    }
    store_line(words, c[0] >> 6, ((end - 1) >> 6) + 1, width, line);
    return;
  }
  auto flip = [](u64* bank, unsigned p) { bank[p >> 6] ^= ~0ull >> (p & 63); };
  static_assert(kPaintBanks == 4);
  u64* const b0 = words;
  u64* const b1 = words + kBankWords;
  u64* const b2 = words + 2 * kBankWords;
  u64* const b3 = words + 3 * kBankWords;
  const u16* p = c;
  const u16* const end = c + n;
  for (; end - p >= 4; p += 4) {
    flip(b0, p[0]);
    flip(b1, p[1]);
    flip(b2, p[2]);
    flip(b3, p[3]);
  }
  for (u64* bank = b0; p != end; ++p, bank += kBankWords) flip(bank, *p);
  const unsigned lo = c[0] >> 6;
  // An odd count leaves the last run black to the width.
  const unsigned hi = n % 2 ? (width + 63) / 64 : (c[n - 1] >> 6) + 1;
  u64 carry = 0;
  for (unsigned k = lo; k < hi; ++k) {
    u64 v = carry;
    for (unsigned bank = 0; bank < kPaintBanks; ++bank) {
      v ^= words[bank * kBankWords + k];
      words[bank * kBankWords + k] = 0;
    }
    words[k] = v;
    carry = 0 - (v & 1);
  }
  if (n % 2 && width % 64) words[hi - 1] &= ~0ull << (64 - width % 64);  // (white past the width)
  store_line(words, lo, hi, width, line);
}

// Paints a line from its flips (see FlipSink), carrying the colour from word to word. Leaves the
// flip words (and the spare ones behind the line) zero.
void paint_flips(u64* flips, unsigned width, u8* line) {
  const unsigned bytes = line_bytes(width), words = (width + 63) / 64;
  u64* const to_white = flips + kBankWords;
  std::memset(line, 0, bytes);
  unsigned i = 0;
  while (i < words && (flips[i] | to_white[i]) == 0) ++i;
  u64 carry = 0;
  for (; i < words; ++i) {
    const u64 m = flips[i] ^ to_white[i] ^ carry;
    flips[i] = to_white[i] = 0;
    carry = 0 - (m & 1);
    if ((i + 1) * 8 <= bytes)
      store_be64(line + i * 8, m);
    else
      for (unsigned k = 0; i * 8 + k < bytes; ++k) line[i * 8 + k] = u8(m >> (56 - 8 * k));
  }
  flips[words] = to_white[words] = 0;  // a flip at the width of a page a multiple of 64 wide
  if (width % 8) line[bytes - 1] &= u8(0xFF << (8 - width % 8));
}

// Damaged 2-D data only: the line as the rules paint it, moves to the left included.
bool decode_2d_line(BitReader& b, Sink& s, const u16* ref, unsigned ref_count) {
  const int width = int(s.width);
  int a0 = -1;
  bool white = true;
  bool first = true;
  unsigned jb = 0;
  for (;;) {
    if (b.avail < 16) b.refill();
    const ModeSlot m = kModeTable[b.peek(7)];
    if (m.mode == Mode::kNone) {
      // An EOL where the line's first code is due is skipped; anything else unknown is bad.
      if (!first || b.peek(11) != 0) return false;
      b.skip_zeros();
      b.consume(1);
      continue;
    }
    first = false;
    b.consume(m.bits);
    jb = find_b1(ref, jb ? jb - 1 : 0, a0, white);
    switch (m.mode) {
      case Mode::kPass: {
        const int b2 = ref[jb + 1];
        if (!white) s.black(unsigned(std::max(a0, 0)), unsigned(b2));
        a0 = b2;
        break;
      }
      case Mode::kHorizontal: {
        const int r1 = white ? decode_run<false>(b) : decode_run<true>(b);
        if (r1 < 0) return false;
        const int r2 = white ? decode_run<true>(b) : decode_run<false>(b);
        if (r2 < 0) return false;
        const int start = std::max(a0, 0);
        const int e1 = std::min(start + r1, width);
        const int e2 = std::min(e1 + r2, width);
        if (white)
          s.black(unsigned(e1), unsigned(e2));
        else
          s.black(unsigned(start), unsigned(e1));
        s.push(unsigned(e1));
        s.push(unsigned(e2));
        a0 = e2;
        break;
      }
      default: {
        const int a1 = std::clamp(int(ref[jb]) + m.offset, 0, width);
        if (!white) s.black(unsigned(std::max(a0, 0)), unsigned(a1));
        if (a1 < a0) {
          // Only damaged data moves left: the painted line then gives the changes, and b1 is
          // searched again from the new a0.
          s.irregular = true;
          jb = unsigned(std::upper_bound(ref, ref + ref_count, u16(a1)) - ref);
        }
        s.push(unsigned(a1));
        a0 = a1;
        white = !white;
        break;
      }
    }
    if (a0 >= width) return true;
  }
}

}  // namespace

FaxDecoder::FaxDecoder(const CodecParams& p, std::span<const u8> data)
    : p_(p), data_(data), work_(kPaintBanks * kBankWords), ref_(new u16[kFlips + 1]()), cur_(new u16[kFlips + 1]()),
      steps_(new u32[kChanges + kStepSlack]) {
  p_.width = clamp_width(p_.width);
  if (p_.fill_order != 2) p_.fill_order = 1;
  ref_[0] = cur_[0] = 0;  // in front of the first change: left of every a0 that looks back
  set_white(ref_.get() + 1, p_.width);
  // The codes of an all-white line: make-up and terminating code, packed like run codes.
  const u32 term = kWhiteCodes.term[p_.width % 64];
  if (p_.width < 64) {
    white_line_ = term;
  } else {
    const u32 makeup = kWhiteCodes.makeup[p_.width / 64];
    white_line_ = ((((makeup >> 5) << (term & 31)) | (term >> 5)) << 5) | ((makeup & 31) + (term & 31));
  }
}

size_t FaxDecoder::bytes_consumed() const {
  const size_t bits = pos_ * 8 - avail_;
  return std::min(data_.size(), (bits + 7) / 8);
}

// The bit reader's fields move between this frame, the coders and the members with plain 8-byte
// stores; merging their copies into 16-byte moves would make every such load wait for a
// store-forwarding stall, which costs more than a short line takes to decode.
#if defined(__GNUC__) && !defined(__clang__)
#define BRIVON_NO_SLP __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define BRIVON_NO_SLP
#endif
// Blank lines, most of a fax page, take a short way that keeps clear of decode_any's big frame:
// the white line's codes (or V(0) against a white line) and, in G3, a plain EOL after them.
LineStatus FaxDecoder::decode_line(u8* line) {
  if (ended_ || first_line_) return decode_any(line);
  BitReader b{data_.data(), data_.size(), pos_, bits_, avail_, p_.fill_order == 2};
  if (b.avail < 40) b.refill();
  const unsigned wbits = white_line_ & 31, wcode = white_line_ >> 5;
  const bool white_1d = b.peek(wbits) == wcode;
  const bool white_2d = ref_count_ == 0 && (b.buf >> 63) != 0;
  auto eol_after = [&](unsigned bits) { return ((b.buf >> (52 - bits)) & 0xFFF) == 1; };
  switch (p_.scheme) {
    case Scheme::kMH:
      if (!white_1d) return decode_any(line);
      b.consume(wbits);
      b.consume(unsigned((8 - b.consumed_bits() % 8) % 8));
      break;
    case Scheme::kG3:
      if (!white_1d || !eol_after(wbits)) return decode_any(line);
      b.consume(wbits + 12);
      break;
    case Scheme::kG3Lib2D:
      if (!white_2d || !eol_after(1)) return decode_any(line);
      b.consume(13);
      break;
    case Scheme::kG3Std2D: {
      const unsigned bits = next_1d_ ? wbits : 1;
      if (!(next_1d_ ? white_1d : white_2d) || !eol_after(bits)) return decode_any(line);
      b.consume(bits + 12);
      next_1d_ = b.peek(1) != 0;  // the tag bit of the next line
      b.consume(1);
      break;
    }
    case Scheme::kG4:
      if (!white_2d) return decode_any(line);
      b.consume(1);
      break;
  }
  pos_ = b.pos;
  bits_ = b.buf;
  avail_ = b.avail;
  std::memset(line, 0, line_bytes(p_.width));
  if (ref_count_ != 0) {  // a white 1-D line in 2-D G3: the next reference line is white
    set_white(ref_.get() + 1, p_.width);
    ref_count_ = 0;
  }
  return LineStatus::kOk;
}

BRIVON_NO_SLP LineStatus FaxDecoder::decode_any(u8* line) {
  const unsigned width = p_.width;
  if (ended_) {
    std::memset(line, 0, line_bytes(width));
    return LineStatus::kEnd;
  }

  BitReader b{data_.data(), data_.size(), pos_, bits_, avail_, p_.fill_order == 2};
  u16* c = cur_.get() + 1;
  const u16* ref = ref_.get() + 1;
  unsigned n = 0;
  bool painted = false;  // the line is already in `line` (damaged 2-D data)

  // Blank lines are most of a fax page: one look settles them.
  FlipSink flips{.words = work_.data()};
  bool blank = false;  // an all-white line, taken in one look; no flips
  auto white_1d = [&] {
    if (b.avail < 24) b.refill();
    const unsigned bits = white_line_ & 31;
    if (b.peek(bits) != white_line_ >> 5) return false;
    b.consume(bits);
    n = 0;
    blank = true;
    return true;
  };
  auto line_1d = [&] { return white_1d() || decode_1d_flips<false>(b, flips, c, n, width); };
  auto line_1d_listed = [&] { return white_1d() || decode_1d_flips<true>(b, flips, c, n, width); };
  auto white_2d = [&] {  // V(0) against a white line
    if (ref_count_ != 0) return false;
    if (b.avail < 24) b.refill();
    if (!(b.buf >> 63)) return false;
    b.consume(1);
    n = 0;
    blank = true;
    return true;
  };
  auto line_2d = [&] {
    const BitReader start = b;
    // On busy lines (dithered images) rows of vertical modes mostly break after a code or two,
    // and the side-by-side path then costs more than it saves; there the steps of b1 are worked
    // out beforehand instead. On other lines that would cost more than it saves.
    Fast f;
    if (ref_count_ < kBusyLine) {
      f = decode_2d_changes<true>(b, c, n, ref, ref_count_, nullptr, width);
    } else {
      build_steps(ref, ref_count_, steps_.get());
      f = decode_2d_changes<false>(b, c, n, ref, ref_count_, steps_.get(), width);
    }
    if (f == Fast::kOk) {
      paint_changes(c, n, work_.data(), width, line);
      painted = true;
      return true;
    }
    if (f == Fast::kBad) return false;
    b = start;
    Sink s{.words = work_.data(), .changes = c, .width = width};
    const bool ok = decode_2d_line(b, s, ref, ref_count_);
    if (ok) n = find_changes_of_words(work_.data(), width, c);
    store_line(work_.data(), s.lo, s.hi, width, line);
    painted = true;
    return ok;
  };
  // After each G3 line: bits up to the first 1; fewer than 12 end the page behind this line.
  auto skip_eol = [&] {
    if (b.avail < 24) b.refill();
    if (b.peek(12) == 1) {  // the usual EOL, without fill bits
      b.consume(12);
      return true;
    }
    const unsigned z = b.skip_zeros();
    b.consume(1);
    return z >= 11;
  };
  auto read_tag = [&] {
    if (b.avail < 16) b.refill();
    next_1d_ = b.peek(1) != 0;
    b.consume(1);
  };

  bool ok = false;
  bool page_goes_on = true;
  bool one_d = false;
  switch (p_.scheme) {
    case Scheme::kMH:
      ok = line_1d();
      if (ok) {
        if (b.avail < 16) b.refill();
        b.consume(unsigned((8 - b.consumed_bits() % 8) % 8));
      }
      break;
    case Scheme::kG3:
      ok = line_1d();
      if (ok) page_goes_on = skip_eol();
      break;
    case Scheme::kG3Lib2D:
      ok = white_2d() || line_2d();
      if (ok) page_goes_on = skip_eol();
      break;
    case Scheme::kG3Std2D:
      if (first_line_) {
        if (b.avail < 16) b.refill();
        if (b.peek(11) == 0) {
          skip_eol();
          read_tag();
        }
      }
      one_d = next_1d_;
      ok = one_d ? line_1d_listed() : white_2d() || line_2d();
      if (ok) {
        page_goes_on = skip_eol();
        if (page_goes_on) read_tag();
      }
      break;
    case Scheme::kG4:
      ok = white_2d() || line_2d();
      break;
  }
  first_line_ = false;
  pos_ = b.pos;
  bits_ = b.buf;
  avail_ = b.avail;
  if (!ok) {
    ended_ = true;
    if (!painted) paint_flips(work_.data(), width, line);  // clears the flips
    std::memset(line, 0, line_bytes(width));
    return LineStatus::kEnd;
  }
  ended_ = !page_goes_on;
  if (blank)
    std::memset(line, 0, line_bytes(width));
  else if (!painted)
    paint_flips(work_.data(), width, line);
  if (p_.scheme != Scheme::kMH && p_.scheme != Scheme::kG3 && (n || ref_count_)) {  // white stays white
    if (one_d) n = canonical_changes(c, n, width);
    std::fill_n(c + n, kSentinels, u16(width));
    std::swap(ref_, cur_);
    ref_count_ = n;
  }
  return LineStatus::kOk;
}

// ---- Whole pages

std::vector<u8> encode_page(const CodecParams& p, std::span<const u8> bits, unsigned lines) {
  std::vector<u8> out;
  FaxEncoder enc(p, out);
  const size_t stride = line_bytes(clamp_width(p.width));
  lines = unsigned(std::min<size_t>(lines, bits.size() / stride));
  enc.begin_page();
  for (unsigned i = 0; i < lines; ++i) enc.encode_line(bits.data() + i * stride);
  enc.end_page();
  return out;
}

unsigned decode_page(const CodecParams& p, std::span<const u8> data, std::span<u8> bits, unsigned max_lines) {
  FaxDecoder dec(p, data);
  const size_t stride = line_bytes(clamp_width(p.width));
  max_lines = unsigned(std::min<size_t>(max_lines, bits.size() / stride));
  unsigned n = 0;
  while (n < max_lines && dec.decode_line(bits.data() + n * stride) == LineStatus::kOk) ++n;
  return n;
}

}  // namespace brivon::imaging::codec
