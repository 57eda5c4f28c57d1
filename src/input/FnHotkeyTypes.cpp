#include "input/FnHotkeyTypes.h"

namespace qh {

QString fnFailureReasonName(FnHotkeyFailureReason reason)
{
    switch (reason) {
    case FnHotkeyFailureReason::EventTapUnavailable: return QStringLiteral("eventTapUnavailable");
    case FnHotkeyFailureReason::SystemActionReadFailed: return QStringLiteral("systemActionReadFailed");
    case FnHotkeyFailureReason::InvalidSystemPreference: return QStringLiteral("invalidSystemPreference");
    case FnHotkeyFailureReason::JournalUnavailable: return QStringLiteral("journalUnavailable");
    case FnHotkeyFailureReason::SystemActionWriteFailed: return QStringLiteral("systemActionWriteFailed");
    case FnHotkeyFailureReason::SystemActionRestoreFailed: return QStringLiteral("systemActionRestoreFailed");
    case FnHotkeyFailureReason::LeaseOwnedByAnotherProcess: return QStringLiteral("leaseOwnedByAnotherProcess");
    case FnHotkeyFailureReason::LeaseOwnerUnverifiable: return QStringLiteral("leaseOwnerUnverifiable");
    case FnHotkeyFailureReason::SystemSettingsUnavailable: return QStringLiteral("systemSettingsUnavailable");
    }
    return {};
}

QString FnHotkeyMonitoringStatus::toString() const
{
    switch (kind) {
    case Kind::Failed: return QStringLiteral("failed(%1)").arg(fnFailureReasonName(reason));
    case Kind::Inactive: return QStringLiteral("inactive");
    case Kind::PermissionRequired: return QStringLiteral("permissionRequired");
    case Kind::SystemActionRequired: return QStringLiteral("systemActionRequired");
    case Kind::Preparing: return QStringLiteral("preparing");
    case Kind::Installing: return QStringLiteral("installing");
    case Kind::Active: return QStringLiteral("active");
    case Kind::Recovering: return QStringLiteral("recovering");
    case Kind::Conflict: return QStringLiteral("conflict");
    }
    return {};
}

QDebug operator<<(QDebug debug, const FnHotkeyMonitoringStatus &status)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << status.toString();
    return debug;
}

FnHotkeyClassification FnHotkeyEventClassifier::classify(const FnHotkeyKeyEvent &e)
{
    using K = FnHotkeyInputEvent::Kind;
    const bool fnHeld = e.fnFlag || fnIsDown;
    switch (e.type) {
    case FnHotkeyKeyEvent::Type::FlagsChanged:
        if (e.key == FnHotkeyKeyEvent::Key::Fn) {
            if (e.fnFlag == fnIsDown)
                return {true, std::nullopt};
            if (e.fnFlag) {
                fnIsDown = true;
                return {true, e.otherModifierDown ? K::Chord : K::KeyDown};
            }
            fnIsDown = false;
            return {true, K::KeyUp};
        }
        if (fnHeld)
            return {false, K::Chord};
        return {};
    case FnHotkeyKeyEvent::Type::KeyDown:
        if (!fnHeld)
            return {};
        if (e.key == FnHotkeyKeyEvent::Key::E) {
            suppressedEIsDown = true;
            return {true, e.isAutorepeat ? std::nullopt : std::optional<K>(K::Chord)};
        }
        return {false, e.isAutorepeat ? std::nullopt : std::optional<K>(K::Chord)};
    case FnHotkeyKeyEvent::Type::KeyUp:
        if (e.key == FnHotkeyKeyEvent::Key::E && suppressedEIsDown) {
            suppressedEIsDown = false;
            return {true, std::nullopt};
        }
        return {};
    }
    return {};
}

} // namespace qh
