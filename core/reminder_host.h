#pragma once

namespace vlm {

struct Cue;

// What the scheduler asks of the form around it. Every call is made on the thread that steps the scheduler, from
// within SchedulerTick, StartImmediateReminder, StopReminder or Pause.
class ReminderHost {
public:
    virtual ~ReminderHost() = default;

    // The window is wanted up (at a cue) or down (the reminder is over). The form applies what is wanted last
    // once the step is done, so one step never shows and hides it in turn.
    virtual void ShowMainWindow(bool show) = 0;
    // Points the day selector at the local weekday and shows that day's hours.
    virtual void SelectToday() = 0;
    // The first cue of a reminder came due; it plays right after.
    virtual void FirstCueDue() = 0;
    // Plays the cue's sound without waiting, cutting off the one still playing.
    virtual void PlayCue(const Cue& cue) = 0;
    // `cue` is the next to play, a second or two from now: its sound may be readied so that it starts at once.
    virtual void PrepareCue(const Cue& cue) = 0;
    // The cue last prepared will not play (its reminder ended another way): its sound is dropped unheard.
    virtual void DropPreparedCue() = 0;
    // Stops the sound that is playing, and any that was prepared.
    virtual void StopSound() = 0;
};

} // namespace vlm
