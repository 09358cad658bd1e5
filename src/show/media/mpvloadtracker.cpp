/*
 * Turns a player core's loosely ordered events into one state for the latest load. sent() starts a
 * load, replied() ties it to a playlist entry, and started() and loaded() say which entry is open.
 * Whichever of these comes last, checkOpened() finds the set complete and asks for the video
 * track, whose answer settles the picture state.
 */
#include "show/media/mpvloadtracker.h"

#include "show/media/mpvapi.h"
#include "show/media/mpvcore.h"

#include <QVariantMap>

#include <mpv/client.h>

#include <algorithm>

namespace vorka {

namespace {

// Entries are numbered upwards by the core: only the last few can still matter.
constexpr qsizetype kRemembered = 16;

} // namespace

MpvLoadTracker::MpvLoadTracker(std::function<void(const Change &)> changed)
    : m_changed(std::move(changed))
{}

void MpvLoadTracker::sent(LoadId load)
{
    m_latest = load;
    m_latestEntry = -1;
    m_state = State::Opening;
    if (m_changed)
        m_changed({load, State::Opening, {}});
    // The core may have answered before this load was known here.
    const auto early =
        std::find_if(m_early.cbegin(), m_early.cend(), [load](const EarlyReply &r) { return r.load == load; });
    // Copied before the removal below, which would invalidate the iterator.
    const EarlyReply reply = early != m_early.cend() ? *early : EarlyReply{};
    m_early.removeIf([load](const EarlyReply &r) { return r.load <= load; });
    if (reply.load == load)
        replied(reply.load, reply.error, reply.entry, reply.errorText);
}

void MpvLoadTracker::replied(LoadId load, int error, qint64 entry, const QString &errorText)
{
    // 0 is the number held before any sent(), so it names no load.
    if (load < m_latest || load == 0)
        return; // a load replaced since
    // The reply overtook sent(), which will take it from this list and replay it.
    if (load > m_latest) {
        m_early.append({load, error, entry, errorText});
        if (m_early.size() > kRemembered)
            m_early.removeFirst();
        return;
    }
    // Only the first reply to a load still opening counts.
    if (m_state != State::Opening || latestEntryKnown())
        return;
    if (error < 0) {
        become(State::NotOpened, errorText);
        return;
    }
    m_latestEntry = entry;
    // A file that cannot be opened can fail before the answer to its load comes.
    for (const auto &[failed, why] : std::as_const(m_failedEntries)) {
        if (failed == entry) {
            become(State::NotOpened, why);
            return;
        }
    }
    checkOpened();
}

void MpvLoadTracker::started(qint64 entry)
{
    m_started = entry;
    // The previous entry's loaded() must not count for this one.
    m_fileLoaded = false;
}

void MpvLoadTracker::loaded()
{
    m_fileLoaded = true;
    checkOpened();
}

void MpvLoadTracker::ended(int reason, const QString &error, qint64 entry)
{
    // A failure is kept because a reply still to come may name this entry: if entry 4 fails first,
    // replied() with entry 4 finds it and reports NotOpened. Other endings of unmatched entries
    // change nothing.
    if (!latestEntryKnown() || entry != m_latestEntry) {
        if (reason == MPV_END_FILE_REASON_ERROR) {
            m_failedEntries.append({entry, error});
            if (m_failedEntries.size() > kRemembered)
                m_failedEntries.removeFirst();
        }
        return;
    }
    if (m_state == State::NotOpened || m_state == State::Ended)
        return;
    if (reason == MPV_END_FILE_REASON_ERROR)
        become(State::NotOpened, error);
    else
        become(State::Ended);
}

void MpvLoadTracker::videoTrack(LoadId load, const QVariant &vid)
{
    // An answer that arrives after the load was replaced or has ended is ignored.
    if (load != m_latest || m_state != State::Opened)
        return;
    const QString track = vid.toString();
    // A track such as "1" means a picture.
    const bool none =
        !vid.isValid() || track.isEmpty() || track == QLatin1String("no") || track == QLatin1String("false");
    become(none ? State::NoVideo : State::Picture);
}

void MpvLoadTracker::become(State state, const QString &why)
{
    if (state == m_state)
        return;
    // Set before the callback runs, so that state() already agrees with the change reported.
    m_state = state;
    if (m_changed)
        m_changed({m_latest, state, why});
}

void MpvLoadTracker::checkOpened()
{
    // Example: after sent(5), a reply naming entry 3, started(3) and loaded() give Opened. If the
    // reply comes last, the call in replied() gets there instead.
    if (m_state != State::Opening || !latestEntryKnown() || m_started != m_latestEntry || !m_fileLoaded)
        return;
    become(State::Opened);
    // The callback in become() may have sent another load, which puts the state back to Opening;
    // nothing is asked then.
    if (m_state == State::Opened && m_askVideoTrack)
        m_askVideoTrack(m_latest);
}

void followLoads(MpvCore &core, MpvLoadTracker &tracker, QObject *context)
{
    // The load's number doubles as the request id, so the answer names its load. Core and tracker
    // are held by reference and must outlive their use here.
    tracker.setVideoTrackQuestion([&core](MpvLoadTracker::LoadId load) { core.requestProperty("vid", load); });
    QObject::connect(&core, &MpvCore::commandReplied, context,
                     [&tracker](quint64 id, int error, const QVariant &result) {
                         const QVariant entry = result.toMap().value(QStringLiteral("playlist_entry_id"));
                         tracker.replied(id, error, entry.isValid() ? entry.toLongLong() : -1,
                                         error < 0 ? QString::fromUtf8(mpvApi().mpv_error_string(error)) : QString());
                     });
    QObject::connect(&core, &MpvCore::fileStarted, context, [&tracker](qint64 entry) { tracker.started(entry); });
    QObject::connect(&core, &MpvCore::fileLoaded, context, [&tracker] { tracker.loaded(); });
    QObject::connect(&core, &MpvCore::fileEnded, context, [&tracker](int reason, const QString &error, qint64 entry) {
        tracker.ended(reason, error, entry);
    });
    QObject::connect(&core, &MpvCore::propertyReplied, context,
                     [&tracker](quint64 id, const QVariant &value) { tracker.videoTrack(id, value); });
}

} // namespace vorka
