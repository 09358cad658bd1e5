#pragma once

namespace vorka::platform {

// Starts reading the system's font configuration on a thread of its own, so
// that it is ready, or nearly, when the window first needs a font. Where the
// system has no such configuration to read, does nothing.
void startReadingFontConfiguration();

} // namespace vorka::platform
