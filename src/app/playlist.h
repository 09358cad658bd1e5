#pragma once

#include <QObject>
#include <QStringList>

namespace vorka {

// The running order and the current place in it. Position -1 means no current
// entry: before the show, after every rebuild and after going back past the intro.
class Playlist : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QStringList &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    int position() const { return m_position; }

    // -1 clears, 0..count-1 selects; anything else is refused and changes nothing.
    bool setPosition(int position);

    // The entry at the current position; at -1 this throws the list's index error.
    QString current() const;

    // What the next moves will want, in the order the show will need it: first
    // the entry the next S brings (the next one, or at the end the last one
    // again), then the rest of the running order from there, round to the
    // start. Empty without entries.
    QStringList upcoming() const;

    // Replaces the entries and clears the position.
    void rebuild(const QStringList &entries);

signals:
    void positionChanged(int position);
    void entriesChanged(const QStringList &entries);

private:
    QStringList m_entries;
    int m_position = -1;
};

} // namespace vorka
