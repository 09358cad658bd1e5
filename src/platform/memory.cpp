#include "platform/memory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorka::platform {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    // Windows' heap gives large freed blocks back by itself.
}

void limitThreadHeaps()
{
#if defined(__GLIBC__)
    // Two: the window's thread and one shared by all the others; the players
    // allocate little per frame (their frames live in buffers of their own).
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace vorka::platform
