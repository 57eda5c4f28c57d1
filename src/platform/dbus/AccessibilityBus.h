#pragma once

#include "ui/design/lists/PageMessageView.h"

#include <QDBusConnection>
#include <QObject>

#include <atomic>
#include <optional>

namespace qh::platform {

// Whether assistive technologies are switched on for the session: the IsEnabled property of
// org.a11y.Status on the accessibility bus launcher (org.a11y.Bus). None when the launcher does
// not answer.
std::optional<bool> accessibilityEnabled(const QDBusConnection &sessionBus = QDBusConnection::sessionBus());

// One boolean property of org.a11y.Status ("IsEnabled", "ScreenReaderEnabled"); none when the
// launcher does not answer.
std::optional<bool> accessibilityStatus(const QString &property,
                                        const QDBusConnection &sessionBus = QDBusConnection::sessionBus());
// Whether the session's toolkits expose themselves to assistive technologies: IsEnabled or
// ScreenReaderEnabled (a screen reader turned on in the desktop's settings sets only the latter).
// None when the launcher answers neither.
std::optional<bool> assistiveTechnologiesOn(const QDBusConnection &sessionBus = QDBusConnection::sessionBus());
// Sets org.a11y.Status IsEnabled; true when the launcher accepted it.
bool setAccessibilityEnabled(bool enabled, const QDBusConnection &sessionBus = QDBusConnection::sessionBus());

// The session's two switches kept from the launcher's own change signals, so that a use costs no
// call on the bus: each is asked once (at its first use, and again after the launcher went or our
// own setAccessibilityEnabled), then followed through the launcher's PropertiesChanged. Dictation
// asks at every read of another application's text, from any thread: each ask was two calls on
// the session bus, and a stalled launcher held it two seconds each time.
class AccessibilityStatusWatch final : public QObject {
    Q_OBJECT
public:
    // The process's one watch of the session bus, made at the first call on the application's
    // thread (where the bus delivers its signals) and kept with the application; none before.
    static AccessibilityStatusWatch *session();

    explicit AccessibilityStatusWatch(const QDBusConnection &sessionBus, QObject *parent = nullptr);
    ~AccessibilityStatusWatch() override;

    // As assistiveTechnologiesOn, from what the launcher last said; any thread.
    std::optional<bool> assistiveTechnologiesOn();
    // Forgets both switches: the next use asks the launcher.
    void forget();

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    std::optional<bool> known(const QString &property, std::atomic<int> &value);

    QDBusConnection m_bus;
    // -1 not known, 0 off, 1 on.
    std::atomic<int> m_enabled{-1};
    std::atomic<int> m_reader{-1};
    // A change that came while a use was asking wins over the answer the ask brings back.
    std::atomic<quint64> m_changes{0};
};

// assistiveTechnologiesOn through the session's watch once it is made; asked of the launcher before.
std::optional<bool> sessionAssistiveTechnologiesOn();

// The session's assistive technologies for requestAccessibilityAccess: on when IsEnabled or
// ScreenReaderEnabled is true (toolkits expose themselves for either); enabling sets only
// IsEnabled, since ScreenReaderEnabled claims a screen reader and may start one.
class SessionAccessibilityAccess final : public AccessibilityAccess {
public:
    explicit SessionAccessibilityAccess(const QDBusConnection &sessionBus = QDBusConnection::sessionBus(),
                                        std::function<bool()> openSettings = nullptr);
    std::optional<bool> isEnabled() override;
    bool enable() override;
    bool openSettings() override;

private:
    QDBusConnection m_bus;
    std::function<bool()> m_openSettings;
};

} // namespace qh::platform
