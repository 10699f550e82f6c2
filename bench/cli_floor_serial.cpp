// The floor of a Qt command line that polls through QSerialPort, as the
// command line's serial link does: a precise QTimer writes the request and
// flushes it (twice, so the write notification is off at once), readyRead
// reads the reply (copied out at its size, as the link does) and prints a
// line, flushed. No master, no decoding: what the event loop and the
// serial-port class cost per request. Built and run by cli_vs_mbpoll.py
// --floor beside cli_floor.cpp.
//
// With --once, the floor of a one-shot read (cli_alone.py): the request
// written once, the event loop run until the reply's 9 bytes have come, a
// line printed and the program ended.
//
//   cli_floor_serial [--once] DEVICE

#include <QCoreApplication>
#include <QSerialPort>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    qputenv("QT_NO_GLIB", "1"); // as hygrobench-cli runs
    QCoreApplication app(argc, argv);
    const bool once = argc == 3 && std::strcmp(argv[1], "--once") == 0;
    if (argc != (once ? 3 : 2))
        return 2;
    QSerialPort port(QString::fromLocal8Bit(argv[argc - 1]));
    port.setBaudRate(9600);
    if (!port.open(QIODevice::ReadWrite))
        return 3;

    // Holding registers 0 and 1 of address 1, as the command line asks.
    static const char request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, char(0xC4), 0x0B};
    QByteArray reply;
    QObject::connect(&port, &QSerialPort::readyRead, [&port, &reply, once] {
        QByteArray bytes(port.bytesAvailable(), Qt::Uninitialized);
        bytes.truncate(qMax<qint64>(0, port.read(bytes.data(), bytes.size())));
        if (once) {
            reply += bytes;
            if (reply.size() < 9)
                return;
        }
        std::printf("%d bytes\n", static_cast<int>(once ? reply.size() : bytes.size()));
        std::fflush(stdout);
        if (once)
            QCoreApplication::exit(0);
    });
    const auto send = [&port] {
        if (port.write(request, sizeof request) != static_cast<qint64>(sizeof request))
            QCoreApplication::exit(3);
        port.flush();
        if (port.bytesToWrite() == 0)
            port.flush();
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    if (once) {
        QTimer::singleShot(1000, [] { QCoreApplication::exit(4); });
        send();
    } else {
        QObject::connect(&ticks, &QTimer::timeout, send);
        ticks.start(50);
    }
    return QCoreApplication::exec();
}
