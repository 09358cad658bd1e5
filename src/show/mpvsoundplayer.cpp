#include "show/mpvsoundplayer.h"

#include "app/error.h"
#include "app/threads.h"
#include "show/mpvcore.h"

#include <exception>

namespace vorka {

namespace {

MpvCore::Options soundOptions()
{
    MpvCore::Options options = {
        {"vid", "no"},
        {"audio-display", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"volume", "100"},
    };
    const QByteArray ao = MpvCore::audioOutput();
    if (!ao.isEmpty())
        options.append({"ao", ao});
    return options;
}

} // namespace

MpvSoundPlayer::MpvSoundPlayer(QObject *parent) : QObject(parent) {}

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
    connect(m_core.get(), &MpvCore::propertyChanged, this,
            [this](const QByteArray &name, const QVariant &value) {
                if (name == "path")
                    m_loadedPath = value.toString();
                else if (name == "idle-active")
                    m_idle = value.toBool();
            });
    connect(m_core.get(), &MpvCore::fileEnded, this, [this](int reason, const QString &, qint64) {
        switch (reason) {
        case MPV_END_FILE_REASON_EOF:
            emit cueEnded(EndReason::Completed);
            break;
        case MPV_END_FILE_REASON_ERROR:
            emit cueEnded(EndReason::Failed);
            break;
        default:
            emit cueEnded(EndReason::Stopped);
            break;
        }
    });
    emit ready();
}

// A core still being made is waited for and freed with m_start.
MpvSoundPlayer::~MpvSoundPlayer() = default;

mpv_handle *MpvSoundPlayer::mpvHandle() const
{
    return m_core ? m_core->handle() : nullptr;
}

void MpvSoundPlayer::playEffect(const QString &path) noexcept
{
    if (!m_core)
        return;
    try {
        // "replace" closes the cue still sounding before opening the new one,
        // also when the new one then fails to open.
        m_core->command({"loadfile", path.toUtf8(), "replace"});
    } catch (...) {
        // A cue that cannot play is silent; the show carries on.
    }
}

} // namespace vorka
