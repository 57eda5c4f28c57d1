#pragma once

#include "insertion/accessibility/AXProviding.h"

#include <functional>

namespace qh {

// Another client's reads while a switch holds, asked at each call: the session's assistive
// technologies can be turned on (or off) while we run, and while they are off the registry is
// not asked at all. Off, every read fails as the platform's disabled interface does.
class GatedAXProviding final : public AXProviding {
public:
    GatedAXProviding(AXProviding &inner, std::function<bool()> on);

    FocusRead readFocus(qint32 pid, double timeout) override;
    FocusRead focusedField(qint32 pid, double timeout) override;
    MenuPasteResult pressMenuPaste(qint32 pid, double timeout) override;
    CaretTexts string(const FocusedField &field, TextRange before, std::optional<TextRange> selection, TextRange after,
                      double timeout) override;
    std::optional<QString> string(const FocusedField &field, TextRange range, double timeout) override;
    std::optional<TextMetrics> readMetrics(const AXElement &element, double timeout) override;
    std::optional<QUrl> webPageURL(const AXElement &element, double timeout) override;
    bool enableManualAccessibility(qint32 pid, AppEngine engine, double timeout) override;
    std::optional<MovableWindow> movableWindows(qint32 pid, double timeout) override;
    AXElement applicationElement(qint32 pid) override;
    AXAttributeResult copyAttributeValue(const AXElement &element, const QString &attribute, double timeout) override;
    QList<AXAttributeResult> copyAttributeValues(const AXElement &element, const QStringList &attributes,
                                                 double timeout) override;

private:
    AXProviding &m_inner;
    std::function<bool()> m_on;
};

} // namespace qh
