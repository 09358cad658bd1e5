#pragma once

#include "ui/tform1.h"

#include <memory>

namespace vorka {

namespace platform {
class SingleInstance;
}

// The single-instance guard: when another copy holds `name`, tells the host
// with "Este programa ya se está ejecutando." and returns true. Otherwise
// `guard` holds the marker for as long as it lives (unguarded when the marker
// cannot be made at all).
bool refuseSecondCopy(const QString &name, Dialogs &dialogs, std::unique_ptr<platform::SingleInstance> &guard);

// Runs the presenter as a host starts it, until its window is closed, and
// returns the process's exit status. The guard comes before anything else is
// built, so a refused copy answers at once; then the window shows, and the
// players start behind it. Needs a QApplication.
int runPresenter(FormSetup setup = {});

} // namespace vorka
