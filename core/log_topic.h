#pragma once

namespace vlm {

// What a diagnostic line is about. Every shell logs a topic under the same name.
enum class LogTopic { Tick, Scheduler, Settings, Window, Sound, Autostart, Cleanup };
inline constexpr int kLogTopicCount = 7;

// The topic's name in the logs: "vlm.tick", "vlm.scheduler", ...
const char* LogTopicName(LogTopic topic);

// Whether the topic's lines are details that come every second or at every window change (tick, window); the
// others say what the program did.
bool LogTopicIsDetail(LogTopic topic);

} // namespace vlm
