#include "platform/libraries.h"

#include <QStringList>

namespace vorka::platform {

QString loadFirst(QLibrary &library, const QList<std::pair<QString, int>> &names)
{
    QStringList tried;
    for (const auto &[name, version] : names) {
        if (version >= 0)
            library.setFileNameAndVersion(name, version);
        else
            library.setFileName(name);
        if (library.load())
            return {};
        tried << library.errorString();
    }
    return tried.join(QStringLiteral("; "));
}

QList<std::pair<QString, int>> mpvLibraryNames()
{
#ifdef Q_OS_WIN
    // Windows builds of libmpv ship under either name.
    return {{QStringLiteral("libmpv-2"), -1}, {QStringLiteral("mpv-2"), -1}};
#else
    return {{QStringLiteral("mpv"), 2}};
#endif
}

QList<std::pair<QString, int>> curlLibraryNames()
{
#ifdef Q_OS_WIN
    // curl's own Windows builds, 64-bit then the plain name.
    return {{QStringLiteral("libcurl-x64"), -1}, {QStringLiteral("libcurl"), -1}};
#else
    return {{QStringLiteral("curl"), 4}};
#endif
}

} // namespace vorka::platform
