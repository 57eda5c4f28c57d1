#include "platform/atspi/AtspiSpeakerTree.h"

#include "platform/atspi/AtspiElement.h"
#include "platform/atspi/AtspiReads.h"
#include "platform/atspi/AtspiThread.h"

#include <atspi/atspi.h>

#include <type_traits>

namespace qh {

namespace {

using atspi::Accessible;
using atspi::applyTimeout;
using atspi::hasState;
using atspi::takeError;

AtspiAccessible *accessibleOf(const AXElement &element)
{
    return atspiAccessibleOf(element);
}

AXElement wrap(AtspiAccessible *a)
{
    return wrapAtspiAccessible(a);
}

QString roleName(AtspiAccessible *a, AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_TEXT:
        return hasState(a, ATSPI_STATE_EDITABLE) ? QStringLiteral("AXTextArea") : QStringLiteral("AXStaticText");
    case ATSPI_ROLE_TREE_TABLE:
        return QStringLiteral("AXOutline");
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
        return QStringLiteral("AXMenu");
    case ATSPI_ROLE_MENU_BAR:
        return QStringLiteral("AXMenuBar");
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
        return QStringLiteral("AXDialog");
    case ATSPI_ROLE_LIST_ITEM:
        return QStringLiteral("AXGroup");
    case ATSPI_ROLE_TABLE_CELL:
        return QStringLiteral("AXCell");
    case ATSPI_ROLE_TABLE_ROW:
        return QStringLiteral("AXRow");
    case ATSPI_ROLE_CAPTION:
        return QStringLiteral("AXStaticText");
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
        return QStringLiteral("AXImage");
    case ATSPI_ROLE_LEVEL_BAR:
        return QStringLiteral("AXValueIndicator");
    default: {
        if (auto common = atspi::commonRoleName(role))
            return *common;
        gchar *name = atspi_accessible_get_role_name(a, nullptr);
        const QString out = QString::fromUtf8(name ? name : "unknown");
        g_free(name);
        return out;
    }
    }
}

SpeakerAXTree::Value textValue(gchar *text, GError *&gerror)
{
    SpeakerAXTree::Value v;
    if (gerror) {
        v.error = takeError(gerror);
        g_free(text);
        return v;
    }
    if (!text) {
        v.error = AXErrorCode::NoValue;
        return v;
    }
    v.text = QString::fromUtf8(text);
    g_free(text);
    return v;
}

// Runs `read` on the AtspiThread over the element's accessible, the time-out applied first;
// every value InvalidUIElement for an element that is none of AT-SPI's.
template<typename Result, typename Read>
Result readElement(const AXElement &element, double timeout, Read read)
{
    return AtspiThread::instance().run([&]() -> Result {
        AtspiAccessible *a = accessibleOf(element);
        if (!a) {
            Result gone;
            if constexpr (std::is_same_v<Result, SpeakerAXTree::Value>)
                gone.error = AXErrorCode::InvalidUIElement;
            else
                for (SpeakerAXTree::Value &v : gone)
                    v.error = AXErrorCode::InvalidUIElement;
            return gone;
        }
        applyTimeout(timeout);
        return read(a);
    });
}

} // namespace

std::optional<AXElement> AtspiSpeakerTree::application(qint32 pid, double timeout)
{
    return AtspiThread::instance().run([&]() -> std::optional<AXElement> {
        if (!atspi::ensureInitialised())
            return std::nullopt;
        applyTimeout(timeout);
        AXError error = AXErrorCode::Success;
        if (Accessible app = atspi::applicationOfProcess(pid, &error))
            return wrap(app.get());
        return std::nullopt;
    });
}

SpeakerAXTree::Value AtspiSpeakerTree::windows(const AXElement &application, double timeout)
{
    return children(application, timeout);
}

quint64 AtspiSpeakerTree::hash(const AXElement &element) const
{
    const auto *handle = element.handle();
    return handle ? quint64(handle->hash()) : 0;
}

std::array<SpeakerAXTree::Value, 5> AtspiSpeakerTree::basics(const AXElement &element, double timeout)
{
    return readElement<std::array<Value, 5>>(element, timeout, [](AtspiAccessible *a) {
        std::array<Value, 5> out;
        GError *gerror = nullptr;
        const AtspiRole role = atspi_accessible_get_role(a, &gerror);
        if (gerror) {
            out[0].error = takeError(gerror);
            return out;
        }
        out[0].text = roleName(a, role);
        out[1].flag = !hasState(a, ATSPI_STATE_VISIBLE);
        gchar *id = atspi_accessible_get_accessible_id(a, &gerror);
        out[2] = textValue(id, gerror);
        if (out[2].text && out[2].text->isEmpty()) {
            out[2].text.reset();
            out[2].error = AXErrorCode::NoValue;
        }
        AXError domError = AXErrorCode::Success;
        out[3].text = atspi::attribute(a, "id", &domError);
        out[3].error = domError;
        AXError classError = AXErrorCode::Success;
        out[4].text = atspi::attribute(a, "class", &classError);
        out[4].error = classError;
        return out;
    });
}

std::array<SpeakerAXTree::Value, 2> AtspiSpeakerTree::texts(const AXElement &element, double timeout)
{
    return readElement<std::array<Value, 2>>(element, timeout, [](AtspiAccessible *a) {
        std::array<Value, 2> out;
        GError *gerror = nullptr;
        gchar *name = atspi_accessible_get_name(a, &gerror);
        out[0] = textValue(name, gerror);
        gchar *description = atspi_accessible_get_description(a, &gerror);
        out[1] = textValue(description, gerror);
        return out;
    });
}

SpeakerAXTree::Value AtspiSpeakerTree::url(const AXElement &element, double timeout)
{
    return readElement<Value>(element, timeout, [](AtspiAccessible *a) {
        Value v;
        AtspiDocument *document = atspi_accessible_get_document_iface(a);
        if (!document) {
            v.error = AXErrorCode::AttributeUnsupported;
            return v;
        }
        GError *gerror = nullptr;
        const std::optional<QString> address = atspi::documentAddress(document, &gerror);
        g_object_unref(document);
        if (gerror) {
            v.error = takeError(gerror);
            return v;
        }
        if (!address) {
            v.error = AXErrorCode::NoValue;
            return v;
        }
        v.text = address;
        return v;
    });
}

SpeakerAXTree::Value AtspiSpeakerTree::children(const AXElement &element, double timeout)
{
    return readElement<Value>(element, timeout, [](AtspiAccessible *a) {
        Value v;
        GError *gerror = nullptr;
        const gint count = atspi_accessible_get_child_count(a, &gerror);
        if (gerror) {
            v.error = takeError(gerror);
            return v;
        }
        std::vector<AXElement> list;
        for (gint i = 0; i < count; ++i) {
            Accessible child(atspi_accessible_get_child_at_index(a, i, &gerror));
            if (gerror) {
                v.error = takeError(gerror);
                return v;
            }
            if (child)
                list.push_back(wrap(child.get()));
        }
        v.elements = std::move(list);
        return v;
    });
}

} // namespace qh
