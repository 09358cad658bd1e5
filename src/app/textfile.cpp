#include "app/textfile.h"

#include "app/error.h"
#include "platform/codepage.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace vorka::textfile {

namespace {

QString normaliseBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // The mark has been taken off already; a second one is text (a zero-width
    // no-break space the host typed or pasted) and must survive.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

QString decode(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE"))
        text = decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = decodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = decodeWith(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    else
        text = platform::decodeAnsi(bytes);
    return normaliseBreaks(std::move(text));
}

QStringList splitLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

QString read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se puede abrir el archivo \"%1\": %2")
                        .arg(path, file.errorString()));
    return decode(file.readAll());
}

QByteArray encode(const QString &text)
{
    const QString crlf = normaliseBreaks(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (auto ansi = platform::encodeAnsi(crlf))
        return *ansi;
    return QByteArray("\xEF\xBB\xBF") + crlf.toUtf8();
}

void write(const QString &path, const QString &text)
{
    QSaveFile file(path);
    const QByteArray bytes = encode(text);
    // QSaveFile commits a short write as success; flushing first exposes it.
    bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    if (!ok)
        file.cancelWriting();
    ok = file.commit() && ok;
    if (!ok)
        throw Error(QStringLiteral("No se puede guardar el archivo \"%1\": %2")
                        .arg(path, file.errorString()));
}

} // namespace vorka::textfile
