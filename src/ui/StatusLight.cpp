/*
 * Paints a round light into a fresh pixmap on each call, and a slash across a widget in its
 * palette's text colour.
 */
#include "ui/StatusLight.h"

#include <QLabel>
#include <QPainter>
#include <QRadialGradient>

QPixmap lightPixmap(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(6, 6), 8);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(glow);
    // With half the 1-pixel pen the circle spans 1 to 15, inside the 16-pixel picture.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pixmap;
}

LineWidget::LineWidget(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.drawLine(QPointF(width() - 0.5, 0.5), QPointF(0.5, height() - 0.5));
}
