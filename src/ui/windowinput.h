#pragma once

#include "ui/heldinput.h"
#include "ui/keyrouting.h"
#include "ui/paneldrag.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QKeyEvent;
class QMouseEvent;

namespace vorka {

class TForm1;

// While a download batch runs, the host's keys and clicks wait, and once it
// is over they take effect, in the order they were made. Only the ways to
// stop the batch get through at once: Esc, and a click on "Cancelar". Input
// is held where the window system hands it to the program, at the window,
// before any widget or key routing has seen it.
class BatchInputHold
{
public:
    BatchInputHold(TForm1 &form, std::function<void()> cancel);

    void start();
    // Stops holding and hands the held input back to the event loop.
    void release();
    // True when the event is held here or used to cancel: nothing else may
    // see it.
    bool take(QObject *watched, QEvent *event);

private:
    bool onCancelButton(QObject *watched, const QMouseEvent *event) const;

    TForm1 &f;
    std::function<void()> m_cancel;
    bool m_active = false;
    bool m_passingMouse = false; // a press on Cancelar went through; so do its moves and release
    HeldInput m_held;
};

// Everything the host does with the keyboard and the pointer, for the whole
// application, in one filter: so the order below is the order input is looked
// at, whatever was built first, and whether input waits has one answer:
//  1. while a download runs, its hold;
//  2. until the window is complete, the input that came too early waits;
//  3. the keys (offered to the command buttons) and the window's own
//     pointer gestures.
class WindowInput : public QObject
{
public:
    // cancelBatch is what Esc or "Cancelar" does while a batch holds the input.
    WindowInput(TForm1 &form, std::function<void()> cancelBatch);
    ~WindowInput() override;

    BatchInputHold &batchHold() { return m_batchHold; }
    // The window is complete: what came too early is carried out, in order.
    void releaseEarlyInput() { m_early.release(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool routeKey(QObject *receiver, QKeyEvent *event);
    void showTooltipAtOnce(QObject *watched);
    bool panelDrag(QEvent *event);

    TForm1 &f;
    BatchInputHold m_batchHold;
    HeldInput m_early;
    keys::RepeatTracker m_repeats;     // a held key moves the show once, however busy the machine
    std::optional<QPoint> m_stripGrab; // where the strip was pressed, until a drag starts the move
    PanelDrag m_panelDrag;
};

} // namespace vorka
