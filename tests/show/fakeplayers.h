#pragma once

#include "app/error.h"
#include "show/players.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace vorka::testing {

// Records what the show asks of the video player, by operation and file name.
// Operations named in failing throw, as a real player's failures would.
class FakeVideoPlayer : public VideoPlayer
{
public:
    QStringList calls;
    QSet<QString> failing;

    void setUrl(const QString &url) override
    {
        record(QStringLiteral("setUrl ") + QFileInfo(url).fileName(), QStringLiteral("setUrl"));
        m_path = url.startsWith(QLatin1String("file://")) ? url.mid(7) : url;
    }
    QString url() const override { return m_path; }
    void play() override { record(QStringLiteral("play"), QStringLiteral("play")); }
    void pause() override { record(QStringLiteral("pause"), QStringLiteral("pause")); }
    void stop() override { record(QStringLiteral("stop"), QStringLiteral("stop")); }
    // The last thing the show said would come next, by file name.
    QStringList upcoming;
    void prepare(const QStringList &paths) override
    {
        upcoming.clear();
        for (const QString &p : paths)
            upcoming << QFileInfo(p).fileName();
    }

private:
    void record(const QString &call, const QString &operation)
    {
        calls << call;
        if (failing.contains(operation))
            throw Error(QStringLiteral("player failed: ") + operation);
    }

    QString m_path;
};

// Records the sound files asked for, by file name.
class FakeSoundPlayer : public SoundPlayer
{
public:
    QStringList played;
    void playEffect(const QString &path) noexcept override { played << QFileInfo(path).fileName(); }
};

} // namespace vorka::testing
