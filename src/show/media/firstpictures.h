#pragma once

#include "show/media/filestamp.h"
#include "show/media/firstpicture.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <memory>
#include <mutex>

class QOffscreenSurface;

namespace vorka {

class FirstPictureDecoder;
class PictureSizes;
class WorkerThread;

// The first picture of every clip of the running order, decoded ahead by a
// player of its own on a thread of its own, so that any move (the next entry,
// the previous one, a jump) has a picture to show the moment its key is
// pressed, while the live player opens the file behind it. Each picture is
// kept at the size it will be shown at (the video surface's, at most
// kLargest), so showing it needs no scaling. A picture counts only while its
// file is unchanged (same size and time) and the size is still the one asked
// for; anything else is decoded again at the next prepare(). Large files
// (4K) are made after the others (PictureOrder).
class FirstPictureCache : public QObject
{
    Q_OBJECT
public:
    enum class Verdict { Unknown, Picture, NoPicture };

    // `sizes`: told how large each file shows, as the decoder finds it.
    explicit FirstPictureCache(std::shared_ptr<PictureSizes> sizes = {}, QObject *parent = nullptr);
    ~FirstPictureCache() override;

    // Decodes, in the order given (large files last), the first picture of
    // every file that has none in hand for an area of `area`. Replaces what an
    // earlier call still had to do. Returns at once.
    void prepare(const QStringList &paths, QSize area);

    // Whether the show is playing: while it is not, a large file's picture
    // is decoded with more than one thread. Thread-safe.
    void setShowPlaying(bool playing);

    // Pictures are never kept larger than this (a 4K screen would otherwise
    // take 33 MB a picture); a larger surface scales them as it shows them.
    static constexpr QSize kLargest{1920, 1080};

    // Both thread-safe and quick: for the file as stamped (a move's own
    // stamp), or as it is now (one look at the file's size and time).
    // The picture may be of an earlier size until the new one is made.
    FirstPicturePtr picture(const QString &path, const FileStamp &stamp) const;
    FirstPicturePtr picture(const QString &path) const { return picture(path, FileStamp::of(path)); }
    // Picture: decoded and unchanged; NoPicture: the file opens but shows no
    // picture, or cannot be opened; Unknown: not looked at yet, or changed.
    Verdict verdict(const QString &path, const FileStamp &stamp) const;
    Verdict verdict(const QString &path) const { return verdict(path, FileStamp::of(path)); }

    bool isBusy() const;

    // Of the files the last prepare() asked for that are there, how many
    // have their verdict (a picture, or none to be had) for the size asked.
    struct Progress
    {
        int made = 0;
        int files = 0;
    };
    Progress progress() const;

signals:
    void decoded(const QString &path);
    // Everything asked of the last prepare() has been looked at.
    void idle();

private:
    friend class FirstPictureDecoder;
    struct Entry
    {
        FileStamp stamp;
        QSize area;
        Verdict verdict = Verdict::Unknown;
        FirstPicturePtr picture;
    };
    void store(const QString &path, const FileStamp &stamp, QSize area, Verdict verdict, FirstPicturePtr picture);
    bool isCurrent(const Entry &entry, const FileStamp &stamp) const;

    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    std::shared_ptr<PictureSizes> m_sizes;
    std::unique_ptr<QOffscreenSurface> m_surface; // outlives the decoder that draws on it
    std::unique_ptr<WorkerThread> m_work;
    FirstPictureDecoder *m_decoder = nullptr; // lives on m_work's thread
    bool m_busy = false;
    quint64 m_requests = 0; // prepare() calls so far: an idle() of an older one is stale
    QSize m_area;           // the area pictures are wanted for
    QStringList m_prepared; // what the last prepare() asked for
};

} // namespace vorka
