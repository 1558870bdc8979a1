// The SSE2 forms of three inner steps of the fax coders, inlined into fax_codec.cpp. The build
// option BRIVON_SIMD (on by default) turns them on; without it, or on targets without SSE2,
// fax_codec.cpp uses the scalar forms beside each call.
#pragma once

#if BRIVON_CODEC_SIMD && defined(__SSE2__)
#define BRIVON_CODEC_SSE2 1
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "codec/fax_tables.h"

namespace brivon::imaging::codec::simd {

// build_steps (see there), sixteen reference changes at a time: the gaps go into bytes
// (saturated, then capped where only small ones matter: signed byte compares), and each step word
// is put together from its four bytes. Reads the list from one entry in front of `ref` to 19
// entries behind `count`.
inline void build_steps(const u16* ref, unsigned count, u32* steps) {
  auto load = [ref](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + at)); };
  auto gaps = [](__m128i lo, __m128i hi, __m128i from_lo, __m128i from_hi) {
    return _mm_packus_epi16(_mm_sub_epi16(lo, from_lo), _mm_sub_epi16(hi, from_hi));
  };
  auto byte = [](int v) { return _mm_set1_epi8(char(v)); };
  auto nibble = [](__m128i yes, int value) { return _mm_and_si128(yes, _mm_set1_epi8(char(value))); };
  for (unsigned j = 0; j < count; j += 16) {
    const int at = int(j);
    const __m128i r0 = load(at), r1 = load(at + 8);
    const __m128i gp = _mm_min_epu8(gaps(r0, r1, load(at - 1), load(at + 7)), byte(3));
    const __m128i g1 = _mm_min_epu8(gaps(load(at + 1), load(at + 9), r0, r1), byte(4));
    const __m128i g3 = _mm_min_epu8(gaps(load(at + 3), load(at + 11), r0, r1), byte(4));
    // Bytes 0 and 1: VL(3), VL(2); VL(1), V(0). Bytes 2 and 3: VR(1), VR(2); VR(3), pass mode.
    const __m128i b0 = _mm_or_si128(nibble(_mm_cmpgt_epi8(gp, byte(2)), 0x02), nibble(_mm_cmpgt_epi8(gp, byte(1)), 0x20));
    const __m128i b1 = _mm_or_si128(nibble(_mm_cmpgt_epi8(gp, byte(0)), 0x02), byte(0x20));
    const __m128i b2 = _mm_add_epi8(byte(0x22), _mm_or_si128(nibble(_mm_cmpgt_epi8(byte(2), g1), 0x02),
                                                            nibble(_mm_cmpgt_epi8(byte(3), g1), 0x20)));
    const __m128i b3 = _mm_add_epi8(byte(0x32), _mm_add_epi8(nibble(_mm_cmpgt_epi8(byte(4), g1), 0x02),
                                                            nibble(_mm_cmpgt_epi8(byte(4), g3), 0x02)));
    const __m128i low_lo = _mm_unpacklo_epi8(b0, b1), low_hi = _mm_unpackhi_epi8(b0, b1);
    const __m128i high_lo = _mm_unpacklo_epi8(b2, b3), high_hi = _mm_unpackhi_epi8(b2, b3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + j), _mm_unpacklo_epi16(low_lo, high_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + j + 4), _mm_unpackhi_epi16(low_lo, high_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + j + 8), _mm_unpacklo_epi16(low_hi, high_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + j + 12), _mm_unpackhi_epi16(low_hi, high_hi));
  }
}

// How many leading entries of a flip list are already canonical, counted eight at a time: none
// equals the one before it (`c[-1]` must be readable) and none lies at or past the width.
inline unsigned canonical_prefix(const u16* c, unsigned n, unsigned width) {
  const __m128i last = _mm_set1_epi16(i16(width - 1));
  unsigned i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i - 1));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, before), _mm_cmpgt_epi16(v, last)))) break;
  }
  return i;
}

// The vertical mode codes that begin the next 8 bits, for taking several at once: a row of them
// mostly moves b1 on by one reference change per code, so their a1 are the reference changes
// plus the offsets, eight side by side.
struct VerticalRow {
  alignas(16) std::array<i16, 8> offset{};
  std::array<u8, 8> bits{};  // bits[i]: the bits of the first i + 1 codes
  unsigned count = 0;
};
inline constexpr std::array<VerticalRow, 256> kVerticalRows = [] {
  std::array<VerticalRow, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    VerticalRow& r = t[v];
    unsigned at = 0;
    while (r.count < 8) {
      int found = -1;  // (an index: pointer tests are not constant under the sanitizers)
      for (int i = 0; i < int(kModeCodes.size()); ++i) {
        const ModeCode& m = kModeCodes[size_t(i)];
        if (m.mode == Mode::kPass || m.mode == Mode::kHorizontal || at + m.bits > 8) continue;
        if (((v >> (8 - at - m.bits)) & ((1u << m.bits) - 1)) == m.code) found = i;
      }
      if (found < 0) break;
      at += kModeCodes[size_t(found)].bits;
      r.offset[r.count] = kModeCodes[size_t(found)].offset;
      r.bits[r.count] = u8(at);
      ++r.count;
    }
  }
  return t;
}();
static_assert(kVerticalRows[0b01001000].count == 2 && kVerticalRows[0b01001000].offset[1] == -1);
static_assert(kVerticalRows[0b00001100].count == 1 && kVerticalRows[0b00001100].offset[0] == 2);
static_assert(kVerticalRows[0b00100000].count == 0);

// Takes the vertical modes of `row` side by side, as far as each lands right of the one before
// (and of a0), left of the width, and moves b1 on by exactly one: the change before b1
// (ref_before[j]) lies at or left of a1 and the change after it right of a1. The first that does
// not is left to the code-by-code path. Stores up to eight a1 at `out` and returns how many count.
// (Signed 16-bit lanes: positions stay within -3..width + 3. Every lane taken reads the list up to
// its first two sentinels.)
[[gnu::always_inline]] inline unsigned take_vertical_row(const VerticalRow& row, const u16* ref,
                                                         const u16* ref_before, size_t j, int a0, int w, u16* out) {
  const __m128i off = _mm_load_si128(reinterpret_cast<const __m128i*>(row.offset.data()));
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + j));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + j + 1));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref_before + j));
  const __m128i a1 = _mm_add_epi16(r, off);
  const __m128i prior = _mm_or_si128(_mm_slli_si128(a1, 2), _mm_cvtsi32_si128(a0 & 0xFFFF));
  const __m128i rightwards = _mm_and_si128(_mm_cmpgt_epi16(a1, prior), _mm_cmpgt_epi16(_mm_set1_epi16(i16(w)), a1));
  const __m128i one_on = _mm_andnot_si128(_mm_cmpgt_epi16(before, a1), _mm_cmpgt_epi16(next, a1));
  const __m128i ok = _mm_and_si128(rightwards, one_on);
  const unsigned lanes = unsigned(std::countr_zero(~unsigned(_mm_movemask_epi8(ok)))) / 2;
  const unsigned k = std::min(lanes, row.count);
  if (k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a1);
  return k;
}

}  // namespace brivon::imaging::codec::simd

#else
#define BRIVON_CODEC_SSE2 0
#endif
