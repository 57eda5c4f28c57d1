#include "insertion/paste/InsertionTypes.h"

#include <array>

namespace qh {

namespace {
using Reason = InsertionResult::FallbackReason;
constexpr std::array<std::pair<Reason, const char *>, 13> kReasons{{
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
}};
using Route = InsertionResult::Route;
constexpr std::array<std::pair<Route, const char *>, 3> kRoutes{{
    {Route::CommandV, "cmd_v"},
    {Route::MenuPaste, "menu_paste"},
    {Route::Clipboard, "clipboard"},
}};
constexpr std::array<std::pair<DeliveryVerification, const char *>, 4> kVerifications{{
    {DeliveryVerification::Inserted, "inserted"},
    {DeliveryVerification::Likely, "likely"},
    {DeliveryVerification::NotConsumed, "notConsumed"},
    {DeliveryVerification::Unknown, "unknown"},
}};

template<typename E, std::size_t N>
QString codeOf(const std::array<std::pair<E, const char *>, N> &table, E value)
{
    for (const auto &[v, c] : table)
        if (v == value)
            return QString::fromLatin1(c);
    return QString();
}

template<typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char *>, N> &table, const QString &code)
{
    for (const auto &[v, c] : table)
        if (code == QLatin1String(c))
            return v;
    return std::nullopt;
}
} // namespace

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
        return QStringLiteral("copied reason=") + (reason ? reasonCode(*reason) : QStringLiteral("none"));
    }
    return QString();
}

} // namespace qh
