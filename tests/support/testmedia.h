#pragma once

#include "app/contentpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Small real media made with ffmpeg for tests that play the show: one clip and
// one sound, copied under every name of the content folder.
namespace testmedia {

inline bool make(const QString &folder, QString *error)
{
    QDir().mkpath(folder);
    const QString clip = folder + QStringLiteral("/.clip.mp4");
    const QString sound = folder + QStringLiteral("/.sound.mp3");
    const QList<QStringList> commands = {
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=320x240:rate=25:duration=3"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
         QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), clip},
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=880:duration=2"), QStringLiteral("-c:a"),
         QStringLiteral("libmp3lame"), sound},
    };
    for (const QStringList &args : commands) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            *error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
    }
    QStringList videos{vorka::names::intro, vorka::names::countdown};
    for (int k = 1; k <= 10; ++k)
        videos << vorka::names::challenge(k);
    for (const QString &v : videos)
        QFile::copy(clip, folder + QLatin1Char('/') + v);
    for (const QString &s : {vorka::names::win, vorka::names::fail(1), vorka::names::fail(2), vorka::names::fail(3)})
        QFile::copy(sound, folder + QLatin1Char('/') + s);
    return true;
}

} // namespace testmedia
