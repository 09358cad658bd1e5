#include "app/playlist.h"

#include "app/error.h"

#include <algorithm>

namespace vorka {

bool Playlist::setPosition(int position)
{
    if (position < -1 || position >= count())
        return false;
    if (position != m_position) {
        m_position = position;
        emit positionChanged(m_position);
    }
    return true;
}

QString Playlist::current() const
{
    if (m_position < 0 || m_position >= count())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(m_position));
    return m_entries.at(m_position);
}

QStringList Playlist::upcoming() const
{
    if (m_entries.isEmpty())
        return {};
    // A move past the end is refused and brings the last entry again.
    QStringList order{m_entries.at(std::min(m_position + 1, count() - 1))};
    const int from = std::max(0, m_position + 1);
    for (int i = 0; i < count(); ++i)
        order << m_entries.at((from + i) % count());
    return order;
}

void Playlist::rebuild(const QStringList &entries)
{
    m_entries = entries;
    emit entriesChanged(m_entries);
    m_position = -1;
    emit positionChanged(m_position);
}

} // namespace vorka
