#pragma once

#include <QString>

namespace vorka::platform {

// A marker that exists once per user logon while the first copy runs. Only its
// existence matters: it is never waited on. The system drops it when the
// owning process ends, however it ends.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when another running copy already holds the marker. When the marker
    // cannot be made at all this is false: the start goes on unguarded.
    bool anotherIsRunning() const { return m_another; }

private:
    bool m_another = false;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace vorka::platform
