#pragma once

#include <QString>

#include <optional>

namespace vorka::config {

// True when nothing is left after stripping every character up to U+0020 from both ends.
bool isBlank(const QString &text);

// The one-line value of a configuration file. Empty when the file does not
// exist or holds a blank value, which both mean "keep the default".
// Line breaks around the value are dropped: they can never be part of a path,
// and an editor that adds one must not silently disable the setting.
// Throws vorka::Error when the file exists but cannot be read.
std::optional<QString> readValue(const QString &path);

} // namespace vorka::config
