#pragma once

#include "core/Clock.h"
#include "scratchpad/session/ScratchpadSession.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class ScratchpadSessionLibrary;

// The state of one floating scratchpad window: its tabs (at most five sessions, owned here), the
// active one, a notice that clears itself after 2 seconds, the tab being renamed and the title of
// a window dragged over this one. It never touches windows: the window layer hears of activation,
// edits, copies, drags and the window running empty through the callbacks. Main thread.
class ScratchpadWindowModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadWindowModel)
public:
    struct Notice {
        QUuid id;
        QString text;
        bool isError = false;
        bool operator==(const Notice &) const = default;
    };
    // Makes the session of a note (none: a new note).
    using SessionFactory = std::function<std::unique_ptr<ScratchpadSession>(std::optional<QUuid>)>;
    // Puts plain text and HTML on the clipboard; answers the clipboard's change count.
    using CopyText = std::function<qint64(const QString &text, const QString &html)>;

    static constexpr int maximumSessions = 5;
    static constexpr Duration noticeDuration = std::chrono::seconds(2);

    ScratchpadWindowModel(ScratchpadSessionLibrary *library, SessionFactory makeSession, CopyText copyText, Clock &clock,
                          QObject *parent = nullptr);
    ~ScratchpadWindowModel() override;

    QList<ScratchpadSession *> sessions() const { return m_sessions; }
    std::optional<QUuid> activeID() const { return m_activeID; }
    ScratchpadSession *activeSession() const;
    ScratchpadSession *session(const QUuid &id) const;
    std::optional<Notice> notice() const { return m_notice; }
    std::optional<QUuid> renamingID() const { return m_renamingID; }
    void setRenamingID(const std::optional<QUuid> &id);
    std::optional<QString> mergeCandidate() const { return m_mergeCandidate; }
    void setMergeCandidate(const std::optional<QString> &title);

    ScratchpadSession *openSession(const std::optional<QUuid> &noteID);
    void activate(const QUuid &id);
    void closeSession(const QUuid &id);
    void closeAllSessions();
    // Takes a tab out without closing it (it moves to another window, or its note was deleted).
    std::unique_ptr<ScratchpadSession> removeSession(const QUuid &id);
    bool insertSession(std::unique_ptr<ScratchpadSession> session, int index, bool atEnd);
    void moveSession(const QUuid &id, int index);
    void flushSessions();
    void copyActiveNote();
    void showNotice(const QString &text, bool isError);

    // Installed by the window layer.
    std::function<void(const QUuid &)> onDetach;
    std::function<void()> onMoveWindow;
    std::function<void(ScratchpadSession *)> onActivate;
    std::function<bool(const QUuid &)> canOpenDocument;
    std::function<void()> onEmpty;
    std::function<void(const QUuid &)> onSessionEdited;
    std::function<void(ScratchpadSession *, qint64)> onCopied;

Q_SIGNALS:
    // Tabs, the active tab, the notice or anything in any tab changed.
    void changed();

private:
    void attach(std::unique_ptr<ScratchpadSession> session, int index);

    ScratchpadSessionLibrary *m_library;
    SessionFactory m_makeSession;
    CopyText m_copyText;
    Clock &m_clock;
    QList<ScratchpadSession *> m_sessions; // owned (children)
    std::optional<QUuid> m_activeID;
    std::optional<Notice> m_notice;
    std::optional<QUuid> m_renamingID;
    std::optional<QString> m_mergeCandidate;
    std::shared_ptr<void> m_noticeTask;
};

} // namespace qh
