/*
 * Turns plain notes, blocks and numbers into what the page, its cards, the shortcut pill and the
 * banner show, without touching a widget. A search matches the query's words against each note's
 * folded text. For a card, previewBlocks picks the blocks, then previewText and previewMarks turn
 * one block into text and ranges over it; those two must agree on lengths, since mark positions
 * are counted back from the end of the text. The banner's two functions restart the same seeded
 * generator, and the grain skips the numbers the notes used.
 */
#include "ui/scratchpad/page/ScratchpadPageLogic.h"

#include "scratchpad/notes/ScratchpadSearch.h"
#include "core/TextFolding.h"
#include "ui/design/controls/QHConfettiPhysics.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace qh {

namespace {

// The search folding of `text`, the same as foldedForSearch: ASCII lowers in place, and since the
// folding goes code point by code point, each other code point's folding is worked out once and
// kept (a note's text repeats the few accented letters it has on every keystroke).
QString folded(const QString &text)
{
    // Each thread has a table of its own, so no lock is needed; entries are never dropped, one for
    // each distinct non-ASCII code point met.
    static thread_local QHash<char32_t, QString> others;
    QString out;
    out.resize(text.size());
    QChar *to = out.data();
    qsizetype length = 0;
    const QChar *from = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = from[i].unicode();
        if (u < 0x80) {
            to[length++] = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
            continue;
        }
        qsizetype units = 1;
        char32_t c = u;
        // A surrogate pair is folded as one code point; an unpaired half is looked up by its own
        // value.
        if (QChar::isHighSurrogate(u) && i + 1 < size && from[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(u, from[i + 1].unicode());
            units = 2;
        }
        auto it = others.constFind(c);
        if (it == others.constEnd())
            it = others.insert(c, foldedForSearch(QStringView(from + i, units)));
        // The loop adds one itself, so a pair advances by one more here and a single unit by none.
        i += units - 1;
        if (length + it->size() > out.size()) {
            // The sharp s folds to two letters: room for the rest at worst twice over.
            out.resize(length + it->size() + 2 * (size - i));
            to = out.data();
        }
        for (QChar f : *it)
            to[length++] = f;
    }
    out.truncate(length);
    return out;
}

} // namespace

QList<ScratchpadNote> ScratchpadPageLogic::filteredNotes(const QList<ScratchpadNote> &notes, const QString &query)
{
    // The words must come back folded the same way as the text, because contains() below tells
    // case and accents apart.
    const QStringList terms = scratchpadQueryWords(query);
    if (terms.isEmpty())
        return notes;
    QList<ScratchpadNote> kept;
    for (const ScratchpadNote &note : notes) {
        const QString text = folded(note.document.plainText(false));
        // A word may match inside a longer one, and word order does not count: "oil mi" keeps a
        // note holding "milk" and "olive oil".
        if (std::all_of(terms.begin(), terms.end(), [&text](const QString &term) { return text.contains(term); }))
            kept.append(note);
    }
    return kept;
}

std::optional<QUuid> ScratchpadPageLogic::movedCursor(const QList<QUuid> &ids, const std::optional<QUuid> &cursor, int step)
{
    if (ids.isEmpty())
        return cursor;
    // A cursor whose note is no longer listed gives -1, just as no cursor does, and starts again
    // from an end of the list.
    const qsizetype at = cursor ? ids.indexOf(*cursor) : -1;
    if (at < 0)
        return step > 0 ? ids.first() : ids.last();
    // With three ids and the cursor on the last, +1 gives clamp(3, 0, 2) = 2, so the cursor stays
    // put.
    return ids.at(std::clamp<qsizetype>(at + step, 0, ids.size() - 1));
}

namespace {

bool hasText(const ScratchpadInline &content)
{
    // Spaces count as text; only runs that are all empty make a block textless.
    return std::any_of(content.runs.begin(), content.runs.end(), [](const ScratchpadRun &run) { return !run.text.isEmpty(); });
}

// Appends to `into` in document order, depth first. The limit covers the whole list, nested
// children included, and holds because at most one entry is added between two checks of the size.
void collectPreview(const ScratchpadBlocks &blocks, ScratchpadBlocks &into, int limit)
{
    using Kind = ScratchpadBlock::Kind;
    for (const ScratchpadBlock &block : blocks) {
        if (into.size() >= size_t(limit))
            return;
        switch (block.kind) {
        case Kind::Paragraph:
        case Kind::Heading:
        case Kind::ListItem:
        case Kind::Quote:
            if (hasText(block.content))
                into.push_back(block);
            break;
        case Kind::Table: {
            if (block.table.rows.isEmpty())
                break;
            QStringList cells;
            // Each cell goes through a document of its own to become plain text, so the row ends
            // up as one run without the cells' marks.
            for (const ScratchpadInline &cell : block.table.rows.first())
                cells.append(ScratchpadDocument{{ScratchpadBlock::paragraph(cell)}}.plainText(false));
            const QString joined = cells.join(QStringLiteral(" · "));
            if (!joined.isEmpty())
                into.push_back(ScratchpadBlock::paragraph(ScratchpadInline{{ScratchpadRun(joined)}}));
            break;
        }
        case Kind::Toggle:
            // The title becomes a paragraph but keeps its runs and their marks. A toggle with an
            // empty title still offers its children.
            if (hasText(block.content))
                into.push_back(ScratchpadBlock::paragraph(block.content));
            collectPreview(block.children, into, limit);
            break;
        case Kind::Image:
        case Kind::Rule:
            break;
        }
    }
}

} // namespace

ScratchpadBlocks ScratchpadPageLogic::previewBlocks(const ScratchpadBlocks &document)
{
    ScratchpadBlocks entries;
    collectPreview(document, entries, 3);
    return entries;
}

// One limit per entry; for one to three entries the limits add up to three lines.
QList<int> ScratchpadPageLogic::previewLineLimits(int entries)
{
    switch (entries) {
    case 0: return {};
    case 1: return {3};
    case 2: return {2, 1};
    default: return QList<int>(entries, 1);
    }
}

QString ScratchpadPageLogic::previewText(const ScratchpadBlock &block)
{
    QString text;
    // One character replaces one character, so the length stays that of the run; previewMarks
    // depends on this.
    for (const ScratchpadRun &run : block.content.runs)
        text += QString(run.text).replace(kScratchpadLineSeparator, u' ');
    if (block.kind == ScratchpadBlock::Kind::ListItem) {
        if (block.list.kind == ScratchpadListKind::Kind::Ordered)
            return QString::number(block.list.start) + QStringLiteral(".  ") + text;
        if (block.list.kind == ScratchpadListKind::Kind::Bullet)
            return QStringLiteral("•  ") + text;
    }
    return text;
}

QList<ScratchpadPageLogic::PreviewMark> ScratchpadPageLogic::previewMarks(const ScratchpadBlock &block)
{
    // What remains after taking off the runs is the length of the prefix. "2.  Send the invites"
    // has 20 characters and its run 16, so the marks count from 4.
    qsizetype at = previewText(block).size();
    for (const ScratchpadRun &run : block.content.runs)
        at -= run.text.size();
    QList<PreviewMark> marks;
    for (const ScratchpadRun &run : block.content.runs) {
        const bool strike = bool(run.marks & ScratchpadMarks::Strikethrough);
        const bool underline = bool(run.marks & ScratchpadMarks::Underline);
        if ((strike || underline) && !run.text.isEmpty()) {
            // Runs may differ in other marks, such as bold, and still share one line. With marks
            // {4, 2} and a run of two more characters at 6 with the same lines, the mark grows to
            // {4, 4}.
            if (!marks.isEmpty() && marks.last().start + marks.last().length == at && marks.last().strike == strike
                && marks.last().underline == underline)
                marks.last().length += run.text.size();
            else
                marks.append({at, run.text.size(), strike, underline});
        }
        // Unmarked runs advance the position too, which keeps later marks in place and stops marks
        // from joining across them.
        at += run.text.size();
    }
    return marks;
}

QString ScratchpadPageLogic::cardTitle(const ScratchpadNote &note)
{
    return note.title.isEmpty() ? QCoreApplication::translate("ScratchpadNoteCard", "Untitled") : note.title;
}

QStringList ScratchpadPageLogic::keycapLabels(const std::optional<ScratchpadShortcut> &shortcut)
{
    if (!shortcut)
        return {};
    QStringList labels;
    // These names are both the labels and the measure for skipping the modifiers in description()
    // below, so their spelling and order must match what it writes.
    const struct {
        quint32 bit;
        const char *name;
    } modifiers[] = {{ScratchpadShortcut::Ctrl, "Ctrl"}, {ScratchpadShortcut::Alt, "Alt"}, {ScratchpadShortcut::Shift, "Shift"},
                     {ScratchpadShortcut::Super, "Super"}};
    for (const auto &modifier : modifiers) {
        if (shortcut->mask & modifier.bit)
            labels.append(QLatin1String(modifier.name));
    }
    // The key is what the description holds after its modifiers (itself possibly "+").
    const QString description = shortcut->description();
    // One more for each "+" after a modifier: "Ctrl+Shift++" skips 5 + 6 = 11 characters and
    // leaves "+", which splitting at "+" would lose.
    qsizetype at = 0;
    for (const QString &modifier : std::as_const(labels))
        at += modifier.size() + 1;
    const QString key = description.mid(at);
    if (!key.isEmpty())
        labels.append(key);
    return labels;
}

QString ScratchpadPageLogic::pillAccessibleName(bool hasActive, bool unavailable)
{
    // Checked first, so an unavailable shortcut is announced even when one is active.
    if (unavailable)
        return QCoreApplication::translate("ScratchpadShortcutPill", "Shortcut unavailable");
    if (!hasActive)
        return QCoreApplication::translate("ScratchpadShortcutPill", "Click to enable shortcut");
    return QCoreApplication::translate("ScratchpadShortcutPill", "Scratchpad shortcut");
}

qreal ScratchpadPageLogic::columnWidth(qreal pageWidth)
{
    // A page of 2000 gives 1000, one of 1000 gives 800, and one of 860 gives 780, where the
    // margins win. Below 80 the outer max keeps the width from going negative.
    return std::max<qreal>(0, std::min(std::max(pageWidth / 2, qreal(800)), pageWidth - 80));
}

QList<ScratchpadPageLogic::BannerNote> ScratchpadPageLogic::bannerNotes()
{
    // A new generator on each call gives the same notes every time. Each note takes five numbers
    // in this order; reordering the draws changes the picture, and another count also changes what
    // bannerGrain must skip.
    SplitMix64 rng(bannerArtSeed);
    QList<BannerNote> notes;
    for (int i = 0; i < 16; ++i) {
        BannerNote n;
        n.size = 70 + qreal(rng.next() % 70);
        n.x = qreal(rng.next() % 1000) / 1000;
        n.y = qreal(rng.next() % 1000) / 1000;
        // Made signed before subtracting, so the angle runs from -12 to 11 instead of wrapping
        // around.
        n.angle = qreal(qint64(rng.next() % 24) - 12);
        n.shade = qreal(rng.next() % 100) / 100;
        notes.append(n);
    }
    return notes;
}

QList<ScratchpadPageLogic::Grain> ScratchpadPageLogic::bannerGrain(qreal width, qreal height)
{
    // The skip below is 16 notes times 5 numbers, 80 in all, and has to follow any change in
    // bannerNotes.
    SplitMix64 rng(bannerArtSeed);
    // The grain continues where the notes left the generator.
    for (int i = 0; i < 80; ++i)
        rng.next();
    // A banner of 600 × 200 gets 2000 points. A larger one starts with the same fractions and adds
    // more after them.
    const qint64 count = qint64(width * height / 60);
    QList<Grain> grain;
    grain.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        Grain g;
        g.x = qreal(rng.next() % 10000) / 10000;
        g.y = qreal(rng.next() % 10000) / 10000;
        g.dark = rng.next() % 2 == 1;
        grain.append(g);
    }
    return grain;
}

} // namespace qh
