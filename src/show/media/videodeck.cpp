#include "show/media/videodeck.h"

#include <utility>

namespace vorka {

using Kind = VideoDeck::Intent::Kind;

VideoDeck::VideoDeck(bool instant, LargeQuestion isLarge)
    : m_instant(instant),
      m_isLarge(std::move(isLarge))
{}

VideoDeck::Intent VideoDeck::load(int index, const QString &path, const FileStamp &stamp)
{
    Slot &s = at(index);
    s.path = path;
    s.stamp = stamp;
    s.prepared = false;
    // Nothing the slot showed before counts for the new load.
    s.state = MpvLoadTracker::State::Opening;
    s.hasFrame = false;
    s.restarted = false;
    return {Kind::Load, index, path, false};
}

VideoDeck::Intents VideoDeck::drop(int index)
{
    Slot &s = at(index);
    if (s.path.isEmpty())
        return {};
    s.path.clear();
    s.stamp = {};
    s.prepared = false;
    return {{Kind::Drop, index, {}, false}};
}

VideoDeck::Intents VideoDeck::show(quint64 move, const QString &path, const FileStamp &stamp, bool blank)
{
    // A 4K decoder is hundreds of megabytes: the file that was live leaves
    // its player before another opens.
    const Slot &was = at(m_live);
    const bool previousIsLarge = !was.path.isEmpty() && m_isLarge && m_isLarge(was.path, was.stamp);
    const Slot &waiting = at(standby());
    const bool tookOver =
        m_instant && waiting.prepared && !waiting.showsNoPicture() && waiting.path == path && waiting.stamp == stamp;
    Intents out;
    if (tookOver) {
        // The entry waits, opened or opening: the two players swap. The one
        // that played goes quiet at once.
        out << Intent{Kind::Pause, m_live, {}, false};
        m_live = standby();
    } else {
        // Anything else is opened now. With instant cues it opens in the
        // standby, so the picture on screen stays untouched meanwhile; but a
        // large file is replaced where it plays, as one player would: never
        // two 4K decoders at once. The screen keeps its picture meanwhile.
        const bool inStandby = m_instant && !previousIsLarge;
        if (inStandby)
            out << Intent{Kind::Pause, m_live, {}, false};
        const int target = inStandby ? standby() : m_live;
        m_live = target;
        // Before the load: its answer may come at once.
        at(target).move = move;
        out << load(target, path, stamp);
    }
    Slot &now = at(m_live);
    now.prepared = false;
    now.move = move;
    if (tookOver && previousIsLarge)
        out << drop(standby());
    out << Intent{Kind::Present, m_live, {}, blank && !tookOver};
    if (now.current())
        out << Intent{Kind::Opened, m_live, {}, false};
    return out;
}

VideoDeck::Intents VideoDeck::prepare(const QString &path, const FileStamp &stamp)
{
    if (!m_instant)
        return {};
    const int index = standby();
    // Two 4K files open at once cost more memory than the show may take; the
    // entry's first picture covers its key while it opens then.
    if (path.isEmpty() || (m_isLarge && m_isLarge(path, stamp)))
        return drop(index);
    if (!stamp.exists())
        return {};
    const Slot &waiting = at(index);
    if (waiting.prepared && !waiting.showsNoPicture() && waiting.path == path && waiting.stamp == stamp)
        return {};
    const Intent opening = load(index, path, stamp);
    at(index).prepared = true;
    return {opening};
}

void VideoDeck::refused(int index)
{
    Slot &s = at(index);
    // Not prepared after all: the key opens it as it would without a standby.
    if (s.prepared)
        s.path.clear();
    s.prepared = false;
}

VideoDeck::Intents VideoDeck::loadChanged(int index, MpvLoadTracker::State state)
{
    using State = MpvLoadTracker::State;
    Slot &s = at(index);
    s.state = state;
    const bool isLive = index == m_live;
    switch (state) {
    case State::Opening:
        s.hasFrame = false;
        s.restarted = false;
        break;
    case State::Opened:
        if (isLive)
            return {{Kind::Opened, index, {}, false}};
        break;
    case State::NoVideo:
    case State::NotOpened:
        if (isLive)
            return {{Kind::Blank, index, {}, false}};
        break;
    case State::Picture:
    case State::Ended:
        break;
    }
    return {};
}

VideoDeck::Intents VideoDeck::sizeKnown(int index)
{
    const Slot &s = at(index);
    // The file was not known to be large when it was asked for.
    if (index != m_live && s.prepared && m_isLarge && m_isLarge(s.path, s.stamp))
        return drop(index);
    return {};
}

VideoDeck::Intents VideoDeck::firstFrameDecoded(int index)
{
    Slot &s = at(index);
    s.restarted = s.current();
    // An entry opened ahead whose first frame was offered, and taken unseen,
    // before its load was known here as the current one: paused on that
    // frame, its player offers nothing more, and it would never be ready.
    // Decoded now, the frame is drawn out of sight at once instead.
    if (s.restarted && index != m_live && !s.hasFrame && !s.showsNoPicture())
        return {{Kind::WarmUp, index, {}, false}};
    return {};
}

} // namespace vorka
