#pragma once

#include <QString>

class QWidget;

namespace vorka::platform {

// Opens a folder in the desktop's file manager. Failures are not reported:
// the host can still reach the folder by hand.
void openFolder(const QString &path);

// Asks the system to show the window maximised and returns at once.
void requestMaximized(QWidget *window);

} // namespace vorka::platform
