// The reference for the presenter's start: a bare Qt window of the same size
// and kind, built the same way, timed to its first paint.

#include "startprobe.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char *argv[])
{
    bench::StartProbe probe;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PVORKA"));
    probe.mark("app_ready_ms");

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(527, 421);
    probe.mark("window_built_ms");

    if (const QScreen *screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
    probe.watch(&window);
    window.show();
    return app.exec();
}
