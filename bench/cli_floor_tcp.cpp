// The floor of a Qt command line that polls a Modbus TCP gateway through
// QTcpSocket, as the command line's network module does: unbuffered, with
// low delay, a precise QTimer writes one MBAP request (a transaction id of
// its own each time) straight to the socket, readyRead reads what came in
// one read and prints a line, flushed. No master, no framing, no decoding:
// what the event loop and Qt's TCP socket cost per request. Built and run by
// mbtcp_vs_mbpoll.py --floor.
//
//   cli_floor_tcp PORT UNIT     (a server on 127.0.0.1)

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_NO_GLIB", "1"); // as hygrobench-cli runs
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QByteArray(argv[1]).toUInt()),
                         QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!socket.waitForConnected(3000))
        return 3;

    // Holding registers 0 and 1 of UNIT, as the command line asks.
    char request[] = {0, 0, 0, 0, 0, 6, char(QByteArray(argv[2]).toUInt()), 0x03, 0x00, 0x00, 0x00, 0x02};
    QObject::connect(&socket, &QTcpSocket::readyRead, [&socket] {
        char reply[1024];
        const qint64 got = socket.read(reply, sizeof reply);
        if (got < 0) {
            QCoreApplication::exit(3);
            return;
        }
        const QByteArray bytes(reply, static_cast<int>(got));
        std::printf("%d bytes\n", static_cast<int>(bytes.size()));
        std::fflush(stdout);
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [] { QCoreApplication::exit(3); });
    quint16 transaction = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        ++transaction;
        request[0] = char(transaction >> 8);
        request[1] = char(transaction & 0xFF);
        if (socket.write(request, sizeof request) != static_cast<qint64>(sizeof request))
            QCoreApplication::exit(3);
    });
    ticks.start(50);
    return QCoreApplication::exec();
}
