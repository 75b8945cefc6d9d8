#pragma once

#include "core/clock.h"
#include "core/main_view.h"
#include "core/reminder_host.h"
#include "core/scheduler.h"
#include "core/settings_store.h"
#include "core/sounds.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

class AutostartStore;
class SoundOutput;

// What the form needs from outside; tests hand in fakes.
struct FormServices {
    const TimeSource* Time = nullptr;
    SoundOutput* Player = nullptr;
    AutostartStore* Autostart = nullptr;
    // Removes the earlier installation's files and returns those it removed; by default those of
    // DefaultLegacyFolders().
    std::function<std::vector<std::string>()> DeleteLegacyFiles;
    // Where the settings live: the build's layout and the user's own folder (the system's) by default.
    std::optional<SettingsLayout> Layout;
    std::optional<std::string> UserFolder;
    // The settings' file operations; the system's by default.
    SettingsFiles* Files = nullptr;
};

// The layout this program was built for (a copy installed for every user keeps the settings per user only).
SettingsLayout BuiltSettingsLayout();

// What the main window's handlers mean, whatever toolkit draws it: start-up, the tick, the schedule editor, the
// ring-now button, the tray commands, the message boxes and exit. Each shell's TForm1 turns its events into these
// calls and implements MainView for the calls back.
class MainForm final : private ReminderHost {
public:
    MainForm(MainView& view, FormServices services);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // The creation sequence: program folder, sound paths, current folder, the tick, settings, today's row and
    // autostart. The window is shown by the shell afterwards.
    void FormCreate(const std::string& executablePath);

    // The one-second tick: the first one hides the window and cleans up; every one reads the clock, steps the
    // scheduler and re-arms the timer for just after the next full second (a second with nothing to do reads the
    // clock once).
    void Timer1Timer();

    // The user closed the box that showed `text` (or it could not be opened). Closing the last box of the start-up
    // brings back the window that the first tick hid behind it; closing the farewell box ends the program.
    void MessageClosed(const std::string& text);

    // Milliseconds from `now` until just after the next full second.
    static int NextTickDelay(std::chrono::system_clock::time_point now);

    // Shows the window as the user asks for it (the first show, another start of the program asking for it): it
    // takes the keyboard, and the open boxes come above it.
    void ShowForm();
    void SelectToday() override;
    void ShowDaySchedule(int day);

    // The day (0-6, or 7 for every day) that the selector's text names, or -1 when it names none.
    static int DayOfSelectorText(std::string_view text);

    // The user picked or typed a day (-1 when the text names none).
    void ComboBox2Change(int day);
    // The user clicked in the hour list or changed a check mark: `checks` are the 24 boxes as shown, `day` the
    // selector's day (-1 when its text names none, and then nothing is touched).
    void CheckListBox1Click(int day, const HourChecks& checks);
    void RadioGroup1Click(int choice);
    void CheckBox1Click(bool checked);
    void BitBtn1Click();
    void TrayIcon1MouseDown();
    // "顯示視窗(&S)".
    void N1Click();
    // "結束程式(&E)": saves, and ends; a failed save is shown first and the program ends when its box closes.
    void N3Click();
    // "停止這次Vellimor(&T)": the running reminder stops at once and does not come back.
    void N4Click();
    // An item of "暫停Vellimor(&P)" (index into form::kPauseItems): no scheduled reminder rings for that long.
    void N5Click(int item);
    // "恢復Vellimor(&R)": the pause ends now.
    void N9Click();
    // The session is ending or the program was told to stop: saves and ends without waiting for anyone. Returns
    // whether the save worked.
    bool EndSession();
    // The session manager asks for the settings to be kept now: saves without a word to the user.
    bool CommitData();
    // The window's close box (or Alt+F4, or the system menu): the window only hides.
    void FormCloseQuery();

    // Saves the settings, telling the user when that fails; returns whether it worked.
    bool SaveSettings();

    SettingsStore& Store() { return m_settings; }
    const vlm::Scheduler& Reminders() const { return m_scheduler; }
    const std::string& ProgramDir() const { return m_sounds.ProgramDir(); }
    bool FirstTickDone() const { return m_firstTickDone; }

private:
    // What closing a box means.
    enum class BoxRole { Ordinary, StartUp, Farewell };

    // ReminderHost
    void ShowMainWindow(bool show) override;
    void FirstCueDue() override;
    void PlayCue(const Cue& cue) override;
    void PrepareCue(const Cue& cue) override;
    void DropPreparedCue() override;
    void StopSound() override;

    void SoundFailed(const std::string& error);
    void ApplySettingsToControls();
    // A settings file that could not be read at start is tried again at the tick, and applied once it is read.
    void RetryUnreadSettings();
    // Writes the settings and logs how that went (`when` says on what occasion); no word to the user.
    bool WriteSettings(const char* when);
    // Tells the user something in a box, one box per text: a text already shown brings its box forward.
    void ShowMessage(const std::string& text, BoxRole role = BoxRole::Ordinary);
    void RegisterAutostart();
    void UnregisterAutostart();
    void ShowWindow(bool activate);
    void HideMainWindow();
    // Carries out what the scheduler last wanted of the window during the step just done.
    void ApplyReminderWindow();
    // Shows what the icon offers now; returns whether that changed.
    bool UpdateTrayState();
    // Follows the notification area coming and going; returns whether it did.
    bool CheckTrayAvailability();
    void UpdateClock();

    MainView& m_view;
    FormServices m_services;
    SettingsStore m_settings;
    SoundCatalogue m_sounds;
    ReferenceClock m_clock;
    Scheduler m_scheduler;
    bool m_firstTickDone = false;
    bool m_trayAvailable = false;
    bool m_creating = false;
    // Whether an event the user did not ask for is being handled (the tick): its boxes leave the keyboard alone.
    bool m_inTick = false;
    std::optional<bool> m_reminderWindow;
    std::optional<TrayState> m_trayState;
    // The boxes open now, by text.
    std::map<std::string, BoxRole> m_boxes;
};

} // namespace vlm
