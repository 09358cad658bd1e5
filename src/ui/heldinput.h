#pragma once

#include <QPointer>

#include <deque>
#include <memory>
#include <utility>

class QEvent;
class QObject;

namespace vorka {

// The host's input the window cannot take yet, kept in the order it came to
// be carried out later, as if it came then.
class HeldInput
{
public:
    HeldInput();
    ~HeldInput();

    // Keeps a copy of `event` for `target`. A run of mouse moves to the same
    // target keeps only its last: where the pointer ended is what counts.
    void hold(QObject *target, const QEvent *event);
    // Carries out what was held, in order, starting once the event loop turns
    // (after what runs now). One event at a time, each once the one before has
    // been dealt with: when one opens a box, the keys after it go to the box,
    // as they would have had the host typed them then. Events for a target
    // gone meanwhile are dropped. What is held after this call waits for the
    // next release().
    void release();
    bool isEmpty() const { return m_events.empty(); }

private:
    using Held = std::deque<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>>;
    void replayNext();

    Held m_events;
    Held m_replaying;
    std::unique_ptr<QObject> m_context; // the replay's turns end with the holder
};

} // namespace vorka
