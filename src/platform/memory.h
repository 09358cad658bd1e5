#pragma once

namespace vorka::platform {

// Gives the memory freed by the threads that are done (a decoder that was
// let go) back to the system; glibc keeps it otherwise. Takes a few
// milliseconds: never on the UI thread in a move.
void releaseFreedMemory();

// Caps how many separate heaps the C library keeps for the process's threads.
// glibc gives busy threads heaps of their own, up to eight per core, and
// keeps what each once held: with a dozen player and decoder threads that
// is hundreds of megabytes never given back. Call first thing, before any
// thread starts.
void limitThreadHeaps();

} // namespace vorka::platform
