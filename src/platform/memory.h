#pragma once

namespace vorka::platform {

// Gives the memory freed by the threads that are done (a decoder that was
// let go) back to the system; glibc keeps it otherwise. Takes a few
// milliseconds: never on the UI thread in a move.
void releaseFreedMemory();

} // namespace vorka::platform
