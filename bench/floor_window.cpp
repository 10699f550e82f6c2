// The floor of a polling tick: the least a Qt Widgets program of ours does to
// poll the sensor and show each reply as the technician must see it. A window
// of the tool's size and fonts (ToolFonts.h) with a reply box and a light at
// the tool's places; every tick writes the measurement request and paints
// twice: at the request the box emptied and the light yellow, at the reply the
// box filled with the reply's bytes and the light green. Nothing else: no
// values, counters, checks or history. Both are opaque, so a repaint touches
// nothing behind them.
//
//   floor_window LINK [PERIOD_MS]      (default 50; LINK: the serial device)
//
// It polls from the start until it is ended: one query at once, then one a
// period. The ticks come from a precise QTimer, the bytes through QSerialPort
// at 9600 8N1, as in the tool.

#include "ToolFonts.h"

#include <QApplication>
#include <QByteArray>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// "01 03 00 00 00 02 C4 0B": station 1, two holding registers from 0.
const QByteArray kRequest = QByteArray::fromHex("010300000002C40B");
constexpr int kReplyLength = 9;

class ReplyBox : public QWidget
{
public:
    explicit ReplyBox(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void show(const QString &text)
    {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.drawText(rect().adjusted(3, 2, -3, -2), Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QString m_text;
};

class Light : public QWidget
{
public:
    using QWidget::QWidget;

    explicit Light(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Each colour's picture is drawn once; a tick only copies it.
    void show(const QColor &colour)
    {
        QPixmap &picture = m_pictures[colour.rgb()];
        if (picture.isNull()) {
            picture = QPixmap(size());
            picture.fill(palette().window().color());
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(colour);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
        }
        m_shown = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_shown);
    }

private:
    QHash<QRgb, QPixmap> m_pictures;
    QPixmap m_shown;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_window LINK [PERIOD_MS]\n");
        return 2;
    }
    const int period = argc > 2 ? QByteArray(argv[2]).toInt() : 50;

    QWidget window;
    window.setObjectName(QStringLiteral("floor"));
    window.resize(647, 395);
    window.setFont(toolfonts::text());
    // The tool's places (twips / 15): the light in its frame at the top right,
    // the reply box in the observation frame below.
    Light light(&window);
    light.setGeometry(432, 16, 16, 16);
    light.show(QColor(230, 0, 0));
    ReplyBox reply(&window);
    reply.setGeometry(408, 328, 225, 33);
    window.show();

    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(argv[1]));
    port.setBaudRate(9600);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "floor_window: cannot open %s: %s\n", argv[1], qPrintable(port.errorString()));
        return 1;
    }
    QByteArray received;
    QObject::connect(&port, &QSerialPort::readyRead, &port, [&] {
        received += port.readAll();
        if (received.size() < kReplyLength)
            return;
        reply.show(QLatin1Char(' ') + QString::fromLatin1(received.left(kReplyLength).toHex(' ').toUpper()));
        light.show(QColor(0, 200, 0));
        received.clear();
    });

    auto query = [&] {
        received.clear();
        port.clear(QSerialPort::Input);
        port.write(kRequest);
        port.flush();
        reply.show(QString());
        light.show(QColor(255, 220, 0));
    };
    // As the tool's polling does: one query at once, then one a period.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &port, query);
    timer.start(period);
    query();
    return app.exec();
}
