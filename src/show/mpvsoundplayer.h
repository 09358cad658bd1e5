#pragma once

#include "show/players.h"

#include <QObject>
#include <QString>

#include <memory>

struct mpv_handle;

namespace vorka {

class MpvCore;
template <typename T>
class OffThreadCreation;

// Sound cues through a libmpv core of their own with video off. Each cue
// replaces the one still sounding and plays to its end in the background.
// Nothing here throws: a player that cannot be created, a missing file or a
// missing audio device all leave the cue silent. The core is made by start(),
// off the UI thread; a cue asked for before it is ready is silent.
class MpvSoundPlayer : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    enum class EndReason { Completed, Stopped, Failed };
    Q_ENUM(EndReason)

    explicit MpvSoundPlayer(QObject *parent = nullptr);
    ~MpvSoundPlayer() override;

    // Creates the core off the UI thread; ready() follows.
    void start();

    void playEffect(const QString &path) noexcept override;

    // What the player reports, as last heard from it (never a blocking query).
    bool isAvailable() const { return m_core != nullptr; }
    QString loadedPath() const { return m_loadedPath; } // empty when no cue is open
    bool isSounding() const { return !m_loadedPath.isEmpty() && !m_idle; }
    mpv_handle *mpvHandle() const;

signals:
    void ready();
    // A cue ended: ran to its end, was cut off by the next one, or could not play.
    void cueEnded(vorka::MpvSoundPlayer::EndReason reason);

private:
    void adopt(std::unique_ptr<MpvCore> core);

    std::unique_ptr<MpvCore> m_core;
    std::unique_ptr<OffThreadCreation<std::unique_ptr<MpvCore>>> m_start;
    QString m_loadedPath;
    bool m_idle = true;
};

} // namespace vorka
