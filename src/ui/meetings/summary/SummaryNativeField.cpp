/*
 * Edits one summary field in place. SummaryNativeField sizes and places the text view and runs the
 * mention picker, and SummaryEditingTextView turns each change of its document into an update of
 * the draft. A change is reported by contentsChange, then contentsChanged() hands the new text and
 * the replaced stretch to the draft, recolours the mentions and may ask for the picker. Edits that
 * break a mention put the draft's state into the document's undo step, so text and mentions go
 * back together. The field shares ownership of the draft while the view holds it weakly, and the
 * field must dismantle the view before it goes.
 */
#include "ui/meetings/summary/SummaryNativeField.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "insertion/paste/Pasteboard.h"
#include "meetings/document/MeetingDocument.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/meetings/people/MeetingMentionClipboard.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/meetings/people/MentionTextEdits.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// The mention state before an edit that broke into a mention, and after it: undo puts the first
// back, redo the second, each once the text reads as it did.
class MentionUndoItem final : public QAbstractUndoItem {
public:
    MentionUndoItem(SummaryEditingTextView *view, SummaryEditingTextView::State before,
                    std::shared_ptr<std::optional<SummaryEditingTextView::State>> after)
        : m_view(view), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    // The item is appended behind the text change, so on undo it runs before the characters are
    // back. It can therefore only leave the state for contentsChanged(), which runs once the
    // document has finished.
    void undo() override
    {
        if (m_view)
            m_view->restoreLater(m_before);
    }
    void redo() override
    {
        if (m_view && *m_after)
            m_view->restoreLater(**m_after);
    }

private:
    QPointer<SummaryEditingTextView> m_view;
    SummaryEditingTextView::State m_before;
    // Shared and optional because insertMention() appends the item before the state after the edit
    // is known and fills it in at the end. Until then redo finds nothing to restore.
    std::shared_ptr<std::optional<SummaryEditingTextView::State>> m_after;
};

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Half-open ranges: {3, 2} and {5, 4} only meet at 5 and do not intersect. An empty range counts
// when it lies strictly inside the other.
bool intersects(MeetingTextRange a, MeetingTextRange b)
{
    return a.location < b.location + b.length && b.location < a.location + a.length;
}

// Whether a change of `changed` (in the old text) breaks into one of the mentions: it overlaps
// one, or puts characters strictly inside one.
bool touchesMention(const std::vector<MeetingMentionSpan> &references, MeetingTextRange changed)
{
    // For a mention at 4 with a label of 5 characters, inserting at 4 or at 9 leaves it whole,
    // inserting at 6 breaks it, and deleting {8, 2} overlaps its last character.
    return std::any_of(references.begin(), references.end(), [&](const MeetingMentionSpan &span) {
        const MeetingTextRange mention{span.location, span.label.size()};
        if (changed.length == 0)
            return changed.location > mention.location && changed.location < mention.location + mention.length;
        return intersects(changed, mention);
    });
}

// The stretch of the old text a change replaced: as the document told it (its positions are the
// plain text's UTF-16 units), when it told of one change that turns the old text into the new;
// otherwise where a comparison of the two texts places it.
MeetingTextRange replacedRange(const QString &now, const QString &old, const std::optional<SummaryEditingTextView::Reported> &reported,
                               int reports)
{
    // The report is preferred because texts alone can be ambiguous: "aaa" turned into "aa" does
    // not show which letter went, while a report of position 0, removed 1, added 0 does. With
    // several reports, one of them cannot describe the whole change.
    if (reported && reports == 1) {
        const auto r = *reported;
        // The bounds are tested first so that the slices below stay inside both strings. Then the
        // lengths must add up, and the text before and after the change must be the same in both.
        const bool fits = r.position >= 0 && r.removed >= 0 && r.added >= 0 && r.position + r.removed <= old.size()
                          && r.position + r.added <= now.size() && old.size() - r.removed + r.added == now.size()
                          && QStringView(old).left(r.position) == QStringView(now).left(r.position)
                          && QStringView(old).mid(r.position + r.removed) == QStringView(now).mid(r.position + r.added);
        if (fits)
            return {r.position, r.removed};
    }
    return MeetingMentions::changedRange(now, old);
}

} // namespace

SummaryEditingTextView::SummaryEditingTextView(const std::shared_ptr<MeetingSummaryDraft> &draft, const QHTextStyle &style,
                                               MeetingDocument *meeting, Pasteboard *pasteboard, QWidget *parent)
    : QTextEdit(parent), m_draft(draft), m_document(meeting), m_pasteboard(pasteboard), m_style(style)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QCoreApplication::translate("SummaryNativeField", "Edit summary text"));
    document()->setDocumentMargin(0);
    document()->setDefaultFont(style.font());
    setFont(style.font());
    m_loading = true;
    setPlainText(draft->text());
    m_loading = false;
    m_lastText = currentText();
    applyLook();
    // The caret starts at the end. focusForEditing() moves it only if the edit began with a click
    // inside the view.
    moveCursor(QTextCursor::End);
    // Connected only after the text is loaded and m_lastText is set, so the first text is not sent
    // to the draft as an edit and the first real change has something to be compared with.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        m_reported = Reported{position, removed, added};
        ++m_reports;
    });
    connect(document(), &QTextDocument::contentsChanged, this, &SummaryEditingTextView::contentsChanged);
    connect(draft.get(), &MeetingSummaryDraft::frozenChanged, this, &SummaryEditingTextView::refresh);
    connect(draft.get(), &MeetingSummaryDraft::referencesChanged, this, &SummaryEditingTextView::applyInk);
    refresh();
}

SummaryEditingTextView::~SummaryEditingTextView() = default;

// Cuts the ties to the owner: timers already queued by focusOutEvent() and showEvent() test
// m_ended and then do nothing. Clearing the stacks also drops the undo items with the draft states
// they hold.
void SummaryEditingTextView::dismantle()
{
    m_onQuery = {};
    m_ended = {};
    m_draft.reset();
    document()->clearUndoRedoStacks();
}

void SummaryEditingTextView::refresh()
{
    if (const auto draft = m_draft.lock())
        setReadOnly(draft->isFrozen());
    applyInk();
}

// One character is exchanged for one, so offsets in this string equal QTextCursor positions. The
// selection, the mention spans and the replaced ranges all rely on that.
QString SummaryEditingTextView::currentText() const
{
    // Paragraph breaks read as line feeds; other characters stay as typed.
    return document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

MeetingTextRange SummaryEditingTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// The raw text and the references are kept beside the shown text because putting characters back
// does not by itself bring back a mention that was broken.
SummaryEditingTextView::State SummaryEditingTextView::stateOf(const MeetingSummaryDraft &draft)
{
    return {draft.text(), draft.raw(), draft.references(), draft.authoredReferences()};
}

void SummaryEditingTextView::applyTextColor()
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

void SummaryEditingTextView::applyLook()
{
    applyTextColor();
    // Every line exactly the style's line height; Qt puts most of the extra height above the
    // letters, and the field lifts the view by what that adds (baselineShift()).
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    if (m_style.lineHeight)
        format.setLineHeight(*m_style.lineHeight, QTextBlockFormat::FixedHeight);
    // Merging the format makes the document report a change although no character differs, and
    // contentsChanged() ignores it while m_loading is set. The earlier value is put back, not
    // false, so a call made during loading does not end the loading early.
    const bool was = m_loading;
    m_loading = true;
    cursor.mergeBlockFormat(format);
    m_loading = was;
}

void SummaryEditingTextView::applyInk()
{
    const auto draft = m_draft.lock();
    std::vector<Ink> ink;
    QList<ExtraSelection> selections;
    if (draft && m_document) {
        const QString text = currentText();
        const auto names = m_document->speakerNames();
        const QHAppearance look = QHDrawContext::of(this).appearance;
        for (const MeetingMentionSpan &span : draft->references()) {
            // A span is drawn only where the text still carries its label. "Ana" at 4 fits "Ask
            // Ana" (4 + 3 = 7), but not "Ask An", whose length is 6. This also keeps the cursor
            // positions set below inside the document.
            if (span.label.isEmpty() || span.location < 0 || span.location + span.label.size() > text.size()
                || QStringView(text).mid(span.location, span.label.size()) != span.label)
                continue;
            const auto person = m_document->person(span.target);
            int index = 0;
            // The colour index from the meeting's names wins, then one worked out from the
            // person's id; with neither it stays 0. A target without a person also gets a dotted
            // underline.
            std::optional<qint64> fromNames;
            if (names)
                fromNames = names->mentionRun(span.target, span.label, span.isExplicit).colorIndex;
            if (fromNames)
                index = int(*fromNames);
            else if (person)
                index = speakerColorIndex(person->id.toString(QUuid::WithoutBraces).toUpper());
            ink.push_back({{span.location, span.label.size()}, index, !person});
            ExtraSelection selection;
            selection.cursor = QTextCursor(document());
            selection.cursor.setPosition(int(span.location));
            selection.cursor.setPosition(int(span.location + span.label.size()), QTextCursor::KeepAnchor);
            selection.format.setForeground(speakerColor(index).resolve(look));
            if (!person) {
                selection.format.setFontUnderline(true);
                selection.format.setUnderlineStyle(QTextCharFormat::DotLine);
            }
            selections.push_back(selection);
        }
    }
    m_ink = std::move(ink);
    // Drawing only: extra selections never reach the text, the draft or the clipboard.
    setExtraSelections(selections);
}

void SummaryEditingTextView::restoreLater(const State &state)
{
    // Marks the coming change as an undo or redo, so that contentsChanged() neither records
    // another undo item nor opens the picker for an "@" that came back.
    m_undoing = true;
    m_deferredRestore = state;
}

bool SummaryEditingTextView::mayTouchMention() const
{
    const auto draft = m_draft.lock();
    if (!draft)
        return false;
    // What a key can change: the selection, or a character either side of the caret.
    MeetingTextRange reach = selectedRange();
    // A caret at 5 gives {4, 2}, the characters at 4 and 5; a selection {2, 3} gives {1, 5}. At
    // the start of the text the reach is one character wider than needed, which costs nothing
    // because guarded() checks the real change afterwards.
    reach = {std::max<qsizetype>(0, reach.location - 1), reach.length + 2};
    for (const MeetingMentionSpan &span : draft->references())
        if (intersects(reach, {span.location, span.label.size()}))
            return true;
    return false;
}

// Runs an edit and, if it broke a mention, adds the draft's earlier state to its undo step. Every
// edit that may replace text near a mention should come through here, except insertMention(),
// which records its own state.
void SummaryEditingTextView::guarded(const std::function<void()> &edit)
{
    const auto draft = m_draft.lock();
    // The test looks one character around the selection. An edit that reaches further, such as
    // deleting a whole word, may pass here unguarded and is then caught in contentsChanged(). A
    // nested call runs its edit plainly, inside the outer one.
    if (!draft || m_choosing || m_guarding || isReadOnly() || !mayTouchMention()) {
        edit();
        return;
    }
    const QScopedValueRollback guarding(m_guarding, true);
    const State before = stateOf(*draft);
    // The outer block makes everything the edit does a single undo step, which
    // keepMentionsWithUndo() can then join.
    QTextCursor block(document());
    block.beginEditBlock();
    edit();
    // The document tells its change when the block ends, and the draft takes it in then.
    block.endEditBlock();
    // Arrow keys and other input that changes nothing come through here too. m_lastReplaced then
    // still describes an earlier edit, so the text must be compared before that range is looked
    // at.
    if (currentText() == before.text || !touchesMention(before.references, m_lastReplaced))
        return;
    keepMentionsWithUndo(before);
}

void SummaryEditingTextView::keepMentionsWithUndo(const State &before)
{
    const auto draft = m_draft.lock();
    // Must be called after the draft has taken the edit in, since its state at this point is what
    // redo will bring back.
    if (!draft)
        return;
    // Into the same undo step: undo brings the mentions back with the text, redo takes them
    // away again.
    const QScopedValueRollback keeping(m_keepingMentions, true);
    auto after = std::make_shared<std::optional<State>>(stateOf(*draft));
    QTextCursor block(document());
    block.joinPreviousEditBlock();
    document()->appendUndoItem(new MentionUndoItem(this, before, after));
    block.endEditBlock();
}


void SummaryEditingTextView::contentsChanged()
{
    // Taken and cleared even when the change is ignored below; otherwise the report of a format
    // merge would be counted with the next edit and spoil its replaced range.
    const auto reported = std::exchange(m_reported, std::nullopt);
    const int reports = std::exchange(m_reports, 0);
    if (m_loading || m_keepingMentions)
        return;
    const QString text = currentText();
    const auto draft = m_draft.lock();
    // The document also signals changes that leave the characters alone. These skip the draft's
    // update but still go on to the restore and the redraw below.
    if (text != m_lastText) {
        const MeetingTextRange changed = replacedRange(text, m_lastText, reported, reports);
        m_lastText = text;
        m_lastReplaced = changed;
        // A change the field did not run itself (the text control's own: a drag moving words
        // out or within, a word deleted at once) keeps the mentions it breaks with its undo all
        // the same.
        std::optional<State> unguarded;
        // The state has to be copied before update(), which gives the draft the new text. While
        // guarded() or insertMention() runs, or during an undo, it is not taken here, as they look
        // after it themselves.
        if (draft && !m_guarding && !m_choosing && !m_undoing && touchesMention(draft->references(), changed))
            unguarded = stateOf(*draft);
        if (draft)
            draft->update(text, changed);
        if (unguarded)
            keepMentionsWithUndo(*unguarded);
    }
    // Comes after update(), when the draft has the text that the stored state belongs to. If
    // restore() refuses, the state stays waiting for the next change.
    if (draft && m_deferredRestore && draft->restore(*m_deferredRestore))
        m_deferredRestore.reset();
    const bool undoing = std::exchange(m_undoing, false);
    applyInk();
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
    // No picker while one is open, while a chosen mention is going in, while an input method is
    // still composing, or when an undo or redo brought the "@" back.
    if (m_onQuery && !isReadOnly() && !m_presentingMention && !m_choosing && !m_composing && !undoing) {
        if (const auto query = MeetingMentions::pendingQuery(text, selectedRange())) {
            // Set before the handler runs: opening the popover can take the focus, and
            // focusOutEvent() must then see the flag and leave the edit open.
            m_presentingMention = true;
            m_onQuery(*this, MeetingMentionQuery{text, query->range, query->query});
        }
    }
}

bool SummaryEditingTextView::insertMention(const QString &text, MeetingTextRange range, const std::vector<MeetingMentionSpan> &spans)
{
    const auto draft = m_draft.lock();
    if (isReadOnly() || !draft || draft->isFrozen() || draft->isInvalidated())
        return false;
    // The result is worked out first, so a range that does not fit the text changes nothing. With
    // "Hi @an", the range {3, 3} and the text "Anna ", the expected result is "Hi Anna ".
    const auto expected = replacingSubrange(currentText(), range, text);
    if (!expected)
        return false;
    // While this is set, contentsChanged() still updates the draft but neither opens the picker
    // nor adds an undo item of its own next to the one below.
    m_choosing = true;
    const State before = stateOf(*draft);
    auto after = std::make_shared<std::optional<State>>();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    // Appended inside the edit block, so one undo takes back both the text and the mention. The
    // state after the edit is still empty here and is filled in once the spans are known to the
    // draft.
    document()->appendUndoItem(new MentionUndoItem(this, before, after));
    cursor.endEditBlock();
    setTextCursor(cursor);
    // Ending the block has already passed the new text to the draft, so the spans can be placed on
    // it. If the text did not come out as expected, the inserted characters stay but no mention is
    // attached to them.
    const bool ok = currentText() == *expected;
    if (ok) {
        // Span positions count from the start of the inserted text: with the range at 3, a span at
        // 0 lands at 3 in the field.
        for (const MeetingMentionSpan &span : spans)
            draft->insertMention(range.location + span.location, span.label, span.target);
    }
    *after = stateOf(*draft);
    m_choosing = false;
    applyInk();
    return ok;
}

void SummaryEditingTextView::undoEdit()
{
    if (isReadOnly())
        return;
    // Set around the call as well as by the undo item, since a step that broke no mention carries
    // no such item. It is cleared afterwards because an undo with nothing to take back raises no
    // change that would clear it.
    m_undoing = true;
    document()->undo();
    m_undoing = false;
}

void SummaryEditingTextView::redoEdit()
{
    if (isReadOnly())
        return;
    m_undoing = true;
    document()->redo();
    m_undoing = false;
}

// Returns whether the selection was copied, and cutting depends on it: false, also for an empty
// selection, means the words must stay.
bool SummaryEditingTextView::copySelection()
{
    const MeetingTextRange range = selectedRange();
    if (range.length <= 0)
        return false;
    if (!m_pasteboard) {
        QTextEdit::copy();
        return true;
    }
    // Without a draft the selection is copied with no mentions and no meeting, as plain words.
    const auto draft = m_draft.lock();
    return MeetingMentionClipboard::shared().copySelection(currentText(), draft ? draft->references() : MeetingSummaryDraft::Mentions{},
                                                           range, draft ? m_document.data() : nullptr, *m_pasteboard);
}

void SummaryEditingTextView::pasteFromClipboard()
{
    if (isReadOnly())
        return;
    if (!m_pasteboard) {
        guarded([this] { QTextEdit::paste(); });
        return;
    }
    const auto text = MeetingMentionClipboard::plainText(*m_pasteboard);
    if (!text)
        return;
    std::vector<MeetingMentionSpan> spans;
    if (m_document)
        spans = MeetingMentionClipboard::shared().restore(*text, *m_document, *m_pasteboard);
    // Mentions recovered from the clipboard go in through insertMention(), which attaches them to
    // the draft and records its own undo state. Plain text may still replace part of a mention,
    // hence the guard.
    if (!spans.empty())
        insertMention(*text, selectedRange(), spans);
    else
        guarded([this, &text] { textCursor().insertText(*text); });
}

// QTextEdit uses this for its own copies and for drags, so only plain characters leave the view,
// without block formats. QTextEdit takes over the returned object.
QMimeData *SummaryEditingTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const MeetingTextRange range = selectedRange();
    data->setText(currentText().mid(range.location, range.length));
    return data;
}

bool SummaryEditingTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void SummaryEditingTextView::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source->hasText())
        return;
    const QString text = source->text();
    // Inside a drop the text goes in as part of the drop's own change (which may also take the
    // dragged words out), taken in as one when the drop ends.
    if (m_dropping) {
        textCursor().insertText(text);
        return;
    }
    guarded([this, &text] { textCursor().insertText(text); });
}

void SummaryEditingTextView::dropEvent(QDropEvent *event)
{
    // The base class calls insertFromMimeData() while this is set. Since the drop does not run
    // through guarded(), contentsChanged() is what keeps any mention it breaks.
    const QScopedValueRollback dropping(m_dropping, true);
    QTextEdit::dropEvent(event);
}

QMenu *SummaryEditingTextView::contextMenu()
{
    // The caller owns the menu; contextMenuEvent() has it delete itself on closing.
    QMenu *menu = createStandardContextMenu();
    // The standard entries act on the document's own undo and on plain copies: they are put on
    // what the keys use.
    const auto rewire = [this, menu](const char *name, bool enabled, std::function<void()> act) {
        rewireTextMenuEntry(*menu, this, name, enabled, std::move(act));
    };
    const bool editable = !isReadOnly();
    const bool selected = selectedRange().length > 0;
    rewire("edit-undo", editable && document()->isUndoAvailable(), [this] { undoEdit(); });
    rewire("edit-redo", editable && document()->isRedoAvailable(), [this] { redoEdit(); });
    // The state is tested again when the entry is used, because the draft may have been frozen
    // while the menu was open.
    rewire("edit-cut", editable && selected, [this] {
        if (!isReadOnly() && selectedRange().length > 0 && copySelection())
            guarded([this] { textCursor().removeSelectedText(); });
    });
    rewire("edit-copy", selected, [this] { copySelection(); });
    rewire("edit-delete", editable && selected, [this] {
        if (!isReadOnly())
            guarded([this] { textCursor().removeSelectedText(); });
    });
    // Without a pasteboard the standard entry stays as it is; its paste arrives at
    // insertFromMimeData(), which guards it.
    if (m_pasteboard)
        rewire("edit-paste", editable && MeetingMentionClipboard::plainText(*m_pasteboard).has_value(),
               [this] { pasteFromClipboard(); });
    return menu;
}

void SummaryEditingTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is a popup: the edit stays open while it shows (focusOutEvent).
    QMenu *menu = contextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, unlike exec(), so nothing may be relied on here about what was
    // chosen.
    menu->popup(event->globalPos());
    event->accept();
}

void SummaryEditingTextView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Undo) {
        undoEdit();
        return;
    }
    if (event == QKeySequence::Redo) {
        redoEdit();
        return;
    }
    if (event == QKeySequence::Copy) {
        copySelection();
        return;
    }
    if (event == QKeySequence::Cut) {
        // The words go only once the clipboard holds them: a refused copy loses nothing.
        if (!isReadOnly() && selectedRange().length > 0 && copySelection())
            guarded([this] { textCursor().removeSelectedText(); });
        return;
    }
    if (event == QKeySequence::Paste) {
        pasteFromClipboard();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift or Alt with Return starts a new line. Return alone gives up the focus, and
        // focusOutEvent() then ends the edit.
        if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
            if (!isReadOnly())
                guarded([this] { textCursor().insertText(QStringLiteral("\n")); });
        } else {
            clearFocus();
        }
        return;
    }
    // Leaves the edit the same way as Return. Nothing typed is taken back here, since the draft
    // has received each change as it was made.
    if (event->key() == Qt::Key_Escape) {
        clearFocus();
        return;
    }
    guarded([this, event] { QTextEdit::keyPressEvent(event); });
}

void SummaryEditingTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // Set before the base class handles the event, because the change it makes reaches
    // contentsChanged() within that call. The event that commits the text has an empty preedit
    // string, so a mention query can start from it.
    m_composing = !event->preeditString().isEmpty();
    guarded([this, event] { QTextEdit::inputMethodEvent(event); });
}

void SummaryEditingTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // Another window becoming active, or a menu, leaves the edit open.
    if (qhFocusLeavesForAWhile(event->reason()))
        return;
    // The picker holding the focus is part of the edit; closePicker() gives the focus back.
    if (m_presentingMention || !m_ended)
        return;
    // Decided one turn later, so that focus returning at once does not end the edit. By then the
    // view may be gone or dismantled, so both it and m_ended are tested again.
    QPointer<SummaryEditingTextView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_ended && !self->hasFocus())
            self->m_ended();
    });
}

void SummaryEditingTextView::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    applyLook();
    applyInk();
    // The flag is cleared only when focusForEditing() succeeds, so a view hidden again before the
    // timer fires tries once more when it is next shown.
    if (!m_needsFirstFocus)
        return;
    QPointer<SummaryEditingTextView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->focusForEditing();
    });
}

void SummaryEditingTextView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        applyInk();
}

bool SummaryEditingTextView::event(QEvent *event)
{
    // The window changed its look while the edit is open: the palette and the mentions' ink hold
    // colours resolved for the old one. Only colours: the lines' format stays as it is.
    if (event->type() == EnvironmentChangeEvent::eventType()) {
        applyTextColor();
        applyInk();
    }
    return QTextEdit::event(event);
}

int SummaryEditingTextView::baselineShift() const
{
    // Laid out in a copy: the view's own document is laid out only once it is shown.
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    // Only the first line is measured, so the width matters little. Asking for the size afterwards
    // makes the copy lay itself out.
    copy->setTextWidth(1000);
    copy->size();
    const QTextBlock first = copy->firstBlock();
    const QRectF block = copy->documentLayout()->blockBoundingRect(first);
    const QTextLayout *layout = first.layout();
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QTextLine line = layout->lineAt(0);
    const double here = block.top() + line.y() + line.ascent();
    // The shown text centres each line of its font in the style's line box.
    const QFontMetricsF metrics(m_style.font());
    // With a line box of 20, a font height of 16 and an ascent of 12, the shown baseline is at 2 +
    // 12 = 14. If the editor's is at 16, the shift is 2 and the field places the view 2 higher. A
    // font taller than its box adds nothing above.
    const double shown = std::max(0.0, (m_style.lineBoxHeight() - metrics.height()) / 2) + metrics.ascent();
    return int(std::lround(here - shown));
}

void SummaryEditingTextView::focusForEditing()
{
    // A field already closed (its edit ended in the same turn it began) takes nothing.
    if (!m_needsFirstFocus || !m_ended || !window() || !isVisible())
        return;
    setFocus(Qt::OtherFocusReason);
    m_needsFirstFocus = false;
    // A click outside the view leaves the caret at the end of the text, where the constructor put
    // it.
    if (m_initialClick && QRectF(rect()).contains(*m_initialClick)) {
        const QPoint at = m_initialClick->toPoint();
        setTextCursor(cursorForPosition(at));
    }
}

// The view is built from m_draft and m_style because the parameters have been moved from, so both
// members must be declared before m_view.
SummaryNativeField::SummaryNativeField(std::shared_ptr<MeetingSummaryDraft> draft, QHTextStyle style, std::optional<QPointF> click,
                                       MeetingDocument *document, std::function<void()> end, Pasteboard *pasteboard,
                                       QWidget *parent)
    : QWidget(parent), m_draft(std::move(draft)), m_style(std::move(style)), m_document(document),
      m_view(new SummaryEditingTextView(m_draft, m_style, document, pasteboard, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_shift = m_view->baselineShift();
    // The click was on the shown text; the view stands m_shift higher.
    m_view->setInitialClick(click ? std::optional(*click + QPointF(0, m_shift)) : std::nullopt);
    m_view->setEnded(std::move(end));
    setFocusProxy(m_view);
    // Without a meeting there is nobody to mention: neither the query handler nor the popover is
    // set up, and m_popover has to be tested wherever it is used.
    if (document) {
        m_view->setQueryHandler([this](SummaryEditingTextView &view, const MeetingMentionQuery &query) { openPicker(view, query); });
        m_popover = new QHPopoverAnchor(this, QHPopoverAlignment::Leading, pickerWidth,
                                        [this](QWidget *parent) -> QWidget * { return makePicker(parent); });
        connect(m_popover, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
            // Only a change from shown to hidden counts as closing; a hidden report for a popover
            // that never showed leaves the request alone.
            const bool wasShown = std::exchange(m_popoverShown, presented);
            if (!presented && wasShown)
                closePicker();
        });
    }
    connect(m_draft.get(), &MeetingSummaryDraft::textChanged, this, [this] {
        updateGeometry();
        // Let the new height reach the layouts above before the view would scroll.
        if (parentWidget())
            parentWidget()->updateGeometry();
    });
    // Keeps the text from scrolling for the moment in which the field is still too low for it.
    // Setting 0 signals once more, with 0, and the chain stops there.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_view, [this](int value) {
        if (value != 0)
            m_view->verticalScrollBar()->setValue(0);
    });
}

SummaryNativeField::~SummaryNativeField()
{
    // The view is a child widget and is deleted only after this body, when the field's own members
    // are gone. Its callbacks into the field must be cut before that.
    m_view->dismantle();
}

// A text that is empty or ends in a line break has a last line with nothing on it, yet the caret
// stands there. "a\n" is measured as "a\n ", so that this line gets its height.
QString SummaryNativeField::sizingText(const QString &text)
{
    if (text.isEmpty() || isLineBreak(text.back()))
        return text + u' ';
    return text;
}

QSize SummaryNativeField::sizeHint() const
{
    const QHTextLayout layout(sizingText(m_view->currentText()), m_style);
    // At least 40 wide, so that an empty field can still be seen and clicked. Before the first
    // layout the height is worked out for this width.
    const int w = std::max(40, int(std::ceil(layout.idealWidth())));
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

int SummaryNativeField::heightForWidth(int width) const
{
    const QHTextLayout layout(sizingText(m_view->currentText()), m_style);
    const double sized = layout.size(std::max(1, width)).height();
    // The editor's own layout may need a little more (its top inset): it must never scroll.
    std::unique_ptr<QTextDocument> copy(m_view->document()->clone());
    // A copy is used because setting the width on the live document would lay out the shown text
    // anew. If the style gives 40 and the editor needs 42.3, the field becomes 43 high.
    copy->setTextWidth(std::max(1, width));
    return int(std::ceil(std::max(sized, copy->size().height())));
}

void SummaryNativeField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With a shift of 2 and a height of 40 the view runs from -2 and is 42 high, so its lower edge
    // still meets the field's.
    m_view->setGeometry(0, -m_shift, width(), height() + std::abs(m_shift));
}

void SummaryNativeField::openPicker(SummaryEditingTextView &view, const MeetingMentionQuery &query)
{
    // Both must be set before the popover is presented, as makePicker() builds nothing without a
    // request.
    m_input = &view;
    m_request = query;
    if (m_popover)
        m_popover->setPresented(true);
}

void SummaryNativeField::closePicker()
{
    // Hiding the popover below reports back through presentedChanged and calls this again. The
    // request is cleared first, so that second call ends here.
    if (!m_request)
        return;
    m_request.reset();
    QPointer<SummaryEditingTextView> view = m_input;
    m_input = nullptr;
    if (m_popover)
        m_popover->setPresented(false);
    if (!view)
        return;
    // From here on a new query may open the picker again, and losing the focus ends the edit as
    // usual.
    view->setPresentingMention(false);
    if (!view->isReadOnly() && view->window())
        view->setFocus(Qt::OtherFocusReason);
}

bool SummaryNativeField::choose(const MeetingMentionTarget &target, const QString &label)
{
    // A choice that arrives after the picker was closed finds no view or request and is refused.
    SummaryEditingTextView *view = m_input;
    if (!view || !m_request)
        return false;
    const QString text = view->currentText();
    // The text changed since the "@" was typed: nothing is replaced.
    if (text != m_request->text || !replacingSubrange(text, m_request->range, QString()))
        return false;
    // The space lets typing go on behind the name and is not part of the mention. For "@an" at {0,
    // 3} and the label "Anna", "Anna " goes in and the span covers its first four characters.
    return view->insertMention(label + u' ', m_request->range, {MeetingMentionSpan{0, label, target, true}});
}

QCoro::Task<bool> SummaryNativeField::mentionSpeaker(QString speaker)
{
    const auto names = m_document ? m_document->speakerNames() : std::nullopt;
    // The speaker is written with the name the meeting uses for it, or with the string passed in
    // when there are no names.
    const QString label = names ? names->nameUsingFirstName(speaker) : speaker;
    co_return choose(MeetingMentionTarget::forSpeaker(speaker), label);
}

QCoro::Task<bool> SummaryNativeField::mentionPerson(MeetingPerson person)
{
    co_return choose(MeetingMentionTarget::forContact(person.id), person.name);
}

MeetingPersonPicker *SummaryNativeField::makePicker(QWidget *parent)
{
    // Also reached if the popover asks for its content after the request was cleared; null then
    // means no picker.
    if (!m_request || !m_document)
        return nullptr;
    // The callbacks hold a plain pointer to this field, so the picker must not call them once the
    // field is gone.
    auto options = MeetingPersonPicker::Options::forMention(
        this, m_request->query, [this](QString speaker) { return mentionSpeaker(std::move(speaker)); },
        [this](MeetingPerson person) { return mentionPerson(std::move(person)); }, [this] { closePicker(); });
    return new MeetingPersonPicker(*m_document, std::move(options), parent);
}

} // namespace qh

#include "moc_SummaryNativeField.cpp"
