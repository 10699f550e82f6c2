#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair: the program under test opens slavePath() as its
// serial device, the test plays the far end on the master side.
class Pty
{
public:
    Pty()
    {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::tcgetattr(master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        m_master = master;
        m_slave = slave; // kept open so the pair survives the program's close
        m_path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_path; }

    // The line settings of the pair as the program under test left them,
    // read on the slave descriptor the test holds.
    bool attributes(termios *tio) const { return m_slave >= 0 && ::tcgetattr(m_slave, tio) == 0; }
    // The output baud rate of those settings, also for a rate that has no B
    // constant (14400, set through termios2); 0 when it cannot be read.
    int baudRate() const
    {
#ifdef __linux__
        // The kernel's struct termios2 (asm-generic layout): glibc's termios
        // cannot carry an arbitrary rate, and <asm/termbits.h> clashes with it.
        struct KernelTermios2 {
            tcflag_t iflag, oflag, cflag, lflag;
            cc_t line;
            cc_t cc[19];
            speed_t ispeed, ospeed;
        } tio{};
        if (m_slave >= 0 && ::ioctl(m_slave, _IOR('T', 0x2A, KernelTermios2), &tio) == 0)
            return int(tio.ospeed);
#endif
        return 0;
    }

    bool write(const QByteArray &bytes)
    {
        return m_master >= 0 && ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Waits, without running any event loop, until count bytes have arrived
    // or timeoutMs passed; returns what arrived.
    QByteArray readBlocking(int count, int timeoutMs)
    {
        QByteArray out;
        for (int waited = 0; out.size() < count && waited < timeoutMs; waited += 10) {
            pollfd fd{m_master, POLLIN, 0};
            if (m_master < 0 || ::poll(&fd, 1, 10) < 0)
                break;
            out += readAvailable();
        }
        return out;
    }
    // Everything available now (non-blocking).
    QByteArray readAvailable()
    {
        QByteArray out;
        char buf[512];
        while (m_master >= 0) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, int(n));
        }
        return out;
    }
    // The far end goes away, as when a cable is pulled.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    // Drops the slave-side descriptor held by the test, so closing the master
    // leaves no reader behind.
    void releaseSlave()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
