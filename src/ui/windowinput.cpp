#include "ui/windowinput.h"

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/idlepointer.h"
#include "ui/looks.h"
#include "ui/showscreens.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <QWindow>

namespace vorka {

BatchInputHold::BatchInputHold(TForm1 &form, std::function<void()> cancel)
    : f(form),
      m_cancel(std::move(cancel))
{}

void BatchInputHold::start()
{
    if (m_active)
        return;
    m_active = true;
    m_passingMouse = false;
}

void BatchInputHold::release()
{
    if (!m_active)
        return;
    m_active = false;
    // After the end of the batch, before anything the host does later.
    m_held.release();
}

bool BatchInputHold::onCancelButton(QObject *watched, const QMouseEvent *event) const
{
    const QPushButton *b = f.ButtonCancelar;
    // The click arrives at the native window that holds the button: the
    // download panel's own, as it lies over the video.
    const QWidget *native = b->nativeParentWidget();
    return b->isVisible() && b->isEnabled() && native && watched == native->windowHandle()
           && b->rect().contains(b->mapFromGlobal(event->globalPosition().toPoint()));
}

bool BatchInputHold::take(QObject *watched, QEvent *event)
{
    if (!m_active || !watched->isWindowType() || !keys::isUserInput(event->type()))
        return false;
    // A box the batch asks (about the server's certificate) is answered
    // meanwhile: the box keeps every other window's input from the window
    // itself, and what reaches the box is the box's.
    if (openBox())
        return false;
    const QEvent::Type type = event->type();

    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && f.Panel3->isVisible()) {
            if (type == QEvent::KeyPress && m_cancel)
                m_cancel();
            return true;
        }
        m_held.hold(watched, event);
        return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (onCancelButton(watched, static_cast<QMouseEvent *>(event))) {
            m_passingMouse = true;
            return false;
        }
    } else if (m_passingMouse && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        if (type == QEvent::MouseButtonRelease)
            m_passingMouse = false;
        return false;
    }
    m_held.hold(watched, event);
    return true;
}

WindowInput::WindowInput(TForm1 &form, std::function<void()> cancelBatch)
    : f(form),
      m_batchHold(form, std::move(cancelBatch))
{
    qApp->installEventFilter(this);
}

WindowInput::~WindowInput() { qApp->removeEventFilter(this); }

bool WindowInput::eventFilter(QObject *watched, QEvent *event)
{
    if (m_batchHold.take(watched, event))
        return true;
    if (!f.isComplete() && watched->isWindowType() && keys::isUserInput(event->type())) {
        // Held at the window, before any routing: a command may need a panel
        // that is not built yet.
        m_early.hold(watched, event);
        return true;
    }
    if (f.m_panelHost && watched == f.m_panelHost.get() && event->type() == QEvent::Close) {
        // Its window closed from the window manager: as the panel's own " X ".
        f.Label58Click();
        return true;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        // The playlist lies under the video: only a click may put the keys
        // there (the arrow keys then choose where the show goes on), never
        // Tab, an arrow from the anchor or a control hidden before it.
        if (watched == f.ListBox1 && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason
            && f.ListBox1->hasFocus()) {
            f.Button1->setFocus(Qt::OtherFocusReason);
            return true;
        }
        break;
    case QEvent::KeyPress:
        return routeKey(watched, static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        QWidget *focus = QApplication::focusWidget();
        if (watched == (focus ? static_cast<QObject *>(focus) : static_cast<QObject *>(&f)))
            m_repeats.released(key->key(), key->timestamp());
        // The press already clicked Button1; its own release must not click again.
        if (watched == f.Button1 && key->key() == Qt::Key_Space)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
        if (watched == f.Panel1) {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton && !f.Panel1->childAt(me->position().toPoint())) {
                // The move waits for a drag: a tap (a touchpad's instant
                // click) would leave the window manager moving the window
                // until the next key, which it would swallow.
                m_stripGrab = me->globalPosition().toPoint();
                return true;
            }
        }
        return watched == f.Panel5 && panelDrag(event);
    case QEvent::MouseMove: {
        // Any movement over the window brings the pointer back.
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == &f)
            f.m_idlePointer->mouseMoved();
        const auto *me = static_cast<QMouseEvent *>(event);
        if (watched == f.Panel1 && m_stripGrab && (me->buttons() & Qt::LeftButton)
            && (me->globalPosition().toPoint() - *m_stripGrab).manhattanLength() >= QApplication::startDragDistance()) {
            m_stripGrab.reset();
            f.FormMouseDown();
            return true;
        }
        return watched == f.Panel5 && panelDrag(event);
    }
    case QEvent::MouseButtonRelease:
        if (watched == f.Panel1)
            m_stripGrab.reset();
        return watched == f.Panel5 && panelDrag(event);
    case QEvent::Enter:
        showTooltipAtOnce(watched);
        break;
    default:
        break;
    }
    return false;
}

bool WindowInput::routeKey(QObject *receiver, QKeyEvent *event)
{
    // Only the first delivery counts: the application filter sees the event
    // again on every parent it propagates to.
    QWidget *focus = QApplication::focusWidget();
    // A key handed over by the host's view, which never holds the focus
    // itself, goes where this window's focus is.
    if (!focus && f.m_screens && f.m_screens->presenterView()
        && QApplication::activeWindow() == f.m_screens->presenterView())
        focus = f.focusWidget();
    if (receiver != (focus ? static_cast<QObject *>(focus) : static_cast<QObject *>(&f)))
        return false;
    if (focus && focus->window() != &f && focus->window() != f.controlPanelWindow())
        return false;

    const keys::Focus where = focus == f.Button1                  ? keys::Focus::Anchor
                              : keys::takesTypedCharacters(focus) ? keys::Focus::TypingControl
                                                                  : keys::Focus::Elsewhere;
    const keys::KeyAction action = keys::dispatch(
        {event->key(), event->modifiers(), m_repeats.isRepeat(event->key(), event->timestamp(), event->isAutoRepeat())},
        where);
    switch (action.kind) {
    case keys::KeyAction::PassOn:
        return false;
    case keys::KeyAction::Swallow:
        return true;
    case keys::KeyAction::ClickAnchor:
        f.Button1->click();
        return true;
    case keys::KeyAction::Offer:
        break;
    }
    for (SpeedButton *b : f.commandButtons()) {
        if (b->accelerator() == action.accelerator && b->isEnabled() && !b->isHidden()
            && b->parentWidget()->isVisible()) {
            b->click();
            return true;
        }
    }
    return false;
}

void WindowInput::showTooltipAtOnce(QObject *watched)
{
    // The host points at a button to learn its key: the hint shows at once
    // instead of after the toolkit's usual delay.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != &f || w->toolTip().isEmpty())
        return;
    QToolTip::showText(QCursor::pos(), w->toolTip(), w, {}, looks::kTooltipDuration);
}

bool WindowInput::panelDrag(QEvent *event)
{
    // In a window of its own the panel is moved as a window is.
    if (f.controlPanelHosted())
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (f.Panel5->childAt(me->position().toPoint()))
            return false;
        m_panelDrag.press(me->position().toPoint());
        return true;
    case QEvent::MouseMove:
        if (!m_panelDrag.isDragging())
            return false;
        f.Panel5->move(m_panelDrag.place(f.Panel5->mapToParent(me->position().toPoint()), f.Panel5->size(), f.size()));
        return true;
    case QEvent::MouseButtonRelease:
        return m_panelDrag.release();
    default:
        return false;
    }
}

} // namespace vorka
