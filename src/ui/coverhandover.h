#pragma once

#include <QObject>

class QTimer;

namespace vorka {

// At the reveal the window is maximised, and the video surface has to be
// drawn again at the new size. Until it is, that area would show nothing: so
// the cover gives way only once a frame has been drawn after the video area
// took its new size (or at once when no video is showing, or at the latest
// after kLongestWaitMs, for a window manager that does not maximise).
class CoverHandOver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLongestWaitMs = 400;

    explicit CoverHandOver(QObject *parent = nullptr);

    void start(bool videoShowing);
    void videoResized();
    void videoFrameShown();

    bool isWaiting() const { return m_waiting; }
    QTimer *timer() const { return m_timer; }

signals:
    void coverMayGo();

private:
    void finish();

    QTimer *m_timer;
    bool m_waiting = false;
    bool m_resized = false;
};

} // namespace vorka
