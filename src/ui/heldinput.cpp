#include "ui/heldinput.h"

#include <QCoreApplication>
#include <QEvent>

namespace vorka {

void HeldInput::hold(QObject *target, const QEvent *event)
{
    if (event->type() == QEvent::MouseMove && !m_events.empty() && m_events.back().first == target
        && m_events.back().second->type() == QEvent::MouseMove) {
        m_events.back().second.reset(event->clone());
        return;
    }
    m_events.emplace_back(target, event->clone());
}

void HeldInput::release()
{
    for (auto &[target, event] : m_events) {
        if (target)
            QCoreApplication::postEvent(target, event.release());
    }
    m_events.clear();
}

} // namespace vorka
