#pragma once

// Root passes every file permission check, and the tests run as root in CI.
// While one of these lives, the calling thread gives up that override, so a
// read-only folder or file refuses it as it refuses the host. Capabilities are
// per thread on Linux; the thread that drops them is the one that writes.

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

class WithoutRootOverride
{
public:
    WithoutRootOverride()
    {
#ifdef Q_OS_LINUX
        if (!get(m_saved))
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = set(dropped);
#endif
    }
    ~WithoutRootOverride()
    {
#ifdef Q_OS_LINUX
        if (m_dropped)
            set(m_saved);
#endif
    }
    WithoutRootOverride(const WithoutRootOverride &) = delete;
    WithoutRootOverride &operator=(const WithoutRootOverride &) = delete;

private:
#ifdef Q_OS_LINUX
    static bool get(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capget, &header, data) == 0;
    }
    static bool set(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capset, &header, data) == 0;
    }
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
#endif
};
