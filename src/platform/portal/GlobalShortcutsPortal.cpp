/*
 * Runs a chain of asynchronous portal calls: register the application, create a session, list its
 * shortcuts, and bind them if one of ours is not listed. Each call after the registration goes
 * through request(), which files a handler under the request's object path; onResponse() runs it,
 * and the handler starts the next step. A generation counter, raised by start() and lose(), makes
 * late replies from an earlier round harmless. Once a session handle is known, the portal's
 * signals are filtered by it and passed on as Qt signals, which feedExternalKeys() turns into key
 * presses and releases.
 */
#include "platform/portal/GlobalShortcutsPortal.h"

#include "input/ExternalKeyTriggers.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPortalShortcuts, "quillhaven.platform.portal.shortcuts")

namespace qh {

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    // Both operators must go through the fields in this same order, id and then properties, or the
    // two sides of the bus disagree on the structure.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

QList<PortalShortcut> shortcutsOf(const QVariant &value)
{
    QList<PortalShortcut> list;
    // A list nested in a results map arrives as a still packed QDBusArgument and has to be
    // unpacked here; a value that is neither that nor a ready list gives an empty list.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        qvariant_cast<QDBusArgument>(value) >> list;
    else
        list = value.value<QList<PortalShortcut>>();
    return list;
}

} // namespace

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection bus, QString appId, QList<PortalShortcut> shortcuts, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_appId(std::move(appId))
    , m_shortcuts(std::move(shortcuts))
    , m_watcher(new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Qt can only marshal types registered with its D-Bus type system; without these two lines
    // BindShortcuts could not send m_shortcuts.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // A portal that appears has only a new owner and gets start(); one that vanishes has only an
    // old owner and gets lose(). If the name passes straight from one owner to another, both run,
    // the loss first.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
        if (!oldOwner.isEmpty())
            lose();
        if (!newOwner.isEmpty())
            start();
    });
    // Connected once for the object's life, not for each session: the slots compare the session
    // handle themselves.
    m_bus.connect(service, path, interface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    m_bus.connect(service, path, interface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
    m_bus.connect(service, path, interface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(onShortcutsChanged(QDBusMessage)));
}

GlobalShortcutsPortal::~GlobalShortcutsPortal() = default;

void GlobalShortcutsPortal::start()
{
    // Replies to calls made before this point now carry an old generation and are ignored. With no
    // portal on the bus nothing more happens until the watcher calls start() again.
    ++m_generation;
    m_session.clear();
    m_pending.clear();
    if (!m_bus.interface() || !m_bus.interface()->isServiceRegistered(service))
        return;
    // A host application tells the portal who it is; a portal without the registry (before 1.19)
    // goes by the process's desktop entry and answers this with an error, which is fine.
    QDBusMessage registration = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                               QStringLiteral("Register"));
    registration << m_appId << QVariantMap();
    // Asynchronous: the portal may be slow to start, and the session waits for the answer.
    auto *registered = new QDBusPendingCallWatcher(m_bus.asyncCall(registration, 2000), this);
    const quint64 generation = m_generation;
    // The watcher finishes on an answer, an error or the 2000 ms timeout alike, and the session is
    // created in each case, unless a newer start() or a loss came in between.
    connect(registered, &QDBusPendingCallWatcher::finished, this, [this, registered, generation] {
        registered->deleteLater();
        if (generation == m_generation)
            createSession();
    });
}

void GlobalShortcutsPortal::createSession()
{
    // Session and request tokens draw on one counter that is not reset, so none repeats after a
    // portal restart. In a first round the session takes quillhaven_session_1, its request
    // quillhaven_2 and the listing quillhaven_3.
    const QString token = QStringLiteral("quillhaven_session_%1").arg(++m_tokens);
    request(QStringLiteral("CreateSession"), {}, QVariantMap{{QStringLiteral("session_handle_token"), token}},
            [this](uint response, const QVariantMap &results) {
                if (response != 0) {
                    qCWarning(lcPortalShortcuts).noquote() << QStringLiteral("create_session_refused response=%1").arg(response);
                    return;
                }
                m_session = results.value(QStringLiteral("session_handle")).toString();
                listShortcuts();
            });
}

void GlobalShortcutsPortal::request(const QString &method, QList<QVariant> arguments, QVariantMap options, Handler handler)
{
    const QString token = QStringLiteral("quillhaven_%1").arg(++m_tokens);
    options.insert(QStringLiteral("handle_token"), token);
    // The options go last, after the method's own arguments, so callers hand them over separately
    // and the token can still be added.
    arguments.append(options);
    // The request's path is known before the call, so its response cannot be missed.
    QString sender = m_bus.baseService().mid(1);
    // A unique name of ":1.42" becomes "1_42", so the path ends in request/1_42/quillhaven_2.
    sender.replace(u'.', u'_');
    const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(service, expected, requestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    m_pending.insert(expected, std::move(handler));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const quint64 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, expected, generation] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (generation != m_generation)
            return;
        if (reply.isError()) {
            qCWarning(lcPortalShortcuts).noquote() << QStringLiteral("portal_call_failed error=%1").arg(reply.error().name());
            // The handler is dropped without being called, so the chain stops at this step until
            // the next start().
            m_pending.remove(expected);
            return;
        }
        // An older portal may answer on a path of its own choosing.
        const QString actual = reply.value().path();
        // If the response has already come, its handler is gone from m_pending and there is
        // nothing to move.
        if (actual != expected && m_pending.contains(expected)) {
            m_bus.connect(service, actual, requestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
            m_pending.insert(actual, m_pending.take(expected));
        }
    });
}

void GlobalShortcutsPortal::onResponse(const QDBusMessage &message)
{
    // Taken out before it runs, so a handler is called at most once and may itself file the next
    // request. A path unknown by now, such as one cleared by lose(), gives an empty handler.
    const auto handler = m_pending.take(message.path());
    m_bus.disconnect(service, message.path(), requestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    const QList<QVariant> args = message.arguments();
    if (!handler || args.size() < 2)
        return;
    handler(args.at(0).toUInt(), qdbus_cast<QVariantMap>(args.at(1)));
}

void GlobalShortcutsPortal::listShortcuts()
{
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session))}, {},
            [this](uint response, const QVariantMap &results) {
                const QList<PortalShortcut> listed = response == 0 ? shortcutsOf(results.value(QStringLiteral("shortcuts")))
                                                                   : QList<PortalShortcut>();
                // Only ids are compared, so a new description or preferred trigger alone does not
                // bind again. With two of our three listed, the whole list of three is bound. A
                // refused listing counts as an empty one.
                bool all = !m_shortcuts.isEmpty();
                for (const PortalShortcut &ours : std::as_const(m_shortcuts))
                    all = all && std::any_of(listed.begin(), listed.end(), [&](const PortalShortcut &s) { return s.id == ours.id; });
                if (all)
                    takeShortcuts(results.value(QStringLiteral("shortcuts")));
                else
                    bindShortcuts();
            });
}

void GlobalShortcutsPortal::bindShortcuts()
{
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(m_shortcuts), QString()}, {},
            [this](uint response, const QVariantMap &results) {
                if (response != 0) {
                    // The user closed the dialog: no key is claimed as working.
                    qCInfo(lcPortalShortcuts).noquote() << QStringLiteral("bind_refused response=%1").arg(response);
                    setBound(false);
                    return;
                }
                takeShortcuts(results.value(QStringLiteral("shortcuts")));
            });
}

void GlobalShortcutsPortal::takeShortcuts(const QVariant &listed)
{
    QHash<QString, QString> triggers;
    for (const PortalShortcut &s : shortcutsOf(listed))
        triggers.insert(s.id, s.properties.value(QStringLiteral("trigger_description")).toString());
    // Compared before the map is replaced, and the signals go out after, so a slot that calls
    // trigger() already sees the new text. An empty list means unbound.
    const bool changed = triggers != m_triggers;
    m_triggers = triggers;
    setBound(!m_triggers.isEmpty());
    if (changed)
        Q_EMIT triggersChanged();
}

void GlobalShortcutsPortal::setBound(bool bound)
{
    if (bound == m_bound)
        return;
    m_bound = bound;
    Q_EMIT boundChanged(bound);
}

void GlobalShortcutsPortal::lose()
{
    ++m_generation;
    m_session.clear();
    m_pending.clear();
    // Listeners of sessionLost already find isBound() false. The triggers are kept, so
    // triggersChanged stays quiet if the same ones come back.
    setBound(false);
    Q_EMIT sessionLost();
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // The size is checked first because at(1) needs two arguments. An empty handle means no
    // session yet, and signals for another session are ignored.
    if (args.size() >= 2 && !m_session.isEmpty() && qvariant_cast<QDBusObjectPath>(args.at(0)).path() == m_session)
        Q_EMIT activated(args.at(1).toString());
}

void GlobalShortcutsPortal::onDeactivated(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() >= 2 && !m_session.isEmpty() && qvariant_cast<QDBusObjectPath>(args.at(0)).path() == m_session)
        Q_EMIT deactivated(args.at(1).toString());
}

void GlobalShortcutsPortal::onShortcutsChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() >= 2 && !m_session.isEmpty() && qvariant_cast<QDBusObjectPath>(args.at(0)).path() == m_session)
        takeShortcuts(args.at(1));
}

QList<PortalShortcut> quillhavenPortalShortcuts()
{
    // The id is the external trigger's code, which feedExternalKeys() maps back when the portal
    // reports a key.
    const auto shortcut = [](ExternalTrigger trigger, const QString &description, const QString &preferred) {
        return PortalShortcut{externalTriggerCode(trigger),
                              {{QStringLiteral("description"), description},
                               {QStringLiteral("preferred_trigger"), preferred}}};
    };
    return {
        shortcut(ExternalTrigger::Dictation, QObject::tr("Dictate (hold to talk, tap to start and stop)"), QStringLiteral("CTRL+ALT+D")),
        shortcut(ExternalTrigger::Scratchpad, QObject::tr("Open the scratchpad"), QStringLiteral("CTRL+ALT+N")),
        shortcut(ExternalTrigger::MeetingNotes, QObject::tr("Start or stop meeting notes"), QStringLiteral("CTRL+ALT+M")),
    };
}

void feedExternalKeys(GlobalShortcutsPortal &portal, ExternalKeyTriggers &keys)
{
    const auto triggerOf = [](const QString &id) -> std::optional<ExternalTrigger> {
        // A trigger offered to the portal must be in this list too, or its presses and releases
        // are dropped like those of an unknown id.
        for (ExternalTrigger t : {ExternalTrigger::Dictation, ExternalTrigger::Scratchpad, ExternalTrigger::MeetingNotes})
            if (externalTriggerCode(t) == id)
                return t;
        return std::nullopt;
    };
    // With keys as the context object the connection ends when keys is destroyed, so the captured
    // reference is not used after that. The lookup is captured by copy because it outlives this
    // function.
    QObject::connect(&portal, &GlobalShortcutsPortal::activated, &keys, [&keys, triggerOf](const QString &id) {
        if (const auto t = triggerOf(id))
            keys.press(*t, ExternalKeySource::Portal);
    });
    QObject::connect(&portal, &GlobalShortcutsPortal::deactivated, &keys, [&keys, triggerOf](const QString &id) {
        if (const auto t = triggerOf(id))
            keys.release(*t, ExternalKeySource::Portal);
    });
    // After a loss the session handle is empty and a late Deactivated would be ignored, so held
    // keys have to be released here.
    QObject::connect(&portal, &GlobalShortcutsPortal::sessionLost, &keys,
                     [&keys] { keys.releaseAll(ExternalKeySource::Portal); });
}

} // namespace qh

#include "moc_GlobalShortcutsPortal.cpp"
