#pragma once

#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QObject;

namespace vorka {

// The host's input the window cannot take yet, kept in the order it came to
// be carried out later, as if it came then.
class HeldInput
{
public:
    // Keeps a copy of `event` for `target`. A run of mouse moves to the same
    // target keeps only its last: where the pointer ended is what counts.
    void hold(QObject *target, const QEvent *event);
    // Posts every held event to its target in the order held, so they come
    // after what runs now and before anything the host does later. Events
    // for a target gone meanwhile are dropped.
    void release();
    bool isEmpty() const { return m_events.empty(); }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_events;
};

} // namespace vorka
