#include "app/playlist.h"

#include "app/error.h"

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

void Playlist::rebuild(const QStringList &entries)
{
    m_entries = entries;
    emit entriesChanged(m_entries);
    m_position = -1;
    emit positionChanged(m_position);
}

} // namespace vorka
