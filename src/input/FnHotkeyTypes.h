#pragma once

#include <QDebug>
#include <QString>

#include <optional>

namespace qh {

enum class FnHotkeyFailureReason {
    EventTapUnavailable,
    SystemActionReadFailed,
    InvalidSystemPreference,
    JournalUnavailable,
    SystemActionWriteFailed,
    SystemActionRestoreFailed,
    LeaseOwnedByAnotherProcess,
    LeaseOwnerUnverifiable,
    SystemSettingsUnavailable,
};
QString fnFailureReasonName(FnHotkeyFailureReason reason); // "leaseOwnerUnverifiable"

struct FnHotkeyMonitoringStatus {
    enum class Kind {
        Failed,
        Inactive,
        PermissionRequired,
        SystemActionRequired,
        Preparing,
        Installing,
        Active,
        Recovering,
        Conflict,
    };
    Kind kind = Kind::Inactive;
    FnHotkeyFailureReason reason = FnHotkeyFailureReason::EventTapUnavailable; // only for Failed

    static FnHotkeyMonitoringStatus failed(FnHotkeyFailureReason r) { return {Kind::Failed, r}; }
    static FnHotkeyMonitoringStatus of(Kind k) { return {k, FnHotkeyFailureReason::EventTapUnavailable}; }

    bool operator==(const FnHotkeyMonitoringStatus &o) const
    {
        return kind == o.kind && (kind != Kind::Failed || reason == o.reason);
    }
    bool is(Kind k) const { return kind == k; }
    bool isFailed(FnHotkeyFailureReason r) const { return kind == Kind::Failed && reason == r; }
    // Statuses only the coordinator may report.
    bool isCoordinatorOnly() const
    {
        return kind == Kind::SystemActionRequired || kind == Kind::Preparing || kind == Kind::Conflict;
    }
    QString toString() const;
};
QDebug operator<<(QDebug debug, const FnHotkeyMonitoringStatus &status);

struct FnHotkeyInputEvent {
    enum class Kind { KeyDown, KeyUp, Chord };
    Kind kind = Kind::KeyDown;
    double time = 0; // seconds of the monotonic clock, read when the event was classified
    bool operator==(const FnHotkeyInputEvent &) const = default;
};

// One key event as the Fn classifier sees it. On X11 the Fn key is the key whose keysym is
// XF86Fn; the E key keeps its special treatment (swallowed while Fn is held).
struct FnHotkeyKeyEvent {
    enum class Type { FlagsChanged, KeyDown, KeyUp };
    enum class Key { Fn, E, Other };
    Type type = Type::KeyDown;
    Key key = Key::Other;
    bool fnFlag = false;            // FlagsChanged, KeyDown
    bool otherModifierDown = false; // FlagsChanged
    bool isAutorepeat = false;      // KeyDown
};

struct FnHotkeyClassification {
    bool suppress = false;
    std::optional<FnHotkeyInputEvent::Kind> event;
    bool operator==(const FnHotkeyClassification &) const = default;
};

// Classification state of one Fn listener installation (its own thread only).
struct FnHotkeyEventClassifier {
    bool fnIsDown = false;
    bool suppressedEIsDown = false;

    bool operator==(const FnHotkeyEventClassifier &) const = default;

    FnHotkeyClassification classify(const FnHotkeyKeyEvent &event);
};

} // namespace qh
