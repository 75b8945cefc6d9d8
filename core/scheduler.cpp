#include "core/scheduler.h"

#include "core/reminder_host.h"
#include "core/settings_codec.h"
#include "core/sounds.h"

namespace vlm {

namespace {

// Where each cue of a scheduled reminder falls, from the start of its hour: the prelude at :53, the bells at :55
// and at the next hour's :00, :05 and :10.
constexpr std::array<int, kScheduledCueCount> kScheduledCueOffsets { 53 * 60, 55 * 60, 3600, 3900, 4200 };

} // namespace

Scheduler::Scheduler(ReminderHost& host, const Settings& settings, const SoundCatalogue& sounds)
    : m_host(host)
    , m_settings(settings)
    , m_sounds(sounds)
{
}

// Ticks come a little over a second apart and may come late under load, so a reference second can pass
// unseen. Every second since the previous tick is stepped in order, so no cue or trigger is lost. A longer
// gap is a suspend or a clock change: ringing its bells now would be wrong, so its cues count as missed.
void Scheduler::SchedulerTick(std::int64_t utcSecond)
{
    if (!m_lastSecond) {
        m_lastSecond = utcSecond;
        Step(ClockReading::At(utcSecond));
        PrepareNextCue();
        return;
    }
    const std::int64_t last = *m_lastSecond;
    if (utcSecond == last)
        return;
    m_lastSecond = utcSecond;
    if (utcSecond < last) {
        // The clock went back: replay nothing, carry on from the new second. A small step back (time sync) keeps
        // the running reminder, whose cues already played stay played; a larger one would leave it waiting for
        // its remaining cues while the hour's bells come round again unheard, so it ends and the arming rules
        // start afresh from the new time.
        m_stepSecond = utcSecond;
        if (last - utcSecond > kMaxCatchUpSeconds && Running())
            EndReminder();
        Step(ClockReading::At(utcSecond));
    } else if (utcSecond - last > kMaxCatchUpSeconds) {
        m_stepSecond = utcSecond;
        SkipGap(last, utcSecond);
        Step(ClockReading::At(utcSecond));
    } else {
        for (std::int64_t second = last + 1; second <= utcSecond; ++second)
            Step(ClockReading::At(second));
    }
    PrepareNextCue();
}

void Scheduler::Step(const ClockReading& reading)
{
    m_stepSecond = reading.UtcSecond;
    if (m_pausedUntil && reading.UtcSecond >= *m_pausedUntil)
        m_pausedUntil.reset();
    if (m_mode == ReminderMode::Idle)
        StepIdle(reading);
    else
        StepCues(reading);
}

int Scheduler::TriggerIndex(std::int32_t minSec)
{
    for (int i = 0; i < static_cast<int>(TriggerTable.size()); ++i)
        if (TriggerTable[i] == minSec)
            return i;
    return -1;
}

void Scheduler::StepIdle(const ClockReading& reading)
{
    if (m_pausedUntil)
        return;
    // Only a flag of exactly 1 arms a reminder.
    if (m_settings.Schedule[reading.LocalWeekday][reading.ClockHour] != 1)
        return;
    const int trigger = TriggerIndex(reading.MinSec());
    if (trigger < 0)
        return;
    const std::int64_t hourStart = reading.UtcSecond - reading.ClockMinute * 60 - reading.ClockSecond;
    if (m_stoppedHour == hourStart)
        return;
    m_host.SelectToday();
    ArmScheduledReminder(reading.ClockHour, reading);
    m_currentCue = trigger;
    m_mode = ReminderMode::Scheduled;
}

void Scheduler::ArmScheduledReminder(int hour, const ClockReading& reading)
{
    m_cues = {};
    m_cueCount = kScheduledCueCount;
    m_cues[0].Path = m_sounds.PreludePath(m_settings.RotationCounter);
    for (int i = 1; i < kScheduledCueCount; ++i)
        m_cues[i].Path = m_sounds.BellPath(m_settings.BellChoice, i - 1);
    for (int i = 0; i < kScheduledCueCount; ++i)
        m_cues[i].SecondOfDay = (hour * 3600 + kScheduledCueOffsets[i]) % kSecondsPerDay;
    m_armedHour = reading.UtcSecond - reading.ClockMinute * 60 - reading.ClockSecond;
}

void Scheduler::StartImmediateReminder(std::int64_t utcSecond)
{
    m_stepSecond = utcSecond;
    m_host.StopSound();
    m_preparedSecond.reset();
    m_cues = {};
    m_cueCount = kImmediateCueCount;
    const int choice = m_settings.BellChoice;
    const int s0 = ReferenceSecondOfDay(utcSecond) + 2;
    for (int i = 0; i < kImmediateCueCount; ++i) {
        m_cues[i].SecondOfDay = (s0 + 300 * i) % kSecondsPerDay;
        m_cues[i].Path = m_sounds.BellPath(choice, i);
    }
    m_armedHour.reset();
    m_mode = ReminderMode::Immediate;
    PrepareNextCue();
}

// At most one cue per second. A scheduled cue brings the window up, with today's row, before it plays; an
// immediate one after. The last cue takes the window down and ends the reminder.
void Scheduler::StepCues(const ClockReading& reading)
{
    const int secondOfDay = reading.SecondOfDay();
    for (int i = 0; i < m_cueCount; ++i) {
        Cue& cue = m_cues[i];
        if (cue.Done || cue.SecondOfDay != secondOfDay)
            continue;
        const bool scheduled = m_mode == ReminderMode::Scheduled;
        if (scheduled) {
            m_host.ShowMainWindow(true);
            m_host.SelectToday();
        }
        m_currentCue = i;
        if (i == 0)
            m_host.FirstCueDue();
        m_preparedSecond.reset();
        m_host.PlayCue(cue);
        cue.Done = true;
        if (i == m_cueCount - 1)
            EndReminder();
        else if (!scheduled)
            m_host.ShowMainWindow(true);
        return;
    }
}

void Scheduler::EndReminder()
{
    if (m_preparedSecond) {
        m_preparedSecond.reset();
        m_host.DropPreparedCue();
    }
    m_host.ShowMainWindow(false);
    m_mode = ReminderMode::Idle;
    m_armedHour.reset();
}

void Scheduler::StopReminder()
{
    if (!Running())
        return;
    // The hour's later trigger seconds would arm the very reminder the user has just stopped.
    if (m_mode == ReminderMode::Scheduled)
        m_stoppedHour = m_armedHour;
    m_host.StopSound();
    m_preparedSecond.reset();
    EndReminder();
}

void Scheduler::Pause(std::int64_t until)
{
    StopReminder();
    m_pausedUntil = until;
}

void Scheduler::Resume()
{
    m_pausedUntil.reset();
}

void Scheduler::SkipGap(std::int64_t fromSecond, std::int64_t toSecond)
{
    if (!Running())
        return;
    const int fromSod = ReferenceSecondOfDay(fromSecond);
    bool lastMissed = false;
    for (int i = 0; i < m_cueCount; ++i) {
        Cue& cue = m_cues[i];
        if (cue.Done)
            continue;
        // The cue's first showing after the last tick, 1 to 86 400 seconds later.
        const std::int64_t ahead
            = ((cue.SecondOfDay - fromSod - 1) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay + 1;
        if (fromSecond + ahead < toSecond) {
            cue.Done = true;
            lastMissed = lastMissed || i == m_cueCount - 1;
        }
    }
    if (lastMissed)
        EndReminder();
}

// The cue that comes next is handed over for its sound to be readied once it is a second or two away.
void Scheduler::PrepareNextCue()
{
    if (!Running())
        return;
    const int now = ReferenceSecondOfDay(m_stepSecond);
    const Cue* next = nullptr;
    int nextAhead = kSecondsPerDay;
    for (int i = 0; i < m_cueCount; ++i) {
        const Cue& cue = m_cues[i];
        const int ahead = ((cue.SecondOfDay - now) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
        if (!cue.Done && ahead > 0 && ahead < nextAhead) {
            next = &cue;
            nextAhead = ahead;
        }
    }
    if (next == nullptr || nextAhead > kPrepareAheadSeconds)
        return;
    const std::int64_t due = m_stepSecond + nextAhead;
    if (m_preparedSecond == due)
        return;
    m_preparedSecond = due;
    m_host.PrepareCue(*next);
}

} // namespace vlm
