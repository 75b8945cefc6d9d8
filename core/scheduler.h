#pragma once

#include "core/clock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vlm {

class ReminderHost;
class SoundCatalogue;
struct Settings;

enum class ReminderMode : std::int32_t { Idle = 0, Scheduled = 1, Immediate = 2 };

// One timed sound of a reminder.
struct Cue {
    std::int32_t SecondOfDay = 0; // the second it is due, of the day on the reference clock
    std::string Path;
    bool Done = false;
};

inline constexpr int kCueSlots = 5;
inline constexpr int kScheduledCueCount = 5;
inline constexpr int kImmediateCueCount = 4;
inline constexpr int kSecondsPerDay = 86400;
// A tick further than this from the previous one is a jump (suspend, clock set): a gap forward is not replayed,
// and a step back this large ends the running reminder.
inline constexpr std::int64_t kMaxCatchUpSeconds = 60;
// How far ahead of its second a cue's sound is readied (an immediate reminder's first cue is two seconds away).
inline constexpr int kPrepareAheadSeconds = 2;

// Minute:second of the hour at which an idle scheduler looks for a reminder to arm.
inline constexpr std::array<std::int32_t, 5> TriggerTable { 5259, 5459, 5959, 459, 959 };

// Decides, once a reference second, whether a reminder arms and which cue falls due. A scheduled reminder and an
// immediate one are two ways of filling the same cue table; one step plays either.
class Scheduler {
public:
    Scheduler(ReminderHost& host, const Settings& settings, const SoundCatalogue& sounds);

    // Advances to the given UTC second, stepping through every second since the previous call (up to a minute back).
    void SchedulerTick(std::int64_t utcSecond);

    // Starts four bells five minutes apart, the first two seconds after `utcSecond`; abandons a running reminder.
    void StartImmediateReminder(std::int64_t utcSecond);

    // Ends the running reminder now: its sound stops, its remaining cues never play and the window goes. A scheduled
    // one is not armed again by the rest of its hour's trigger seconds.
    void StopReminder();

    // Arms no scheduled reminder before the UTC second `until`, stopping the one that runs; an immediate reminder
    // still rings. Resume ends the pause at once.
    void Pause(std::int64_t until);
    void Resume();

    ReminderMode Mode() const { return m_mode; }
    bool Running() const { return m_mode != ReminderMode::Idle; }
    // The UTC second the pause lasts until, while there is one.
    const std::optional<std::int64_t>& PausedUntil() const { return m_pausedUntil; }
    const std::array<Cue, kCueSlots>& CueTable() const { return m_cues; }
    int CueCount() const { return m_cueCount; }
    // The trigger that armed the scheduled reminder, then the cue last played.
    int CurrentCue() const { return m_currentCue; }
    // The UTC second being stepped (the one a cue falls due at), or the last one stepped.
    std::int64_t StepSecond() const { return m_stepSecond; }

private:
    // minSec's index in TriggerTable, or -1.
    static int TriggerIndex(std::int32_t minSec);

    void Step(const ClockReading& reading);
    void StepIdle(const ClockReading& reading);
    void StepCues(const ClockReading& reading);
    void ArmScheduledReminder(int hour, const ClockReading& reading);
    void EndReminder();
    void SkipGap(std::int64_t fromSecond, std::int64_t toSecond);
    void PrepareNextCue();

    ReminderHost& m_host;
    const Settings& m_settings;
    const SoundCatalogue& m_sounds;

    ReminderMode m_mode = ReminderMode::Idle;
    std::array<Cue, kCueSlots> m_cues {};
    int m_cueCount = 0;
    int m_currentCue = 0;
    std::optional<std::int64_t> m_lastSecond;
    std::int64_t m_stepSecond = 0;
    // The UTC second at which the armed scheduled reminder's hour began, and that of one the user stopped.
    std::optional<std::int64_t> m_armedHour;
    std::optional<std::int64_t> m_stoppedHour;
    std::optional<std::int64_t> m_pausedUntil;
    // The UTC second of the cue whose sound was prepared and has not played yet.
    std::optional<std::int64_t> m_preparedSecond;
};

} // namespace vlm
