#include "app/configfile.h"
#include "app/error.h"
#include "app/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace vorka;

namespace {

QByteArray utf16(const QString &s, bool bigEndian)
{
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void write_roundTripsThroughReader();
    void write_failureKeepsPreviousFile();
    void read_missingFileThrows();
    void configValue_data();
    void configValue();
};

void TestTextFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QString accents = QStringLiteral("Alfombra Mágica ñ €");
    QTest::newRow("utf16le-bom") << utf16(accents + QStringLiteral("\r\nB"), false) << QStringList{accents, QStringLiteral("B")};
    QTest::newRow("utf16be-bom") << utf16(accents + QStringLiteral("\nB"), true) << QStringList{accents, QStringLiteral("B")};
    QTest::newRow("utf8-bom") << (QByteArray("\xEF\xBB\xBF") + accents.toUtf8()) << QStringList{accents};
    // Without a mark UTF-8 is taken as the 8-bit code page: each accent turns into two characters.
    QTest::newRow("utf8-no-bom") << QByteArray("M\xC3\xA1gica") << QStringList{QStringLiteral("MÃ¡gica")};
    QTest::newRow("cp1252") << QByteArray("M\xE1gica \x80 \x93x\x94") << QStringList{QStringLiteral("Mágica € “x”")};
    QTest::newRow("lone-cr") << QByteArray("a\rb\rc") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("lone-lf") << QByteArray("a\nb\nc") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("mixed-breaks") << QByteArray("a\r\nb\rc\nd") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QTest::newRow("trailing-break") << QByteArray("a\r\nb\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("empty-lines-kept") << QByteArray("a\r\n\r\nb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("empty-file") << QByteArray() << QStringList{};
    QTest::newRow("bom-only") << QByteArray("\xEF\xBB\xBF") << QStringList{};
    QTest::newRow("utf8-mark-then-zwnbsp") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a") << QStringList{QStringLiteral("\uFEFFa")};
    QTest::newRow("utf16le-mark-then-zwnbsp") << QByteArray("\xFF\xFE\xFF\xFE" "a\0", 6) << QStringList{QStringLiteral("\uFEFFa")};
}

void TestTextFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(textfile::splitLines(textfile::decode(bytes)), lines);
}

void TestTextFile::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("lines-crlf-no-final-break") << QStringLiteral("uno\ndos\ntres") << QByteArray("uno\r\ndos\r\ntres");
    QTest::newRow("cr-and-crlf-normalised") << QStringLiteral("a\r\nb\rc") << QByteArray("a\r\nb\r\nc");
    QTest::newRow("cp1252-accents") << QStringLiteral("Mágica €") << QByteArray("M\xE1gica \x80");
    QTest::newRow("empty") << QString() << QByteArray();
    // Outside the code page: kept whole as UTF-8 with a mark rather than corrupted.
    QTest::newRow("outside-code-page") << QStringLiteral("Reto Ω\nB") << (QByteArray("\xEF\xBB\xBFReto \xCE\xA9\r\nB"));
}

void TestTextFile::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(textfile::encode(text), bytes);
}

void TestTextFile::write_roundTripsThroughReader()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pruebas.txt"));
    for (const QString &text : {QStringLiteral("Títulos\nAlfombra Mágica\n"), QStringLiteral("日本\nΩ"),
                                QStringLiteral("\uFEFFpegado\nΩ")}) {
        textfile::write(path, text);
        QCOMPARE(textfile::splitLines(textfile::read(path)), textfile::splitLines(text));
    }
}

void TestTextFile::write_failureKeepsPreviousFile()
{
    QTemporaryDir dir;
    // A folder standing where the file should go cannot be replaced.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QVERIFY(QDir().mkdir(blocked));
    QVERIFY_THROWS_EXCEPTION(Error, textfile::write(blocked, QStringLiteral("x")));
    QVERIFY(QFileInfo(blocked).isDir());

    // A missing folder: nothing is created, and the message names the file.
    const QString missing = dir.filePath(QStringLiteral("nope/pruebas.txt"));
    try {
        textfile::write(missing, QStringLiteral("x"));
        QFAIL("write into a missing folder succeeded");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
    }
    QVERIFY(!QFileInfo::exists(missing));

    // A write that fails half-way (here: the file size limit) leaves the previous content whole.
#ifdef Q_OS_UNIX
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    writeBytes(path, "old titles");
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    bool threw = false;
    try {
        textfile::write(path, QString(200, QLatin1Char('x')));
    } catch (const Error &) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(threw);
    QCOMPARE(readBytes(path), QByteArray("old titles"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
#endif
}

void TestTextFile::read_missingFileThrows()
{
    QVERIFY_THROWS_EXCEPTION(Error, textfile::read(QStringLiteral("/nonexistent/pruebas.txt")));
}

void TestTextFile::configValue_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("value"); // null: treated as absent

    QTest::newRow("path") << QByteArray("/show/Imagen/x.jpg") << QStringLiteral("/show/Imagen/x.jpg");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("spaces-breaks-tabs") << QByteArray("  \r\n\t \n") << QString();
    QTest::newRow("control-chars") << QByteArray("\x01\x1f ") << QString();
    QTest::newRow("utf16-path") << utf16(QStringLiteral("/show/Imágen.jpg"), false) << QStringLiteral("/show/Imágen.jpg");
    QTest::newRow("trailing-break-dropped") << QByteArray("/show/x.jpg\r\n") << QStringLiteral("/show/x.jpg");
    QTest::newRow("spaces-kept") << QByteArray(" /show/x.jpg") << QStringLiteral(" /show/x.jpg");
}

void TestTextFile::configValue()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Portada.txt"));
    writeBytes(path, bytes);
    const auto got = config::readValue(path);
    QCOMPARE(got.has_value(), !value.isNull());
    if (got)
        QCOMPARE(*got, value);
    QVERIFY(!config::readValue(dir.filePath(QStringLiteral("missing.txt"))).has_value());
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
