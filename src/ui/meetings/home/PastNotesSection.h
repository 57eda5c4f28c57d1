#pragma once

#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace qh {

class Clock;
class MeetingDayList;
class QHExpandingSearchField;
class QHTabs;

// How the section builds what other areas give it; each unset one has a plain stand-in.
struct PastNotesFactories {
    // One past meeting's row; `onOpen` opens its page (on a tab, when given).
    std::function<QWidget *(const MeetingStore::IndexEntry &, std::function<void(std::optional<MeetingPageTab>)> onOpen,
                            QWidget *parent)> meetingRow;
    // Brings a row `meetingRow` made to its meeting's entry as listed now.
    std::function<void(QWidget *row, const MeetingStore::IndexEntry &)> updateMeetingRow;
    // The grid of meeting folders on the Folders tab.
    std::function<QWidget *(QWidget *parent)> foldersGrid;
};

// The lower section of the meetings home: the Past notes and Folders tabs (the navigator's home
// tab), the past-notes search field, and the listed meetings by day, "No results" or the
// folders grid. Opening a listed meeting lets previous and next walk the list as shown. The page owns the search text and gives the section the meetings to list.
// Main thread.
class PastNotesSection : public QWidget {
    Q_OBJECT
public:
    // The tab row's padding hangs this far before the section's column: the section keeps that
    // room on its leading side, and its host lays it out that far before its slot.
    static constexpr int leadingOutset = 12;

    PastNotesSection(MeetingsNavigator &navigator, Clock &clock, PastNotesFactories factories, QWidget *parent = nullptr);

    // The meetings that pass the filter, in library order.
    void setEntries(const std::vector<MeetingStore::IndexEntry> &entries);
    QHTabs *tabs() const { return m_tabs; }
    QHExpandingSearchField *searchField() const { return m_search; }
    // What the content shows now.
    enum class Content { Days, NoResults, Folders };
    Content content() const { return m_content; }
    // The row widget of a listed meeting, made now when it was still waiting.
    QWidget *rowFor(const QUuid &meeting) const;
    MeetingDayList *dayList() const { return m_dayList; }

Q_SIGNALS:
    void filterTextChanged(const QString &text);
    void searchingChanged(bool searching);
    // Down Arrow in the search field.
    void moveDown();

private:
    void rebuild();

    QPointer<MeetingsNavigator> m_navigator;
    Clock &m_clock;
    PastNotesFactories m_factories;
    QHTabs *m_tabs;
    QHExpandingSearchField *m_search;
    QWidget *m_body = nullptr;
    MeetingDayList *m_dayList = nullptr;
    QVBoxLayout *m_layout;
    std::vector<MeetingStore::IndexEntry> m_entries;
    Content m_content = Content::NoResults;
    bool m_built = false;
};

} // namespace qh
