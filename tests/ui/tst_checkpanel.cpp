// The pre-show check from the control panel, in the real window with the real
// players, on a show folder with the faults a host meets.
#include "brokenshow.h"
#include "formfixture.h"
#include "show/media/firstpictures.h"
#include "show/showvideo.h"
#include "show/showcheckrunner.h"
#include "ui/controls.h"
#include "xinput.h"

#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>

using namespace vorka;

namespace {

QStringList rows(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void openPanel(TForm1 &form)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T);
    QVERIFY(form.Panel5->isVisible());
}

void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

} // namespace

class TestCheckPanel : public QObject
{
    Q_OBJECT
private slots:
    void brokenShow_checkedWhileTheShowGoesOn();
    void resultGives_wayBackToFileList_data();
    void resultGives_wayBackToFileList();
    void picturesLine_saysWhenThePicturesAreReady();
    void picturesLine_followsTheFolder_data();
    void picturesLine_followsTheFolder();
};

void TestCheckPanel::brokenShow_checkedWhileTheShowGoesOn()
{
    FormFixture fx;
    QString error;
    QVERIFY2(brokenshow::make(fx.dir.path(), &error), qPrintable(error));
    TForm1 &form = fx.start();
    const QStringList before = brokenshow::snapshot(fx.dir.path());
    if (!xinput::available())
        QSKIP("xdotool is needed for real input (scripts/setup installs it)");
    xinput::typeKeys({QStringLiteral("t")});
    QTRY_VERIFY(form.Panel5->isVisible());

    // What the host reads while it runs counts what the result counts: files.
    QStringList counts;
    connect(form.ListBoxComprobar->model(), &QAbstractItemModel::rowsInserted, this,
            [&counts, &form](const QModelIndex &, int first) {
                if (first == 0)
                    counts << form.ListBoxComprobar->item(0)->text();
            });
    xinput::clickOn(form.SpeedButtonComprobar);
    QTRY_VERIFY(form.ListBoxComprobar->isVisible());
    QVERIFY(form.FileListBox1->isHidden());
    QVERIFY(rows(form.ListBoxComprobar).first().startsWith(QStringLiteral("Comprobando…")));

    // The keys still drive the show while the player looks at every file.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);
    QCOMPARE(form.playlist().position(), 0);
    QVERIFY(form.checkRunner().isRunning());
    QTRY_COMPARE(form.videoPlayer().loadedPath(), fx.path(QStringLiteral("PRUEBAS/mpg-intro01.mp4")));

    QTRY_VERIFY_WITH_TIMEOUT(!form.checkRunner().isRunning(), 60000);
    // The show's files, then the venue: one screen, the system's sound.
    const QScreen *screen = form.screen();
    const QStringList venue{QStringLiteral("OK — pantalla del espectáculo: la de la ventana (%1 — %2×%3)")
                                .arg(screen->name())
                                .arg(screen->geometry().width() * screen->devicePixelRatio())
                                .arg(screen->geometry().height() * screen->devicePixelRatio()),
                            QStringLiteral("OK — salida de sonido: predeterminada del sistema")};
    QCOMPARE(rows(form.ListBoxComprobar), brokenshow::expectedLines() + venue);
    QVERIFY(form.ListBoxComprobar->isVisible());
    // Each problem ends with what to do: every row is read whole, none needs scrolling sideways.
    QListWidget *list = form.ListBoxComprobar;
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    const int width = list->viewport()->width();
    for (int i = 0; i < list->count(); ++i) {
        const QRect row = list->visualItemRect(list->item(i));
        const QRect text =
            list->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, list->item(i)->text());
        QVERIFY2(row.right() < width && row.height() >= text.height(), qPrintable(list->item(i)->text()));
    }
    QVERIFY(counts.size() >= 3);
    QCOMPARE(counts.first(), QStringLiteral("Comprobando… 0 de 16 archivos"));
    for (const QString &running : counts.mid(0, counts.size() - 1))
        QVERIFY2(running.endsWith(QLatin1String(" de 16 archivos")), qPrintable(running));
    QCOMPARE(fx.dialogs.shown.size(), 0);
    // Looking changed nothing: not a file, not a folder.
    QCOMPARE(brokenshow::snapshot(fx.dir.path()), before);
}

void TestCheckPanel::resultGives_wayBackToFileList_data()
{
    QTest::addColumn<QString>("closer"); // what the host clicks: the button again, or the panel's " X "
    QTest::addColumn<bool>("whileRunning");
    QTest::newRow("button-again") << QStringLiteral("SpeedButtonComprobar") << false;
    QTest::newRow("panel-closed") << QStringLiteral("Label58") << false;
    QTest::newRow("button-again-while-running") << QStringLiteral("SpeedButtonComprobar") << true;
    QTest::newRow("panel-closed-while-running") << QStringLiteral("Label58") << true;
}

void TestCheckPanel::resultGives_wayBackToFileList()
{
    QFETCH(QString, closer);
    QFETCH(bool, whileRunning);

    FormFixture fx;
    QString error;
    QVERIFY2(testmedia::make(fx.path(QStringLiteral("PRUEBAS")), &error), qPrintable(error));
    TForm1 &form = fx.start();
    openPanel(form);
    const QStringList fileList = form.FileListBox1->fileNames();
    QCOMPARE(fileList.size(), 10);

    click(form.SpeedButtonComprobar);
    if (!whileRunning)
        QTRY_VERIFY_WITH_TIMEOUT(!form.checkRunner().isRunning(), 60000);
    click(form.findChild<QWidget *>(closer));
    QVERIFY(!form.checkRunner().isRunning());
    QVERIFY(form.ListBoxComprobar->isHidden());
    QVERIFY(!form.FileListBox1->isHidden());
    QCOMPARE(form.FileListBox1->fileNames(), fileList);
    if (form.Panel5->isHidden())
        openPanel(form);
    QVERIFY(form.FileListBox1->isVisible());

    // A new check starts afresh and reports whole, whatever was dropped before.
    click(form.SpeedButtonComprobar);
    QTRY_VERIFY_WITH_TIMEOUT(!form.checkRunner().isRunning(), 60000);
    const QStringList result = rows(form.ListBoxComprobar);
    QCOMPARE(result.size(), 18 + 2);
    QCOMPARE(result.first(), QStringLiteral("16 de 16 archivos listos"));
    QCOMPARE(result.at(17), QStringLiteral("OK — pruebas.txt no está: el cartel muestra los títulos predeterminados"));
    QCOMPARE(result.last(), QStringLiteral("OK — salida de sonido: predeterminada del sistema"));
}

void TestCheckPanel::picturesLine_saysWhenThePicturesAreReady()
{
    FormFixture fx;
    QString error;
    QVERIFY2(testmedia::make(fx.path(QStringLiteral("PRUEBAS")), &error), qPrintable(error));
    TForm1 &form = fx.start();
    openPanel(form);
    QTRY_VERIFY_WITH_TIMEOUT(form.videoPlayer().isReady(), 10000);
    auto *line = form.findChild<QLabel *>(QStringLiteral("LabelImagenes"));
    QVERIFY(line);
    QCOMPARE(line->textFormat(), Qt::PlainText);
    QVERIFY(line->isHidden()); // the file list shows, not the check

    click(form.SpeedButtonComprobar);
    QVERIFY(line->isVisible());
    QVERIFY(!line->geometry().intersects(form.ListBoxComprobar->geometry()));
    // The pictures are made again for another size (the window maximised):
    // begun, then done, the twelve videos of the running order.
    form.videoPlayer().setPictureArea(QSize(640, 480));
    QCOMPARE(line->text(), QStringLiteral("Preparando las primeras imágenes… 0 de 12 videos"));
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("Primeras imágenes listas: 12 de 12 videos"), 30000);
    QVERIFY(line->isVisible());

    click(form.SpeedButtonComprobar);
    QVERIFY(line->isHidden());
    QVERIFY(form.FileListBox1->isVisible());
}

void TestCheckPanel::picturesLine_followsTheFolder_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Laid down aside and renamed into place, as a download lands.
    QTest::newRow("clip-arrives") << QStringLiteral("arrives") << 11 << 12;
    // The same name, other content, written over in place.
    QTest::newRow("clip-written-over") << QStringLiteral("written-over") << 12 << 12;
    QTest::newRow("clip-removed") << QStringLiteral("removed") << 12 << 11;
}

// Clips that arrive, change or go while the window is open get their first
// picture made again (or no longer counted), with no move and no new size:
// the line counts the running order's videos that are there.
void TestCheckPanel::picturesLine_followsTheFolder()
{
    QFETCH(QString, change);
    QFETCH(int, before);
    QFETCH(int, after);
    FormFixture fx;
    QString error;
    QVERIFY2(testmedia::make(fx.path(QStringLiteral("PRUEBAS")), &error), qPrintable(error));
    QTemporaryDir aside;
    const QString clip = fx.path(QStringLiteral("PRUEBAS/mpg-prueba04.mp4"));
    const QString other = aside.filePath(QStringLiteral("other.mp4"));
    QVERIFY2(testmedia::ffmpeg(testmedia::lavfi(QStringLiteral("color=c=red:size=320x240:rate=25:duration=2"))
                                   + testmedia::h264 + QStringList{other},
                               &error),
             qPrintable(error));
    if (change == QLatin1String("arrives"))
        QVERIFY(QFile::remove(clip));

    TForm1 &form = fx.start();
    openPanel(form);
    QTRY_VERIFY_WITH_TIMEOUT(form.videoPlayer().isReady(), 10000);
    click(form.SpeedButtonComprobar);
    auto *line = form.findChild<QLabel *>(QStringLiteral("LabelImagenes"));
    QVERIFY(line);
    const auto ready = [](int n) { return QStringLiteral("Primeras imágenes listas: %1 de %1 videos").arg(n); };
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), ready(before), 30000);
    FirstPictureCache *pictures = form.videoPlayer().firstPictures();
    QVERIFY(pictures);
    QSignalSpy decoded(pictures, &FirstPictureCache::decoded);

    if (change == QLatin1String("arrives")) {
        const QString landing = fx.path(QStringLiteral("PRUEBAS/.mpg-prueba04.mp4.part"));
        QVERIFY(QFile::copy(other, landing));
        QVERIFY(QFile::rename(landing, clip));
    } else if (change == QLatin1String("written-over")) {
        QFile source(other);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile target(clip);
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(target.write(source.readAll()) > 0);
        QVERIFY(target.flush());
        target.close();
    } else {
        QVERIFY(QFile::remove(clip));
    }

    if (after == before + 1 || change == QLatin1String("written-over")) {
        QTRY_VERIFY_WITH_TIMEOUT(decoded.contains(QVariantList{clip}), 30000);
        QCOMPARE(pictures->verdict(clip), FirstPictureCache::Verdict::Picture);
    }
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), ready(after), 30000);
}

QTEST_MAIN(TestCheckPanel)
#include "tst_checkpanel.moc"
