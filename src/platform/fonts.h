#pragma once

#include <thread>

namespace vorka::platform {

// Reads the system's font configuration on a thread of its own while the
// program connects to the display, so it is ready when the first window
// needs a font. Where the system has no such configuration to read, does
// nothing.
class FontConfigurationPreload
{
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload() { wait(); }
    FontConfigurationPreload(const FontConfigurationPreload &) = delete;
    FontConfigurationPreload &operator=(const FontConfigurationPreload &) = delete;

    // Returns once it is read. Call it before the first font is used: a
    // window that needs one sooner reads the whole configuration again, in
    // parallel, instead of waiting for it.
    void wait();

private:
    std::thread m_thread;
};

} // namespace vorka::platform
