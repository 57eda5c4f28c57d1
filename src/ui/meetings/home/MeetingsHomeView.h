#pragma once

#include "ui/meetings/home/MeetingsHomeModel.h"
#include "ui/meetings/home/MeetingsListFocus.h"
#include "ui/meetings/home/PastNotesSection.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace qh {

class Clock;
class MeetingsHomeSource;
class MeetingsTitleRow;
class QHAnimator;
class QHLeavingPicture;
class QHPopoverCenter;

// What the upcoming card is made with: the page's bound expanded flag and its height limit.
struct MeetingsUpcomingInputs {
    double maxListHeight = 400;
    std::function<bool()> showsAll;
    std::function<void(bool)> setShowsAll;
    MeetingsListFocus *listFocus = nullptr;
};

// What the welcome block is made with.
struct MeetingsWelcomeInputs {
    bool showsConnectCalendar = false;
    bool canTakeNotes = false;
    std::function<void()> onTakeNotes;
    std::function<void()> onConnectCalendar;
    std::function<void()> onTour;
};

// The blocks other areas build for the home; an unset factory (or a null answer) leaves its
// block out, except the past meetings' rows and the folders grid, which have plain stand-ins.
struct MeetingsHomeFactories {
    std::function<QWidget *(const MeetingsUpcomingInputs &, QWidget *parent)> upcomingSection;
    std::function<QWidget *(const MeetingsWelcomeInputs &, QWidget *parent)> welcome;
    // The compact setup banner.
    std::function<QWidget *(QWidget *parent)> setupBanner;
    std::function<QWidget *(QWidget *parent)> askBar;
    // The preview column, made once, then told at every change whether it is docked (the page
    // is wide enough) and settled (the lists it resolves from have loaded).
    std::function<QWidget *(QWidget *parent)> previewColumn;
    std::function<void(QWidget *column, bool isDocked, bool isSettled)> updatePreviewColumn;
    std::function<QWidget *(const QUuid &folder, QWidget *parent)> folderView;
    // The placeholder while the library loads.
    std::function<QWidget *(QWidget *parent)> pastSkeleton;
    PastNotesFactories past;
};

// What the home acts through; each unset action does nothing.
struct MeetingsHomeActions {
    std::function<void()> openSettings; // the meetings pane of the settings
    std::function<void()> startNotes;   // a manual start without a calendar event
    std::function<void()> stopNotes;    // stopped by the user
    std::function<void()> connectCalendar;
    std::function<void()> reloadUpcoming;
    std::function<void()> onStartTour;
    // The meeting being recorded for an upcoming event, when the recording is that event's.
    std::function<std::optional<QUuid>(const UpcomingMeetingEvent &)> recordingMeeting;
};

// The meetings home page, for the home route and folder routes: the title row, then a scrolling
// column (setup banner, welcome or the folder's page, the upcoming card and the past notes),
// the ask bar floating over its bottom, and the preview column on wide pages. The whole page is
// one focus container: Up and Down walk the home selection through its lists and Return opens
// what is selected, unless a blocking popover is up or a text input has the keyboard.
// Main thread.
class MeetingsHomeView : public QWidget {
    Q_OBJECT
public:
    // `clock` gives the day list its "Today".
    MeetingsHomeView(MeetingsNavigator &navigator, MeetingsHomeSource &source, Clock &clock, MeetingsHomeFactories factories,
                     MeetingsHomeActions actions, QHPopoverCenter *popovers = nullptr, QWidget *parent = nullptr);
    ~MeetingsHomeView() override;

    // Blocks made after the page (they may need its list focus); the column is built again.
    void setFactories(MeetingsHomeFactories factories);
    // The state as the page sees it now (source, navigator and page state together).
    MeetingsHomeState state() const;
    MeetingsTitleRow *titleRow() const { return m_titleRow; }
    PastNotesSection *pastNotes() const { return m_past; }
    QWidget *upcomingSection() const { return m_upcoming; }
    QWidget *welcome() const { return m_welcome; }
    QWidget *askBar() const { return m_askBar; }
    QWidget *banner() const { return m_banner; }
    QWidget *folderView() const { return m_folderView; }
    QWidget *previewColumn() const { return m_preview; }
    QScrollArea *scrollArea() const { return m_scroll; }
    MeetingsListFocus &listFocus() { return m_listFocus; }
    bool isDocked() const;

    // The key handlers, for the page's keys and for tests.
    bool moveSelection(int step);
    bool openSelection();
    void focusPastList();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Blocks;
    bool keysBlocked() const;
    void refresh();
    void updateNotes(const MeetingsHomeState &state);
    void rebuildColumn(const MeetingsHomeState &state);
    // Lays the column's blocks for `state`, keeping each that stays and making each that comes.
    void placeBlocks(const MeetingsHomeState &state);
    QWidget *makeBlock(const QString &name, const MeetingsHomeState &state, QWidget *blocks);
    // Shows the ask bar while it is available, keeping the one shown.
    void placeAskBarFor(bool available);
    void placeAskBar();
    // The column of another route (the home, a folder) fades in over the picture of the one left.
    void crossFadeColumn(const QPixmap &leaving);
    void finishCrossFade();
    void focusLists();
    // The row or cell that shows `selection`, the one the arrow keys scroll into view.
    QWidget *viewFor(const MeetingsNavigator::Selection &selection) const;
    void bringIntoView(QWidget *shown);
    // While the page holds the keyboard, the row or card of the selection the keys act from is a
    // screen reader's focus.
    void syncReaderFocus();

    QPointer<MeetingsNavigator> m_navigator;
    QPointer<MeetingsHomeSource> m_source;
    Clock &m_clock;
    MeetingsHomeFactories m_factories;
    MeetingsHomeActions m_actions;
    QPointer<QHPopoverCenter> m_popovers;
    MeetingsListFocus m_listFocus;

    QString m_filterText;
    bool m_isFiltering = false; // the past-notes search field is open
    bool m_upcomingExpanded = false;
    bool m_shownOnce = false;
    std::optional<bool> m_calendarConnected;

    MeetingsTitleRow *m_titleRow;
    QWidget *m_main;
    QWidget *m_layer;
    QScrollArea *m_scroll;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QPointer<QWidget> m_banner;
    QPointer<QWidget> m_welcome;
    QPointer<QWidget> m_folderView;
    QPointer<QWidget> m_upcoming;
    QPointer<QWidget> m_skeleton;
    QPointer<PastNotesSection> m_past;
    QPointer<QWidget> m_askBar;
    QPointer<QWidget> m_preview;
    QPointer<QWidget> m_readerFocus;
    QString m_structure;
    std::optional<MeetingsNavigator::Route> m_columnRoute;
    QHAnimator *m_routeFade = nullptr;
    QPointer<QHLeavingPicture> m_leaving;
};

} // namespace qh
