/*
 * Turns the end of a process into an exited signal for each application id it was watched under.
 * watch() keeps one entry per pid and ties its pidfd's notifier to report(), which removes the
 * entry and emits; unwatch() drops the entry, and with it the notifier and descriptor.
 */
#include "platform/x11/ProcessExitWatcher.h"

#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace qh {

struct ProcessExitWatcher::Watched {
    int fd = -1;
    QStringList applicationIds;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Watched()
    {
        // The notifier goes before its descriptor is closed, so the event loop is not left
        // watching a closed or reused number.
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

ProcessExitWatcher::ProcessExitWatcher(QObject *parent) : QObject(parent) {}

ProcessExitWatcher::~ProcessExitWatcher() = default;

void ProcessExitWatcher::watch(qint32 pid, const QString &applicationId)
{
    if (pid <= 0)
        return;
    if (auto existing = m_watched.value(pid)) {
        if (!existing->applicationIds.contains(applicationId))
            existing->applicationIds << applicationId;
        return;
    }
    auto w = std::make_shared<Watched>();
    w->applicationIds = {applicationId};
    m_watched.insert(pid, w);
#ifdef SYS_pidfd_open
    w->fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    if (w->fd < 0) {
        // Gone already (ESRCH), or no pidfd on this kernel: tell the end only when it is certain.
        if (errno == ESRCH)
            QTimer::singleShot(0, this, [this, pid] { report(pid); });
        return;
    }
    w->notifier = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Read);
    connect(w->notifier.get(), &QSocketNotifier::activated, this, [this, pid] { report(pid); });
}

void ProcessExitWatcher::unwatch(qint32 pid)
{
    m_watched.remove(pid);
}

void ProcessExitWatcher::report(qint32 pid)
{
    // Taken out before emitting, so a slot that watches the same pid again gets a fresh entry; a
    // pid no longer watched reports nothing.
    const auto w = m_watched.take(pid);
    if (!w)
        return;
    for (const QString &id : std::as_const(w->applicationIds))
        Q_EMIT exited(id, pid);
}

} // namespace qh

#include "moc_ProcessExitWatcher.cpp"
