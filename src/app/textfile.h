#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vorka::textfile {

// Decodes a text file's bytes: a byte-order mark selects UTF-16 LE (FF FE),
// UTF-16 BE (FE FF) or UTF-8 (EF BB BF), tested in that order; without one the
// 8-bit code page applies. CR LF, lone CR and lone LF all become "\n".
QString decode(const QByteArray &bytes);

// Splits decoded text into lines. A break at the very end adds no line.
QStringList splitLines(const QString &text);

// Reads and decodes a whole file; throws vorka::Error when it cannot be opened.
QString read(const QString &path);

// Lines joined by CR LF with nothing after the last one, in the 8-bit code page
// without a mark. Text the code page cannot hold is written as UTF-8 with its
// mark instead, so that nothing the host typed is lost; the reader takes both.
QByteArray encode(const QString &text);

// Replaces the file whole and atomically: a failure leaves the previous file as
// it was. Throws vorka::Error with a readable text.
void write(const QString &path, const QString &text);

} // namespace vorka::textfile
