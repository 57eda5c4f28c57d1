#pragma once

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/main/home/HomePageContext.h"
#include "vocabulary/history/HistoryMetrics.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedLayout;

namespace qh {

class CopyFeedback;
class HistoryList;
class HomeHeader;
class HomeMetricsCard;
class HomeNextMeetingCard;
class PageMessageView;
class PageText;
class QHLabel;
class QHExpandingSearchField;

// The Home page: the alert and greeting, the dictation history (kept recordings, pinned
// transcripts and the days, or the search's results) with copy, pin, hide and delete with
// undo, and beside it the next meeting and the metrics. It owns no data: the history store and
// the recovery centre hold it; the page keeps only view state. Main thread.
class HomePage : public QWidget {
    Q_OBJECT
public:
    enum class Content { empty, noResults, list };

    explicit HomePage(const HomePageContext &context, QWidget *parent = nullptr);
    ~HomePage() override;

    HomeHeader *header() const { return m_header; }
    HistoryList *list() const { return m_list; }
    QHExpandingSearchField *searchField() const { return m_search; }
    HomeMetricsCard *metricsCard() const { return m_metrics; }
    HomeNextMeetingCard *nextMeetingCard() const { return m_meeting; }
    QHLabel *notKeptNotice() const { return m_notice; }
    PageMessageView *emptyView() const { return m_empty; }
    // Carries the page's announcements to assistive technology as its accessible name.
    QHAnnouncer *announcer() const { return m_announcer; }
    Content content() const { return m_content; }
    // The empty history's description for the dictation key.
    static QString emptyDescription(const std::optional<QString> &keyLabel);

    QString searchText() const;
    void setSearchText(const QString &text);

    // Copies a transcript's text (never a hidden one, never blank) and confirms it.
    void copy(const HistoryTranscript &t, const QString &text);
    // Deletes with one undo step and a toast whose Undo puts exactly this transcript back.
    void remove(const HistoryTranscript &t);
    // Takes the history search asked for elsewhere.
    void applyPendingSearch();
    // Rebuilds the list from the store and the centre.
    void refresh();
    // The search forms the last change of the history made (each transcript's are made once).
    int searchFormsMade() const { return m_searchFormsMade; }

Q_SIGNALS:
    // An announcement for assistive technology ("Copied to the clipboard").
    void announced(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeSearchField();
    void refreshSearchIndex();
    // A change of the history: a new dictation at the top of today's group and changed rows are
    // laid into the list as it stands; any other change rebuilds it.
    void historyChanged();
    bool patchList();
    // Refreshes at the start of the next calendar day, for the day titles and the streak.
    void scheduleDayTurn(const QDateTime &now, const HistoryCalendar &calendar);
    std::vector<DateGroup> searchGroups(const QString &query) const;

    HomePageContext m_context;
    CopyFeedback *m_copyFeedback;
    HomeHeader *m_header;
    QHLabel *m_notice;
    QWidget *m_listArea;
    QStackedLayout *m_stack;
    HistoryList *m_list;
    PageMessageView *m_empty;
    QString m_emptyDescription; // what m_empty says
    PageMessageView *m_noResults;
    QHExpandingSearchField *m_search;
    QHAnnouncer *m_announcer;
    HomeNextMeetingCard *m_meeting;
    HomeMetricsCard *m_metrics;
    Content m_content = Content::empty;
    QDateTime m_dayTurnAt;
    std::shared_ptr<void> m_dayTurn;
    // Every transcript's search forms, with the texts they were made from (shared with the
    // store's), made again only when those change.
    struct Folded {
        QString raw;
        QString rawFolded;
        std::optional<QString> enhanced;
        QString enhancedFolded;
        quint32 pass = 0; // the last index pass that found the transcript
    };
    QHash<QUuid, Folded> m_folded;
    quint32 m_foldPass = 0;
    int m_searchFormsMade = 0;
    // The list as the last rebuild laid it out of the history: where its pinned section and its
    // first day stand, and the day and calendar it was laid for. Not valid for the search's
    // results, the empty history or no results.
    struct Listed {
        bool valid = false;
        int pinnedSection = -1;
        int firstDaySection = -1;
        QDateTime today;
        HistoryCalendar calendar;
    };
    Listed m_listed;
};

} // namespace qh
