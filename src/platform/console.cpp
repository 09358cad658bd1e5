#include "platform/console.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <cstdio>
#endif

namespace vorka::platform {

void useParentConsole()
{
#ifdef Q_OS_WIN
    // The lines are UTF-8. Should the console refuse that code page, it reads
    // them in its own: only accented letters come out wrong, so it goes on.
    const auto speakUtf8 = [] {
        const BOOL utf8 = SetConsoleOutputCP(CP_UTF8);
        Q_UNUSED(utf8)
    };
    // A handle is there when the output is redirected to a file or a pipe,
    // and also when the program was given a console already (Wine hands a
    // terminal over as one): that console needs UTF-8 too.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        DWORD mode = 0;
        if (GetConsoleMode(out, &mode))
            speakUtf8();
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from Explorer: nowhere to print
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        return;
    speakUtf8();
#endif
}

QByteArray windowlessQtPlatform()
{
#ifdef Q_OS_WIN
    // The Windows plugin measures fonts without opening a window and is
    // always deployed beside the program.
    return QByteArrayLiteral("windows");
#else
    return QByteArrayLiteral("offscreen");
#endif
}

} // namespace vorka::platform
