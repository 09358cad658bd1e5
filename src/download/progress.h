#pragma once

#include <QList>
#include <QString>

#include <mutex>

namespace vorka {

// What the download bar and its label show for the file being fetched. The bar
// counts KiB; without a usable size the label counts bytes instead.
class DownloadProgress
{
public:
    // sizeOrMinus1 is the size the server announced, or -1 when it gave none.
    // The bar's maximum becomes size div 1024: 0 without a size or under 1 KiB.
    void setSize(qint64 sizeOrMinus1);

    // A progress report: count is the number of bytes received so far. Returns
    // whether what is shown changed: the label, or the bar by at least one
    // percent of its length. A smaller move is not worth a repaint, so a file
    // of any size costs at most about a hundred repaints when its size is known.
    bool work(qint64 count);

    // The batches put the bar back to 0 after every file.
    void resetPosition() { m_position = m_shownPosition = 0; }
    // Before a file: the label is empty until its first progress report.
    void clearLabel() { m_label.clear(); }

    int maximum() const { return m_maximum; }
    int position() const { return m_position; }
    const QString &label() const { return m_label; }

private:
    int m_maximum = 0;
    int m_position = 0;
    int m_shownPosition = 0;
    QString m_label = QStringLiteral("0%");
};

// The progress counts a fetch thread reports, on their way to the UI thread
// in as few queued calls as the UI thread's pace allows: the fetch thread
// adds each count, and posts a call only when add() says none is waiting;
// that call takes every count added until it runs. The UI thread's queue
// then never holds more than one call of them, however long it is held up,
// and no count is lost or reordered. Thread-safe.
class CountMailbox
{
public:
    // Fetch thread: true when the caller must post a call to take().
    bool add(qint64 count);
    // UI thread, from the posted call: the counts added since the last
    // take, in order.
    QList<qint64> take();

private:
    std::mutex m_mutex;
    QList<qint64> m_counts;
    bool m_callWaiting = false;
};

} // namespace vorka
