#pragma once

#include <QString>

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

} // namespace vorka
