/*
 * Builds the hour list's item text and the tray tip, which gains the pause end's hour and minute
 * while reminders are paused.
 */
#include "core/window_definition.h"

#include "core/clock.h"

#include <cstdio>

namespace vlm::form {

std::string HourItemText(int hour)
{
    char text[8];
    // %02d zero-pads, so hour 7 gives "07:55".
    std::snprintf(text, sizeof text, "%02d:55", hour);
    return text;
}

std::string TrayTip(std::optional<std::int64_t> pausedUntilUtc)
{
    if (!pausedUntilUtc)
        return kTrayTip;
    // "YYYY-MM-DD HH:MM:SS": the hour and minute.
    return std::string(kTrayTip) + "（暫停至 " + FormatReferenceTime(*pausedUntilUtc).substr(11, 5) + "）";
}

} // namespace vlm::form
