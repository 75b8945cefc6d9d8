#include "core/main_form.h"

#include "core/autostart_store.h"
#include "core/legacy_cleanup.h"
#include "core/rotation.h"
#include "core/sound_output.h"
#include "core/system.h"
#include "core/window_definition.h"

namespace vlm {

namespace {

// Ticks are aimed this far past each full second, so the reading is already the new second.
constexpr int kTickMarginMs = 3;
constexpr int kFirstTickMs = 1000;

// Sets a flag for the life of a scope.
class Raised {
public:
    explicit Raised(bool& flag)
        : m_flag(flag)
        , m_before(flag)
    {
        m_flag = true;
    }
    ~Raised() { m_flag = m_before; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

} // namespace

SettingsLayout BuiltSettingsLayout()
{
#ifdef VLM_SYSTEM_LAYOUT
    return SettingsLayout::System;
#else
    return SettingsLayout::Portable;
#endif
}

MainForm::MainForm(MainView& view, FormServices services)
    : m_view(view)
    , m_services(std::move(services))
    , m_clock(*m_services.Time)
    , m_scheduler(*this, m_settings.Values(), m_sounds)
{
    if (!m_services.DeleteLegacyFiles)
        m_services.DeleteLegacyFiles = [] { return DeleteLegacyFiles(); };
    if (m_services.Player)
        m_services.Player->SetFailureHandler([this](const std::string& error) { SoundFailed(error); });
}

MainForm::~MainForm()
{
    if (m_services.Player)
        m_services.Player->SetFailureHandler({});
}

void MainForm::FormCreate(const std::string& executablePath)
{
    const std::string userFolder = m_services.UserFolder ? *m_services.UserFolder : sys::UserFolder();
    m_sounds = SoundCatalogue(ProgramDirOf(executablePath), userFolder);
    const SettingsPlaces places
        = SettingsPlacesFor(m_services.Layout.value_or(BuiltSettingsLayout()), m_sounds.ProgramDir(), userFolder);
    m_settings.SetPlaces(places);
    if (m_services.Files)
        m_settings.SetFiles(*m_services.Files);
    m_settings.SetLog([this](const std::string& text) { m_view.Log(LogTopic::Settings, text); });
    sys::ChangeDirectory(m_sounds.ProgramDir());
    // A save killed half-way in an earlier run left its temporary copy; nothing else will ever remove it.
    for (const std::string& place : { places.ProgramFile, places.UserFile })
        if (!place.empty())
            sys::RemoveStaleTemporaries(place);

    const Raised creating(m_creating);
    // The tick runs from here on, whatever the rest of start-up shows or fails at.
    m_trayAvailable = m_view.TrayAvailable();
    m_view.StartTimer(kFirstTickMs);
    UpdateClock();
    UpdateTrayState();

    if (m_settings.Load() != sys::ReadStatus::Read) {
        m_view.Log(LogTopic::Settings, "cannot read " + m_settings.Path());
        ShowMessage(kLoadErrorText);
    }
    ApplySettingsToControls();
    SelectToday();

    if (m_settings.Values().AutostartFlag)
        RegisterAutostart();
}

void MainForm::ApplySettingsToControls()
{
    const vlm::Settings& values = m_settings.Values();
    m_view.SetBellChoice(values.BellChoice);
    m_view.SetAutostartChecked(values.AutostartFlag);
}

void MainForm::RetryUnreadSettings()
{
    if (!m_settings.Unread())
        return;
    const bool autostartBefore = m_settings.Values().AutostartFlag;
    if (!m_settings.RetryLoad())
        return;
    ApplySettingsToControls();
    SelectToday();
    // The start registered the defaults' autostart; the user's own choice wins.
    if (m_settings.Values().AutostartFlag == autostartBefore)
        return;
    if (m_settings.Values().AutostartFlag)
        RegisterAutostart();
    else
        UnregisterAutostart();
}

void MainForm::RegisterAutostart()
{
    if (!m_services.Autostart)
        return;
    const std::string error = m_services.Autostart->RegisterAutostart(ProgramDir());
    // A place that can't be opened is not the user's concern, but the log says what became of the entry.
    if (m_services.Autostart->IsRegistered(ProgramDir()))
        m_view.Log(LogTopic::Autostart, "registered " + ProgramDir());
    else
        m_view.Log(LogTopic::Autostart,
            "not registered, the entry was not written: " + ProgramDir() + (error.empty() ? "" : ": " + error));
    if (!error.empty())
        ShowMessage(error);
}

void MainForm::UnregisterAutostart()
{
    if (!m_services.Autostart)
        return;
    m_services.Autostart->UnregisterAutostart(ProgramDir());
    m_view.Log(LogTopic::Autostart,
        m_services.Autostart->IsRegistered(ProgramDir())
            ? "not unregistered, the entry was not removed: " + ProgramDir()
            : "unregistered " + ProgramDir());
}

void MainForm::UpdateClock()
{
    m_clock.UpdateClock();
    m_view.SetClockText(m_clock.Text());
}

void MainForm::Timer1Timer()
{
    const Raised inTick(m_inTick);
    m_view.StopTimer();
    // Whether this second does more than read the clock and step an idle scheduler.
    bool worked = !m_firstTickDone || m_settings.Unread();
    if (!m_firstTickDone) {
        m_firstTickDone = true;
        // A start-up box still open hides the window from a user who has yet to see it: it is back once the box
        // is closed (MessageClosed).
        HideMainWindow();
        for (const std::string& removed : m_services.DeleteLegacyFiles())
            m_view.Log(LogTopic::Cleanup, "removed " + removed);
    }
    RetryUnreadSettings();

    UpdateClock();
    const auto intoSecond = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_clock.LastNow().time_since_epoch() % std::chrono::seconds(1));
    m_view.Log(LogTopic::Tick, "tick " + m_clock.Text() + " late " + std::to_string(intoSecond.count()) + " ms");

    const ReminderMode before = m_scheduler.Mode();
    m_scheduler.SchedulerTick(m_clock.UtcSecond());
    if (m_scheduler.Mode() != before)
        m_view.Log(LogTopic::Scheduler,
            "mode " + std::to_string(int(before)) + " -> " + std::to_string(int(m_scheduler.Mode())) + " current cue "
                + std::to_string(m_scheduler.CurrentCue()));
    worked = worked || before != ReminderMode::Idle || m_scheduler.Mode() != ReminderMode::Idle;
    ApplyReminderWindow();
    worked = UpdateTrayState() || worked;
    // After the second's work: asking a tray reached over D-Bus takes a round trip that a cue must not wait for.
    worked = CheckTrayAvailability() || worked;

    // An idle second is over within microseconds of its reading, so that reading tells when the next second
    // starts; after real work (a cue, the window, a file) the clock is read again.
    m_view.StartTimer(NextTickDelay(worked ? m_services.Time->Now() : m_clock.LastNow()));
}

void MainForm::ShowMessage(const std::string& text, BoxRole role)
{
    m_view.Log(LogTopic::Window, "message " + text);
    if (role == BoxRole::Ordinary && m_creating)
        role = BoxRole::StartUp;
    const auto [open, opened] = m_boxes.try_emplace(text, role);
    if (!opened) {
        if (role == BoxRole::Farewell)
            open->second = role;
        m_view.RaiseMessage(text, !m_inTick);
        return;
    }
    m_view.OpenMessage(text);
}

void MainForm::MessageClosed(const std::string& text)
{
    const auto closed = m_boxes.find(text);
    if (closed == m_boxes.end())
        return;
    const BoxRole role = closed->second;
    m_boxes.erase(closed);
    if (role == BoxRole::Farewell) {
        m_view.EndProgram();
        return;
    }
    // Start-up opens no box after the first tick, so the last one closed after it is the one the window waited for.
    if (role != BoxRole::StartUp || !m_firstTickDone)
        return;
    for (const auto& [other, otherRole] : m_boxes)
        if (otherRole == BoxRole::StartUp)
            return;
    m_view.Log(LogTopic::Window, "start-up message closed");
    ShowWindow(true);
}

int MainForm::NextTickDelay(std::chrono::system_clock::time_point now)
{
    const auto intoSecond = std::chrono::duration_cast<std::chrono::milliseconds>(
        now.time_since_epoch() - std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()));
    return static_cast<int>(1000 - intoSecond.count()) + kTickMarginMs;
}

// A window the user asks for takes the keyboard; one a reminder brings up leaves it with whatever the user is
// typing into. Boxes belong above the window either way.
void MainForm::ShowWindow(bool activate)
{
    m_view.Log(LogTopic::Window, activate ? "show" : "show without the keyboard");
    m_view.ShowWindow(activate);
    for (const auto& [text, role] : m_boxes)
        m_view.RaiseMessage(text, activate);
}

// Without a notification area a hidden window could never be brought back, so it goes to the taskbar instead.
void MainForm::HideMainWindow()
{
    m_view.Log(LogTopic::Window, "hide");
    if (m_trayAvailable)
        m_view.HideWindow();
    else
        m_view.MinimizeWindow();
}

void MainForm::ShowMainWindow(bool show)
{
    m_reminderWindow = show;
}

void MainForm::ApplyReminderWindow()
{
    if (!m_reminderWindow)
        return;
    const bool show = *m_reminderWindow;
    m_reminderWindow.reset();
    if (show)
        ShowWindow(false);
    else
        HideMainWindow();
}

bool MainForm::UpdateTrayState()
{
    const std::optional<std::int64_t>& pausedUntil = m_scheduler.PausedUntil();
    if (m_trayState && m_trayState->CanStop == m_scheduler.Running() && m_trayState->Paused == pausedUntil.has_value())
        return false;
    m_trayState = TrayState { m_scheduler.Running(), pausedUntil.has_value(), form::TrayTip(pausedUntil) };
    m_view.SetTrayState(*m_trayState);
    return true;
}

bool MainForm::CheckTrayAvailability()
{
    const bool available = m_view.TrayAvailable();
    if (available == m_trayAvailable)
        return false;
    m_trayAvailable = available;
    m_view.Log(LogTopic::Window, available ? "notification area appeared" : "notification area gone");
    if (available)
        m_view.DockTrayIcon();
    else if (m_view.WindowHidden())
        m_view.MinimizeWindow();
    return true;
}

void MainForm::ShowForm()
{
    ShowWindow(true);
}

void MainForm::SelectToday()
{
    const std::int64_t now
        = std::chrono::floor<std::chrono::seconds>(m_services.Time->Now().time_since_epoch()).count();
    const int day = sys::LocalWeekday(now);
    m_view.SetSelectedDay(day);
    ShowDaySchedule(day);
}

void MainForm::ShowDaySchedule(int day)
{
    const auto& row = m_settings.Values().Schedule[day];
    HourChecks checks {};
    for (int h = 0; h < kHourCount; ++h)
        checks[h] = row[h] != 0;
    m_view.SetHourChecks(checks);
}

int MainForm::DayOfSelectorText(std::string_view text)
{
    for (int day = 0; day < static_cast<int>(form::kDayItems.size()); ++day)
        if (text == form::kDayItems[day])
            return day;
    return -1;
}

void MainForm::ComboBox2Change(int day)
{
    // "Every day" keeps showing what the list showed.
    if (day >= 0 && day < form::kEveryDay)
        ShowDaySchedule(day);
}

void MainForm::CheckListBox1Click(int day, const HourChecks& checks)
{
    // Typed text that names no day selects no row to write.
    if (day < 0 || day > form::kEveryDay)
        return;
    std::array<std::int32_t, kHourCount> row {};
    for (int h = 0; h < kHourCount; ++h)
        row[h] = checks[h] ? 1 : 0;
    auto& schedule = m_settings.Values().Schedule;
    if (day == form::kEveryDay)
        schedule.fill(row);
    else
        schedule[day] = row;
    SaveSettings();
}

void MainForm::RadioGroup1Click(int choice)
{
    if (choice < 0 || choice >= kBellChoiceCount)
        return;
    m_settings.Values().BellChoice = choice;
    SaveSettings();
}

void MainForm::CheckBox1Click(bool checked)
{
    m_settings.Values().AutostartFlag = checked;
    SaveSettings();
    // The box says whether the program starts at logon, so the entry follows it at once.
    if (checked)
        RegisterAutostart();
    else
        UnregisterAutostart();
}

void MainForm::BitBtn1Click()
{
    UpdateClock();
    m_scheduler.StartImmediateReminder(m_clock.UtcSecond());
    m_view.Log(LogTopic::Scheduler, "immediate reminder from " + m_clock.Text());
    UpdateTrayState();
}

// The prelude rotation moves on whenever a reminder's first cue comes due, whether or not its sound is there.
void MainForm::FirstCueDue()
{
    Settings& values = m_settings.Values();
    values.RotationCounter = rotation::Advanced(values.RotationCounter);
    SaveSettings();
}

void MainForm::PlayCue(const Cue& cue)
{
    // The cue's place in its table, as the log names it.
    const std::string name = "cue " + std::to_string(m_scheduler.CurrentCue());
    // A missing file plays nothing, and cuts nothing off.
    if (!sys::IsFile(cue.Path)) {
        m_view.Log(LogTopic::Scheduler, name + " skipped, no file " + cue.Path);
        return;
    }
    m_view.Log(LogTopic::Scheduler, name + " plays " + cue.Path);
    if (!m_services.Player)
        return;
    if (m_services.Player->IsPlaying())
        m_services.Player->Stop();
    // A failed open is shown and the cue still counts as played, so the reminder goes on to its next cue.
    const std::string error = m_services.Player->Play(cue.Path);
    if (!error.empty()) {
        m_view.Log(LogTopic::Sound, name + " failed: " + error);
        ShowMessage(error);
    }
}

void MainForm::PrepareCue(const Cue& cue)
{
    if (!m_services.Player || !sys::IsFile(cue.Path))
        return;
    m_view.Log(LogTopic::Sound, "prepare " + cue.Path);
    m_services.Player->Prepare(cue.Path);
}

void MainForm::DropPreparedCue()
{
    if (m_services.Player)
        m_services.Player->DropPrepared();
}

void MainForm::StopSound()
{
    if (!m_services.Player)
        return;
    if (m_services.Player->IsPlaying())
        m_services.Player->Stop();
    m_services.Player->DropPrepared();
}

// A sound that fails after its Play had returned is shown as a failed open is.
void MainForm::SoundFailed(const std::string& error)
{
    const Raised unasked(m_inTick);
    m_view.Log(LogTopic::Sound, "sound failed: " + error);
    ShowMessage(error);
}

bool MainForm::WriteSettings(const char* when)
{
    const bool saved = m_settings.Save();
    m_view.Log(LogTopic::Settings, (saved ? "saved " : "cannot save ") + m_settings.Path() + when);
    return saved;
}

bool MainForm::SaveSettings()
{
    if (WriteSettings(""))
        return true;
    ShowMessage(kSaveErrorText);
    return false;
}

void MainForm::TrayIcon1MouseDown()
{
    ShowWindow(true);
}

void MainForm::N1Click()
{
    ShowWindow(true);
}

void MainForm::N3Click()
{
    // The user must learn that their settings were not kept before the program is gone.
    if (WriteSettings(" at exit"))
        m_view.EndProgram();
    else
        ShowMessage(kSaveErrorText, BoxRole::Farewell);
}

void MainForm::N4Click()
{
    if (!m_scheduler.Running())
        return;
    m_view.Log(LogTopic::Scheduler, "reminder stopped by the user");
    m_scheduler.StopReminder();
    ApplyReminderWindow();
    UpdateTrayState();
}

void MainForm::N5Click(int item)
{
    if (item < 0 || item >= static_cast<int>(form::kPauseItems.size()))
        return;
    UpdateClock();
    // The pause ends on a whole minute, the one its tip names, and lasts at least what the user chose.
    const std::int64_t end = m_clock.UtcSecond() + std::int64_t(form::kPauseItems[item].Hours) * 3600;
    const std::int64_t until = (end + 59) / 60 * 60;
    m_view.Log(LogTopic::Scheduler, "paused until " + FormatReferenceTime(until));
    m_scheduler.Pause(until);
    ApplyReminderWindow();
    UpdateTrayState();
}

void MainForm::N9Click()
{
    m_view.Log(LogTopic::Scheduler, "pause ended by the user");
    m_scheduler.Resume();
    UpdateTrayState();
}

bool MainForm::EndSession()
{
    const bool saved = WriteSettings(" at session end");
    m_view.EndProgram();
    return saved;
}

bool MainForm::CommitData()
{
    return WriteSettings(" for the session");
}

void MainForm::FormCloseQuery()
{
    HideMainWindow();
}

} // namespace vlm
