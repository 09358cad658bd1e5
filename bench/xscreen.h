#pragma once

// What a viewer and a host do, through the X server: read a few pixels of
// the screen, find a program's window, give it the keyboard, press a key.
// Plain C++ so the X headers (whose macros clash with Qt's names) stay in
// xscreen.cpp.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace bench::x {

struct Rgb
{
    int r = 0, g = 0, b = 0;
};

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool operator==(const Rect &o) const = default;
};

// Each channel within tolerance of the other's.
bool near(Rgb a, Rgb b, int tolerance);
// The colour of nothing drawn: a missing picture, an empty surface.
bool isBlack(Rgb c);
// "RRGGBB"; false when the text is not one.
bool parseRgb(const std::string &text, Rgb *out);
std::string toHex(Rgb c);

// A part of the screen, read through shared memory: a read costs one round
// trip to the server, so it can be repeated every millisecond.
class Probe
{
public:
    // Every step-th pixel of area, across and down, is looked at.
    explicit Probe(Rect area, int step = 1);
    ~Probe();
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    using Pixels = std::vector<Rgb>;

    // Reads the area now. Afterwards: whether every pixel is within
    // tolerance of c, whether every pixel is black, the mean colour, the
    // pixels, and whether any pixel differs from the same pixel of an earlier read.
    void read();
    bool all(Rgb c, int tolerance) const;
    bool allBlack() const;
    Rgb mean() const;
    const Pixels &pixels() const;
    bool differsFrom(const Pixels &earlier) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The connection to the X server of $DISPLAY; stops the program with a clear
// message when there is none or it lacks XTest or MIT-SHM.
class Display
{
public:
    static Display &get();
    int width() const;
    int height() const;
    // A window of process pid that is mapped and viewable, whose title (the
    // _NET_WM_NAME or WM_NAME) is title, or any title when title is empty; 0
    // when there is none yet.
    unsigned long findWindow(pid_t pid, const std::string &title = {}) const;
    std::string title(unsigned long window) const;
    // The window's place on the screen (its client area, without any frame).
    Rect windowRect(unsigned long window) const;
    // Gives the window the keyboard, as a click on it or the window manager would.
    void focus(unsigned long window) const;
    // A press and a release of the key that types keysym (e.g. "s", "1").
    void tapKey(const std::string &keysym) const;
    // Fills the screen's background, so a window that has not drawn yet is
    // told apart from one that has.
    void setRootColour(Rgb c) const;
    void sync() const;

private:
    Display();
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Probe;
};

} // namespace bench::x
