// The text view's editing operations: typing rules, links and attachments, keys, inserted
// blocks and dictated text.
#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include "ui/scratchpad/editor/ScratchpadEditorParts.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qh {

using Case = ScratchpadBlockStyle::Kind::Case;
using Kind = ScratchpadBlockStyle::Kind;

namespace {

// Lists of these three kinds follow the same path in the typing rules and on Return: a marker
// typed in a list line can change its kind, and Return on an empty item ends or outdents it.
bool isList(Case k)
{
    return k == Case::Ordered || k == Case::Check || k == Case::Bullet;
}

struct BlockMarker {
    const char16_t *marker;
    Kind (*kind)();
};

Kind heading(int level) { return Kind::heading(level); }

// The values are functions, not ready-made kinds, so that each ":::" gets a toggle with a fresh
// id; a stored kind would give the same id to every toggle made from the table. The marker is
// compared whole, so the order of the entries has no effect.
const QList<std::pair<QString, std::function<Kind()>>> &blockMarkers()
{
    static const QList<std::pair<QString, std::function<Kind()>>> markers = {
        {QStringLiteral("######"), [] { return heading(6); }},
        {QStringLiteral("#####"), [] { return heading(5); }},
        {QStringLiteral("####"), [] { return heading(4); }},
        {QStringLiteral("###"), [] { return heading(3); }},
        {QStringLiteral("##"), [] { return heading(2); }},
        {QStringLiteral("#"), [] { return heading(1); }},
        {QStringLiteral("-"), [] { return Kind::bullet(); }},
        {QStringLiteral("*"), [] { return Kind::bullet(); }},
        {QStringLiteral("+"), [] { return Kind::bullet(); }},
        {QStringLiteral("[ ]"), [] { return Kind::check(false); }},
        {QStringLiteral("[x]"), [] { return Kind::check(true); }},
        {QStringLiteral("[X]"), [] { return Kind::check(true); }},
        {QStringLiteral(">"), [] { return Kind::quote(); }},
        {QStringLiteral(":::"), [] { return Kind::toggle(QUuid::createUuid(), true); }},
    };
    return markers;
}

// A paragraph has to consist of exactly one of these strings to become a rule. The last one is an
// em dash followed by a hyphen.
const QStringList &ruleStrings()
{
    static const QStringList rules = {QStringLiteral("---"), QStringLiteral("***"), QStringLiteral("___"), QStringLiteral(u"\u2014-")};
    return rules;
}

struct InlineMarker {
    QString marker;
    qint64 marks;
};

// The order matters: detectInputRule tests the entries from the top with endsWith, and text ending
// in "**" also ends in "*", so longer markers have to come before shorter ones. The numbers are
// bits that can be combined: "***" gives 3, which is the 1 of "**" and the 2 of "*" together.
const QList<InlineMarker> &inlineMarkers()
{
    static const QList<InlineMarker> markers = {
        {QStringLiteral("***"), 3}, {QStringLiteral("___"), 3}, {QStringLiteral("**"), 1}, {QStringLiteral("__"), 1},
        {QStringLiteral("~~"), 8},  {QStringLiteral("++"), 4},  {QStringLiteral("*"), 2},  {QStringLiteral("_"), 2},
        {QStringLiteral("`"), 16},
    };
    return markers;
}

// The pattern is tied to the end of the text, so it finds a link whose closing parenthesis is the
// last character before the caret. Capture 1 is the shown text, which cannot hold "]", and capture
// 2 is the address, which cannot hold ")" or white space.
const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\]\\n]+)\\]\\(([^)\\s]+)\\)$"));
    return pattern;
}

// Two empty lines stand for a single line break: inserted at a position, they split the line
// there. Callers that want different styles on the two sides overwrite the first or last line's
// style afterwards.
ScratchpadRichText newline(const ScratchpadBlockStyle &style)
{
    ScratchpadRichText text;
    text.lines = {ScratchpadRichText::Line{style, {}}, ScratchpadRichText::Line{style, {}}};
    return text;
}

} // namespace

// --- typing rules ----------------------------------------------------------------------------------

std::optional<qint64> ScratchpadTextView::orderedListStart(const QString &marker)
{
    if (marker.size() < 2)
        return std::nullopt;
    const QChar last = marker.back();
    if (last != QLatin1Char('.') && last != QLatin1Char(')'))
        return std::nullopt;
    const QString digits = marker.chopped(1);
    // Nine digits at most, so the largest start is 999999999 and the conversion below cannot
    // overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (QChar c : digits) {
        if (!isScratchpadNumeric(c))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 start = digits.toLongLong(&ok, 10);
    // The digit test above and the conversion may disagree about which characters are digits, so
    // the conversion has the last word.
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

// Looks at the text between the start of the paragraph and the caret and returns the first rule it
// completes, without changing anything; applyInputRule does the change. The order is block marker,
// horizontal rule, link, then inline marks. Nothing is found during a composition, with a
// selection, or at the start of the paragraph.
std::optional<ScratchpadTextView::InputRule> ScratchpadTextView::detectInputRule() const
{
    const QTextCursor caret = textCursor();
    if (m_composing || caret.hasSelection())
        return std::nullopt;
    const int location = caret.position();
    const auto [start, end] = paragraphContentRange(location);
    if (location == start)
        return std::nullopt;
    const QTextBlock block = document()->findBlock(start);
    const QString prefix = block.text().left(location - start);
    const ScratchpadBlockStyle style = scratchpadBlockStyle(block.blockFormat());
    const Case kind = style.kind().kind;

    // The space is what completes a block marker: "##" alone does nothing, and "## " makes a level
    // 2 heading. Headings, quotes, toggles and attachments are left out, so the same characters
    // stay plain text there.
    if (prefix.endsWith(QLatin1Char(' ')) && (kind == Case::Paragraph || isList(kind))) {
        const QString marker = prefix.chopped(1);
        for (const auto &[text, make] : blockMarkers()) {
            if (marker == text) {
                InputRule rule;
                rule.kind = InputRule::Kind::Block;
                rule.location = start;
                rule.typed = prefix;
                rule.blockKind = make();
                return rule;
            }
        }
        // Numbers count just in a plain paragraph, so "2. " typed inside a list item remains text,
        // although "- " there would change the item's kind.
        if (kind == Case::Paragraph) {
            if (const std::optional<qint64> number = orderedListStart(marker)) {
                InputRule rule;
                rule.kind = InputRule::Kind::Block;
                rule.location = start;
                rule.typed = prefix;
                rule.blockKind = Kind::ordered(*number);
                return rule;
            }
        }
    }
    // The caret has to be at the end of the paragraph, since the rule replaces the whole line.
    // With text after the caret, as when "---" is typed in front of a word, the line stays as it
    // is.
    if (kind == Case::Paragraph && ruleStrings().contains(prefix) && location == end) {
        InputRule rule;
        rule.kind = InputRule::Kind::Rule;
        rule.location = start;
        rule.typed = prefix;
        return rule;
    }
    if (prefix.endsWith(QLatin1Char(')'))) {
        const QRegularExpressionMatch match = linkPattern().match(prefix);
        if (match.hasMatch()) {
            // An address that linkURL refuses does not end the search: the text goes on to the
            // inline markers below and otherwise stays as typed.
            if (const std::optional<QUrl> url = linkURL(match.captured(2))) {
                InputRule rule;
                rule.kind = InputRule::Kind::Link;
                rule.location = start + int(match.capturedStart(0));
                rule.typed = match.captured(0);
                rule.content = match.captured(1);
                rule.url = *url;
                return rule;
            }
        }
    }
    for (const InlineMarker &m : inlineMarkers()) {
        if (!prefix.endsWith(m.marker))
            continue;
        const QString body = prefix.chopped(m.marker.size());
        // The nearest earlier marker opens the span. For "say **hi**" the body is "say **hi", the
        // marker is found at 4 and the content is "hi".
        const qsizetype open = body.lastIndexOf(m.marker);
        if (open < 0)
            continue;
        const QString content = body.mid(open + m.marker.size());
        // Content that is empty or has a space at either edge is refused, so "2 * 3 *" keeps its
        // asterisks.
        if (content.isEmpty() || content.front().isSpace() || content.back().isSpace())
            continue;
        // A single marker may not be half of a double one. At "**hi*" the "*" entry finds its
        // opening at 1, but another "*" stands before it, so the rule waits; the next "*" makes
        // "**hi**", which the "**" entry takes.
        if (m.marker.size() == 1 && (body.left(open).endsWith(m.marker) || content.startsWith(m.marker)))
            continue;
        InputRule rule;
        rule.kind = InputRule::Kind::Inline;
        rule.location = start + int(open);
        rule.marker = m.marker;
        rule.content = content;
        rule.marks = m.marks;
        return rule;
    }
    return std::nullopt;
}

// A rule holds positions and the text found at detection. Each branch compares that text with the
// document again before editing, so a rule that no longer fits the text does nothing instead of
// removing other characters.
void ScratchpadTextView::applyInputRule(const InputRule &rule)
{
    if (!isEditable())
        return;
    const QString all = text();
    const auto textAt = [&all](int at, qsizetype length) { return all.mid(at, length); };
    switch (rule.kind) {
    case InputRule::Kind::Block: {
        if (paragraphContentRange(rule.location).first != rule.location || textAt(rule.location, rule.typed.size()) != rule.typed)
            return;
        const ScratchpadBlockStyle style = styleAt(rule.location);
        if (style.kind().kind != Case::Paragraph && !isList(style.kind().kind))
            return;
        // Undo coalescing is broken before and after the change, so the conversion is a step apart
        // from the typing around it: one undo brings back the typed marker.
        breakUndoCoalescing();
        // The flag stays set until runAfterChange and updateTypingAttributes are done, so code
        // reached from either can tell a rule's own change from typing. The batch depth covers
        // just the raw edit and has to be back down before runAfterChange is called.
        isApplyingRule = true;
        ++m_batchDepth;
        QTextCursor c(document());
        c.beginEditBlock();
        c.setPosition(rule.location);
        c.setPosition(rule.location + int(rule.typed.size()), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // Removing the marker leaves the cursor at the start of the line without a selection, so
        // the format applies to that one block.
        c.setBlockFormat(blockFormatFor(style.with(rule.blockKind)));
        c.endEditBlock();
        --m_batchDepth;
        runAfterChange();
        updateTypingAttributes();
        isApplyingRule = false;
        // Undo names are stored by the number of undo steps, so the name can be set only once the
        // edit block has closed and its step exists.
        m_undoNames->set(document()->availableUndoSteps(), formattingAction());
        breakUndoCoalescing();
        return;
    }
    case InputRule::Kind::Rule: {
        const auto [start, end] = paragraphContentRange(rule.location);
        // The whole paragraph is compared, not just its beginning, because insertRule replaces
        // everything from start to end.
        if (start != rule.location || textAt(start, end - start) != rule.typed)
            return;
        insertRule(start, end);
        return;
    }
    case InputRule::Kind::Inline:
        applyInlineRule(rule);
        return;
    case InputRule::Kind::Link: {
        if (textAt(rule.location, rule.typed.size()) != rule.typed)
            return;
        isApplyingRule = true;
        insertLink(rule.content, rule.url, rule.location, rule.location + int(rule.typed.size()));
        isApplyingRule = false;
        // The caret now stands right behind the link and would pass the address on to the next
        // character typed. The anchor is taken out of the typing format so the link ends where it
        // was closed.
        QTextCharFormat typing = currentCharFormat();
        typing.setAnchor(false);
        typing.clearProperty(QTextFormat::AnchorHref);
        setCurrentCharFormat(typing);
        return;
    }
    }
}

// Replaces marker, content and marker by the content alone. For "**hi**" at 5 the range is 5 to
// 11, the content is read from 7 to 9, and "hi" ends up at 5 to 7.
void ScratchpadTextView::applyInlineRule(const InputRule &rule)
{
    const int markerLength = int(rule.marker.size());
    const int contentLength = int(rule.content.size());
    if (text().mid(rule.location, 2 * markerLength + contentLength) != rule.marker + rule.content + rule.marker)
        return;
    // The content is copied from the document as rich text rather than taken from rule.content, so
    // links and marks already inside it survive.
    ScratchpadRichText content = ScratchpadProjection::richText(*document(), rule.location + markerLength, rule.location + markerLength + contentLength);
    content.lines.first().style = styleAt(rule.location);
    for (ScratchpadRichText::Piece &piece : content.lines.first().pieces) {
        bool ok = false;
        const qint64 marks = piece.format.property(ScratchpadFormat::Marks).toLongLong(&ok);
        // The new marks are added to those each run has: a run with 2 inside "**" becomes 2 | 1 =
        // 3. A run without the property counts as 0.
        piece.format.setProperty(ScratchpadFormat::Marks, (ok ? marks : 0) | rule.marks);
    }
    const int caret = textCursor().position();
    breakUndoCoalescing();
    isApplyingRule = true;
    replaceRaw(rule.location, rule.location + 2 * markerLength + contentLength, content);
    runAfterChange();
    isApplyingRule = false;
    m_undoNames->set(document()->availableUndoSteps(), formattingAction());
    breakUndoCoalescing();
    QTextCursor c = textCursor();
    // Both markers stood before the caret, so it moves back by their combined length: from 11 to 7
    // in the example above.
    c.setPosition(std::max(rule.location, caret - 2 * markerLength));
    setTextCursor(c);
    const qint64 last = marksAt(rule.location + contentLength - 1);
    m_settingTypingFormat = true;
    // Typing goes on without the mark just applied but with the others the last character has: 3 &
    // ~1 leaves 2. This has to follow setTextCursor, because moving the cursor resets the format
    // for typing. The flag marks the format change as the view's own.
    setCurrentCharFormat(typingFormat(styleAt(rule.location), last & ~rule.marks));
    m_settingTypingFormat = false;
}

// --- links ---------------------------------------------------------------------------------------------

std::optional<QUrl> ScratchpadTextView::linkURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (QChar c : trimmed) {
        if (c.isSpace())
            return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return std::nullopt;
    return url;
}

bool ScratchpadTextView::openLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is checked here as well because a QUrl can reach this method without linkURL:
    // linkAtSelection builds one directly from the address stored in the text.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return false;
    return QDesktopServices::openUrl(url);
}

// Replaces from..to by text that carries the address. Without a url the text goes in unlinked, so
// passing a link's own range and text takes the link off. With neither text nor url the range is
// just deleted.
void ScratchpadTextView::insertLink(const QString &text, const std::optional<QUrl> &url, int from, int to)
{
    if (!isEditable())
        return;
    const ScratchpadBlockStyle style = styleAt(from);
    // Replaced text hands its first character's marks to the whole new text. A plain insertion, or
    // one at the end of the document, where there is no character to read, starts without marks.
    const qint64 marks = (to > from && from < textLength()) ? marksAt(from) : 0;
    QTextCharFormat format = typingFormat(style, marks);
    if (url) {
        format.setAnchor(true);
        format.setAnchorHref(url->toString(QUrl::FullyEncoded));
    }
    // A link without text would have nothing to show or click, so the encoded address stands in
    // for it.
    QString shown = text;
    if (shown.isEmpty() && url)
        shown = url->toString(QUrl::FullyEncoded);
    ScratchpadRichText inserted;
    inserted.lines.first().style = style;
    if (!shown.isEmpty())
        inserted.lines.first().pieces.append({shown, format});
    breakUndoCoalescing();
    replaceText(from, to, inserted, linkAction());
    breakUndoCoalescing();
    placeCaret(from + int(shown.size()));
    updateTypingAttributes();
}

// Returns the selection as it is, or, if its start lies in a link, the range, text and address of
// that whole link. The range is widened or narrowed to the link, so an edit based on the result
// covers all of it.
ScratchpadTextView::LinkSelection ScratchpadTextView::linkAtSelection() const
{
    const QTextCursor caret = textCursor();
    LinkSelection out{caret.selectionStart(), caret.selectionEnd(), caret.selectedText(), std::nullopt};
    if (textLength() == 0)
        return out;
    // A caret at the very end has no character after it, so the last one is used: with 10
    // characters, caret 10 looks at 9. Elsewhere a caret directly behind a link is not in it,
    // because the character after the caret decides.
    const int at = std::min(out.from, textLength() - 1);
    const QTextBlock block = document()->findBlock(at);
    QList<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments.append(it.fragment());
    for (qsizetype i = 0; i < fragments.size(); ++i) {
        const QTextFragment f = fragments[i];
        if (at < f.position() || at >= f.position() + f.length() || !f.charFormat().isAnchor())
            continue;
        // The link's whole extent: the neighbouring fragments with the same address, however
        // many runs its marks split it into.
        const QString href = f.charFormat().anchorHref();
        const auto sameLink = [&href](const QTextFragment &g) { return g.charFormat().isAnchor() && g.charFormat().anchorHref() == href; };
        qsizetype first = i;
        while (first > 0 && sameLink(fragments[first - 1]))
            --first;
        qsizetype last = i;
        while (last + 1 < fragments.size() && sameLink(fragments[last + 1]))
            ++last;
        const int start = fragments[first].position();
        const int end = fragments[last].position() + fragments[last].length();
        const QUrl url(href);
        const bool overlaps = out.from == out.to || (out.from < end && out.to > start);
        if (overlaps) {
            out.from = start;
            out.to = end;
            out.text = text().mid(start, end - start);
        }
        // An address QUrl cannot read gives no url, but the range still covers the link, so it can
        // be replaced.
        out.url = url.isValid() && !href.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
        break;
    }
    return out;
}

// --- attachments -------------------------------------------------------------------------------------

std::optional<int> ScratchpadTextView::attachmentPosition(const ScratchpadAttachment *attachment) const
{
    if (!attachment)
        return std::nullopt;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().objectType() == QTextFormat::NoObject)
                continue;
            if (scratchpadAttachment(f.charFormat()).get() == attachment)
                return f.position();
        }
    }
    return std::nullopt;
}

int ScratchpadTextView::countImages() const
{
    int count = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        // An image line begins with the object character, so lines that begin with anything else
        // are passed over without going through their fragments.
        if (document()->characterAt(b.position()) != QChar::ObjectReplacementCharacter)
            continue;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().objectType() == ScratchpadFormat::ImageObject)
                count += it.fragment().length();
        }
    }
    return count;
}

// Puts the attachment on a line of its own below the paragraph where the selection starts; the
// selected text is kept. An empty paragraph is used for the attachment itself, so no blank line is
// left above it.
void ScratchpadTextView::insertAttachment(const ScratchpadAttachmentPtr &attachment)
{
    if (!isEditable())
        return;
    const auto [start, end] = paragraphContentRange(textCursor().selectionStart());
    const ScratchpadBlockStyle style = styleAt(start);
    const ScratchpadBlockStyle attachmentStyle(Kind::attachment(), 0, style.owners());
    ScratchpadRichText inserted;
    inserted.lines.clear();
    if (end > start)
        inserted.lines.append({style, {}});
    inserted.lines.append({attachmentStyle, {{QString(QChar::ObjectReplacementCharacter), ScratchpadProjection::attachmentFormat(attachment)}}});
    inserted.lines.append({attachmentStyle, {}});
    // The caret goes to the line after the attachment. With "abc" at 0 to 3, the inserted text is
    // a line feed, the object character and another line feed, so the caret lands at 6; in an
    // empty paragraph at 0 it lands at 2.
    const int caret = end + int(inserted.length());
    breakUndoCoalescing();
    replaceText(end, end, inserted, insertAction(), [&](QTextCursor &c) {
        // The line after the attachment is plain, in the toggles the attachment is in.
        c.setPosition(std::min(caret, textLength()));
        c.setBlockFormat(blockFormatFor(ScratchpadBlockStyle(Kind::paragraph(), 0, style.owners())));
    });
    placeCaret(caret);
    breakUndoCoalescing();
    updateTypingAttributes();
}

void ScratchpadTextView::insertRule(int from, int to)
{
    if (!isEditable())
        return;
    breakUndoCoalescing();
    isApplyingRule = true;
    const ScratchpadBlockStyle style = styleAt(from);
    const ScratchpadBlockStyle ruleStyle(Kind::attachment(), 0, style.owners());
    ScratchpadRichText inserted;
    inserted.lines = {ScratchpadRichText::Line{ruleStyle, {{QString(QChar::ObjectReplacementCharacter),
                                                            ScratchpadProjection::attachmentFormat(ScratchpadAttachment::rule())}}},
                      ScratchpadRichText::Line{ruleStyle, {}}};
    // One object character and one line feed stand between from and the new line.
    const int caret = from + 2;
    replaceRaw(from, to, inserted, [&](QTextCursor &c) {
        // An empty last line after the rule is a plain line in the rule's toggles.
        const QTextBlock line = document()->findBlock(caret);
        // A length of 1 is a block with nothing but its separator, that is, an empty line.
        if (line.length() == 1 && !line.next().isValid()) {
            c.setPosition(caret);
            c.setBlockFormat(blockFormatFor(ScratchpadBlockStyle(Kind::paragraph(), 0, style.owners())));
        }
    });
    placeCaret(caret);
    runAfterChange();
    updateTypingAttributes();
    isApplyingRule = false;
    breakUndoCoalescing();
}

void ScratchpadTextView::removeAttachment(const ScratchpadAttachment *attachment)
{
    if (!isEditable())
        return;
    const std::optional<int> at = attachmentPosition(attachment);
    if (!at)
        return;
    const QTextBlock block = document()->findBlock(*at);
    int from = block.position();
    // A block's length counts its separator, and the last block has one that is not part of the
    // text, so the end is limited to the text length. For "ab", a line feed and an attachment, the
    // block starts at 3 with length 2, and 5 becomes 4.
    int to = std::min(block.position() + block.length(), textLength());
    if (!block.next().isValid() && from > 0)
        from -= 1; // the line feed before it goes too, so no empty line is left behind
    breakUndoCoalescing();
    ScratchpadRichText nothing;
    nothing.lines.first().style = styleAt(to);
    replaceText(from, to, nothing, deleteAction());
    breakUndoCoalescing();
    setFocus(Qt::OtherFocusReason);
    placeCaret(from);
}

void ScratchpadTextView::attachmentDidChange(const ScratchpadAttachment *attachment)
{
    if (!isEditable())
        return;
    if (const std::optional<int> at = attachmentPosition(attachment)) {
        // The attachment changes in place and the text stays the same, so the document has to be
        // told to lay out this one character again.
        document()->markContentsDirty(*at, 1);
        viewport()->update();
        queueAttachmentSync();
    }
    if (onContentChange)
        onContentChange(editSource);
}

void ScratchpadTextView::moveCaretAfterAttachment(const ScratchpadAttachment *attachment)
{
    const std::optional<int> at = attachmentPosition(attachment);
    if (!at)
        return;
    setFocus(Qt::OtherFocusReason);
    const QTextBlock block = document()->findBlock(*at);
    int caret = block.position() + block.length();
    // An attachment on the last line has no line after it for the caret, so an editable view adds
    // one. The caret position computed above is then the start of that new line.
    if (isEditable() && !block.next().isValid()) {
        const ScratchpadBlockStyle style = scratchpadBlockStyle(block.blockFormat());
        const ScratchpadBlockStyle plain(Kind::paragraph(), 0, style.owners());
        isApplyingRule = true;
        replaceRaw(textLength(), textLength(), newline(style), [&](QTextCursor &c) {
            c.movePosition(QTextCursor::End);
            // Splitting gives both lines the attachment's style; the new last line is made plain
            // here, in the same toggles.
            c.setBlockFormat(blockFormatFor(plain));
        });
        runAfterChange();
        isApplyingRule = false;
    }
    placeCaret(caret);
    updateTypingAttributes();
}

// Gets the caret off an attachment's line before text arrives. It returns true if it opened a
// plain line beside the attachment and false if no line was added. Positions after the caret shift
// when it does, so callers read the caret after this call, not before.
bool ScratchpadTextView::leaveAttachmentParagraph()
{
    const QTextCursor caret = textCursor();
    if (caret.hasSelection() || m_composing)
        return false;
    const int location = caret.position();
    const ScratchpadBlockStyle style = styleAt(location);
    if (style.kind().kind != Case::Attachment)
        return false;
    const auto [start, end] = paragraphContentRange(location);
    // An attachment line with nothing in it needs no second line; it is turned into a paragraph
    // where it stands.
    if (start == end) {
        convertToParagraph(location, location);
        return false;
    }
    const ScratchpadBlockStyle plain(Kind::paragraph(), 0, style.owners());
    ScratchpadRichText line = newline(plain);
    // With the caret before the attachment, the new plain line goes above it and the attachment
    // moves down by one; the caret stays at start, which is now the empty line.
    if (location == start) {
        line.lines.first().style = plain;
        line.lines.last().style = style;
        isApplyingRule = true;
        replaceRaw(start, start, line);
        runAfterChange();
        isApplyingRule = false;
        QTextCursor c = textCursor();
        c.setPosition(start);
        setTextCursor(c);
    } else {
        // With the caret behind the attachment, the line goes below it, and the caret moves past
        // the new line feed to end + 1.
        line.lines.first().style = style;
        isApplyingRule = true;
        replaceRaw(end, end, line);
        runAfterChange();
        isApplyingRule = false;
        QTextCursor c = textCursor();
        c.setPosition(end + 1);
        setTextCursor(c);
        resetToParagraph(end + 1, end + 1, style.owners());
    }
    updateTypingAttributes();
    return true;
}

// Handles Backspace at the start of the line below an attachment. Joining the lines would put text
// on the attachment's line, so a line with text is left alone and just the caret moves up. An
// empty line is removed. True means the key has been dealt with.
bool ScratchpadTextView::deleteBackwardAfterAttachment()
{
    const QTextCursor caret = textCursor();
    const int location = caret.position();
    if (caret.hasSelection() || location == 0 || paragraphContentRange(location).first != location)
        return false;
    const QTextBlock previous = document()->findBlock(location).previous();
    if (!previous.isValid() || scratchpadBlockStyle(previous.blockFormat()).kind().kind != Case::Attachment)
        return false;
    const auto [start, end] = paragraphContentRange(location);
    // The end of the attachment's line, before its separator: a block at 4 with length 2 gives 5,
    // while the line below starts at 6.
    const int afterAttachment = previous.position() + previous.length() - 1;
    if (end > start) {
        QTextCursor c = textCursor();
        c.setPosition(afterAttachment);
        setTextCursor(c);
        return true;
    }
    const ScratchpadBlockStyle attachmentStyle = scratchpadBlockStyle(previous.blockFormat());
    ScratchpadRichText nothing;
    nothing.lines.first().style = attachmentStyle;
    isApplyingRule = true;
    replaceRaw(location - 1, location, nothing);
    runAfterChange();
    isApplyingRule = false;
    placeCaret(afterAttachment);
    return true;
}

// --- keys ----------------------------------------------------------------------------------------------

bool ScratchpadTextView::rangeHasAllMarks(qint64 marks, int from, int to) const
{
    if (from == to) {
        const qint64 typing = typingMarks();
        if (!currentCharFormat().hasProperty(ScratchpadFormat::Marks))
            return marks == 0;
        return (typing & marks) == marks;
    }
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() <= from || f.position() >= to)
                continue;
            bool ok = false;
            const qint64 m = f.charFormat().property(ScratchpadFormat::Marks).toLongLong(&ok);
            if (((ok ? m : 0) & marks) != marks)
                return false;
        }
        // The line feed between paragraphs carries no marks and holds nothing back.
    }
    return true;
}

void ScratchpadTextView::toggleMarks(qint64 marks)
{
    if (!isEditable())
        return;
    QTextCursor caret = textCursor();
    if (caret.hasSelection()) {
        const int from = caret.selectionStart();
        const int to = caret.selectionEnd();
        // Marks come off just when the whole selection has them. A partly marked selection is
        // first marked throughout, and a second call then clears it.
        const bool all = rangeHasAllMarks(marks, from, to);
        struct Span {
            int from, to;
            QTextCharFormat format;
        };
        // The spans are collected before anything changes, because setting a format can split or
        // join fragments under the iterator.
        QList<Span> spans;
        for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Fragments can reach beyond the selection, so each is cut to it: a fragment from
                // 3 to 10 with a selection from 5 to 8 gives the span 5 to 8.
                const int a = std::max(f.position(), from);
                const int z = std::min(f.position() + f.length(), to);
                if (a >= z)
                    continue;
                QTextCharFormat format = f.charFormat();
                bool ok = false;
                const qint64 old = format.property(ScratchpadFormat::Marks).toLongLong(&ok);
                const qint64 next = all ? ((ok ? old : 0) & ~marks) : ((ok ? old : 0) | marks);
                // Marks are replaced, the rest of the run's format (links, attachments) kept.
                if (next)
                    format.setProperty(ScratchpadFormat::Marks, next);
                else
                    format.clearProperty(ScratchpadFormat::Marks);
                spans.append({a, z, format});
            }
        }
        breakUndoCoalescing();
        ++m_batchDepth;
        QTextCursor c(document());
        c.beginEditBlock();
        for (const Span &span : spans) {
            c.setPosition(span.from);
            c.setPosition(span.to, QTextCursor::KeepAnchor);
            c.setCharFormat(span.format);
        }
        c.endEditBlock();
        --m_batchDepth;
        runAfterChange();
        m_undoNames->set(document()->availableUndoSteps(), formattingAction());
        breakUndoCoalescing();
    } else {
        const qint64 current = typingMarks();
        // If any of the requested bits is missing, all are switched on; otherwise they are
        // switched off. With marks 1, a current 2 becomes 3, and 3 becomes 2 again.
        const qint64 next = (marks & ~current) ? (current | marks) : (current & ~marks);
        m_settingTypingFormat = true;
        setCurrentCharFormat(typingFormat(styleAtCaret(), next));
        m_settingTypingFormat = false;
    }
    if (onSelectionChange)
        onSelectionChange();
}

// Handles Return where the new line should differ from the one it was split from. False leaves the
// key to QTextEdit, as for plain paragraphs and for list items or quotes that hold text.
bool ScratchpadTextView::insertNewlineInBlock()
{
    const QTextCursor caret = textCursor();
    if (caret.hasSelection())
        return false;
    const int location = caret.position();
    const auto [start, end] = paragraphContentRange(location);
    const ScratchpadBlockStyle style = styleAt(location);
    const Case kind = style.kind().kind;
    // Return on an empty item leaves the list one level at a time: an item with indent 2 goes to
    // 1, then 0, and the third press makes it a paragraph. An empty quote becomes an unindented
    // paragraph at once.
    if ((isList(kind) || kind == Case::Quote) && start == end) {
        if (style.indent() < 1 || kind == Case::Quote)
            convertToUnindentedParagraph(location, location);
        else
            outdent(location, location);
        return true;
    }
    // Before an attachment the split is turned round: the plain line comes first and keeps the
    // caret, and the attachment moves down with its own style.
    if (location == start && kind == Case::Attachment) {
        breakUndoCoalescing();
        const ScratchpadBlockStyle plain = style.with(Kind::paragraph());
        ScratchpadRichText line = newline(plain);
        line.lines.last().style = style;
        replaceText(location, location, line);
        QTextCursor c = textCursor();
        c.setPosition(location);
        setTextCursor(c);
        updateTypingAttributes();
        return true;
    }
    ScratchpadBlockStyle next;
    switch (kind) {
    case Case::Heading:
    case Case::Attachment: next = style.with(Kind::paragraph()); break;
    // The item after a checked one starts unchecked.
    case Case::Check: next = style.with(Kind::check(false)); break;
    // A line after a toggle's title belongs to the section, so the toggle's id is added to the
    // owners the title already has.
    case Case::Toggle: next = ScratchpadBlockStyle(Kind::paragraph(), 0, style.owners() + QList<QUuid>{style.kind().id}); break;
    default: return false;
    }
    breakUndoCoalescing();
    ScratchpadRichText line = newline(style);
    line.lines.last().style = next;
    // The new line is the first one in the section: a closed section opens, in the same step,
    // so the line and what is typed into it show.
    const bool opens = kind == Case::Toggle && !style.kind().isOpen;
    // The split happens at or after the start of the title, so this position still lies in the
    // title's block once the line has been inserted.
    const int title = start;
    replaceText(location, location, line, {}, [&](QTextCursor &) {
        if (opens)
            QTextCursor(document()->findBlock(title)).setBlockFormat(blockFormatFor(style.with(Kind::toggle(style.kind().id, true))));
    });
    QTextCursor c = textCursor();
    c.setPosition(location + 1);
    setTextCursor(c);
    updateBlockStyles(location + 1, location + 1, [next](const ScratchpadBlockStyle &) { return next; });
    return true;
}

// Returns whether the key is used up. Toggles and attachments are not indented: Tab gives false
// there, so the caller types a tab, while Shift+Tab gives true and changes nothing.
bool ScratchpadTextView::indentForTab(int delta)
{
    const QTextCursor caret = textCursor();
    const Case kind = styleAt(caret.selectionStart()).kind().kind;
    if (kind != Case::Toggle && kind != Case::Attachment) {
        indent(caret.selectionStart(), caret.selectionEnd(), delta);
        return true;
    }
    return delta < 0;
}

// Backspace at the start of a line undoes its formatting before it joins lines. A bullet with
// indent 1 is outdented by the first press and made a paragraph by the second. An unindented plain
// line gives false, so the key goes on to the next handler.
bool ScratchpadTextView::deleteBackwardAtBlockStart()
{
    const QTextCursor caret = textCursor();
    const int location = caret.position();
    if (caret.hasSelection() || paragraphContentRange(location).first != location)
        return false;
    const ScratchpadBlockStyle style = styleAt(location);
    switch (style.kind().kind) {
    case Case::Paragraph:
    case Case::Attachment:
        if (style.indent() == 0)
            return false;
        outdent(location, location);
        return true;
    case Case::Toggle:
        convertToParagraph(location, location);
        return true;
    default:
        if (style.indent() == 0)
            convertToParagraph(location, location);
        else
            outdent(location, location);
        return true;
    }
}

void ScratchpadTextView::keyPressEvent(QKeyEvent *event)
{
    // Other modifiers, such as the one for the keypad, are dropped, so Enter on the keypad
    // compares as unmodified.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape) {
        // onEscape may decline by returning false, and the key then goes to QTextEdit.
        if (mods == Qt::NoModifier && onEscape && onEscape()) {
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Mark and undo shortcuts: exactly Ctrl, or Ctrl and Shift; consumed even when read-only.
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        const bool shift = mods & Qt::ShiftModifier;
        const int key = event->key();
        if (!shift && (key == Qt::Key_B || key == Qt::Key_I || key == Qt::Key_U)) {
            toggleMarks(key == Qt::Key_B ? ScratchpadMarks::Bold : key == Qt::Key_I ? ScratchpadMarks::Italic : ScratchpadMarks::Underline);
            event->accept();
            return;
        }
        if (shift && key == Qt::Key_C) {
            toggleMarks(ScratchpadMarks::Code);
            event->accept();
            return;
        }
        if (!shift && key == Qt::Key_F && onFind) {
            onFind();
            event->accept();
            return;
        }
        if (key == Qt::Key_Z) {
            shift ? redoStep() : undoStep();
            event->accept();
            return;
        }
        if (!shift && key == Qt::Key_C) {
            copySelection();
            event->accept();
            return;
        }
        if (!shift && key == Qt::Key_X) {
            cutSelection();
            event->accept();
            return;
        }
        if (!shift && key == Qt::Key_V) {
            if (isEditable())
                pasteFromClipboard();
            event->accept();
            return;
        }
        // Ctrl+Shift+V is the Linux desktops' own key for a paste without formatting (browsers,
        // office suites): it does what Ctrl+Alt+Shift+V does.
        if (shift && key == Qt::Key_V) {
            if (isEditable())
                pastePlainText(*clipboardMime());
            event->accept();
            return;
        }
    }
    // The desktop's other copy and cut keys (Ctrl+Insert, Shift+Delete, the Copy and Cut keys)
    // copy and cut the same way Ctrl+C and Ctrl+X do.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cutSelection();
        event->accept();
        return;
    }
    // The copy keys above work in a read-only view too. From here on the keys edit, so such a view
    // leaves them to QTextEdit, which still handles moving and selecting.
    if (!isEditable()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // Just the plain key asks insertNewlineInBlock. Shift+Return goes on to the line break
    // handling further down.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & ~Qt::ShiftModifier)) {
        if (mods == Qt::NoModifier && insertNewlineInBlock()) {
            event->accept();
            return;
        }
    }
    if (key == Qt::Key_Tab && mods == Qt::NoModifier) {
        if (!indentForTab(1)) {
            // The tab is typed text: beside an attachment it goes to a plain line of its own.
            leaveAttachmentParagraph();
            QTextEdit::keyPressEvent(event);
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        indentForTab(-1);
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        // The first handler that returns true ends the search, so the order counts. The attachment
        // above is considered before the line's own indent, and hidden lines matter just when the
        // line has no formatting left to undo. If all three decline, QTextEdit deletes as usual.
        if (deleteBackwardAfterAttachment() || deleteBackwardAtBlockStart() || stepOverHiddenLinesBackward()) {
            event->accept();
            return;
        }
    }
    // What is typed (a line break too, Shift+Return) never goes into an attachment's own line,
    // where it would be in no block: it goes to a plain line beside the attachment.
    const bool typesText = !event->text().isEmpty() && event->text().front().isPrint() && !(mods & (Qt::ControlModifier | Qt::MetaModifier));
    const bool breaksLine = (key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ShiftModifier;
    if (typesText || breaksLine)
        leaveAttachmentParagraph();
    // Read after leaveAttachmentParagraph, which may have moved the caret, so that the comparison
    // afterwards shows the direction in which this key moved it.
    const int previous = textCursor().position();
    QTextEdit::keyPressEvent(event);
    keepCaretOutOfHiddenLines(previous);
}

// The lines of a closed toggle are in the text but not on screen: the arrows step over them, so
// nothing is typed where it cannot be seen.
void ScratchpadTextView::keepCaretOutOfHiddenLines(int previous)
{
    QTextCursor c = textCursor();
    if (c.hasSelection() || c.block().isVisible())
        return; // a selection may hold the hidden lines, as Select All does
    // The two searches differ in where the caret lands: going down it is the start of the next
    // line that shows, going up the end of the previous one, before its separator.
    const auto after = [&c]() -> std::optional<int> {
        for (QTextBlock b = c.block(); b.isValid(); b = b.next()) {
            if (b.isVisible())
                return b.position();
        }
        return std::nullopt;
    };
    const auto before = [&c]() -> std::optional<int> {
        for (QTextBlock b = c.block(); b.isValid(); b = b.previous()) {
            if (b.isVisible())
                return b.position() + b.length() - 1;
        }
        return std::nullopt;
    };
    // The caret goes on in the direction it was moving. From 12 into a hidden line at 13, it lands
    // at the start of the next visible line below, or, if none follows, at the end of the one
    // above.
    const std::optional<int> target = c.position() >= previous ? (after() ? after() : before()) : (before() ? before() : after());
    if (!target)
        return;
    c.setPosition(*target);
    setTextCursor(c);
}

// Backspace at the start of a line under a closed toggle would join the line to a hidden one, and
// it would vanish into the closed section: the caret goes to the end of the line above that shows.
bool ScratchpadTextView::stepOverHiddenLinesBackward()
{
    const QTextCursor caret = textCursor();
    if (caret.hasSelection() || caret.position() != caret.block().position())
        return false;
    QTextBlock previous = caret.block().previous();
    // If the line above is on screen, joining the two hides nothing, so the ordinary Backspace may
    // run.
    if (!previous.isValid() || previous.isVisible())
        return false;
    // A closed section can have many hidden lines, so the search climbs until it meets one that
    // shows.
    while (previous.isValid() && !previous.isVisible())
        previous = previous.previous();
    if (!previous.isValid())
        return false;
    placeCaret(previous.position() + previous.length() - 1);
    return true;
}

void ScratchpadTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isEditable()) {
        event->ignore();
        return;
    }
    // Composed text, like typed text, goes to a plain line beside an attachment: the move is made
    // when the composition starts, so the pending text already shows where it will land.
    if ((!event->commitString().isEmpty() || !event->preeditString().isEmpty()) && event->replacementLength() == 0 && !m_composing)
        leaveAttachmentParagraph();
    // The text committed is typed text: a typing rule it completes applies; only what is still
    // being composed holds rules back.
    m_composing = !event->preeditString().isEmpty();
    // m_composing has to be up to date before this call: detectInputRule gives up while it is set,
    // so text committed here could not complete a rule if the old value were still in place.
    // leaveAttachmentParagraph also refuses while it is set, which is why that call comes first.
    QTextEdit::inputMethodEvent(event);
}

// --- inserting blocks and dictation ------------------------------------------------------------------

void ScratchpadTextView::insertBlocks(const ScratchpadBlocks &blocks, bool forceBlocks)
{
    if (!isEditable())
        return;
    leaveAttachmentParagraph();
    // The caret is read after leaveAttachmentParagraph because that call can add a line and move
    // it.
    const QTextCursor caret = textCursor();
    const int from = caret.selectionStart();
    const int to = caret.selectionEnd();
    if (blocks.empty())
        return;
    const auto [start, end] = paragraphContentRange(from);
    Q_UNUSED(end);
    const ScratchpadBlockStyle anchor = styleAt(from);
    if (blocks.size() == 1 && blocks.front().kind == ScratchpadBlock::Kind::Paragraph && !forceBlocks) {
        const ScratchpadRichText inserted = ScratchpadProjection::inlineText(blocks.front().content.runs, anchor);
        breakUndoCoalescing();
        replaceText(from, to, inserted, pasteAction());
        QTextCursor c = textCursor();
        c.setPosition(std::min(from + int(inserted.length()), textLength()));
        setTextCursor(c);
        breakUndoCoalescing();
        return;
    }
    ScratchpadBlockStyle last;
    ScratchpadRichText inserted = ScratchpadProjection::richText(blocks, &last);
    // The owners of the insertion point go in front of each block's own, so the lines belong to
    // the toggles around the caret while toggles among the blocks keep their nesting.
    inserted.mapStyles([&anchor](const ScratchpadBlockStyle &s) { return s.with(std::nullopt, std::nullopt, anchor.owners() + s.owners()); });
    // Text before the caret keeps its line: an empty first line in its style makes the blocks
    // start below it. Two blocks X and Y inserted in the middle of "abcd" give the lines "ab", X,
    // Y and "cd".
    if (start < from)
        inserted.lines.prepend({anchor, {}});
    const bool textFollows = to < textLength() && document()->characterAt(to) != QChar::ParagraphSeparator;
    // The rest of the line gets a line of its own with the style it had, instead of being joined
    // to the last block. The caret then ends up in front of that text.
    if (textFollows)
        inserted.lines.append({styleAt(to), {}});
    breakUndoCoalescing();
    replaceText(from, to, inserted, pasteAction());
    placeCaret(from + int(inserted.length()));
    breakUndoCoalescing();
    updateTypingAttributes();
}

bool ScratchpadTextView::insertDictatedText(const QString &dictated)
{
    if (!isEditable() || dictated.isEmpty())
        return false;
    // Like typing, dictation beside an image, rule or table goes to a plain line of its own: the
    // attachment's line holds nothing else, and text in it would not be saved.
    leaveAttachmentParagraph();
    const QTextCursor caret = textCursor();
    const int from = caret.selectionStart();
    const int to = caret.selectionEnd();
    breakUndoCoalescing();
    // attachmentDidChange and the like pass editSource on to onContentChange, so it has to be set
    // before the text changes and put back to typed afterwards; an early return added in between
    // would leave later typing marked as dictated.
    editSource = ScratchpadEditSource::dictated();
    ScratchpadBlocks blocks;
    if (ScratchpadProjection::looksLikeMarkdown(dictated)) {
        QString folded = dictated;
        // Windows line ends are reduced to line feeds before the split; otherwise each Markdown
        // line would end in a carriage return.
        folded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        blocks = ScratchpadDocument::normalize(ScratchpadMarkdownReader::rawBlocks(folded.split(QLatin1Char('\n'))));
    } else {
        blocks = ScratchpadProjection::plainBlocks(dictated);
    }
    // Several blocks are inserted as lines of their own. With one block or none, the dictated
    // string itself goes in at the caret, in the style of the current line, under the dictation's
    // undo name.
    if (blocks.size() > 1) {
        insertBlocks(blocks, false);
    } else {
        const ScratchpadBlockStyle anchor = styleAt(from);
        ScratchpadRichText inserted;
        inserted.lines.first().style = anchor;
        inserted.lines.first().pieces.append({dictated, QTextCharFormat()});
        replaceText(from, to, inserted, dictationAction());
        QTextCursor c = textCursor();
        c.setPosition(std::min(from + int(dictated.size()), textLength()));
        setTextCursor(c);
    }
    editSource = ScratchpadEditSource::typed();
    breakUndoCoalescing();
    return true;
}

} // namespace qh
