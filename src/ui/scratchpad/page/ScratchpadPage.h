#pragma once

#include "scratchpad/notes/ScratchpadNote.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qh {

class QHAnimator;
class QHDialogCenter;
class QHExpandingSearchField;
class ScratchpadLibrary;
class ScratchpadNoteCard;
class ScratchpadNoteFailureNotice;
class ScratchpadPreferences;
class ScratchpadShortcutPill;

// What the Scratchpad page works with: the notes library (read and pinned directly), the
// scratchpad's windows (toggle, open a note), the feature's deletion and the main window's dialogs.
struct ScratchpadPageServices {
    ScratchpadLibrary *library = nullptr;
    ScratchpadPreferences *preferences = nullptr; // the header's "Add to widget"
    QHDialogCenter *dialogs = nullptr;
    std::function<void()> toggleScratchpad;
    std::function<void(const QUuid &)> openNote;
    std::function<void(const QUuid &)> deleteNote;
};

// The introduction above the notes: a serif title and a line on a dark painted ground of scattered
// paper notes (ScratchpadPageLogic's seeded art), with "Start new note".
class ScratchpadBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadBanner)
public:
    explicit ScratchpadBanner(std::function<void()> onStart, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onStart;
};

// The Scratchpad page of the main window: the notes as cards under the header, the banner and a
// "Recents" bar with search and New note; a keyboard cursor (j/k, arrows, Return), "c" and Ctrl+N
// for the scratchpad, "/" for search, pin and delete from the cards, retry notices, and "Back to
// top" once scrolled. Holds no notes: it re-renders from the library. Main thread.
class ScratchpadPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadPage)
public:
    explicit ScratchpadPage(ScratchpadPageServices services, QWidget *parent = nullptr);
    ~ScratchpadPage() override;

    QList<ScratchpadNote> filteredNotes() const;
    std::optional<QUuid> cursor() const { return m_cursor; }
    void moveCursor(int step);
    bool openCursorNote();
    void setQuery(const QString &query);
    QList<ScratchpadNoteCard *> cards() const;
    QWidget *scrollToTopButton() const { return m_toTop; }
    // The header's shortcut pill; none without preferences.
    ScratchpadShortcutPill *shortcutPill() const { return m_pill; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The "Recents" bar stays at the top edge once its place scrolls past it, with a fade
    // under it while it is pinned there.
    QWidget *recentsBar() const { return m_bar; }
    bool isBarStuck() const { return m_barStuck; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void revealCursor();
    void placeColumn();
    void scrolled();
    void placeBar();
    void scrollTo(int value, double response);
    // The cursor's card is the reader's focus while the keyboard is in the list (the page or
    // one of its cards); no card is once it has gone elsewhere.
    void syncReaderFocus();

    ScratchpadPageServices m_services;
    QString m_query;
    std::optional<QUuid> m_cursor;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QWidget *m_column;
    QVBoxLayout *m_rows;
    // Stands in for the notes until the library has loaded.
    QWidget *m_loadStatus = nullptr;
    QWidget *m_noNotes = nullptr;
    // The failure notices shown, by note and operation.
    using NoticeKey = std::pair<QUuid, int>;
    QHash<NoticeKey, ScratchpadNoteFailureNotice *> m_notices;
    QHExpandingSearchField *m_search;
    QWidget *m_newNote = nullptr;
    QWidget *m_toTop = nullptr;
    QWidget *m_toTopShadow = nullptr;
    QWidget *m_barSlot = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_barFade = nullptr;
    bool m_barStuck = false;
    QHAnimator *m_scrollMotion = nullptr;
    QHAnimator *m_toTopOpacity = nullptr;
    bool m_toTopShown = false;
    ScratchpadShortcutPill *m_pill = nullptr;
    QPointer<ScratchpadNoteCard> m_readerFocus;
};

} // namespace qh
