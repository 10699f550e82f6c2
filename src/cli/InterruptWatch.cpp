#include "cli/InterruptWatch.h"

#include "core/QuitSignals.h"

#include <QMetaObject>

#ifdef Q_OS_UNIX
#include <csignal>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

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

} // namespace
#endif

InterruptWatch::InterruptWatch(QObject *parent)
    : QObject(parent)
    , m_signals(new QuitSignals(this))
{
    connect(m_signals, &QuitSignals::quitRequested, this, &InterruptWatch::interrupted);
#ifdef Q_OS_UNIX
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    // The signals that end the run interrupt a write to stdout that blocks
    // (a reader that does not read): the write fails with EINTR and the
    // event loop gets to the request to end.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action = {};
        if (sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler != SIG_IGN
            && action.sa_handler != SIG_DFL) {
            action.sa_flags &= ~SA_RESTART;
            sigaction(signalNumber, &action, nullptr);
        }
    }
#endif
#ifdef Q_OS_WIN
    g_watch = this;
    g_seen = 0;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

InterruptWatch::~InterruptWatch()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_watch = nullptr;
#endif
}
