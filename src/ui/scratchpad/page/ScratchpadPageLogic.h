#pragma once

#include "scratchpad/notes/ScratchpadNote.h"
#include "scratchpad/notes/ScratchpadShortcut.h"

#include <QList>
#include <QPointF>
#include <QUuid>

#include <optional>

namespace qh {

// What the Scratchpad page works out from plain values: the notes a search lists, the keyboard
// cursor's moves, the column's width, and the banner's painted notes and grain. Pure.
struct ScratchpadPageLogic {
    // The notes whose text (not title) holds every word of the query, folded for case, accents and
    // width, in the library's order; all notes for a query without words.
    static QList<ScratchpadNote> filteredNotes(const QList<ScratchpadNote> &notes, const QString &query);
    // The cursor moved by +1 or -1 among `ids`, without wrapping; from outside the list, +1 goes to
    // the first and -1 to the last. Unchanged for an empty list.
    static std::optional<QUuid> movedCursor(const QList<QUuid> &ids, const std::optional<QUuid> &cursor, int step);
    // The column of cards: the larger of half the page and 800, inside 40 on each side.
    static qreal columnWidth(qreal pageWidth);
    static bool showsScrollToTop(qreal offset) { return offset > 320; }

    // A card's preview: up to three blocks with text (a table's first row as one paragraph, a
    // toggle's title and then its children), and the lines each may take (3; 2, 1; 1, 1, 1).
    static ScratchpadBlocks previewBlocks(const ScratchpadBlocks &document);
    static QList<int> previewLineLimits(int entries);
    // A row's plain text: an ordered item's number, a bullet, line separators as spaces.
    static QString previewText(const ScratchpadBlock &block);
    // The stretches of that text its runs strike through or underline (the number and the bullet
    // carry no marks); adjacent runs with the same lines join.
    struct PreviewMark {
        qsizetype start = 0;
        qsizetype length = 0;
        bool strike = false;
        bool underline = false;
        bool operator==(const PreviewMark &) const = default;
    };
    static QList<PreviewMark> previewMarks(const ScratchpadBlock &block);
    // "Untitled" for an empty title; any other title verbatim.
    static QString cardTitle(const ScratchpadNote &note);

    // The shortcut pill's keycaps: each modifier on its own (Ctrl, Alt, Shift, Super, in that
    // order), then the key; none without an active shortcut.
    static QStringList keycapLabels(const std::optional<ScratchpadShortcut> &shortcut);
    // What the pill says to assistive technology.
    static QString pillAccessibleName(bool hasActive, bool unavailable);

    static constexpr quint64 bannerArtSeed = 6060668;
    struct BannerNote {
        qreal size = 0;
        qreal x = 0; // fractions of the banner's width and height
        qreal y = 0;
        qreal angle = 0; // degrees
        qreal shade = 0;
        bool operator==(const BannerNote &) const = default;
    };
    struct Grain {
        qreal x = 0; // fractions
        qreal y = 0;
        bool dark = false;
    };
    // The sixteen notes, then the grain of a `width` × `height` banner (⌊W·H/60⌋ points).
    static QList<BannerNote> bannerNotes();
    static QList<Grain> bannerGrain(qreal width, qreal height);
};

} // namespace qh
