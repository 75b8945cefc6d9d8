#include "shell/qt/Unit1.h"

#include "core/window_definition.h"
#include "shell/qt/logging.h"
#include "shell/qt/tray_icon.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace form = vlm::form;

namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QRect Geometry(const form::Rect& r)
{
    return QRect(r.Left, r.Top, r.Width, r.Height);
}

QFont PixelFont(const form::Font& definition)
{
    QFont font(QString::fromLatin1(definition.Family));
    font.setPixelSize(definition.PixelHeight);
    return font;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        const QString file = QStringLiteral(":/icons/vlm-%1.png").arg(size);
        if (QFileInfo::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon;
}

} // namespace

TForm1::TForm1(TForm1Services services, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_services(std::move(services))
    , m_form(*this, m_services.form)
{
    BuildControls();
    // The window exists from the start (though not yet shown), so a message shown during start-up already
    // belongs to it and stays above it.
    winId();
}

TForm1::~TForm1()
{
    // Each box takes itself off the table as it goes.
    const auto boxes = std::exchange(m_messages, {});
    for (const auto& [text, box] : boxes)
        delete box.data();
}

void TForm1::BuildControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Text(form::kCaption));
    setFixedSize(form::kClientWidth, form::kClientHeight);
    setFont(PixelFont(form::kFormFont));
    QPalette green = palette();
    green.setColor(QPalette::Window, QColor(form::kFormColour.Red, form::kFormColour.Green, form::kFormColour.Blue));
    setPalette(green);
    setAutoFillBackground(true);
    const QIcon icon = ApplicationIcon();
    setWindowIcon(icon);

    // Group boxes keep the ordinary button-face colour on the green form.
    QPalette face = palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    const auto groupBox = [this, &face](const char* title, const QString& name, const form::Rect& geometry) {
        auto* box = new QGroupBox(Text(title), this);
        box->setObjectName(name);
        box->setGeometry(Geometry(geometry));
        box->setPalette(face);
        box->setAutoFillBackground(true);
        return box;
    };

    RadioGroup1 = groupBox(form::kRadioGroup1Caption, QStringLiteral("RadioGroup1"), form::kRadioGroup1);
    m_bellButtons = new QButtonGroup(RadioGroup1);
    for (int i = 0; i < int(form::kBellItems.size()); ++i) {
        auto* button = new QRadioButton(Text(form::kBellItems[i]), RadioGroup1);
        button->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        button->setGeometry(8 + i * 80, 22, 78, 24);
        m_bellButtons->addButton(button, i);
    }
    m_bellButtons->button(0)->setChecked(true);

    GroupBox3 = groupBox(form::kGroupBox3Caption, QStringLiteral("GroupBox3"), form::kGroupBox3);
    Panel1 = new QLabel(GroupBox3);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(Geometry(form::kPanel1));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFont(PixelFont(form::kPanel1Font));

    BitBtn1 = new QPushButton(Text(form::kBitBtn1Caption), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(Geometry(form::kBitBtn1));
    BitBtn1->setFont(PixelFont(form::kBitBtn1Font));

    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setGeometry(Geometry(form::kComboBox2));
    ComboBox2->setFont(PixelFont(form::kComboBox2Font));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    for (const char* day : form::kDayItems)
        ComboBox2->addItem(Text(day));
    ComboBox2->setCurrentIndex(0);

    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setGeometry(Geometry(form::kCheckListBox1));
    CheckListBox1->setFont(PixelFont(form::kCheckListBox1Font));
    // Two columns of twelve hours, filled top to bottom.
    CheckListBox1->setFlow(QListView::TopToBottom);
    CheckListBox1->setWrapping(true);
    CheckListBox1->setResizeMode(QListView::Adjust);
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->setGridSize(QSize((form::kCheckListBox1.Width - 4) / form::kHourColumns, 16));
    CheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int h = 0; h < vlm::kHourCount; ++h) {
        auto* item = new QListWidgetItem(QString::fromStdString(form::HourItemText(h)), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    CheckBox1 = new QCheckBox(Text(form::kCheckBox1Caption), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(Geometry(form::kCheckBox1));
    CheckBox1->setChecked(true);

    setTabOrder(m_bellButtons->button(0), BitBtn1);
    setTabOrder(BitBtn1, ComboBox2);
    setTabOrder(ComboBox2, CheckListBox1);
    setTabOrder(CheckListBox1, CheckBox1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);

    TrayIcon1 = new TrayIcon(icon, this);

    connect(ComboBox2, &QComboBox::activated, this, &TForm1::ComboBox2Change);
    connect(ComboBox2->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox2Change);
    connect(CheckListBox1, &QListWidget::itemChanged, this, &TForm1::OnHourItemChanged);
    connect(CheckListBox1, &QListWidget::itemClicked, this, &TForm1::OnHourItemClicked);
    connect(m_bellButtons, &QButtonGroup::idClicked, this, &TForm1::RadioGroup1Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { m_form.BitBtn1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { m_form.Timer1Timer(); });
    connect(TrayIcon1, &TrayIcon::pressed, this, [this] { m_form.TrayIcon1MouseDown(); });
    connect(TrayIcon1, &TrayIcon::showChosen, this, [this] { m_form.N1Click(); });
    connect(TrayIcon1, &TrayIcon::exitChosen, this, [this] { m_form.N3Click(); });
    connect(TrayIcon1, &TrayIcon::stopChosen, this, [this] { m_form.N4Click(); });
    connect(TrayIcon1, &TrayIcon::pauseChosen, this, [this](int item) { m_form.N5Click(item); });
    connect(TrayIcon1, &TrayIcon::resumeChosen, this, [this] { m_form.N9Click(); });
}

void TForm1::FormCreate()
{
    TrayIcon1->Show();
    m_form.FormCreate(m_services.executablePath.toStdString());
}

void TForm1::ComboBox2Change()
{
    m_form.ComboBox2Change(vlm::MainForm::DayOfSelectorText(ComboBox2->currentText().toStdString()));
}

void TForm1::CheckListBox1Click()
{
    vlm::HourChecks checks {};
    for (int h = 0; h < vlm::kHourCount; ++h)
        checks[h] = CheckListBox1->item(h)->checkState() == Qt::Checked;
    m_form.CheckListBox1Click(vlm::MainForm::DayOfSelectorText(ComboBox2->currentText().toStdString()), checks);
}

// Every change of a check mark runs the handler, by mouse or by the space bar, and so does a click anywhere on an
// item. A click on a box both changes it and clicks it; that runs the handler once.
void TForm1::OnHourItemChanged()
{
    CheckListBox1Click();
    m_changeHandled = true;
    QTimer::singleShot(0, this, [this] { m_changeHandled = false; });
}

void TForm1::OnHourItemClicked()
{
    if (m_changeHandled) {
        m_changeHandled = false;
        return;
    }
    CheckListBox1Click();
}

void TForm1::RadioGroup1Click()
{
    m_form.RadioGroup1Click(m_bellButtons->checkedId());
}

void TForm1::CheckBox1Click()
{
    m_form.CheckBox1Click(CheckBox1->isChecked());
}

void TForm1::EndSession()
{
    m_form.EndSession();
}

void TForm1::CommitData()
{
    m_form.CommitData();
}

// A quit request would first ask every window to close, which this window refuses; at log-off or shut-down that
// would keep the session from ending and lose the settings, so the request is answered by saving and ending.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        qCInfo(lcWindow) << "quit requested";
        EndSession();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The window is never closed, only hidden; the program ends from the tray menu.
    event->ignore();
    m_form.FormCloseQuery();
}

void TForm1::ShowWindow(bool activate)
{
    // A window mapped without the keyboard: Qt tells the window manager not to give it the focus. The attribute
    // reaches only a native window made after it is set; the one made at start is told through its property.
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    if (QWindow* handle = windowHandle())
        handle->setProperty("_q_showWithoutActivating", !activate);
    if (isMinimized() || m_minimizeRequested) {
        // A Wayland desktop never says whether a window is minimised; mapping it afresh is how it comes back.
        if (!isMinimized())
            hide();
        showNormal();
    } else
        show();
    m_minimizeRequested = false;
    raise();
    // Taking the focus would close the tray menu a right click has just opened.
    if (activate && !QApplication::activePopupWidget())
        activateWindow();
}

void TForm1::HideWindow()
{
    qCDebug(lcWindow) << "hidden";
    hide();
    m_minimizeRequested = false;
}

void TForm1::MinimizeWindow()
{
    qCDebug(lcWindow) << "minimised";
    showMinimized();
    m_minimizeRequested = true;
}

bool TForm1::WindowHidden() const
{
    return isHidden();
}

bool TForm1::TrayAvailable() const
{
    return m_services.trayAvailable ? m_services.trayAvailable() : TrayIcon1->AreaAvailable();
}

void TForm1::DockTrayIcon()
{
    TrayIcon1->Dock();
}

void TForm1::SetTrayState(const vlm::TrayState& state)
{
    TrayIcon1->SetState(state);
}

void TForm1::SetClockText(const std::string& text)
{
    Panel1->setText(QString::fromStdString(text));
}

void TForm1::SetSelectedDay(int day)
{
    const QSignalBlocker blocker(ComboBox2);
    const QSignalBlocker editBlocker(ComboBox2->lineEdit());
    ComboBox2->setCurrentIndex(day);
}

void TForm1::SetHourChecks(const vlm::HourChecks& checks)
{
    const QSignalBlocker blocker(CheckListBox1);
    for (int h = 0; h < vlm::kHourCount; ++h)
        CheckListBox1->item(h)->setCheckState(checks[h] ? Qt::Checked : Qt::Unchecked);
}

void TForm1::SetBellChoice(int choice)
{
    if (QAbstractButton* button = m_bellButtons->button(choice))
        button->setChecked(true);
}

void TForm1::SetAutostartChecked(bool checked)
{
    const QSignalBlocker blocker(CheckBox1);
    CheckBox1->setChecked(checked);
}

// Boxes belong to the window, so the desktop keeps them above it, and none of them holds up the tick.
void TForm1::OpenMessage(const std::string& text)
{
    auto* box
        = new QMessageBox(QMessageBox::NoIcon, windowTitle(), QString::fromStdString(text), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowIcon(windowIcon());
    m_messages[text] = box;
    connect(box, &QObject::destroyed, this, [this, text] { m_messages.erase(text); });
    // Closed by the user (deleting the box with the window is no answer from them).
    connect(box, &QDialog::finished, this, [this, text] { m_form.MessageClosed(text); });
    box->show();
    box->raise();
}

void TForm1::RaiseMessage(const std::string& text, bool activate)
{
    const auto open = m_messages.find(text);
    if (open == m_messages.end() || !open->second)
        return;
    QMessageBox* box = open->second;
    box->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    box->show();
    box->raise();
    if (activate)
        box->activateWindow();
}

void TForm1::StartTimer(int delayMs)
{
    Timer1->start(delayMs);
}

void TForm1::StopTimer()
{
    Timer1->stop();
}

void TForm1::EndProgram()
{
    emit exitRequested();
}

void TForm1::Log(vlm::LogTopic topic, const std::string& text)
{
    LogLine(topic, text.c_str());
}
