#include "platform/libraries.h"

namespace vorka::platform {

QList<std::pair<QString, int>> mpvLibraryNames()
{
#ifdef Q_OS_WIN
    // Windows builds of libmpv ship under either name.
    return {{QStringLiteral("libmpv-2"), -1}, {QStringLiteral("mpv-2"), -1}};
#else
    return {{QStringLiteral("mpv"), 2}};
#endif
}

} // namespace vorka::platform
