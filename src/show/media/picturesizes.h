#pragma once

#include "show/media/filestamp.h"

#include <QHash>
#include <QSize>
#include <QString>

#include <mutex>

namespace vorka {

// Whether a clip is large, the one place that knows. A 4K decoder is
// hundreds of megabytes, so a large file is never held by a player that is
// not live, and never opened ahead. The size counted is the picture's as a
// player shows it; whichever player shows a file first (the live one, the
// one opening it ahead, or the one making its first picture) tells it here,
// and everyone else asks. Kept per file stamp: a file replaced is unknown
// again. Thread-safe: those players live on three threads.
class PictureSizes
{
public:
    // More pixels than a full-HD picture.
    static bool isLarge(QSize display);

    void learn(const QString &path, const FileStamp &stamp, QSize display);
    // False while the file's size is not known.
    bool isLarge(const QString &path, const FileStamp &stamp) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::pair<FileStamp, QSize>> m_sizes;
};

} // namespace vorka
