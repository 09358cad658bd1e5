/*
 * Hands out files from two queues, small ones first. A file of unknown size counts as small until
 * opened() learns otherwise and requeues it.
 */
#include "show/media/pictureorder.h"

namespace vorka {

bool PictureOrder::slowToMake(QSize stored) { return qint64(stored.width()) * stored.height() > qint64(1920) * 1080; }

void PictureOrder::reset(const QStringList &paths)
{
    m_order.clear();
    m_small.clear();
    m_large.clear();
    for (const QString &p : paths) {
        // A path listed twice is made once, at its first place.
        if (m_order.contains(p))
            continue;
        m_order << p;
        (slowToMake(m_sizes.value(p)) ? m_large : m_small) << p;
    }
}

PictureOrder::Next PictureOrder::takeNext()
{
    if (!m_small.isEmpty())
        return {m_small.takeFirst(), false};
    if (!m_large.isEmpty())
        return {m_large.takeFirst(), true};
    return {};
}

bool PictureOrder::opened(const Next &taken, QSize source)
{
    if (taken.path.isEmpty() || !source.isValid() || source.isEmpty())
        return false;
    m_sizes.insert(taken.path, source);
    // A file taken as large is not put back, or it would come round forever.
    if (taken.large || !slowToMake(source))
        return false;
    insertLarge(taken.path);
    return true;
}

void PictureOrder::insertLarge(const QString &path)
{
    // With order A, B, C and C queued, B goes in before C.
    const qsizetype at = m_order.indexOf(path);
    qsizetype i = 0;
    while (i < m_large.size() && m_order.indexOf(m_large.at(i)) < at)
        ++i;
    m_large.insert(i, path);
}

} // namespace vorka
