#pragma once

// The thread helpers are shared with the downloads; this name stays for the
// show's sources that still include it.
#include "app/threads.h"
