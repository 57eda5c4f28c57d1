#include "ui/scratchpad/editor/ScratchpadBlockStyle.h"

#include <QHashFunctions>

#include <algorithm>

namespace qh {

bool ScratchpadBlockStyle::Kind::operator==(const Kind &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Case::Heading: return level == other.level;
    case Case::Ordered: return start == other.start;
    case Case::Check: return checked == other.checked;
    case Case::Toggle: return id == other.id && isOpen == other.isOpen;
    case Case::Paragraph:
    case Case::Bullet:
    case Case::Quote:
    case Case::Attachment:
        return true;
    }
    return true;
}

ScratchpadBlockStyle::ScratchpadBlockStyle(Kind kind, qint64 indent, QList<QUuid> owners)
    : m_kind(kind)
    , m_indent(std::clamp<qint64>(indent, 0, 3))
    , m_owners(std::move(owners))
{
}

ScratchpadBlockStyle ScratchpadBlockStyle::with(std::optional<Kind> kind, std::optional<qint64> indent,
                                                std::optional<QList<QUuid>> owners) const
{
    return ScratchpadBlockStyle(kind.value_or(m_kind), indent.value_or(m_indent), owners.value_or(m_owners));
}

const ScratchpadBlockStyle &ScratchpadBlockStyle::defaultStyle()
{
    static const ScratchpadBlockStyle style;
    return style;
}

size_t qHash(const ScratchpadBlockStyle::Kind &kind, size_t seed)
{
    using Case = ScratchpadBlockStyle::Kind::Case;
    switch (kind.kind) {
    case Case::Paragraph: return qHashMulti(seed, 0);
    case Case::Heading: return qHashMulti(seed, 1, kind.level);
    case Case::Bullet: return qHashMulti(seed, 2);
    case Case::Ordered: return qHashMulti(seed, 3, kind.start);
    case Case::Check: return qHashMulti(seed, 4, kind.checked);
    case Case::Quote: return qHashMulti(seed, 5);
    case Case::Toggle: return qHashMulti(seed, 6, kind.id, kind.isOpen);
    case Case::Attachment: return qHashMulti(seed, 7);
    }
    return seed;
}

size_t qHash(const ScratchpadBlockStyle &style, size_t seed)
{
    size_t h = qHashMulti(seed, style.kind(), style.indent(), style.owners().size());
    for (const QUuid &owner : style.owners())
        h = qHashMulti(h, owner);
    return h;
}

ScratchpadBlockStyle scratchpadBlockStyle(const QTextBlockFormat &format)
{
    const QVariant value = format.property(ScratchpadFormat::BlockStyle);
    if (!value.canConvert<ScratchpadBlockStyle>() || value.metaType() != QMetaType::fromType<ScratchpadBlockStyle>())
        return ScratchpadBlockStyle::defaultStyle();
    return value.value<ScratchpadBlockStyle>();
}

void setScratchpadBlockStyle(QTextBlockFormat &format, const ScratchpadBlockStyle &style)
{
    format.setProperty(ScratchpadFormat::BlockStyle, QVariant::fromValue(style));
}

} // namespace qh
