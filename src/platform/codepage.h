#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorka::platform {

// The 8-bit code page used for text files that carry no byte-order mark:
// the system's ANSI code page on Windows, Windows-1252 elsewhere.
QString decodeAnsi(const QByteArray &bytes);

// Encodes text in that code page; empty when some character has no exact
// representation there (no best-fit substitution).
std::optional<QByteArray> encodeAnsi(const QString &text);

} // namespace vorka::platform
