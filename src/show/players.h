#pragma once

#include <QString>
#include <QStringList>

namespace vorka {

// What the show needs of a video player. Every call runs on the UI thread and
// reports a failure by throwing vorka::Error.
class VideoPlayer
{
public:
    virtual ~VideoPlayer() = default;
    // Takes "file://" followed by an absolute path as the current media.
    // Loading does not start playback; play() does.
    virtual void setUrl(const QString &url) = 0;
    // The plain local path of the current media, without "file://".
    virtual QString url() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // What the next moves will want (plain paths, Playlist::upcoming()): the
    // player may open or decode them ahead. Told after every move and every
    // change of the running order; never throws.
    virtual void prepare(const QStringList &upcoming) = 0;
};

// Plays one short sound over the video and returns at once. A new cue cuts off
// the one still sounding. Never throws: a cue that cannot play is silent.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void playEffect(const QString &path) noexcept = 0;
};

} // namespace vorka
