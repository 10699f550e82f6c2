// The floor of a polling tick: the least a Qt Widgets program of ours does to
// poll the sensor and show each reply as the technician must see it. A window
// of the tool's size and fonts (ToolFonts.h) with a reply box and a light at
// the tool's places; every tick writes the measurement request and paints
// twice: at the request the box emptied and the light yellow, at the reply the
// box filled with the reply's bytes and the light green. Nothing else: no
// values, counters, checks or history. Both are opaque, so a repaint touches
// nothing behind them.
//
// With --stock, the same window made of stock widgets showing everything a
// tick of the tool changes: the reply box a QPlainTextEdit, the light a
// QLabel with three pixmaps, both counters QLabels, the two values QLineEdits
// at 36 points, at the tool's places.
//
//   floor_window [--stock] LINK [PERIOD_MS]      (default 50; LINK: the serial device)
//
// It polls from the start until it is ended: one query at once, then one a
// period. The ticks come from a precise QTimer, the bytes through QSerialPort
// at 9600 8N1, as in the tool.

#include "ToolFonts.h"

#include <QApplication>
#include <QByteArray>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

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

// What a tick shows: at the request, and at the reply.
class Face
{
public:
    virtual ~Face() = default;
    virtual void showRequest() = 0;
    virtual void showReply(const QByteArray &reply) = 0;
};

// The least: a reply box and a light painted by hand.
class PaintedFace : public Face
{
public:
    explicit PaintedFace(QWidget *window)
        : m_light(window)
        , m_reply(window)
    {
        m_light.setGeometry(432, 16, 16, 16);
        m_light.show(QColor(230, 0, 0));
        m_reply.setGeometry(408, 328, 225, 33);
    }
    void showRequest() override
    {
        m_reply.show(QString());
        m_light.show(QColor(255, 220, 0));
    }
    void showReply(const QByteArray &reply) override
    {
        m_reply.show(QLatin1Char(' ') + QString::fromLatin1(reply.toHex(' ').toUpper()));
        m_light.show(QColor(0, 200, 0));
    }

private:
    Light m_light;
    ReplyBox m_reply;
};

QPixmap lightPicture(const QColor &colour)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(1, 1, 14, 14));
    return picture;
}

// Stock widgets for everything a tick of the tool changes.
class StockFace : public Face
{
public:
    explicit StockFace(QWidget *window)
        : m_red(lightPicture(QColor(230, 0, 0)))
        , m_yellow(lightPicture(QColor(255, 220, 0)))
        , m_green(lightPicture(QColor(0, 200, 0)))
        , m_light(window)
        , m_events(QStringLiteral("0"), window)
        , m_cycles(QStringLiteral("0"), window)
        , m_reply(window)
    {
        m_light.setGeometry(432, 16, 16, 16);
        m_light.setPixmap(m_red);
        m_events.setGeometry(480, 16, 57, 17);
        m_cycles.setGeometry(552, 16, 49, 17);
        for (QLabel *counter : {&m_events, &m_cycles})
            counter->setAlignment(Qt::AlignCenter);
        m_reply.setGeometry(408, 328, 225, 33);
        m_reply.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        for (int i = 0; i < 2; ++i) {
            m_values[i] = std::make_unique<QLineEdit>(QStringLiteral("0"), window);
            m_values[i]->setGeometry(120, i == 0 ? 136 : 248, 193, 61);
            m_values[i]->setFont(toolfonts::value());
            m_values[i]->setReadOnly(true);
        }
    }
    void showRequest() override
    {
        m_reply.clear();
        m_light.setPixmap(m_yellow);
        m_cycles.setText(QString::number(++m_cycleCount));
    }
    void showReply(const QByteArray &reply) override
    {
        m_reply.setPlainText(QLatin1Char(' ') + QString::fromLatin1(reply.toHex(' ').toUpper()));
        m_light.setPixmap(m_green);
        m_events.setText(QString::number(++m_eventCount));
        for (int i = 0; i < 2; ++i) {
            const int raw = (quint8(reply[3 + 2 * i]) << 8) | quint8(reply[4 + 2 * i]);
            m_values[i]->setText(QString::number(raw / 100.0, 'f', 2));
        }
    }

private:
    QPixmap m_red, m_yellow, m_green;
    QLabel m_light;
    QLabel m_events;
    QLabel m_cycles;
    QPlainTextEdit m_reply;
    std::unique_ptr<QLineEdit> m_values[2];
    qint64 m_cycleCount = 0;
    qint64 m_eventCount = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool stock = !args.isEmpty() && args.first() == QLatin1String("--stock");
    if (stock)
        args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: floor_window [--stock] LINK [PERIOD_MS]\n");
        return 2;
    }
    const int period = args.size() > 1 ? args[1].toInt() : 50;

    QWidget window;
    window.setObjectName(stock ? QStringLiteral("stock floor") : QStringLiteral("floor"));
    window.resize(647, 395);
    window.setFont(toolfonts::text());
    // The tool's places (twips / 15): the light and the counters in their
    // frame at the top right, the reply box in the observation frame below,
    // the values at the left.
    std::unique_ptr<Face> face;
    if (stock)
        face = std::make_unique<StockFace>(&window);
    else
        face = std::make_unique<PaintedFace>(&window);
    window.show();

    QSerialPort port;
    port.setPortName(args[0]);
    port.setBaudRate(9600);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "floor_window: cannot open %s: %s\n", qPrintable(args[0]), qPrintable(port.errorString()));
        return 1;
    }
    QByteArray received;
    QObject::connect(&port, &QSerialPort::readyRead, &port, [&] {
        received += port.readAll();
        if (received.size() < kReplyLength)
            return;
        face->showReply(received.left(kReplyLength));
        received.clear();
    });

    auto query = [&] {
        received.clear();
        port.clear(QSerialPort::Input);
        port.write(kRequest);
        port.flush();
        face->showRequest();
    };
    // As the tool's polling does: one query at once, then one a period.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &port, query);
    timer.start(period);
    query();
    return app.exec();
}
