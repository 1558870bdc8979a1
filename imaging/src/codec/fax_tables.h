// T.4 code tables, written once and shared by the encoder and the decoder, and the lookup tables
// the decoder derives from them at compile time.
#pragma once

#include <array>
#include <cstddef>

#include "brivon/base/bytes.h"

namespace brivon::imaging::codec {

// Turns the T.4 run and mode codes into arrays that can be indexed directly, all in constexpr
// functions. For writing, make_run_codes packs each code with its length and files it by run
// length. For reading, make_decode_table passes the same lists through DecodeTable::add, which
// copies a code into every slot its bits can lead to, so that find needs at most two lookups for
// 13 peeked bits. make_mode_table does the same for the two-dimensional modes with 7 bits and one
// lookup. Decoding relies on no code being the start of another in its table; DecodeTable records
// in `consistent` whether that held.
inline constexpr unsigned kMaxRun = 2560;  // the widest page needs one make-up code at most

// One code as the tables print it: right-aligned, most significant bit sent first.
struct Code {
  u16 run;
  u8 bits;
  // The value alone does not identify a code, since leading zeros count: 8 is white run 3 at 4
  // bits (1000) but run 1792 at 11 bits (00000001000). Compare `bits` as well.
  u16 code;
};

// Table 2/T.4, terminating codes.
inline constexpr std::array<Code, 64> kWhiteTerminating{{
    {0, 8, 0b00110101},  {1, 6, 0b000111},    {2, 4, 0b0111},      {3, 4, 0b1000},
    {4, 4, 0b1011},      {5, 4, 0b1100},      {6, 4, 0b1110},      {7, 4, 0b1111},
    {8, 5, 0b10011},     {9, 5, 0b10100},     {10, 5, 0b00111},    {11, 5, 0b01000},
    {12, 6, 0b001000},   {13, 6, 0b000011},   {14, 6, 0b110100},   {15, 6, 0b110101},
    {16, 6, 0b101010},   {17, 6, 0b101011},   {18, 7, 0b0100111},  {19, 7, 0b0001100},
    {20, 7, 0b0001000},  {21, 7, 0b0010111},  {22, 7, 0b0000011},  {23, 7, 0b0000100},
    {24, 7, 0b0101000},  {25, 7, 0b0101011},  {26, 7, 0b0010011},  {27, 7, 0b0100100},
    {28, 7, 0b0011000},  {29, 8, 0b00000010}, {30, 8, 0b00000011}, {31, 8, 0b00011010},
    {32, 8, 0b00011011}, {33, 8, 0b00010010}, {34, 8, 0b00010011}, {35, 8, 0b00010100},
    {36, 8, 0b00010101}, {37, 8, 0b00010110}, {38, 8, 0b00010111}, {39, 8, 0b00101000},
    {40, 8, 0b00101001}, {41, 8, 0b00101010}, {42, 8, 0b00101011}, {43, 8, 0b00101100},
    {44, 8, 0b00101101}, {45, 8, 0b00000100}, {46, 8, 0b00000101}, {47, 8, 0b00001010},
    {48, 8, 0b00001011}, {49, 8, 0b01010010}, {50, 8, 0b01010011}, {51, 8, 0b01010100},
    {52, 8, 0b01010101}, {53, 8, 0b00100100}, {54, 8, 0b00100101}, {55, 8, 0b01011000},
    {56, 8, 0b01011001}, {57, 8, 0b01011010}, {58, 8, 0b01011011}, {59, 8, 0b01001010},
    {60, 8, 0b01001011}, {61, 8, 0b00110010}, {62, 8, 0b00110011}, {63, 8, 0b00110100},
}};

// Black needs its own lists because the colours reuse bit patterns: 00000100 is run 13 here and
// run 45 in white. A reader must therefore know the colour before it looks up a code.
inline constexpr std::array<Code, 64> kBlackTerminating{{
    {0, 10, 0b0000110111},    {1, 3, 0b010},             {2, 2, 0b11},
    {3, 2, 0b10},             {4, 3, 0b011},             {5, 4, 0b0011},
    {6, 4, 0b0010},           {7, 5, 0b00011},           {8, 6, 0b000101},
    {9, 6, 0b000100},         {10, 7, 0b0000100},        {11, 7, 0b0000101},
    {12, 7, 0b0000111},       {13, 8, 0b00000100},       {14, 8, 0b00000111},
    {15, 9, 0b000011000},     {16, 10, 0b0000010111},    {17, 10, 0b0000011000},
    {18, 10, 0b0000001000},   {19, 11, 0b00001100111},   {20, 11, 0b00001101000},
    {21, 11, 0b00001101100},  {22, 11, 0b00000110111},   {23, 11, 0b00000101000},
    {24, 11, 0b00000010111},  {25, 11, 0b00000011000},   {26, 12, 0b000011001010},
    {27, 12, 0b000011001011}, {28, 12, 0b000011001100}, {29, 12, 0b000011001101},
    {30, 12, 0b000001101000}, {31, 12, 0b000001101001}, {32, 12, 0b000001101010},
    {33, 12, 0b000001101011}, {34, 12, 0b000011010010}, {35, 12, 0b000011010011},
    {36, 12, 0b000011010100}, {37, 12, 0b000011010101}, {38, 12, 0b000011010110},
    {39, 12, 0b000011010111}, {40, 12, 0b000001101100}, {41, 12, 0b000001101101},
    {42, 12, 0b000011011010}, {43, 12, 0b000011011011}, {44, 12, 0b000001010100},
    {45, 12, 0b000001010101}, {46, 12, 0b000001010110}, {47, 12, 0b000001010111},
    {48, 12, 0b000001100100}, {49, 12, 0b000001100101}, {50, 12, 0b000001010010},
    {51, 12, 0b000001010011}, {52, 12, 0b000000100100}, {53, 12, 0b000000110111},
    {54, 12, 0b000000111000}, {55, 12, 0b000000100111}, {56, 12, 0b000000101000},
    {57, 12, 0b000001011000}, {58, 12, 0b000001011001}, {59, 12, 0b000000101011},
    {60, 12, 0b000000101100}, {61, 12, 0b000001011010}, {62, 12, 0b000001100110},
    {63, 12, 0b000001100111},
}};

// Table 2/T.4, make-up codes 64..1728.
inline constexpr std::array<Code, 27> kWhiteMakeUp{{
    {64, 5, 0b11011},        {128, 5, 0b10010},       {192, 6, 0b010111},
    {256, 7, 0b0110111},     {320, 8, 0b00110110},    {384, 8, 0b00110111},
    {448, 8, 0b01100100},    {512, 8, 0b01100101},    {576, 8, 0b01101000},
    {640, 8, 0b01100111},    {704, 9, 0b011001100},   {768, 9, 0b011001101},
    {832, 9, 0b011010010},   {896, 9, 0b011010011},   {960, 9, 0b011010100},
    {1024, 9, 0b011010101},  {1088, 9, 0b011010110},  {1152, 9, 0b011010111},
    {1216, 9, 0b011011000},  {1280, 9, 0b011011001},  {1344, 9, 0b011011010},
    {1408, 9, 0b011011011},  {1472, 9, 0b010011000},  {1536, 9, 0b010011001},
    {1600, 9, 0b010011010},  {1664, 6, 0b011000},     {1728, 9, 0b010011011},
}};

// The 13-bit codes from run 512 up are the longest in any list and set kPeekBits.
inline constexpr std::array<Code, 27> kBlackMakeUp{{
    {64, 10, 0b0000001111},       {128, 12, 0b000011001000},    {192, 12, 0b000011001001},
    {256, 12, 0b000001011011},    {320, 12, 0b000000110011},    {384, 12, 0b000000110100},
    {448, 12, 0b000000110101},    {512, 13, 0b0000001101100},   {576, 13, 0b0000001101101},
    {640, 13, 0b0000001001010},   {704, 13, 0b0000001001011},   {768, 13, 0b0000001001100},
    {832, 13, 0b0000001001101},   {896, 13, 0b0000001110010},   {960, 13, 0b0000001110011},
    {1024, 13, 0b0000001110100},  {1088, 13, 0b0000001110101},  {1152, 13, 0b0000001110110},
    {1216, 13, 0b0000001110111},  {1280, 13, 0b0000001010010},  {1344, 13, 0b0000001010011},
    {1408, 13, 0b0000001010100},  {1472, 13, 0b0000001010101},  {1536, 13, 0b0000001011010},
    {1600, 13, 0b0000001011011},  {1664, 13, 0b0000001100100},  {1728, 13, 0b0000001100101},
}};

// Table 3/T.4, make-up codes 1792..2560 common to both colours.
inline constexpr std::array<Code, 13> kCommonMakeUp{{
    {1792, 11, 0b00000001000},  {1856, 11, 0b00000001100},  {1920, 11, 0b00000001101},
    {1984, 12, 0b000000010010}, {2048, 12, 0b000000010011}, {2112, 12, 0b000000010100},
    {2176, 12, 0b000000010101}, {2240, 12, 0b000000010110}, {2304, 12, 0b000000010111},
    {2368, 12, 0b000000011100}, {2432, 12, 0b000000011101}, {2496, 12, 0b000000011110},
    {2560, 12, 0b000000011111},
}};

// Run 0 lets a decoder add an EOL to a run total without changing it.
inline constexpr Code kEol{0, 12, 0b000000000001};

// Table 4/T.4, two-dimensional mode codes (the extension codes are neither written nor read).
enum class Mode : u8 { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kNone };
struct ModeCode {
  Mode mode;
  u8 bits;
  u8 code;
  // Positive when a1 lies right of b1, so a decoder gets a1 as b1 + offset and still has to clamp
  // it to the line.
  i16 offset;  // a1 - b1 for the vertical modes
};
// The entries stand in the order of Mode, so a mode's numeric value is also its index here.
inline constexpr std::array<ModeCode, 9> kModeCodes{{
    {Mode::kPass, 4, 0b0001, 0},
    {Mode::kHorizontal, 3, 0b001, 0},
    {Mode::kV0, 1, 0b1, 0},
    {Mode::kVR1, 3, 0b011, 1},
    {Mode::kVR2, 6, 0b000011, 2},
    {Mode::kVR3, 7, 0b0000011, 3},
    {Mode::kVL1, 3, 0b010, -1},
    {Mode::kVL2, 6, 0b000010, -2},
    {Mode::kVL3, 7, 0b0000010, -3},
}};

// ---- Encoder side: a code packed as (code << 5) | bits, ready for the bit writer.

constexpr u32 pack(const Code& c) { return (u32(c.code) << 5) | c.bits; }

struct RunCodes {
  // Each entry keeps the length in its low 5 bits, enough for 13: white run 2 (0111, 4 bits) is
  // stored as (7 << 5) | 4 = 228.
  std::array<u32, 64> term{};
  // A run of 200 takes makeup[3], the code for 192, and then term[8]. Index 40 is the last, so a
  // longer run must first be split by repeating the code for 2560.
  std::array<u32, kMaxRun / 64 + 1> makeup{};  // index run / 64; entry 0 unused
};

constexpr RunCodes make_run_codes(const std::array<Code, 64>& term, const std::array<Code, 27>& makeup) {
  RunCodes r;
  for (const Code& c : term) r.term[c.run] = pack(c);
  for (const Code& c : makeup) r.makeup[c.run / 64] = pack(c);
  // The colour's own codes fill entries 1 to 27 and these fill 28 to 40, so neither loop
  // overwrites the other.
  for (const Code& c : kCommonMakeUp) r.makeup[c.run / 64] = pack(c);
  return r;
}

// ---- Decoder side: a two-level table indexed by the next 13 bits of the stream.

enum class Kind : u8 { kInvalid, kTerm, kMakeUp, kEol, kLong };
struct Slot {
  u16 run = 0;
  // Length of the whole code, also in level 2, so a reader skips this many bits once. It is 0 in
  // an invalid slot: test `kind` first, or the reader will not advance.
  u8 bits = 0;
  Kind kind = Kind::kInvalid;
};

inline constexpr unsigned kPeekBits = 13;  // the longest code
// Nine bits cover every code in the white lists, leaving only the common make-up codes and the EOL
// to level 2 for that colour.
inline constexpr unsigned kLevel1Bits = 9;

// Level 1 holds every code of up to 9 bits; longer codes all begin with `zeros` 0 bits and sit in
// level 2, indexed by the 13 - zeros bits behind those zeros.
template <unsigned Zeros>
struct DecodeTable {
  static constexpr unsigned kLevel2Bits = kPeekBits - Zeros;
  std::array<Slot, 1u << kLevel1Bits> level1{};
  std::array<Slot, 1u << kLevel2Bits> level2{};
  // Only ever goes from true to false. A clash does not stop the build, so test this once all
  // codes are added.
  bool consistent = true;  // no two codes share a slot, every long code starts with Zeros zeros

  constexpr void add(const Code& c, Kind kind) {
    const Slot s{c.run, c.bits, kind};
    if (c.bits <= kLevel1Bits) {
      // The unused low index bits may hold anything, so the code fills a block: white run 2 (0111)
      // starts at 7 << 5 = 224 and takes slots 224 to 255.
      const unsigned first = unsigned(c.code) << (kLevel1Bits - c.bits);
      for (unsigned i = 0; i < (1u << (kLevel1Bits - c.bits)); ++i) place(level1[first + i], s);
      return;
    }
    if ((c.code >> (c.bits - Zeros)) != 0) consistent = false;
    // With Zeros = 7, run 1792 (code 8, 11 bits) starts at 8 << 2 = 32 and takes slots 32 to 35.
    // The mask changes nothing for a code that passed the check above; for others it keeps the
    // index inside level2.
    const unsigned first = (unsigned(c.code) << (kPeekBits - c.bits)) & ((1u << kLevel2Bits) - 1);
    for (unsigned i = 0; i < (1u << (kPeekBits - c.bits)); ++i) place(level2[first + i], s);
    const unsigned prefix = unsigned(c.code) >> (c.bits - kLevel1Bits);
    // Long codes may share a prefix, as 1856 and 1920 both do with 3, so kLong is accepted here.
    // Another kind means a short code begins this one; the opposite order of adding is caught by
    // place.
    if (level1[prefix].kind != Kind::kInvalid && level1[prefix].kind != Kind::kLong) consistent = false;
    level1[prefix] = Slot{0, 0, Kind::kLong};
  }
  constexpr void place(Slot& at, const Slot& s) {
    if (at.kind != Kind::kInvalid) consistent = false;
    at = s;
  }
  // The slot for the 13 bits `peek` (the next stream bits, first bit on top).
  constexpr const Slot& find(unsigned peek) const {
    // `peek` must be below 1 << 13. For example 35 gives level1[2], which is kLong, and then
    // level2[35], run 1792. The result is never kLong itself, but it can be kInvalid.
    const Slot& s = level1[peek >> (kPeekBits - kLevel1Bits)];
    return s.kind == Kind::kLong ? level2[peek & ((1u << kLevel2Bits) - 1)] : s;
  }
};

// Zeros can be at most 7 for white, whose shortest-prefixed long code is 00000001000, and at most
// 4 for black (0000110111 for run 0); more clears `consistent`. Each step less doubles level2.
template <unsigned Zeros>
constexpr DecodeTable<Zeros> make_decode_table(const std::array<Code, 64>& term,
                                               const std::array<Code, 27>& makeup, bool with_eol) {
  DecodeTable<Zeros> t;
  for (const Code& c : term) t.add(c, Kind::kTerm);
  for (const Code& c : makeup) t.add(c, Kind::kMakeUp);
  for (const Code& c : kCommonMakeUp) t.add(c, Kind::kMakeUp);
  // Matches an EOL of exactly eleven zeros and a 1. With more fill zeros the lookup ends in an
  // invalid slot, so the caller has to handle those.
  if (with_eol) t.add(kEol, Kind::kEol);
  return t;
}

// Mode codes by their next 7 bits.
struct ModeSlot {
  Mode mode = Mode::kNone;
  u8 bits = 0;
  i16 offset = 0;
};
// Slots 0 and 1 stay kNone, since no mode code starts with six zeros; an EOL where a mode is due
// shows up as slot 0.
constexpr std::array<ModeSlot, 128> make_mode_table() {
  std::array<ModeSlot, 128> t{};
  for (const ModeCode& m : kModeCodes) {
    const unsigned first = unsigned(m.code) << (7 - m.bits);
    // kVR2 (000011, 6 bits) starts at 3 << 1 = 6 and fills slots 6 and 7. Unlike DecodeTable,
    // nothing here detects overlapping codes.
    for (unsigned i = 0; i < (1u << (7 - m.bits)); ++i) t[first + i] = ModeSlot{m.mode, m.bits, m.offset};
  }
  return t;
}

}  // namespace brivon::imaging::codec
