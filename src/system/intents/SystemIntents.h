#pragma once

#include "system/intents/AppIntentActions.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace qh::intents {

// The system actions by name, for D-Bus (org.quillhaven.Quillhaven) and for
// "quillhaven --action NAME [TEXT]". Copying, asking and searching show the user's data and
// are refused while the session is locked. Main thread.
class SystemIntents final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemIntents)
public:
    static const QString serviceName;
    static const QString objectPath;

    // `sessionLocked` answers none when the login manager can't tell.
    SystemIntents(AppIntentActions *actions, std::function<std::optional<bool>()> sessionLocked,
                  QObject *parent = nullptr);

    // The names "--action" takes: dictate, cancel, copy_last, take_notes, stop_notes, ask, search,
    // and the keys of the desktop's own bindings (keyActionNames()).
    static const QStringList &keyActionNames();
    static const QStringList &actionNames();
    QCoro::Task<AppIntentOutcome> run(QString name, QString text);

    // Exports the object and takes the service name, or waits in the bus's queue for it while
    // another connection has it; false when the bus is missing or refuses.
    bool registerOn(QDBusConnection bus);

public Q_SLOTS: // D-Bus, through the generated adaptor
    QString Dictate(QString &message);
    QString CancelDictation(QString &message);
    QString CopyLastTranscript(QString &message);
    QString TakeMeetingNotes(QString &message);
    QString StopMeetingNotes(QString &message);
    QString AskMeetings(const QString &question, QString &message);
    QString SearchTranscripts(const QString &query, QString &message);
    // `key`: "dictation", "scratchpad" or "meeting-notes".
    QString PressKey(const QString &key, QString &message);
    QString ReleaseKey(const QString &key, QString &message);
    QString TapKey(const QString &key, QString &message);

private:
    // Runs a key action at once: a press must not wait behind a slow action.
    QString keyReply(const QString &action, QString &message);
    // Answers the D-Bus call being delivered once the action has run.
    void replyLater(const QString &name, const QString &text);

    QPointer<AppIntentActions> m_actions;
    std::function<std::optional<bool>()> m_sessionLocked;
};

} // namespace qh::intents
