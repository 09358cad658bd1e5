// The presenter's video figures: the real window with its real players, driven
// by real key events.
//
//   bench_vorka_cues --show DIR --cues [--window 1920x1080] [--settle-ms 500]
//       presses S through the whole playlist of the show folder DIR and times
//       each move to the first frame of the new entry drawn on the video
//       surface; the first move is a warm-up.
//   bench_vorka_cues --show DIR --play [--seconds 9] [--window ...]
//       presses S once (the intro) and reports the peak memory of the process
//       while it plays.

#include "benchutil.h"
#include "cuerun.h"

#include "app/contentpaths.h"
#include "show/mpvvideowidget.h"
#include "ui/dialogs.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// A box during a benchmark means something went wrong: say so, answer No.
class NoBoxes : public vorka::Dialogs
{
public:
    void error(QWidget *, const QString &text) override { shown(QStringLiteral("error: ") + text); }
    void message(QWidget *, const QString &, const QString &text, bool) override
    {
        shown(QStringLiteral("message: ") + text);
    }
    bool question(QWidget *, const QString &, const QString &text) override
    {
        shown(QStringLiteral("question: ") + text);
        return false;
    }
    QString openFile(QWidget *, const QString &, const QString &) override
    {
        shown(QStringLiteral("file dialog"));
        return {};
    }

private:
    static void shown(const QString &what) { bench::note("unexpected_box", QString(what).replace(QLatin1Char('\n'), QLatin1Char(' '))); }
};

// S as the host presses it, to whatever has the keyboard focus.
void pressS(vorka::TForm1 &form)
{
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != &form)
        bench::fail(QStringLiteral("the window does not have the keyboard focus"));
    QTest::keyClick(target, Qt::Key_S);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::TimedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PVORKA"));
    const QStringList args = QCoreApplication::arguments();
    const QString showDir = bench::argValue(args, QStringLiteral("--show"));
    if (showDir.isEmpty())
        bench::fail(QStringLiteral("usage: bench_vorka_cues --show DIR (--cues | --play)"));
    const QSize windowSize = bench::argSize(args, QStringLiteral("--window"), QSize(1920, 1080));

    NoBoxes boxes;
    vorka::FormSetup setup;
    setup.paths = vorka::ContentPaths(showDir);
    setup.dialogs = &boxes;
    setup.instanceName.clear();
    vorka::TForm1 form(setup);
    form.show();
    // With no window manager under Xvfb the reveal's maximise request changes
    // nothing; the window is given the screen's size as a maximised one has.
    form.setGeometry(QRect(QPoint(0, 0), windowSize));
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        bench::fail(QStringLiteral("the window never became active"));
    if (form.playlist().position() != -1)
        bench::fail(QStringLiteral("the show did not start before its first entry"));

    vorka::MpvVideoWidget &video = form.videoPlayer();
    // Everything the callbacks below use lives as long as the event loop.
    bench::Heartbeat heartbeat;
    heartbeat.start();
    std::unique_ptr<bench::CueRun> run;
    const int seconds = bench::argInt(args, QStringLiteral("--seconds"), 9);
    qint64 firstFrame = 0;
    int frames = 0;
    QString expected;
    QString lastLoaded;

    if (args.contains(QStringLiteral("--cues"))) {
        bench::CueRun::Hooks hooks;
        hooks.move = [&form, &lastLoaded](int i) {
            lastLoaded.clear();
            pressS(form);
            if (form.playlist().position() != i)
                bench::fail(QStringLiteral("S moved to %1 instead of %2").arg(form.playlist().position()).arg(i));
            return form.playlist().current();
        };
        // mpv reports the new path as soon as it starts opening the file, and a
        // frame of the old one may still be drawn after that: only frames after
        // the new file is loaded count.
        hooks.loadedPath = [&video, &lastLoaded] { return video.loadedPath() == lastLoaded ? lastLoaded : QString(); };
        QObject::connect(&video, &vorka::MpvVideoWidget::fileLoaded, &app,
                         [&lastLoaded, &run](const QString &path) {
                             lastLoaded = path;
                             run->fileLoaded();
                         });
        // Until the reveal the cover hides the video; the show is played after it.
        hooks.ready = [&form](int i) { return i == 0 || (form.Panel2->isHidden() && form.Button1->hasFocus()); };
        run = std::make_unique<bench::CueRun>(hooks, int(form.playlist().entries().size()), 1,
                                              bench::argInt(args, QStringLiteral("--settle-ms"), 500), heartbeat);
        run->finished = [&] {
            bench::note("video_size", QStringLiteral("%1x%2").arg(video.width()).arg(video.height()));
            QCoreApplication::exit(run->timeouts() == 0 ? 0 : 3);
        };
        QObject::connect(&video, &vorka::MpvVideoWidget::frameRendered, &app, [&] { run->frameDrawn(); });
        QTimer::singleShot(0, &app, [&] { run->begin(); });
    } else if (args.contains(QStringLiteral("--play"))) {
        QObject::connect(&video, &vorka::MpvVideoWidget::frameRendered, &app, [&] {
            if (firstFrame == 0) {
                if (expected.isEmpty() || video.loadedPath() != expected)
                    return;
                firstFrame = bench::monotonicNs();
                QTimer::singleShot(seconds * 1000, &app, [&] {
                    const double played = double(bench::monotonicNs() - firstFrame) / 1e9;
                    bench::report("play_fps", double(frames) / played);
                    bench::reportMemory("play");
                    bench::note("video_size", QStringLiteral("%1x%2").arg(video.width()).arg(video.height()));
                    QCoreApplication::exit(0);
                });
            } else {
                ++frames;
            }
        });
        QTimer::singleShot(0, &app, [&] {
            pressS(form);
            expected = form.playlist().current();
        });
        QTimer::singleShot(60000, &app, [] { bench::fail(QStringLiteral("no frame within 60 s")); });
    } else {
        bench::fail(QStringLiteral("say --cues or --play"));
    }
    return app.exec();
}
