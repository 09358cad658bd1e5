#pragma once

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vorka {

// The order the first pictures of a running order are made in. The running
// order's own, except that a large file (4K, say) waits until every other file
// is done: one such file takes the time of a dozen small ones, and a show that
// mixes them must not wait for them to get the small ones' pictures. A file's
// size is learnt when it is first opened; one found large then is put back
// among the large ones, in its place in the running order.
class PictureOrder
{
public:
    // More pixels than a full-HD picture, as stored: what decoding costs.
    // (Whether a player may hold a file is a matter of the picture it shows:
    // PictureSizes.)
    static bool slowToMake(QSize stored);

    // The files still to be made, in running order (the next entry first).
    // What was learnt of each file's size is kept.
    void reset(const QStringList &paths);

    // The next file to make (empty when none is left) and whether it is known
    // to be large.
    struct Next
    {
        QString path;
        bool large = false;
    };
    Next takeNext();

    // The file taken last turned out to be of `source` size when opened. True
    // when it is to be put back and made later: it is large and was taken as
    // a file not known to be so.
    bool opened(const Next &taken, QSize source);

    bool isEmpty() const { return m_small.isEmpty() && m_large.isEmpty(); }
    // What is left to make, in the order it will be made.
    QStringList pending() const { return m_small + m_large; }

private:
    void insertLarge(const QString &path);

    QStringList m_order;           // the running order of the last reset()
    QStringList m_small;           // not known to be large, in running order
    QStringList m_large;           // known to be large, in running order
    QHash<QString, QSize> m_sizes; // as found when opened
};

} // namespace vorka
