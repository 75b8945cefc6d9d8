#pragma once

#include "core/log_topic.h"

#include <QLoggingCategory>

// Diagnostics, all silent unless QT_LOGGING_RULES turns them on (e.g. "vlm.*=true"): one category per topic, named
// as the core names it.
const QLoggingCategory& LogCategory(vlm::LogTopic topic);

// The categories for the shell's own lines (qCDebug(lcWindow) << ...).
inline const QLoggingCategory& lcWindow()
{
    return LogCategory(vlm::LogTopic::Window);
}
inline const QLoggingCategory& lcSound()
{
    return LogCategory(vlm::LogTopic::Sound);
}
inline const QLoggingCategory& lcAutostart()
{
    return LogCategory(vlm::LogTopic::Autostart);
}

// Writes one line of the form's diagnostics under its topic's category (details at debug level, the rest at info).
void LogLine(vlm::LogTopic topic, const char* text);
