#include "app/error.h"
#include "app/textfile.h"
#include "app/titleseditor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vorka;

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What a text area does to the text it is given: it keeps every character but
// takes these as breaks between its paragraphs.
QString throughTextArea(QString text)
{
    for (char16_t c : {u'\u2029', u'\uFDD0', u'\uFDD1'})
        text.replace(QChar(c), QLatin1Char('\n'));
    return text;
}

} // namespace

class TestTitlesEditor : public QObject
{
    Q_OBJECT
private slots:
    void openThenSave_writesTheSameText_data();
    void openThenSave_writesTheSameText();
    void noFile_opensEmptyAndEmptySavesNothing();
    void tooLarge_shownButNeverWritten();
};

void TestTitlesEditor::openThenSave_writesTheSameText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("Retos\nUno\nDos");
    QTest::newRow("breaks-a-text-area-takes") << QStringLiteral("Retos\nUno\u2028a\u2029b\nDos\uFDD0c\uFDD1");
    QTest::newRow("private-use-already-there") << QStringLiteral("Retos\n\uE000\uE001\uE002\uE003\u2029\nDos");
    QTest::newRow("no-break-space") << QStringLiteral("Retos\nBoca\u00A0a\u00A0Boca");
}

void TestTitlesEditor::openThenSave_writesTheSameText()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pruebas.txt"));
    put(path, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    TitlesEditorText editor(path);
    const TitlesEditorText::Opened opened = editor.open();
    QVERIFY(opened.editable);
    // In the editor nothing it would take as a break is left over...
    QCOMPARE(throughTextArea(opened.text).count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
    // ...and what it gives back is the file's text again.
    const auto lines = editor.save(throughTextArea(opened.text));
    QVERIFY(lines.has_value());
    QCOMPARE(textfile::read(path), text);
    QCOMPARE(*lines, textfile::splitLines(text));
}

void TestTitlesEditor::noFile_opensEmptyAndEmptySavesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pruebas.txt"));
    TitlesEditorText editor(path);
    const TitlesEditorText::Opened opened = editor.open();
    QVERIFY(opened.editable);
    QCOMPARE(opened.text, QString());
    QVERIFY(!editor.save(QString()).has_value());
    QVERIFY(!QFileInfo::exists(path));
}

void TestTitlesEditor::tooLarge_shownButNeverWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pruebas.txt"));
    put(path, "Retos\r\nUno\r\n" + QByteArray(TitlesEditorText::kEditableBytes, 'x'));
    const qint64 size = QFileInfo(path).size();
    TitlesEditorText editor(path);
    const TitlesEditorText::Opened opened = editor.open();
    QVERIFY(!opened.editable);
    QVERIFY(opened.text.startsWith(QStringLiteral("Retos\nUno\n")));
    QVERIFY(opened.text.size() < 70 * 1024);
    QVERIFY2(opened.notice.contains(QStringLiteral("pruebas.txt es demasiado grande")), qPrintable(opened.notice));
    QVERIFY_THROWS_EXCEPTION(Error, editor.save(QStringLiteral("Retos\nUno")));
    QCOMPARE(QFileInfo(path).size(), size);
}

QTEST_GUILESS_MAIN(TestTitlesEditor)
#include "tst_titleseditor.moc"
