#include "insertion/accessibility/AXTypes.h"

#include <QHash>

namespace qh {

QString axErrorName(AXError error)
{
    static const QHash<int, QString> names = {
        {0, QStringLiteral("kAXErrorSuccess")},
        {-25200, QStringLiteral("kAXErrorFailure")},
        {-25201, QStringLiteral("kAXErrorIllegalArgument")},
        {-25202, QStringLiteral("kAXErrorInvalidUIElement")},
        {-25203, QStringLiteral("kAXErrorInvalidUIElementObserver")},
        {-25204, QStringLiteral("kAXErrorCannotComplete")},
        {-25205, QStringLiteral("kAXErrorAttributeUnsupported")},
        {-25206, QStringLiteral("kAXErrorActionUnsupported")},
        {-25207, QStringLiteral("kAXErrorNotificationUnsupported")},
        {-25208, QStringLiteral("kAXErrorNotImplemented")},
        {-25209, QStringLiteral("kAXErrorNotificationAlreadyRegistered")},
        {-25210, QStringLiteral("kAXErrorNotificationNotRegistered")},
        {-25211, QStringLiteral("kAXErrorAPIDisabled")},
        {-25212, QStringLiteral("kAXErrorNoValue")},
        {-25213, QStringLiteral("kAXErrorParameterizedAttributeUnsupported")},
        {-25214, QStringLiteral("kAXErrorNotEnoughPrecision")},
    };
    const auto it = names.constFind(error);
    if (it != names.constEnd())
        return it.value();
    return QStringLiteral("AXError(%1)").arg(error);
}

bool isTextRole(const std::optional<QString> &role)
{
    return role && (*role == AXRole::TextField || *role == AXRole::TextArea || *role == AXRole::ComboBox
                    || *role == AXRole::SearchField);
}

bool isSingleLineTextRole(const std::optional<QString> &role)
{
    return role && (*role == AXRole::TextField || *role == AXRole::ComboBox || *role == AXRole::SearchField);
}

bool AXElement::operator==(const AXElement &other) const
{
    if (!m_handle || !other.m_handle)
        return !m_handle && !other.m_handle;
    return m_handle == other.m_handle || m_handle->equals(*other.m_handle);
}

QString FocusedField::logDescription() const
{
    return QStringLiteral("role=%1 subrole=%2 observable=%3")
        .arg(role.value_or(QStringLiteral("unknown")), subrole.value_or(QStringLiteral("none")),
             metrics ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace qh
