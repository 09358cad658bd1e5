/*
 * Remembers each file's displayed size with its stamp, under a lock, to answer whether it is
 * large.
 */
#include "show/media/picturesizes.h"

namespace vorka {

bool PictureSizes::isLarge(QSize display) { return qint64(display.width()) * display.height() > qint64(1920) * 1080; }

void PictureSizes::learn(const QString &path, const FileStamp &stamp, QSize display)
{
    if (path.isEmpty() || !stamp.exists() || display.isEmpty())
        return;
    const std::lock_guard lock(m_mutex);
    m_sizes.insert(path, {stamp, display});
}

bool PictureSizes::isLarge(const QString &path, const FileStamp &stamp) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_sizes.constFind(path);
    // A different stamp means the file changed, so the stored size no longer counts.
    return it != m_sizes.constEnd() && it->first == stamp && isLarge(it->second);
}

} // namespace vorka
