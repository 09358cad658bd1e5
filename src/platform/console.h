#pragma once

#include <QByteArray>

namespace vorka::platform {

// For a command that prints instead of showing a window: a program built as a
// windowed one has no console of its own on Windows, so its output goes to the
// console it was started from, unless it is already redirected.
void useParentConsole();

// The Qt platform plugin for work that needs fonts but no display.
QByteArray windowlessQtPlatform();

} // namespace vorka::platform
