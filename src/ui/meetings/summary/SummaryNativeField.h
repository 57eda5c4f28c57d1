#pragma once

#include "meetings/document/MeetingSummaryDraft.h"
#include "meetings/records/MeetingPerson.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/people/NoteMentionTextView.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class MeetingDocument;
class MeetingPersonPicker;
class Pasteboard;
class QHPopoverAnchor;

// The plain-text editor of one summary piece, bound to its draft. Every change of characters
// goes to the draft; mentions are drawn over the text (never stored in it) and kept valid
// through typing, copy and paste; an edit that breaks into a mention takes the mention into the
// same undo step, so undo brings both back. Return (without Shift or Alt), Escape and focus
// moving elsewhere in the window end editing. Main thread.
class SummaryEditingTextView final : public QTextEdit {
    Q_OBJECT
public:
    using State = MeetingSummaryDraft::ReferenceState;
    using QueryHandler = std::function<void(SummaryEditingTextView &, const MeetingMentionQuery &)>;

    SummaryEditingTextView(const std::shared_ptr<MeetingSummaryDraft> &draft, const QHTextStyle &style, MeetingDocument *document,
                           Pasteboard *pasteboard, QWidget *parent = nullptr);
    ~SummaryEditingTextView() override;

    void setInitialClick(std::optional<QPointF> click) { m_initialClick = click; }
    void setQueryHandler(QueryHandler handler) { m_onQuery = std::move(handler); }
    void setEnded(std::function<void()> ended) { m_ended = std::move(ended); }
    // Clears the callbacks and the history (the field went away).
    void dismantle();
    // Follows the draft's frozen state and redraws the mentions.
    void refresh();

    bool presentingMention() const { return m_presentingMention; }
    void setPresentingMention(bool presenting) { m_presentingMention = presenting; }
    bool needsFirstFocus() const { return m_needsFirstFocus; }

    QString currentText() const;
    MeetingTextRange selectedRange() const;
    std::shared_ptr<MeetingSummaryDraft> draft() const { return m_draft.lock(); }

    // Focuses the view once, putting the caret at the initial click when it lies inside.
    void focusForEditing();
    // How far below the shown text's lines the view's own lines sit (their fixed height puts the
    // letters lower in the line): the field places the view that much higher, so the text stays
    // where it was when editing begins.
    int baselineShift() const;
    // Puts `text` over `range` as one undo step and adds `spans` (located from the text's start)
    // when the result reads as expected.
    bool insertMention(const QString &text, MeetingTextRange range, const std::vector<MeetingMentionSpan> &spans);
    // False when nothing went on the clipboard (no selection, or the clipboard refused it).
    bool copySelection();
    void pasteFromClipboard();
    void undoEdit();
    void redoEdit();
    // The right-click menu: its entries do what the keys do (mentions kept through copy and
    // paste, undo over the field's own history). The caller owns it.
    QMenu *contextMenu();

    // The mentions drawn now, each with its colour ordinal and whether it has a dotted underline.
    struct Ink {
        MeetingTextRange range;
        int colorIndex = 0;
        bool dotted = false;
        bool operator==(const Ink &) const = default;
    };
    const std::vector<Ink> &ink() const { return m_ink; }

    // For the undo steps: the mention state to put back once the text reads as it.
    void restoreLater(const State &state);

    // A change as the document tells it: where, and how many characters went and came.
    struct Reported {
        int position = 0;
        int removed = 0;
        int added = 0;
    };

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void contentsChanged();
    void applyLook();
    // The text's ink for the window's look (a part of applyLook).
    void applyTextColor();
    void applyInk();
    // Runs a user edit; when it breaks into a mention, the mentions come back with its undo.
    void guarded(const std::function<void()> &edit);
    bool mayTouchMention() const;
    // Puts the mention state `before` into the undo step of the change just made.
    void keepMentionsWithUndo(const State &before);
    static State stateOf(const MeetingSummaryDraft &draft);

    std::weak_ptr<MeetingSummaryDraft> m_draft;
    QPointer<MeetingDocument> m_document;
    Pasteboard *m_pasteboard;
    QHTextStyle m_style;
    QueryHandler m_onQuery;
    std::function<void()> m_ended;
    std::optional<QPointF> m_initialClick;
    std::optional<State> m_deferredRestore;
    // What the document said its latest change was, and how many changes it told of since the
    // text was last taken in.
    std::optional<Reported> m_reported;
    int m_reports = 0;
    // The stretch of the old text the latest change of characters replaced.
    MeetingTextRange m_lastReplaced;
    std::vector<Ink> m_ink;
    QString m_lastText;
    bool m_presentingMention = false;
    bool m_choosing = false;
    bool m_undoing = false;
    bool m_loading = false;
    bool m_composing = false;
    // A guarded edit runs (it keeps its mentions itself), a drop is being put in (its change is
    // taken in once the drop ends), the undo step of a change is being given its mentions.
    bool m_guarding = false;
    bool m_dropping = false;
    bool m_keepingMentions = false;
    bool m_needsFirstFocus = true;
};

// The summary piece while it is edited: the editor, sized by its text (an empty last line still
// takes its height), and the person picker for an "@" query. `end` runs when editing ends.
class SummaryNativeField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 272;

    SummaryNativeField(std::shared_ptr<MeetingSummaryDraft> draft, QHTextStyle style, std::optional<QPointF> click,
                       MeetingDocument *document, std::function<void()> end, Pasteboard *pasteboard = nullptr,
                       QWidget *parent = nullptr);
    ~SummaryNativeField() override;

    SummaryEditingTextView *textView() const { return m_view; }
    const std::shared_ptr<MeetingSummaryDraft> &draft() const { return m_draft; }
    const std::optional<MeetingMentionQuery> &request() const { return m_request; }
    QHPopoverAnchor *popover() const { return m_popover; }

    // The picker's choices; false when the query went stale or the text no longer reads it.
    QCoro::Task<bool> mentionSpeaker(QString speaker);
    QCoro::Task<bool> mentionPerson(MeetingPerson person);
    void closePicker();

    // The text that sizes the field.
    static QString sizingText(const QString &text);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void openPicker(SummaryEditingTextView &view, const MeetingMentionQuery &query);
    bool choose(const MeetingMentionTarget &target, const QString &label);
    MeetingPersonPicker *makePicker(QWidget *parent);

    std::shared_ptr<MeetingSummaryDraft> m_draft;
    QHTextStyle m_style;
    QPointer<MeetingDocument> m_document;
    SummaryEditingTextView *m_view;
    QHPopoverAnchor *m_popover = nullptr;
    std::optional<MeetingMentionQuery> m_request;
    QPointer<SummaryEditingTextView> m_input;
    bool m_popoverShown = false;
    int m_shift = 0;
};

} // namespace qh
