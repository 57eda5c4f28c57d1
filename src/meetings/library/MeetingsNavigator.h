#pragma once

#include "meetings/library/FolderEditorMode.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// The tabs of a meeting's page.
enum class MeetingPageTab { Thoughts, Transcript, Summary, Tasks };
QString toRawValue(MeetingPageTab tab);
std::optional<MeetingPageTab> meetingPageTabFromRaw(const QString &raw);
QList<MeetingPageTab> allMeetingPageTabs();

// What the meeting search dialog opens with.
struct MeetingSearchSeed {
    QString query;
    std::optional<QUuid> folderID;
    bool operator==(const MeetingSearchSeed &) const = default;
};

class MeetingsSelection;

// Where the meetings pages are: the stack of pages, the home tab, the shared selection, the tab
// of the open meeting, the meetings in the order previous and next walk, and the one-shot
// requests views leave for one another (each is cleared by whoever carries it out). It knows
// meetings only by their identifiers. Main thread.
class MeetingsNavigator : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsNavigator)
public:
    enum class HomeTab { Past, Folders };

    struct Route {
        enum class Kind { Home, Folder, Meeting, Ask };
        Kind kind = Kind::Home;
        QUuid id; // the folder, the meeting, or the chat of the questions page (null for none)
        std::optional<MeetingPageTab> tab; // a meeting's page only
        bool operator==(const Route &) const = default;

        static Route home() { return {}; }
        static Route folder(const QUuid &id) { return {Kind::Folder, id, std::nullopt}; }
        static Route meeting(const QUuid &id, std::optional<MeetingPageTab> tab = {}) { return {Kind::Meeting, id, tab}; }
        static Route ask(const QUuid &chat = {}) { return {Kind::Ask, chat, std::nullopt}; }
        bool isMeeting(const QUuid &meeting) const { return kind == Kind::Meeting && id == meeting; }
    };

    struct Selection {
        enum class Kind { UpcomingEvent, Meeting, Folder };
        Kind kind = Kind::Meeting;
        QString eventID; // an upcoming event's key (UpcomingMeetingEvent::id())
        QUuid id;        // the meeting or the folder
        bool operator==(const Selection &) const = default;

        static Selection upcoming(const QString &eventID) { return {Kind::UpcomingEvent, eventID, {}}; }
        static Selection meeting(const QUuid &id) { return {Kind::Meeting, {}, id}; }
        static Selection folder(const QUuid &id) { return {Kind::Folder, {}, id}; }
    };

    explicit MeetingsNavigator(QObject *parent = nullptr);
    ~MeetingsNavigator() override;

    const std::vector<Route> &stack() const { return m_stack; }
    // The page shown: the top of the stack (home for an empty one).
    Route currentRoute() const { return m_stack.empty() ? Route::home() : m_stack.back(); }
    // Every assignment announces itself, even of an equal stack, and then drops a pending chat
    // whose meeting is no longer shown.
    void setStack(std::vector<Route> stack);
    // Older names of the two above.
    const std::vector<Route> &routes() const { return m_stack; }
    Route current() const { return currentRoute(); }

    HomeTab homeTab() const { return m_homeTab; }
    void setHomeTab(HomeTab tab);

    MeetingsSelection *selectionModel() const { return m_selection; }
    const std::optional<Selection> &selection() const;
    // Stores and announces only a different value.
    void select(const std::optional<Selection> &selection);

    // The tab the meeting page last showed for the current meeting; not announced.
    std::optional<MeetingPageTab> currentTab() const { return m_currentTab; }
    void setCurrentTab(std::optional<MeetingPageTab> tab) { m_currentTab = tab; }
    // The order previous and next walk; a change is announced (chronoChanged), so that what can
    // step follows a meeting leaving it while another's page shows.
    const std::vector<QUuid> &chrono() const { return m_chrono; }

    // A transcript line the meeting page is to reveal; it takes it.
    const std::optional<QString> &pendingLine() const { return m_pendingLine; }
    void setPendingLine(const std::optional<QString> &line);
    // A meeting whose chat its page is to open when shown; not announced.
    const std::optional<QUuid> &pendingChat() const { return m_pendingChat; }
    void setPendingChat(const std::optional<QUuid> &meeting) { m_pendingChat = meeting; }
    // Requests for the main window's modals; it clears each as it takes it.
    const std::optional<MeetingSearchSeed> &searchRequest() const { return m_searchRequest; }
    void setSearchRequest(const std::optional<MeetingSearchSeed> &seed);
    const std::optional<FolderEditorMode> &folderEditorRequest() const { return m_folderEditorRequest; }
    void setFolderEditorRequest(const std::optional<FolderEditorMode> &mode);

    // Shows `route`. A given list replaces the walk order; `line` replaces the pending line. A
    // meeting's page takes the place of one on top; home empties the history; any other page is
    // pushed unless it is the one shown. Opening a meeting or a folder selects it.
    void open(const Route &route, std::optional<std::vector<QUuid>> chrono = {}, std::optional<QString> line = {});
    void goHome();
    void goBack();
    // Moves the meeting page `by` places along the walk order, on the same tab; false (and no
    // change) when the meeting shown is not in it or the target is past either end.
    bool step(int by);
    bool canStep(int by) const;
    // Only `existing` meetings remain: their pages leave the stack, a selection of one is cleared
    // and they leave the walk order. Folder and questions pages stay.
    void forget(const QSet<QUuid> &existing);

Q_SIGNALS:
    void stackChanged();
    void chronoChanged();
    void homeTabChanged();
    void selectionChanged();
    void pendingLineChanged();
    void searchRequestChanged();
    void folderEditorRequestChanged();

private:
    std::optional<int> stepTarget(int by) const;
    void dropMeeting(const QUuid &meeting);
    void setChrono(std::vector<QUuid> chrono);
    void stackDidChange();

    std::vector<Route> m_stack{Route::home()};
    HomeTab m_homeTab = HomeTab::Past;
    MeetingsSelection *m_selection;
    std::optional<QString> m_pendingLine;
    std::optional<QUuid> m_pendingChat;
    std::optional<MeetingSearchSeed> m_searchRequest;
    std::optional<FolderEditorMode> m_folderEditorRequest;
    std::vector<QUuid> m_chrono;
    std::optional<MeetingPageTab> m_currentTab;
};

// The home page's selection, observable on its own. Main thread.
class MeetingsSelection : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsSelection)
public:
    explicit MeetingsSelection(QObject *parent = nullptr) : QObject(parent) {}
    const std::optional<MeetingsNavigator::Selection> &value() const { return m_value; }
    // Stores and announces only a different value.
    void setValue(const std::optional<MeetingsNavigator::Selection> &value);
Q_SIGNALS:
    void valueChanged();

private:
    std::optional<MeetingsNavigator::Selection> m_value;
};

size_t qHash(const MeetingsNavigator::Route &route, size_t seed = 0);
size_t qHash(const MeetingsNavigator::Selection &selection, size_t seed = 0);

} // namespace qh

Q_DECLARE_METATYPE(qh::MeetingsNavigator::Route)
Q_DECLARE_METATYPE(qh::MeetingsNavigator::Selection)
Q_DECLARE_METATYPE(qh::MeetingSearchSeed)
Q_DECLARE_METATYPE(qh::FolderEditorMode)
