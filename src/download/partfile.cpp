#include "download/partfile.h"

#include "platform/threads.h"
#include "platform/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <filesystem>

namespace vorka {

namespace {

// Every this many bytes of a large file go to the disk while the rest arrives.
constexpr qint64 kBackgroundFlushStep = 32 * 1024 * 1024;
const QString kPartPrefix = QStringLiteral(".");
const QString kPartSuffix = QStringLiteral(".part");

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

} // namespace

QString partialDownloadPath(const QString &contentFolder, const QString &name)
{
    const QFileInfo target(QDir(contentFolder).filePath(name));
    return QDir(target.path()).filePath(kPartPrefix + target.fileName() + kPartSuffix);
}

int removePartialDownloads(const QString &contentFolder)
{
    QDir dir(contentFolder);
    const QStringList parts =
        dir.entryList({kPartPrefix + QLatin1Char('*') + kPartSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &part : parts) {
        if (dir.remove(part))
            ++removed;
    }
    return removed;
}

std::error_code replaceWithPart(const QString &part, const QString &target)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(part), fsPath(target), ec);
    return ec;
}

// Lives on the flush thread.
class BackgroundFlush::Flusher : public QObject
{
public:
    explicit Flusher(QString path)
        : m_path(std::move(path))
    {}
    std::atomic_bool waiting = false;
    std::atomic_bool stopping = false;

    void flush()
    {
        waiting = false;
        if (stopping)
            return;
        if (!m_file) {
            m_file = std::make_unique<QFile>(m_path);
            // Without it the final flush still does the whole job, only later.
            if (!m_file->open(QIODevice::ReadWrite))
                m_opened = false;
        }
        if (m_opened)
            platform::flushToDisk(*m_file);
    }
    // The handle is closed on the thread that opened it.
    void close() { m_file.reset(); }

private:
    const QString m_path;
    std::unique_ptr<QFile> m_file;
    bool m_opened = true;
};

BackgroundFlush::BackgroundFlush(QString path)
    : m_path(std::move(path))
{}

BackgroundFlush::~BackgroundFlush() { stop(); }

void BackgroundFlush::written(qint64 total)
{
    if (total - m_requested < kBackgroundFlushStep)
        return;
    m_requested = total;
    if (!m_thread) {
        auto flusher = std::make_unique<Flusher>(m_path);
        m_flusher = flusher.get();
        m_thread = std::make_unique<WorkerThread>(QStringLiteral("vorka-flush"), std::move(flusher));
    }
    // One flush waiting is enough: it pushes everything written until it runs.
    if (!m_flusher->waiting.exchange(true))
        QMetaObject::invokeMethod(m_flusher, &Flusher::flush, Qt::QueuedConnection);
}

void BackgroundFlush::stop()
{
    if (!m_thread)
        return;
    // A flush still waiting is left to the final one.
    m_flusher->stopping = true;
    m_thread->stop([this] { m_flusher->close(); });
}

} // namespace vorka
