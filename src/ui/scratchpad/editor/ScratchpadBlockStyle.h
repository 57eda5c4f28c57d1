#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"

#include <QList>
#include <QMetaType>
#include <QTextFormat>
#include <QUuid>

#include <optional>

namespace qh {

// What kind of block an editor paragraph is, how deep it is indented and which toggles enclose
// it. Stored on each paragraph's block format; an immutable value, compared by kind, indent and
// owners. Main thread.
class ScratchpadBlockStyle {
public:
    struct Kind {
        enum class Case { Paragraph, Heading, Bullet, Ordered, Check, Quote, Toggle, Attachment };
        Case kind = Case::Paragraph;
        qint64 level = 1;   // heading
        qint64 start = 1;   // ordered
        bool checked = false; // check
        QUuid id;           // toggle
        bool isOpen = false; // toggle

        static Kind paragraph() { return {}; }
        static Kind heading(qint64 level) { Kind k; k.kind = Case::Heading; k.level = level; return k; }
        static Kind bullet() { Kind k; k.kind = Case::Bullet; return k; }
        static Kind ordered(qint64 start) { Kind k; k.kind = Case::Ordered; k.start = start; return k; }
        static Kind check(bool checked) { Kind k; k.kind = Case::Check; k.checked = checked; return k; }
        static Kind quote() { Kind k; k.kind = Case::Quote; return k; }
        static Kind toggle(QUuid id, bool isOpen) { Kind k; k.kind = Case::Toggle; k.id = id; k.isOpen = isOpen; return k; }
        static Kind attachment() { Kind k; k.kind = Case::Attachment; return k; }
        bool operator==(const Kind &other) const;
    };

    ScratchpadBlockStyle() = default; // the shared default: a plain paragraph at top level
    ScratchpadBlockStyle(Kind kind, qint64 indent, QList<QUuid> owners = {});

    const Kind &kind() const { return m_kind; }
    qint64 indent() const { return m_indent; }
    const QList<QUuid> &owners() const { return m_owners; }

    // A copy with the given fields replaced; the indent is clamped again.
    ScratchpadBlockStyle with(std::optional<Kind> kind = std::nullopt, std::optional<qint64> indent = std::nullopt,
                              std::optional<QList<QUuid>> owners = std::nullopt) const;

    static const ScratchpadBlockStyle &defaultStyle();

    bool operator==(const ScratchpadBlockStyle &other) const
    {
        return m_kind == other.m_kind && m_indent == other.m_indent && m_owners == other.m_owners;
    }

private:
    Kind m_kind;
    qint64 m_indent = 0;
    QList<QUuid> m_owners;
};

size_t qHash(const ScratchpadBlockStyle::Kind &kind, size_t seed = 0);
size_t qHash(const ScratchpadBlockStyle &style, size_t seed = 0);

// Where the editor keeps its vocabulary on the text document's formats.
namespace ScratchpadFormat {
// On a paragraph's block format: its ScratchpadBlockStyle.
inline constexpr int BlockStyle = QTextFormat::UserProperty + 1;
// On a paragraph's block format: the number shown in front of an ordered-list item.
inline constexpr int Ordinal = QTextFormat::UserProperty + 2;
// On characters: the inline marks (absent means none).
inline constexpr int Marks = QTextFormat::UserProperty + 3;
// On an attachment character: its ScratchpadAttachment (a shared pointer).
inline constexpr int Attachment = QTextFormat::UserProperty + 4;
// Object types of attachment characters (U+FFFC).
inline constexpr int RuleObject = QTextFormat::UserObject + 1;
inline constexpr int ImageObject = QTextFormat::UserObject + 2;
inline constexpr int TableObject = QTextFormat::UserObject + 3;
} // namespace ScratchpadFormat

// The block style of a block format; the default when it carries none.
ScratchpadBlockStyle scratchpadBlockStyle(const QTextBlockFormat &format);
void setScratchpadBlockStyle(QTextBlockFormat &format, const ScratchpadBlockStyle &style);

} // namespace qh

Q_DECLARE_METATYPE(qh::ScratchpadBlockStyle)
Q_DECLARE_METATYPE(qh::ScratchpadImageRef)
Q_DECLARE_METATYPE(qh::ScratchpadTable)
