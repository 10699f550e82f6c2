#include "ui/GroupFrame.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

GroupFrame::GroupFrame(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent)
{
}

void GroupFrame::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QFontMetrics metrics(font());
    const QRect border = rect().adjusted(0, metrics.height() / 2, -2, -2);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(border);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(border.translated(1, 1));
    // Laying out the caption costs more than all the rest; a control that
    // changed below it need not draw it again.
    const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    if (!event->region().intersects(caption))
        return;
    p.fillRect(caption, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(caption, Qt::AlignCenter, title());
}
