#pragma once

#include <QString>

class QWidget;

namespace vorka::platform {

// Opens a folder in the desktop's file manager. Failures are not reported:
// the host can still reach the folder by hand.
void openFolder(const QString &path);

// Returns once the window system has carried out every drawing request this
// program has sent, so what was painted is on the screen. Work that would
// compete with drawing it for the processor can start after this.
void waitUntilDrawn();

// Asks the system to show the window maximised and returns at once.
void requestMaximized(QWidget *window);

} // namespace vorka::platform
