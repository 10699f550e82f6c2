/*
 * Supplies the fixed texts and the icon by which the program presents itself, each made afresh on
 * every call with no shared state.
 */
#include "ui/Identity.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace identity {

QString programName()
{
    return QStringLiteral("HygroBench");
}

QString windowTitle()
{
    return QStringLiteral("HygroBench HB-1 温湿度传感器工具软件 - HygroBench 工作室 - hygrobench.example");
}

QString footerText()
{
    return QStringLiteral("HygroBench 工作室  电话：000-0000-0000  网址：hygrobench.example");
}

QIcon windowIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes are laid out on a 16-unit grid and scaled: at 32 pixels the factor is 2, so
        // the 1-unit outline comes out 2 pixels wide.
        p.scale(size / 16.0, size / 16.0);
        // thermometer
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(2.5, 1.5, 3, 10), 1.5, 1.5);
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(1.5, 10, 5, 5));
        p.fillRect(QRectF(3.5, 5, 1, 6), QColor(220, 40, 40));
        // drop
        QPainterPath drop;
        drop.moveTo(11.5, 3);
        drop.cubicTo(11.5, 3, 15, 8, 15, 10.5);
        // Clockwise half circle from (15, 10.5) through the bottom to (8, 10.5).
        drop.arcTo(QRectF(8, 7, 7, 7), 0, -180);
        drop.cubicTo(8, 8, 11.5, 3, 11.5, 3);
        p.setBrush(QColor(40, 120, 220));
        p.drawPath(drop);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace identity
