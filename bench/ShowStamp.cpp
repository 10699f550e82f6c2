// Preloaded (LD_PRELOAD) into a Qt program to stamp the moment its first
// window is on the screen. Once the first top-level window has been exposed,
// and that expose has been handled (the widgets painted and flushed), it
// appends one line to the file named by HB_SHOWSTAMP_OUT:
//
//   shown <CLOCK_MONOTONIC ns> rss_kb <VmRSS of the process>
//
// and then removes itself. Without the variable it does nothing. It opens no
// window and never ends the program; it needs only QtGui, which every Qt
// window program has loaded already.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

long residentKb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

class ShowStamp : public QObject
{
public:
    ShowStamp(const QByteArray &path, QObject *parent)
        : QObject(parent)
        , m_path(path)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the expose before the window does: the stamp is
        // queued behind it, so it runs once the handler has painted.
        if (event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isTopLevel() && window->isExposed()) {
                QCoreApplication::instance()->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] { stamp(); });
            }
        }
        return false;
    }

private:
    void stamp()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
        char line[96];
        const int length = std::snprintf(line, sizeof line, "shown %lld rss_kb %ld\n", ns, residentKb());
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write of a short line with O_APPEND: a reader never sees half of it.
            const ssize_t written = ::write(fd, line, size_t(length));
            (void)written;
            ::close(fd);
        }
    }

    QByteArray m_path;
};

void installShowStamp()
{
    const QByteArray path = qgetenv("HB_SHOWSTAMP_OUT");
    if (!path.isEmpty()) {
        QCoreApplication *app = QCoreApplication::instance();
        app->installEventFilter(new ShowStamp(path, app));
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installShowStamp)
