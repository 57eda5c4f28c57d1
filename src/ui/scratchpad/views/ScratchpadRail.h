#pragma once

#include "core/Clock.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"
#include "scratchpad/session/ScratchpadSession.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace qh {

class ScratchpadNotesList;

// The side rail of a scratchpad window: show or collapse the notes, a new note, search, the notes
// list and the two tools that choose the bar under the note. Tall with labelled rows, or compact
// with icon buttons when short. Its open state belongs to the window view, which hears of
// changes through `onOpenChange`: animated from the tall layout's show/collapse and "Search
// notes" buttons, at once from the compact ones and from everything that closes a drawer.
class ScratchpadRail final : public QWidget {
    Q_OBJECT
public:
    enum class Control { Toggle, NewNote, Search, Transforms, Formatting };

    ScratchpadRail(ScratchpadWindowModel *model, const ScratchpadViewServices &services, Clock &clock, QWidget *parent = nullptr);

    void setWindowWidth(double width);
    void setOverlaysEditor(bool overlays);
    bool overlaysEditor() const { return m_overlays; }
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    bool isCompact() const { return m_compact; }
    // Compact below 310 points high while open, below 230 while closed.
    static bool compactFor(double height, bool open) { return height < (open ? 310 : 230); }
    double railWidth() const;

    QAbstractButton *control(Control which) const;
    QLineEdit *searchField() const { return m_search; }
    QString query() const { return m_query; }
    ScratchpadNotesList *notesList() const;

    // Asks the window view to open or close the rail.
    std::function<void(bool open, bool animated)> onOpenChange;

    void toggle();
    void searchNotes();
    void newNote();
    void pressTool(ScratchpadSession::BottomBar tool);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void requestOpen(bool open, bool animated = false);
    void rebuild();
    void refresh();

    QPointer<ScratchpadWindowModel> m_model;
    ScratchpadViewServices m_services;
    Clock &m_clock;
    double m_windowWidth = 500;
    bool m_overlays = false;
    bool m_open = false;
    bool m_compact = false;
    bool m_built = false;
    QString m_query;
    QWidget *m_body = nullptr;
    QList<QPointer<QAbstractButton>> m_controls; // by Control; Search only while closed
    // The open part: the search row with its field, and the notes.
    QPointer<QWidget> m_searchRow;
    QPointer<QLineEdit> m_search;
    QPointer<ScratchpadNotesList> m_list;
    QList<QWidget *> m_dividers;
};

} // namespace qh
