#include "platform/singleinstance.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vorka::platform {

#ifdef Q_OS_WIN

SingleInstance::SingleInstance(const QString &name)
{
    HANDLE h = CreateSemaphoreW(nullptr, 0, 1, reinterpret_cast<const wchar_t *>(name.utf16()));
    if (h && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        m_another = true;
        return;
    }
    m_handle = h;
}

SingleInstance::~SingleInstance()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

namespace {

// The runtime folder is per user and per logon; /tmp with the user id is the
// fallback where no session provides one.
QString markerPath(const QString &name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir(dir).exists())
        return QDir::tempPath() + QStringLiteral("/%1-%2.lock").arg(name).arg(getuid());
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
{
    const QByteArray path = QFile::encodeName(markerPath(name));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    // flock is released by the kernel when the holder dies, even by SIGKILL,
    // so a crashed show never blocks the next start.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_another = (errno == EWOULDBLOCK);
        ::close(m_fd);
        m_fd = -1;
    }
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

#endif

} // namespace vorka::platform
