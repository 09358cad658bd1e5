#include "show/mpvsoundplayer.h"

#include "app/error.h"
#include "platform/threads.h"
#include "show/media/mpvcore.h"

#include <QtEndian>

#include <exception>

namespace vorka {

namespace {

// Every cue goes out in this one format, whatever its file's: the output is
// opened again whenever the format changes.
constexpr int kRate = 48000;
constexpr int kChannels = 2;

MpvCore::Options soundOptions()
{
    MpvCore::Options options = {
        {"vid", "no"},
        {"audio-display", "no"},
        {"idle", "yes"},
        // A cue that ends stays open, paused at its end, and the output with
        // it: an idle player closes its output.
        {"keep-open", "yes"},
        // Paused, the output plays silence instead of stopping.
        {"audio-stream-silence", "yes"},
        {"audio-samplerate", QByteArray::number(kRate)},
        {"audio-channels", "stereo"},
        // An output that cannot be opened leaves the cue silent rather than
        // failed, and a player with an output of some kind follows a new
        // choice of output at once.
        {"audio-fallback-to-null", "yes"},
        {"volume", "100"},
    };
    const QByteArray ao = MpvCore::audioOutput();
    if (!ao.isEmpty())
        options.append({"ao", ao});
    return options;
}

// Ten milliseconds of silence as a WAV file, given to the player inline:
// opened and paused, it keeps the output open while no cue is there.
const QByteArray &silence()
{
    static const QByteArray url = [] {
        constexpr quint32 frames = kRate / 100;
        constexpr quint16 bytesPerFrame = kChannels * 2;
        constexpr quint32 dataBytes = frames * bytesPerFrame;
        QByteArray wav;
        const auto u32 = [&wav](quint32 v) {
            v = qToLittleEndian(v);
            wav.append(reinterpret_cast<const char *>(&v), 4);
        };
        const auto u16 = [&wav](quint16 v) {
            v = qToLittleEndian(v);
            wav.append(reinterpret_cast<const char *>(&v), 2);
        };
        wav.append("RIFF");
        u32(36 + dataBytes);
        wav.append("WAVEfmt ");
        u32(16);
        u16(1); // PCM
        u16(kChannels);
        u32(kRate);
        u32(kRate * bytesPerFrame);
        u16(bytesPerFrame);
        u16(16);
        wav.append("data");
        u32(dataBytes);
        wav.append(QByteArray(int(dataBytes), '\0'));
        return QByteArrayLiteral("hex://") + wav.toHex();
    }();
    return url;
}

} // namespace

MpvSoundPlayer::MpvSoundPlayer(QObject *parent)
    : QObject(parent)
{}

void MpvSoundPlayer::start()
{
    if (m_core || (m_start && m_start->isRunning()))
        return;
    m_start = std::make_unique<OffThreadCreation<std::unique_ptr<MpvCore>>>(
        QStringLiteral("vorka-sound-start"),
        [](QThread *adopter) -> std::unique_ptr<MpvCore> {
            try {
                auto core = std::make_unique<MpvCore>(soundOptions());
                core->observe("path", MPV_FORMAT_STRING);
                core->observe("idle-active", MPV_FORMAT_FLAG);
                core->observe("eof-reached", MPV_FORMAT_FLAG);
                core->moveToThread(adopter);
                return core;
            } catch (const std::exception &e) {
                // The show goes on without cues rather than not at all.
                qWarning("vorka: sound cues are off: %s", e.what());
                return nullptr;
            }
        },
        [this](std::unique_ptr<MpvCore> core) {
            if (core)
                adopt(std::move(core));
        });
}

void MpvSoundPlayer::adopt(std::unique_ptr<MpvCore> core)
{
    m_core = std::move(core);
    connect(m_core.get(), &MpvCore::propertyChanged, this, [this](const QByteArray &name, const QVariant &value) {
        if (name == "path") {
            const QString path = value.toString();
            m_loadedPath = path == QLatin1String(silence()) ? QString() : path;
        } else if (name == "idle-active") {
            m_idle = value.toBool();
        } else if (name == "eof-reached") {
            m_atEnd = value.toBool();
            // The cue stays open at its end: its end is heard of here.
            if (m_atEnd)
                cueOver(m_current, EndReason::Completed);
        }
    });
    connect(m_core.get(), &MpvCore::fileStarted, this, [this](qint64 entry) { m_current = entry; });
    connect(m_core.get(), &MpvCore::fileEnded, this, [this](int reason, const QString &, qint64 entry) {
        const bool failed = reason == MPV_END_FILE_REASON_ERROR;
        const bool wasCue = m_isCue.value(entry, false);
        switch (reason) {
        case MPV_END_FILE_REASON_EOF:
            cueOver(entry, EndReason::Completed);
            break;
        case MPV_END_FILE_REASON_ERROR:
            cueOver(entry, EndReason::Failed);
            break;
        default:
            cueOver(entry, EndReason::Stopped);
            break;
        }
        m_isCue.remove(entry);
        // The player went idle and closed the output: it is opened again,
        // unless a newer file is on its way (which opens it).
        if (failed && wasCue && entry == m_loads)
            keepOutputOpen();
    });
    if (!m_device.isEmpty()) {
        try {
            m_core->setProperty("audio-device", m_device.toUtf8());
        } catch (const Error &e) {
            qWarning("vorka: the cues go to the default sound output: %s", qPrintable(e.message()));
        }
    }
    keepOutputOpen();
    emit ready();
}

// A core still being made is waited for and freed with m_start.
MpvSoundPlayer::~MpvSoundPlayer() = default;

mpv_handle *MpvSoundPlayer::mpvHandle() const { return m_core ? m_core->handle() : nullptr; }

void MpvSoundPlayer::cueOver(qint64 entry, EndReason reason)
{
    // Once per cue: one that ran to its end is stopped again when the next
    // one replaces it.
    const auto it = m_isCue.find(entry);
    if (it == m_isCue.end() || !it.value())
        return;
    m_isCue.erase(it);
    emit cueEnded(reason);
}

void MpvSoundPlayer::load(const QByteArray &url, bool cue)
{
    // "replace" closes the cue still sounding before opening the new one,
    // also when the new one then fails to open. The output stays open across.
    m_core->command({"loadfile", url, "replace"});
    m_isCue.insert(++m_loads, cue);
    // Paused at the previous one's end, or on the silence.
    m_core->setProperty("pause", cue ? "no" : "yes");
}

void MpvSoundPlayer::keepOutputOpen()
{
    try {
        load(silence(), false);
    } catch (const Error &e) {
        qWarning("vorka: the sound output is closed between cues: %s", qPrintable(e.message()));
    }
}

void MpvSoundPlayer::playEffect(const QString &path) noexcept
{
    if (!m_core)
        return;
    try {
        load(path.toUtf8(), true);
    } catch (...) {
        // A cue that cannot play is silent; the show carries on.
    }
}

void MpvSoundPlayer::setAudioDevice(const QString &device)
{
    if (device == m_device)
        return;
    m_device = device;
    if (!m_core)
        return;
    try {
        m_core->setProperty("audio-device", device.isEmpty() ? QByteArrayLiteral("auto") : device.toUtf8());
        // A cue on its way or playing goes on on the new output; otherwise
        // the output is opened there now, not at the next cue (a player
        // paused at a cue's end only opens it again when sound comes).
        if (!m_isCue.value(m_loads, false))
            keepOutputOpen();
    } catch (const Error &e) {
        qWarning("vorka: the sound output stays as it was: %s", qPrintable(e.message()));
    }
}

} // namespace vorka
