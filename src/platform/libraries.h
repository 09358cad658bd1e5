#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace vorka::platform {

// The names libmpv goes by on this system, most likely first, each with the
// version to ask the loader for (-1: the name is complete as it is).
QList<std::pair<QString, int>> mpvLibraryNames();

// The same for libcurl.
QList<std::pair<QString, int>> curlLibraryNames();

} // namespace vorka::platform
