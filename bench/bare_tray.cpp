// The least a Qt 6 tray program costs: a window with a Chinese label, a tray icon with a PNG image, and a one-second
// timer that sets the label's text. The desktop benchmark runs it beside VLM on the same desktop, so VLM's idle CPU
// and memory have a reference measured in the same run.
//
// Like VLM it shows its window for the first second (so the window's font is loaded) and then keeps it hidden.
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BareTray"));
    QApplication::setQuitOnLastWindowClosed(false);

    QWidget window;
    window.setWindowTitle(QStringLiteral("BareTray"));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("目前電腦北京時間"), &window);
    layout->addWidget(label);

    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64 })
        icon.addFile(QStringLiteral(":/icons/vlm-%1.png").arg(size), QSize(size, size));
    QSystemTrayIcon tray(icon);
    tray.setToolTip(QStringLiteral("BareTray"));
    tray.show();

    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, label, [label] {
        label->setText(QStringLiteral("目前電腦北京時間 ") + QDateTime::currentDateTime().toString(u"HH:mm:ss"));
    });
    tick.start();

    window.show();
    QTimer::singleShot(1000, &window, &QWidget::hide);
    return app.exec();
}
