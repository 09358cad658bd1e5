#include "show/mpvprober.h"

#include "app/error.h"
#include "show/media/mpvcore.h"
#include "show/media/mpvloadtracker.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace vorka {

namespace {

Q_LOGGING_CATEGORY(lcProbe, "vorka.show.probe", QtWarningMsg)

MpvCore::Options probeOptions()
{
    MpvCore::Options options = {
        {"vo", "null"},
        {"ao", "null"},
        // Paused, the core stops once the start of the file is decoded.
        {"pause", "yes"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        // A picture must come from the video itself: cover art in an audio
        // file named .mp4 is no picture for the show.
        {"audio-display", "no"},
        {"sid", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"hwdec", "no"},
        // Nothing of the user's own player setup may change the verdict, and
        // looking at a file must never write one.
        {"config", "no"},
        {"resume-playback", "no"},
    };
    // The file is opened as the show opens it: from the same first frame.
    options.append(MpvCore::pictureOptions());
    return options;
}

} // namespace

MpvProber::MpvProber(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{}

check::MediaProbe MpvProber::probe(const QString &path)
{
    using Outcome = check::MediaProbe::Outcome;
    check::MediaProbe result;
    result.outcome = Outcome::NoAnswer;
    if (m_cancelled)
        return result;

    std::unique_ptr<MpvCore> core;
    try {
        core = std::make_unique<MpvCore>(probeOptions());
        // "seeking" drops once playback of the opened file could start: by
        // then the first picture and the first sound have been decoded, or
        // the core has given up on them.
        core->observe("seeking", MPV_FORMAT_FLAG);
    } catch (const Error &e) {
        qCWarning(lcProbe) << "no player for the check:" << e.message();
        result.outcome = Outcome::NoPlayer;
        return result;
    }

    enum class State { Opening, Loaded, Settled, Failed };
    State state = State::Opening;
    QEventLoop wait;
    const auto settled = [&](const QVariant &seeking) {
        if (state == State::Loaded && seeking.isValid() && !seeking.toBool()) {
            state = State::Settled;
            wait.quit();
        }
    };
    MpvLoadTracker loads([&](const MpvLoadTracker::Change &change) {
        using S = MpvLoadTracker::State;
        if (change.state == S::Opened && state == State::Opening) {
            state = State::Loaded;
            // It may have settled already, before the core's answer to the load came.
            settled(core->property("seeking", MPV_FORMAT_FLAG));
        } else if ((change.state == S::NotOpened || change.state == S::Ended) && state != State::Settled) {
            qCDebug(lcProbe) << path << "not opened:" << change.why;
            state = State::Failed;
            wait.quit();
        }
    });
    followLoads(*core, loads, &wait);
    QObject::connect(core.get(), &MpvCore::propertyChanged, &wait, [&](const QByteArray &name, const QVariant &value) {
        if (name == "seeking")
            settled(value);
    });
    QTimer::singleShot(m_timeoutMs, &wait, &QEventLoop::quit);

    constexpr MpvLoadTracker::LoadId kLoad = 1;
    loads.sent(kLoad);
    try {
        core->command({"loadfile", path.toUtf8()}, kLoad);
    } catch (const Error &e) {
        qCDebug(lcProbe) << path << e.message();
        result.outcome = Outcome::NotOpened;
        return result;
    }
    m_wait = &wait;
    wait.exec();
    m_wait = nullptr;

    if (state == State::Failed)
        result.outcome = Outcome::NotOpened;
    if (state != State::Settled)
        return result;
    result.outcome = Outcome::Opened;
    // The video output is configured by the first decoded frame only.
    result.picture = core->property("vo-configured", MPV_FORMAT_FLAG).toBool();
    result.sound = core->property("audio-params/samplerate", MPV_FORMAT_INT64).isValid();
    // A file whose first frame comes late (its clock starts at 3 s, say)
    // plays from there to its end: that is its length for the host.
    const QVariant duration = core->property("duration", MPV_FORMAT_DOUBLE);
    const QVariant start = core->property("time-pos", MPV_FORMAT_DOUBLE);
    const double from = start.isValid() ? std::max(0.0, start.toDouble()) : 0.0;
    result.seconds = duration.isValid() ? std::max(0.0, duration.toDouble() - from) : -1.0;
    if (result.seconds > kEndSeconds + 0.5)
        result.stopsAt = stopsAt(*core, from, from + result.seconds - kEndSeconds);
    return result;
}

// A file copied halfway still holds its whole index (written first, as the
// content server's and the demo's files are): it opens, tells its full length
// and starts well, then freezes where its data ends. Its last second must be
// there too: after an exact seek into it, the demuxer holds packets from there
// on, or none at all when the data ended before. Where it ends is then found
// by halving, to a quarter of a second.
double MpvProber::stopsAt(MpvCore &core, double from, double target)
{
    if (hasDataAt(core, target).value_or(true))
        return -1;
    double lo = from, hi = target;
    while (hi - lo > 0.25) {
        const double mid = (lo + hi) / 2;
        const std::optional<bool> data = hasDataAt(core, mid);
        if (!data)
            break; // no answer: the part found so far is what can be said
        (*data ? lo : hi) = mid;
    }
    return lo - from;
}

// Whether the file's packets reach `at`; nothing when the player does not say.
std::optional<bool> MpvProber::hasDataAt(MpvCore &core, double at)
{
    bool ended = false;
    QEventLoop wait;
    QObject::connect(&core, &MpvCore::playbackRestarted, &wait, &QEventLoop::quit);
    QObject::connect(&core, &MpvCore::fileEnded, &wait, [&] {
        ended = true;
        wait.quit();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &wait, &QEventLoop::quit);
    try {
        core.command({"seek", QByteArray::number(at, 'f', 3), "absolute+exact"});
    } catch (const Error &e) {
        qCDebug(lcProbe) << "no seek:" << e.message();
        return std::nullopt;
    }
    giveUp.start(m_timeoutMs);
    while (!ended && giveUp.isActive() && !m_cancelled) {
        m_wait = &wait;
        wait.exec();
        m_wait = nullptr;
        if (ended || core.property("seeking", MPV_FORMAT_FLAG).toBool())
            continue;
        const QVariant held = core.property("demuxer-cache-time", MPV_FORMAT_DOUBLE);
        qCDebug(lcProbe) << "sought" << at << "packets up to" << held;
        return held.isValid() && held.toDouble() >= at - kLanding;
    }
    if (ended)
        return false;
    return std::nullopt;
}

void MpvProber::cancel()
{
    m_cancelled = true;
    if (m_wait)
        m_wait->quit();
}

} // namespace vorka
