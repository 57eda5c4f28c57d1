/*
 * Offers the actions by name, to D-Bus callers and to whoever calls run() directly. The slots for
 * actions go through replyLater(), which marks the call as delayed, starts run() and sends the
 * reply when its task ends. The key slots answer directly through keyReply(), because a key action
 * completes at once. The slots, the name lists, the lock check and the dispatch in run() match on
 * the same strings, so a renamed action has to change in all of them.
 */
#include "system/intents/SystemIntents.h"

#include "system/intents/IntentsLogging.h"
#include "system/intents/quillhavenadaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <qcoro/qcorotask.h>

namespace qh::intents {

const QString SystemIntents::serviceName = QStringLiteral("org.quillhaven.Quillhaven");
const QString SystemIntents::objectPath = QStringLiteral("/org/quillhaven/Quillhaven");

SystemIntents::SystemIntents(AppIntentActions *actions, std::function<std::optional<bool>()> sessionLocked,
                             QObject *parent)
    : QObject(parent)
    , m_actions(actions)
    , m_sessionLocked(std::move(sessionLocked))
{
    // The adaptor must be a child of the object it exports: registerObject() finds it there, and
    // the parent deletes it. It therefore has to exist before registerOn() runs.
    new QuillhavenAdaptor(this);
}

const QStringList &SystemIntents::actionNames()
{
    static const QStringList names{QStringLiteral("dictate"),    QStringLiteral("cancel"),     QStringLiteral("copy_last"),
                                   QStringLiteral("take_notes"), QStringLiteral("stop_notes"), QStringLiteral("ask"),
                                   QStringLiteral("search")};
    static const QStringList all = names + keyActionNames();
    return all;
}

const QStringList &SystemIntents::keyActionNames()
{
    static const QStringList names{QStringLiteral("dictation-press"),  QStringLiteral("dictation-release"),
                                   QStringLiteral("dictation-toggle"), QStringLiteral("scratchpad-press"),
                                   QStringLiteral("scratchpad-release"), QStringLiteral("scratchpad-toggle"),
                                   QStringLiteral("meeting-notes")};
    return names;
}

// Both strings are taken by value because the coroutine can outlive the caller's arguments.
QCoro::Task<AppIntentOutcome> SystemIntents::run(QString name, QString text)
{
    if (!m_actions || !actionNames().contains(name))
        co_return AppIntentOutcome::blocked(tr("Unknown action “%1”.").arg(name));
    // What the user has said or asked stays behind the lock screen.
    static const QStringList private_{QStringLiteral("copy_last"), QStringLiteral("ask"), QStringLiteral("search")};
    // Without a lock check, or when it answers none, the session counts as unlocked and the action
    // runs.
    if (private_.contains(name) && m_sessionLocked && m_sessionLocked().value_or(false)) {
        // Logged here in the same form as finish(), which a refused action never reaches.
        qCInfo(lcAppIntents).noquote() << QStringLiteral("App Intent %1 outcome=blocked [reason=locked]").arg(name);
        co_return AppIntentOutcome::blocked(tr("Unlock your computer first."));
    }
    QPointer<AppIntentActions> actions = m_actions;
    if (keyActionNames().contains(name))
        co_return actions->key(name);
    if (name == u"dictate")
        co_return co_await actions->dictate(name);
    if (name == u"cancel")
        co_return co_await actions->cancel(name);
    if (name == u"copy_last")
        co_return co_await actions->copyLast(name);
    if (name == u"take_notes")
        co_return co_await actions->takeNotes(name);
    if (name == u"stop_notes")
        co_return co_await actions->stopNotes(name);
    if (name == u"ask")
        co_return co_await actions->ask(text, name);
    // Search is the one name left after the check at the top. A name added to the list without a
    // branch of its own above would run as a search.
    co_return co_await actions->search(text, name);
}

bool SystemIntents::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The object is exported before the name is taken, so a client that sees the name appear can
    // call it straight away.
    if (!bus.registerObject(objectPath, this))
        return false;
    // An instance that is still quitting (a relaunch right after a quit) holds the name for a
    // moment: wait in the bus's queue for it, and the name passes to this one when it goes.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return false;
    // Being queued counts as success: the function returns true although another connection still
    // holds the name.
    if (reply.value() == QDBusConnectionInterface::ServiceQueued)
        qCInfo(lcAppIntents).noquote() << "system_actions_name_queued";
    return reply.value() != QDBusConnectionInterface::ServiceNotRegistered;
}

// Call this only from a slot that D-Bus is delivering, since message() and connection() refer to
// that call.
void SystemIntents::replyLater(const QString &name, const QString &text)
{
    // Tells Qt not to send the slot's own return value, which is why the slots can return an empty
    // string.
    setDelayedReply(true);
    // The call and its connection are copied now, because the context is gone by the time the
    // action ends.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // Handed to the lambda below as a parameter, like the rest: parameters are kept in the
    // coroutine, while captures would go with the temporary closure at the end of the statement.
    QPointer<SystemIntents> self(this);
    // The reply goes out when the action has run; other calls are served meanwhile.
    [](QPointer<SystemIntents> self, QString name, QString text, QDBusMessage call, QDBusConnection bus) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const AppIntentOutcome outcome = co_await self->run(name, text);
        // The two values stand for the slot's return value and its `message` output, in that
        // order.
        bus.send(call.createReply({outcome.code(), outcome.message().value_or(QString())}));
    }(self, name, text, call, bus);
}

// The output parameter stays unnamed and unset here and in the slots below, because the delayed
// reply carries the message.
QString SystemIntents::Dictate(QString &)
{
    replyLater(QStringLiteral("dictate"), {});
    return {};
}

QString SystemIntents::CancelDictation(QString &)
{
    replyLater(QStringLiteral("cancel"), {});
    return {};
}

QString SystemIntents::CopyLastTranscript(QString &)
{
    replyLater(QStringLiteral("copy_last"), {});
    return {};
}

QString SystemIntents::TakeMeetingNotes(QString &)
{
    replyLater(QStringLiteral("take_notes"), {});
    return {};
}

QString SystemIntents::StopMeetingNotes(QString &)
{
    replyLater(QStringLiteral("stop_notes"), {});
    return {};
}

QString SystemIntents::AskMeetings(const QString &question, QString &)
{
    replyLater(QStringLiteral("ask"), question);
    return {};
}

QString SystemIntents::SearchTranscripts(const QString &query, QString &)
{
    replyLater(QStringLiteral("search"), query);
    return {};
}

} // namespace qh::intents

namespace qh::intents {

QString SystemIntents::keyReply(const QString &action, QString &message)
{
    // Receives the full action name. A key "abc" pressed arrives as "abc-press", isn't in the list
    // and is refused with that longer name in the message.
    if (!m_actions || !keyActionNames().contains(action)) {
        message = tr("Unknown key “%1”.").arg(action);
        return QStringLiteral("blocked");
    }
    const AppIntentOutcome outcome = m_actions->key(action);
    message = outcome.message().value_or(QString());
    return outcome.code();
}

QString SystemIntents::PressKey(const QString &key, QString &message)
{
    // This key has a single action name without a suffix; the others become names such as
    // "dictation-press".
    if (key == u"meeting-notes")
        return keyReply(key, message);
    return keyReply(key + QStringLiteral("-press"), message);
}

QString SystemIntents::ReleaseKey(const QString &key, QString &message)
{
    // The meeting-notes shortcut acts once, on its press.
    if (key == u"meeting-notes") {
        // Answered without asking the actions, so a release reads as handled even if its press was
        // refused.
        message.clear();
        return QStringLiteral("key_handled");
    }
    return keyReply(key + QStringLiteral("-release"), message);
}

QString SystemIntents::TapKey(const QString &key, QString &message)
{
    if (key == u"meeting-notes")
        return keyReply(key, message);
    // A tap maps to the "-toggle" names, not to a press followed by a release.
    return keyReply(key + QStringLiteral("-toggle"), message);
}

} // namespace qh::intents

#include "moc_SystemIntents.cpp"
