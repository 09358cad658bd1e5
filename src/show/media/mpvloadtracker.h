#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QObject;

namespace vorka {

class MpvCore;

// What became of the files one player core is asked to open, told apart by
// our own load numbers. The core's answers come in no fixed order: the reply
// to a load, the start of its file, its opening and its failure can come in
// either order, a load can fail before its reply comes, and the events of a
// load already replaced can still arrive after those of the newer one. This
// class alone sorts them out; only the latest load counts.
//
// Not thread-safe: feed it on the thread the core's events arrive on.
class MpvLoadTracker
{
public:
    using LoadId = quint64;

    enum class State {
        Opening,   // asked for, not open yet
        Opened,    // open; whether it shows a picture is being asked
        Picture,   // open, with a video track
        NoVideo,   // open, without a picture (a sound only)
        NotOpened, // refused or failed to open (why says how)
        Ended,     // was open and has ended (its end, or stopped)
    };

    struct Change
    {
        LoadId load = 0;
        State state = State::Opening;
        QString why; // NotOpened: the player's own words
    };

    // changed: every new state of the latest load, once each.
    explicit MpvLoadTracker(std::function<void(const Change &)> changed);

    // Called when the file of `load` is open: the core is to be asked for its
    // "vid", and the answer given to videoTrack(). followLoads() sets it.
    void setVideoTrackQuestion(std::function<void(LoadId)> ask) { m_askVideoTrack = std::move(ask); }

    // A load was queued (or is about to be) under `load`, larger than any
    // before it. From then on only its events count.
    void sent(LoadId load);

    // The core's own events, as MpvCore reports them.
    void replied(LoadId load, int error, qint64 entry, const QString &errorText);
    void started(qint64 entry);
    void loaded();
    void ended(int reason, const QString &error, qint64 entry);
    void videoTrack(LoadId load, const QVariant &vid);

    LoadId latest() const { return m_latest; }
    State state() const { return m_state; }
    // The core holds the latest load's file, open.
    bool isOpen() const { return m_state == State::Opened || m_state == State::Picture || m_state == State::NoVideo; }
    static bool showsNoPicture(State s) { return s == State::NoVideo || s == State::NotOpened; }

private:
    void become(State state, const QString &why = {});
    void checkOpened();
    bool latestEntryKnown() const { return m_latestEntry >= 0; }

    std::function<void(const Change &)> m_changed;
    std::function<void(LoadId)> m_askVideoTrack;
    LoadId m_latest = 0;
    State m_state = State::Opening;
    qint64 m_latestEntry = -1; // the core's playlist entry of the latest load
    // Replies to loads newer than the latest known one (the reply overtook
    // sent()): load -> entry, or the refusal.
    struct EarlyReply
    {
        LoadId load = 0;
        int error = 0;
        qint64 entry = -1;
        QString errorText;
    };
    QList<EarlyReply> m_early;
    // Entries that failed before anyone knew which load they belong to.
    QList<std::pair<qint64, QString>> m_failedEntries;
    qint64 m_started = -1;     // the entry the core is opening or playing
    bool m_fileLoaded = false; // ... and it is open
};

// Feeds the tracker with the core's events (delivered on the thread of
// `context`, which the core must share) and answers its video-track questions.
void followLoads(MpvCore &core, MpvLoadTracker &tracker, QObject *context);

} // namespace vorka
