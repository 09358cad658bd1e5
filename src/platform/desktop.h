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

// When the connection to the display breaks (the X server ends), the
// process ends at once with status 1, whichever thread meets the loss first:
// without it, the window system's library runs the exit handlers on a drawing
// thread while other threads still draw, and the process dies on a signal.
// Where the display cannot be lost this way, nothing is done.
void endAtOnceWhenDisplayLost();

// False where OpenGL drawn into a child window never reaches the screen:
// under Wine, the parent window's own pixels stay on top of it.
bool childOpenGLReachesScreen();

// Asks the system to show the window maximised and returns at once.
void requestMaximized(QWidget *window);

} // namespace vorka::platform
