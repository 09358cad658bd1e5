#include "formfixture.h"
#include "platform/singleinstance.h"
#include "show/mpvsoundplayer.h"
#include "show/showvideo.h"
#include "show/showcontrol.h"
#include "show/soundcues.h"
#include "testmedia.h"
#include "ui/controls.h"
#include "show/media/firstpictures.h"
#include "ui/idlepointer.h"
#include "ui/layoutrules.h"
#include "ui/looks.h"
#include "xinput.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolTip>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <vector>

using namespace vorka;

namespace {

// Records every command button click, in order (a click presses first, so a
// handler that clicks another button is logged after its own button).
// Logs only while it lives: the window may outlive it.
struct ClickLog
{
    QStringList clicked;
    QObject lifetime;
    explicit ClickLog(TForm1 &form)
    {
        for (SpeedButton *b : form.commandButtons())
            QObject::connect(b, &QToolButton::pressed, &lifetime, [this, b] { clicked << b->objectName(); });
        QObject::connect(form.Button1, &QPushButton::pressed, &lifetime,
                         [this] { clicked << QStringLiteral("Button1"); });
    }
};

QWidget *focusTarget(TForm1 &form, const QString &name)
{
    if (name == QLatin1String("Button1"))
        return form.Button1;
    if (name == QLatin1String("window"))
        return &form;
    form.Panel5->show();
    if (name == QLatin1String("Memo5")) {
        form.Panel7->show();
        return form.Memo5;
    }
    return form.findChild<QWidget *>(name);
}

// The test show in PRUEBAS, the window started as the program starts it, the
// reveal quick. Null (and the reason logged) when the media cannot be made.
TForm1 *startTestShow(FormFixture &fx)
{
    QString error;
    if (!testmedia::make(fx.path(QStringLiteral("PRUEBAS")), &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    TForm1 &form = fx.start();
    form.showControl().revealTimer()->setInterval(300);
    return &form;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // The keys table's window lives while its rows run, never beside another test's.
    void init()
    {
        if (QTest::currentTestFunction() != QByteArray("keys"))
            m_keysWindow.reset();
    }
    void cleanupTestCase() { m_keysWindow.reset(); }
    void keys_data();
    void keys();
    void typingIntoEditor_keepsLetters();
    void reveal_leavesTheKeysWithATitleBeingTyped();
    void listBox1_selectionIsThePosition();
    void tab_doesNotMoveThePosition();
    void heldKey_data();
    void heldKey();
    void heldKey_realKeyboardOnABusyMachine_data();
    void heldKey_realKeyboardOnABusyMachine();
    void stripTap_doesNotEatTheNextKey();
    void focusStaysOnAnchor_data();
    void focusStaysOnAnchor();
    void banner_showsTitlesAsText_data();
    void banner_showsTitlesAsText();
    void banner_titleWiderThanBanner_shrunkThenCutAtItsEnd_data();
    void banner_titleWiderThanBanner_shrunkThenCutAtItsEnd();
    void hiddenAndBelowStripButtons();
    void tooltip_showsAtOnce();
    void layout_followsWindowSize();
    void startup_data();
    void startup();
    void close_data();
    void close();
    void controlPanel_showHideAndDrag();
    void stripDrag_onlyFromFreeArea();
    void show_endToEnd();
    void firstPictures_madeForTheMaximisedWindow();
    void unplayableEntry_showsTheWindowColour();
    void pointer_hidesOverTheVideoOnceStillAndReturnsOnAMove();
    void coveredControls_neverReachTheScreen_data();
    void coveredControls_neverReachTheScreen();

private:
    std::unique_ptr<FormFixture> m_keysWindow; // the keys table's, for its rows
};

void TestMainWindow::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("command"); // first button clicked; empty: none

    const int none = 0, shift = Qt::ShiftModifier, alt = Qt::AltModifier, ctrl = Qt::ControlModifier;
    const QString b1 = QStringLiteral("Button1");
    QTest::newRow("s") << b1 << int(Qt::Key_S) << none << QStringLiteral("SpeedButton1");
    QTest::newRow("S-shift") << b1 << int(Qt::Key_S) << shift << QStringLiteral("SpeedButton1");
    QTest::newRow("a") << b1 << int(Qt::Key_A) << none << QStringLiteral("SpeedButton2");
    QTest::newRow("d") << b1 << int(Qt::Key_D) << none << QStringLiteral("SpeedButton5");
    QTest::newRow("p-nothing") << b1 << int(Qt::Key_P) << none << QString();
    const char *jumps[] = {"SpeedButton24", "SpeedButton14", "SpeedButton15", "SpeedButton16", "SpeedButton17",
                           "SpeedButton19", "SpeedButton20", "SpeedButton21", "SpeedButton22", "SpeedButton23"};
    for (int d = 0; d <= 9; ++d)
        QTest::newRow(qPrintable(QStringLiteral("digit-%1").arg(d)))
            << b1 << int(Qt::Key_0 + d) << none << QString::fromLatin1(jumps[d]);
    QTest::newRow("keypad-4") << b1 << int(Qt::Key_4) << int(Qt::KeypadModifier) << QStringLiteral("SpeedButton17");
    QTest::newRow("r") << b1 << int(Qt::Key_R) << none << QStringLiteral("SpeedButton11");
    QTest::newRow("g") << b1 << int(Qt::Key_G) << none << QStringLiteral("SpeedButton10");
    QTest::newRow("f") << b1 << int(Qt::Key_F) << none << QStringLiteral("SpeedButton9");
    QTest::newRow("z") << b1 << int(Qt::Key_Z) << none << QStringLiteral("SpeedButton13");
    QTest::newRow("t") << b1 << int(Qt::Key_T) << none << QStringLiteral("SpeedButton25");
    QTest::newRow("e") << b1 << int(Qt::Key_E) << none << QStringLiteral("SpeedButton3");
    QTest::newRow("ctrl-s-nothing") << b1 << int(Qt::Key_S) << ctrl << QString();
    QTest::newRow("return-on-button1") << b1 << int(Qt::Key_Return) << none << b1;
    QTest::newRow("enter-on-button1") << b1 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << b1;
    QTest::newRow("space-on-button1") << b1 << int(Qt::Key_Space) << none << b1;
    QTest::newRow("shift-return-nothing") << b1 << int(Qt::Key_Return) << shift << QString();
    QTest::newRow("window-s") << QStringLiteral("window") << int(Qt::Key_S) << none << QStringLiteral("SpeedButton1");
    QTest::newRow("window-space-nothing") << QStringLiteral("window") << int(Qt::Key_Space) << none << QString();
    QTest::newRow("edit18-s-typed") << QStringLiteral("Edit18") << int(Qt::Key_S) << none << QString();
    QTest::newRow("edit18-alt-s") << QStringLiteral("Edit18") << int(Qt::Key_S) << alt
                                  << QStringLiteral("SpeedButton1");
    QTest::newRow("edit22-4-typed") << QStringLiteral("Edit22") << int(Qt::Key_4) << none << QString();
    QTest::newRow("memo5-s-typed") << QStringLiteral("Memo5") << int(Qt::Key_S) << none << QString();
    QTest::newRow("memo5-alt-s") << QStringLiteral("Memo5") << int(Qt::Key_S) << alt << QStringLiteral("SpeedButton1");
    QTest::newRow("memo5-return-nothing") << QStringLiteral("Memo5") << int(Qt::Key_Return) << none << QString();
    QTest::newRow("filelist-4-typed") << QStringLiteral("FileListBox1") << int(Qt::Key_4) << none << QString();
    QTest::newRow("filelist-alt-4") << QStringLiteral("FileListBox1") << int(Qt::Key_4) << alt
                                    << QStringLiteral("SpeedButton17");
    QTest::newRow("listbox1-s-typed") << QStringLiteral("ListBox1") << int(Qt::Key_S) << none << QString();
    // A presenter clicker: Page Down and Page Up are next and previous.
    QTest::newRow("pagedown-next") << b1 << int(Qt::Key_PageDown) << none << QStringLiteral("SpeedButton1");
    QTest::newRow("pageup-previous") << b1 << int(Qt::Key_PageUp) << none << QStringLiteral("SpeedButton2");
    QTest::newRow("window-pagedown") << QStringLiteral("window") << int(Qt::Key_PageDown) << none
                                     << QStringLiteral("SpeedButton1");
    QTest::newRow("memo5-pagedown-scrolls") << QStringLiteral("Memo5") << int(Qt::Key_PageDown) << none << QString();
    QTest::newRow("filelist-pageup-scrolls")
        << QStringLiteral("FileListBox1") << int(Qt::Key_PageUp) << none << QString();
    QTest::newRow("memo5-alt-pagedown") << QStringLiteral("Memo5") << int(Qt::Key_PageDown) << alt
                                        << QStringLiteral("SpeedButton1");
    QTest::newRow("clicker-b-nothing") << b1 << int(Qt::Key_B) << none << QString();
    QTest::newRow("clicker-period-nothing") << b1 << int(Qt::Key_Period) << none << QString();
    QTest::newRow("clicker-f5-nothing") << b1 << int(Qt::Key_F5) << none << QString();
    QTest::newRow("clicker-escape-nothing") << b1 << int(Qt::Key_Escape) << none << QString();
}

void TestMainWindow::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, command);

    // One window for the whole table: a window with its players is slow to
    // start, and the routing looks only at where the focus is. Each row
    // starts with the panels closed and no reveal on its way.
    if (!m_keysWindow) {
        m_keysWindow = std::make_unique<FormFixture>();
        m_keysWindow->start();
    }
    TForm1 &form = *m_keysWindow->form;
    form.Panel7->hide();
    form.Label58Click();
    form.showControl().revealTimer()->stop();
    QWidget *target = focusTarget(form, focus);
    QVERIFY(target);
    // As a click gives it: the covered playlist takes the focus no other way.
    target->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target == &form ? static_cast<QWidget *>(&form) : target);

    ClickLog log(form);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (command.isEmpty()) {
        QVERIFY2(log.clicked.isEmpty(), qPrintable(log.clicked.join(QLatin1Char(','))));
    } else {
        QVERIFY(!log.clicked.isEmpty());
        QCOMPARE(log.clicked.first(), command);
        // Exactly one click: no second route (such as a mnemonic shortcut) fires it again.
        QCOMPARE(log.clicked.count(command), 1);
    }
    // A move arms the reveal, which would click the maximise button in a later row.
    form.showControl().revealTimer()->stop();
}

void TestMainWindow::listBox1_selectionIsThePosition()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    form.playTest(5);
    QCOMPARE(form.ListBox1->currentRow(), 5);
    form.ListBox1->setFocus();
    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    QCOMPARE(form.playlist().position(), 6);
    form.CargaPruebas();
    QCOMPARE(form.ListBox1->currentRow(), -1);
    QCOMPARE(form.ListBox1->count(), 21);
}

void TestMainWindow::tab_doesNotMoveThePosition()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    QWindow *window = form.windowHandle();
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    // Tab would land on the covered list: the focus stays with the anchor,
    // and the list's current row is not the position.
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    QCOMPARE(form.playlist().position(), -1);
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    QCOMPARE(form.playlist().position(), -1);
    QTest::keyClick(window, Qt::Key_S);
    QCOMPARE(form.playlist().position(), 0); // the intro, not challenge 1
}

void TestMainWindow::heldKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("startAt");    // playlist position before the key goes down
    QTest::addColumn<int>("afterPress"); // after the first press
    QTest::addColumn<int>("afterHeld");  // after the key has repeated while held

    QTest::newRow("space") << int(Qt::Key_Space) << -1 << 0 << 0;
    QTest::newRow("return") << int(Qt::Key_Return) << -1 << 0 << 0;
    QTest::newRow("pagedown") << int(Qt::Key_PageDown) << -1 << 0 << 0;
    QTest::newRow("pageup") << int(Qt::Key_PageUp) << 9 << 8 << 8;
    QTest::newRow("s-repeats") << int(Qt::Key_S) << -1 << 0 << 5;
}

void TestMainWindow::heldKey()
{
    QFETCH(int, key);
    QFETCH(int, startAt);
    QFETCH(int, afterPress);
    QFETCH(int, afterHeld);

    FormFixture fx;
    TForm1 &form = fx.start();
    if (startAt >= 0)
        form.playlist().setPosition(startAt);
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    QWindow *window = form.windowHandle();
    const QString text = key == Qt::Key_Space    ? QStringLiteral(" ")
                         : key == Qt::Key_Return ? QStringLiteral("\r")
                         : key == Qt::Key_S      ? QStringLiteral("s")
                                                 : QString();
    // As the keyboard sends a held key: one press, then repeated press and
    // release pairs marked as repeats, then the final release.
    QTest::simulateEvent(window, true, key, Qt::NoModifier, text, false);
    QCOMPARE(form.playlist().position(), afterPress);
    for (int i = 0; i < 5; ++i) {
        QTest::simulateEvent(window, false, key, Qt::NoModifier, text, true);
        QTest::simulateEvent(window, true, key, Qt::NoModifier, text, true);
    }
    QTest::simulateEvent(window, false, key, Qt::NoModifier, text, false);
    QCOMPARE(form.playlist().position(), afterHeld);
}

void TestMainWindow::heldKey_realKeyboardOnABusyMachine_data()
{
    QTest::addColumn<QString>("key"); // as xdotool names it
    QTest::addColumn<bool>("repeats");
    QTest::newRow("page-down") << QStringLiteral("Next") << false;
    QTest::newRow("return") << QStringLiteral("Return") << false;
    QTest::newRow("space") << QStringLiteral("space") << false;
    QTest::newRow("s-repeats") << QStringLiteral("s") << true;
}

// The keyboard's own repeats, through the X server, while both cores are
// busy (as when a host's PC decodes big clips): the toolkit then often fails
// to mark them as repeats.
void TestMainWindow::heldKey_realKeyboardOnABusyMachine()
{
    if (!xinput::available())
        QSKIP("xdotool is needed for real key presses (scripts/setup installs it)");
    QFETCH(QString, key);
    QFETCH(bool, repeats);
    FormFixture fx;
    TForm1 &form = fx.start();
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    {
        xinput::BusyMachine busy;
        // Longer than the X server's delay before it repeats (660 ms by default).
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key});
        QTest::qWait(1500);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key});
    }
    QTest::qWait(300);
    if (repeats)
        QVERIFY2(form.playlist().position() > 2, "a held letter repeats, as typed characters do");
    else
        QCOMPARE(form.playlist().position(), 0);
}

void TestMainWindow::focusStaysOnAnchor_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("strip-free-area") << QStringLiteral("strip");
    QTest::newRow("minimise-then-restore") << QStringLiteral("SpeedButton8");
    QTest::newRow("maximise") << QStringLiteral("SpeedButton12");
    QTest::newRow("close-then-no") << QStringLiteral("SpeedButton4");
    QTest::newRow("vorka-label") << QStringLiteral("Label1");
    QTest::newRow("cover") << QStringLiteral("Image1");
    QTest::newRow("panel-free-area") << QStringLiteral("Panel5");
    QTest::newRow("panel-close-label") << QStringLiteral("Label58");
}

void TestMainWindow::focusStaysOnAnchor()
{
    QFETCH(QString, where);
    FormFixture fx;
    TForm1 &form = fx.start();
    QWindow *window = form.windowHandle();
    QCOMPARE(QApplication::focusWidget(), form.Button1);

    QPoint at; // in the window
    if (where == QLatin1String("strip")) {
        at = QPoint(400, 8);
        QVERIFY(!form.Panel1->childAt(at));
    } else if (where == QLatin1String("Panel5")) {
        QTest::keyClick(window, Qt::Key_T);
        QVERIFY(form.Panel5->isVisible());
        at = form.Panel5->mapTo(&form, QPoint(250, 48));
        QVERIFY(!form.Panel5->childAt(QPoint(250, 48)));
    } else {
        if (where == QLatin1String("Label58"))
            QTest::keyClick(window, Qt::Key_T);
        auto *w = form.findChild<QWidget *>(where);
        QVERIFY(w && w->isVisible());
        at = w->mapTo(&form, w->visibleRegion().boundingRect().center());
    }
    QCOMPARE(form.childAt(at) ? form.childAt(at)->objectName() : QString(),
             where == QLatin1String("strip") ? QStringLiteral("Panel1") : where);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    if (where == QLatin1String("SpeedButton8")) {
        form.showNormal();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    if (where == QLatin1String("SpeedButton4"))
        QCOMPARE(fx.dialogs.count(QStringLiteral("question")), 1); // answered No

    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    // Enter still means next.
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(form.playlist().position(), 0);
}

void TestMainWindow::banner_showsTitlesAsText_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("bold-tags") << QStringLiteral("<b>Negrita</b>");
    QTest::newRow("angle-brackets") << QStringLiteral("a < b > c");
    QTest::newRow("image-tag") << QStringLiteral("<img src=\":/vorka/icon-32.png\">");
}

void TestMainWindow::banner_showsTitlesAsText()
{
    QFETCH(QString, title);
    FormFixture fx;
    fx.touch(QStringLiteral("PRUEBAS/pruebas.txt"), "\xEF\xBB\xBFRetos\r\n" + title.toUtf8());
    fx.touch(QStringLiteral("PRUEBAS/mpg-prueba01.mp4"), "x");
    fx.touch(QStringLiteral("PRUEBAS/mpg-timer00.mp4"), "x");
    TForm1 &form = fx.start();
    QWindow *window = form.windowHandle();
    QTest::keyClick(window, Qt::Key_1);
    QTest::keyClick(window, Qt::Key_S);
    QTRY_VERIFY(form.Panel4->isVisible());
    QCOMPARE(form.Panel4->text(), title);

    // The banner draws exactly the title's characters in its font, centred.
    const QImage shown = form.Panel4->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(shown.size(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(shown.devicePixelRatio());
    expected.fill(QColor(0, 14, 28));
    {
        QPainter p(&expected);
        p.setFont(form.Panel4->font());
        p.setPen(Qt::white);
        p.drawText(QRect(QPoint(), form.Panel4->size()), Qt::AlignCenter, title);
    }
    QVERIFY(shown == expected);
}

namespace {

// Columns of a picture that hold something other than the background colour.
std::pair<int, int> inkColumns(const QImage &img, QRgb background)
{
    int first = img.width(), last = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

void TestMainWindow::banner_titleWiderThanBanner_shrunkThenCutAtItsEnd_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kind"); // fits, shrinks, cut
    QTest::newRow("fits") << QStringLiteral("Ascensor de Caramelos") << QStringLiteral("fits");
    QTest::newRow("fits-with-accents") << QStringLiteral("Alfombra Mágica") << QStringLiteral("fits");
    QTest::newRow("a-little-too-wide") << QStringLiteral("Ascensor de Caramelos Gigantes y Chicles")
                                       << QStringLiteral("shrinks");
    QTest::newRow("far-too-wide") << QStringLiteral("Un título larguísimo que nunca cabría en el cartel del contador")
                                  << QStringLiteral("cut");
}

// A title a host wrote too long: its beginning, which tells the challenges
// apart, must show, never both of its ends cut off by the banner's edges.
void TestMainWindow::banner_titleWiderThanBanner_shrunkThenCutAtItsEnd()
{
    if (!xinput::available())
        QSKIP("xdotool is needed for real key presses (scripts/setup installs it)");
    QFETCH(QString, title);
    QFETCH(QString, kind);
    constexpr int kReadable = 20; // the smallest character height read from across the room
    const QFont bannerFont = looks::bannerFont();
    const int bannerWidth = 430;
    const int fullWidth = QFontMetrics(bannerFont).horizontalAdvance(title);
    QFont smallest = bannerFont;
    smallest.setPixelSize(kReadable);
    const int smallestWidth = QFontMetrics(smallest).horizontalAdvance(title);
    // The rows are what they say.
    QCOMPARE(fullWidth <= bannerWidth, kind == QLatin1String("fits"));
    QCOMPARE(smallestWidth <= bannerWidth, kind != QLatin1String("cut"));

    FormFixture fx;
    fx.touch(QStringLiteral("PRUEBAS/pruebas.txt"), "\xEF\xBB\xBFRetos\r\n" + title.toUtf8() + "\r\nBola Mojada");
    for (const char *clip : {"mpg-prueba01.mp4", "mpg-prueba02.mp4", "mpg-timer00.mp4"})
        fx.touch(QStringLiteral("PRUEBAS/") + QLatin1String(clip), "x");
    TForm1 &form = fx.start();
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    xinput::typeKeys({QStringLiteral("1"), QStringLiteral("s")});
    QTRY_VERIFY(form.Panel4->isVisible());
    QCOMPARE(form.Panel4->size(), QSize(bannerWidth, 38));

    const QImage shown = form.Panel4->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = QColor(0, 14, 28).rgb();
    if (kind == QLatin1String("fits")) {
        // Exactly as a fitting title has always looked: the banner's font, centred.
        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(shown.devicePixelRatio());
        expected.fill(background);
        {
            QPainter p(&expected);
            p.setFont(bannerFont);
            p.setPen(Qt::white);
            p.drawText(QRect(QPoint(), form.Panel4->size()), Qt::AlignCenter, title);
        }
        QVERIFY(shown == expected);
        QCOMPARE(form.Panel4->text(), title);
        QCOMPARE(form.Panel4->font(), bannerFont);
        return;
    }

    // Nothing touches the banner's edges: no letter is cut at either end.
    const auto [first, last] = inkColumns(shown, background);
    QVERIFY2(first > 0 && last < shown.width() - 1,
             qPrintable(QStringLiteral("ink from column %1 to %2 of %3").arg(first).arg(last).arg(shown.width())));
    const QFont font = form.Panel4->font();
    QVERIFY2(font.pixelSize() >= kReadable && font.pixelSize() < bannerFont.pixelSize(),
             qPrintable(QStringLiteral("%1 px").arg(font.pixelSize())));
    QCOMPARE(font.family(), bannerFont.family());
    QVERIFY(QFontMetrics(font).horizontalAdvance(form.Panel4->text()) <= bannerWidth);
    if (kind == QLatin1String("shrinks")) {
        QCOMPARE(form.Panel4->text(), title); // whole, only smaller
    } else {
        QCOMPARE(font.pixelSize(), kReadable);
        const QString text = form.Panel4->text();
        QVERIFY2(text.endsWith(QChar(0x2026)), qPrintable(text));
        QVERIFY2(text.size() > 10 && title.startsWith(text.chopped(1)), qPrintable(text));
    }

    // The next title that fits is drawn in the banner's own font again.
    xinput::typeKeys({QStringLiteral("2"), QStringLiteral("s")});
    QTRY_COMPARE(form.Panel4->text(), QStringLiteral("Bola Mojada"));
    QTRY_VERIFY(form.Panel4->isVisible());
    QCOMPARE(form.Panel4->font(), bannerFont);
}

void TestMainWindow::typingIntoEditor_keepsLetters()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    focusTarget(form, QStringLiteral("Memo5"))->setFocus();
    QTest::keyClicks(form.Memo5, QStringLiteral("sad 4"));
    QCOMPARE(form.Memo5->toPlainText(), QStringLiteral("sad 4"));
    QCOMPARE(form.playlist().position(), -1);

    // Closing the panel with the focus inside hands plain keys back to the commands.
    form.Label58Click();
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    ClickLog log(form);
    QTest::keyClick(form.Button1, Qt::Key_S);
    QCOMPARE(log.clicked, QStringList{QStringLiteral("SpeedButton1")});
}

// The host opens the titles editor right after the first move and types a
// title while the show comes on: the reveal leaves the keys in the editor,
// where the next letters are typed, not taken as commands ("a" would move
// the show back). Real keys and clicks, on a busy machine.
void TestMainWindow::reveal_leavesTheKeysWithATitleBeingTyped()
{
    if (!xinput::available())
        QSKIP("xdotool is needed for real key presses (scripts/setup installs it)");
    xinput::WindowManager wm;
    if (!wm.start())
        QSKIP("openbox is needed as the window manager (scripts/setup installs it)");
    FormFixture fx;
    TForm1 *started = startTestShow(fx);
    QVERIFY(started);
    TForm1 &form = *started;
    // The reveal is made to come once the editor has the keys, not raced.
    form.showControl().revealTimer()->setInterval(600000);
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    xinput::BusyMachine busy;

    xinput::typeKeys({QStringLiteral("s"), QStringLiteral("t")});
    QTRY_COMPARE(form.playlist().position(), 0);
    QTRY_VERIFY(form.Panel5->isVisible());
    xinput::clickOn(form.SpeedButton29); // "Títulos"
    QTRY_VERIFY(form.Panel7->isVisible());
    form.Memo5->selectAll();
    xinput::clickOn(form.Memo5);
    QTRY_COMPARE(QApplication::focusWidget(), form.Memo5);
    QVERIFY(form.showControl().revealArmed());

    QSignalSpy revealed(&form.showControl(), &ShowControl::revealed);
    form.Timer3Timer();
    QCOMPARE(revealed.count(), 1);
    QCOMPARE(QApplication::focusWidget(), form.Memo5);
    xinput::typeKeys({QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("e")});
    QTRY_VERIFY2(form.Memo5->toPlainText().contains(QStringLiteral("ade")), qPrintable(form.Memo5->toPlainText()));
    QCOMPARE(form.playlist().position(), 0);
    QVERIFY(!form.showControl().paused());

    // The editor put away: keys are commands again.
    xinput::clickOn(form.SpeedButton27);
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    xinput::typeKeys({QStringLiteral("s")});
    QTRY_COMPARE(form.playlist().position(), 1);
}

void TestMainWindow::hiddenAndBelowStripButtons()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    form.resize(1920, 1080);
    // Below the strip: clipped away at every size, yet not hidden (their keys work).
    for (SpeedButton *b : {form.SpeedButton14, form.SpeedButton24, form.SpeedButton9, form.SpeedButton7}) {
        QVERIFY(!b->isHidden());
        QVERIFY(b->visibleRegion().isEmpty());
    }
    QVERIFY(form.SpeedButton6->isHidden());
    QVERIFY(form.SpeedButton7->accelerator().isNull());
}

void TestMainWindow::tooltip_showsAtOnce()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), form.SpeedButton1->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(form.SpeedButton1, &enter);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Siguiente (Tecla S)"));
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0, 255, 255));
    QCOMPARE(form.SpeedButton1->toolTipDuration(), 8000);
}

void TestMainWindow::layout_followsWindowSize()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    QCOMPARE(form.size(), QSize(527, 421));
    QCOMPARE(form.windowTitle(), QStringLiteral("VORKA"));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    form.resize(1920, 1080);
    QCOMPARE(form.Panel17->pos(), QPoint(1742, 974));
    QCOMPARE(form.Panel2->geometry(), QRect(1, 17, 1920, 1063));
    QCOMPARE(form.Panel3->geometry(), QRect(7, 861, 1909, 109));
    QCOMPARE(form.WindowsMediaPlayer1->geometry(), QRect(0, 17, 1920, 1063));
    QCOMPARE(form.Panel4->geometry(), QRect(1, 28, 430, 38));
    QCOMPARE(form.SpeedButton4->x(), 1898);
    QCOMPARE(form.Label22->text(), QStringLiteral("V20.01"));
    QCOMPARE(form.Label22->geometry().right() + 1, 73);
}

void TestMainWindow::startup_data()
{
    QTest::addColumn<QByteArray>("portada");    // Config/Portada.txt; null: no file
    QTest::addColumn<QByteArray>("directorio"); // Config/Directorio.txt; null: no file
    QTest::addColumn<bool>("coverFileExists");
    QTest::addColumn<QString>("edit18"); // relative to the base folder unless absolute
    QTest::addColumn<QString>("edit22");
    QTest::addColumn<bool>("titlesLoaded");
    QTest::addColumn<bool>("errorShown");

    QTest::newRow("no-config") << QByteArray() << QByteArray() << false << QStringLiteral("Imagen/portada.jpg")
                               << QStringLiteral("PRUEBAS") << true << false;
    QTest::newRow("blank-portada") << QByteArray(" \r\n ") << QByteArray() << false
                                   << QStringLiteral("Imagen/portada.jpg") << QStringLiteral("PRUEBAS") << true
                                   << false;
    QTest::newRow("portada-names-missing-file")
        << QByteArray("/nowhere/x.jpg") << QByteArray() << false << QStringLiteral("/nowhere/x.jpg")
        << QStringLiteral("PRUEBAS") << true << false;
    QTest::newRow("portada-utf16") << QByteArray("@UTF16@custom.jpg") << QByteArray() << true
                                   << QStringLiteral("custom.jpg") << QStringLiteral("PRUEBAS") << true << false;
    QTest::newRow("cover-with-txt-name") << QByteArray("@ABS@notes.txt") << QByteArray() << true << QString()
                                         << QString() << false << true;
    QTest::newRow("directorio-missing-folder")
        << QByteArray() << QByteArray("/nowhere/retos") << false << QStringLiteral("Imagen/portada.jpg")
        << QStringLiteral("/nowhere/retos") << true << true;
    QTest::newRow("directorio-existing") << QByteArray() << QByteArray("@ABS@otros") << false
                                         << QStringLiteral("Imagen/portada.jpg") << QStringLiteral("otros") << true
                                         << false;
}

void TestMainWindow::startup()
{
    QFETCH(QByteArray, portada);
    QFETCH(QByteArray, directorio);
    QFETCH(bool, coverFileExists);
    QFETCH(QString, edit18);
    QFETCH(QString, edit22);
    QFETCH(bool, titlesLoaded);
    QFETCH(bool, errorShown);

    FormFixture fx;
    const QString base = fx.dir.path() + QLatin1Char('/');
    auto resolve = [&](QString s) { return s.isEmpty() || s.startsWith(QLatin1Char('/')) ? s : base + s; };
    fx.touch(QStringLiteral("PRUEBAS/pruebas.txt"), "Retos\r\nUno\r\nDos");
    fx.touch(QStringLiteral("PRUEBAS/mpg-prueba02.mp4"));
    fx.touch(QStringLiteral("otros/mpg-prueba07.mp4"));
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    if (coverFileExists) {
        red.save(base + QStringLiteral("custom.jpg"), "JPEG");
        fx.touch(QStringLiteral("notes.txt"), "not a picture");
    }
    auto configBytes = [&](QByteArray v) {
        if (v.startsWith("@ABS@"))
            return (base + QString::fromUtf8(v.mid(5))).toUtf8();
        if (v.startsWith("@UTF16@")) {
            const QString s = base + QString::fromUtf8(v.mid(7));
            QByteArray out("\xFF\xFE");
            out.append(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
            return out;
        }
        return v;
    };
    if (!portada.isNull())
        fx.touch(QStringLiteral("Config/Portada.txt"), configBytes(portada));
    if (!directorio.isNull())
        fx.touch(QStringLiteral("Config/Directorio.txt"), configBytes(directorio));

    TForm1 &form = fx.start();
    QCOMPARE(form.Edit18->text(), resolve(edit18));
    QCOMPARE(form.Edit22->text(), edit22.isEmpty() ? QString() : resolve(edit22));
    QCOMPARE(form.titleLines().line(1), titlesLoaded ? QStringLiteral("Uno") : QString());
    QCOMPARE(fx.dialogs.count(QStringLiteral("error")), errorShown ? 1 : 0);
    const bool customCover = coverFileExists && form.Edit18->text().endsWith(QLatin1String("custom.jpg"));
    QCOMPARE(form.Image1->image().size(), customCover ? QSize(40, 20) : QSize(627, 503));
    if (!errorShown)
        QCOMPARE(form.FileListBox1->directory(), form.Edit22->text());
    QVERIFY(form.isVisible()); // the window shows even after a failed step
}

void TestMainWindow::close_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no-keeps-window") << false;
    QTest::newRow("yes-closes") << true;
}

void TestMainWindow::close()
{
    QFETCH(bool, yes);
    FormFixture fx;
    TForm1 &form = fx.start();
    fx.dialogs.answerYes = yes;
    form.Button1->setFocus();
    QTest::keyClick(form.Button1, Qt::Key_E);
    QCOMPARE(fx.dialogs.count(QStringLiteral("question")), 1);
    QCOMPARE(fx.dialogs.shown.last().caption, QStringLiteral("Advertencia"));
    QCOMPARE(fx.dialogs.shown.last().text, QStringLiteral("¿Desea salir del juego?"));
    QTRY_COMPARE(form.isVisible(), !yes);
}

void TestMainWindow::controlPanel_showHideAndDrag()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    QVERIFY(form.Panel5->isHidden());
    QTest::keyClick(form.Button1, Qt::Key_T);
    QTest::keyClick(form.Button1, Qt::Key_T);
    QVERIFY(form.Panel5->isVisible());
    QCOMPARE(form.Panel5->pos(), QPoint(62, 65));

    // Dragging from the panel's free area moves it, and it keeps its place.
    const QPoint grab(250, 48);
    QVERIFY(!form.Panel5->childAt(grab));
    QTest::mousePress(form.Panel5, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(-30, 20)),
                     form.Panel5->mapToGlobal(QPointF(grab + QPoint(-30, 20))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form.Panel5, &move);
    QTest::mouseRelease(form.Panel5, Qt::LeftButton, {}, grab + QPoint(-30, 20));
    QCOMPARE(form.Panel5->pos(), QPoint(32, 85));

    QTest::mouseClick(form.Label58, Qt::LeftButton);
    QVERIFY(form.Panel5->isHidden());
    QTest::keyClick(form.Button1, Qt::Key_T);
    QCOMPARE(form.Panel5->pos(), QPoint(32, 85));
}

void TestMainWindow::stripDrag_onlyFromFreeArea()
{
    FormFixture fx;
    TForm1 &form = fx.start();
    QSignalSpy spy(&form, &TForm1::windowMoveStarted);
    QTest::mousePress(form.Label1, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(form.SpeedButton1, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(spy.size(), 0);
    // A press alone (a tap) moves nothing; a drag past the platform's
    // distance with the button down starts the move.
    QTest::mousePress(form.Panel1, Qt::LeftButton, {}, QPoint(400, 8));
    QCOMPARE(spy.size(), 0);
    const QPoint to(400 + QApplication::startDragDistance() + 2, 8);
    QMouseEvent drag(QEvent::MouseMove, to, form.Panel1->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Panel1, &drag);
    QCOMPARE(spy.size(), 1);
    QTest::mouseRelease(form.Panel1, Qt::LeftButton, {}, to);
    QTest::mouseClick(form.Panel1, Qt::LeftButton, {}, QPoint(400, 8));
    QCOMPARE(spy.size(), 1);
}

// A touchpad tap on the strip: with a window manager, a move started by it
// would hold the pointer and keyboard until the next key, swallowing it.
void TestMainWindow::stripTap_doesNotEatTheNextKey()
{
    if (!xinput::available())
        QSKIP("xdotool is needed for real clicks and keys (scripts/setup installs it)");
    xinput::WindowManager wm;
    if (!wm.start())
        QSKIP("openbox is needed as the window manager (scripts/setup installs it)");
    {
        FormFixture fx;
        TForm1 &form = fx.start();
        QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
        const QPoint strip = form.Panel1->mapToGlobal(QPoint(400, 8));
        QVERIFY(!form.Panel1->childAt(QPoint(400, 8)));
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(strip.x()), QString::number(strip.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(300);
        xinput::typeKeys({QStringLiteral("Return")});
        QTRY_COMPARE(form.playlist().position(), 0);
    }
}

void TestMainWindow::show_endToEnd()
{
    FormFixture fx;
    TForm1 *started = startTestShow(fx);
    QVERIFY(started);
    TForm1 &form = *started;
    ShowVideoPlayer &video = form.videoPlayer();

    QTest::keyClick(form.Button1, Qt::Key_S);
    QCOMPARE(form.playlist().position(), 0);
    QTRY_COMPARE(video.loadedPath(), fx.path(QStringLiteral("PRUEBAS/mpg-intro01.mp4")));
    QTRY_VERIFY(!video.playerPaused());
    // The reveal hides the cover and logo and gives the focus back to Button1.
    QTRY_VERIFY(form.Panel2->isHidden());
    QVERIFY(form.Panel17->isHidden());
    QCOMPARE(QApplication::focusWidget(), form.Button1);

    QTest::keyClick(form.Button1, Qt::Key_4);
    QCOMPARE(form.playlist().position(), 7);
    QVERIFY(form.Panel4->isHidden());
    QTest::keyClick(form.Button1, Qt::Key_S);
    QCOMPARE(form.playlist().position(), 8);
    QTRY_VERIFY(form.Panel4->isVisible());
    QCOMPARE(form.Panel4->text(), QStringLiteral("Pilafruta"));
    QTRY_COMPARE(video.loadedPath(), fx.path(QStringLiteral("PRUEBAS/mpg-timer00.mp4")));

    QTest::keyClick(form.Button1, Qt::Key_G);
    QTRY_COMPARE(form.soundPlayer().loadedPath(), fx.path(QStringLiteral("PRUEBAS/mpg-win01.mp3")));
    QTest::keyClick(form.Button1, Qt::Key_F);
    QTRY_COMPARE(form.soundPlayer().loadedPath(), fx.path(QStringLiteral("PRUEBAS/mpg-fail01.mp3")));
    QCOMPARE(form.cues().failSoundIndex(), 2);

    QTest::keyClick(form.Button1, Qt::Key_D);
    QVERIFY(form.showControl().paused());
    QTRY_VERIFY(video.playerPaused());

    // Replay before anything is loaded reports the list's index error.
    form.playlist().rebuild(form.paths().playlist());
    QTest::keyClick(form.Button1, Qt::Key_R);
    QCOMPARE(fx.dialogs.errors(), QStringList{QStringLiteral("List index out of bounds (-1)")});
}

void TestMainWindow::firstPictures_madeForTheMaximisedWindow()
{
    FormFixture fx;
    TForm1 *started = startTestShow(fx);
    QVERIFY(started);
    TForm1 &form = *started;
    ShowVideoPlayer &video = form.videoPlayer();
    QTRY_VERIFY_WITH_TIMEOUT(video.isReady(), 10000);
    const QString clip = fx.path(QStringLiteral("PRUEBAS/mpg-prueba03.mp4"));
    const auto pictureFor = [](QSize area) {
        return fittedRect(QSize(320, 240), area.boundedTo(FirstPictureCache::kLargest)).size();
    };

    // Before the reveal the window has its design size, but the pictures are
    // made for the video area the reveal's maximised window will have: the
    // size they are first seen at.
    const qreal dpr = form.devicePixelRatio();
    const QSize maximised = layout::mainLayout(form.screen()->availableGeometry().size()).video.size() * dpr;
    QVERIFY(form.WindowsMediaPlayer1->size() * dpr != maximised);
    QTRY_VERIFY_WITH_TIMEOUT(video.firstPictures()->verdict(clip) == FirstPictureCache::Verdict::Picture, 20000);
    QCOMPARE(video.firstPictures()->picture(clip)->size, pictureFor(maximised));

    // After the reveal, for the size the area has (maximised, or left as it
    // was where nothing maximises windows).
    QTest::keyClick(form.Button1, Qt::Key_S);
    QTRY_VERIFY(form.Panel2->isHidden());
    const QSize area = form.WindowsMediaPlayer1->size() * dpr;
    QTRY_VERIFY_WITH_TIMEOUT(video.firstPictures()->verdict(clip) == FirstPictureCache::Verdict::Picture
                                 && video.firstPictures()->picture(clip)->size == pictureFor(area),
                             20000);
}

void TestMainWindow::unplayableEntry_showsTheWindowColour()
{
    FormFixture fx;
    QString error;
    QVERIFY2(testmedia::make(fx.path(QStringLiteral("PRUEBAS")), &error), qPrintable(error));
    // Challenge 2 plays a red picture; challenge 3's file is broken.
    QFile::remove(fx.path(QStringLiteral("PRUEBAS/mpg-prueba02.mp4")));
    QVERIFY2(testmedia::ffmpeg(testmedia::lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=4"))
                                   + testmedia::h264 + QStringList{fx.path(QStringLiteral("PRUEBAS/mpg-prueba02.mp4"))},
                               &error),
             qPrintable(error));
    fx.touch(QStringLiteral("PRUEBAS/mpg-prueba03.mp4"), QByteArray(50000, 'x'));
    TForm1 &form = fx.start();
    form.showControl().revealTimer()->setInterval(300);
    const auto shown = [&form] {
        QWidget *video = form.WindowsMediaPlayer1;
        const QImage image = video->screen()->grabWindow(video->winId()).toImage();
        return QColor(image.pixel(image.width() / 2, image.height() / 2));
    };

    QTest::keyClick(form.Button1, Qt::Key_2);
    QTRY_VERIFY(form.Panel2->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(shown().red() > 190 && shown().green() < 70, 10000);

    // The broken entry: the window's colour, not the red clip frozen.
    QTest::keyClick(form.Button1, Qt::Key_3);
    QCOMPARE(form.playlist().position(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), looks::windowBackground, 10000);
    QVERIFY(form.Panel4->isHidden());
    // And the next move plays again.
    QTest::keyClick(form.Button1, Qt::Key_2);
    QTRY_VERIFY_WITH_TIMEOUT(shown().red() > 190 && shown().green() < 70, 10000);
}

void TestMainWindow::pointer_hidesOverTheVideoOnceStillAndReturnsOnAMove()
{
    FormFixture fx;
    TForm1 *started = startTestShow(fx);
    QVERIFY(started);
    TForm1 &form = *started;
    form.idlePointer().idleTimer()->setInterval(400);
    QWidget *video = form.WindowsMediaPlayer1;
    const auto pointerHidden = [video] { return video->cursor().shape() == Qt::BlankCursor; };
    // Real pointer moves, through the X server.
    const auto moveMouseTo = [](QPoint global) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    };
    const QPoint middle = video->mapToGlobal(video->rect().center());

    // Before the show the host is setting up: the pointer stays.
    moveMouseTo(middle);
    QTest::qWait(800);
    QVERIFY(!pointerHidden());

    QTest::keyClick(form.Button1, Qt::Key_S);
    QTRY_VERIFY(form.Panel2->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(pointerHidden(), 5000);

    // A move brings it back at once; stillness hides it again.
    const QPoint now = video->mapToGlobal(video->rect().center());
    moveMouseTo(now + QPoint(5, 5));
    QTRY_VERIFY(!pointerHidden());
    QTRY_VERIFY_WITH_TIMEOUT(pointerHidden(), 5000);
    // Over the strip the pointer is the strip's: never hidden there.
    QCOMPARE(form.Panel1->cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(TestMainWindow)
void TestMainWindow::coveredControls_neverReachTheScreen_data()
{
    QTest::addColumn<bool>("reveal"); // the first move's reveal maximises; else the strip's button
    QTest::addColumn<bool>("busy");

    QTest::newRow("maximised-before-the-show") << false << false;
    QTest::newRow("reveal") << true << false;
    QTest::newRow("reveal-on-a-busy-machine") << true << true;
}

// The playlist and the focus anchor lie under the cover and the video: on the
// TV they must never show, neither once the window is maximised nor while it
// gets there. They are painted a colour found nowhere else on screen, and
// every picture of the screen taken meanwhile is searched for it.
void TestMainWindow::coveredControls_neverReachTheScreen()
{
    if (!xinput::available())
        QSKIP("xdotool is needed for real clicks and keys (scripts/setup installs it)");
    QFETCH(bool, reveal);
    QFETCH(bool, busy);
    xinput::WindowManager wm;
    if (!wm.start())
        QSKIP("openbox is needed as the window manager (scripts/setup installs it)");

    FormFixture fx;
    const QString clip = fx.path(QStringLiteral("PRUEBAS/.clip.mp4"));
    QString error;
    QVERIFY2(testmedia::ffmpeg(testmedia::lavfi(QStringLiteral("color=c=0x203070:size=320x240:rate=25:duration=4"))
                                   + testmedia::h264 + QStringList{clip},
                               &error),
             qPrintable(error));
    for (const QString &name : {names::intro, names::countdown, names::challenge(1)}) {
        QFile::remove(fx.path(QStringLiteral("PRUEBAS/") + name));
        QVERIFY(QFile::copy(clip, fx.path(QStringLiteral("PRUEBAS/") + name)));
    }
    TForm1 &form = fx.start();
    const QColor marker(255, 0, 255);
    for (QWidget *covered : {static_cast<QWidget *>(form.ListBox1), static_cast<QWidget *>(form.Button1)}) {
        QPalette p = covered->palette();
        for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::Text, QPalette::ButtonText})
            p.setColor(role, marker);
        covered->setPalette(p);
    }
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    QTRY_VERIFY(form.videoPlayer().isReady());
    form.showControl().revealTimer()->setInterval(300);

    const auto coveredShown = [&form, &marker] {
        const QImage screen = form.screen()->grabWindow(0).toImage();
        for (QWidget *covered : {static_cast<QWidget *>(form.ListBox1), static_cast<QWidget *>(form.Button1)}) {
            const QRect area = QRect(covered->mapToGlobal(QPoint()), covered->size()).intersected(screen.rect());
            for (int y = area.top(); y <= area.bottom(); y += 2) {
                for (int x = area.left(); x <= area.right(); x += 2) {
                    const QColor c = screen.pixelColor(x, y);
                    if (c.red() > 200 && c.blue() > 200 && c.green() < 60)
                        return true;
                }
            }
        }
        return false;
    };
    QVERIFY2(!coveredShown(), "before anything happens, the cover hides them");

    std::unique_ptr<xinput::BusyMachine> load;
    if (busy)
        load = std::make_unique<xinput::BusyMachine>();
    if (reveal) {
        xinput::typeKeys({QStringLiteral("s")});
    } else {
        const QPoint button = form.SpeedButton12->mapToGlobal(form.SpeedButton12->rect().center());
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
    }
    QElapsedTimer watched;
    watched.start();
    int looks = 0;
    const auto done = [&] {
        const bool maximised = form.isMaximized() && form.width() == form.screen()->size().width();
        return maximised && (!reveal || form.Panel2->isHidden()) && watched.elapsed() > 1500;
    };
    // At least a few looks, however slowly a busy machine grabs the screen.
    while ((!done() || looks < 6) && watched.elapsed() < 15000) {
        QVERIFY2(!coveredShown(),
                 qPrintable(QStringLiteral("the covered controls on screen after %1 ms").arg(watched.elapsed())));
        ++looks;
        QTest::qWait(20);
    }
    QVERIFY2(done(), "the window was maximised (and the cover gave way to the video at the reveal)");
    QVERIFY(!coveredShown());
    QVERIFY(looks > 5);
}

#include "tst_mainwindow.moc"
