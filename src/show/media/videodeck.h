#pragma once

#include "show/media/filestamp.h"
#include "show/media/mpvloadtracker.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace vorka {

// The two players' turns. One slot is live (its frames are what the screen
// shows), the other is the standby: it opens the entry the next key brings
// ahead, paused on its first frame, so that key only swaps them. This class
// decides, from what it hears, which slot opens what, when the standby takes
// over, when a file must be opened again, when a slot lets its file go and
// when the screen is to show the window's colour. It holds no player and
// draws nothing: each event returns what the players are to do, in order,
// and VideoRenderer does it.
class VideoDeck
{
public:
    static constexpr int kSlots = 2;

    struct Intent
    {
        enum class Kind {
            Pause,   // the slot's player goes quiet: another takes over from it
            Load,    // the slot opens `path`, paused
            Drop,    // the slot lets its file go (its player stays, idle)
            Present, // the screen shows the slot's frames once they come; until then
                     // the window's colour when `blank`, else what it shows
            Opened,  // the slot's entry, live, is open
            Blank,   // the slot's entry, live, shows no picture
            WarmUp,  // the slot's first frame is decoded but went by unseen: drawn out of sight now
        };
        Kind kind = Kind::Pause;
        int slot = 0;
        QString path;       // Load
        bool blank = false; // Present
        bool operator==(const Intent &) const = default;
    };
    using Intents = QList<Intent>;

    // What the deck knows of a slot.
    struct Slot
    {
        // What it was asked to hold: a file as it was when opened (a file
        // replaced since is opened again, never shown stale).
        QString path;
        FileStamp stamp;
        bool prepared = false; // opened ahead for a move, untouched since
        quint64 move = 0;      // the move it went live for
        // What became of its latest load, as its player's events tell.
        MpvLoadTracker::State state = MpvLoadTracker::State::Opening;
        bool hasFrame = false;  // a frame of the latest load was taken
        bool restarted = false; // its first frame is decoded: a redraw now shows it

        bool current() const
        {
            return state == MpvLoadTracker::State::Opened || state == MpvLoadTracker::State::Picture
                   || state == MpvLoadTracker::State::NoVideo;
        }
        bool showsNoPicture() const { return MpvLoadTracker::showsNoPicture(state); }
    };

    // Whether a file, as stamped, is known to be large (PictureSizes): asked,
    // never measured here.
    using LargeQuestion = std::function<bool(const QString &path, const FileStamp &stamp)>;

    // Without `instant` one slot opens every entry on its move.
    VideoDeck(bool instant, LargeQuestion isLarge);

    // Move `move`: `path` becomes the live entry. `blank`: it is known to
    // show no picture (or is missing), so the screen takes the window's
    // colour unless the standby takes over.
    Intents show(quint64 move, const QString &path, const FileStamp &stamp, bool blank);
    // The entry the next key brings, to open ahead; an empty path empties
    // the standby. A large entry is never opened ahead.
    Intents prepare(const QString &path, const FileStamp &stamp);
    // The player refused a Load outright: nothing of it will come.
    void refused(int slot);
    // A new state of the slot's latest load.
    Intents loadChanged(int slot, MpvLoadTracker::State state);
    // The slot's player told its picture's size: an entry opened ahead that
    // turns out large is let go.
    Intents sizeKnown(int slot);
    // The slot's player has decoded its first frame (after a load or a seek).
    Intents firstFrameDecoded(int slot);
    // A frame of the slot's latest load was drawn, on screen or out of sight.
    void frameTaken(int slot) { m_slots[std::size_t(slot)].hasFrame = true; }

    int live() const { return m_live; }
    int standby() const { return 1 - m_live; }
    const Slot &slot(int index) const { return m_slots[std::size_t(index)]; }

private:
    Slot &at(int index) { return m_slots[std::size_t(index)]; }
    Intent load(int slot, const QString &path, const FileStamp &stamp);
    Intents drop(int slot);

    const bool m_instant;
    LargeQuestion m_isLarge;
    std::array<Slot, kSlots> m_slots;
    int m_live = 0;
};

} // namespace vorka
