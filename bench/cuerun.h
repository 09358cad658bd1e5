#pragma once

#include "benchutil.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace bench {

// Drives a series of moves to the next file and times each one, from the
// request to the first new frame of that file drawn on the video surface. The
// same driver runs in the presenter and in the bare reference, so both are
// timed the same way.
class CueRun : public QObject
{
public:
    struct Hooks
    {
        // Makes move i (0-based) and returns the path the player must show.
        std::function<QString(int)> move;
        // The file the player has shown to be loaded since the move began
        // (empty until then): only its frames count.
        std::function<QString()> loadedPath;
        // Whether move i may start (for example: the presenter's cover is gone).
        std::function<bool(int)> ready = [](int) { return true; };
    };

    CueRun(Hooks hooks, int moves, int warmups, int settleMs, Heartbeat &heartbeat)
        : m_hooks(std::move(hooks)), m_moves(moves), m_warmups(warmups), m_settleMs(settleMs),
          m_heartbeat(heartbeat)
    {
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(kFrameTimeoutMs);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            if (!m_waiting)
                return;
            m_waiting = false;
            report("cue_timeout", m_index);
            ++m_timeouts;
            afterMove();
        });
    }

    void begin() { whenReady(0); }

    // Called on every new frame the surface drew.
    void frameDrawn()
    {
        if (!m_waiting || m_hooks.loadedPath() != m_expected)
            return;
        const double ms = double(monotonicNs() - m_t0) / 1e6;
        m_waiting = false;
        m_timeout.stop();
        report(m_index < m_warmups ? "cue_warmup_ms" : "cue_ms", ms);
        afterMove();
    }

    // Called when the player says the file of the move is loaded: splits the
    // move into opening the file and drawing its first frame.
    void fileLoaded()
    {
        if (!m_waiting || m_loadedSeen)
            return;
        m_loadedSeen = true;
        report(m_index < m_warmups ? "cue_warmup_loaded_ms" : "cue_loaded_ms", double(monotonicNs() - m_t0) / 1e6);
    }

    int timeouts() const { return m_timeouts; }
    std::function<void()> finished;

private:
    static constexpr int kFrameTimeoutMs = 5000;
    static constexpr int kReadyTimeoutMs = 10000;

    void whenReady(int index, int waitedMs = 0)
    {
        if (m_hooks.ready(index)) {
            start(index);
            return;
        }
        if (waitedMs >= kReadyTimeoutMs)
            fail(QStringLiteral("the player never became ready for move %1").arg(index));
        QTimer::singleShot(20, this, [this, index, waitedMs] { whenReady(index, waitedMs + 20); });
    }

    void start(int index)
    {
        closeBlockWindow();
        m_index = index;
        m_heartbeat.resetMax();
        m_t0 = monotonicNs();
        m_loadedSeen = false;
        m_expected = m_hooks.move(index);
        // How long the request itself held the UI thread (the key's handling).
        if (index >= m_warmups)
            report("cue_request_ms", double(monotonicNs() - m_t0) / 1e6);
        m_waiting = true;
        m_timeout.start();
    }

    // The longest block of a move counts from its request until the next
    // request: the load, the first frame and the start of playback.
    void closeBlockWindow()
    {
        auto *app = dynamic_cast<TimedApplication *>(QCoreApplication::instance());
        const QString cause = app ? app->takeLongest() : QString();
        if (m_index >= m_warmups) {
            report("cue_block_ms", m_heartbeat.maxGapMs());
            if (!cause.isEmpty())
                note("cue_longest_event", cause);
        }
    }

    void afterMove()
    {
        QTimer::singleShot(m_settleMs, this, [this] {
            if (m_index + 1 < m_moves) {
                whenReady(m_index + 1);
            } else {
                closeBlockWindow();
                if (finished)
                    finished();
            }
        });
    }

    Hooks m_hooks;
    const int m_moves;
    const int m_warmups;
    const int m_settleMs;
    Heartbeat &m_heartbeat;
    QTimer m_timeout;
    int m_index = -1;
    bool m_waiting = false;
    bool m_loadedSeen = false;
    qint64 m_t0 = 0;
    QString m_expected;
    int m_timeouts = 0;
};

} // namespace bench
