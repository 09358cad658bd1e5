#include "download/progress.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vorka {

namespace {
int clampToInt(qint64 v) { return int(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max())); }
} // namespace

void DownloadProgress::setSize(qint64 sizeOrMinus1)
{
    m_maximum = sizeOrMinus1 < 0 ? 0 : clampToInt(sizeOrMinus1 / 1024);
    // A bar never shows a position beyond its maximum.
    m_position = std::min(m_position, m_maximum);
    m_shownPosition = std::min(m_shownPosition, m_maximum);
}

bool DownloadProgress::work(qint64 count)
{
    QString label;
    if (m_maximum <= 0) {
        label = QString::number(count) + QStringLiteral(" bytes");
    } else {
        m_position = clampToInt(std::min<qint64>(count / 1024, m_maximum));
        label = QString::number(qint64(m_position) * 100 / m_maximum) + QLatin1Char('%');
    }
    const auto percent = [this](int position) { return m_maximum > 0 ? qint64(position) * 100 / m_maximum : 0; };
    if (label == m_label && percent(m_position) == percent(m_shownPosition))
        return false;
    m_label = label;
    m_shownPosition = m_position;
    return true;
}

bool CountMailbox::add(qint64 count)
{
    const std::lock_guard lock(m_mutex);
    m_counts.append(count);
    return !std::exchange(m_callWaiting, true);
}

QList<qint64> CountMailbox::take()
{
    const std::lock_guard lock(m_mutex);
    m_callWaiting = false;
    return std::exchange(m_counts, {});
}

} // namespace vorka
