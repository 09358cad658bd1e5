// The presenter's start, as main.cpp makes it, timed to the first paint of
// its window. Run it from a show folder: like the program, it finds its
// content beside the executable.

#include "startprobe.h"

#include "ui/tform1.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    bench::StartProbe probe;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PVORKA"));
    probe.mark("app_ready_ms");

    vorka::FormSetup setup;
    // The same single-instance guard under its own name, so a presenter
    // someone runs on this machine at the same time neither blocks nor is blocked.
    setup.instanceName = QStringLiteral("PVORKA-bench.exe");
    vorka::TForm1 form(setup);
    if (form.startRefused())
        bench::fail(QStringLiteral("another bench presenter is running"));
    probe.mark("window_built_ms");

    if (const QScreen *screen = form.screen()) {
        const QRect area = screen->availableGeometry();
        form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    probe.watch(&form);
    form.show();
    return app.exec();
}
