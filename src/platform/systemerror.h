#pragma once

#include <QString>

namespace vorka::platform {

// The host reads Spanish. The toolkit reports a failed file operation with the
// system's own message (English on most Linux systems); the common ones are
// given here in Spanish, anything else is passed on as the system put it.
QString spanishSystemError(const QString &systemMessage);

// A save must fail with a message when a file-size limit is reached, not end
// the program: the signal such a write raises is ignored, so the write
// reports the error instead. Called once at start.
void reportFileSizeLimitAsError();

} // namespace vorka::platform
