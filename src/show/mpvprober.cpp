#include "show/mpvprober.h"

#include "app/error.h"
#include "show/mpvcore.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <memory>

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
        {"load-scripts", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
    };
    // The file is opened as the show opens it: from the same first frame.
    options.append(MpvCore::pictureOptions());
    return options;
}

} // namespace

MpvProber::MpvProber(int timeoutMs) : m_timeoutMs(timeoutMs) {}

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
    QObject::connect(core.get(), &MpvCore::fileLoaded, &wait, [&] {
        if (state == State::Opening)
            state = State::Loaded;
    });
    QObject::connect(core.get(), &MpvCore::propertyChanged, &wait,
                     [&](const QByteArray &name, const QVariant &value) {
                         if (state == State::Loaded && name == "seeking" && value.isValid() && !value.toBool()) {
                             state = State::Settled;
                             wait.quit();
                         }
                     });
    QObject::connect(core.get(), &MpvCore::fileEnded, &wait, [&](int, const QString &error) {
        if (state == State::Settled)
            return;
        qCDebug(lcProbe) << path << "not opened:" << error;
        state = State::Failed;
        wait.quit();
    });
    QTimer::singleShot(m_timeoutMs, &wait, &QEventLoop::quit);

    try {
        core->command({"loadfile", path.toUtf8()});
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
    return result;
}

void MpvProber::cancel()
{
    m_cancelled = true;
    if (m_wait)
        m_wait->quit();
}

} // namespace vorka
