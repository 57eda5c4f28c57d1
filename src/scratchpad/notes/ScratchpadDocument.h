#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// The block document of a scratchpad note: the single in-memory and stored form of note content.
// Plain values: copied and compared freely on any thread; constructors check nothing (the
// canonical shape is the job of ScratchpadDocument::normalize()).
namespace qh {

// Inline formatting bits. A raw value read from a file is carried exactly, unknown bits included.
namespace ScratchpadMarks {
inline constexpr qint64 Bold = 1;
inline constexpr qint64 Italic = 2;
inline constexpr qint64 Underline = 4;
inline constexpr qint64 Strikethrough = 8;
inline constexpr qint64 Code = 16;
} // namespace ScratchpadMarks

// Inside a block a line break is this character, never a line feed.
inline constexpr QChar kScratchpadLineSeparator = QChar(0x2028);

struct ScratchpadRun {
    QString text;
    qint64 marks = 0;
    std::optional<QUrl> link;

    ScratchpadRun() = default;
    ScratchpadRun(QString text, qint64 marks = 0, std::optional<QUrl> link = std::nullopt)
        : text(std::move(text)), marks(marks), link(std::move(link)) {}

    // Texts compare under canonical equivalence.
    bool operator==(const ScratchpadRun &other) const;
    bool sameStyle(const ScratchpadRun &other) const { return marks == other.marks && link == other.link; }

    // Empty runs dropped, neighbours with equal marks and link joined.
    static QList<ScratchpadRun> coalesced(const QList<ScratchpadRun> &runs);
};

struct ScratchpadInline {
    QList<ScratchpadRun> runs;

    bool operator==(const ScratchpadInline &) const = default;
    QString text() const;
    bool isEmpty() const;

    // The inline step of normalisation.
    static QList<ScratchpadRun> normalize(const QList<ScratchpadRun> &runs);
};

struct ScratchpadListKind {
    enum class Kind { Bullet, Ordered, Check };
    Kind kind = Kind::Bullet;
    qint64 start = 1;  // ordered only
    bool done = false; // check only

    static ScratchpadListKind bullet() { return {}; }
    static ScratchpadListKind ordered(qint64 start) { return {Kind::Ordered, start, false}; }
    static ScratchpadListKind check(bool done) { return {Kind::Check, 1, done}; }
    bool operator==(const ScratchpadListKind &other) const;
};

struct ScratchpadTable {
    QList<QList<ScratchpadInline>> rows;
    bool operator==(const ScratchpadTable &) const = default;
};

struct ScratchpadImageRef {
    QUuid id;
    double width = 0;
    double height = 0;
    bool operator==(const ScratchpadImageRef &) const = default;
};
size_t qHash(const ScratchpadImageRef &ref, size_t seed = 0);

struct ScratchpadBlock;
using ScratchpadBlocks = std::vector<ScratchpadBlock>;

struct ScratchpadBlock {
    // Declaration order is the order of the stored case keys.
    enum class Kind { Paragraph, Heading, ListItem, Quote, Rule, Image, Table, Toggle };

    Kind kind = Kind::Paragraph;
    ScratchpadInline content; // paragraph, heading, list item and quote text; a toggle's title
    qint64 indent = 0;        // paragraph, heading, list item, quote
    qint64 level = 1;         // heading
    ScratchpadListKind list;  // list item
    ScratchpadImageRef image; // image
    ScratchpadTable table;    // table
    bool isOpen = false;      // toggle
    ScratchpadBlocks children; // toggle

    static ScratchpadBlock paragraph(ScratchpadInline content, qint64 indent = 0);
    static ScratchpadBlock heading(qint64 level, ScratchpadInline content, qint64 indent = 0);
    static ScratchpadBlock listItem(ScratchpadListKind list, ScratchpadInline content, qint64 indent = 0);
    static ScratchpadBlock quote(ScratchpadInline content, qint64 indent = 0);
    static ScratchpadBlock rule();
    static ScratchpadBlock imageBlock(ScratchpadImageRef image);
    static ScratchpadBlock tableBlock(ScratchpadTable table);
    static ScratchpadBlock toggle(ScratchpadInline title, bool isOpen, ScratchpadBlocks children);

    // Only the fields of the block's own case take part.
    bool operator==(const ScratchpadBlock &other) const;
    bool hasInline() const
    {
        return kind == Kind::Paragraph || kind == Kind::Heading || kind == Kind::ListItem || kind == Kind::Quote;
    }
};

struct ScratchpadDocument {
    ScratchpadBlocks blocks;

    bool operator==(const ScratchpadDocument &) const = default;

    // One empty paragraph: what a note holds when it has nothing.
    static const ScratchpadDocument &empty();
    // True when every block is a paragraph whose runs hold no text.
    bool isEmpty() const;
    static bool isEmpty(const ScratchpadBlocks &blocks);
    // Toggles followed at once by their flattened children, depth first.
    static ScratchpadBlocks flattened(const ScratchpadBlocks &blocks);
    QList<ScratchpadImageRef> imageRefs() const;
    static QList<ScratchpadImageRef> imageRefs(const ScratchpadBlocks &blocks);

    // The canonical shape: indents 0-3, list numbering per level, headings 1-6, line separators
    // in runs of their own without marks, trimmed inlines, rectangular tables, clamped images,
    // at least one block. Pure; never fails.
    static ScratchpadBlocks normalize(const ScratchpadBlocks &blocks);

    // Plain text for lists, search and titles (one line per block; "imgN" for images when asked).
    QString plainText(bool imagePlaceholders) const;
    // The first three words, or nothing for a short text without images.
    QString derivedTitle() const;
};

} // namespace qh
