#include "insertion/accessibility/GatedAXProviding.h"

namespace qh {

GatedAXProviding::GatedAXProviding(AXProviding &inner, std::function<bool()> on) : m_inner(inner), m_on(std::move(on)) {}

FocusRead GatedAXProviding::readFocus(qint32 pid, double timeout)
{
    return m_on() ? m_inner.readFocus(pid, timeout) : FocusRead::unavailable(AXErrorCode::APIDisabled);
}

FocusRead GatedAXProviding::focusedField(qint32 pid, double timeout)
{
    return m_on() ? m_inner.focusedField(pid, timeout) : FocusRead::unavailable(AXErrorCode::APIDisabled);
}

MenuPasteResult GatedAXProviding::pressMenuPaste(qint32 pid, double timeout)
{
    if (m_on())
        return m_inner.pressMenuPaste(pid, timeout);
    return MenuPasteResult{MenuPasteResult::Kind::Failed, AXErrorCode::APIDisabled};
}

CaretTexts GatedAXProviding::string(const FocusedField &field, TextRange before, std::optional<TextRange> selection,
                                    TextRange after, double timeout)
{
    return m_on() ? m_inner.string(field, before, selection, after, timeout) : CaretTexts{};
}

std::optional<QString> GatedAXProviding::string(const FocusedField &field, TextRange range, double timeout)
{
    return m_on() ? m_inner.string(field, range, timeout) : std::nullopt;
}

std::optional<TextMetrics> GatedAXProviding::readMetrics(const AXElement &element, double timeout)
{
    return m_on() ? m_inner.readMetrics(element, timeout) : std::nullopt;
}

std::optional<QUrl> GatedAXProviding::webPageURL(const AXElement &element, double timeout)
{
    return m_on() ? m_inner.webPageURL(element, timeout) : std::nullopt;
}

bool GatedAXProviding::enableManualAccessibility(qint32 pid, AppEngine engine, double timeout)
{
    return m_on() && m_inner.enableManualAccessibility(pid, engine, timeout);
}

std::optional<MovableWindow> GatedAXProviding::movableWindows(qint32 pid, double timeout)
{
    return m_on() ? m_inner.movableWindows(pid, timeout) : std::nullopt;
}

AXElement GatedAXProviding::applicationElement(qint32 pid)
{
    return m_on() ? m_inner.applicationElement(pid) : AXElement{};
}

AXAttributeResult GatedAXProviding::copyAttributeValue(const AXElement &element, const QString &attribute, double timeout)
{
    return m_on() ? m_inner.copyAttributeValue(element, attribute, timeout) : AXAttributeResult::failure(AXErrorCode::APIDisabled);
}

QList<AXAttributeResult> GatedAXProviding::copyAttributeValues(const AXElement &element, const QStringList &attributes,
                                                               double timeout)
{
    if (m_on())
        return m_inner.copyAttributeValues(element, attributes, timeout);
    return QList<AXAttributeResult>(attributes.size(), AXAttributeResult::failure(AXErrorCode::APIDisabled));
}

} // namespace qh
