// The venue's screens: a laptop and a TV as two RandR monitors of an X
// server of the test's own, added and removed while the real window plays the
// show, as a cable pulled and plugged in again.
#include "formfixture.h"
#include "ownxserver.h"
#include "show/showcontrol.h"
#include "show/showvideo.h"
#include "testmedia.h"
#include "ui/controls.h"
#include "ui/presenterview.h"
#include "ui/showscreens.h"
#include "xinput.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace vorka;

namespace {

const QString kLaptopGeometry = QStringLiteral("1920/344x1080/194+0+0");
const QString kTvGeometry = QStringLiteral("1280/700x720/390+1920+0");
const QRect kLaptop(0, 0, 1920, 1080);
const QRect kTv(1920, 0, 1280, 720);

bool runQuietly(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// An X server of the test's own whose framebuffer holds both screens, with a
// window manager, so maximising and moving behave as on a host's desktop.
// Started before the application connects to it.
class TwoScreens
{
public:
    bool start()
    {
        const QString display =
            ownx::start(m_server, {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("3200x1080x24"),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (display.isEmpty())
            return false;
        qputenv("DISPLAY", display.toLocal8Bit());
        if (!runQuietly(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("LAPTOP"),
                                                   kLaptopGeometry, QStringLiteral("screen")})
            || !plugTv())
            return false;
        m_wm.start(QStringLiteral("openbox"), {});
        // The window manager has taken the display once it names itself on the root window.
        return m_wm.waitForStarted()
               && waitUntil(
                   [] {
                       return output(QStringLiteral("xprop"),
                                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                           .contains(QLatin1String("window id"));
                   },
                   10000);
    }
    static bool plugTv()
    {
        return runQuietly(QStringLiteral("xrandr"),
                          {QStringLiteral("--setmonitor"), QStringLiteral("TV"), kTvGeometry, QStringLiteral("none")});
    }
    static bool unplugTv()
    {
        return runQuietly(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("TV")});
    }
    ~TwoScreens()
    {
        for (QProcess *p : {&m_wm, &m_server}) {
            p->terminate();
            p->waitForFinished();
        }
    }

private:
    QProcess m_server;
    QProcess m_wm;
};

QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

// A screen's area in the display's own pixels. Qt keeps a screen's corner
// there and divides its size by the screen's scale (QT_SCREEN_SCALE_FACTORS
// in the scaled run, as Windows' display scaling).
QRect nativeArea(const QScreen *screen)
{
    return {screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio()};
}

// The widget's size in the display's own pixels: what the video is drawn at.
QSize nativeSize(const QWidget *w) { return w->size() * w->devicePixelRatio(); }

// Within a pixel: a scaled size need not divide evenly.
bool nearly(QSize a, QSize b) { return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1; }

// Maximised on the screen whose area is `area` (in the display's pixels),
// covering the whole of it at that screen's own scale: what the guests see.
bool fills(const TForm1 &form, const QRect &area)
{
    const QWindow *w = form.windowHandle();
    return w && w->screen() && nativeArea(w->screen()) == area && (form.windowState() & Qt::WindowMaximized)
           && form.geometry() == w->screen()->geometry() && nearly(nativeSize(&form), area.size()) && form.isVisible();
}

// The host's view covering the screen whose area is `area`.
bool covers(const PresenterView &view, const QRect &area)
{
    const QWindow *w = view.windowHandle();
    return w && w->screen() && nativeArea(w->screen()) == area && view.geometry() == w->screen()->geometry();
}

QString describe(const TForm1 &form)
{
    const QWindow *w = form.windowHandle();
    return QStringLiteral("window on %1 at %2,%3 %4x%5, state %6")
        .arg(w && w->screen() ? w->screen()->name() : QStringLiteral("?"))
        .arg(form.geometry().x())
        .arg(form.geometry().y())
        .arg(form.geometry().width())
        .arg(form.geometry().height())
        .arg(int(form.windowState()));
}

// The control panel up and where a click will find it: in its own window on
// the host's screen once the window manager has placed it there.
bool panelReady(TForm1 &form)
{
    if (!form.Panel5->isVisible())
        return false;
    QWidget *own = form.controlPanelWindow();
    if (!own)
        return true;
    const QWindow *w = own->windowHandle();
    return w && w->isExposed() && w->screen()->geometry().contains(own->frameGeometry());
}

// S from the anchor, as the host starts the show: true once the show fills
// the TV and the host's view is up on the laptop.
bool startShowOnTv(TForm1 &form)
{
    if (!QTest::qWaitFor([&form] { return QApplication::focusWidget() == form.Button1; }, 5000))
        return false;
    xinput::typeKeys({QStringLiteral("s")});
    return QTest::qWaitFor(
        [&form] {
            const PresenterView *view = form.showScreens().presenterView();
            return fills(form, kTv) && view && view->isVisible();
        },
        10000);
}

TForm1 &startShowFolder(FormFixture &fx, const QString &chosenScreen)
{
    QString error;
    if (!testmedia::make(fx.path(QStringLiteral("PRUEBAS")), &error))
        qFatal("%s", qPrintable(error));
    if (!chosenScreen.isNull())
        fx.touch(QStringLiteral("Config/Pantalla.txt"), chosenScreen.toUtf8());
    TForm1 &form = fx.start();
    form.showControl().revealTimer()->setInterval(300);
    return form;
}

} // namespace

class TestVenueScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reveal_fillsTheShowsScreen_viewOnTheOther_data();
    void reveal_fillsTheShowsScreen_viewOnTheOther();
    void choiceInThePanel_movesTheShowAtOnce();
    void unplugAndReplug_showFollowsAndPlaysOn();
    void presenterView_neverTakesTheKeys();
    void quitQuestion_onTheHostsScreen();
    void controlPanel_onTheHostsScreen();
};

void TestVenueScreens::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QVERIFY(screenNamed(QStringLiteral("LAPTOP")));
    QVERIFY(screenNamed(QStringLiteral("TV")));
    // The scaled run is only worth its name with the TV really scaled.
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
        QCOMPARE(screenNamed(QStringLiteral("TV"))->devicePixelRatio(), 1.5);
}

void TestVenueScreens::reveal_fillsTheShowsScreen_viewOnTheOther_data()
{
    QTest::addColumn<QString>("chosen"); // Config/Pantalla.txt; null: no file
    QTest::addColumn<QRect>("show");
    QTest::addColumn<QRect>("view");
    QTest::addColumn<QString>("note"); // under the panel's choice
    QTest::newRow("chosen-tv") << QStringLiteral("TV\r\n") << kTv << kLaptop << QString();
    QTest::newRow("default-the-windows") << QString() << kLaptop << kTv << QString();
    QTest::newRow("chosen-not-connected")
        << QStringLiteral("PROYECTOR") << kLaptop << kTv
        << QStringLiteral("«PROYECTOR» no está conectada: el show va a la de la ventana hasta que se conecte.");
}

// The reveal maximises the window on the show's screen, and the host's own
// view comes up on the other, saying what plays and what comes next.
void TestVenueScreens::reveal_fillsTheShowsScreen_viewOnTheOther()
{
    QFETCH(QString, chosen);
    QFETCH(QRect, show);
    QFETCH(QRect, view);
    QFETCH(QString, note);
    FormFixture fx;
    TForm1 &form = startShowFolder(fx, chosen);
    QCOMPARE(form.windowHandle()->screen()->name(), QStringLiteral("LAPTOP"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Button1));

    xinput::typeKeys({QStringLiteral("s")});
    QTRY_VERIFY2_WITH_TIMEOUT(fills(form, show), qPrintable(describe(form)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(form.Panel2->isHidden(), 10000);
    PresenterView *presenter = form.showScreens().presenterView();
    QVERIFY(presenter);
    QTRY_VERIFY(presenter->isVisible());
    QTRY_VERIFY(covers(*presenter, view));
    QCOMPARE(presenter->nowText(), QStringLiteral("Introducción"));
    QVERIFY2(presenter->nextText().startsWith(QStringLiteral("Reto 1")), qPrintable(presenter->nextText()));
    QTRY_VERIFY_WITH_TIMEOUT(presenter->timeText().contains(QStringLiteral("quedan")), 10000);
    // The keys stay with the show.
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&form));

    // The panel says where the show is when it is not the choice, and the
    // check names it as a problem.
    xinput::typeKeys({QStringLiteral("t")});
    QTRY_VERIFY(form.Panel5->isVisible());
    form.SpeedButtonSala->click();
    QVERIFY(form.PanelSala->isVisible());
    QCOMPARE(form.LabelPantalla->text(), note);
    QStringList listed;
    for (int i = 0; i < form.ComboPantalla->count(); ++i)
        listed << form.ComboPantalla->itemText(i);
    QVERIFY2(listed.mid(0, 3)
                 == (QStringList{QStringLiteral("La de la ventana"), QStringLiteral("LAPTOP — 1920×1080"),
                                 QStringLiteral("TV — 1280×720")}),
             qPrintable(listed.join(QStringLiteral(" | "))));
}

void TestVenueScreens::choiceInThePanel_movesTheShowAtOnce()
{
    FormFixture fx;
    TForm1 &form = startShowFolder(fx, QString());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Button1));
    xinput::typeKeys({QStringLiteral("s")});
    QTRY_VERIFY2_WITH_TIMEOUT(fills(form, kLaptop), qPrintable(describe(form)), 10000);

    xinput::typeKeys({QStringLiteral("t")});
    QTRY_VERIFY(panelReady(form));
    xinput::clickOn(form.SpeedButtonSala);
    QTRY_VERIFY(form.PanelSala->isVisible());
    const int tv = form.ComboPantalla->findData(QStringLiteral("TV"));
    QVERIFY(tv > 0);
    form.ComboPantalla->setCurrentIndex(tv);
    emit form.ComboPantalla->activated(tv);
    QTRY_VERIFY2_WITH_TIMEOUT(fills(form, kTv), qPrintable(describe(form)), 10000);
    QFile stored(fx.path(QStringLiteral("Config/Pantalla.txt")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll().trimmed(), QByteArray("TV"));
}

// The TV switched off mid-clip: the show goes on maximised on the laptop,
// playing on from where it was, every key working, the host's view closed;
// switched on again: the show goes back to it and the view comes back.
void TestVenueScreens::unplugAndReplug_showFollowsAndPlaysOn()
{
    FormFixture fx;
    TForm1 &form = startShowFolder(fx, QStringLiteral("TV"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Button1));
    xinput::BusyMachine busy;
    xinput::typeKeys({QStringLiteral("1")});
    QTRY_VERIFY2_WITH_TIMEOUT(fills(form, kTv), qPrintable(describe(form)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(form.videoPlayer().timePosition() > 0.5 && !form.videoPlayer().playerPaused(), 10000);
    QCOMPARE(form.playlist().position(), 1);
    PresenterView *presenter = form.showScreens().presenterView();
    QTRY_VERIFY(presenter && presenter->isVisible());

    QVERIFY(TwoScreens::unplugTv());
    const double before = form.videoPlayer().timePosition();
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(fills(form, kLaptop), qPrintable(describe(form)), 10000);
    QVERIFY(form.Panel2->isHidden());
    QTRY_VERIFY(!presenter->isVisible());
    // Playing on from where it was, on the same entry.
    QTRY_VERIFY_WITH_TIMEOUT(form.videoPlayer().timePosition() > before + 0.3, 10000);
    QCOMPARE(form.playlist().position(), 1);
    QCOMPARE(form.videoPlayer().loadedPath(), form.playlist().current());
    QTRY_VERIFY_WITH_TIMEOUT(form.videoPlayer().lastFrameSize() == nativeSize(form.WindowsMediaPlayer1), 10000);
    xinput::typeKeys({QStringLiteral("s")});
    QTRY_COMPARE(form.playlist().position(), 2);

    QVERIFY(TwoScreens::plugTv());
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(fills(form, kTv), qPrintable(describe(form)), 10000);
    QTRY_VERIFY(presenter->isVisible());
    QTRY_VERIFY(covers(*presenter, kLaptop));
    QTRY_VERIFY_WITH_TIMEOUT(form.videoPlayer().lastFrameSize() == nativeSize(form.WindowsMediaPlayer1), 10000);
    xinput::typeKeys({QStringLiteral("a")});
    QTRY_COMPARE(form.playlist().position(), 1);
}

// A click on the host's view leaves the keys with the show.
void TestVenueScreens::presenterView_neverTakesTheKeys()
{
    FormFixture fx;
    TForm1 &form = startShowFolder(fx, QStringLiteral("TV"));
    QVERIFY2(startShowOnTv(form), qPrintable(describe(form)));
    PresenterView *presenter = form.showScreens().presenterView();
    xinput::clickOn(presenter);
    // The click never leaves the keyboard with the view: the show's window
    // has it (again) once the window manager has dealt with the click, in
    // the X server's eyes too, where the keys typed next are sent.
    QTRY_VERIFY(form.isActiveWindow() && xinput::focusedWindow() == form.winId());
    QVERIFY(!presenter->isActiveWindow());
    xinput::typeKeys({QStringLiteral("s"), QStringLiteral("d")});
    QTRY_COMPARE(form.playlist().position(), 1);
    QTRY_VERIFY(presenter->pausedShown());
    QCOMPARE(presenter->nowText().left(6), QStringLiteral("Reto 1"));
}

// With the show on the TV and the host's view on the laptop, the quit
// question comes up on the laptop, never in front of the guests, and takes
// its answer from the keys as ever.
void TestVenueScreens::quitQuestion_onTheHostsScreen()
{
    FormFixture fx;
    AnsweredDialogs boxes;
    fx.boxes = &boxes;
    TForm1 &form = startShowFolder(fx, QStringLiteral("TV"));
    QVERIFY2(startShowOnTv(form), qPrintable(describe(form)));

    // The box runs its own loop: it is looked at and answered from there.
    QRect boxAt;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // Answered once the window manager has given it the focus: a key
        // typed while the window manager passes the focus on reaches no window.
        const QWidget *box = vorka::openBox();
        if (!box || !box->isVisible() || !box->isActiveWindow())
            return;
        watch.stop();
        boxAt = box->geometry();
        xinput::typeKeys({QStringLiteral("Escape")});
    });
    watch.start(50);
    xinput::typeKeys({QStringLiteral("e")});
    QTRY_COMPARE_WITH_TIMEOUT(boxes.answers, QList<bool>{false}, 20000);
    QVERIFY2(kLaptop.contains(boxAt), qPrintable(QStringLiteral("box at %1,%2").arg(boxAt.x()).arg(boxAt.y())));
    QVERIFY(form.isVisible());
    // The keys are the show's again.
    xinput::typeKeys({QStringLiteral("s")});
    QTRY_COMPARE(form.playlist().position(), 1);
}

// The control panel and the titles editor, opened while the show is on the
// TV, come up on the laptop; a title is typed there; put away, the keys are
// the show's; with the TV gone the panel is back in the show's window.
void TestVenueScreens::controlPanel_onTheHostsScreen()
{
    FormFixture fx;
    TForm1 &form = startShowFolder(fx, QStringLiteral("TV"));
    QVERIFY2(startShowOnTv(form), qPrintable(describe(form)));

    xinput::typeKeys({QStringLiteral("t")});
    QTRY_VERIFY(panelReady(form));
    QWidget *panelWindow = form.controlPanelWindow();
    QVERIFY(panelWindow);
    QCOMPARE(form.Panel5->window(), panelWindow);
    QVERIFY(kLaptop.contains(panelWindow->geometry()));
    xinput::clickOn(form.SpeedButton29); // "Títulos"
    QTRY_VERIFY(form.Panel7->isVisible());
    form.Memo5->selectAll();
    xinput::clickOn(form.Memo5);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.Memo5));
    xinput::typeKeys({QStringLiteral("a"), QStringLiteral("s")});
    QTRY_VERIFY(form.Memo5->toPlainText().contains(QStringLiteral("as")));
    QCOMPARE(form.playlist().position(), 0);

    xinput::clickOn(form.SpeedButton27); // "Cancelar"
    QTRY_VERIFY(form.Panel7->isHidden());
    xinput::clickOn(form.Label58);
    QTRY_VERIFY(form.Panel5->isHidden());
    QTRY_VERIFY(!panelWindow->isVisible());
    xinput::typeKeys({QStringLiteral("s")});
    QTRY_COMPARE(form.playlist().position(), 1);

    // Opened again, then the TV switched off: back over the show.
    xinput::typeKeys({QStringLiteral("t")});
    QTRY_VERIFY(form.Panel5->isVisible() && form.controlPanelWindow());
    QVERIFY(TwoScreens::unplugTv());
    QTRY_VERIFY_WITH_TIMEOUT(!form.controlPanelWindow(), 10000);
    QCOMPARE(form.Panel5->window(), static_cast<QWidget *>(&form));
    QTRY_VERIFY(form.Panel5->isVisible());
    QVERIFY(TwoScreens::plugTv());
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 10000);
}

int main(int argc, char **argv)
{
    TwoScreens screens;
    if (!screens.start()) {
        // Without its own display the test cannot run; said, not hidden.
        std::fprintf(stderr, "FAIL: could not start an X server with two screens (Xvfb, xrandr, openbox)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestVenueScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_venuescreens.moc"
