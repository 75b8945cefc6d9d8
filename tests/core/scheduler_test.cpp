/*
 * Drives the Scheduler one reference second at a time through SchedulerTick and checks, through a
 * RecordingHost that logs every desktop request, what it arms, plays, readies and hides. A
 * scheduled reminder comes from a Thursday-row hour flag equal to 1 and plays a prelude at h:53,
 * then bells at h:55, h+1:00, h+1:05 and h+1:10. An immediate reminder plays four bells, 2 s after
 * its start and then every 5 minutes. The fixture shares one Settings object between the scheduler
 * and the host, so the host's FirstCueDue moves the rotation counter that the next prelude reads.
 * Later tests cover late ticks, clock jumps both ways, a simulated week, and stop, pause, resume
 * and ring-now issued between ticks.
 */
#include "core/scheduler.h"

#include "core/reminder_host.h"
#include "core/rotation.h"
#include "core/settings_store.h"
#include "core/sounds.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vlm {
namespace {

// Records what the scheduler asks of the desktop, with the reference time of each request.
class RecordingHost final : public ReminderHost {
public:
    // One host request: what was asked, and the formatted reference second being stepped when it
    // was asked; equality lets whole logs be compared at once.
    struct Event {
        std::string what;
        std::string time;
        bool operator==(const Event&) const = default;
        // Lets gtest print "time what" in failure messages instead of raw bytes.
        friend void PrintTo(const Event& e, std::ostream* os) { *os << e.time << " " << e.what; }
    };

    // Set by the fixture after construction; Index and Now dereference it, so no host call may
    // come before then.
    const Scheduler* scheduler = nullptr;
    Settings* settings = nullptr;
    // Every request other than prepare and drop, in call order; tests clear it to look only at
    // what one step or action caused.
    std::vector<Event> events;
    // The sounds readied ahead ("prepare <cue> <path>") and dropped unheard ("drop"), apart from the events.
    std::vector<Event> prepared;

    void ShowMainWindow(bool show) override { Record(show ? "show" : "hide"); }
    void SelectToday() override { Record("today"); }
    // As the form does: the rotation moves on with every reminder's first cue.
    void FirstCueDue() override { settings->RotationCounter = rotation::Advanced(settings->RotationCounter); }
    void PlayCue(const Cue& cue) override { Record("play " + std::to_string(Index(cue)) + " " + cue.Path); }
    void PrepareCue(const Cue& cue) override
    {
        prepared.push_back({ "prepare " + std::to_string(Index(cue)) + " " + cue.Path, Now() });
    }
    void DropPreparedCue() override { prepared.push_back({ "drop", Now() }); }
    void StopSound() override { Record("stop"); }

    // Keeps only the "play ..." entries, so tests can check cue order and timing without the show,
    // today and hide entries around them.
    std::vector<Event> Plays() const
    {
        std::vector<Event> plays;
        for (const Event& e : events)
            if (e.what.starts_with("play"))
                plays.push_back(e);
        return plays;
    }

private:
    // Recovers the cue number by pointer difference, which only works if the scheduler passes a
    // reference into its own CueTable rather than a copy.
    int Index(const Cue& cue) const { return static_cast<int>(&cue - scheduler->CueTable().data()); }
    // Stamped with the second the scheduler is stepping, which a late tick may be catching up on.
    std::string Now() const { return FormatReferenceTime(scheduler->StepSecond()); }
    // Every recorded event gets the step second, so a play caught up during a late tick shows the
    // cue's own second, not the tick's.
    void Record(std::string what) { events.push_back({ std::move(what), Now() }); }
};

// The local zone is Beijing's unless a test says otherwise, so the local weekday is the reference one.
class SchedulerTest : public testing::Test {
public:
    // Members are built in declaration order, so m_zone is active before anything else and
    // m_scheduler is built last, after the host, settings and sounds it takes by reference.
    SchedulerTest()
        : m_sounds(test::HostPath("/vlm"))
        , m_scheduler(m_host, m_settings, m_sounds)
    {
        // The host can only get these pointers once both objects exist; the scheduler must not
        // call the host during its own construction.
        m_host.scheduler = &m_scheduler;
        m_host.settings = &m_settings;
    }

    // Ticks every second from `from` to `to` inclusive (reference times).
    void TickThrough(std::int64_t from, std::int64_t to)
    {
        for (std::int64_t s = from; s <= to; ++s)
            Tick(s);
    }
    // Each tick hands over one absolute second; the scheduler itself works out which seconds
    // between ticks still need stepping.
    void Tick(std::int64_t utcSecond) { m_scheduler.SchedulerTick(utcSecond); }
    Settings& Values() { return m_settings; }
    // Expected prelude path for a rotation value; the modulo keeps counters past 27 in range, so
    // 28 gives the same piece as 0.
    std::string Prelude(int rotation) const { return test::HostPath("/vlm/" + std::string(MusicList[rotation % 28])); }

    // Declared first so the zone is in force before Settings, the catalogue and the scheduler are
    // built.
    test::ScopedTimeZone m_zone { "CST-8" };
    Settings m_settings;
    SoundCatalogue m_sounds;
    RecordingHost m_host;
    Scheduler m_scheduler;
};

// 2015-02-12 is a Thursday (day 4).
std::int64_t Thu(int h, int m, int s)
{
    // Reference time for the fixture's Thursday, whose Schedule row is index 4.
    return test::ReferenceSecond(2015, 2, 12, h, m, s);
}
std::int64_t Fri(int h, int m, int s)
{
    return test::ReferenceSecond(2015, 2, 13, h, m, s);
}

// The full life of one scheduled hour: arming, five cues with window requests, hiding, and one
// rotation step.
TEST_F(SchedulerTest, ScheduledReminderFromArmingToEnd)
{
    Values().Schedule[4][14] = 1;
    Values().RotationCounter = 3;
    // Ticks stop one second short of 14:04:59, the first trigger the scheduler reacts to after
    // 14:00.
    TickThrough(Thu(14, 0, 0), Thu(14, 4, 58));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
    Tick(Thu(14, 4, 59));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Scheduled);
    // Armed on the 14:04:59 trigger with CurrentCue 3 and five cues, yet the log below still
    // starts with the prelude at 14:53.
    EXPECT_EQ(m_scheduler.CurrentCue(), 3);
    EXPECT_EQ(m_scheduler.CueCount(), 5);
    // Arming only asks for the today view; nothing is shown or played until the first cue's
    // second.
    EXPECT_EQ(m_host.events, (std::vector<RecordingHost::Event> { { "today", "2015-02-12 14:04:59" } }));

    m_host.events.clear();
    // Each cue shows the window, selects today and plays, in that order; the hide comes at the
    // last cue's own second, 15:10:00.
    TickThrough(Thu(14, 5, 0), Thu(15, 30, 0));
    using E = RecordingHost::Event;
    const std::vector<E> expected {
        { "show", "2015-02-12 14:53:00" },
        { "today", "2015-02-12 14:53:00" },
        { "play 0 " + Prelude(3), "2015-02-12 14:53:00" },
        { "show", "2015-02-12 14:55:00" },
        { "today", "2015-02-12 14:55:00" },
        { "play 1 " + test::HostPath("/vlm/bell1.wav"), "2015-02-12 14:55:00" },
        { "show", "2015-02-12 15:00:00" },
        { "today", "2015-02-12 15:00:00" },
        { "play 2 " + test::HostPath("/vlm/bell1.wav"), "2015-02-12 15:00:00" },
        { "show", "2015-02-12 15:05:00" },
        { "today", "2015-02-12 15:05:00" },
        { "play 3 " + test::HostPath("/vlm/bell1.wav"), "2015-02-12 15:05:00" },
        { "show", "2015-02-12 15:10:00" },
        { "today", "2015-02-12 15:10:00" },
        { "play 4 " + test::HostPath("/vlm/bell1.wav"), "2015-02-12 15:10:00" },
        { "hide", "2015-02-12 15:10:00" },
    };
    EXPECT_EQ(m_host.events, expected);
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);

    // Cue 0 advanced the rotation.
    EXPECT_EQ(Values().RotationCounter, 4);
}

// One arming scenario: the Thursday hours flagged, where ticking starts, the expected arming
// second and cue, and the cue numbers that play afterwards.
struct ArmingCase {
    const char* name;
    std::vector<int> hours;
    std::int64_t start;
    std::int64_t armsAt;
    int currentCue;
    std::vector<int> cuesPlayed;
};

class SchedulerArming : public SchedulerTest, public testing::WithParamInterface<ArmingCase> { };

TEST_P(SchedulerArming, ArmsAtTheFirstTriggerThatFindsItIdle)
{
    SchedulerArming& f = *this;
    const ArmingCase& c = GetParam();
    for (const int h : c.hours)
        f.Values().Schedule[4][h] = 1;
    // Runs up to the second before the expected arming, so the next tick alone must change the
    // mode.
    f.TickThrough(c.start, c.armsAt - 1);
    f.m_host.events.clear();
    f.Tick(c.armsAt);
    ASSERT_EQ(f.m_scheduler.Mode(), ReminderMode::Scheduled);
    EXPECT_EQ(f.m_scheduler.CurrentCue(), c.currentCue);
    // Whichever trigger armed it, cue 0 of the table is the ticked hour's 14:53, so the table
    // always covers the whole hour.
    EXPECT_EQ(f.m_scheduler.CueTable()[0].SecondOfDay, 14 * 3600 + 53 * 60);

    f.m_host.events.clear();
    // Read after arming, because arming itself leaves the counter alone; only a played cue 0 moves
    // it.
    const int rotationAtArming = f.Values().RotationCounter;
    f.TickThrough(c.armsAt + 1, Thu(15, 30, 0));
    std::vector<int> played;
    for (const auto& e : f.m_host.Plays())
        played.push_back(e.what[5] - '0');
    EXPECT_EQ(played, c.cuesPlayed);
    // The rotation must move by exactly one when the prelude played after arming, and not at all
    // when arming came too late for it; front() relies on every case playing something.
    EXPECT_EQ(f.Values().RotationCounter - rotationAtArming, played.front() == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerArming,
    testing::Values(
        // Hour 13's reminder holds the scheduler until 14:10:00, so hour 14 arms at 14:52:59.
        ArmingCase { "AfterPreviousHour", { 13, 14 }, Thu(13, 0, 0), Thu(14, 52, 59), 0, { 0, 1, 2, 3, 4 } },
        ArmingCase { "StartedMidHour", { 14 }, Thu(14, 20, 0), Thu(14, 52, 59), 0, { 0, 1, 2, 3, 4 } },
        ArmingCase { "StartedAt1454", { 14 }, Thu(14, 54, 0), Thu(14, 54, 59), 1, { 1, 2, 3, 4 } },
        // Started at 14:56: the prelude and first bell are past and never play; the rotation stays.
        ArmingCase { "StartedAt1456", { 14 }, Thu(14, 56, 0), Thu(14, 59, 59), 2, { 2, 3, 4 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Hour 14's reminder runs until 15:10, so hour 15 can only arm on its own 15:52:59 trigger; the
// five plays counted then are hour 14's alone.
TEST_F(SchedulerTest, ConsecutiveHoursDoNotOverlap)
{
    Values().Schedule[4][14] = 1;
    Values().Schedule[4][15] = 1;
    TickThrough(Thu(14, 0, 0), Thu(15, 52, 58));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
    Tick(Thu(15, 52, 59));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Scheduled);
    EXPECT_EQ(m_scheduler.CueTable()[0].SecondOfDay, 15 * 3600 + 53 * 60);
    EXPECT_EQ(m_host.Plays().size(), 5u);
}

// A 23:00 reminder on Thursday finishes its last three cues on Friday, although Friday's row has
// no flags.
TEST_F(SchedulerTest, LateHourRingsPastMidnight)
{
    Values().Schedule[4][23] = 1;
    TickThrough(Thu(23, 50, 0), Fri(0, 20, 0));
    std::vector<std::string> times;
    for (const auto& e : m_host.Plays())
        times.push_back(e.time);
    EXPECT_EQ(times,
        (std::vector<std::string> { "2015-02-12 23:53:00", "2015-02-12 23:55:00", "2015-02-13 00:00:00",
            "2015-02-13 00:05:00", "2015-02-13 00:10:00" }));
}

// Flag values of 2 and -1 never arm, so the host is never called at all.
TEST_F(SchedulerTest, OnlyAFlagOfExactlyOneArms)
{
    Values().Schedule[4][14] = 2;
    Values().Schedule[4][15] = -1;
    TickThrough(Thu(14, 0, 0), Thu(16, 30, 0));
    EXPECT_TRUE(m_host.events.empty());
}

// The zone override puts the local calendar on Sunday while the hour used is the reference 9; the
// test passes only if Sunday's row 0 is read and not Monday's row 1.
TEST_F(SchedulerTest, WeekdayComesFromTheLocalCalendar)
{
    // Sunday 20:30 in New York is Monday 09:30 in Beijing: Sunday's row, hour 9.
    test::ScopedTimeZone zone("EST5");
    Values().Schedule[0][9] = 1;
    Values().Schedule[1][9] = 0;
    const std::int64_t sunday2030 = test::UtcSecond(2015, 2, 16, 1, 30, 0);
    ASSERT_EQ(ClockReading::At(sunday2030).ClockHour, 9);
    // The 23-minute range takes in 09:52:59 reference time, the arming trigger for hour 9.
    TickThrough(sunday2030, sunday2030 + 23 * 60);
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Scheduled);
    EXPECT_EQ(m_scheduler.CueTable()[0].SecondOfDay, 9 * 3600 + 53 * 60);
}

// Changes made after arming, clearing the hour and choosing another bell, must not reach the cue
// table already built.
TEST_F(SchedulerTest, ArmedReminderKeepsItsPathsAndHours)
{
    Values().Schedule[4][14] = 1;
    TickThrough(Thu(14, 0, 0), Thu(14, 52, 59));
    ASSERT_EQ(m_scheduler.Mode(), ReminderMode::Scheduled);
    // Clearing the flag after arming must not end the reminder.
    Values().Schedule[4][14] = 0;
    Values().BellChoice = 1;
    TickThrough(Thu(14, 53, 0), Thu(15, 11, 0));
    const auto plays = m_host.Plays();
    ASSERT_EQ(plays.size(), 5u);
    // The last cue keeps the bell path chosen when the reminder armed.
    EXPECT_EQ(plays[4].what, "play 4 " + test::HostPath("/vlm/bell1.wav"));
}

// An immediate reminder at 23:59:00 puts its first cue at second 86342 (23:59:02) and wraps the
// next three past midnight to 242, 542 and 842.
TEST_F(SchedulerTest, ImmediateReminderWrapsPastMidnight)
{
    Values().BellChoice = 1;
    m_scheduler.StartImmediateReminder(Thu(23, 59, 0));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Immediate);
    EXPECT_EQ(m_scheduler.CueCount(), 4);
    std::vector<int> targets;
    for (int i = 0; i < 4; ++i)
        targets.push_back(m_scheduler.CueTable()[i].SecondOfDay);
    EXPECT_EQ(targets, (std::vector<int> { 86342, 242, 542, 842 }));

    m_host.events.clear();
    TickThrough(Thu(23, 59, 0), Fri(0, 20, 0));
    using E = RecordingHost::Event;
    // Unlike a scheduled reminder, each cue plays first and then shows the window, and there is no
    // today request.
    const std::vector<E> expected {
        { "play 0 " + test::HostPath("/vlm/bell3.wav"), "2015-02-12 23:59:02" },
        { "show", "2015-02-12 23:59:02" },
        { "play 1 " + test::HostPath("/vlm/bell3.wav"), "2015-02-13 00:04:02" },
        { "show", "2015-02-13 00:04:02" },
        { "play 2 " + test::HostPath("/vlm/bell3.wav"), "2015-02-13 00:09:02" },
        { "show", "2015-02-13 00:09:02" },
        { "play 3 " + test::HostPath("/vlm/bell3.wav"), "2015-02-13 00:14:02" },
        { "hide", "2015-02-13 00:14:02" },
    };
    EXPECT_EQ(m_host.events, expected);
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
    EXPECT_EQ(Values().RotationCounter, 1) << "cue 0 of an immediate reminder advances the rotation too";
}

// Ringing now in the middle of a scheduled reminder stops its sound first, and the scheduled bells
// from 15:00 on never play; only the immediate cues at 14:56:02 plus multiples of 5 minutes
// remain.
TEST_F(SchedulerTest, ButtonAbandonsARunningReminder)
{
    Values().Schedule[4][14] = 1;
    TickThrough(Thu(14, 0, 0), Thu(14, 56, 0));
    m_host.events.clear();
    m_scheduler.StartImmediateReminder(Thu(14, 56, 0));
    EXPECT_EQ(m_host.events.front().what, "stop");
    TickThrough(Thu(14, 56, 1), Thu(15, 30, 0));
    std::vector<std::string> times;
    for (const auto& e : m_host.Plays())
        times.push_back(e.time.substr(11));
    EXPECT_EQ(times, (std::vector<std::string> { "14:56:02", "15:01:02", "15:06:02", "15:11:02" }));
}

// Two reminders starting from counter 27: the first prelude is piece 27 and the second is piece 0,
// because Prelude(28) gives piece 0; the counter itself is not wrapped and ends at 29.
TEST_F(SchedulerTest, RotationWrapsToTheFirstPiece)
{
    Values().Schedule[4][14] = 1;
    Values().Schedule[4][16] = 1;
    Values().RotationCounter = 27;
    TickThrough(Thu(14, 0, 0), Thu(17, 11, 0));
    const auto plays = m_host.Plays();
    ASSERT_EQ(plays.size(), 10u);
    EXPECT_EQ(plays[0].what, "play 0 " + Prelude(27));
    EXPECT_EQ(plays[5].what, "play 0 " + Prelude(0));
    EXPECT_EQ(Values().RotationCounter, 29);
}

// Nothing ticks between 14:52:50 and 14:53:30, yet the arming and the prelude still happen,
// stamped with their own seconds, inside the second call.
TEST_F(SchedulerTest, LateTickCatchesUpEverySecond)
{
    Values().Schedule[4][14] = 1;
    Tick(Thu(14, 52, 50));
    Tick(Thu(14, 53, 30)); // 40 s late: the trigger at 52:59 and the prelude at 53:00 are stepped
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Scheduled);
    ASSERT_EQ(m_host.Plays().size(), 1u);
    EXPECT_EQ(m_host.Plays()[0].what.substr(0, 6), "play 0");
}

// A gap of about nine minutes is treated as a jump: the skipped cues are marked missed instead of
// rung together on wake-up, but the reminder goes on to its remaining cues.
TEST_F(SchedulerTest, JumpForwardMarksGapCuesMissed)
{
    Values().Schedule[4][14] = 1;
    TickThrough(Thu(14, 50, 0), Thu(14, 53, 10));
    m_host.events.clear();
    // A suspend from 14:53:10 to 15:02:00: the bells at 14:55 and 15:00 are not rung late.
    Tick(Thu(15, 2, 0));
    // The jump itself produces no host calls, not even a late play.
    EXPECT_TRUE(m_host.events.empty());
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Scheduled);
    TickThrough(Thu(15, 2, 1), Thu(15, 11, 0));
    std::vector<std::string> times;
    for (const auto& e : m_host.Plays())
        times.push_back(e.time.substr(11));
    EXPECT_EQ(times, (std::vector<std::string> { "15:05:00", "15:10:00" }));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
}

// An immediate reminder jumped over entirely ends with just a hide, stamped with the tick's
// second.
TEST_F(SchedulerTest, JumpPastTheLastCueEndsTheReminder)
{
    Values().Schedule[4][14] = 1;
    m_scheduler.StartImmediateReminder(Thu(9, 0, 0));
    TickThrough(Thu(9, 0, 0), Thu(9, 0, 10));
    m_host.events.clear();
    Tick(Thu(14, 40, 0));
    EXPECT_EQ(m_host.events, (std::vector<RecordingHost::Event> { { "hide", "2015-02-12 14:40:00" } }));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
    // Idle again, so the next reminder arms as usual.
    TickThrough(Thu(14, 40, 1), Thu(15, 11, 0));
    EXPECT_EQ(m_host.Plays().size(), 5u);
}

// A small step back, as time synchronisation makes, keeps the running reminder.
TEST_F(SchedulerTest, ClockGoingBackWithinAMinuteReplaysNothing)
{
    // By 14:53:05 only the prelude has played; the two backward ticks below must not play it
    // again.
    Values().Schedule[4][14] = 1;
    TickThrough(Thu(14, 50, 0), Thu(14, 53, 5));
    ASSERT_EQ(m_host.Plays().size(), 1u);
    Tick(Thu(14, 52, 6));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Scheduled);
    Tick(Thu(14, 52, 1));
    EXPECT_EQ(m_host.Plays().size(), 1u);
    TickThrough(Thu(14, 52, 2), Thu(15, 11, 0));
    EXPECT_EQ(m_host.Plays().size(), 5u) << "the prelude, already done, is not played again";
}

// The clock set back an hour after the 15:00 bell: the old reminder must not stay armed (window up, waiting for
// 15:05 of the previous hour's plan) while the 14:00 hour's bells come round again.
TEST_F(SchedulerTest, ClockSetBackAnHourEndsTheReminderAndRearms)
{
    // Ticking to 15:00:30 covers the prelude and two bells.
    Values().Schedule[4][14] = 1;
    TickThrough(Thu(14, 50, 0), Thu(15, 0, 30));
    ASSERT_EQ(m_host.Plays().size(), 3u);
    m_host.events.clear();

    // One hour back lands before the running plan's own hour, so the reminder ends here instead of
    // waiting for cues whose seconds now lie in the future.
    Tick(Thu(14, 0, 30));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
    ASSERT_FALSE(m_host.events.empty());
    EXPECT_EQ(m_host.events.front(), (RecordingHost::Event { "hide", "2015-02-12 14:00:30" }));

    // Back in idle mode, hour 14 arms again at 14:52:59 and plays its whole reminder from the
    // prelude.
    TickThrough(Thu(14, 0, 31), Thu(15, 11, 0));
    std::vector<std::string> times;
    for (const auto& e : m_host.Plays())
        times.push_back(e.time.substr(11) + " " + e.what.substr(0, 6));
    EXPECT_EQ(times,
        (std::vector<std::string> {
            "14:53:00 play 0", "14:55:00 play 1", "15:00:00 play 2", "15:05:00 play 3", "15:10:00 play 4" }));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
}

// A week of seconds: every armed reminder plays each cue once, at its second, and nothing else sounds.
class SchedulerWeek : public SchedulerTest, public testing::WithParamInterface<bool> { };

// Runs a week twice, with every second ticked and with irregular gaps, and requires exactly the
// expected plays in order.
TEST_P(SchedulerWeek, EveryCueOnceAtItsSecond)
{
    const bool irregularTicks = GetParam();
    // Weekday and hour pairs, weekday counted from Sunday as 0; Sunday 14 and 15 are back to back,
    // and Saturday 23 runs past the end of the week.
    const std::vector<std::pair<int, int>> ticked { { 0, 0 }, { 0, 14 }, { 0, 15 }, { 1, 7 }, { 3, 12 }, { 5, 9 },
        { 6, 23 } };
    for (const auto& [d, h] : ticked)
        Values().Schedule[d][h] = 1;
    // Tuesday's unticked hours become 2, which must never arm, alongside the 1 flags elsewhere.
    for (int h = 0; h < 24; ++h)
        if (Values().Schedule[2][h] == 0)
            Values().Schedule[2][h] = 2; // Tuesday: shown ticked, never armed

    // Sunday 2015-02-15 00:00:00 to the next Sunday 00:30:00.
    const std::int64_t begin = test::ReferenceSecond(2015, 2, 15, 0, 0, 0);
    const std::int64_t end = test::ReferenceSecond(2015, 2, 22, 0, 30, 0);

    std::vector<std::string> expected;
    // Expected prelude index; the counter starts at 0 and each reminder's cue 0 adds one.
    int rotation = 0;
    for (const auto& [d, h] : ticked) {
        const std::int64_t base = test::ReferenceSecond(2015, 2, 15 + d, h, 0, 0);
        // Offsets from the hour: 3180 s is h:53, 3300 s is h:55, and 3600, 3900 and 4200 s are the
        // next hour's :00, :05 and :10.
        const std::int64_t offsets[5] { 53 * 60, 55 * 60, 3600, 3900, 4200 };
        for (int i = 0; i < 5; ++i)
            expected.push_back(FormatReferenceTime(base + offsets[i]) + " play " + std::to_string(i) + " "
                + (i == 0 ? Prelude(rotation) : test::HostPath("/vlm/bell1.wav")));
        ++rotation;
    }

    // A fixed seed keeps the irregular gaps the same on every run.
    std::mt19937 random(20150212);
    std::uniform_real_distribution<double> gap(1.0, 1.3);
    // Steps of 1.0 to 1.3 s, truncated, never repeat a second but sometimes skip one, so catch-up
    // stepping is exercised all week.
    for (double t = static_cast<double>(begin); t < static_cast<double>(end); t += irregularTicks ? gap(random) : 1.0)
        Tick(static_cast<std::int64_t>(t));

    std::vector<std::string> played;
    for (const auto& e : m_host.Plays())
        played.push_back(e.time + " " + e.what);
    EXPECT_EQ(played, expected);
    // Seven reminders, seven rotation steps.
    EXPECT_EQ(Values().RotationCounter, static_cast<int>(ticked.size()));
}

INSTANTIATE_TEST_SUITE_P(Ticks, SchedulerWeek, testing::Values(false, true),
    [](const auto& info) { return info.param ? "Irregular" : "EverySecond"; });

// Each cue's sound is readied a second or two before it falls, and one the reminder won't reach is dropped.
TEST_F(SchedulerTest, EachCueIsPreparedAheadOfItsSecond)
{
    // Readying is logged apart from plays, so this checks timing alone: cue 0 at the 14:52:59
    // arming second, later cues 2 s before they fall.
    Values().Schedule[4][14] = 1;
    TickThrough(Thu(14, 50, 0), Thu(15, 30, 0));
    const std::string bell = test::HostPath("/vlm/bell1.wav");
    using E = RecordingHost::Event;
    EXPECT_EQ(m_host.prepared,
        (std::vector<E> { { "prepare 0 " + Prelude(0), "2015-02-12 14:52:59" },
            { "prepare 1 " + bell, "2015-02-12 14:54:58" }, { "prepare 2 " + bell, "2015-02-12 14:59:58" },
            { "prepare 3 " + bell, "2015-02-12 15:04:58" }, { "prepare 4 " + bell, "2015-02-12 15:09:58" } }));

    m_host.prepared.clear();
    m_scheduler.StartImmediateReminder(Thu(16, 0, 0));
    // The immediate reminder readies its first cue at its start second, two seconds before that
    // cue plays.
    EXPECT_EQ(m_host.prepared, (std::vector<E> { { "prepare 0 " + bell, "2015-02-12 16:00:00" } }));
    // A suspend past the last cue, with the next one prepared: it is dropped unheard.
    TickThrough(Thu(16, 0, 1), Thu(16, 15, 0));
    m_host.prepared.clear();
    Tick(Thu(17, 0, 0));
    // The jump past the last cue drops that readied sound instead of playing it, and the reminder
    // ends.
    EXPECT_EQ(m_host.prepared, (std::vector<E> { { "drop", "2015-02-12 17:00:00" } }));
    EXPECT_EQ(m_scheduler.Mode(), ReminderMode::Idle);
}

// What the user does during the day through the tray menu, at a reference time: stop the running reminder,
// pause for some hours, end the pause, ring now.
struct UserAction {
    // Reference second at which the action is applied, right after that second's tick.
    std::int64_t at;
    enum { Stop, Pause, Resume, RingNow } what;
    // Pause length in hours; only Pause reads it.
    int hours = 0;
};

struct ControlCase {
    const char* name;
    std::vector<int> hours; // ticked on Thursday
    std::int64_t from;
    std::int64_t to;
    std::vector<UserAction> actions;
    // Expected plays, the time of day followed by the cue digit.
    std::vector<std::string> played; // "HH:MM:SS cue"
};

// Lets gtest print a case by its name.
void PrintTo(const ControlCase& c, std::ostream* out)
{
    *out << c.name;
}

class SchedulerControls : public SchedulerTest, public testing::WithParamInterface<ControlCase> { };

TEST_P(SchedulerControls, PlayOnlyWhatTheUserLeftToPlay)
{
    const ControlCase& c = GetParam();
    for (const int h : c.hours)
        Values().Schedule[4][h] = 1;
    std::vector<std::string> played;
    // Moves the plays logged so far into the running list and clears the log, so the checks after
    // an action see only what that action caused.
    const auto takePlays = [&] {
        for (const auto& e : m_host.Plays())
            played.push_back(e.time.substr(11) + " " + e.what.substr(5, 1));
        m_host.events.clear();
    };
    std::size_t next = 0;
    // Each second is ticked first, then every action due at that second is applied in list order.
    for (std::int64_t s = c.from; s <= c.to; ++s) {
        Tick(s);
        for (; next < c.actions.size() && c.actions[next].at == s; ++next) {
            const UserAction& action = c.actions[next];
            const int rotation = Values().RotationCounter;
            takePlays();
            switch (action.what) {
            case UserAction::Stop:
                m_scheduler.StopReminder();
                EXPECT_FALSE(m_scheduler.Running());
                break;
            case UserAction::Pause:
                // Pause takes an absolute reference second, here the current one plus the hours.
                m_scheduler.Pause(s + action.hours * 3600);
                EXPECT_EQ(m_scheduler.PausedUntil(), s + action.hours * 3600);
                break;
            case UserAction::Resume:
                m_scheduler.Resume();
                break;
            case UserAction::RingNow:
                m_scheduler.StartImmediateReminder(s);
                break;
            }
            // No control moves the rotation; even ring-now does not, because its cue 0 plays only
            // two seconds later.
            EXPECT_EQ(Values().RotationCounter, rotation) << "the rotation stays as it was";
            if (action.what == UserAction::Stop || action.what == UserAction::Pause) {
                // Whatever was running: the sound stops and the window goes.
                const bool wasRunning = !m_host.events.empty();
                if (wasRunning) {
                    EXPECT_EQ(m_host.events,
                        (std::vector<RecordingHost::Event> {
                            { "stop", FormatReferenceTime(s) }, { "hide", FormatReferenceTime(s) } }));
                }
            }
        }
    }
    // Collects the plays after the last action, including any that follow a pause or a ring-now.
    takePlays();
    EXPECT_EQ(played, c.played);
    // Every case ends its pause, by expiry or by Resume, before its last tick.
    EXPECT_FALSE(m_scheduler.PausedUntil().has_value()) << "every pause has ended by the end of the day";
}

// Each case names one control scenario and lists every cue that may sound across the day.
INSTANTIATE_TEST_SUITE_P(Cases, SchedulerControls,
    testing::Values(
        // Stopped while armed, before anything played: the hour's later triggers don't arm it again, the next
        // ticked hour rings as usual.
        ControlCase { "StopBeforeThePrelude", { 14, 15 }, Thu(14, 0, 0), Thu(16, 30, 0),
            { { Thu(14, 30, 0), UserAction::Stop } },
            { "15:53:00 0", "15:55:00 1", "16:00:00 2", "16:05:00 3", "16:10:00 4" } },
        ControlCase { "StopAfterThePrelude", { 14 }, Thu(14, 0, 0), Thu(15, 30, 0),
            { { Thu(14, 53, 10), UserAction::Stop } }, { "14:53:00 0" } },
        ControlCase { "StopAfterTheFirstBell", { 14 }, Thu(14, 0, 0), Thu(15, 30, 0),
            { { Thu(14, 55, 10), UserAction::Stop } }, { "14:53:00 0", "14:55:00 1" } },
        ControlCase { "StopAfterTheSecondBell", { 14 }, Thu(14, 0, 0), Thu(15, 30, 0),
            { { Thu(15, 0, 10), UserAction::Stop } }, { "14:53:00 0", "14:55:00 1", "15:00:00 2" } },
        ControlCase { "StopBeforeTheLastBell", { 14, 15 }, Thu(14, 0, 0), Thu(15, 30, 0),
            { { Thu(15, 9, 59), UserAction::Stop } }, { "14:53:00 0", "14:55:00 1", "15:00:00 2", "15:05:00 3" } },
        // Its stop ends an immediate reminder; the hour's scheduled reminder still arms afterwards.
        ControlCase { "StopRingNow", { 14 }, Thu(14, 0, 0), Thu(15, 30, 0),
            { { Thu(14, 0, 0), UserAction::RingNow }, { Thu(14, 6, 0), UserAction::Stop } },
            { "14:00:02 0", "14:05:02 1", "14:53:00 0", "14:55:00 1", "15:00:00 2", "15:05:00 3", "15:10:00 4" } },
        // Paused at 13:30 for an hour, across hour 14's first triggers: hour 13's reminder stops, and hour 14 arms
        // at the first trigger after 14:30 and rings from its prelude.
        ControlCase { "PauseAcrossAnHour", { 13, 14 }, Thu(13, 0, 0), Thu(15, 30, 0),
            { { Thu(13, 30, 0), UserAction::Pause, 1 } },
            { "14:53:00 0", "14:55:00 1", "15:00:00 2", "15:05:00 3", "15:10:00 4" } },
        // A pause that ends at 14:54: the prelude's trigger is past, the first bell's arms the reminder.
        ControlCase { "PauseEndsBeforeTheFirstBell", { 14 }, Thu(13, 50, 0), Thu(15, 30, 0),
            { { Thu(13, 54, 0), UserAction::Pause, 1 } }, { "14:55:00 1", "15:00:00 2", "15:05:00 3", "15:10:00 4" } },
        ControlCase { "ResumeEndsThePauseAtOnce", { 14 }, Thu(14, 0, 0), Thu(15, 30, 0),
            { { Thu(14, 1, 0), UserAction::Pause, 4 }, { Thu(14, 30, 0), UserAction::Resume } },
            { "14:53:00 0", "14:55:00 1", "15:00:00 2", "15:05:00 3", "15:10:00 4" } },
        ControlCase { "RingNowWhilePaused", { 14 }, Thu(14, 0, 0), Thu(16, 30, 0),
            { { Thu(14, 1, 0), UserAction::Pause, 2 }, { Thu(14, 10, 0), UserAction::RingNow } },
            { "14:10:02 0", "14:15:02 1", "14:20:02 2", "14:25:02 3" } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vlm
