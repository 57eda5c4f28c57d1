/*
 * Turns termination signals into a callback on the Qt event loop. The handler writes one byte to a
 * socket pair and a notifier on the other end reads it and calls the callback, which may then do
 * work that is not allowed inside a signal handler.
 */
#include "shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qh {

namespace {

int s_signalFds[2] = {-1, -1};

// A signal handler may only write: the byte wakes the event loop, which runs the handler.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalFds[0], &byte, 1);
}

} // namespace

QSocketNotifier *watchTerminationSignals(std::function<void()> handler)
{
    // The pair must exist before the handlers are installed, or an early signal would write to
    // descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalFds) != 0)
        return nullptr;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system allows it, rather than
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // It has no parent, so the caller owns it.
    auto *notifier = new QSocketNotifier(s_signalFds[1], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char byte;
        // Without this read the socket would stay readable and the notifier would fire again and
        // again.
        [[maybe_unused]] const auto read = ::read(s_signalFds[1], &byte, 1);
        handler();
    });
    return notifier;
}

} // namespace qh
