#pragma once

#include <QString>

#include <memory>
#include <system_error>

namespace vorka {

class WorkerThread;

// The file a fetch writes into before it is complete. Its leading dot means no
// content name can ever be it, so it is never taken for a present file.
QString partialDownloadPath(const QString &contentFolder, const QString &name);
// Removes what crashed or killed fetches left behind; returns how many.
int removePartialDownloads(const QString &contentFolder);

// Renames the complete partial file over the target, replacing it in one
// step: the target is the previous copy or the new one, never a mix.
std::error_code replaceWithPart(const QString &part, const QString &target);

// Pushes what has been written to the disk while more arrives, on a thread of
// its own, so that making a large file durable at its end costs only its last
// part. It flushes through a handle of its own: the writer's QFile is not for
// sharing between threads.
class BackgroundFlush
{
public:
    explicit BackgroundFlush(QString path);
    ~BackgroundFlush();
    BackgroundFlush(const BackgroundFlush &) = delete;
    BackgroundFlush &operator=(const BackgroundFlush &) = delete;

    // total: the bytes handed to the system so far.
    void written(qint64 total);
    void stop();

private:
    class Flusher;

    const QString m_path;
    qint64 m_requested = 0;
    std::unique_ptr<WorkerThread> m_thread;
    Flusher *m_flusher = nullptr; // owned by m_thread
};

} // namespace vorka
