#include "meetings/library/MeetingsNavigator.h"

#include <algorithm>

namespace qh {

MeetingsNavigator::MeetingsNavigator(QObject *parent) : QObject(parent) {}

void MeetingsNavigator::setHomeTab(HomeTab tab)
{
    if (m_homeTab == tab)
        return;
    m_homeTab = tab;
    Q_EMIT homeTabChanged();
}

void MeetingsNavigator::goHome()
{
    setRoutes({Route::home()});
}

void MeetingsNavigator::open(const Route &route, std::optional<std::vector<QUuid>> chronological)
{
    if (chronological)
        m_chronological = std::move(*chronological);
    std::vector<Route> routes = m_routes;
    if (route.kind == Route::Kind::Meeting) {
        const bool sameMeeting = current().kind == Route::Kind::Meeting && current().id == route.id;
        if (!sameMeeting || route.tab)
            setPageTab(route.tab);
        if (current().kind == Route::Kind::Meeting)
            routes.back() = route;
        else
            routes.push_back(route);
    } else if (route.kind == Route::Kind::Home) {
        routes = {Route::home()};
    } else if (!(current() == route)) {
        routes.push_back(route);
    }
    setRoutes(std::move(routes));
}

void MeetingsNavigator::select(const std::optional<Selection> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void MeetingsNavigator::forget(const QSet<QUuid> &existing)
{
    const auto gone = [&](const Route &r) { return r.kind == Route::Kind::Meeting && !existing.contains(r.id); };
    std::vector<Route> routes = m_routes;
    routes.erase(std::remove_if(routes.begin(), routes.end(), gone), routes.end());
    // Two pages of one folder may now meet; one is enough.
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
    if (routes.empty())
        routes.push_back(Route::home());
    // The tab belongs to the uppermost meeting's page; another one (or none) starts afresh.
    const auto uppermostMeeting = [](const std::vector<Route> &stack) -> std::optional<QUuid> {
        for (auto r = stack.rbegin(); r != stack.rend(); ++r)
            if (r->kind == Route::Kind::Meeting)
                return r->id;
        return std::nullopt;
    };
    if (uppermostMeeting(routes) != uppermostMeeting(m_routes))
        setPageTab(std::nullopt);
    setRoutes(std::move(routes));

    if (m_selection && m_selection->kind == Selection::Kind::Meeting && !existing.contains(m_selection->id))
        select(std::nullopt);
    m_chronological.erase(std::remove_if(m_chronological.begin(), m_chronological.end(),
                                         [&](const QUuid &id) { return !existing.contains(id); }),
                          m_chronological.end());
}

void MeetingsNavigator::setRoutes(std::vector<Route> routes)
{
    if (m_routes == routes)
        return;
    m_routes = std::move(routes);
    Q_EMIT routesChanged();
}

void MeetingsNavigator::setPageTab(std::optional<MeetingPageTab> tab)
{
    if (m_pageTab == tab)
        return;
    m_pageTab = tab;
    Q_EMIT pageTabChanged();
}

} // namespace qh
