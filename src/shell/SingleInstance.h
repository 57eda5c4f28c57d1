#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qh {

// One running application per data folder. The first process holds a lock file in the folder and
// listens on a private local socket; a later start only asks it to bring its window forward
// ("reopen") and ends. Where the lock file cannot be written (a full disk) the first process
// holds one beside its socket (the runtime folder) instead; where neither can be written it runs
// without a lock, and its socket alone answers for it. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    ~SingleInstance() override;

    // This process's claim on `dataDir`, or null when another process holds it (that process has
    // then been asked to reopen).
    static std::unique_ptr<SingleInstance> claim(const QString &dataDir);

    static QString socketPath(const QString &dataDir);

    // A system action run by a later start ("quillhaven --action NAME [TEXT]"): the running
    // process answers with the outcome's code and message.
    struct ActionReply {
        QString code;
        QString message;
    };
    using ActionHandler = std::function<void(const QString &name, const QString &text,
                                             std::function<void(const ActionReply &)> reply)>;
    void setActionHandler(ActionHandler handler) { m_actionHandler = std::move(handler); }
    // Asks the process that holds `dataDir` to run an action and waits for its answer; none when
    // no process listens or it did not answer within `timeoutMs`. `reached` tells the two apart:
    // an action that reached the process must not be sent twice.
    static std::optional<ActionReply> sendAction(const QString &dataDir, const QString &name, const QString &text,
                                                 int timeoutMs, bool *reached = nullptr);

Q_SIGNALS:
    void reopenRequested();

private:
    SingleInstance() = default;

    void serve(QLocalSocket *peer);

    std::unique_ptr<QLockFile> m_lock;
    ActionHandler m_actionHandler;
    QLocalServer *m_server = nullptr;
};

} // namespace qh
