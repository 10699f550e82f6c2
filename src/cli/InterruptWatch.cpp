#include "cli/InterruptWatch.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Qt's way for Unix signals: the handler writes a byte into a socket pair,
// whose other end a notifier watches in the event loop.
int g_pipe[2] = {-1, -1};
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onSignal(int number)
{
    // The next one takes the default action: the program ends at once.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(number, &fallback, nullptr);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}
#endif

#ifdef Q_OS_WIN
InterruptWatch *g_watch = nullptr;
volatile LONG g_seen = 0;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (InterlockedExchange(&g_seen, 1) != 0 || !g_watch)
        return FALSE; // the second one: the default handler ends the program
    QMetaObject::invokeMethod(g_watch, &InterruptWatch::interrupted, Qt::QueuedConnection);
    return TRUE;
}
#endif

} // namespace

InterruptWatch::InterruptWatch(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatch::onSignalled);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        sigaction(number, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
#ifdef Q_OS_WIN
    g_watch = this;
    g_seen = 0;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

InterruptWatch::~InterruptWatch()
{
#ifdef Q_OS_UNIX
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    for (int number : kSignals)
        sigaction(number, &fallback, nullptr);
    if (g_pipe[0] >= 0) {
        delete m_notifier;
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
#endif
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_watch = nullptr;
#endif
}

void InterruptWatch::onSignalled()
{
#ifdef Q_OS_UNIX
    char byte = 0;
    [[maybe_unused]] const ssize_t taken = ::read(g_pipe[1], &byte, 1);
#endif
    emit interrupted();
}
