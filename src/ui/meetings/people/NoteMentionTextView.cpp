#include "ui/meetings/people/NoteMentionTextView.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "insertion/paste/Pasteboard.h"
#include "meetings/document/MeetingDocument.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/people/MeetingMentionClipboard.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <QUndoCommand>

namespace qh {

// One step of the view's history: the text and mentions before and after a change, so undo
// and redo restore both together. Typing steps that leave the mentions as they were join.
class NoteMentionEdit final : public QUndoCommand {
public:
    // `joins`: this step continues the typing step before it; `typing`: later typing may join it.
    NoteMentionEdit(NoteMentionTextView *view, NoteMentionTextView::State before, NoteMentionTextView::State after, bool joins,
                    bool typing)
        : m_view(view), m_before(std::move(before)), m_after(std::move(after)), m_joins(joins), m_typing(typing)
    {
    }
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const NoteMentionEdit *>(other);
        if (!m_typing || !next->m_joins || next->m_view != m_view)
            return false;
        m_after = next->m_after;
        return true;
    }
    void redo() override
    {
        // The first redo is the edit itself, already in the view.
        if (std::exchange(m_applied, true))
            m_view->restore(m_after);
    }
    void undo() override { m_view->restore(m_before); }

private:
    NoteMentionTextView *m_view;
    NoteMentionTextView::State m_before;
    NoteMentionTextView::State m_after;
    bool m_joins;
    bool m_typing;
    bool m_applied = false;
};

NoteMentionTextView::NoteMentionTextView(Pasteboard *pasteboard, QWidget *parent) : QPlainTextEdit(parent), m_pasteboard(pasteboard)
{
    setUndoRedoEnabled(false);
    // An editable text edit refuses to move the focus on Tab unless told to: the line's Tab and
    // Shift+Tab go to the next and previous field.
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setAccessibleName(tr("Note"));
    connect(document(), &QTextDocument::contentsChange, this, &NoteMentionTextView::contentsChanged);
    connect(this, &QPlainTextEdit::textChanged, this, &NoteMentionTextView::afterChange);
    // A caret moved, or a selection made, other than by the edit itself ends a run of edits.
    const auto endRunUnlessAtItsEnd = [this] {
        const QTextCursor c = textCursor();
        if (c.hasSelection() || c.position() != m_lastEditEnd)
            m_lastEditEnd = -1;
    };
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, endRunUnlessAtItsEnd);
    connect(this, &QPlainTextEdit::selectionChanged, this, endRunUnlessAtItsEnd);
}

NoteMentionTextView::~NoteMentionTextView()
{
    // The history's steps point back at this view.
    m_history.clear();
}

void NoteMentionTextView::dismantle()
{
    m_history.clear();
    m_line.reset();
    m_query = {};
}

QString NoteMentionTextView::currentText() const
{
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

MeetingTextRange NoteMentionTextView::selectedRange() const
{
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void NoteMentionTextView::configure(const NoteMentionLine &line, QueryHandler onQuery)
{
    m_configuring = true;
    const bool justFocused = line.focused && (!m_line || !m_line->focused);
    // The owner moved the focus to another line after this one gained it: a gain not yet
    // reported is stale and must not take the focus back.
    if (!line.focused && m_line && m_line->focused)
        m_selectingFocus = false;
    m_line = line;
    m_query = std::move(onQuery);
    if (isReadOnly() == line.editable)
        setReadOnly(!line.editable);
    setTextInteractionFlags(line.editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The owner configures the line after every change it writes, and Qt tells the bus of every
    // description set: a reader in the line would hear the placeholder again at each key.
    if (const QString placeholder = line.placeholder.value_or(QString()); placeholder != accessibleDescription())
        setAccessibleDescription(placeholder);
    apply(line.text, line.spans);
    applyLook(line);
    if (justFocused)
        focusSoon();
    m_configuring = false;
}

void NoteMentionTextView::apply(const QString &text, const std::vector<MeetingMentionSpan> &spans)
{
    m_value = State{text, spans};
    if (currentText() == text)
        return;
    const int caret = textCursor().position();
    const bool was = std::exchange(m_configuring, true);
    replaceText(text);
    QTextCursor c = textCursor();
    c.setPosition(std::min<int>(caret, int(text.size())));
    setTextCursor(c);
    m_configuring = was;
}

void NoteMentionTextView::replaceText(const QString &text)
{
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(text, currentCharFormat());
    c.endEditBlock();
}

void NoteMentionTextView::applyLook(const NoteMentionLine &line)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    if (m_appliedStyle == line.style && m_appliedCompleted == line.completed && m_appliedLook == look)
        return;
    m_appliedStyle = line.style;
    m_appliedCompleted = line.completed;
    m_appliedLook = look;
    const QFont font = line.style.font();
    setFont(font);
    document()->setDefaultFont(font);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground((line.completed ? QHColor::neutral500 : QHColor::foreground).resolve(look));
    format.setFontStrikeOut(line.completed);
    QTextBlockFormat block;
    block.setLineHeight(line.style.lineBoxHeight(), QTextBlockFormat::FixedHeight);
    const bool was = std::exchange(m_configuring, true);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.setCharFormat(format);
    // The block's own format is what an emptied line types with.
    all.setBlockCharFormat(format);
    all.setBlockFormat(block);
    setCurrentCharFormat(format);
    m_configuring = was;
}

void NoteMentionTextView::contentsChanged(int position, int removed, int added)
{
    if (m_configuring || m_restoring)
        return;
    const QString newText = currentText();
    const State before = m_value;
    if (newText == before.text)
        return;
    std::optional<MeetingTextRange> range;
    if (position >= 0 && position + removed <= before.text.size() && before.text.size() - removed + added == newText.size())
        range = MeetingTextRange{position, removed};
    std::vector<MeetingMentionSpan> spans = MeetingMentions::adjusted(before.spans, before.text, newText, range);
    const qsizetype at = range ? range->location : MeetingMentions::changedRange(newText, before.text).location;
    for (MeetingMentionSpan span : m_inserting) {
        span.location += at;
        spans.push_back(span);
    }
    // A run of typing, or a run of deleting, is one step: an edit joins the step before it while
    // it is of the same kind, goes on where the caret was left and keeps the count of mentions.
    // Backspace removes just before that point, Delete just after it.
    const bool deleting = added == 0 && removed > 0;
    const bool goesOn = deleting ? position == m_lastEditEnd || position + removed == m_lastEditEnd : position == m_lastEditEnd;
    const bool joins = m_coalesce && m_inserting.empty() && spans.size() == before.spans.size() && goesOn
        && deleting == m_lastEditDeleted;
    m_lastEditEnd = position + added;
    m_lastEditDeleted = deleting;
    const State after{newText, spans};
    // Qt's own undo is off: every change is a step (or joins the typing step before it).
    m_history.push(new NoteMentionEdit(this, before, after, joins, m_inserting.empty()));
    commit(after);
    m_checkQuery = true;
}

void NoteMentionTextView::afterChange()
{
    if (!std::exchange(m_checkQuery, false))
        return;
    if (!m_line || !m_line->document || m_showingPicker || m_composing)
        return;
    const QString text = currentText();
    const auto found = MeetingMentions::pendingQuery(text, selectedRange());
    if (!found)
        return;
    m_showingPicker = true;
    if (m_query)
        m_query(*this, MeetingMentionQuery{text, found->range, found->query});
}

void NoteMentionTextView::commit(const State &state)
{
    m_value = state;
    if (m_line && m_line->write)
        m_line->write(state.text, state.spans);
}

void NoteMentionTextView::restore(const State &state)
{
    // What is typed after an undo or a redo is a step of its own.
    m_lastEditEnd = -1;
    const QString old = currentText();
    if (old != state.text) {
        m_restoring = true;
        replaceText(state.text);
        m_restoring = false;
        // The caret goes where the restored change ends.
        qsizetype suffix = 0;
        while (suffix < old.size() && suffix < state.text.size() && old.at(old.size() - 1 - suffix) == state.text.at(state.text.size() - 1 - suffix))
            ++suffix;
        QTextCursor c = textCursor();
        c.setPosition(int(state.text.size() - suffix));
        setTextCursor(c);
    }
    commit(state);
}

void NoteMentionTextView::insert(const QString &string, MeetingTextRange range, const std::vector<MeetingMentionSpan> &spans)
{
    if (range.location < 0 || range.location + range.length > currentText().size())
        return;
    m_inserting = spans;
    m_coalesce = false;
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.setPosition(int(range.location));
    c.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
    c.insertText(string);
    c.endEditBlock();
    setTextCursor(c);
    m_inserting.clear();
    // The insertion's step never joins others, so typing after it starts a step of its own.
    m_coalesce = true;
}

bool NoteMentionTextView::relink(qsizetype run, const MeetingPerson &person)
{
    const QString text = currentText();
    const auto runs = MeetingMentions::unresolvedRuns(text, m_value.spans);
    if (isReadOnly() || run < 0 || run >= qsizetype(runs.size()) || !runs[size_t(run)].target)
        return false;
    qsizetype location = 0;
    for (qsizetype i = 0; i < run; ++i)
        location += runs[size_t(i)].text.size();
    const MeetingMentionSpan span{0, person.name, MeetingMentionTarget::forContact(person.id), true};
    insert(person.name, {location, runs[size_t(run)].text.size()}, {span});
    return true;
}

bool NoteMentionTextView::copySelection()
{
    const MeetingTextRange range = selectedRange();
    if (range.length <= 0)
        return false;
    if (!m_pasteboard) {
        QPlainTextEdit::copy();
        return true;
    }
    return MeetingMentionClipboard::shared().copySelection(currentText(), m_value.spans, range,
                                                           m_line ? m_line->document.data() : nullptr, *m_pasteboard);
}

void NoteMentionTextView::cutSelection()
{
    if (isReadOnly() || selectedRange().length <= 0)
        return;
    if (copySelection())
        textCursor().removeSelectedText();
}

QMenu *NoteMentionTextView::contextMenu()
{
    QMenu *menu = createStandardContextMenu();
    // The text menu's entries act on the document's own undo and on plain copies: they are put
    // on what the keys use.
    const auto rewire = [this, menu](const char *name, bool enabled, std::function<void()> act) {
        rewireTextMenuEntry(*menu, this, name, enabled, std::move(act));
    };
    const bool editable = !isReadOnly();
    const bool selected = selectedRange().length > 0;
    rewire("edit-undo", editable && m_history.canUndo(), [this] { m_history.undo(); });
    rewire("edit-redo", editable && m_history.canRedo(), [this] { m_history.redo(); });
    rewire("edit-cut", editable && selected, [this] { cutSelection(); });
    rewire("edit-copy", selected, [this] { copySelection(); });
    if (m_pasteboard)
        rewire("edit-paste", editable && MeetingMentionClipboard::plainText(*m_pasteboard).has_value(),
               [this] { pasteFromClipboard(); });
    return menu;
}

void NoteMentionTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void NoteMentionTextView::pasteFromClipboard()
{
    if (isReadOnly())
        return;
    if (!m_pasteboard) {
        QPlainTextEdit::paste();
        return;
    }
    const auto text = MeetingMentionClipboard::plainText(*m_pasteboard);
    if (!text)
        return;
    std::vector<MeetingMentionSpan> spans;
    if (m_line && m_line->document)
        spans = MeetingMentionClipboard::shared().restore(*text, *m_line->document, *m_pasteboard);
    if (!spans.empty())
        insert(*text, selectedRange(), spans);
    else
        textCursor().insertText(*text);
}

QMimeData *NoteMentionTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const MeetingTextRange range = selectedRange();
    data->setText(currentText().mid(range.location, range.length));
    return data;
}

bool NoteMentionTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void NoteMentionTextView::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source->hasText())
        return;
    const QString text = source->text();
    std::vector<MeetingMentionSpan> spans;
    if (m_pasteboard && m_line && m_line->document)
        spans = MeetingMentionClipboard::shared().restore(text, *m_line->document, *m_pasteboard);
    if (!spans.empty())
        insert(text, selectedRange(), spans);
    else
        textCursor().insertText(text);
}

void NoteMentionTextView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Undo) {
        if (!isReadOnly())
            m_history.undo();
        return;
    }
    if (event == QKeySequence::Redo) {
        if (!isReadOnly())
            m_history.redo();
        return;
    }
    if (event == QKeySequence::Copy) {
        copySelection();
        return;
    }
    if (event == QKeySequence::Cut) {
        cutSelection();
        return;
    }
    if (event == QKeySequence::Paste) {
        pasteFromClipboard();
        return;
    }
    const MeetingTextRange selection = selectedRange();
    // The bare arrows move between lines; with Shift they extend the selection in this one.
    const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            focusNextPrevChild(true);
            return;
        }
        [[fallthrough]];
    case Qt::Key_Backtab:
        focusNextPrevChild(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_line && m_line->submit)
            m_line->submit();
        return;
    case Qt::Key_Backspace:
        // Only the plain delete asks the owner: Ctrl+Backspace deletes a word, which an empty
        // line has none of.
        if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == Qt::NoModifier
            && currentText().isEmpty() && m_line && m_line->removeEmpty && m_line->removeEmpty())
            return;
        break;
    case Qt::Key_Up:
        if (bare && selection.location == 0 && selection.length == 0 && m_line && m_line->move && m_line->move(-1))
            return;
        break;
    case Qt::Key_Down:
        if (bare && selection.length == 0 && selection.location == currentText().size() && m_line && m_line->move
            && m_line->move(1))
            return;
        break;
    case Qt::Key_Escape:
        clearFocus();
        return;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteMentionTextView::inputMethodEvent(QInputMethodEvent *event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void NoteMentionTextView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    m_selectingFocus = true;
    QTimer::singleShot(0, this, [this] {
        if (m_selectingFocus && m_line && m_line->focus)
            m_line->focus(true);
    });
}

void NoteMentionTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_selectingFocus = false;
    // Losing focus to the picker is not the line losing focus. Nor is another window being
    // activated or a menu opening over the line: the view stays its window's focus widget and
    // gets the keyboard back with the caret where it was, so the line must stay in editing.
    if (m_showingPicker || qhFocusLeavesForAWhile(event->reason()))
        return;
    QTimer::singleShot(0, this, [this] {
        if (!m_selectingFocus && m_line && m_line->focus)
            m_line->focus(false);
    });
}

void NoteMentionTextView::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    // A view made before it joined its window took the look of no window; the ink is a text format.
    if (m_line)
        applyLook(*m_line);
    if (m_line && m_line->focused)
        focusSoon();
}

void NoteMentionTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // The window's appearance changed: its palette reaches every child.
    if (event->type() == QEvent::PaletteChange && m_line)
        applyLook(*m_line);
}

void NoteMentionTextView::focusSoon()
{
    QTimer::singleShot(0, this, [this] {
        if (m_line && m_line->focused && !m_showingPicker && !isReadOnly() && window() && window()->isVisible() && !hasFocus())
            setFocus(Qt::OtherFocusReason);
    });
}

} // namespace qh

#include "moc_NoteMentionTextView.cpp"
