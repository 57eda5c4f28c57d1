#pragma once

#include "insertion/accessibility/AXTypes.h"
#include "insertion/context/ContinuityRules.h"
#include "insertion/context/Destination.h"
#include "insertion/paste/PasteChord.h"
#include "insertion/target/DictationTarget.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a delivery of text gives back: plain values, free of the paste engine's coroutines and
// of keystroke posting, for whoever reads the outcome.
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
    // Text of a delivery that stopped part-way and was not delivered. The engine leaves it on the
    // clipboard itself and says so in `undeliveredCopied`; only when that failed does the caller
    // offer it to the user.
    std::optional<QString> undeliveredText;
    bool undeliveredCopied = false;
    // Some of it went in before the stop: the reason a caller's own copy of the rest reports.
    bool partlyDelivered = false;
    // The keys that paste in the target: what the card of a copied outcome tells the user to press.
    PasteChord pasteChord = PasteChord::ControlV;

    bool operator==(const InsertionResult &o) const
    {
        return kind == o.kind && route == o.route && reason == o.reason;
    }

    // "confirmed_insertion", "paste_command_posted", "copied_to_clipboard".
    static QString kindCode(Kind kind);
    static std::optional<Kind> kindFromCode(const QString &code);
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

} // namespace qh
