#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace qh {

// Tells when watched processes end: one pidfd per process (pidfd_open), watched by a
// QSocketNotifier in the event loop, so an exit is reported at once without polling. A process
// that is already gone when it is added is reported on the next turn. Main thread.
class ProcessExitWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProcessExitWatcher)

public:
    explicit ProcessExitWatcher(QObject *parent = nullptr);
    ~ProcessExitWatcher() override;

    // Watches `pid` under an application id. A process may be several applications at once (a
    // browser and the web applications it runs): its end is told once under each id it was
    // watched under, in that order.
    void watch(qint32 pid, const QString &applicationId);
    void unwatch(qint32 pid);
    bool isWatching(qint32 pid) const { return m_watched.contains(pid); }

Q_SIGNALS:
    void exited(const QString &applicationId, qint32 pid);

private:
    struct Watched;
    void report(qint32 pid);

    QHash<qint32, std::shared_ptr<Watched>> m_watched;
};

} // namespace qh
