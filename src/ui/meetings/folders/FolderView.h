#pragma once

#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/meetings/folders/FolderPicker.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLayoutItem;

namespace qh {
class ListText;
}
class QSpacerItem;
class QVBoxLayout;

namespace qh {

class Clock;
class FolderAppearanceButton;
class QHIconButton;
class QHPopoverAnchor;

// Builds the row of one meeting; the row calls onOpen (with the page tab to show, or none)
// when the user opens the meeting from it.
using MeetingRowFactory = std::function<QWidget *(const MeetingStore::IndexEntry &entry,
                                                  std::function<void(std::optional<MeetingPageTab>)> onOpen, QWidget *parent)>;

// Brings a row made by a MeetingRowFactory to its meeting's entry as listed now.
using MeetingRowUpdate = std::function<void(QWidget *row, const MeetingStore::IndexEntry &entry)>;

// One day's heading, in capitals.
class MeetingDayHeading final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingDayHeading(QString title, QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};

// Meetings grouped by the day they started (local time zone), newest day first, each day's
// meetings newest first; equal start times keep the given order. Opening a meeting hands the
// navigator this order, so the meeting page steps through the list as shown.
// Rows from a factory are made lazily: each meeting's place is held by an empty room of the
// row's height, and the row is made once its place comes within a screen of the visible part of
// the list (or when asked for), so a long history costs little until it is scrolled through.
class MeetingDayList final : public QWidget {
    Q_OBJECT
public:
    MeetingDayList(std::vector<MeetingStore::IndexEntry> entries, MeetingsNavigator &navigator, Clock &clock,
                   MeetingRowFactory rowFactory = {}, QWidget *parent = nullptr, MeetingRowUpdate rowUpdate = {});

    // The meetings listed now, in place: a meeting still listed keeps its row (brought to its
    // entry), one no longer listed loses its row, a new one gets its place among its day's, and
    // a day's heading comes or goes with its meetings. What the user holds in a row stays.
    void setEntries(std::vector<MeetingStore::IndexEntry> entries);

    // The meetings in the order the list shows them.
    static std::vector<QUuid> days(const std::vector<MeetingStore::IndexEntry> &entries);
    QList<MeetingDayHeading *> headings() const;
    void open(const QUuid &meeting, std::optional<MeetingPageTab> tab);

    // The row of a listed meeting, once made (plain rows, without a factory, are made at once).
    QWidget *rowFor(const QUuid &meeting) const;
    // The row of a listed meeting, made now if it was still waiting; none when not listed.
    QWidget *makeRow(const QUuid &meeting);
    bool lists(const QUuid &meeting) const;
    int madeRowCount() const;
    // Makes the rows whose place is near the visible part now.
    void makeVisibleRows();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A meeting whose row is not made yet: a room of the row's height holds its place.
    struct Waiting {
        MeetingStore::IndexEntry entry;
        std::function<void(std::optional<MeetingPageTab>)> onOpen;
        QVBoxLayout *section;
        QSpacerItem *room;
        QWidget *page;
    };
    // One listed day: its heading and section in one of the list's pages, its meetings in order.
    struct Day {
        QDate date;
        MeetingDayHeading *heading;
        QVBoxLayout *section;
        QWidget *page;
    };
    QWidget *make(const Waiting &waiting);
    void followRowsInTabOrder();
    QWidget *newPage(int at);
    Day newDay(const QDate &date, QWidget *page, int at);
    QString headingText(const QDate &date) const;
    std::function<void(std::optional<MeetingPageTab>)> opener(const QUuid &id);
    // Lays the day's meetings in its section in order: made rows and rooms already there are
    // taken out first, so each meeting keeps its own.
    void place(const Day &day, const std::vector<MeetingStore::IndexEntry> &entries);
    void watchAncestors();
    void scheduleRows();
    // The local day now; the headings name days against it ("Today", "Yesterday").
    QDate today() const;
    void retitle();
    // Looks at the day again at the next local midnight, and at least once a minute: the
    // monotonic clock stops in a suspend, so a wait for midnight alone could end hours late.
    void followTheDay();

    std::vector<MeetingStore::IndexEntry> m_entries;
    MeetingsNavigator &m_navigator;
    Clock &m_clock;
    MeetingRowFactory m_rowFactory;
    MeetingRowUpdate m_rowUpdate;
    std::vector<Day> m_days;
    std::vector<std::pair<QUuid, QPointer<QWidget>>> m_made;
    std::vector<Waiting> m_waiting;
    QList<QPointer<QObject>> m_watched;
    int m_rowHeight = 0;
    bool m_scheduled = false;
    QDate m_titledOn;
    std::shared_ptr<void> m_dayCheck;
};

// A layout item that lays its widget out `outset` points further to the leading side than its
// slot, the slot keeping its width: a hover fill that reaches past the column while the content
// inside it lines up with the column. The parent needs that much room on the leading side, or
// the fill is cut off there.
QLayoutItem *leadingOutsetItem(QWidget *widget, int outset);

// The page of one folder: Back, its appearance, name, actions menu, meeting count and
// description, then its meetings by day. Goes home when the folder is gone once the folders
// file has been read.
class FolderView final : public QWidget {
    Q_OBJECT
public:
    enum class State { Waiting, Gone, Shown };
    // Back and the folder's glyph hang this far before the page's text, so that the chevron and
    // the glyph line up with it and their fills reach past it. The page keeps that room on its
    // leading side: a host adds it with leadingOutsetItem() to line its text up with the rest.
    static constexpr int leadingOutset = 4;

    FolderView(QUuid folderID, FolderActionsEnvironment env, MeetingsNavigator &navigator, Clock &clock,
               FolderEditorRequest requestEditor, std::function<void()> goBack, MeetingRowFactory rowFactory = {},
               QWidget *parent = nullptr, MeetingRowUpdate rowUpdate = {});

    State state() const { return m_state; }
    QString countText() const;
    QAbstractButton *backButton() const { return m_back; }
    FolderAppearanceButton *appearanceButton() const { return m_appearance; }
    QHIconButton *actionsButton() const { return m_actions; }
    MeetingDayList *dayList() const { return m_dayList; }
    QWidget *countLine() const;
    QWidget *detailsLine() const;
    // "No notes in this folder yet." with the room around it.
    QWidget *emptyText() const;
    QList<QHMenuItem> menuItems();
    // What the appearance button's picks do: write, then reload; a failed write says why.
    void changeAppearance(const FolderAppearance &appearance);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void goHomeWhenGone();
    std::vector<MeetingStore::IndexEntry> meetings() const;

    QUuid m_folderID;
    FolderActionsEnvironment m_env;
    MeetingsNavigator &m_navigator;
    Clock &m_clock;
    FolderEditorRequest m_requestEditor;
    std::function<void()> m_goBack;
    MeetingRowFactory m_rowFactory;
    MeetingRowUpdate m_rowUpdate;
    State m_state = State::Waiting;
    QWidget *m_page;
    QAbstractButton *m_back;
    FolderAppearanceButton *m_appearance;
    ListText *m_name;
    QHIconButton *m_actions;
    QHPopoverAnchor *m_menu;
    ListText *m_count;
    ListText *m_details;
    QWidget *m_empty; // the line of 20 with 8 above and below
    QVBoxLayout *m_contentLayout;
    MeetingDayList *m_dayList = nullptr;
};

} // namespace qh
