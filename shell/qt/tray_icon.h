#pragma once

#include "core/main_view.h"

#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWidget;

// The bell in the notification area and its menu: "show the window", "stop this one", "pause" with its durations
// (or "resume" while paused), and "exit". It keeps the desktop's quirks to itself (who opens the menu, how a
// StatusNotifierItem tray is seen to come and go); the window only connects to its signals.
class TrayIcon : public QSystemTrayIcon {
    Q_OBJECT

public:
    // The menu belongs to `window`, so it is found, styled and deleted with it.
    TrayIcon(const QIcon& icon, QWidget* window);

    // Puts the icon in the notification area; the menu goes to a tray that draws it itself.
    void Show();
    // Whether a notification area is there now (asked every tick, so cheap).
    bool AreaAvailable() const;
    // Adds the icon again, as to a notification area that came (back) after it was shown.
    void Dock();
    void SetState(const vlm::TrayState& state);

signals:
    // A press on the icon with any button, or the tray opening its own menu.
    void pressed();
    void showChosen();
    void stopChosen();
    // `item` indexes the pause durations of the window definition.
    void pauseChosen(int item);
    void resumeChosen();
    void exitChosen();

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void ServeMenuThroughTray();
    void WatchTrayOnTheBus();

    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QMenu* N5 = nullptr;
    QAction* N9 = nullptr;
    // The tray draws PopupMenu1 itself (StatusNotifierItem) rather than leaving it to the program.
    bool m_trayDrawsMenu = false;
    // Such a tray's watcher is on the session bus (followed from the bus once the tray is known to be of that kind).
    bool m_watcherPresent = false;
    bool m_watchingBus = false;
};
