// Driver-wide build constants that every deliverable shares: the one place they are defined.
#pragma once

#include <array>
#include <cstdint>

// The key of the string scramble (joboutput/scramble.h). Texts scrambled by one deliverable are read back by
// the others and by older records, so every library must be built with the same value. The build
// configuration may override it (-DMIREL_SCRAMBLE_KEY=0x...); the value is the four key bytes, first byte in
// the low eight bits.
#ifndef MIREL_SCRAMBLE_KEY
#define MIREL_SCRAMBLE_KEY 0x5A3CC3A5u
#endif

namespace drvcfg {

inline constexpr std::uint32_t kScrambleKeyWord = static_cast<std::uint32_t>(MIREL_SCRAMBLE_KEY);
inline constexpr std::array<std::uint8_t, 4> kScrambleKey = {
    static_cast<std::uint8_t>(kScrambleKeyWord & 0xFFu),
    static_cast<std::uint8_t>((kScrambleKeyWord >> 8) & 0xFFu),
    static_cast<std::uint8_t>((kScrambleKeyWord >> 16) & 0xFFu),
    static_cast<std::uint8_t>((kScrambleKeyWord >> 24) & 0xFFu),
};

}  // namespace drvcfg
