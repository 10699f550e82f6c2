/*
 * Gives the simulator its serial line, either a new pseudo-terminal reached through a symlink or
 * an existing tty device. Both open calls close what was open before and set raw mode, and m_fd is
 * the descriptor to use either way. close() keeps the paths, so removeLink() can run after it.
 */
#include "Line.h"

#include "Termios2.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

void makeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return;
    ::cfmakeraw(&tio);
    // Ignore modem control lines and enable the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
}

speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // B0 stands for a rate not in the list; openTty() then leaves the device's speed as it is.
    default: return B0;
    }
}

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

Line::~Line()
{
    close();
}

bool Line::openPty(const std::string &link, std::string &error)
{
    close();
    struct stat st{};
    // lstat() looks at the link itself; without this check, rename() below would replace a regular
    // file of that name.
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symlink";
        return false;
    }
    int master = -1;
    int slave = -1;
    char name[PATH_MAX] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = systemError("openpty");
        return false;
    }
    makeRaw(master);
    makeRaw(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    // Point the link at the new slave in one step, so no reader sees it missing.
    const std::string temp = link + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(name, temp.c_str()) != 0 || ::rename(temp.c_str(), link.c_str()) != 0) {
        // Built before the clean-up calls, which could overwrite errno.
        error = systemError("symlink " + link);
        ::unlink(temp.c_str());
        ::close(master);
        ::close(slave);
        return false;
    }
    m_fd = master;
    // Kept open so farEndRate() can read the settings, and so reads on the master don't fail once
    // a client closes its end.
    m_slaveFd = slave;
    m_devicePath = name;
    m_link = link;
    return true;
}

bool Line::openTty(const std::string &path, int baud, std::string &error)
{
    close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("open " + path);
        return false;
    }
    makeRaw(fd);
    const speed_t speed = speedOf(baud);
    termios tio{};
    if (speed != B0 && ::tcgetattr(fd, &tio) == 0) {
        ::cfsetspeed(&tio, speed);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    m_fd = fd;
    m_devicePath = path;
    return true;
}

int Line::farEndRate() const
{
    KernelTermios2 tio{};
    // 0 means the rate is unknown, as for a tty, which has no slave end here.
    if (m_slaveFd < 0 || !getTermios2(m_slaveFd, tio))
        return 0;
    return static_cast<int>(tio.ospeed);
}

void Line::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_slaveFd >= 0)
        ::close(m_slaveFd);
    m_fd = -1;
    m_slaveFd = -1;
}

void Line::removeLink()
{
    if (m_link.empty())
        return;
    // readlink() adds no terminator, hence the explicit length n below.
    char target[PATH_MAX] = {};
    const ssize_t n = ::readlink(m_link.c_str(), target, sizeof target - 1);
    // Another process may have pointed the link elsewhere since; then it stays.
    if (n > 0 && m_devicePath == std::string(target, static_cast<std::size_t>(n)))
        ::unlink(m_link.c_str());
}

} // namespace sim
