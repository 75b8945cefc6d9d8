/*
 * Qt Test suite that drives a TForm1 window through its controls, its tray menu and direct calls,
 * with a fake clock, a fake sound player and a fake autostart store in place of real services.
 * Each test builds the form in a fresh temporary folder that stands in for the program's folder,
 * so the settings file beside it can be read back and checked. TickAt moves the fake clock and
 * runs the timer handler itself, so reminders, hiding and clean-up happen at exact, repeatable
 * seconds. Message boxes are found as visible top-level windows and are closed after every test.
 */
#include "shell/qt/Unit1.h"

#include "core/autostart_store.h"
#include "core/sound_output.h"
#include "settings_file.h"
#include "test_support.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>

namespace {

// Records each call and acts as a playing device. When failure holds text, Play returns that text,
// and the tests expect it to appear in a message box.
class FakePlayer final : public vlm::SoundOutput {
public:
    QStringList calls;
    bool playing = false;
    QString failure;
    std::string Play(const std::string& path) override
    {
        calls << "play " + QString::fromStdString(path);
        // A failed Play leaves IsPlaying false, so the form never sees a failed cue as still
        // sounding.
        playing = failure.isEmpty();
        return failure.toStdString();
    }
    bool IsPlaying() const override { return playing; }
    void Stop() override
    {
        calls << QStringLiteral("stop");
        playing = false;
    }
};

// Logs register and unregister calls with the folder they name; a non-empty failure is returned
// from RegisterAutostart only.
class FakeAutostart final : public vlm::AutostartStore {
public:
    QStringList calls;
    QString failure;
    std::string RegisterAutostart(const std::string& programDir) override
    {
        calls << "register " + QString::fromStdString(programDir);
        return failure.toStdString();
    }
    void UnregisterAutostart(const std::string& programDir) override
    {
        calls << "unregister " + QString::fromStdString(programDir);
    }
    // Always reports unregistered, so any registration the tests see comes from the form's own
    // choices, not from a query.
    bool IsRegistered(const std::string&) const override { return false; }
};

// Top-level widgets include parented dialogs, so this finds boxes owned by the form too; hidden
// boxes are skipped, and a closed box stops counting at once.
QList<QMessageBox*> OpenMessages()
{
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

void CloseMessages()
{
    for (QMessageBox* box : OpenMessages())
        box->close();
    // Runs pending deleteLater requests, so boxes deleted on close are gone before the next test
    // counts windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types text as a keyboard with an input method would deliver it.
void Type(QWidget* widget, const QString& text)
{
    // Key code 0 with text makes a line edit insert the text as it is, which sends non-Latin
    // characters that a key-by-key click could not produce.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so size checks fail instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 2015-02-12 (a Thursday) at a reference time; the test zone is Beijing's, so the local day is the same.
std::int64_t Thu(int h, int m, int s)
{
    return vlm::test::ReferenceSecond(2015, 2, 12, h, m, s);
}

} // namespace

class Unit1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAsDefined();
    void controlGeometry_data();
    void controlGeometry();
    void trayAndMenu();
    void trayMenuFollowsStopAndPause();
    void startWithoutSettingsFile();
    void startLoadsSettingsIntoControls();
    void hourListEditsTheSelectedDay_data();
    void hourListEditsTheSelectedDay();
    void everyDayWritesAllRows();
    void mouseClickOnACheckBoxSaves();
    void codeSetControlsSaveNothing();
    void typedDayMatchingNoItemTouchesNoRow();
    void bellAndAutostartChoices();
    void closeHidesAndExitSaves();
    void withoutNotificationAreaHidingMinimises();
    void firstTickHidesAndCleansUpOnce();
    void scheduledReminderPlaysThroughThePlayer();
    void ringNowRingsTwoSecondsLater();
    void failedOpenIsShownAndTheReminderGoesOn();
    void messagesBelongToTheWindowOnePerText();
    void exitWithAFailedSaveEndsOnceTheBoxIsClosed();
    void notificationAreaGoingAwayWhileHidden();
    void clickOnAnHoursTextRunsTheHandler();

private:
    void Create(bool writeSettings = true);
    // The default of 5 ms puts each tick just after the second boundary;
    // ringNowRingsTwoSecondsLater passes 400 to act part way through a second.
    void At(std::int64_t utcSecond, int ms = 5) { m_time.SetUtcSecond(utcSecond, ms); }
    void TickAt(std::int64_t utcSecond)
    {
        At(utcSecond);
        // Calls the timer slot directly, so no test waits on Timer1's real interval.
        m_form->Form().Timer1Timer();
    }
    template <typename T> T* Control(const char* name)
    {
        T* control = m_form->findChild<T*>(QString::fromLatin1(name));
        // qFatal ends the whole run instead of failing one test, because every later step would
        // dereference the missing control.
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    QString ConfigPath() const { return m_dir->filePath(QStringLiteral("vlm1.cfg")); }

    // Replaced in init, which deletes the previous folder and its settings file.
    std::unique_ptr<QTemporaryDir> m_dir;
    vlm::test::FakeTimeSource m_time;
    FakePlayer m_player;
    FakeAutostart m_autostart;
    bool m_tray = true;
    int m_cleanups = 0;
    // Declared last so it is destroyed first, while the fakes it points to still exist.
    std::unique_ptr<TForm1> m_form;
};

void Unit1Test::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Assigning fresh fakes clears logged calls, failure texts and playing state carried over from
    // an earlier test.
    m_player = FakePlayer();
    m_autostart = FakeAutostart();
    m_tray = true;
    m_cleanups = 0;
    // Each test starts at 10:00:00 on the Thursday, four hours before the hour ticked by Create's
    // settings.
    At(Thu(10, 0, 0));
}

void Unit1Test::cleanup()
{
    // Destroys the form before init replaces the folder and the fakes that the form points to.
    m_form.reset();
    CloseMessages();
}

// A program folder with a settings file (Thursday 14:00 ticked, autostart off) unless told otherwise.
void Unit1Test::Create(bool writeSettings)
{
    if (writeSettings) {
        vlm::Settings settings;
        // Day 4 is the fifth combo entry; with Sunday at index 0, that is Thursday, the day the
        // clock is on.
        settings.Schedule[4][14] = 1;
        settings.AutostartFlag = false;
        // QVERIFY in a helper returns only from Create; QTest marks the test failed, but the
        // caller goes on with no form built.
        QVERIFY(vlm::test::SaveSettingsFile(ConfigPath().toStdString(), settings));
    }
    TForm1Services services;
    services.form.Time = &m_time;
    services.form.Player = &m_player;
    services.form.Autostart = &m_autostart;
    services.form.DeleteLegacyFiles = [this] {
        ++m_cleanups;
        return std::vector<std::string> {};
    };
    services.trayAvailable = [this] { return m_tray; };
    // The form takes the program folder from this path's directory, which is why the autostart
    // calls name m_dir->path().
    services.executablePath = m_dir->filePath(QStringLiteral("VLM"));
    // No folder of the user's own: the settings stay beside the program, whatever this machine's user has.
    services.form.UserFolder = std::string();
    m_form = std::make_unique<TForm1>(std::move(services));
    // FormCreate loads settings and may open a box before the window is shown, as
    // startWithoutSettingsFile relies on.
    m_form->FormCreate();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void Unit1Test::windowAsDefined()
{
    Create();
    QCOMPARE(m_form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Vellimor - 20150212 (Unicode)"));
    QCOMPARE(m_form->size(), QSize(364, 259));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(m_form->palette().color(QPalette::Window), QColor(192, 220, 192));
    QCOMPARE(m_form->font().family(), QStringLiteral("Arial"));
    QCOMPARE(m_form->font().pixelSize(), 12);

    auto* days = Control<QComboBox>("ComboBox2");
    QVERIFY(days->isEditable());
    QStringList items;
    for (int i = 0; i < days->count(); ++i)
        items << days->itemText(i);
    QCOMPARE(items, QStringList({ "星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "每一天" }));

    auto* hours = Control<QListWidget>("CheckListBox1");
    QCOMPARE(hours->count(), 24);
    QCOMPARE(hours->item(0)->text(), QStringLiteral("00:55"));
    QCOMPARE(hours->item(23)->text(), QStringLiteral("23:55"));
    QCOMPARE(hours->font().pixelSize(), 13);
    // Two columns: hour 12 starts the second one.
    QCOMPARE(hours->visualItemRect(hours->item(12)).top(), hours->visualItemRect(hours->item(0)).top());
    QVERIFY(hours->visualItemRect(hours->item(12)).left() > hours->visualItemRect(hours->item(11)).left());
    // The last hour must fit inside the viewport with nothing to scroll.
    QVERIFY(hours->viewport()->rect().contains(hours->visualItemRect(hours->item(23))));

    QCOMPARE(Control<QGroupBox>("GroupBox3")->title(), QStringLiteral("目前電腦北京時間"));
    auto* clock = Control<QLabel>("Panel1");
    QCOMPARE(clock->parentWidget()->objectName(), QStringLiteral("GroupBox3"));
    QCOMPARE(clock->frameShadow(), QFrame::Sunken);
    // The clock shows the fake time set in init, so the label reads from TimeSource and not from
    // the system clock.
    QCOMPARE(clock->text(), QStringLiteral("2015-02-12 10:00:00"));
    QCOMPARE(Control<QGroupBox>("RadioGroup1")->title(), QStringLiteral("提醒鐘聲"));
    QCOMPARE(Control<QRadioButton>("RadioGroup1Item0")->text(), QStringLiteral("一聲鐘聲"));
    QCOMPARE(Control<QRadioButton>("RadioGroup1Item1")->text(), QStringLiteral("三聲鐘聲"));
    QCOMPARE(Control<QCheckBox>("CheckBox1")->text(), QStringLiteral("電腦一開機便自動啟動。"));
    QCOMPARE(Control<QPushButton>("BitBtn1")->text(), QStringLiteral("立即Vellimor"));
    QVERIFY(Control<QTimer>("Timer1")->isActive());
}

void Unit1Test::controlGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Geometry is relative to the parent, so Panel1's rect is inside GroupBox3, not inside the
    // form.
    QTest::newRow("ComboBox2") << "ComboBox2" << QRect(43, 16, 81, 23);
    QTest::newRow("CheckListBox1") << "CheckListBox1" << QRect(16, 50, 139, 197);
    QTest::newRow("GroupBox3") << "GroupBox3" << QRect(177, 16, 167, 65);
    QTest::newRow("Panel1") << "Panel1" << QRect(11, 24, 150, 33);
    QTest::newRow("RadioGroup1") << "RadioGroup1" << QRect(177, 98, 167, 55);
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(184, 170, 160, 17);
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(197, 204, 125, 42);
}

void Unit1Test::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Create();
    auto* control = m_form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
}

void Unit1Test::trayAndMenu()
{
    Create();
    auto* tray = m_form->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
    QVERIFY(tray);
    QCOMPARE(tray->toolTip(), QStringLiteral("Vellimor"));
    auto* menu = Control<QMenu>("PopupMenu1");
    QList<QAction*> actions;
    // The menu holds entries that stay hidden until needed, such as the resume entry that
    // trayMenuFollowsStopAndPause shows; only visible ones are counted.
    for (QAction* action : menu->actions())
        if (action->isVisible())
            actions.append(action);
    QCOMPARE(actions.size(), 5);
    QCOMPARE(actions[0]->text(), QStringLiteral("顯示視窗(&S)"));
    QCOMPARE(actions[1]->text(), QStringLiteral("停止這次Vellimor(&T)"));
    // Nothing is sounding yet, so the stop entry starts disabled.
    QVERIFY(!actions[1]->isEnabled());
    QCOMPARE(actions[2]->text(), QStringLiteral("暫停Vellimor(&P)"));
    QVERIFY(actions[3]->isSeparator());
    QCOMPARE(actions[4]->text(), QStringLiteral("結束程式(&E)"));

    // Any button on the icon, and the menu's first entry, bring the window back.
    for (const auto reason : { QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick }) {
        m_form->close();
        QVERIFY(m_form->isHidden());
        // Emitting the signal by hand stands in for a click on a real notification area, which a
        // test machine may not have.
        emit tray->activated(reason);
        QVERIFY(m_form->isVisible());
        // A right click also opens the menu.
        QCOMPARE(menu->isVisible(), reason == QSystemTrayIcon::Context);
        menu->hide();
    }
    m_form->close();
    actions[0]->trigger();
    QVERIFY(m_form->isVisible());
}

// The menu's entries are the icon's, but what they do and which of them show is the form's, through the window.
void Unit1Test::trayMenuFollowsStopAndPause()
{
    Create();
    auto* tray = m_form->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
    auto* menu = Control<QMenu>("PopupMenu1");
    const auto entry = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
    const auto shown = [menu] {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    const QStringList running { "顯示視窗(&S)", "停止這次Vellimor(&T)", "暫停Vellimor(&P)", "-", "結束程式(&E)" };
    const QStringList paused { "顯示視窗(&S)", "停止這次Vellimor(&T)", "恢復Vellimor(&R)", "-", "結束程式(&E)" };
    // The bell file must exist; otherwise the cue is skipped silently and no stop would ever be
    // enabled.
    std::ofstream(m_dir->filePath("bell1.wav").toStdString()) << "x";

    // A reminder under way can be stopped, and only then.
    m_form->Form().BitBtn1Click();
    // The ring-now click at 10:00:00 sounds its first cue on the tick two seconds later.
    TickAt(Thu(10, 0, 2));
    QVERIFY(entry("N4")->isEnabled());
    entry("N4")->trigger();
    QVERIFY(!entry("N4")->isEnabled());
    m_player.calls.clear();
    // 10:05:02 is 300 seconds after the first cue, when the next cue would play; a stopped
    // reminder plays nothing more.
    TickAt(Thu(10, 5, 2));
    QVERIFY(m_player.calls.isEmpty());

    // The second duration pauses for two hours; resuming brings the pause entry back.
    entry("N7")->trigger();
    QCOMPARE(shown(), paused);
    QCOMPARE(tray->toolTip(), QStringLiteral("Vellimor（暫停至 12:06）"));
    entry("N9")->trigger();
    QCOMPARE(shown(), running);
    QCOMPARE(tray->toolTip(), QStringLiteral("Vellimor"));
}

void Unit1Test::startWithoutSettingsFile()
{
    Create(false);
    const auto boxes = OpenMessages();
    QCOMPARE(boxes.size(), 1);
    // With no file, the load error is shown as a non-modal box, and start-up goes on with default
    // settings.
    QCOMPARE(boxes[0]->text(), QStringLiteral("\u3000開啟vlm1.cfg 錯誤!\u3000"));
    QVERIFY(!boxes[0]->isModal());
    // The box does not hold up the tick.
    QVERIFY(Control<QTimer>("Timer1")->isActive());
    TickAt(Thu(10, 0, 1));
    QCOMPARE(Control<QLabel>("Panel1")->text(), QStringLiteral("2015-02-12 10:00:01"));
    // The first tick hides the window even while the box is open; the box keeps its own window.
    QVERIFY(m_form->isHidden());
    QVERIFY(boxes[0]->isVisible());
    // Once the user has closed the box the window is there, and the ticks leave it up.
    boxes[0]->button(QMessageBox::Ok)->click();
    QVERIFY(OpenMessages().isEmpty());
    QVERIFY(m_form->isVisible());
    TickAt(Thu(10, 0, 2));
    TickAt(Thu(10, 0, 3));
    QVERIFY(m_form->isVisible());
    // Later ticks do not run the legacy clean-up again.
    QCOMPARE(m_cleanups, 1);
    // Defaults: one stroke, autostart on (and so registered), nothing ticked; nothing written yet.
    QVERIFY(Control<QRadioButton>("RadioGroup1Item0")->isChecked());
    QVERIFY(Control<QCheckBox>("CheckBox1")->isChecked());
    // Autostart is on by default, so start-up registers it without a click, before any settings
    // file exists.
    QCOMPARE(m_autostart.calls, QStringList { "register " + m_dir->path() });
    QVERIFY(!QFile::exists(ConfigPath()));
    // The first save creates the file.
    Control<QListWidget>("CheckListBox1")->item(3)->setCheckState(Qt::Checked);
    // Checking a box saves, and the save writes the whole file, not only the changed row.
    QCOMPARE(FileBytes(ConfigPath()).size(), 684);
}

void Unit1Test::startLoadsSettingsIntoControls()
{
    vlm::Settings settings;
    settings.BellChoice = 1;
    // Any non-zero value shows as ticked, yet loading must not rewrite the stored 2; the byte
    // comparison below checks the file is left as it was.
    settings.Schedule[4][14] = 2; // stored oddly, shown ticked
    settings.Schedule[4][15] = 1;
    settings.Schedule[3][1] = 1;
    QVERIFY(vlm::test::SaveSettingsFile(ConfigPath().toStdString(), settings));
    const QByteArray before = FileBytes(ConfigPath());
    Create(false);

    QVERIFY(OpenMessages().isEmpty());
    // The combo opens on today, so the list shows Thursday's row: hours 14 and 15, not Wednesday's
    // hour 1.
    QCOMPARE(Control<QComboBox>("ComboBox2")->currentText(), QStringLiteral("星期四"));
    auto* hours = Control<QListWidget>("CheckListBox1");
    for (int h = 0; h < 24; ++h)
        QCOMPARE(hours->item(h)->checkState(), (h == 14 || h == 15) ? Qt::Checked : Qt::Unchecked);
    QVERIFY(Control<QRadioButton>("RadioGroup1Item1")->isChecked());
    QCOMPARE(FileBytes(ConfigPath()), before);
}

void Unit1Test::hourListEditsTheSelectedDay_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<QList<int>>("hours");
    QTest::newRow("Sunday 0 and 23") << 0 << QList<int> { 0, 23 };
    QTest::newRow("Wednesday 5, 17") << 3 << QList<int> { 5, 17 };
    QTest::newRow("Saturday 12") << 6 << QList<int> { 12 };
    QTest::newRow("Thursday clears 14") << 4 << QList<int> {};
}

void Unit1Test::hourListEditsTheSelectedDay()
{
    QFETCH(int, day);
    QFETCH(QList<int>, hours);
    Create();
    auto* days = Control<QComboBox>("ComboBox2");
    // setCurrentIndex does not emit activated, so the signal is sent by hand to run the day-change
    // handler as a user pick would.
    days->setCurrentIndex(day);
    emit days->activated(day);
    auto* list = Control<QListWidget>("CheckListBox1");
    for (int h = 0; h < 24; ++h)
        list->item(h)->setCheckState(hours.contains(h) ? Qt::Checked : Qt::Unchecked);
    // Clearing Thursday's 14:00 is a change too; make sure at least one change reached the handler.
    list->item(hours.isEmpty() ? 14 : hours.first())->setCheckState(hours.isEmpty() ? Qt::Unchecked : Qt::Checked);

    vlm::Settings saved;
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h) {
            // Only the chosen day's row changes; every other day keeps Create's Thursday 14:00,
            // unless the chosen day is Thursday.
            const bool want = d == day ? hours.contains(h) : (d == 4 && h == 14);
            QCOMPARE(saved.Schedule[d][h], want ? 1 : 0);
        }
}

void Unit1Test::everyDayWritesAllRows()
{
    Create();
    auto* days = Control<QComboBox>("ComboBox2");
    // Index 7 is the last combo entry, the every-day choice, which has no row of its own.
    days->setCurrentIndex(7);
    emit days->activated(7);
    auto* list = Control<QListWidget>("CheckListBox1");
    // The list still shows today's row (14 ticked); the click copies it, as changed, to every day.
    QCOMPARE(list->item(14)->checkState(), Qt::Checked);
    list->item(14)->setCheckState(Qt::Unchecked);
    list->item(5)->setCheckState(Qt::Checked);
    list->item(17)->setCheckState(Qt::Checked);

    vlm::Settings saved;
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            QCOMPARE(saved.Schedule[d][h], (h == 5 || h == 17) ? 1 : 0);

    // Selecting Wednesday afterwards shows the copied row, so the copy reached the in-memory store
    // as well as the file.
    days->setCurrentIndex(3);
    emit days->activated(3);
    for (int h = 0; h < 24; ++h)
        QCOMPARE(list->item(h)->checkState(), (h == 5 || h == 17) ? Qt::Checked : Qt::Unchecked);
}

void Unit1Test::mouseClickOnACheckBoxSaves()
{
    Create();
    auto* list = Control<QListWidget>("CheckListBox1");
    const QRect rect = list->visualItemRect(list->item(20));
    // Nine pixels in from the item's left edge falls on the check box, so the click toggles it
    // instead of only selecting the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 9, rect.center().y()));
    QCOMPARE(list->item(20)->checkState(), Qt::Checked);
    vlm::Settings saved;
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    QCOMPARE(saved.Schedule[4][20], 1);
}

void Unit1Test::codeSetControlsSaveNothing()
{
    Create();
    // With the file deleted, any save would create it again, so its absence proves these
    // programmatic updates save nothing.
    QFile::remove(ConfigPath());
    m_form->Form().SelectToday();
    m_form->Form().ShowDaySchedule(2);
    m_form->Form().ShowForm();
    TickAt(Thu(10, 0, 1));
    QVERIFY(!QFile::exists(ConfigPath()));
}

void Unit1Test::typedDayMatchingNoItemTouchesNoRow()
{
    Create();
    QFile::remove(ConfigPath());
    auto* days = Control<QComboBox>("ComboBox2");
    auto* list = Control<QListWidget>("CheckListBox1");
    // Clearing first makes the typed text the whole line, not an addition to the current day name.
    days->lineEdit()->clear();
    // This name matches no combo entry, so no row is selected: the list still shows Thursday, and
    // a tick in it is neither stored nor saved.
    Type(days->lineEdit(), QStringLiteral("星期八"));
    QCOMPARE(list->item(14)->checkState(), Qt::Checked); // still Thursday's row on screen
    list->item(2)->setCheckState(Qt::Checked);
    QVERIFY(!QFile::exists(ConfigPath()));
    // Values() is the in-memory settings, so the store was left unchanged as well as the file.
    QCOMPARE(m_form->Form().Store().Values().Schedule[4][2], 0);

    // Typing a day's name selects it.
    days->lineEdit()->clear();
    Type(days->lineEdit(), QStringLiteral("星期一"));
    // Monday has nothing ticked, so hour 14 clearing shows the row was switched.
    QCOMPARE(list->item(14)->checkState(), Qt::Unchecked);
}

void Unit1Test::bellAndAutostartChoices()
{
    Create();
    QTest::mouseClick(Control<QRadioButton>("RadioGroup1Item1"), Qt::LeftButton);
    vlm::Settings saved;
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    QCOMPARE(saved.BellChoice, 1);

    auto* autostart = Control<QCheckBox>("CheckBox1");
    // Create saved autostart off, so start-up neither checks the box nor registers.
    QVERIFY(!autostart->isChecked());
    QVERIFY(m_autostart.calls.isEmpty());
    QTest::mouseClick(autostart, Qt::LeftButton);
    QTest::mouseClick(autostart, Qt::LeftButton);
    // Each click registers or unregisters at once, in click order.
    QCOMPARE(m_autostart.calls, QStringList({ "register " + m_dir->path(), "unregister " + m_dir->path() }));
    QCOMPARE(FileBytes(ConfigPath()).at(680), char(0));

    // A failed registration's text is shown as it is, in a box.
    m_autostart.failure = QStringLiteral("Failed to set data for 'VLM'");
    QTest::mouseClick(autostart, Qt::LeftButton);
    QCOMPARE(OpenMessages().size(), 1);
    QCOMPARE(OpenMessages()[0]->text(), QStringLiteral("Failed to set data for 'VLM'"));
}

void Unit1Test::closeHidesAndExitSaves()
{
    Create();
    // close() returns false because the close event is ignored: the window hides and the program
    // keeps running.
    QVERIFY(!m_form->close());
    QVERIFY(m_form->isHidden());

    QFile::remove(ConfigPath());
    QSignalSpy exit(m_form.get(), &TForm1::exitRequested);
    // N3 is the exit entry; it saves first and then emits exitRequested, leaving quitting to
    // whoever listens.
    Control<QMenu>("PopupMenu1")->findChild<QAction*>(QStringLiteral("N3"))->trigger();
    QCOMPARE(exit.count(), 1);
    QCOMPARE(FileBytes(ConfigPath()).size(), 684);

    // The session ending asks the application to quit: the program saves and ends rather than refusing.
    QFile::remove(ConfigPath());
    // The form filters the application's events, so a Quit sent to qApp reaches it and leads to a
    // save and exit instead of being refused.
    qApp->installEventFilter(m_form.get());
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QCOMPARE(exit.count(), 2);
    QCOMPARE(FileBytes(ConfigPath()).size(), 684);
}

void Unit1Test::withoutNotificationAreaHidingMinimises()
{
    m_tray = false;
    Create();
    // With no notification area, a hidden window could not be brought back, so the first tick
    // minimises it instead.
    TickAt(Thu(10, 0, 1));
    QVERIFY(m_form->isVisible());
    QVERIFY(m_form->isMinimized());
    m_form->Form().ShowForm();
    QVERIFY(!m_form->isMinimized());

    // Once a notification area appears, hiding hides again.
    m_tray = true;
    // The tick picks up the tray's return; after it, close hides again.
    TickAt(Thu(10, 0, 2));
    m_form->close();
    QVERIFY(m_form->isHidden());
}

void Unit1Test::firstTickHidesAndCleansUpOnce()
{
    Create();
    QVERIFY(m_form->isVisible());
    // FirstTickDone stays false until the timer has run once; the hide and the legacy clean-up
    // both wait for it.
    QVERIFY(!m_form->Form().FirstTickDone());
    TickAt(Thu(10, 0, 1));
    QVERIFY(m_form->isHidden());
    QCOMPARE(m_cleanups, 1);
    m_form->Form().ShowForm();
    TickAt(Thu(10, 0, 2));
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_cleanups, 1);
    QVERIFY(Control<QTimer>("Timer1")->isActive());
}

void Unit1Test::scheduledReminderPlaysThroughThePlayer()
{
    Create();
    // MusicList[0] is a path relative to the program folder, under a Music subfolder that mkpath
    // creates.
    const QString music = m_dir->filePath(QString::fromUtf8(vlm::MusicList[0].data(), vlm::MusicList[0].size()));
    QDir(m_dir->path()).mkpath(QStringLiteral("Music"));
    for (const QString& file : { music, m_dir->filePath(QStringLiteral("bell1.wav")) })
        std::ofstream(file.toStdString()) << "x";

    // Two ticks before the music's start second put the reminder in scheduled mode without playing
    // anything.
    TickAt(Thu(14, 52, 58));
    TickAt(Thu(14, 52, 59));
    QCOMPARE(m_form->Form().Reminders().Mode(), vlm::ReminderMode::Scheduled);
    QVERIFY(m_player.calls.isEmpty());
    // The music starts at 14:53:00, two minutes before the 14:55 entry ticked for Thursday hour
    // 14.
    TickAt(Thu(14, 53, 0));
    QCOMPARE(m_player.calls, QStringList { "play " + music });
    QVERIFY(m_form->isVisible());
    TickAt(Thu(14, 55, 0));
    // At 14:55:00 the music is stopped before the bell plays, so the two never overlap.
    QCOMPARE(m_player.calls.mid(1), QStringList({ "stop", "play " + m_dir->filePath("bell1.wav") }));
    // RotationCounter goes up by one per played music cue and is saved at once, so the next
    // reminder starts from the next entry.
    QCOMPARE(m_form->Form().Store().Values().RotationCounter, 1);
    vlm::Settings saved;
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    QCOMPARE(saved.RotationCounter, 1);

    // A missing bell file is skipped silently.
    QFile::remove(m_dir->filePath("bell1.wav"));
    m_player.calls.clear();
    // 15:00:00 is 300 seconds after the 14:55 bell, a later cue of the same reminder.
    TickAt(Thu(15, 0, 0));
    QVERIFY(m_player.calls.isEmpty());
    QVERIFY(OpenMessages().isEmpty());
}

void Unit1Test::ringNowRingsTwoSecondsLater()
{
    Create();
    std::ofstream(m_dir->filePath("bell1.wav").toStdString()) << "x";
    TickAt(Thu(10, 0, 1));
    // A sound already playing must be stopped by the click, before any new cue.
    m_player.playing = true;
    // The click falls at 10:00:01.400; the bell must wait for second :03, not sound on the tick at
    // :02, only 0.6 s later.
    At(Thu(10, 0, 1), 400);
    QTest::mouseClick(Control<QPushButton>("BitBtn1"), Qt::LeftButton);
    QCOMPARE(m_player.calls, QStringList { "stop" });
    TickAt(Thu(10, 0, 2));
    QCOMPARE(m_player.calls.size(), 1);
    TickAt(Thu(10, 0, 3));
    QCOMPARE(m_player.calls.last(), "play " + m_dir->filePath("bell1.wav"));
    QVERIFY(m_form->isVisible());
}

void Unit1Test::failedOpenIsShownAndTheReminderGoesOn()
{
    Create();
    std::ofstream(m_dir->filePath("bell1.wav").toStdString()) << "x";
    m_player.failure = QStringLiteral("Format not recognised.");
    // BitBtn1Click at 10:00:00 puts the first cue at 10:00:02, as in trayMenuFollowsStopAndPause.
    m_form->Form().BitBtn1Click();
    TickAt(Thu(10, 0, 2));
    QCOMPARE(OpenMessages().size(), 1);
    QCOMPARE(OpenMessages()[0]->text(), QStringLiteral("Format not recognised."));
    // A failed cue is still marked done, so it is not tried again on every tick.
    QVERIFY(m_form->Form().Reminders().CueTable()[0].Done);
    m_player.failure.clear();
    m_player.calls.clear();
    // The next cue, 300 seconds later, is tried as normal.
    TickAt(Thu(10, 5, 2));
    QCOMPARE(m_player.calls, QStringList { "play " + m_dir->filePath("bell1.wav") });
}

void Unit1Test::messagesBelongToTheWindowOnePerText()
{
    Create();
    std::ofstream(m_dir->filePath("bell1.wav").toStdString()) << "x";
    m_player.failure = QStringLiteral("Format not recognised.");
    // Two silent reminders: eight failing cues.
    for (int round = 0; round < 2; ++round) {
        const std::int64_t start = Thu(10 + round, 0, 0);
        At(start);
        m_form->Form().BitBtn1Click();
        for (int cue = 0; cue < 4; ++cue)
            TickAt(start + 2 + 300 * cue);
    }
    // Eight failures with one text leave a single box, not eight.
    QCOMPARE(OpenMessages().size(), 1);
    QMessageBox* box = OpenMessages()[0];
    // Owned by the main window, so the desktop keeps it above that window; hiding and showing the window keeps it.
    QCOMPARE(box->parentWidget(), m_form.get());
    QCOMPARE(box->windowHandle()->transientParent(), m_form->windowHandle());
    m_form->close();
    m_form->Form().ShowForm();
    QVERIFY(box->isVisible());

    // Another text gets a box of its own; once a box is closed, its text may come again. Closing a box opened
    // after start-up leaves the window as it was.
    m_form->OpenMessage("\u3000開啟vlm1.cfg 錯誤!\u3000");
    QCOMPARE(OpenMessages().size(), 2);
    m_form->close();
    // The window was hidden before this box closed; it stays hidden because this box was opened
    // after start-up, unlike the load-error box in startWithoutSettingsFile.
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(OpenMessages().size(), 1);
    QVERIFY(m_form->isHidden());
    m_form->OpenMessage("Format not recognised.");
    QCOMPARE(OpenMessages().size(), 2);
}

void Unit1Test::exitWithAFailedSaveEndsOnceTheBoxIsClosed()
{
    Create();
    QSignalSpy exit(m_form.get(), &TForm1::exitRequested);
    // A read-only settings file makes the exit save fail.
    QFile::setPermissions(ConfigPath(), QFile::ReadOwner);
    Control<QMenu>("PopupMenu1")->findChild<QAction*>(QStringLiteral("N3"))->trigger();
    QCOMPARE(OpenMessages().size(), 1);
    QCOMPARE(OpenMessages()[0]->text(), QStringLiteral(" 更改設定存檔錯誤 "));
    // Letting events run shows the exit is held back until the box is closed, and not only
    // delayed.
    QTest::qWait(50);
    QCOMPARE(exit.count(), 0);
    OpenMessages()[0]->button(QMessageBox::Ok)->click();
    QCOMPARE(exit.count(), 1);

    // At the session's end or on SIGTERM nobody is there to read a box: the program ends at once.
    exit.clear();
    // EndSession exits even though the save still fails, and opens no box, since nobody is left to
    // close it.
    m_form->EndSession();
    QCOMPARE(exit.count(), 1);
    QVERIFY(OpenMessages().isEmpty());
}

void Unit1Test::notificationAreaGoingAwayWhileHidden()
{
    Create();
    TickAt(Thu(10, 0, 1));
    QVERIFY(m_form->isHidden());
    // Hidden with no way back: it goes to the taskbar.
    m_tray = false;
    // A hidden window whose tray is gone is brought back minimised, so the user can still reach it
    // from the taskbar.
    TickAt(Thu(10, 0, 2));
    QVERIFY(m_form->isVisible());
    QVERIFY(m_form->isMinimized());
    // Back again: hiding hides.
    m_tray = true;
    TickAt(Thu(10, 0, 3));
    m_form->Form().ShowForm();
    m_form->close();
    QVERIFY(m_form->isHidden());
}

void Unit1Test::clickOnAnHoursTextRunsTheHandler()
{
    Create();
    auto* days = Control<QComboBox>("ComboBox2");
    days->setCurrentIndex(7);
    emit days->activated(7);
    auto* list = Control<QListWidget>("CheckListBox1");
    // On the text, well right of the box: nothing changes on screen, yet the shown row becomes every day's.
    const QRect rect = list->visualItemRect(list->item(6));
    // Forty pixels in lies on the hour's text, past the check box, so no box toggles, yet the
    // click handler still runs and writes the shown row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
    QCOMPARE(list->item(6)->checkState(), Qt::Unchecked);
    vlm::Settings saved;
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    // The shown row was Thursday's, with only 14 ticked, so every day now has just hour 14.
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            QCOMPARE(saved.Schedule[d][h], h == 14 ? 1 : 0);

    // A click on a box changes it and saves it once.
    QFile::remove(ConfigPath());
    const QRect box = list->visualItemRect(list->item(8));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 9, box.center().y()));
    QCOMPARE(list->item(8)->checkState(), Qt::Checked);
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    // Every-day mode is still on, so the new tick reaches all days; day 2 is one sample of them.
    QCOMPARE(saved.Schedule[2][8], 1);

    // The space bar changes the current item's box, and that is saved too.
    list->setCurrentRow(9);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(list->item(9)->checkState(), Qt::Checked);
    QVERIFY(vlm::test::LoadSettingsFile(ConfigPath().toStdString(), saved));
    // Day 5 is another sample; the keyboard toggle goes through the same save path as a click.
    QCOMPARE(saved.Schedule[5][9], 1);
}

// Builds a QApplication, since the form and message boxes are widgets, and runs every private slot
// in order, with init and cleanup around each one.
QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"
