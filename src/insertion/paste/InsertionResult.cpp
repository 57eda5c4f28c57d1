/*
 * Translates the outcome enums to fixed text codes and back, and builds a short log text from
 * them. One constexpr table per enum serves both directions, so a code that is written out reads
 * back as the same value. The public functions only choose a table; two templates do the linear
 * search.
 */
#include "insertion/paste/InsertionResult.h"

#include <utility>

namespace qh {

namespace {
using Reason = InsertionResult::FallbackReason;
// An enumerator without a row here still compiles, but its code is a null string and no code leads
// back to it.
constexpr std::pair<Reason, const char *> kReasons[] = {
    {Reason::PostEventUnavailable, "post_event_unavailable"},
    {Reason::NoFrontmostApp, "no_frontmost_app"},
    {Reason::AppFrontmost, "app_frontmost"},
    {Reason::TargetChanged, "target_changed"},
    {Reason::StrongFocusChanged, "strong_focus_changed"},
    {Reason::PasteboardWriteFailed, "pasteboard_write_failed"},
    {Reason::CommandVPostFailed, "command_v_post_failed"},
    {Reason::PasteKeyUnavailable, "paste_key_unavailable"},
    {Reason::PasteNotConsumed, "paste_not_consumed"},
    {Reason::SecureInputActive, "secure_input_active"},
    {Reason::SecureFieldNotPasted, "secure_field_not_pasted"},
    {Reason::PartialPaste, "partial_paste"},
    {Reason::SelectionUnavailable, "selection_unavailable"},
};
using Kind = InsertionResult::Kind;
constexpr std::pair<Kind, const char *> kKinds[] = {
    {Kind::ConfirmedInsertion, "confirmed_insertion"},
    {Kind::PasteCommandPosted, "paste_command_posted"},
    {Kind::CopiedToClipboard, "copied_to_clipboard"},
};
using Route = InsertionResult::Route;
constexpr std::pair<Route, const char *> kRoutes[] = {
    {Route::CommandV, "cmd_v"},
    {Route::MenuPaste, "menu_paste"},
    {Route::Clipboard, "clipboard"},
};
// These codes are camel case where they have two words, unlike the underscored ones above.
constexpr std::pair<DeliveryVerification, const char *> kVerifications[] = {
    {DeliveryVerification::Inserted, "inserted"},
    {DeliveryVerification::Likely, "likely"},
    {DeliveryVerification::NotConsumed, "notConsumed"},
    {DeliveryVerification::Unknown, "unknown"},
};

// Taking the array by reference lets N be deduced, so tables of different lengths share one
// search.
template<typename E, std::size_t N>
QString codeOf(const std::pair<E, const char *> (&table)[N], E value)
{
    for (const auto &[v, c] : table)
        if (v == value)
            return QString::fromLatin1(c);
    return QString();
}

template<typename E, std::size_t N>
std::optional<E> valueOf(const std::pair<E, const char *> (&table)[N], const QString &code)
{
    // The comparison is exact and case-sensitive: "cmd_v" gives Route::CommandV, "CMD_V" gives
    // nullopt.
    for (const auto &[v, c] : table)
        if (code == QLatin1String(c))
            return v;
    return std::nullopt;
}
} // namespace

QString InsertionResult::kindCode(Kind kind) { return codeOf(kKinds, kind); }
std::optional<InsertionResult::Kind> InsertionResult::kindFromCode(const QString &code) { return valueOf(kKinds, code); }
QString InsertionResult::routeCode(Route route) { return codeOf(kRoutes, route); }
std::optional<InsertionResult::Route> InsertionResult::routeFromCode(const QString &code) { return valueOf(kRoutes, code); }
QString InsertionResult::reasonCode(FallbackReason reason) { return codeOf(kReasons, reason); }
std::optional<InsertionResult::FallbackReason> InsertionResult::reasonFromCode(const QString &code)
{
    return valueOf(kReasons, code);
}
QString deliveryVerificationCode(DeliveryVerification v) { return codeOf(kVerifications, v); }
std::optional<DeliveryVerification> deliveryVerificationFromCode(const QString &code)
{
    return valueOf(kVerifications, code);
}

QString InsertionResult::logDescription() const
{
    switch (kind) {
    case Kind::ConfirmedInsertion: return QStringLiteral("confirmed route=") + routeCode(route);
    case Kind::PasteCommandPosted: return QStringLiteral("posted route=") + routeCode(route);
    case Kind::CopiedToClipboard:
        // The reason is a public optional that can be empty, so it is tested before it is read;
        // TargetChanged gives "copied reason=target_changed".
        return QStringLiteral("copied reason=") + (reason ? reasonCode(*reason) : QStringLiteral("none"));
    }
    // Reached only when kind holds none of its enumerators; with no default label, compilers can
    // warn about an unhandled new Kind.
    return QString();
}

} // namespace qh
