#pragma once

#include <QObject>

class QTimer;

namespace vorka {

// The mouse pointer over the video: a pointer in the middle of the TV is what
// a room notices first. Once the show is on, the pointer hides after the mouse
// has been still for a while, and comes back the moment it moves.
class IdlePointer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIdleMs = 2000;

    explicit IdlePointer(QObject *parent = nullptr);

    // From the reveal on; before it the host is setting up and sees the pointer.
    void start();
    void mouseMoved();

    bool isHidden() const { return m_hidden; }
    QTimer *idleTimer() const { return m_timer; }

signals:
    void hiddenChanged(bool hidden);

private:
    void setHidden(bool hidden);

    QTimer *m_timer;
    bool m_started = false;
    bool m_hidden = false;
};

} // namespace vorka
