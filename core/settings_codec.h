#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vlm {

inline constexpr int kDayCount = 7;
inline constexpr int kHourCount = 24;
inline constexpr int kBellChoiceCount = 2;
inline constexpr std::size_t kSettingsFileSize = 684;
inline constexpr const char* kSettingsFileName = "vlm1.cfg";

using ScheduleTable = std::array<std::array<std::int32_t, kHourCount>, kDayCount>;

// The user's settings; the defaults are those in force without a settings file.
struct Settings {
    std::int32_t RotationCounter = 0;
    std::int32_t BellChoice = 0; // 0 = one stroke, 1 = three strokes
    ScheduleTable Schedule {}; // [day 0 = Sunday][hour]; a reminder is on only when the flag is exactly 1
    bool AutostartFlag = true;
};

using SettingsBytes = std::array<unsigned char, kSettingsFileSize>;

// The 684-byte little-endian file form.
SettingsBytes EncodeSettings(const Settings& settings);

// Applies every field that lies wholly inside bytes[0, size) over `settings`; the others keep their values.
void DecodeSettings(const unsigned char* bytes, std::size_t size, Settings& settings);

} // namespace vlm
