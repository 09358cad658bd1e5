#pragma once

#include "benchutil.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace bench {

// Times a program's start: from the process start to the first paint of its
// window, then its peak memory after it has sat idle.
class StartProbe : public QObject
{
public:
    StartProbe() : m_start(processStartNs(&m_fromLauncher)) {}

    // A step of the start worth seeing on its own, e.g. "the window is built".
    void mark(const char *name) const { report(name, sinceStartMs()); }

    void watch(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            m_painted = true;
            report("paint_begin_ms", sinceStartMs());
            // The window's paint event opens the frame; the children are drawn
            // and the frame is put on screen before the loop turns again.
            QTimer::singleShot(0, this, [this] {
                report("first_paint_ms", sinceStartMs());
                note("start_clock", m_fromLauncher ? QStringLiteral("launcher") : QStringLiteral("proc-stat"));
                QTimer::singleShot(kIdleMs, this, [] {
                    reportMemory("rest");
                    QCoreApplication::exit(0);
                });
            });
        }
        return false;
    }

private:
    static constexpr int kIdleMs = 2000;

    double sinceStartMs() const { return double(monotonicNs() - m_start) / 1e6; }

    bool m_fromLauncher = false;
    const qint64 m_start;
    bool m_painted = false;
};

} // namespace bench
