#pragma once

#include "insertion/paste/KeystrokePosting.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

namespace qh {

// The paste chord through the RemoteDesktop portal's NotifyKeyboardKeysym (GNOME, KDE Plasma),
// where no virtual keyboard is offered to clients. The user consents once: the portal's restore
// token is kept (`loadToken`/`saveToken`) and later sessions start without a dialog. A session
// lives only for one post, so the desktop's "remote control" indicator is not left lit between
// dictations (a portal older than version 2 of the interface remembers no consent: there the
// consented session is kept for the run instead). Keysyms, not key codes: the chord means Ctrl+V whatever the layout. Main thread.
class RemoteDesktopKeystrokes final : public QObject, public KeystrokePosting {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteDesktopKeystrokes)
public:
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

    RemoteDesktopKeystrokes(QDBusConnection bus, std::function<QString()> loadToken,
                            std::function<void(const QString &)> saveToken, QObject *parent = nullptr);
    ~RemoteDesktopKeystrokes() override;

    // Whether the desktop's portal offers keyboard control.
    static bool isOffered(const QDBusConnection &bus);

    QCoro::Task<ModifierWait> waitForModifierRelease() override;
    QCoro::Task<bool> postPaste(quint16 keyCode, PasteChord chord) override;
    QCoro::Task<bool> postReturn() override;
    std::optional<PasteKeyResolution> resolvePasteKey() override;

private:
    // One (keysym, pressed) after another in a session of its own, then the session is closed
    // (kept instead on a portal that cannot remember the user's consent).
    QCoro::Task<bool> post(QList<std::pair<int, bool>> keys);
    QCoro::Task<std::optional<QString>> startSession();
    QCoro::Task<bool> notify(QString session, QList<std::pair<int, bool>> keys);
    void closeSession(const QString &session);
    QCoro::Task<uint> portalVersion();
    QCoro::Task<std::optional<QVariantMap>> request(QString method, QList<QVariant> arguments, QVariantMap options);

    QDBusConnection m_bus;
    std::function<QString()> m_loadToken;
    std::function<void(const QString &)> m_saveToken;
    int m_tokens = 0;
    std::optional<uint> m_version;
    QString m_keptSession;
};

} // namespace qh
