#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// The tabs of a meeting's page.
enum class MeetingPageTab { Thoughts, Transcript, Summary, Tasks };

// Where the meetings pages are: the stack of pages, the home tab, the shared selection, the tab
// of the open meeting and the meetings in the order the open page steps through. Main thread.
class MeetingsNavigator : public QObject {
    Q_OBJECT
public:
    enum class HomeTab { Past, Folders };

    struct Route {
        enum class Kind { Home, Folder, Meeting, Ask };
        Kind kind = Kind::Home;
        QUuid id; // the folder, the meeting, or the chat of the questions page (null for a new one)
        std::optional<MeetingPageTab> tab; // a meeting's page only
        bool operator==(const Route &) const = default;

        static Route home() { return {}; }
        static Route folder(const QUuid &id) { return {Kind::Folder, id, std::nullopt}; }
        static Route meeting(const QUuid &id, std::optional<MeetingPageTab> tab = {}) { return {Kind::Meeting, id, tab}; }
        static Route ask(const QUuid &chat = {}) { return {Kind::Ask, chat, std::nullopt}; }
    };

    struct Selection {
        enum class Kind { UpcomingEvent, Meeting, Folder };
        Kind kind = Kind::Meeting;
        QString eventID; // an upcoming calendar event's identifier
        QUuid id;        // the meeting or the folder
        bool operator==(const Selection &) const = default;

        static Selection upcoming(const QString &eventID) { return {Kind::UpcomingEvent, eventID, {}}; }
        static Selection meeting(const QUuid &id) { return {Kind::Meeting, {}, id}; }
        static Selection folder(const QUuid &id) { return {Kind::Folder, {}, id}; }
    };

    explicit MeetingsNavigator(QObject *parent = nullptr);

    const std::vector<Route> &routes() const { return m_routes; }
    const Route &current() const { return m_routes.back(); }
    HomeTab homeTab() const { return m_homeTab; }
    const std::optional<Selection> &selection() const { return m_selection; }
    std::optional<MeetingPageTab> pageTab() const { return m_pageTab; }
    const std::vector<QUuid> &chronological() const { return m_chronological; }

    void setHomeTab(HomeTab tab);
    void goHome();
    // A meeting's page takes the place of one on top (its tab starts afresh for another
    // meeting); any other page is pushed unless it is already on top.
    void open(const Route &route, std::optional<std::vector<QUuid>> chronological = {});
    void select(const std::optional<Selection> &selection);
    // Only `existing` meetings remain: pages of others leave the stack, a selection of one is
    // cleared, and they leave the chronological order.
    void forget(const QSet<QUuid> &existing);

Q_SIGNALS:
    void routesChanged();
    void homeTabChanged();
    void selectionChanged();
    void pageTabChanged();

private:
    void setRoutes(std::vector<Route> routes);
    void setPageTab(std::optional<MeetingPageTab> tab);

    std::vector<Route> m_routes{Route::home()}; // never empty: home stays at the bottom
    HomeTab m_homeTab = HomeTab::Past;
    std::optional<Selection> m_selection;
    std::optional<MeetingPageTab> m_pageTab;
    std::vector<QUuid> m_chronological;
};

} // namespace qh
