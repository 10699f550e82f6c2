// The floor of a Qt command line polling at 50 ms: a precise QTimer writes the
// request to the line, a QSocketNotifier reads the reply and prints a line,
// flushed. No serial-port class, no master, no decoding: what Qt's event loop
// alone costs per request. Built and run by cli_vs_mbpoll.py --floor (POSIX).
//
//   cli_floor DEVICE

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    qputenv("QT_NO_GLIB", "1"); // as hygrobench-cli runs
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 3;
    termios line{};
    tcgetattr(fd, &line);
    cfmakeraw(&line);
    cfsetspeed(&line, B9600);
    tcsetattr(fd, TCSANOW, &line);

    // Holding registers 0 and 1 of address 1, as the command line asks.
    static const unsigned char request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    QSocketNotifier replies(fd, QSocketNotifier::Read);
    QObject::connect(&replies, &QSocketNotifier::activated, [fd] {
        char bytes[256];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0) {
            std::printf("%d bytes\n", static_cast<int>(n));
            std::fflush(stdout);
        }
    });
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [fd] {
        if (::write(fd, request, sizeof request) != static_cast<ssize_t>(sizeof request))
            QCoreApplication::exit(3);
    });
    ticks.start(50);
    return QCoreApplication::exec();
}
