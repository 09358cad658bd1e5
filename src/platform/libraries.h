#pragma once

#include <QLibrary>
#include <QList>
#include <QString>

#include <utility>

namespace vorka::platform {

// The names libmpv goes by on this system, most likely first, each with the
// version to ask the loader for (-1: the name is complete as it is).
QList<std::pair<QString, int>> mpvLibraryNames();

// The same for libcurl.
QList<std::pair<QString, int>> curlLibraryNames();

// Loads the first of `names` that the system has into `library`. Gives the
// loader's reasons for every name tried when none could be loaded, else an
// empty text.
QString loadFirst(QLibrary &library, const QList<std::pair<QString, int>> &names);

// Points `target` at the library's function `name`; false when it has none.
template <typename F>
bool resolveFunction(QLibrary &library, const char *name, F &target)
{
    target = reinterpret_cast<F>(library.resolve(name));
    return target != nullptr;
}

} // namespace vorka::platform
