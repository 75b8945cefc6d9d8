/*
 * Converts Settings to and from the fixed 684-byte file form, each field a four-byte little-endian
 * integer: the counter at 0, the bell choice at 4, the 7 × 24 schedule flags from 8 and the
 * autostart flag at 680. Decoding takes a size and applies only the fields wholly inside it.
 */
#include "core/settings_codec.h"

#include "core/rotation.h"

#include <algorithm>

namespace vlm {

namespace {

// The 168 schedule flags take 672 bytes from offset 8 and end at 680, where the autostart flag
// fills the last four bytes.
constexpr std::size_t kCounterOffset = 0;
constexpr std::size_t kBellOffset = 4;
constexpr std::size_t kScheduleOffset = 8;
constexpr std::size_t kAutostartOffset = 680;

// The lowest byte comes first, so 680 (0x2A8) is written as A8 02 00 00.
void PutInt32(unsigned char* at, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::int32_t GetInt32(const unsigned char* at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

} // namespace

SettingsBytes EncodeSettings(const Settings& settings)
{
    SettingsBytes bytes {};
    PutInt32(bytes.data() + kCounterOffset, settings.RotationCounter);
    PutInt32(bytes.data() + kBellOffset, settings.BellChoice + 1);
    std::size_t at = kScheduleOffset;
    for (const auto& day : settings.Schedule) {
        for (const std::int32_t flag : day) {
            PutInt32(bytes.data() + at, flag);
            at += 4;
        }
    }
    PutInt32(bytes.data() + kAutostartOffset, settings.AutostartFlag ? 1 : 0);
    return bytes;
}

void DecodeSettings(const unsigned char* bytes, std::size_t size, Settings& settings)
{
    // A field is read only if its four bytes fit. For a 10-byte file, the counter (0 + 4 ≤ 10) is
    // read, but the bell choice (4 + 4 = 8 ≤ 10) is too, while the first flag (8 + 4 = 12) is not.
    const auto has = [size](std::size_t offset) { return offset + 4 <= size; };

    if (has(kCounterOffset))
        settings.RotationCounter = rotation::Loaded(GetInt32(bytes + kCounterOffset));

    // Stored as choice + 1. Older files hold other values; anything outside 1..3 means three strokes,
    // and 3 is clamped to the last choice.
    if (has(kBellOffset)) {
        const std::int32_t v = GetInt32(bytes + kBellOffset);
        // Stored 1 gives 0 and 2 gives 1. Stored 3 gives min(2, 1) = 1, and 0 or 7 give 1.
        settings.BellChoice = (v >= 1 && v <= 3) ? std::min(v - 1, kBellChoiceCount - 1) : 1;
    }

    std::size_t at = kScheduleOffset;
    for (auto& day : settings.Schedule) {
        for (std::int32_t& flag : day) {
            if (has(at))
                flag = GetInt32(bytes + at); // kept as read: only a 1 arms a reminder
            at += 4;
        }
    }

    if (has(kAutostartOffset))
        settings.AutostartFlag = GetInt32(bytes + kAutostartOffset) != 0;
}

} // namespace vlm
