// Preloaded (LD_PRELOAD) into a Qt program to stamp the moment its first
// window is on the screen. Once the first top-level window has been exposed,
// and that expose has been handled (the widgets painted and flushed), it
// appends one line to the file named by HB_SHOWSTAMP_OUT:
//
//   shown <CLOCK_MONOTONIC ns> rss_kb <VmRSS> private_dirty_kb <Private_Dirty> fonts <files>
//
// where <files> are the font files mapped into the process then (FreeType
// maps each font it opens), comma-separated: the fonts the window really
// got, whatever fontconfig chose for the families it asked for.
// and then removes itself. Without the variable it does nothing. It opens no
// window and never ends the program; it needs only QtGui, which every Qt
// window program has loaded already.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The kB figure of the first line of `path` that starts with `key`.
long procKb(const char *path, const char *key)
{
    std::FILE *file = std::fopen(path, "r");
    if (!file)
        return -1;
    const std::size_t length = std::strlen(key);
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, key, length) == 0) {
            kb = std::strtol(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return kb;
}

bool isFontFile(const QByteArray &path)
{
    const QByteArray lower = path.toLower();
    return lower.endsWith(".ttf") || lower.endsWith(".ttc") || lower.endsWith(".otf")
        || lower.endsWith(".otc") || lower.endsWith(".pfb") || lower.endsWith(".pcf.gz");
}

// The font files mapped into this process, each once, in the order mapped.
QByteArray mappedFonts()
{
    QList<QByteArray> files;
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (maps) {
        char line[4096];
        while (std::fgets(line, sizeof line, maps)) {
            const char *slash = std::strchr(line, '/');
            if (!slash)
                continue;
            const QByteArray path = QByteArray(slash).trimmed();
            if (isFontFile(path) && !files.contains(path))
                files.append(path);
        }
        std::fclose(maps);
    }
    return files.isEmpty() ? QByteArray("-") : files.join(',');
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
        const QByteArray line = QByteArray("shown ") + QByteArray::number(ns) + " rss_kb "
            + QByteArray::number(procKb("/proc/self/status", "VmRSS:")) + " private_dirty_kb "
            + QByteArray::number(procKb("/proc/self/smaps_rollup", "Private_Dirty:")) + " fonts "
            + mappedFonts() + '\n';
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write of a short line with O_APPEND: a reader never sees half of it.
            const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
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
