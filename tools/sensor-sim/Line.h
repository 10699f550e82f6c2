#pragma once

#include <string>

namespace sim {

// The sensor's end of the serial line: the master side of a fresh pty pair
// whose slave a symlink names, or an existing tty.
class Line
{
public:
    Line() = default;
    ~Line();
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // Makes a new pty pair and points `link` at its slave (replacing a symlink
    // there, refusing anything else).
    bool openPty(const std::string &link, std::string &error);
    // Opens an existing tty raw at the given rate.
    bool openTty(const std::string &path, int baud, std::string &error);
    // As a pulled cable: the far end sees the line go away.
    void close();
    // Removes the symlink if it still names this line's slave.
    void removeLink();

    bool isOpen() const { return m_fd >= 0; }
    // The rate the far end set its end of a pty to (also one without a B
    // constant, such as 14400); 0 on a tty or when it cannot be read.
    int farEndRate() const;
    int fd() const { return m_fd; }
    // The device the far end opens: the pty slave or the tty itself.
    const std::string &devicePath() const { return m_devicePath; }

private:
    int m_fd = -1;
    int m_slaveFd = -1; // held so the master never sees a hang-up between clients
    std::string m_devicePath;
    std::string m_link;
};

} // namespace sim
