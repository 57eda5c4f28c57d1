#pragma once

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/store/MeetingStore.h"
#include "ui/meetings/preview/PreviewContent.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QSpacerItem;
class QVBoxLayout;

namespace qh {

class MeetingPreviewMentions;
class MeetingPreviewServices;
class FolderIconBox;
class PageText;
class PreviewSection;
class SelectableText;
class QHCollapsible;
class QHButton;

// A past meeting in the side panel: its title and facts, then its overview or why there is none.
// It stands for one meeting: newer data of the same meeting is shown in place, keeping the
// overview's mention document.
class MeetingPreviewPanel : public QWidget {
    Q_OBJECT
public:
    MeetingPreviewPanel(MeetingStore::IndexEntry entry, std::optional<library::Digest> digest,
                        MeetingPreviewServices &services, QWidget *parent = nullptr);

    const MeetingStore::IndexEntry &entry() const { return m_entry; }
    const std::optional<library::Digest> &digest() const { return m_digest; }
    // The same meeting's newer entry or digest, or what the services say of it now (its notes'
    // activity, the AI's availability).
    void setData(MeetingStore::IndexEntry entry, std::optional<library::Digest> digest);
    // None until the overview first shows mentions.
    MeetingPreviewMentions *mentions() const { return m_mentions; }
    // The texts on show, for tests and assistive technology.
    QStringList shownTexts() const;

private:
    void rebuild();
    preview::MeetingOverview overview() const;
    // The facts line names the day ("Today", "Yesterday"): it is worked out again at each minute.
    void scheduleMinute();

    MeetingStore::IndexEntry m_entry;
    std::optional<library::Digest> m_digest;
    preview::MeetingOverview m_overview; // as last shown
    MeetingPreviewServices &m_services;
    QVBoxLayout *m_stack = nullptr;
    PageText *m_title = nullptr;
    PageText *m_facts = nullptr;
    PreviewSection *m_overviewSection = nullptr;
    // The overview's content as made for its kind.
    std::optional<preview::MeetingOverview::Kind> m_shownKind;
    QList<QPointer<QWidget>> m_overviewParts;
    MeetingPreviewMentions *m_mentions = nullptr;
    std::shared_ptr<void> m_minuteTick;
};

// A folder in the side panel: icon, name and count, description, and the calendar series that
// file their meetings into it with a "Stop" for each.
class FolderPreviewPanel : public QWidget {
    Q_OBJECT
public:
    FolderPreviewPanel(MeetingFolder folder, MeetingPreviewServices &services, QWidget *parent = nullptr);

    // The same folder's newer state, or what the services say of it now.
    void setFolder(MeetingFolder folder);
    QList<QHButton *> stopButtons() const { return m_stops; }
    QStringList shownTexts() const;

private:
    MeetingPreviewServices &m_services;
    FolderIconBox *m_box = nullptr;
    PageText *m_name = nullptr;
    PageText *m_count = nullptr;
    QWidget *m_descriptionDivider = nullptr;
    PreviewSection *m_description = nullptr;
    SelectableText *m_details = nullptr;
    QWidget *m_seriesDivider = nullptr;
    PreviewSection *m_series = nullptr;
    // Each series' row by its rule, and the rule as last shown (what its Stop stops).
    QHash<QUuid, QWidget *> m_rows;
    QHash<QUuid, MeetingSeriesRule> m_rules;
    QList<QHButton *> m_stops;
};

// An upcoming event in the side panel: "Up next", title, time line, the people invited (a long
// list folds after five) and the open tasks and questions of the series' last meeting.
class UpcomingPreviewPanel : public QWidget {
    Q_OBJECT
public:
    UpcomingPreviewPanel(UpcomingMeetingEvent event, bool isNext, MeetingPreviewServices &services, QWidget *parent = nullptr);
    ~UpcomingPreviewPanel() override;

    const UpcomingMeetingEvent &event() const { return m_event; }
    // The same event's newer details (its title, time, people), or another place in the list.
    void setEvent(UpcomingMeetingEvent event, bool isNext);
    bool showsAllPeople() const { return m_showsAll; }
    // The people the open list reveals, and how far they have come in (1: fully).
    int revealedPeopleCount() const;
    double peopleRevealOpacity() const;
    void setShowsAllPeople(bool shown);
    const std::optional<MeetingsLibrary::LastTime> &lastTime() const { return m_lastTime; }
    QStringList shownTexts() const;

Q_SIGNALS:
    void lastTimeLoaded();

private:
    void rebuild();
    void scheduleMinute();
    void loadLastTime();

    UpcomingMeetingEvent m_event;
    bool m_isNext;
    MeetingPreviewServices &m_services;
    bool m_showsAll = false;
    static constexpr int kCollapsedPeople = 5;
    // A list of seven or more: the fifth person's row with the fold below it, which holds the
    // people past the fifth; none for a shorter list.
    QWidget *m_foldTail = nullptr;
    QHCollapsible *m_fold = nullptr;
    std::optional<MeetingsLibrary::LastTime> m_lastTime;
    QVBoxLayout *m_stack = nullptr;
    PreviewSection *m_header = nullptr;
    QWidget *m_badge = nullptr;
    QSpacerItem *m_badgeSpace = nullptr;
    PageText *m_title = nullptr;
    PageText *m_time = nullptr;
    QWidget *m_peopleDivider = nullptr;
    PreviewSection *m_people = nullptr;
    // A row for each place in the list, with the person it shows.
    QList<QWidget *> m_personRows;
    QList<preview::UpcomingPerson> m_shownPeople;
    QPointer<QAbstractButton> m_toggle;
    QWidget *m_lastDivider = nullptr;
    PreviewSection *m_last = nullptr;
    PageText *m_lastHeading = nullptr;
    QList<QWidget *> m_recapLines;
    std::shared_ptr<void> m_minuteTick;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
