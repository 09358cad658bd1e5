#pragma once

#include <QChar>
#include <QEvent>
#include <Qt>

class QWidget;

namespace vorka::keys {

// The character a key press offers to the command buttons: a lower-case letter
// or a digit (top row or keypad), whatever Shift or Caps Lock say. Null for
// anything else and for Ctrl combinations, which type no character.
QChar acceleratorChar(int key, Qt::KeyboardModifiers modifiers);

// Keys, clicks, moves, wheel and touch: what the host does, as opposed to
// what the window system or the program itself sends.
bool isUserInput(QEvent::Type type);

// Text fields, text areas and lists keep plain letters and digits for themselves.
bool takesTypedCharacters(const QWidget *widget);

// Enter (without Shift, Ctrl or Alt) or Space: what clicks a focused push button.
bool isButtonClickKey(int key, Qt::KeyboardModifiers modifiers);

// One key press as the window receives it.
struct KeyPress
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
};

// Where the keyboard focus is, as far as the commands are concerned.
enum class Focus {
    Anchor,        // the focus anchor Button1: Enter and Space mean next
    TypingControl, // a text field, text area or list: plain letters are typed into it
    Elsewhere,     // the window itself or any other control
};

// What the window does with a key press.
struct KeyAction
{
    enum Kind {
        PassOn,      // not a command: the focused control gets the key as usual
        Swallow,     // a command key that must not act this time
        ClickAnchor, // click the focus anchor (next)
        Offer,       // offer `accelerator` to the command buttons, first match wins
    };
    Kind kind = PassOn;
    QChar accelerator;

    friend bool operator==(const KeyAction &, const KeyAction &) = default;
};

// Decides, without any window, what a key press means. Letters and digits are
// offered to the buttons unless a typing control has the focus and Alt is not
// held; they repeat while held, as typed characters do. Enter and Space click
// the anchor once per press: a held key must not run through the show. A
// presenter clicker's Page Down and Page Up mean next and previous, as S and A,
// and likewise act once per press.
KeyAction dispatch(const KeyPress &press, Focus focus);

// Tells a held key's repeats from new presses by the keyboard's own timing.
// X11 sends a held key as release and press pairs stamped with the same time;
// the toolkit marks the press as a repeat only when it already sits queued
// behind the release, which a busy machine breaks, and a held Page Down then
// runs through the show. A press of the key last released, at the time of
// that release or within a repeat's interval of it, is a repeat: no finger
// lifts and presses a key again that fast.
class RepeatTracker
{
public:
    static constexpr quint64 kRepeatGapMs = 20;

    void released(int key, quint64 timestamp);
    // Whether this press is a repeat of a held key. toolkitSaysRepeat is the
    // toolkit's own verdict, which is kept when it says so.
    bool isRepeat(int key, quint64 timestamp, bool toolkitSaysRepeat);

private:
    int m_releasedKey = 0;
    quint64 m_releasedAt = 0;
    bool m_released = false;
};

} // namespace vorka::keys
