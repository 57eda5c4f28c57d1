/*
 * Sits between a note's text view and the code that drives it through the editor port. The view's
 * callbacks come in here, are turned into cached state (empty, focus, image drag, formatting) and
 * go out as signals or as the port's own handlers. Commands and document operations go the other
 * way, reading the selection and then editing through the view. A revision number links the two
 * halves of a transform: the target records it, and applying the target is refused once it has
 * moved on. Edits that don't come from typing set the view's `editSource` just before the edit and
 * put it back to typed straight after.
 */
#include "ui/scratchpad/editor/ScratchpadEditorController.h"

#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "scratchpad/notes/ScratchpadAIDialect.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qh {

using Case = ScratchpadBlockStyle::Kind::Case;
using Kind = ScratchpadBlockStyle::Kind;

namespace {

// Compares the case alone, so a ticked and an unticked check item match. Two equal cases that
// aren't lists, such as two paragraphs, give false.
bool sameListCase(const Kind &a, const Kind &b)
{
    const bool list = a.kind == Case::Ordered || a.kind == Case::Check || a.kind == Case::Bullet;
    return list && a.kind == b.kind;
}

} // namespace

ScratchpadEditorController::ScratchpadEditorController(const ScratchpadBlocks &blocks, QObject *parent)
    : ScratchpadEditorPort(parent)
    , m_textView(new ScratchpadTextView)
{
    // Loaded before the callbacks are installed, so the first content does not pass through
    // contentChanged and the revision starts at 0.
    m_textView->load(blocks);
    updateEmpty();
    // The callbacks are stored in the view and guard against a controller that is already gone.
    // They capture this pointer, not `this`.
    const QPointer<ScratchpadEditorController> self(this);
    m_textView->onContentChange = [self](const ScratchpadEditSource &source) {
        if (self)
            self->contentChanged(source);
    };
    m_textView->onSelectionChange = [self] {
        if (self)
            self->updateFormatting();
    };
    // The member is written before the signal, so a slot that calls hasFocus() reads the new
    // value; a repeated report emits nothing. Image dragging below works the same way.
    m_textView->onFocusChange = [self](bool focus) {
        if (self && self->m_hasFocus != focus) {
            self->m_hasFocus = focus;
            Q_EMIT self->hasFocusChanged(focus);
        }
    };
    m_textView->onImageDrag = [self](bool dragging) {
        if (self && self->m_isDraggingImages != dragging) {
            self->m_isDraggingImages = dragging;
            Q_EMIT self->isDraggingImagesChanged(dragging);
        }
    };
    m_textView->onNotice = [self](const QString &notice) {
        if (self && self->onNotice)
            self->onNotice(notice);
    };
    m_textView->onCopied = [self](qint64 changeCount) {
        if (self && self->onCopied)
            self->onCopied(changeCount);
    };
    // Gives false when there is no controller or no handler, the same answer as a handler that
    // declines the key.
    m_textView->onEscape = [self] { return self && self->onEscape && self->onEscape(); };
    updateFormatting();
}

ScratchpadEditorController::~ScratchpadEditorController()
{
    // A QPointer to this object is cleared only in QObject's destructor, after this body, so the
    // view's callbacks still get through while it is being deleted. Without a handler, a late
    // content change is not passed on to the session.
    onChange = nullptr;
    // The text view lives as long as the controller, wherever it was placed.
    delete m_textView.data();
}

// The revision moves first, which makes earlier transform targets stale. The empty state and the
// formatting follow before onChange, so its handler finds both up to date.
void ScratchpadEditorController::contentChanged(const ScratchpadEditSource &source)
{
    ++m_revision;
    updateEmpty();
    updateFormatting();
    if (onChange)
        onChange(source);
}

void ScratchpadEditorController::updateEmpty()
{
    // Zero length is not enough: a lone bullet or heading with no text yet has a style of its own,
    // so the note counts as not empty.
    const bool empty = m_textView->textLength() == 0 && m_textView->trailingBlock().kind().kind == Case::Paragraph;
    if (empty != m_isEmpty) {
        m_isEmpty = empty;
        Q_EMIT isEmptyChanged(empty);
    }
}

// The block where the selection starts speaks for the whole selection, and perform() uses it to
// decide whether a command turns something on or off.
ScratchpadBlockStyle::Kind ScratchpadEditorController::blockAtSelection() const
{
    return m_textView->styleAt(m_textView->textCursor().selectionStart()).kind();
}

void ScratchpadEditorController::updateFormatting()
{
    const QTextCursor caret = m_textView->textCursor();
    FormattingState state;
    for (qint64 bit : {ScratchpadMarks::Bold, ScratchpadMarks::Italic, ScratchpadMarks::Underline, ScratchpadMarks::Strikethrough,
                       ScratchpadMarks::Code}) {
        // Over a selection a mark counts only if the whole range carries it, so "ab" with only "a"
        // bold is not bold. Without a selection the typing marks decide, meaning what the next
        // typed character would get.
        const bool on = caret.hasSelection() ? m_textView->rangeHasAllMarks(bit, caret.selectionStart(), caret.selectionEnd())
                                             : (m_textView->typingMarks() & bit) != 0;
        if (on)
            state.marks |= bit;
    }
    state.block = blockAtSelection();
    // The signal goes out only on a real difference, so calling this after each caret move is
    // cheap for listeners.
    if (!(state == m_formatting)) {
        m_formatting = state;
        Q_EMIT formattingChanged();
    }
}

void ScratchpadEditorController::setReadOnly(bool readOnly)
{
    m_isReadOnly = readOnly;
    updateEditable();
}

void ScratchpadEditorController::setTransforming(bool transforming)
{
    m_isTransforming = transforming;
    updateEditable();
}

// Two independent locks: when a transform ends in a read-only note, the view stays locked. The
// early return keeps editableChanged to real changes.
void ScratchpadEditorController::updateEditable()
{
    const bool editable = !m_isReadOnly && !m_isTransforming;
    if (m_textView->isEditable() == editable)
        return;
    m_textView->setEditable(editable); // tells the attachment views
    Q_EMIT editableChanged(editable);
}

// Does nothing while the view is locked. The selection bounds are read once, before the command
// edits, and the formatting is worked out again at the end because a command may change only block
// styles.
void ScratchpadEditorController::perform(const Command &command)
{
    ScratchpadTextView *view = m_textView;
    if (!view->isEditable())
        return;
    const QTextCursor caret = view->textCursor();
    const int from = caret.selectionStart();
    const int to = caret.selectionEnd();
    switch (command.kind) {
    case Command::Kind::ToggleMarks:
        view->toggleMarks(command.marks);
        break;
    case Command::Kind::SetList: {
        // Choosing the list type the selection starts in turns it off for the whole range. With a
        // bullet followed by a numbered item selected, Bullet makes both paragraphs.
        const bool off = sameListCase(blockAtSelection(), command.list);
        const Kind kind = off ? Kind::paragraph() : command.list;
        view->updateBlockStyles(from, to, [kind](const ScratchpadBlockStyle &s) { return s.with(kind); });
        break;
    }
    case Command::Kind::Table: {
        ScratchpadTable table;
        // The size has a floor of two rows and one column, so a request for 0 by 0 gives two rows
        // of one cell.
        table.rows = QList<QList<ScratchpadInline>>(std::max(command.rows, 2), QList<ScratchpadInline>(std::max(command.columns, 1)));
        view->insertAttachment(ScratchpadAttachment::table(table));
        break;
    }
    case Command::Kind::Quote:
        view->setQuote(from, to, blockAtSelection().kind == Case::Quote);
        break;
    case Command::Kind::Toggle:
        if (blockAtSelection().kind == Case::Toggle)
            view->convertToParagraph(from, to);
        else
            view->makeToggle(from, to);
        updateFormatting();
        return;
    // The rule gets a line of its own below the current paragraph. In "abc" with the caret after
    // "a", the caret first goes behind "c", a new line is opened there and the rule is put on it.
    // An empty paragraph is used as it is, since `end > start` is then false and no newline is
    // attempted.
    case Command::Kind::Rule: {
        const auto [start, end] = view->paragraphContentRange(from);
        QTextCursor c = view->textCursor();
        c.setPosition(end);
        view->setTextCursor(c);
        if (end > start && !view->insertNewlineInBlock()) {
            // A new line as the Return key makes it.
            view->breakUndoCoalescing();
            QTextCursor line = view->textCursor();
            line.insertBlock();
            view->setTextCursor(line);
        }
        // Read again from the caret, because a newline above leaves it in a different paragraph
        // from the one `start` and `end` describe.
        const auto [lineStart, lineEnd] = view->paragraphContentRange(view->textCursor().position());
        view->insertRule(lineStart, lineEnd);
        break;
    }
    }
    updateFormatting();
}

// The revision goes up here as well, so a target made from the previous content is refused even if
// the new text happens to read the same.
void ScratchpadEditorController::load(const ScratchpadBlocks &blocks)
{
    ++m_revision;
    m_textView->load(blocks);
    updateEmpty();
    updateFormatting();
}

// Unlike load(), this goes through replaceText as an edit with a source, with undo coalescing
// broken on both sides so that it doesn't merge with the typing before or after it.
void ScratchpadEditorController::replaceDocument(const ScratchpadBlocks &blocks, const ScratchpadEditSource &source)
{
    ScratchpadBlockStyle trailing;
    const ScratchpadRichText text = ScratchpadProjection::richText(blocks, &trailing);
    ScratchpadTextView *view = m_textView;
    view->editSource = source;
    view->breakUndoCoalescing();
    // The last block's style comes back from the projection separately, in `trailing`, so it has
    // to be set on the final block once the text is in.
    view->replaceText(0, view->textLength(), text, {}, [&trailing](QTextCursor &c) {
        c.movePosition(QTextCursor::End);
        c.setBlockFormat(ScratchpadRestyler::paragraphFormat(trailing));
    });
    // Left at `source`, the next typed characters would be reported as coming from it.
    view->editSource = ScratchpadEditSource::typed();
    view->breakUndoCoalescing();
    QTextCursor c = view->textCursor();
    c.movePosition(QTextCursor::End);
    view->setTextCursor(c);
    updateEmpty();
}

bool ScratchpadEditorController::insertDictatedText(const QString &text)
{
    if (m_isReadOnly || m_isTransforming)
        return false;
    return m_textView->insertDictatedText(text);
}

void ScratchpadEditorController::insertAnswer(const QString &text, const ScratchpadEditSource &source)
{
    if (m_isReadOnly || m_isTransforming)
        return;
    ScratchpadBlocks paragraphs;
    // A blank line separates paragraphs and a single newline becomes a line separator inside one:
    // "a\n\nb\nc" gives "a" and a second paragraph holding "b" and "c" on two lines. Parts that
    // are empty after trimming are dropped, and if none is left the caret doesn't move.
    for (QString part : text.split(QStringLiteral("\n\n"))) {
        part.replace(QLatin1Char('\n'), kScratchpadLineSeparator);
        part = scratchpadTrimmedHorizontally(part);
        if (!part.isEmpty())
            paragraphs.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(part)}}, 0));
    }
    if (paragraphs.empty())
        return;
    ScratchpadTextView *view = m_textView;
    const QTextCursor caret = view->textCursor();
    // The selection's end is exclusive. In "ab\ncd" with 0 to 3 selected, the end already lies in
    // "cd"; stepping back to 2 keeps the answer directly below "ab".
    const int last = caret.hasSelection() ? caret.selectionEnd() - 1 : caret.selectionStart();
    QTextCursor c = view->textCursor();
    c.setPosition(view->paragraphContentRange(last).second);
    view->setTextCursor(c);
    view->editSource = source;
    view->insertBlocks(paragraphs, true);
    view->editSource = ScratchpadEditSource::typed();
    takeKeyboard();
}

void ScratchpadEditorController::takeKeyboard()
{
    ScratchpadTextView *view = m_textView;
    // A view that is in a window but hidden takes the deferred way too.
    if (view->window() && view->isVisible())
        view->setFocus(Qt::OtherFocusReason);
    else
        view->focusesWhenInWindow = true;
}

// The selected text is in neither half, and both halves are cut at the ends of the note. With ten
// characters, 4 to 6 selected, `before` 10 and `after` 3, the result is characters 0 to 3 and 6 to
// 8.
std::pair<QString, QString> ScratchpadEditorController::surroundingText(int before, int after) const
{
    const QString text = m_textView->text();
    const QTextCursor caret = m_textView->textCursor();
    const int location = caret.selectionStart();
    const int end = caret.selectionEnd();
    const int from = std::max(location - before, 0);
    return {text.mid(from, location - from), text.mid(end, std::min<qsizetype>(end + after, text.size()) - end)};
}

void ScratchpadEditorController::configureImages(std::function<std::optional<QString>(const QUuid &)> urlProvider, Importer importer)
{
    m_textView->imageURLProvider = std::move(urlProvider);
    const QPointer<ScratchpadTextView> view(m_textView);
    // Images are counted at the moment of each import, not when this is set up. If the view is
    // gone the count is 0.
    m_textView->imageImporter = [view, importer = std::move(importer)](QByteArray bytes) {
        return importer(std::move(bytes), view ? view->countImages() : 0);
    };
}

// --- transform targets -------------------------------------------------------------------------------

ScratchpadTransformTarget ScratchpadEditorController::makeTransformTarget() const
{
    // Picks the narrowest scope that can hold the selection: the whole note, a run of text inside
    // one paragraph, or a range of blocks. The exact text of the range is kept along with the
    // revision so that applyTransform can check both.
    const ScratchpadTextView *view = m_textView;
    const QString text = view->text();
    const int n = int(text.size());
    const QTextCursor caret = view->textCursor();
    const int s = caret.selectionStart();
    const int l = caret.selectionEnd() - s;
    ScratchpadTransformTarget target;
    target.revision = m_revision;
    // No selection and a selection of the entire text both mean the note.
    if (l < 1 || (s == 0 && l == n)) {
        target.scope = ScratchpadTransformBody::Scope::Note;
        target.rangeStart = 0;
        target.rangeEnd = n;
        target.original = text;
        target.encoded = ScratchpadAIDialect::encode(ScratchpadDocument::normalize(view->blocks()));
        return target;
    }
    const auto a = view->paragraphContentRange(s);
    const auto z = view->paragraphContentRange(s + l - 1);
    const QString selected = text.mid(s, l);
    const ScratchpadBlockStyle style = view->styleAt(s);
    bool inlineScope = false;
    int inlineFrom = s;
    int inlineTo = s + l;
    // A toggle's own line stays inline even when selected whole, so its block and id are not
    // rewritten. The range is clipped to the line's content: for a title at 0 to 3 with 0 to 4
    // selected, the line break is left out and 0 to 3 remains.
    if (style.kind().kind == Case::Toggle) {
        inlineFrom = std::max(a.first, s);
        inlineTo = std::min(a.second, s + l);
        inlineScope = z == a && inlineTo > inlineFrom;
    } else {
        // Elsewhere a fully selected paragraph goes to the block scope, where the rewrite may
        // change its style. In "abc\ndef", 1 to 3 is inline, while 0 to 3 and 1 to 5 are blocks.
        inlineScope = !(z != a || (s == a.first && s + l == a.second) || selected.contains(QLatin1Char('\n')));
    }
    // The inline branch fills in only the markdown, so a range with an embedded object has to take
    // the block branch, whose encoding can carry images.
    if (inlineScope && selected.contains(QChar::ObjectReplacementCharacter))
        inlineScope = false;
    if (inlineScope) {
        target.scope = ScratchpadTransformBody::Scope::Inline;
        target.rangeStart = inlineFrom;
        target.rangeEnd = inlineTo;
        target.original = text.mid(inlineFrom, inlineTo - inlineFrom);
        const ScratchpadRichText range = ScratchpadProjection::richText(*view->document(), inlineFrom, inlineTo);
        target.encoded.markdown = scratchpadInlineMarkdown(ScratchpadProjection::runs(range.lines.first()));
        return target;
    }
    target.scope = ScratchpadTransformBody::Scope::Blocks;
    target.rangeStart = s;
    target.rangeEnd = s + l;
    target.original = selected;
    // After a final line break the range holds nothing of the next paragraph, so that paragraph's
    // style must not leak into the encoding.
    const ScratchpadBlockStyle trailing = selected.endsWith(QLatin1Char('\n')) ? ScratchpadBlockStyle::defaultStyle() : view->styleAt(s + l);
    const ScratchpadRichText range = ScratchpadProjection::richText(*view->document(), s, s + l);
    target.encoded = ScratchpadAIDialect::encode(ScratchpadDocument::normalize(ScratchpadProjection::blocks(range, trailing)));
    return target;
}

bool ScratchpadEditorController::applyTransform(const QString &markdown, const ScratchpadTransformTarget &target, const ScratchpadEditSource &source)
{
    ScratchpadTextView *view = m_textView;
    const QString text = view->text();
    const int n = int(text.size());
    // Refused before anything is touched. The bounds are tested before the text is compared.
    if (target.revision != m_revision || target.rangeEnd > n || text.mid(target.rangeStart, target.rangeEnd - target.rangeStart) != target.original)
        return false;
    const int from = int(target.rangeStart);
    const int to = int(target.rangeEnd);
    // Run only by the note and block scopes. A rewrite that decodes to nothing becomes the empty
    // document's blocks, so there is something to put in.
    const auto decoded = [&] {
        ScratchpadBlocks blocks = ScratchpadAIDialect::decode(markdown, target.encoded.images);
        if (blocks.empty())
            blocks = ScratchpadDocument::empty().blocks;
        return blocks;
    };
    if (target.scope == ScratchpadTransformBody::Scope::Note) {
        replaceDocument(decoded(), source);
        takeKeyboard(); // from the chip or the Send button
        return true;
    }
    // The text is as it was when the target was made, so its block style is read again.
    const ScratchpadBlockStyle block = target.scope == ScratchpadTransformBody::Scope::Note ? ScratchpadBlockStyle::defaultStyle() : view->styleAt(from);
    ScratchpadRichText replacement;
    if (target.scope == ScratchpadTransformBody::Scope::Inline) {
        replacement = ScratchpadProjection::inlineText(ScratchpadAIDialect::decodeInline(markdown), block);
    } else {
        ScratchpadBlockStyle r;
        replacement = ScratchpadProjection::richText(decoded(), &r);
        // Toggles the range cuts through keep their ids when the rewrite ends inside them.
        QHash<QUuid, std::pair<QUuid, bool>> retained;
        if (to < n) {
            // When the range stops at a line break, the paragraph that follows starts one position
            // later; otherwise the rest of the cut paragraph is what follows.
            const int following = text.at(to) == QLatin1Char('\n') ? to + 1 : to;
            const QList<QUuid> owners = view->styleAt(following).owners();
            if (!owners.isEmpty()) {
                QHash<QUuid, bool> collected;
                // Collects the toggles whose lines the range touches. Only those that also own the
                // following text matter, as replacing them with new ids would orphan that text.
                for (QTextBlock b = view->document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
                    const ScratchpadBlockStyle s = scratchpadBlockStyle(b.blockFormat());
                    if (s.kind().kind == Case::Toggle)
                        collected.insert(s.kind().id, s.kind().isOpen);
                }
                QList<std::pair<QUuid, bool>> c;
                for (const QUuid &owner : owners) {
                    if (collected.contains(owner))
                        c.append({owner, collected.value(owner)});
                }
                if (!c.isEmpty()) {
                    // The toggles still open at the end of the rewrite are paired in order with
                    // the ones cut through. If old toggle T is cut and the rewrite ends inside new
                    // toggle N, N takes T's id and open state. Unequal counts cannot be paired,
                    // and the refusal comes before any edit.
                    QList<QUuid> w = r.owners();
                    if (r.kind().kind == Case::Toggle)
                        w.append(r.kind().id);
                    if (w.size() != c.size())
                        return false;
                    for (qsizetype k = 0; k < w.size(); ++k)
                        retained.insert(w[k], c[k]);
                }
            }
        }
        // Decoded owners are relative to the rewrite, so the owners of the starting block go in
        // front. Starting inside A, a line owned by N that stands for T ends up owned by A, T.
        const auto rehome = [&](const ScratchpadBlockStyle &s) {
            QList<QUuid> owners = block.owners();
            for (const QUuid &owner : s.owners())
                owners.append(retained.contains(owner) ? retained.value(owner).first : owner);
            Kind kind = s.kind();
            if (kind.kind == Case::Toggle && retained.contains(kind.id)) {
                const auto [id, isOpen] = retained.value(kind.id);
                kind = Kind::toggle(id, isOpen);
            }
            return ScratchpadBlockStyle(kind, s.indent(), owners);
        };
        if (!retained.isEmpty() || !block.owners().isEmpty()) {
            replacement.mapStyles(rehome);
            r = rehome(r);
        }
        // The range starts partway through a paragraph and the rewrite begins with another style.
        // An empty first line in the old style ends the kept text there, so it isn't restyled and
        // the rewrite starts on a new line.
        if (view->paragraphContentRange(from).first < from && !replacement.isEmpty() && !(replacement.lines.first().style == block))
            replacement.lines.prepend({block, {}});
        const bool endsInside = to < n && text.at(to) != QLatin1Char('\n');
        // The added empty line turns into a closing line break: for the original "abc\n", a
        // rewrite "xyz" goes in as "xyz\n". Without it, the text after the range would run on from
        // the last rewritten line.
        if (target.original.endsWith(QLatin1Char('\n')) || (endsInside && !(replacement.lines.last().style == view->styleAt(to)))) {
            replacement.lines.last().style = replacement.lines.last().isEmpty() ? r : replacement.lines.last().style;
            replacement.lines.append({r, {}});
        }
    }
    view->editSource = source;
    view->breakUndoCoalescing();
    view->replaceText(from, to, replacement);
    view->editSource = ScratchpadEditSource::typed();
    view->breakUndoCoalescing();
    // Leaves the result selected: from 4 with a length of 6 puts the anchor at 4 and the caret at
    // 10. Both are limited to the text's length.
    QTextCursor c = view->textCursor();
    c.setPosition(std::min(from, view->textLength()));
    c.setPosition(std::min(from + int(replacement.length()), view->textLength()), QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    view->ensureCursorVisible();
    takeKeyboard();
    return true;
}

} // namespace qh

#include "moc_ScratchpadEditorController.cpp"
