#pragma once

#include <cstdint>

namespace vlm::rotation {

// The prelude rotation counter. Its three reductions differ on purpose: the file has always been read back as
// (value AND 31) mod 28 and written as kept in memory, which advances modulo 280 (ten turns of the 28 preludes);
// choosing a prelude takes the counter modulo 28 whatever value it holds.

inline constexpr int kPreludeCount = 28;

// The counter as a stored value is read back.
constexpr std::int32_t Loaded(std::int32_t stored)
{
    return (stored & 0x1F) % kPreludeCount;
}

// The counter once the first cue of a reminder has come due.
constexpr std::int32_t Advanced(std::int32_t counter)
{
    return (counter + 1) % 280;
}

// The prelude (0-27) of a reminder prepared while the counter has this value.
constexpr int PreludeIndex(std::int32_t counter)
{
    return ((counter % kPreludeCount) + kPreludeCount) % kPreludeCount;
}

} // namespace vlm::rotation
