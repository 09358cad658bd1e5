#include "ui/paneldrag.h"

#include <algorithm>

namespace vorka {

QPoint PanelDrag::place(QPoint pointerInParent, QSize panel, QSize parent) const
{
    const QPoint to = pointerInParent - m_grab;
    return {std::clamp(to.x(), 0, std::max(0, parent.width() - panel.width())),
            std::clamp(to.y(), 0, std::max(0, parent.height() - panel.height()))};
}

} // namespace vorka
