#include "AtspiTestTree.h"

#include <QCoreApplication>

#include <chrono>
#include <deque>
#include <future>

namespace qh::test {

namespace {

// Takes a string the bus handed over.
QString takeUtf8(gchar *utf8)
{
    QString text = utf8 ? QString::fromUtf8(utf8) : QString();
    g_free(utf8);
    return text;
}

} // namespace

Accessible retained(AtspiAccessible *node)
{
    return Accessible(node ? static_cast<AtspiAccessible *>(g_object_ref(node)) : nullptr);
}

QString nameOf(AtspiAccessible *node)
{
    return takeUtf8(atspi_accessible_get_name(node, nullptr));
}

QString roleNameOf(AtspiAccessible *node)
{
    return takeUtf8(atspi_accessible_get_role_name(node, nullptr));
}

GObjectPtr<AtspiStateSet> statesOf(AtspiAccessible *node)
{
    atspi_accessible_clear_cache(node);
    return GObjectPtr<AtspiStateSet>(atspi_accessible_get_state_set(node));
}

bool hasState(AtspiAccessible *node, AtspiStateType state)
{
    const GObjectPtr<AtspiStateSet> states = statesOf(node);
    return states && atspi_state_set_contains(states.get(), state);
}

QStringList actionNames(AtspiAccessible *node)
{
    QStringList names;
    const GObjectPtr<AtspiAction> action(atspi_accessible_get_action_iface(node));
    const gint count = action ? atspi_action_get_n_actions(action.get(), nullptr) : 0;
    for (gint i = 0; i < count; ++i)
        names << takeUtf8(atspi_action_get_action_name(action.get(), i, nullptr));
    return names;
}

bool perform(AtspiAccessible *node, const QString &action)
{
    const GObjectPtr<AtspiAction> actions(atspi_accessible_get_action_iface(node));
    if (!actions)
        return false;
    const QStringList names = actionNames(node);
    const qsizetype index = action.isEmpty() ? (names.isEmpty() ? -1 : 0) : names.indexOf(action);
    return index >= 0 && atspi_action_do_action(actions.get(), gint(index), nullptr);
}

std::optional<QString> textOf(AtspiAccessible *node)
{
    const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(node));
    if (!text)
        return std::nullopt;
    GError *error = nullptr;
    const gint count = atspi_text_get_character_count(text.get(), &error);
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    gchar *utf8 = atspi_text_get_text(text.get(), 0, count, &error);
    if (error) {
        g_clear_error(&error);
        g_free(utf8);
        return std::nullopt;
    }
    return takeUtf8(utf8);
}

QRect extentsOf(AtspiAccessible *node)
{
    const GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(node));
    if (!component)
        return {};
    AtspiRect *r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, nullptr);
    if (!r)
        return {};
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

std::vector<Accessible> applicationsOfProcess(qint64 pid)
{
    std::vector<Accessible> found;
    const Accessible desktop(atspi_get_desktop(0));
    if (!desktop)
        return found;
    atspi_accessible_clear_cache(desktop.get());
    const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && qint64(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
            found.push_back(std::move(app));
    }
    return found;
}

Accessible applicationOfProcess(qint64 pid)
{
    std::vector<Accessible> found = applicationsOfProcess(pid);
    return found.empty() ? Accessible() : std::move(found.front());
}

Accessible childAt(AtspiAccessible *node, int index)
{
    atspi_accessible_clear_cache(node);
    return Accessible(atspi_accessible_get_child_at_index(node, index, nullptr));
}

Accessible windowNamed(AtspiAccessible *application, const QString &title)
{
    atspi_accessible_clear_cache(application);
    const gint count = atspi_accessible_get_child_count(application, nullptr);
    for (gint i = 0; i < count; ++i) {
        Accessible window(atspi_accessible_get_child_at_index(application, i, nullptr));
        if (window && nameOf(window.get()) == title)
            return window;
    }
    return {};
}

std::pair<QString, QString> readOwnWindow(const QString &title)
{
    const qint64 pid = QCoreApplication::applicationPid();
    auto reading = std::async(std::launch::async, [pid, title] {
        const Accessible application = applicationOfProcess(pid);
        const Accessible window = application ? windowNamed(application.get(), title) : Accessible();
        return window ? std::pair(roleNameOf(window.get()), nameOf(window.get())) : std::pair<QString, QString>();
    });
    while (reading.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return reading.get();
}

void walkTree(std::vector<Accessible> roots, const std::function<Visit(AtspiAccessible *node, int depth)> &visit,
              WalkBounds bounds)
{
    std::deque<std::pair<Accessible, int>> queue;
    for (Accessible &root : roots)
        if (root)
            queue.emplace_back(std::move(root), 0);
    for (int visited = 0; !queue.empty() && visited < bounds.nodes; ++visited) {
        auto [node, depth] = std::move(queue.front());
        queue.pop_front();
        const Visit next = visit(node.get(), depth);
        if (next == Visit::Stop)
            return;
        if (next == Visit::Skip)
            continue;
        const gint count = atspi_accessible_get_child_count(node.get(), nullptr);
        for (gint i = 0; i < count && i < bounds.children; ++i)
            if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node.get(), i, nullptr))
                queue.emplace_back(Accessible(child), depth + 1);
    }
}

void walkTree(AtspiAccessible *root, const std::function<Visit(AtspiAccessible *node, int depth)> &visit, WalkBounds bounds)
{
    std::vector<Accessible> roots;
    roots.push_back(retained(root));
    walkTree(std::move(roots), visit, bounds);
}

Accessible findDescendant(AtspiAccessible *root, const std::function<bool(AtspiAccessible *)> &match, WalkBounds bounds)
{
    Accessible found;
    walkTree(
        root,
        [&](AtspiAccessible *node, int depth) {
            if (depth > 0 && match(node)) {
                found = retained(node);
                return Visit::Stop;
            }
            return Visit::Descend;
        },
        bounds);
    return found;
}

Accessible findNamed(AtspiAccessible *root, const QString &name, WalkBounds bounds)
{
    return findDescendant(root, [&](AtspiAccessible *node) { return nameOf(node) == name; }, bounds);
}

} // namespace qh::test
