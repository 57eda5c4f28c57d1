/*
 * Sends short key sequences through the desktop's RemoteDesktop portal, in coroutines that wait
 * for the D-Bus answers. postPaste() and postReturn() hand a list of key events to post(), which
 * gets a session from startSession(), sends the events with notify(), then closes the session or
 * keeps it, depending on the portal's version. startSession() goes through request() for
 * CreateSession, SelectDevices and Start, in that order, since the later two need the handle the
 * first returns. The token counter, the known version and the kept session carry over from one
 * post to the next.
 */
#include "platform/portal/RemoteDesktopKeystrokes.h"

#include "platform/portal/GlobalShortcutsPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

#include <utility>

Q_LOGGING_CATEGORY(lcRemoteDesktop, "quillhaven.platform.portal.remotedesktop")

namespace qh {

namespace {

const QString portalRequest = QStringLiteral("org.freedesktop.portal.Request");
// A bit in the portal's device mask, used to ask for the keyboard and to test the answers: a mask
// of 3 contains it, a mask of 2 does not.
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;
// X keysyms.
constexpr int ControlL = 0xffe3, ShiftL = 0xffe1, Insert = 0xff63, Return = 0xff0d, LowerV = 0x0076;

// Catches one request's Response, wherever in the coroutine it arrives.
class ResponseCatcher final : public QObject {
    Q_OBJECT
public:
    // Empty until a Response has come; then the portal's result code, 0 for success, and its
    // result map.
    std::optional<std::pair<uint, QVariantMap>> answer;
    // Taking the raw message means Qt does not match the arguments to the slot, so their number is
    // checked here.
    Q_SLOT void take(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        // The first Response stands; a later one cannot change an answer the coroutine may already
        // be reading.
        if (answer || args.size() < 2)
            return;
        answer = std::pair(args.at(0).toUInt(), qdbus_cast<QVariantMap>(args.at(1)));
        // Emitted after the answer is stored, since the waiting coroutine reads it when it
        // resumes.
        Q_EMIT arrived();
    }
    Q_SIGNAL void arrived();
};

// Outside the coroutines: g++ 12 cannot keep an initializer list's array in a coroutine frame.
QList<std::pair<int, bool>> chordKeys(PasteChord chord)
{
    // In each chord the keys are released in the reverse order of pressing, so the modifiers are
    // held around the whole stroke of the main key.
    if (chord == PasteChord::ShiftInsert)
        return {{ShiftL, true}, {Insert, true}, {Insert, false}, {ShiftL, false}};
    if (chord == PasteChord::ControlShiftV)
        return {{ControlL, true}, {ShiftL, true}, {LowerV, true}, {LowerV, false}, {ShiftL, false}, {ControlL, false}};
    return {{ControlL, true}, {LowerV, true}, {LowerV, false}, {ControlL, false}};
}

QList<std::pair<int, bool>> returnKeys()
{
    return {{Return, true}, {Return, false}};
}

} // namespace

RemoteDesktopKeystrokes::RemoteDesktopKeystrokes(QDBusConnection bus, std::function<QString()> loadToken,
                                                 std::function<void(const QString &)> saveToken, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_loadToken(std::move(loadToken)), m_saveToken(std::move(saveToken))
{
}

// Blocks for up to two seconds. An error, a timeout or an empty reply counts as not offered.
bool RemoteDesktopKeystrokes::isOffered(const QDBusConnection &bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, GlobalShortcutsPortal::path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("AvailableDeviceTypes");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toUInt() & keyboardDevice;
}

// Makes one portal call and waits for its outcome, which comes as a Response signal and not in the
// method's reply. Gives the result map, or nullopt when the call fails, the user refuses or the
// wait runs out. The parameters are taken by value, because the coroutine still uses them after it
// has been suspended.
QCoro::Task<std::optional<QVariantMap>> RemoteDesktopKeystrokes::request(QString method, QList<QVariant> arguments,
                                                                         QVariantMap options)
{
    // A new number for each request gives it a path of its own, so a late Response to an earlier
    // request cannot reach this catcher.
    const QString token = QStringLiteral("quillhaven_rd_%1").arg(++m_tokens);
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    // The portal forms the request path from the caller's unique bus name, without the colon and
    // with dots as underscores: for :1.42 and token quillhaven_rd_3 the path ends in
    // 1_42/quillhaven_rd_3.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    ResponseCatcher catcher;
    // Connected before the call is sent, because the Response may arrive before the reply has been
    // handled.
    m_bus.connect(GlobalShortcutsPortal::service, path, portalRequest, QStringLiteral("Response"), &catcher,
                  SLOT(take(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, GlobalShortcutsPortal::path,
                                                       interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = co_await m_bus.asyncCall(call);
    // After an error reply no Response will follow, so waiting for one would only lose the minute.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcRemoteDesktop).noquote() << QStringLiteral("portal_call_failed method=%1 error=%2").arg(method, reply.errorName());
        co_return std::nullopt;
    }
    // The consent dialog waits for the user: a minute, then the paste is given up.
    if (!catcher.answer)
        co_await qCoro(&catcher, &ResponseCatcher::arrived, std::chrono::minutes(1));
    m_bus.disconnect(GlobalShortcutsPortal::service, path, portalRequest, QStringLiteral("Response"), &catcher,
                     SLOT(take(QDBusMessage)));
    // No answer within the minute is treated like a refusal.
    if (!catcher.answer || catcher.answer->first != 0) {
        qCInfo(lcRemoteDesktop).noquote() << QStringLiteral("portal_request_refused method=%1").arg(method);
        co_return std::nullopt;
    }
    co_return catcher.answer->second;
}

// Returns the handle of a started session with keyboard access, or nullopt. If a step after
// CreateSession fails, the session is closed here, so the caller has only a returned handle to
// close.
QCoro::Task<std::optional<QString>> RemoteDesktopKeystrokes::startSession()
{
    // Arguments made outside the co_await expressions: g++ 12 cannot keep an initializer list's
    // array in a coroutine frame.
    const QString createSession = QStringLiteral("CreateSession");
    const QString selectDevices = QStringLiteral("SelectDevices");
    const QString start = QStringLiteral("Start");
    QVariantMap sessionOptions;
    // Session and request tokens share one counter: the first run uses 1 for the session, then 2,
    // 3 and 4 for its three requests.
    sessionOptions.insert(QStringLiteral("session_handle_token"), QStringLiteral("quillhaven_rd_session_%1").arg(++m_tokens));
    const auto created = co_await request(createSession, QList<QVariant>(), sessionOptions);
    if (!created)
        co_return std::nullopt;
    const QString session = created->value(QStringLiteral("session_handle")).toString();
    // The handle arrives as a string, but the later calls take it as a D-Bus object path.
    const QDBusObjectPath sessionPath(session);
    QVariantMap devices{{QStringLiteral("types"), keyboardDevice}, {QStringLiteral("persist_mode"), persistUntilRevoked}};
    if (const QString restore = m_loadToken ? m_loadToken() : QString(); !restore.isEmpty())
        devices.insert(QStringLiteral("restore_token"), restore);
    QList<QVariant> selectArguments;
    selectArguments.append(QVariant::fromValue(sessionPath));
    const std::optional<QVariantMap> selected = co_await request(selectDevices, selectArguments, devices);
    std::optional<QVariantMap> started;
    // This appends to selectArguments itself, which is not used again afterwards.
    if (selected)
        started = co_await request(start, selectArguments << QVariant(QString()), QVariantMap());
    // A restore token is good for one use, so the one from this Start has to replace the stored
    // one.
    if (started && started->contains(QStringLiteral("restore_token")) && m_saveToken)
        m_saveToken(started->value(QStringLiteral("restore_token")).toString());
    // Start can succeed without granting the keyboard, so the devices in its answer decide.
    if (!started || !(started->value(QStringLiteral("devices")).toUInt() & keyboardDevice)) {
        closeSession(session);
        co_return std::nullopt;
    }
    co_return session;
}

// Sends the events one by one and waits for each reply, which keeps their order; the first error
// stops the rest.
QCoro::Task<bool> RemoteDesktopKeystrokes::notify(QString session, QList<std::pair<int, bool>> keys)
{
    const QDBusObjectPath sessionPath(session);
    // Not a structured binding: g++ 12 cannot keep one in a coroutine frame.
    const QString notifyKeysym = QStringLiteral("NotifyKeyboardKeysym");
    bool ok = true;
    for (qsizetype i = 0; i < keys.size() && ok; ++i) {
        const int keysym = keys.at(i).first;
        const bool pressed = keys.at(i).second;
        QDBusMessage message = QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, GlobalShortcutsPortal::path,
                                                              interface, notifyKeysym);
        // The integer types must match the method's D-Bus signature: the keysym goes out signed,
        // the state unsigned, 1 for pressed and 0 for released.
        message << QVariant::fromValue(sessionPath) << QVariantMap() << keysym << uint(pressed ? 1 : 0);
        const QDBusMessage reply = co_await m_bus.asyncCall(message);
        ok = reply.type() == QDBusMessage::ReplyMessage;
    }
    co_return ok;
}

void RemoteDesktopKeystrokes::closeSession(const QString &session)
{
    // No handle means no session, as in the destructor when none was kept.
    if (session.isEmpty())
        return;
    // Sent without waiting for the reply, so neither a paste nor the destructor is held up by the
    // portal.
    m_bus.call(QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, session,
                                              QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
               QDBus::NoBlock);
}

// Asks the portal until it answers, then keeps the version for the life of this object.
QCoro::Task<uint> RemoteDesktopKeystrokes::portalVersion()
{
    if (!m_version) {
        QDBusMessage get = QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, GlobalShortcutsPortal::path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << interface << QStringLiteral("version");
        const QDBusMessage reply = co_await m_bus.asyncCall(get, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            co_return 0u; // not known: asked again next time
        m_version = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toUInt();
        qCInfo(lcRemoteDesktop).noquote() << QStringLiteral("portal_version version=%1").arg(*m_version);
    }
    co_return *m_version;
}

QCoro::Task<bool> RemoteDesktopKeystrokes::post(QList<std::pair<int, bool>> keys)
{
    // Before version 2 a portal keeps no grant (no persist_mode, no restore token): every new
    // session would ask the user again, at every dictation. There the consented session is kept
    // for the next pastes; the desktop's indicator stays lit while it lasts.
    const uint version = co_await portalVersion();
    // An unknown version, 0, does not count as old: the session is then closed after the post.
    const bool keepSession = version == 1;
    if (keepSession && !m_keptSession.isEmpty()) {
        if (co_await notify(m_keptSession, keys))
            co_return true;
        // Closed by the user or the portal meanwhile: one new session, asking again.
        qCInfo(lcRemoteDesktop) << "kept_session_gone";
        // The handle is cleared before a new session is tried, so if that fails the next post does
        // not start with the dead one.
        closeSession(std::exchange(m_keptSession, QString()));
    }
    const std::optional<QString> session = co_await startSession();
    if (!session)
        co_return false;
    const bool ok = co_await notify(*session, keys);
    // Kept only once every key has been accepted; a session that failed is closed even on version
    // 1.
    if (keepSession && ok)
        m_keptSession = *session;
    else
        closeSession(*session); // at once: no indicator stays lit between dictations
    co_return ok;
}

RemoteDesktopKeystrokes::~RemoteDesktopKeystrokes()
{
    // Ends the session a version 1 portal may have left open for later pastes.
    closeSession(m_keptSession);
}

// Does no waiting: the default result is returned at once.
QCoro::Task<ModifierWait> RemoteDesktopKeystrokes::waitForModifierRelease()
{
    co_return ModifierWait{};
}

// The key code is ignored, because the chord is sent as keysyms.
QCoro::Task<bool> RemoteDesktopKeystrokes::postPaste(quint16, PasteChord chord)
{
    co_return co_await post(chordKeys(chord));
}

QCoro::Task<bool> RemoteDesktopKeystrokes::postReturn()
{
    co_return co_await post(returnKeys());
}

std::optional<PasteKeyResolution> RemoteDesktopKeystrokes::resolvePasteKey()
{
    // The 0 stands in the place of a key code, which postPaste() does not use.
    return PasteKeyResolution{0, QStringLiteral("remote_desktop"), false};
}

} // namespace qh

#include "RemoteDesktopKeystrokes.moc"

#include "moc_RemoteDesktopKeystrokes.cpp"
