#include "platform/durablefile.h"

#include <QFileDevice>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorka::platform {

bool flushToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    if (fd < 0)
        return false;
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
#else
    return ::fsync(fd) == 0;
#endif
}

bool flushFolderToDisk(const QString &folder)
{
#ifdef Q_OS_WIN
    // NTFS journals the rename itself; a folder cannot be flushed without
    // backup rights there.
    Q_UNUSED(folder);
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

} // namespace vorka::platform
