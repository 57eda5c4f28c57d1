#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include "ui/scratchpad/editor/ScratchpadCaret.h"
#include "ui/scratchpad/editor/ScratchpadEditorParts.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"
#include "ui/scratchpad/editor/ScratchpadTableView.h"
#include "ui/scratchpad/editor/ScratchpadImageView.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHFont.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh {

using Case = ScratchpadBlockStyle::Kind::Case;

namespace {

// A fixed-height line has its baseline four fifths of the way down (the text layout's rule);
// centred in the line, the note's font would have it half the spare height plus its ascent down.
double fixedLineTextDrop()
{
    const QFontMetricsF metrics(QHFontSpec::scratchpadInlineFont(0, false));
    const double height = metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
    const double centred = std::max(0.0, (ScratchpadTextView::textLineHeight - height) / 2) + metrics.ascent();
    return std::max(0.0, ScratchpadTextView::textLineHeight * 4.0 / 5.0 - centred);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The text layout's handler of attachment characters: rules, images and tables take the whole
// line; images and tables are drawn by their live views, rules by the decorations.

class ScratchpadAttachmentObjects final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit ScratchpadAttachmentObjects(ScratchpadTextView *view) : QObject(view), m_view(view) {}

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override
    {
        const ScratchpadAttachmentPtr attachment = scratchpadAttachment(format);
        const QTextBlock block = doc->findBlock(posInDocument);
        const double lineWidth = m_view->attachmentLineWidth(block);
        if (!attachment || attachment->kind() == ScratchpadAttachment::Kind::Rule)
            return QSizeF(std::max(1.0, lineWidth), 1);
        const double width = ScratchpadAttachment::attachmentWidth(lineWidth);
        if (ScratchpadAttachmentView *view = m_view->viewFor(attachment))
            return QSizeF(width, view->heightForWidth(width));
        if (attachment->kind() == ScratchpadAttachment::Kind::Image)
            return QSizeF(width, ScratchpadAttachment::imageHeight(attachment->ref, width));
        return QSizeF(width, 56);
    }

    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override
    {
        // Their views draw images and tables; the decorations draw rules.
    }

private:
    ScratchpadTextView *m_view;
};

// ---------------------------------------------------------------------------------------------

// The accessibility factory goes in before the base is built: the first event about the widget
// (its name, its creation) makes Qt keep an interface for it, and one made before the factory
// is the plain text edit's, without the note's misspellings and block actions.
ScratchpadTextView::ScratchpadTextView(QWidget *parent)
    : QTextEdit((installAccessibility(), parent))
    , m_undoNames(std::make_unique<ScratchpadUndoNames>())
    , m_textDrop(fixedLineTextDrop())
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The kit's thin bar over the text's right margin, as every scrolling view of the application.
    QHScrollBar::attach(this);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(tr("Note"));
    document()->setDocumentMargin(0);
    m_restyler = new ScratchpadRestyler(document(), m_appearance);
    // Numbers are drawn beside the text (ScratchpadDecorations): a renumbered line that the
    // edit did not move is repainted here, not by the text layout.
    connect(m_restyler, &ScratchpadRestyler::ordinalsChanged, viewport(), qOverload<>(&QWidget::update));
    m_restyler->setMisspellings([this](const QString &text) { return ScratchpadSpelling::misspelledRanges(text, m_learned); },
                                m_spellChecking && ScratchpadSpelling::current());
    // Paragraphs restyled while the dictionary was still being opened carry no marks yet.
    if (ScratchpadSpelling *spelling = ScratchpadSpelling::current()) {
        m_spellingGeneration = spelling->ignoredGeneration();
        connect(spelling, &ScratchpadSpelling::checkerReady, m_restyler, &ScratchpadRestyler::restyleAll);
    }
    m_hover = std::make_unique<ScratchpadHoverFill>(viewport());
    auto *handler = new ScratchpadAttachmentObjects(this);
    for (int type : {ScratchpadFormat::RuleObject, ScratchpadFormat::ImageObject, ScratchpadFormat::TableObject})
        document()->documentLayout()->registerHandler(type, handler);
    connect(document(), &QTextDocument::contentsChanged, this, &ScratchpadTextView::contentsDidChange);
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { m_undoNames->prune(document()->availableUndoSteps()); });
    connect(this, &QTextEdit::cursorPositionChanged, this, &ScratchpadTextView::selectionDidSettle);
    // Qt draws its caret by inverting the pixels under it, whatever the palette says; the view
    // paints its own instead (paintEvent).
    m_caret = new ScratchpadCaret(this, [this] { return caretRect(); });
    connect(this, &QTextEdit::selectionChanged, this, &ScratchpadTextView::selectionDidSettle);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { queueAttachmentSync(); });
    // Focus given to another widget of this window while the window was in the background reaches
    // this view as no focus event: it shows once the window has the keyboard again.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (m_reportedFocus && now && now != this && now->window() == window())
            reportFocus(false);
    });
    setAppearance(m_appearance);
    applyInsets();
    updateTypingAttributes();
}

ScratchpadTextView::~ScratchpadTextView()
{
    // Views and callbacks must not run into a half-destroyed view.
    disconnect(document(), nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    if (m_focusWindow)
        disconnect(m_focusWindow, nullptr, this, nullptr);
    onContentChange = nullptr;
    onSelectionChange = nullptr;
    onFocusChange = nullptr;
}

void ScratchpadTextView::setAppearance(QHAppearance appearance)
{
    m_appearance = appearance;
    m_restyler->setAppearance(appearance);
    QPalette p = palette();
    p.setColor(QPalette::Text, QHColor::foreground.resolve(appearance));
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Highlight, QHColor::selectionRing.resolve(appearance).lighter(appearance == QHAppearance::dark ? 60 : 160));
    p.setColor(QPalette::HighlightedText, QHColor::foreground.resolve(appearance));
    setPalette(p);
    for (ScratchpadAttachmentView *view : attachmentViews())
        view->appearanceDidChange();
    viewport()->update();
}

void ScratchpadTextView::applyInsets()
{
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    frame.setLeftMargin(16);
    frame.setRightMargin(16);
    // The first line stands 12 points down with its text in its middle: the text, set low in its
    // line, starts that much higher, and the last line ends 12 points above the bottom.
    frame.setTopMargin(12 - m_textDrop);
    frame.setBottomMargin(12 + m_textDrop);
    document()->rootFrame()->setFrameFormat(frame);
}

// The band under the text that the controls over the editor's bottom cover: the viewport ends
// above it, so no line is drawn under the floating buttons, and the last line scrolls up to just
// above them. It is no margin of the document: a change of the document's frame is an undo step
// of its own, and turning undo off around it clears the note's whole history.
void ScratchpadTextView::setBottomInset(double inset)
{
    if (m_bottomInset == inset)
        return;
    m_bottomInset = inset;
    setViewportMargins(0, 0, 0, int(std::ceil(std::max(0.0, inset))));
}

QString ScratchpadTextView::text() const
{
    QString t = document()->toRawText();
    t.truncate(textLength()); // without the document's own last separator, if it is included
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return t;
}

// --- content -----------------------------------------------------------------------------------

void ScratchpadTextView::load(const ScratchpadBlocks &blocks)
{
    ++imageImportGeneration;
    appliesInputRules = false;
    m_loading = true;
    document()->setUndoRedoEnabled(false); // clears the undo history
    ScratchpadProjection::setBlocks(*document(), blocks);
    applyInsets();
    m_formatCache.clear();
    ScratchpadRestyler::renumberOrderedLists(*document());
    document()->setUndoRedoEnabled(true);
    m_undoNames->clear();
    m_loading = false;
    appliesInputRules = true;
    refreshClosedToggles(true);
    QTextCursor caret(document());
    caret.movePosition(QTextCursor::End);
    setTextCursor(caret);
    // A note that ends in a closed toggle opens with the caret after the last line that shows.
    keepCaretOutOfHiddenLines(std::numeric_limits<int>::max());
    updateTypingAttributes();
    queueAttachmentSync();
}

ScratchpadBlockStyle ScratchpadTextView::trailingBlock() const
{
    return scratchpadBlockStyle(document()->lastBlock().blockFormat());
}

QTextBlockFormat ScratchpadTextView::blockFormatFor(const ScratchpadBlockStyle &style) const
{
    return ScratchpadRestyler::paragraphFormat(style);
}

void ScratchpadTextView::placeCaret(int position)
{
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(position, 0, textLength()));
    setTextCursor(c);
}

void ScratchpadTextView::replaceRaw(int from, int to, const ScratchpadRichText &text, const std::function<void(QTextCursor &)> &finish)
{
    const int length = textLength();
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    const QTextBlock startBlock = document()->findBlock(from);
    const bool atParagraphStart = startBlock.position() == from;
    const ScratchpadBlockStyle endStyle = scratchpadBlockStyle(document()->findBlock(to).blockFormat());

    ++m_batchDepth;
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setCharFormat(QTextCharFormat());
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const ScratchpadRichText::Line &line = text.lines[i];
        if (i > 0)
            c.insertBlock(blockFormatFor(line.style), QTextCharFormat());
        for (const ScratchpadRichText::Piece &piece : line.pieces)
            c.insertText(piece.text, piece.format);
    }
    // A paragraph's style is the one of its first character: text written at the start of a
    // paragraph brings its line's style; an empty last line keeps the style of the text after it.
    const bool several = text.lines.size() > 1;
    if (atParagraphStart && (several || !text.lines.first().isEmpty())) {
        QTextCursor first(document()->findBlock(from));
        first.setBlockFormat(blockFormatFor(text.lines.first().style));
    } else if (atParagraphStart && to > from) {
        QTextCursor first(document()->findBlock(from));
        first.setBlockFormat(blockFormatFor(endStyle));
    }
    if (several && text.lines.last().isEmpty())
        c.setBlockFormat(blockFormatFor(endStyle));
    if (finish)
        finish(c);
    c.endEditBlock();
    --m_batchDepth;
}

bool ScratchpadTextView::replaceText(int from, int to, const ScratchpadRichText &text, const QString &actionName,
                                     const std::function<void(QTextCursor &)> &finish)
{
    if (!isEditable())
        return false;
    isApplyingRule = true;
    replaceRaw(from, to, text, finish);
    isApplyingRule = false;
    runAfterChange();
    if (!actionName.isEmpty())
        m_undoNames->set(document()->availableUndoSteps(), actionName);
    return true;
}

void ScratchpadTextView::contentsDidChange()
{
    // A restyle of the whole note reaches here as a change too, but no text changed.
    if (m_loading || m_restyler->isRestyling())
        return;
    if (m_batchDepth > 0) {
        m_pendingChange = true;
        return;
    }
    runAfterChange();
}

void ScratchpadTextView::runAfterChange()
{
    m_pendingChange = false;
    refreshClosedToggles(false);
    if (m_hoverPoint) {
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self && self->m_hoverPoint)
                self->updateHover(self->m_hoverPoint);
        });
    }
    if (appliesInputRules && !isApplyingRule) {
        if (const std::optional<InputRule> rule = detectInputRule()) {
            QTimer::singleShot(0, this, [self = QPointer(this), rule = *rule] {
                if (self)
                    self->applyInputRule(rule);
            });
        }
    }
    queueAttachmentSync();
    if (onContentChange)
        onContentChange(editSource);
}

// --- editable state and undo ------------------------------------------------------------------------

void ScratchpadTextView::setEditable(bool editable)
{
    if (isEditable() == editable)
        return;
    setReadOnly(!editable);
    // Read-only text still selects and copies.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    for (ScratchpadAttachmentView *view : attachmentViews()) {
        if (view->host() == this)
            view->editableDidChange(editable);
    }
}

void ScratchpadTextView::undoStep()
{
    if (isEditable() && document()->isUndoAvailable())
        document()->undo(nullptr), updateTypingAttributes();
}

void ScratchpadTextView::redoStep()
{
    if (isEditable() && document()->isRedoAvailable())
        document()->redo(nullptr), updateTypingAttributes();
}

QString ScratchpadTextView::undoActionName() const
{
    return m_undoNames->name(document()->availableUndoSteps());
}

QString ScratchpadTextView::redoActionName() const
{
    return m_undoNames->name(document()->availableUndoSteps() + 1);
}

void ScratchpadTextView::breakUndoCoalescing()
{
    // Qt merges an edit into the previous undo step only while the document counts as modified.
    document()->setModified(false);
}

// --- paragraphs ------------------------------------------------------------------------------------

std::pair<int, int> ScratchpadTextView::paragraphContentRange(int position) const
{
    const QTextBlock block = document()->findBlock(std::clamp(position, 0, textLength()));
    return {block.position(), block.position() + block.length() - 1};
}

ScratchpadBlockStyle ScratchpadTextView::styleAt(int position) const
{
    // The last block is the trailing block, whether or not it has characters.
    return scratchpadBlockStyle(document()->findBlock(std::clamp(position, 0, textLength())).blockFormat());
}

qint64 ScratchpadTextView::marksAt(int position) const
{
    if (position < 0 || position >= textLength())
        return 0;
    QTextCursor c(document());
    c.setPosition(position + 1);
    bool ok = false;
    const qint64 marks = c.charFormat().property(ScratchpadFormat::Marks).toLongLong(&ok);
    return ok ? marks : 0;
}

qint64 ScratchpadTextView::typingMarks() const
{
    bool ok = false;
    const qint64 marks = currentCharFormat().property(ScratchpadFormat::Marks).toLongLong(&ok);
    return ok ? marks : 0;
}

QTextCharFormat ScratchpadTextView::typingFormat(const ScratchpadBlockStyle &style, qint64 marks) const
{
    Q_UNUSED(style); // the paragraph's look follows from its block format
    return ScratchpadRestyler::typingFormat(marks);
}

void ScratchpadTextView::updateTypingAttributes()
{
    const QTextCursor caret = textCursor();
    const int location = caret.selectionStart();
    const auto [start, end] = paragraphContentRange(location);
    Q_UNUSED(end);
    qint64 marks = 0;
    if (start < location && textLength() > 0 && location >= 1 && location <= textLength())
        marks = marksAt(location - 1) & ~ScratchpadMarks::Code;
    m_settingTypingFormat = true;
    if (!caret.hasSelection())
        setCurrentCharFormat(typingFormat(styleAt(location), marks));
    m_settingTypingFormat = false;
}

void ScratchpadTextView::selectionDidSettle()
{
    if (m_settingTypingFormat || (QApplication::mouseButtons() & Qt::LeftButton))
        return; // still selecting
    const QTextCursor caret = textCursor();
    const auto [start, end] = paragraphContentRange(caret.selectionStart());
    const QTextCharFormat own = caret.charFormat();
    if (start == end || own.objectType() != QTextFormat::NoObject) {
        updateTypingAttributes(); // an empty line types in its own block style
    } else if (own.isAnchor() && !caret.hasSelection()) {
        // Elsewhere what is typed continues the marks of the character beside the caret (inside
        // inline code too), but never a link.
        QTextCharFormat typing = own;
        typing.setAnchor(false);
        typing.clearProperty(QTextFormat::AnchorHref);
        m_settingTypingFormat = true;
        setCurrentCharFormat(typing);
        m_settingTypingFormat = false;
    }
    if (onSelectionChange)
        onSelectionChange();
}

// --- block commands ------------------------------------------------------------------------------

std::pair<QTextBlock, QTextBlock> ScratchpadTextView::touchedBlocks(int from, int to) const
{
    const int length = textLength();
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    const QTextBlock first = document()->findBlock(from);
    QTextBlock last = to > from ? document()->findBlock(to - 1) : first;
    if (to == length && to > from && document()->lastBlock().length() == 1)
        last = document()->lastBlock(); // the range reaches the empty last line
    return {first, last};
}

void ScratchpadTextView::updateBlockStyles(int from, int to, const std::function<ScratchpadBlockStyle(const ScratchpadBlockStyle &)> &change)
{
    if (!isEditable())
        return;
    const auto [first, last] = touchedBlocks(from, to);
    ++m_batchDepth;
    QTextCursor c(document());
    c.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextCursor at(b);
        at.setBlockFormat(blockFormatFor(change(scratchpadBlockStyle(b.blockFormat()))));
        if (b == last)
            break;
    }
    c.endEditBlock();
    --m_batchDepth;
    runAfterChange();
    updateTypingAttributes();
}

void ScratchpadTextView::convertToParagraph(int from, int to)
{
    updateBlockStyles(from, to, [](const ScratchpadBlockStyle &s) { return s.with(ScratchpadBlockStyle::Kind::paragraph()); });
}

void ScratchpadTextView::convertToUnindentedParagraph(int from, int to)
{
    updateBlockStyles(from, to, [](const ScratchpadBlockStyle &s) { return s.with(ScratchpadBlockStyle::Kind::paragraph(), 0); });
}

void ScratchpadTextView::resetToParagraph(int from, int to, const QList<QUuid> &owners)
{
    updateBlockStyles(from, to, [owners](const ScratchpadBlockStyle &) {
        return ScratchpadBlockStyle(ScratchpadBlockStyle::Kind::paragraph(), 0, owners);
    });
}

void ScratchpadTextView::setQuote(int from, int to, bool removing)
{
    const auto kind = removing ? ScratchpadBlockStyle::Kind::paragraph() : ScratchpadBlockStyle::Kind::quote();
    updateBlockStyles(from, to, [kind](const ScratchpadBlockStyle &s) { return s.with(kind); });
}

void ScratchpadTextView::makeToggle(int from, int to)
{
    updateBlockStyles(from, to, [](const ScratchpadBlockStyle &s) {
        return s.with(ScratchpadBlockStyle::Kind::toggle(QUuid::createUuid(), true), 0);
    });
}

void ScratchpadTextView::applyBlockStyle(const ScratchpadBlockStyle &style, int from, int to)
{
    updateBlockStyles(from, to, [style](const ScratchpadBlockStyle &) { return style; });
}

void ScratchpadTextView::toggleChecked(int from, int to)
{
    updateBlockStyles(from, to, [](const ScratchpadBlockStyle &s) {
        return s.kind().kind == Case::Check ? s.with(ScratchpadBlockStyle::Kind::check(!s.kind().checked)) : s;
    });
}

void ScratchpadTextView::toggleSectionOpen(int from, int to)
{
    updateBlockStyles(from, to, [](const ScratchpadBlockStyle &s) {
        return s.kind().kind == Case::Toggle ? s.with(ScratchpadBlockStyle::Kind::toggle(s.kind().id, !s.kind().isOpen)) : s;
    });
}

void ScratchpadTextView::indent(int from, int to, int delta)
{
    updateBlockStyles(from, to, [delta](const ScratchpadBlockStyle &s) {
        const Case k = s.kind().kind;
        if (k == Case::Toggle || k == Case::Attachment)
            return s;
        return s.with(std::nullopt, s.indent() + delta);
    });
}

void ScratchpadTextView::outdent(int from, int to)
{
    updateBlockStyles(from, to, [](const ScratchpadBlockStyle &s) { return s.with(std::nullopt, std::max<qint64>(0, s.indent() - 1)); });
}

// --- closed toggles and accessibility actions --------------------------------------------------

void ScratchpadTextView::refreshClosedToggles(bool force)
{
    QSet<QUuid> closed;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const ScratchpadBlockStyle &style = cachedStyle(b);
        if (style.kind().kind == Case::Toggle && !style.kind().isOpen)
            closed.insert(style.kind().id);
    }
    if (closed.isEmpty() && m_closedToggles.isEmpty() && !force)
        return; // nothing hidden, nothing to look up
    const bool changed = closed != m_closedToggles;
    m_closedToggles = closed;
    bool dirty = false;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        bool hidden = false;
        if (!m_closedToggles.isEmpty() && b.length() > 1) {
            for (const QUuid &owner : cachedStyle(b).owners()) {
                if (m_closedToggles.contains(owner)) {
                    hidden = true;
                    break;
                }
            }
        }
        if (b.isVisible() == hidden) {
            b.setVisible(!hidden);
            dirty = true;
        }
    }
    if (dirty) {
        // A section closed over the caret leaves it at the end of the line above that shows.
        if (!textCursor().block().isVisible())
            keepCaretOutOfHiddenLines(std::numeric_limits<int>::max());
        // Invisible blocks are left out of the layout once it is redone.
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self)
                self->document()->markContentsDirty(0, self->document()->characterCount());
        });
    }
    if (changed)
        Q_EMIT closedTogglesChanged();
}

const ScratchpadBlockStyle &ScratchpadTextView::cachedStyle(const QTextBlock &block) const
{
    const int index = block.blockFormatIndex();
    auto it = m_formatCache.constFind(index);
    if (it == m_formatCache.cend())
        it = m_formatCache.insert(index, scratchpadBlockStyle(block.blockFormat()));
    return *it;
}

bool ScratchpadTextView::toggleChecked(int position)
{
    if (!isEditable() || styleAt(position).kind().kind != Case::Check)
        return false;
    toggleChecked(position, position);
    return true;
}

bool ScratchpadTextView::toggleSection(int position)
{
    if (!isEditable() || styleAt(position).kind().kind != Case::Toggle)
        return false;
    toggleSectionOpen(position, position);
    refreshClosedToggles(true);
    document()->markContentsDirty(0, document()->characterCount());
    return true;
}

QList<ScratchpadTextView::BlockAction> ScratchpadTextView::blockActions()
{
    QList<BlockAction> actions;
    if (!isEditable())
        return actions;
    const int location = textCursor().selectionStart();
    const ScratchpadBlockStyle style = styleAt(location);
    const QPointer<ScratchpadTextView> self(this);
    if (style.kind().kind == Case::Check) {
        actions.append({style.kind().checked ? tr("Mark as not done") : tr("Mark as done"),
                        [self, location] { return self && self->toggleChecked(location); }});
    } else if (style.kind().kind == Case::Toggle) {
        actions.append({style.kind().isOpen ? tr("Collapse section") : tr("Expand section"),
                        [self, location] { return self && self->toggleSection(location); }});
    }
    return actions;
}

// --- focus, geometry and painting ----------------------------------------------------------------

void ScratchpadTextView::reportFocus(bool focus)
{
    if (m_reportedFocus == focus)
        return;
    m_reportedFocus = focus;
    if (onFocusChange)
        onFocusChange(focus);
}

// Focus cleared or given to another widget while the window is in the background sends this view
// no event; the window's focus widget changing says it.
void ScratchpadTextView::watchWindowFocus()
{
    QWindow *handle = window()->windowHandle();
    if (!handle || handle == m_focusWindow)
        return;
    if (m_focusWindow)
        disconnect(m_focusWindow, nullptr, this, nullptr);
    m_focusWindow = handle;
    connect(handle, &QWindow::focusObjectChanged, this, [this] {
        if (m_reportedFocus && !hasFocus() && window()->focusWidget() != this)
            reportFocus(false);
    });
}

void ScratchpadTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    m_caret->restart();
    if (ScratchpadSpelling *spelling = ScratchpadSpelling::current()) {
        spelling->refreshIgnoredWords();
        // A word added to the Dictionary (here, in another note, on the Dictionary page) or
        // taken out of it since the marks were drawn: they are drawn again with today's words.
        if (spelling->ignoredGeneration() != m_spellingGeneration) {
            m_spellingGeneration = spelling->ignoredGeneration();
            m_restyler->restyleAll();
        }
    }
    watchWindowFocus();
    reportFocus(true);
}

void ScratchpadTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    m_caret->hide();
    // A menu opening over the note, or another window or application taking the keyboard, leaves
    // the note its window's focus widget: it is still the one typed in once the keyboard is back,
    // so the empty note's hint does not come up under the menu or while the user is elsewhere.
    const bool kept = (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        && window()->focusWidget() == this;
    if (!kept)
        reportFocus(false);
}

void ScratchpadTextView::hideEvent(QHideEvent *event)
{
    QTextEdit::hideEvent(event);
    // Taken out of its window while the window was in the background (the window itself going
    // away keeps the note its focus widget).
    if (!hasFocus() && !isVisibleTo(window()))
        reportFocus(false);
}

void ScratchpadTextView::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    if (focusesWhenInWindow && window()) {
        focusesWhenInWindow = false;
        setFocus(Qt::OtherFocusReason);
    }
    queueAttachmentSync();
}

void ScratchpadTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    queueAttachmentSync();
}

void ScratchpadTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    syncAttachmentViews();
    // The fill is placed in the viewport's coordinates: with the text moved under a resting
    // pointer it belongs to the block now under it, and the scrolled pixels carried the old one.
    if (m_hoverPoint) {
        const bool shown = m_hover->alpha() > 0;
        updateHover(m_hoverPoint);
        if (shown)
            viewport()->update();
    }
}

QPointF ScratchpadTextView::scrollOffset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

double ScratchpadTextView::attachmentLineWidth(const QTextBlock &block) const
{
    const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    double width = document()->textWidth();
    if (width <= 0)
        width = viewport()->width();
    return width - frame.leftMargin() - frame.rightMargin() - block.blockFormat().leftMargin();
}

QTextBlock ScratchpadTextView::blockAtDocumentY(double y) const
{
    // Block tops grow with the block number: the last visible block starting at or above y.
    int low = 0;
    int high = document()->blockCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        const QTextLayout *layout = document()->findBlockByNumber(middle).layout();
        if (layout && layout->position().y() + m_textDrop <= y)
            low = middle;
        else
            high = middle - 1;
    }
    QTextBlock block = document()->findBlockByNumber(low);
    while (block.isValid() && !block.isVisible())
        block = block.previous();
    return block;
}

QRectF ScratchpadTextView::blockRect(const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    if (!layout)
        return {};
    // Lines are 28 high (attachment lines at least 28); Qt's bounding rectangle is the text's.
    const bool fixed = block.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight;
    double height = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        height += fixed ? 28 : std::max(28.0, layout->lineAt(i).height() + std::max(0.0, layout->lineAt(i).y()));
    if (layout->lineCount() == 0)
        height = 28;
    return QRectF(layout->position() + QPointF(0, m_textDrop), QSizeF(document()->documentLayout()->blockBoundingRect(block).width(), height));
}

QRectF ScratchpadTextView::firstLineBox(const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    const QRectF bounds = blockRect(block);
    if (!layout || layout->lineCount() == 0)
        return QRectF(bounds.left() + block.blockFormat().leftMargin(), bounds.top(), 0, 28);
    const QTextLine line = layout->lineAt(0);
    const double minX = layout->position().x() + line.cursorToX(0);
    if (block.blockFormat().lineHeightType() != QTextBlockFormat::FixedHeight)
        return QRectF(minX, bounds.top(), line.width(), std::max(28.0, bounds.height()));
    // Qt sets a fixed-height line's baseline at four fifths of it, so the box is centred on the
    // text it holds, which is what controls and markers line up with.
    const double textMiddle = line.y() + (line.ascent() + line.descent()) / 2;
    return QRectF(minX, layout->position().y() + textMiddle - 14, line.width(), 28);
}

std::optional<QRectF> ScratchpadTextView::checkboxFrame(const QTextBlock &block) const
{
    if (cachedStyle(block).kind().kind != Case::Check)
        return std::nullopt;
    const QRectF box = firstLineBox(block);
    return QRectF(box.left() - 20, box.center().y() - 8, 16, 16).translated(-scrollOffset());
}

std::optional<QRectF> ScratchpadTextView::disclosureFrame(const QTextBlock &block) const
{
    const QRectF box = firstLineBox(block);
    return QRectF(box.left() - 18, box.center().y() - 8, 16, 16).translated(-scrollOffset());
}

void ScratchpadTextView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        m_hover->paint(painter, m_appearance);
        ScratchpadDecorations::paint(*this, painter, event->rect());
    }
    QTextEdit::paintEvent(event);
    m_caret->paint(m_appearance);
}

QRect ScratchpadTextView::caretRect() const
{
    const QRect at = cursorRect();
    const QTextCursor caret = textCursor();
    if (cachedStyle(caret.block()).kind().kind == Case::Attachment) {
        const bool before = document()->characterAt(caret.position()) == QChar::ObjectReplacementCharacter;
        // A table's border stops short of its line's ends: the caret stands just inside it, in
        // the first row before the table and at the last row's end after it.
        // A fresh cursor: the caret's own carries the typing format rather than the object's.
        QTextCursor object(document());
        object.setPosition(caret.block().position() + 1);
        const ScratchpadAttachmentPtr attachment = scratchpadAttachment(object.charFormat());
        auto *table = attachment ? qobject_cast<ScratchpadTableView *>(m_views.value(attachment.get()).data()) : nullptr;
        const QRectF border = table && table->isVisible() ? table->borderRect().translated(table->pos()) : QRectF();
        if (!border.isEmpty() && !table->rowHeights().isEmpty()) {
            const double row = before ? table->rowHeights().first() : table->rowHeights().last();
            const int height = std::min(textLineHeight, int(row) - 4);
            const double top = before ? border.top() : border.bottom() - row;
            const int x = before ? int(std::ceil(border.left() + 1.5)) : int(std::floor(border.right() - 1.5)) - 2;
            return QRect(x, int(std::round(top + (row - height) / 2)), 2, height);
        }
        // Beside an image the line is as tall as the image; the caret stays a text line high: at
        // the image's top before it, at its foot after it.
        if (at.height() > textLineHeight) {
            const int drop = int(std::round(m_textDrop)); // the image stands as low as the lines
            return QRect(at.left(), (before ? at.top() : at.bottom() + 1 - textLineHeight) + drop, 2, textLineHeight);
        }
    }
    return QRect(at.left(), at.top(), 2, at.height());
}

// --- attachment views ------------------------------------------------------------------------------

void ScratchpadTextView::registerAttachmentView(ScratchpadAttachmentView *view)
{
    m_registeredViews.removeAll(nullptr);
    if (!m_registeredViews.contains(view))
        m_registeredViews.append(view);
}

QList<ScratchpadAttachmentView *> ScratchpadTextView::attachmentViews() const
{
    QList<ScratchpadAttachmentView *> out;
    for (const QPointer<ScratchpadAttachmentView> &view : m_registeredViews) {
        if (view)
            out.append(view);
    }
    return out;
}

ScratchpadAttachmentView *ScratchpadTextView::viewFor(const ScratchpadAttachmentPtr &attachment, bool create)
{
    if (!attachment || attachment->kind() == ScratchpadAttachment::Kind::Rule)
        return nullptr;
    if (ScratchpadAttachmentView *view = m_views.value(attachment.get()))
        return view;
    if (!create)
        return nullptr;
    ScratchpadAttachmentView *view = nullptr;
    if (attachment->kind() == ScratchpadAttachment::Kind::Table)
        view = new ScratchpadTableView(attachment, viewport());
    else
        view = new ScratchpadImageView(attachment, viewport());
    view->hide();
    m_views.insert(attachment.get(), view);
    return view;
}

void ScratchpadTextView::queueAttachmentSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self) {
            self->m_syncQueued = false;
            self->syncAttachmentViews();
        }
    });
}

// A table cell that holds the keyboard hands it to the text before its table is hidden or goes
// (an undo, a toggle closing over it): the caret is where the table was.
void ScratchpadTextView::takeFocusFrom(QWidget *attachmentView)
{
    const QWidget *focused = QApplication::focusWidget();
    if (focused && attachmentView->isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
}

void ScratchpadTextView::syncAttachmentViews()
{
    QSet<const ScratchpadAttachment *> present;
    const QPointF offset = scrollOffset();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (document()->characterAt(b.position()) != QChar::ObjectReplacementCharacter)
            continue;
        QTextCursor c(document());
        c.setPosition(b.position() + 1);
        const ScratchpadAttachmentPtr attachment = scratchpadAttachment(c.charFormat());
        ScratchpadAttachmentView *view = viewFor(attachment);
        if (!view)
            continue;
        present.insert(attachment.get());
        const QTextLayout *layout = b.layout();
        if (!b.isVisible() || !layout || layout->lineCount() == 0) {
            takeFocusFrom(view);
            view->hide();
            continue;
        }
        const QTextLine line = layout->lineAt(0);
        const double width = ScratchpadAttachment::attachmentWidth(attachmentLineWidth(b));
        const double height = view->heightForWidth(width);
        const QPointF topLeft = layout->position() + QPointF(line.cursorToX(0), m_textDrop + line.y() + line.ascent() - height) - offset;
        view->setGeometry(QRectF(topLeft, QSizeF(width, height)).toRect());
        view->show();
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!it.value() || !present.contains(it.key())) {
            if (it.value()) {
                takeFocusFrom(it.value());
                it.value()->deleteLater();
            }
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace qh

#include "ScratchpadTextView.moc"

#include "moc_ScratchpadTextView.cpp"
