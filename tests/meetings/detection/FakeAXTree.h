#pragma once

#include "insertion/accessibility/AXProviding.h"

#include <QHash>

// An accessibility tree made by hand: elements with a role, attributes and children, and the
// windows of each process. Reads of unknown attributes give NoValue; elements marked gone
// answer every read with InvalidUIElement.
namespace qh::test {

class FakeAXTree final : public AXProviding {
public:
    struct Node {
        QString role;
        QHash<QString, AXAttributeResult> attributes;
        QList<int> children;
    };

    int add(const QString &role, QList<int> children = {}, QHash<QString, AXAttributeResult> attributes = {})
    {
        const int id = m_next++;
        m_nodes.insert(id, Node{role, std::move(attributes), std::move(children)});
        return id;
    }
    Node &node(int id) { return m_nodes[id]; }
    void setWindows(qint32 pid, QList<int> windows, std::optional<int> focused = std::nullopt)
    {
        m_windows.insert(pid, windows);
        if (focused)
            m_focused.insert(pid, *focused);
    }
    void setWindowsError(qint32 pid, AXError error) { m_windowErrors.insert(pid, error); }
    void markGone(int id) { m_gone.insert(id); }
    AXElement element(int id) const { return AXElement(std::make_shared<Handle>(id, false)); }
    int reads = 0;

    static AXAttributeResult string(const QString &s) { return AXAttributeResult::value(AXAttributeValue::ofString(s)); }
    static AXAttributeResult boolean(bool b) { return AXAttributeResult::value(AXAttributeValue::ofBoolean(b)); }

    AXElement applicationElement(qint32 pid) override { return AXElement(std::make_shared<Handle>(pid, true)); }

    AXAttributeResult copyAttributeValue(const AXElement &element, const QString &attribute, double) override
    {
        ++reads;
        const auto *h = dynamic_cast<const Handle *>(element.handle());
        if (!h)
            return AXAttributeResult::failure(AXErrorCode::InvalidUIElement);
        if (h->application) {
            if (attribute == QLatin1String("AXWindows")) {
                if (m_windowErrors.contains(h->id))
                    return AXAttributeResult::failure(m_windowErrors.value(h->id));
                if (!m_windows.contains(h->id))
                    return AXAttributeResult::failure(AXErrorCode::InvalidUIElement);
                return AXAttributeResult::value(AXAttributeValue::ofElements(elements(m_windows.value(h->id))));
            }
            if (attribute == QLatin1String("AXFocusedWindow") && m_focused.contains(h->id))
                return AXAttributeResult::value(AXAttributeValue::ofElement(this->element(m_focused.value(h->id))));
            return AXAttributeResult::failure(AXErrorCode::NoValue);
        }
        if (m_gone.contains(h->id) || !m_nodes.contains(h->id))
            return AXAttributeResult::failure(AXErrorCode::InvalidUIElement);
        const Node &n = m_nodes[h->id];
        if (attribute == QLatin1String("AXRole"))
            return string(n.role);
        if (attribute == QLatin1String("AXChildren") && !n.attributes.contains(attribute))
            return AXAttributeResult::value(AXAttributeValue::ofElements(elements(n.children)));
        return n.attributes.value(attribute, AXAttributeResult::failure(AXErrorCode::NoValue));
    }

    // The insertion operations are not used by these tests.
    FocusRead readFocus(qint32, double) override { return FocusRead::unavailable(AXErrorCode::Failure); }
    FocusRead focusedField(qint32, double) override { return FocusRead::unavailable(AXErrorCode::Failure); }
    MenuPasteResult pressMenuPaste(qint32, double) override { return {}; }
    CaretTexts string(const FocusedField &, TextRange, std::optional<TextRange>, TextRange, double) override { return {}; }
    std::optional<QString> string(const FocusedField &, TextRange, double) override { return std::nullopt; }
    std::optional<TextMetrics> readMetrics(const AXElement &, double) override { return std::nullopt; }
    std::optional<QUrl> webPageURL(const AXElement &, double) override { return std::nullopt; }
    bool enableManualAccessibility(qint32 pid, AppEngine, double) override
    {
        woken << pid;
        return true;
    }
    std::optional<MovableWindow> movableWindows(qint32, double) override { return std::nullopt; }
    QList<qint32> woken;

private:
    struct Handle final : AXElementHandle {
        Handle(int id, bool application) : id(id), application(application) {}
        bool equals(const AXElementHandle &o) const override
        {
            const auto *h = dynamic_cast<const Handle *>(&o);
            return h && h->id == id && h->application == application;
        }
        std::size_t hash() const override { return std::size_t(id) + (application ? 1'000'000 : 0); }
        int id;
        bool application;
    };
    QList<AXElement> elements(const QList<int> &ids) const
    {
        QList<AXElement> out;
        for (int id : ids)
            out << element(id);
        return out;
    }
    int m_next = 1;
    QHash<int, Node> m_nodes;
    QHash<qint32, QList<int>> m_windows;
    QHash<qint32, int> m_focused;
    QHash<qint32, AXError> m_windowErrors;
    QSet<int> m_gone;
};

} // namespace qh::test
