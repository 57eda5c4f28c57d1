#pragma once

#include "core/Clock.h"
#include "scratchpad/notes/ScratchpadNote.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"

#include <QAbstractButton>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace qh {

class QHColorFade;
class QHHoverTracker;
struct QHColorValue;
class ScratchpadIconButton;
class ScratchpadNoteFailureNotice;
class ScratchpadTextLine;

// A note's change time as the rail names it, in the words of `locale`: "now", "5 min. ago",
// "yesterday", "3 wk. ago".
QString scratchpadRelativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale());

// A line with marked search words cut to a width: with "…" at its end when it does not fit, and
// the marks of what still stands before the cut.
struct ScratchpadMarkedLine {
    QString text;
    QList<std::pair<qsizetype, qsizetype>> marks;
};
ScratchpadMarkedLine scratchpadFitMarkedLine(const QString &text, const QList<std::pair<qsizetype, qsizetype>> &marks, const QFont &font,
                                             double width);

// The main button of a note row: pin mark, title with the search words marked, how long ago it
// changed and, while searching, an excerpt around the first match.
// Not a kit control: a whole note row with marked search words pressed as one.
class ScratchpadNoteRowButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScratchpadNoteRowButton(QWidget *parent = nullptr);
    void setContent(const ScratchpadNote &note, const QString &query, const QDateTime &now, bool showsActions);
    QString title() const { return m_title; }
    QString excerpt() const { return m_excerpt; }
    // The marked ranges of the title and of the excerpt line.
    QList<std::pair<qsizetype, qsizetype>> titleMarks() const { return m_titleMarks; }
    QList<std::pair<qsizetype, qsizetype>> excerptMarks() const { return m_excerptMarks; }
    bool isPinned() const { return m_pinned; }
    // Where the pin mark of a pinned note stands.
    QRectF pinMarkRect() const;
    // Where the title, date and excerpt lines start.
    double linesLeft() const;
    QSize sizeHint() const override;

    // Set by the row: the pin and delete actions offered to assistive tools, and the active flag.
    std::function<void()> onPin;
    std::function<void()> onDelete;
    bool isActive = false;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_date;
    QString m_excerpt;
    QList<std::pair<qsizetype, qsizetype>> m_titleMarks;
    QList<std::pair<qsizetype, qsizetype>> m_excerptMarks;
    bool m_pinned = false;
    bool m_showsActions = false;
};

// One note in the rail's list: opens on a click; pin and delete show while hovered or focused;
// a context menu and accessibility actions offer the same; the arrow keys move the focus
// between the row and its two buttons.
class ScratchpadNoteRow final : public QWidget {
    Q_OBJECT
public:
    enum class Focus { None, Note, Pin, Delete };

    explicit ScratchpadNoteRow(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    void setNote(const ScratchpadNote &note, const QString &query, bool isActive, const QDateTime &now);
    const ScratchpadNote &note() const { return m_note; }
    bool showsActions() const;
    Focus focus() const;
    ScratchpadNoteRowButton *mainButton() const { return m_main; }
    ScratchpadIconButton *pinButton() const { return m_pin; }
    ScratchpadIconButton *deleteButton() const { return m_delete; }
    bool isHovered() const;
    QList<struct QHMenuItem> menuItems() const;

    std::function<void()> onOpen;
    std::function<void()> onPin;
    std::function<void()> onDelete;

    // Where an arrow key or Escape moves the focus from `focus` (None: passed on).
    static Focus moveFocus(Focus focus, int key);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    const QHColorValue *fillColor() const;

    ScratchpadNote m_note;
    QString m_query;
    QDateTime m_now;
    bool m_isActive = false;
    ScratchpadNoteRowButton *m_main;
    QWidget *m_actions;
    ScratchpadIconButton *m_pin;
    ScratchpadIconButton *m_delete;
    QHHoverTracker *m_hover;
    QHColorFade *m_fill;
};

// The notes of the open rail: the library's notes or the search's, pinned first, 20 a page with
// "Load more", the load state, the empty states and each note's failure notices. The search
// applies 200 ms after the last change of the query.
class ScratchpadNotesList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    static constexpr Duration searchDelay = std::chrono::milliseconds(200);

    ScratchpadNotesList(ScratchpadWindowModel *model, const ScratchpadViewServices &services, Clock &clock, QWidget *parent = nullptr);
    ~ScratchpadNotesList() override;

    void setQuery(const QString &query);
    QString searched() const { return m_searched; }
    int pages() const { return m_pages; }
    QList<ScratchpadNoteRow *> rows() const;
    QAbstractButton *loadMoreButton() const { return m_loadMore; }
    // "No notes yet", "No matching notes" or nothing.
    QString emptyText() const;
    QList<ScratchpadNoteFailureNotice *> notices(const QUuid &noteID) const;

    std::function<void()> onSelection;

    void open(const QUuid &noteID);
    void togglePin(const ScratchpadNote &note);
    void confirmDelete(const QUuid &noteID);
    void deleteNote(const QUuid &noteID);

private:
    void rebuild();
    QList<ScratchpadNote> chosenNotes() const;

    QPointer<ScratchpadWindowModel> m_model;
    ScratchpadViewServices m_services;
    Clock &m_clock;
    QString m_query;
    QString m_searched;
    int m_pages = 1;
    std::shared_ptr<void> m_searchTask;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    QWidget *m_loadStatus = nullptr;
    ScratchpadTextLine *m_empty;
    QAbstractButton *m_loadMore;
    struct Entry {
        ScratchpadNoteRow *row = nullptr;
        ScratchpadNoteFailureNotice *deleteNotice = nullptr;
        ScratchpadNoteFailureNotice *saveNotice = nullptr;
    };
    QHash<QUuid, Entry> m_entries;
    bool m_rebuildQueued = false;
};

} // namespace qh
