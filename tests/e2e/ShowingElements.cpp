#include "ShowingElements.h"

#include "DictationHarness.h"

namespace qh::test {

std::vector<Accessible> showingElements(qint64 pid, const ElementMatch &match, size_t limit)
{
    std::vector<Accessible> found;
    walkTree(
        applicationsOfProcess(pid),
        [&](AtspiAccessible *node, int depth) {
            if (depth > 0 && !hasState(node, ATSPI_STATE_SHOWING))
                return Visit::Skip;
            if (atspi_accessible_get_role(node, nullptr) != ATSPI_ROLE_APPLICATION && nameOf(node) == QLatin1String("Notepad"))
                return Visit::Skip;
            if (depth > 0 && match(node, nameOf(node))) {
                found.push_back(retained(node));
                return found.size() >= limit ? Visit::Stop : Visit::Skip;
            }
            return Visit::Descend;
        },
        {.nodes = 8000, .children = 400});
    return found;
}

Accessible showingElement(qint64 pid, const ElementMatch &match)
{
    auto found = showingElements(pid, match);
    return found.empty() ? Accessible() : std::move(found.front());
}

QString shownNames(const DictationHarness &harness, const QString &window)
{
    QStringList names;
    for (const auto &node : harness.appAccessibles(window))
        if (node.showing && !node.name.isEmpty())
            names << node.role + QLatin1Char(' ') + node.name;
    return names.join(QLatin1Char('\n'));
}

bool pressShowing(const DictationHarness &harness, const QString &name, int timeoutMs)
{
    return waitUntil(
        [&] {
            Accessible element = showingElement(harness.appPid(), [&](AtspiAccessible *node, const QString &n) {
                return n == name && !actionNames(node).isEmpty();
            });
            return element && perform(element.get());
        },
        timeoutMs);
}

bool setShowingText(const DictationHarness &harness, const QString &name, const QString &text, int timeoutMs)
{
    return waitUntil(
        [&] {
            Accessible field = showingElement(harness.appPid(), [&](AtspiAccessible *node, const QString &n) {
                const GObjectPtr<AtspiEditableText> editable(n == name ? atspi_accessible_get_editable_text_iface(node) : nullptr);
                return bool(editable);
            });
            if (!field)
                return false;
            const GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(field.get()));
            return atspi_editable_text_set_text_contents(editable.get(), text.toUtf8().constData(), nullptr)
                   && textOf(field.get()).value_or(QString()) == text;
        },
        timeoutMs);
}

bool tabSelected(qint64 pid, const QString &title)
{
    return bool(showingElement(pid, [&](AtspiAccessible *node, const QString &n) {
        return n == title && atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PAGE_TAB && hasState(node, ATSPI_STATE_SELECTED);
    }));
}

} // namespace qh::test
