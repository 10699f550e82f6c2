/*
 * Carries a signal from the handler to the event loop through g_pair, which the whole process
 * shares. The constructor opens the pair before it installs a handler, the handler writes the
 * signal's number, and onSignalled() reads it back and emits it. The destructor takes this down in
 * reverse order.
 */
#include "core/QuitSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pair[2] = {-1, -1}; // the handler writes into [0], the notifier reads [1]

extern "C" void onQuitSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

} // namespace
#endif

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    // A second instance returns here with m_notifier null, so its destructor leaves the shared
    // pair alone.
    if (g_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0)
        return; // one watcher per process
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onSignalled);
    for (const int signalNumber : kSignals) {
        struct sigaction action {};
        struct sigaction before {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        // Restarted calls; the handler is used once, so a second signal ends
        // the program even if the event loop is stuck.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        // With a null new action, sigaction() only reports the current one.
        if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
#endif
}

QuitSignals::~QuitSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    for (const int signalNumber : kSignals) {
        struct sigaction now {};
        // Handlers go before the sockets close, so none writes to a closed descriptor; one that is
        // no longer ours stays.
        if (::sigaction(signalNumber, nullptr, &now) == 0 && now.sa_handler == onQuitSignal)
            ::signal(signalNumber, SIG_DFL);
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    // Back at -1, a later instance passes the constructor's check.
    g_pair[0] = g_pair[1] = -1;
#endif
}

void QuitSignals::onSignalled()
{
#ifdef Q_OS_UNIX
    char byte = 0;
    if (::read(g_pair[1], &byte, 1) == 1)
        emit quitRequested(static_cast<unsigned char>(byte));
#endif
}
