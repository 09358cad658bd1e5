#include "show/mpvsoundplayer.h"

#include "app/error.h"
#include "show/mpvcore.h"

#include <QThread>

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
    if (m_core || m_startThread)
        return;
    auto created = std::make_shared<MpvCore *>(nullptr);
    m_created = created;
    QThread *mainThread = thread();
    m_startThread = QThread::create([created, mainThread] {
        try {
            auto *core = new MpvCore(soundOptions());
            core->observe("path", MPV_FORMAT_STRING);
            core->observe("idle-active", MPV_FORMAT_FLAG);
            core->moveToThread(mainThread);
            *created = core;
        } catch (const std::exception &e) {
            // The show goes on without cues rather than not at all.
            qWarning("vorka: sound cues are off: %s", e.what());
        }
    });
    connect(m_startThread, &QThread::finished, this, [this, created] {
        delete m_startThread;
        m_startThread = nullptr;
        m_created.reset();
        if (*created)
            adopt(*created);
    });
    m_startThread->start();
}

void MpvSoundPlayer::adopt(MpvCore *core)
{
    m_core.reset(core);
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

MpvSoundPlayer::~MpvSoundPlayer()
{
    if (m_startThread) {
        m_startThread->wait();
        delete m_startThread;
        if (m_created)
            delete *m_created;
    }
}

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
