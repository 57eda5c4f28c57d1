#include "ai/contracts/EnhancementTypes.h"

#include "core/Graphemes.h"

namespace qh {

QString contractRawValue(EnhancementContract contract)
{
    switch (contract) {
    case EnhancementContract::V4: return QStringLiteral("v4");
    case EnhancementContract::V5: return QStringLiteral("v5");
    case EnhancementContract::V6: return QStringLiteral("v6");
    }
    return QStringLiteral("v4");
}

QString writingStyleRawValue(WritingStyle style)
{
    switch (style) {
    case WritingStyle::Formal: return QStringLiteral("formal");
    case WritingStyle::Casual: return QStringLiteral("casual");
    case WritingStyle::VeryCasual: return QStringLiteral("veryCasual");
    }
    return QStringLiteral("casual");
}

QString writingStyleWireValue(WritingStyle style)
{
    return style == WritingStyle::VeryCasual ? QStringLiteral("very_casual") : writingStyleRawValue(style);
}

WritingStyle writingStyleFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("formal"))
        return WritingStyle::Formal;
    if (raw == QLatin1String("veryCasual"))
        return WritingStyle::VeryCasual;
    return WritingStyle::Casual;
}

namespace {
const char *const tierNames[] = {"default", "auto", "flex", "fast", "priority", "ultrafast"};
const char *const cacheNames[] = {"hit", "miss", "ineligible", "missing"};
} // namespace

QString serviceTierRawValue(EnhancementServiceTier tier)
{
    return QString::fromLatin1(tierNames[int(tier)]);
}

std::optional<EnhancementServiceTier> serviceTierFromRawValue(const QString &raw)
{
    for (int i = 0; i < int(std::size(tierNames)); ++i) {
        if (raw == QLatin1String(tierNames[i]))
            return EnhancementServiceTier(i);
    }
    return std::nullopt;
}

QString cacheStatusRawValue(EnhancementPromptCacheStatus status)
{
    return QString::fromLatin1(cacheNames[int(status)]);
}

std::optional<EnhancementPromptCacheStatus> cacheStatusFromRawValue(const QString &raw)
{
    for (int i = 0; i < int(std::size(cacheNames)); ++i) {
        if (raw == QLatin1String(cacheNames[i]))
            return EnhancementPromptCacheStatus(i);
    }
    return std::nullopt;
}

EnhancementDestination EnhancementDestination::withoutNearbyText() const
{
    EnhancementDestination copy = *this;
    copy.before.reset();
    copy.after.reset();
    copy.selection.reset();
    return copy;
}

int userPerceivedLength(const QString &text)
{
    return int(graphemes::count(text));
}

} // namespace qh
