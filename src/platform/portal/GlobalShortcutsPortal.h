#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QDBusArgument;
class QDBusMessage;
class QDBusServiceWatcher;

namespace qh {

// One shortcut of ours as the GlobalShortcuts portal takes it: "id", its description and the
// trigger we suggest (the user chooses the real one in the desktop's dialog).
struct PortalShortcut {
    QString id;
    QVariantMap properties; // "description", "preferred_trigger", "trigger_description"
    bool operator==(const PortalShortcut &) const = default;
};
// On the bus as (sa{sv}).
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

// The desktop's GlobalShortcuts portal (KDE Plasma, GNOME 48 and later, Hyprland): our shortcuts
// bound in a session of the portal, whose presses (Activated) and releases (Deactivated) arrive
// wherever the focus is. The shortcuts already bound are listed first, so the user is asked only
// once, not at every start. When the portal goes away (it restarted) every held key is let go
// (sessionLost) and the session is made again once it is back. Main thread.
class GlobalShortcutsPortal final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlobalShortcutsPortal)
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // `appId`: our desktop entry's id, registered with the host registry where the portal has one
    // (host applications have no sandbox to tell it).
    GlobalShortcutsPortal(QDBusConnection bus, QString appId, QList<PortalShortcut> shortcuts, QObject *parent = nullptr);
    ~GlobalShortcutsPortal() override;

    void start();
    bool isBound() const { return m_bound; }
    // The trigger the user chose for a shortcut, as the desktop describes it ("Ctrl+Alt+D").
    QString trigger(const QString &id) const { return m_triggers.value(id); }

Q_SIGNALS:
    void activated(const QString &id);
    void deactivated(const QString &id);
    void boundChanged(bool bound);
    void triggersChanged();
    void sessionLost();

private:
    using Handler = std::function<void(uint response, const QVariantMap &results)>;
    void request(const QString &method, QList<QVariant> arguments, QVariantMap options, Handler handler);
    void createSession();
    void listShortcuts();
    void bindShortcuts();
    void takeShortcuts(const QVariant &listed);
    void setBound(bool bound);
    void lose();
    Q_SLOT void onResponse(const QDBusMessage &message);
    Q_SLOT void onActivated(const QDBusMessage &message);
    Q_SLOT void onDeactivated(const QDBusMessage &message);
    Q_SLOT void onShortcutsChanged(const QDBusMessage &message);

    QDBusConnection m_bus;
    QString m_appId;
    QList<PortalShortcut> m_shortcuts;
    QDBusServiceWatcher *m_watcher;
    QString m_session;
    bool m_bound = false;
    QHash<QString, QString> m_triggers;
    QHash<QString, Handler> m_pending; // request path → what its response does
    int m_tokens = 0;
    quint64 m_generation = 0;
};

class ExternalKeyTriggers;

// Our three shortcuts as the portal lists them, named by their external key codes ("dictation",
// "scratchpad", "meeting-notes").
QList<PortalShortcut> quillhavenPortalShortcuts();

// Hands the portal's presses and releases to the external keys (as from the portal, so repeats
// are dropped there), and lets go of every key the portal held when it goes away.
void feedExternalKeys(GlobalShortcutsPortal &portal, ExternalKeyTriggers &keys);

} // namespace qh

Q_DECLARE_METATYPE(qh::PortalShortcut)
