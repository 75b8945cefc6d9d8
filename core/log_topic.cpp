/*
 * Maps each LogTopic to the name the logs use, and marks tick and window as the detail topics.
 */
#include "core/log_topic.h"

namespace vlm {

const char* LogTopicName(LogTopic topic)
{
    switch (topic) {
    case LogTopic::Tick:
        return "vlm.tick";
    case LogTopic::Scheduler:
        return "vlm.scheduler";
    case LogTopic::Settings:
        return "vlm.settings";
    case LogTopic::Window:
        return "vlm.window";
    case LogTopic::Sound:
        return "vlm.sound";
    case LogTopic::Autostart:
        return "vlm.autostart";
    case LogTopic::Cleanup:
        return "vlm.cleanup";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "vlm";
}

bool LogTopicIsDetail(LogTopic topic)
{
    return topic == LogTopic::Tick || topic == LogTopic::Window;
}

} // namespace vlm
