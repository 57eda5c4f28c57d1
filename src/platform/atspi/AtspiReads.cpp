#include "platform/atspi/AtspiReads.h"
#include "platform/atspi/AtspiThread.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstring>

namespace qh::atspi {

void Unref::operator()(void *object) const
{
    if (object)
        g_object_unref(object);
}

bool ensureInitialised()
{
    return AtspiThread::instance().connect();
}

void applyTimeout(double seconds)
{
    atspi_set_timeout(int(std::max(seconds, 0.01) * 1000), -1);
}

AXError takeError(GError *&error)
{
    if (!error)
        return AXErrorCode::Success;
    const bool timedOut = error->message && (strstr(error->message, "Timeout") || strstr(error->message, "timeout")
                                             || strstr(error->message, "did not receive a reply"));
    g_clear_error(&error);
    return timedOut ? AXErrorCode::CannotComplete : AXErrorCode::Failure;
}

bool hasState(AtspiAccessible *accessible, int state)
{
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), AtspiStateType(state));
}

std::optional<QString> attribute(AtspiAccessible *accessible, const char *name, AXError *error)
{
    GError *gerror = nullptr;
    GHashTable *attributes = atspi_accessible_get_attributes(accessible, &gerror);
    if (gerror) {
        const AXError e = takeError(gerror);
        if (error)
            *error = e;
        return std::nullopt;
    }
    std::optional<QString> out;
    if (attributes) {
        if (const auto *v = static_cast<const char *>(g_hash_table_lookup(attributes, name)))
            out = QString::fromUtf8(v);
        g_hash_table_unref(attributes);
    }
    if (!out && error)
        *error = AXErrorCode::NoValue;
    return out;
}

std::optional<QString> documentAddress(AtspiDocument *document, GError **error)
{
    for (const char *name : {"DocURL", "URI"}) {
        GError *gerror = nullptr;
        gchar *value = atspi_document_get_document_attribute_value(document, const_cast<gchar *>(name), &gerror);
        const QString text = value ? QString::fromUtf8(value) : QString();
        g_free(value);
        if (gerror) {
            if (error)
                *error = gerror;
            else
                g_error_free(gerror);
            return std::nullopt;
        }
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

Accessible applicationOfProcess(qint32 pid, AXError *error)
{
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop) {
        *error = AXErrorCode::APIDisabled;
        return {};
    }
    atspi_accessible_clear_cache(desktop.get());
    GError *gerror = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop.get(), &gerror);
    if (gerror) {
        *error = takeError(gerror);
        return {};
    }
    for (gint i = 0; i < count; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && qint32(atspi_accessible_get_process_id(app.get(), nullptr)) == pid) {
            atspi_accessible_clear_cache(app.get());
            return app;
        }
    }
    *error = AXErrorCode::InvalidUIElement;
    return {};
}

std::optional<QString> commonRoleName(int role)
{
    switch (AtspiRole(role)) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
        return QStringLiteral("AXTextField");
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return QStringLiteral("AXTabGroup");
    case ATSPI_ROLE_TABLE:
        return QStringLiteral("AXTable");
    case ATSPI_ROLE_TREE:
        return QStringLiteral("AXOutline");
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_LANDMARK:
        return QStringLiteral("AXGroup");
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return QStringLiteral("AXStaticText");
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return QStringLiteral("AXButton");
    case ATSPI_ROLE_CHECK_BOX:
        return QStringLiteral("AXCheckBox");
    case ATSPI_ROLE_DOCUMENT_WEB:
        return QStringLiteral("AXWebArea");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
        return QStringLiteral("AXWindow");
    default:
        return std::nullopt;
    }
}

bool inApplicationToolbar(const QStringList &ancestorRoles)
{
    for (const QString &role : ancestorRoles) {
        if (role == u"tool bar")
            return true;
        if (role == u"document web" || role == u"document frame" || role == u"frame")
            return false;
    }
    return false;
}

QStringList ancestorRoles(AtspiAccessible *accessible, int levels)
{
    QStringList roles;
    Accessible current(accessible ? atspi_accessible_get_parent(accessible, nullptr) : nullptr);
    while (current && roles.size() < levels) {
        const AtspiRole role = atspi_accessible_get_role(current.get(), nullptr);
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME || role == ATSPI_ROLE_INVALID)
            break;
        // The role's own name, never a translation.
        gchar *name = atspi_role_get_name(role);
        roles.append(QString::fromUtf8(name));
        g_free(name);
        current.reset(atspi_accessible_get_parent(current.get(), nullptr));
    }
    return roles;
}

} // namespace qh::atspi
