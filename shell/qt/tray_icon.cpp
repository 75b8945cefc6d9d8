#include "shell/qt/tray_icon.h"

#include "core/window_definition.h"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QWidget>

namespace form = vlm::form;

TrayIcon::TrayIcon(const QIcon& icon, QWidget* window)
    : QSystemTrayIcon(icon, window)
{
    setObjectName(QStringLiteral("TrayIcon1"));
    setToolTip(QString::fromUtf8(form::kTrayTip));

    PopupMenu1 = new QMenu(window);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QString::fromUtf8(form::kN1Caption));
    N1->setObjectName(QStringLiteral("N1"));
    N4 = PopupMenu1->addAction(QString::fromUtf8(form::kN4Caption));
    N4->setObjectName(QStringLiteral("N4"));
    N4->setEnabled(false);
    N5 = PopupMenu1->addMenu(QString::fromUtf8(form::kN5Caption));
    N5->setObjectName(QStringLiteral("N5"));
    N5->menuAction()->setObjectName(QStringLiteral("N5Action"));
    for (int i = 0; i < int(form::kPauseItems.size()); ++i) {
        QAction* item = N5->addAction(QString::fromUtf8(form::kPauseItems[i].Caption));
        item->setObjectName(QStringLiteral("N%1").arg(6 + i));
        connect(item, &QAction::triggered, this, [this, i] { emit pauseChosen(i); });
    }
    N9 = PopupMenu1->addAction(QString::fromUtf8(form::kN9Caption));
    N9->setObjectName(QStringLiteral("N9"));
    N9->setVisible(false);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    N3 = PopupMenu1->addAction(QString::fromUtf8(form::kN3Caption));
    N3->setObjectName(QStringLiteral("N3"));

    connect(this, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
    connect(N1, &QAction::triggered, this, &TrayIcon::showChosen);
    connect(N3, &QAction::triggered, this, &TrayIcon::exitChosen);
    connect(N4, &QAction::triggered, this, &TrayIcon::stopChosen);
    connect(N9, &QAction::triggered, this, &TrayIcon::resumeChosen);
}

void TrayIcon::Show()
{
    ServeMenuThroughTray();
    show();
}

bool TrayIcon::AreaAvailable() const
{
    return m_watchingBus ? m_watcherPresent : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::Dock()
{
    hide();
    show();
}

void TrayIcon::SetState(const vlm::TrayState& state)
{
    N4->setEnabled(state.CanStop);
    N5->menuAction()->setVisible(!state.Paused);
    N9->setVisible(state.Paused);
    setToolTip(QString::fromStdString(state.Tip));
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    emit pressed();
    // The menu is opened here, after the window, rather than by the icon itself: a window mapped after the
    // menu takes the focus from it and the menu closes again. A tray that draws the menu itself opens its own.
    if (reason == QSystemTrayIcon::Context && !m_trayDrawsMenu)
        PopupMenu1->popup(QCursor::pos());
}

// A StatusNotifierItem tray (reached over D-Bus) draws the menu from what the icon exports and opens it on a right
// click without telling the icon; an XEmbed tray leaves the menu to the program. Only the first kind gives the
// menu a platform counterpart.
void TrayIcon::ServeMenuThroughTray()
{
    setContextMenu(PopupMenu1);
    m_trayDrawsMenu = PopupMenu1->platformMenu() != nullptr;
    if (!m_trayDrawsMenu) {
        setContextMenu(nullptr);
        return;
    }
    // A press on the icon shows the window whichever button it was, so the menu opening brings it up too.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TrayIcon::pressed);
    WatchTrayOnTheBus();
}

// Asking Qt whether such a tray is there costs several D-Bus round trips each time, and the tick asks every second;
// the bus says when the tray's watcher comes and goes instead.
void TrayIcon::WatchTrayOnTheBus()
{
    const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    m_watcherPresent = bus.interface()->isServiceRegistered(service);
    m_watchingBus = true;
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { m_watcherPresent = true; });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { m_watcherPresent = false; });
}
