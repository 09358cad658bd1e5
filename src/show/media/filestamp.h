#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

namespace vorka {

// A file as it was when looked at: its size and time. A clip written over
// since (a download, a copy by hand) has another stamp, so nothing made from
// the old one (a first picture, a player holding it open) is shown for it.
// Taken once per move and carried with it: one look at the disk, and every
// part of the move agrees on the same file.
struct FileStamp
{
    qint64 size = -1;
    QDateTime modified;

    static FileStamp of(const QString &path)
    {
        const QFileInfo info(path);
        return info.isFile() ? FileStamp{info.size(), info.lastModified()} : FileStamp{};
    }
    bool exists() const { return size >= 0; }
    bool operator==(const FileStamp &) const = default;
};

} // namespace vorka
