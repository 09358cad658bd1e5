#include "platform/fonts.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>
#endif

namespace vorka::platform {

FontConfigurationPreload::FontConfigurationPreload()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt reads fontconfig's sixty-odd configuration and cache files on the UI
    // thread the first time a widget needs a font. The library is already
    // mapped, as Qt's own dependency.
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        m_thread = std::thread(init);
#endif
}

void FontConfigurationPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vorka::platform
