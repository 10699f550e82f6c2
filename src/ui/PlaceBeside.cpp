#include "ui/PlaceBeside.h"

#include "gui/Placement.h"

#include <QScreen>
#include <QWidget>

void placeBesideOwner(QWidget *window)
{
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    QList<QRect> taken;
    for (const QObject *child : owner->children()) {
        const auto *other = qobject_cast<const QWidget *>(child);
        if (other && other != window && other->isWindow() && other->isVisible())
            taken << other->frameGeometry();
    }
    // Not yet shown, the window has no frame of its own: it will have the owner's.
    const QSize frame = owner->frameGeometry().size() - owner->size();
    // Smaller where the screen has no room for its size, down to six tenths of it.
    const QSize smallest = window->minimumSizeHint().expandedTo(window->size() * 6 / 10);
    const QRect place = besideRect(owner->frameGeometry(), taken, window->size() + frame, smallest + frame,
                                   owner->screen()->availableGeometry());
    window->resize(place.size() - frame);
    window->move(place.topLeft());
}
