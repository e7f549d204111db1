#pragma once

#include <cstdint>

// The code tables of T.4 one-dimensional (Modified Huffman) coding, in the written left-to-right
// form: `bits` holds the code with its first bit as the most significant of `length` bits.
struct T4Code
{
    std::uint16_t bits;
    std::uint8_t length;
};

// Terminating codes for runs 0..63.
extern const T4Code kT4WhiteTerminating[64];
extern const T4Code kT4BlackTerminating[64];
// Make-up codes for runs 64, 128, ..., 2560: index i is run (i + 1) * 64. Entries 27 and up
// (1792..2560) are the extended make-up codes common to both colours.
constexpr int kT4MakeUpCount = 40;
extern const T4Code kT4WhiteMakeUp[kT4MakeUpCount];
extern const T4Code kT4BlackMakeUp[kT4MakeUpCount];
// End of line: eleven 0 bits and a 1 bit.
constexpr T4Code kT4Eol = { 0x001, 12 };

// The longest run one make-up code can carry.
constexpr int kT4MaxMakeUp = 2560;
