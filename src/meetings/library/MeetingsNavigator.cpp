/*
 * Moves the meetings pages by editing a copy of the page stack and handing the result to
 * setStack(), which announces it and then drops a pending chat that no longer fits the page on
 * top. Opening, stepping and dropping a meeting also keep the selection, the pending line and the
 * walk order in line with that stack. The selection lives in a child object whose change signal is
 * relayed here. Other setters stay silent when given an equal value, and store before they emit,
 * so a directly connected slot reads the new state.
 */
#include "meetings/library/MeetingsNavigator.h"

#include <QHashFunctions>

#include <algorithm>

namespace qh {

QString toRawValue(MeetingPageTab tab)
{
    switch (tab) {
    case MeetingPageTab::Thoughts: return QStringLiteral("thoughts");
    case MeetingPageTab::Transcript: return QStringLiteral("transcript");
    case MeetingPageTab::Summary: return QStringLiteral("summary");
    case MeetingPageTab::Tasks: return QStringLiteral("tasks");
    }
    return {};
}

QList<MeetingPageTab> allMeetingPageTabs()
{
    return {MeetingPageTab::Thoughts, MeetingPageTab::Transcript, MeetingPageTab::Summary, MeetingPageTab::Tasks};
}

// Searches through toRawValue(), so both directions share one set of strings. The match is exact:
// "summary" gives Summary, while "Summary" or an unknown string gives nullopt.
std::optional<MeetingPageTab> meetingPageTabFromRaw(const QString &raw)
{
    for (MeetingPageTab tab : allMeetingPageTabs())
        if (toRawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

void MeetingsSelection::setValue(const std::optional<MeetingsNavigator::Selection> &value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

MeetingsNavigator::MeetingsNavigator(QObject *parent) : QObject(parent), m_selection(new MeetingsSelection(this))
{
    connect(m_selection, &MeetingsSelection::valueChanged, this, &MeetingsNavigator::selectionChanged);
}

MeetingsNavigator::~MeetingsNavigator() = default;

void MeetingsNavigator::setStack(std::vector<Route> stack)
{
    m_stack = std::move(stack);
    Q_EMIT stackChanged();
    stackDidChange();
}

// Runs after stackChanged is emitted, so directly connected slots can still read the pending chat.
// A chat set before its meeting is opened survives, because that meeting is then on top.
void MeetingsNavigator::stackDidChange()
{
    if (m_pendingChat && !currentRoute().isMeeting(*m_pendingChat))
        m_pendingChat.reset();
}

void MeetingsNavigator::setHomeTab(HomeTab tab)
{
    if (m_homeTab == tab)
        return;
    m_homeTab = tab;
    Q_EMIT homeTabChanged();
}

const std::optional<MeetingsNavigator::Selection> &MeetingsNavigator::selection() const
{
    return m_selection->value();
}

void MeetingsNavigator::select(const std::optional<Selection> &selection)
{
    m_selection->setValue(selection);
}

void MeetingsNavigator::setPendingLine(const std::optional<QString> &line)
{
    if (m_pendingLine == line)
        return;
    m_pendingLine = line;
    Q_EMIT pendingLineChanged();
}

void MeetingsNavigator::setSearchRequest(const std::optional<MeetingSearchSeed> &seed)
{
    if (m_searchRequest == seed)
        return;
    m_searchRequest = seed;
    Q_EMIT searchRequestChanged();
}

void MeetingsNavigator::setFolderEditorRequest(const std::optional<FolderEditorMode> &mode)
{
    if (m_folderEditorRequest == mode)
        return;
    m_folderEditorRequest = mode;
    Q_EMIT folderEditorRequestChanged();
}

void MeetingsNavigator::open(const Route &route, std::optional<std::vector<QUuid>> chrono, std::optional<QString> line)
{
    if (chrono)
        setChrono(std::move(*chrono));
    // An absent line clears the previous one, so a line meant for an earlier page is not revealed
    // on this one.
    setPendingLine(line);
    const Route shown = currentRoute();
    // The remembered tab belongs to the meeting shown; reopening that same meeting keeps it.
    if (route.kind == Route::Kind::Meeting && !shown.isMeeting(route.id))
        m_currentTab.reset();

    switch (route.kind) {
    case Route::Kind::Meeting:
        select(Selection::meeting(route.id));
        // With home, folder, meeting A on the stack, opening meeting B gives home, folder, B, so
        // going back returns to the folder and not to A.
        if (shown.kind == Route::Kind::Meeting) {
            std::vector<Route> stack = m_stack;
            if (stack.empty())
                stack.push_back(route);
            else
                stack.back() = route;
            setStack(std::move(stack));
            return;
        }
        break;
    case Route::Kind::Folder:
        select(Selection::folder(route.id));
        break;
    case Route::Kind::Ask:
        break;
    case Route::Kind::Home:
        setStack({Route::home()});
        return;
    }
    if (route == shown)
        return;
    std::vector<Route> stack = m_stack;
    stack.push_back(route);
    setStack(std::move(stack));
}

void MeetingsNavigator::goHome()
{
    setPendingLine(std::nullopt);
    setStack({Route::home()});
}

void MeetingsNavigator::goBack()
{
    if (m_stack.size() <= 1)
        return;
    setPendingLine(std::nullopt);
    std::vector<Route> stack = m_stack;
    stack.pop_back();
    setStack(std::move(stack));
}

// Finds the first occurrence of the shown meeting in the walk order and offsets its index. With
// three meetings and the last one shown, by = 1 gives 3, which is past the end, and by = -1 gives
// 1. The sum is signed 64-bit so that a negative target can be tested.
std::optional<int> MeetingsNavigator::stepTarget(int by) const
{
    const Route shown = currentRoute();
    if (shown.kind != Route::Kind::Meeting)
        return std::nullopt;
    const auto at = std::find(m_chrono.begin(), m_chrono.end(), shown.id);
    if (at == m_chrono.end())
        return std::nullopt;
    const qint64 target = qint64(at - m_chrono.begin()) + by;
    if (target < 0 || target >= qint64(m_chrono.size()))
        return std::nullopt;
    return int(target);
}

bool MeetingsNavigator::canStep(int by) const
{
    return stepTarget(by).has_value();
}

bool MeetingsNavigator::step(int by)
{
    const std::optional<int> target = stepTarget(by);
    if (!target)
        return false;
    const QUuid next = m_chrono[size_t(*target)];
    const Route shown = currentRoute();
    setPendingLine(std::nullopt);
    std::vector<Route> stack = m_stack;
    // The stack has a top here, since stepTarget() succeeds only while a meeting is shown. The tab
    // last shown wins over the one the route was opened with, and it is left set so that further
    // steps keep it.
    stack.back() = Route::meeting(next, m_currentTab ? m_currentTab : shown.tab);
    setStack(std::move(stack));
    select(Selection::meeting(next));
    return true;
}

void MeetingsNavigator::dropMeeting(const QUuid &meeting)
{
    // Must be checked before the stack is edited, while the dropped meeting can still be the
    // current page.
    if (currentRoute().isMeeting(meeting))
        setPendingLine(std::nullopt);
    std::vector<Route> stack = m_stack;
    stack.erase(std::remove_if(stack.begin(), stack.end(), [&](const Route &r) { return r.isMeeting(meeting); }), stack.end());
    setStack(std::move(stack));
    // The stack may have held nothing but this meeting's pages; home then takes their place.
    if (m_stack.empty())
        setStack({Route::home()});
    std::vector<QUuid> chrono = m_chrono;
    chrono.erase(std::remove(chrono.begin(), chrono.end(), meeting), chrono.end());
    setChrono(std::move(chrono));
    if (selection() && selection()->kind == Selection::Kind::Meeting && selection()->id == meeting)
        select(std::nullopt);
}

void MeetingsNavigator::forget(const QSet<QUuid> &existing)
{
    // A copy is walked because dropMeeting() replaces m_stack during the loop.
    const std::vector<Route> before = m_stack;
    for (const Route &route : before)
        if (route.kind == Route::Kind::Meeting && !existing.contains(route.id))
            dropMeeting(route.id);
    // The selection and the walk order can name meetings that have no page on the stack, which the
    // loop above does not reach.
    if (selection() && selection()->kind == Selection::Kind::Meeting && !existing.contains(selection()->id))
        select(std::nullopt);
    std::vector<QUuid> chrono = m_chrono;
    chrono.erase(std::remove_if(chrono.begin(), chrono.end(), [&](const QUuid &id) { return !existing.contains(id); }),
                 chrono.end());
    setChrono(std::move(chrono));
}

void MeetingsNavigator::setChrono(std::vector<QUuid> chrono)
{
    if (chrono == m_chrono)
        return;
    m_chrono = std::move(chrono);
    Q_EMIT chronoChanged();
}

size_t qHash(const MeetingsNavigator::Route &route, size_t seed)
{
    // The tab is shifted by one so that no tab (0) hashes differently from Thoughts, whose enum
    // value is 0 and which enters as 1.
    return qHashMulti(seed, int(route.kind), route.id, route.tab ? int(*route.tab) + 1 : 0);
}

size_t qHash(const MeetingsNavigator::Selection &selection, size_t seed)
{
    return qHashMulti(seed, int(selection.kind), selection.eventID, selection.id);
}

} // namespace qh

#include "moc_MeetingsNavigator.cpp"
