#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace vorka::platform {

void openFolder(const QString &path)
{
#ifdef Q_OS_WIN
    ShellExecuteW(nullptr, L"explore", nullptr, nullptr,
                  reinterpret_cast<const wchar_t *>(path.utf16()), SW_SHOW);
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

void requestMaximized(QWidget *window)
{
#ifdef Q_OS_WIN
    ShowWindowAsync(reinterpret_cast<HWND>(window->winId()), SW_SHOWMAXIMIZED);
#else
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
#endif
}

} // namespace vorka::platform
