#pragma once

#include <QObject>

#include <memory>

class QLocalServer;
class QLockFile;

namespace qh {

// One running application per data folder. The first process holds a lock file in the folder and
// listens on a private local socket; a later start only asks it to bring its window forward
// ("reopen") and ends. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    ~SingleInstance() override;

    // This process's claim on `dataDir`, or null when another process holds it (that process has
    // then been asked to reopen).
    static std::unique_ptr<SingleInstance> claim(const QString &dataDir);

    static QString socketPath(const QString &dataDir);

Q_SIGNALS:
    void reopenRequested();

private:
    SingleInstance() = default;

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace qh
