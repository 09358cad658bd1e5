#include "platform/fonts.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>

#include <thread>
#endif

namespace vorka::platform {

void startReadingFontConfiguration()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt reads fontconfig's sixty-odd configuration and cache files on the UI
    // thread the first time a widget needs a font, after it has connected to
    // the display; read here, they load while it connects. The library is
    // already mapped, as Qt's own dependency; fontconfig sets up its
    // configuration once even when two threads ask at the same time.
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init)
        std::thread(init).detach();
#endif
}

} // namespace vorka::platform
