#pragma once

#include <QPoint>
#include <QSize>

namespace vorka {

// Moving a panel by dragging its free area. The panel follows the pointer with
// the grab point under it and stays wholly inside its parent, so it can never
// be dragged out of reach.
class PanelDrag
{
public:
    // A press on the panel's free area; grab is where, in the panel.
    void press(QPoint grab)
    {
        m_dragging = true;
        m_grab = grab;
    }
    bool isDragging() const { return m_dragging; }
    // Where the panel's top left goes for the pointer at pointerInParent.
    QPoint place(QPoint pointerInParent, QSize panel, QSize parent) const;
    // Ends the drag; false when none was running.
    bool release()
    {
        const bool was = m_dragging;
        m_dragging = false;
        return was;
    }

private:
    bool m_dragging = false;
    QPoint m_grab;
};

} // namespace vorka
