#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

// Real input through the X server (xdotool), as a host's keyboard and mouse
// send it: focus, key repeat and clicks go the whole way through the window
// system, not around it.
namespace xinput {

inline bool available() { return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); }

// Key presses to whatever window has the focus, e.g. {"Down", "s"}.
inline void typeKeys(const QStringList &keys)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
}

// The window that has the keyboard in the X server's own eyes (a toolkit's
// idea of its active window can lead or lag it); 0 when none or unknown.
inline quint64 focusedWindow()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    if (!xdotool.waitForFinished(5000) || xdotool.exitCode() != 0)
        return 0;
    return xdotool.readAllStandardOutput().trimmed().toULongLong();
}

// A click in the middle of a widget.
inline void clickOn(const QWidget *w)
{
    const QPoint c = w->mapToGlobal(w->rect().center());
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
}

// A window manager on the test's display (a bare Xvfb has none), so moves,
// stacking and focus behave as on a host's desktop. Ends with the object.
class WindowManager
{
public:
    bool start()
    {
        m_process.start(QStringLiteral("openbox"), {});
        if (!m_process.waitForStarted())
            return false;
        // It has taken the display over once the root window names its
        // check window and that window names itself: an earlier manager's
        // name can stay on the root window after it ended, naming a window
        // that is gone. A busy machine took more than the 800 ms once
        // waited here.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const quint64 named = checkWindow({QStringLiteral("-root")});
            if (named && checkWindow({QStringLiteral("-id"), QString::number(named)}) == named)
                break;
            if (waited.elapsed() > 20000 || m_process.state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        // It names itself before it has loaded its theme, which can take
        // seconds on a busy machine; a window shown meanwhile is taken in
        // with the ones already there, and those are never given the focus.
        // It has finished starting once a window shown now gets the focus.
        while (waited.elapsed() < 20000 && m_process.state() == QProcess::Running) {
            QWindow probe;
            probe.setGeometry(0, 0, 8, 8);
            probe.show();
            if (QTest::qWaitForWindowActive(&probe, 1000))
                return true;
        }
        return false;
    }
    ~WindowManager()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }

private:
    // The window a window's _NET_SUPPORTING_WM_CHECK names; 0 when it has
    // none or does not exist.
    static quint64 checkWindow(const QStringList &which)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), which + QStringList{QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
            return 0;
        // "_NET_SUPPORTING_WM_CHECK(WINDOW): window id # 0x600001"
        const QString out = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
        const qsizetype at = out.lastIndexOf(QLatin1Char(' '));
        bool ok = false;
        const quint64 id = out.mid(at + 1).toULongLong(&ok, 0);
        return out.contains(QLatin1String("window id")) && ok ? id : 0;
    }
    QProcess m_process;
};

// Both cores kept busy while it lives: focus, key repeat and painting fail
// first on a loaded machine.
class BusyMachine
{
public:
    explicit BusyMachine(int processes = 2)
    {
        for (int i = 0; i < processes; ++i) {
            m_processes.push_back(std::make_unique<QProcess>());
            m_processes.back()->start(QStringLiteral("sh"),
                                      {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            m_processes.back()->waitForStarted();
        }
    }
    ~BusyMachine()
    {
        for (auto &p : m_processes) {
            p->kill();
            p->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace xinput
