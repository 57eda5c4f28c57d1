#pragma once

#include "insertion/accessibility/AXTypes.h"
#include "insertion/context/ContinuityRules.h"
#include "insertion/context/Destination.h"
#include "insertion/paste/KeystrokePosting.h"
#include "insertion/target/DictationTarget.h"

#include "core/Clock.h"

#include <qcoro/qcorotask.h>

#include <variant>

namespace qh {

// How a dictation's text was delivered.
class InsertionResult {
public:
    enum class Kind { ConfirmedInsertion, PasteCommandPosted, CopiedToClipboard };
    enum class Route { CommandV, MenuPaste, Clipboard };
    enum class FallbackReason {
        PostEventUnavailable,
        NoFrontmostApp,
        AppFrontmost,
        TargetChanged,
        StrongFocusChanged,
        PasteboardWriteFailed,
        CommandVPostFailed,
        PasteKeyUnavailable,
        PasteNotConsumed,
        SecureInputActive,
        SecureFieldNotPasted,
        PartialPaste,
        // The terminal pastes only the PRIMARY selection, which this desktop does not let us set.
        SelectionUnavailable,
    };

    InsertionResult() = default;
    static InsertionResult confirmed(Route route) { return {Kind::ConfirmedInsertion, route, std::nullopt}; }
    static InsertionResult posted(Route route) { return {Kind::PasteCommandPosted, route, std::nullopt}; }
    static InsertionResult copied(FallbackReason reason) { return {Kind::CopiedToClipboard, Route::Clipboard, reason}; }

    Kind kind = Kind::PasteCommandPosted;
    Route route = Route::CommandV;
    std::optional<FallbackReason> reason;
    // Text of a delivery that stopped part-way and was not delivered; the user's own clipboard
    // was given back, so the caller offers this text to the user.
    std::optional<QString> undeliveredText;

    bool operator==(const InsertionResult &o) const
    {
        return kind == o.kind && route == o.route && reason == o.reason;
    }

    static QString routeCode(Route route);
    static std::optional<Route> routeFromCode(const QString &code);
    static QString reasonCode(FallbackReason reason);
    static std::optional<FallbackReason> reasonFromCode(const QString &code);
    QString logDescription() const;

private:
    InsertionResult(Kind k, Route r, std::optional<FallbackReason> f) : kind(k), route(r), reason(f) {}
};

enum class DeliveryVerification { Inserted, Likely, NotConsumed, Unknown };
QString deliveryVerificationCode(DeliveryVerification v);
std::optional<DeliveryVerification> deliveryVerificationFromCode(const QString &code);

struct PasteReceipt {
    TargetApplication application;
    FocusedField field;
    Destination destination;
    QString pastedText;
    TextMetrics baseline;
    std::optional<TextMetrics> landed;
    std::optional<Seam> seam;
    bool operator==(const PasteReceipt &) const = default;
};

struct InsertionProgress {
    enum class Kind { PasteCommandPosted, PasteLanded };
    Kind kind = Kind::PasteCommandPosted;
    InsertionResult::Route route = InsertionResult::Route::CommandV;
    std::optional<PasteReceipt> receipt;
    bool operator==(const InsertionProgress &) const = default;
};

struct InsertionAttempt {
    std::optional<InsertionResult> result;
    std::optional<TargetApplication> targetApplication;
    std::optional<TargetApplication> frontmostApplication;
    std::optional<QString> targetCategory;
    std::optional<bool> reactivatedTarget;
    std::optional<FocusIdentity::Match> focusMatch;
    std::optional<AXError> focusReadError;
    bool postEventRequested = false;
    std::optional<PasteKeyResolution> pasteKey;
    std::optional<ModifierWait> modifierWait;
    std::optional<QString> backup;
    bool richText = false;
    QStringList continuityRules;
    std::optional<bool> commandVPosted;
    std::optional<DeliveryVerification> verification;
    std::optional<MenuPasteResult> menuPaste;
    std::optional<int> readsBeforePost;
    std::optional<int> readsAfterPost;
    std::optional<int> chunkCount;
    // The chord the target pastes with, once known: what the user presses for a copied text.
    std::optional<PasteChord> chord;
};

struct InsertionTiming {
    double revalidationTimeout = 0.15; // seconds, accessibility time-out
    Duration activationTimeout = std::chrono::milliseconds(300);
    Duration verificationWindow = std::chrono::milliseconds(400);
    Duration verificationPollInterval = std::chrono::milliseconds(30);
    double verificationReadTimeout = 0.05; // seconds
    Duration receiptSettle = std::chrono::milliseconds(150);
    double menuPressTimeout = 0.1; // seconds
    Duration chunkGap = std::chrono::milliseconds(40);
    Duration chunkReadTimeout = std::chrono::seconds(1);
    bool operator==(const InsertionTiming &) const = default;
};

// The paste engine's access to the window system.
class InsertionWorkspace {
public:
    virtual ~InsertionWorkspace() = default;
    // The application in front with its process; may wait on other programs to learn it.
    virtual std::optional<TargetApplication> frontmostApplication() = 0;
    // What the window system tells at once, without a lookup that may wait on other programs.
    virtual std::optional<TargetApplication> frontmostApplicationAtOnce() { return frontmostApplication(); }
    // The whole answer without holding the caller's thread while other programs answer.
    virtual QCoro::Task<std::optional<TargetApplication>> lookUpFrontmostApplication()
    {
        co_return frontmostApplication();
    }
    // Asks the application to come to the front; true when it is frontmost within the time-out.
    virtual QCoro::Task<bool> activate(qint32 processIdentifier, Duration timeout) = 0;
};

// What the session lets us do: read other applications (AT-SPI enabled) and post keys (XTest).
class InputPermissionProviding {
public:
    virtual ~InputPermissionProviding() = default;
    virtual bool accessibilityTrusted() = 0;
    virtual bool postEventTrusted() = 0;
    virtual void requestPostEventAccess() = 0;
};

} // namespace qh
