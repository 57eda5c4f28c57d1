/*
 * Builds the named text styles from the token table and derives fonts, line heights and the
 * vertical text shift from them. The table macro is expanded twice here, once to define each
 * constant and once to list it, so a token added to the table appears in both. A style also serves
 * as a hash key, which textShift uses to compute each shift once.
 */
#include "ui/design/tokens/QHTextStyle.h"

#include <QFontMetricsF>
#include <QHash>

#include <array>
#include <cmath>

namespace qh {

namespace {

QHTextStyle makeStyle(QHFontFamily family, double size, double weight, std::optional<double> lineHeight,
                      double tracking, bool uppercase, bool tabular)
{
    QHTextStyle style;
    style.spec.family = family;
    style.spec.size = size;
    style.spec.weight = weight;
    if (tabular)
        style.spec.features = QStringList{QStringLiteral("tnum")};
    style.lineHeight = lineHeight;
    style.tracking = tracking;
    style.uppercase = uppercase;
    return style;
}

// Makes -0.0 into 0.0: the two compare equal, so styles that differ only there must hash alike.
double hashable(double value)
{
    return value == 0 ? 0.0 : value;
}

} // namespace

#define QH_DEFINE_TEXT_STYLE(name, family, size, weight, lineHeight, tracking, uppercase, tnum) \
    const QHTextStyle QHTextStyle::name = makeStyle(QHFontFamily::family, size, weight, lineHeight, tracking, uppercase, tnum);
QH_TEXT_STYLE_TOKENS(QH_DEFINE_TEXT_STYLE)
#undef QH_DEFINE_TEXT_STYLE

std::span<const QHTextStyle::Token> QHTextStyle::allTokens()
{
#define QH_TEXT_STYLE_ENTRY(name, family, size, weight, lineHeight, tracking, uppercase, tnum) Token{#name, &QHTextStyle::name},
    static const std::array tokens{QH_TEXT_STYLE_TOKENS(QH_TEXT_STYLE_ENTRY)};
#undef QH_TEXT_STYLE_ENTRY
    return tokens;
}

size_t qHash(const QHTextStyle &style, size_t seed)
{
    seed = qHash(style.spec, seed);
    // Whether a line height is set is hashed on its own, since none is a different style from any
    // number.
    seed = qHashMulti(seed, style.lineHeight.has_value());
    if (style.lineHeight)
        seed = qHashMulti(seed, hashable(*style.lineHeight));
    return qHashMulti(seed, hashable(style.tracking), style.uppercase);
}

QFont QHTextStyle::font() const
{
    QFont font = spec.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    font.setCapitalization(uppercase ? QFont::AllUppercase : QFont::MixedCase);
    return font;
}

double QHTextStyle::lineBoxHeight() const
{
    if (lineHeight)
        return *lineHeight;
    return QFontMetricsF(spec.font()).lineSpacing();
}

// Ascent 15, descent 5, no leading and a line height of 30 give natural 20, extra 10 and d 2.5, so
// the shift is 2.5. A line height of 16 gives extra -4 and a shift of -2, which moves the text up.
double QHTextStyle::shiftFor(double ascent, double descent, double leading, double lineHeight)
{
    const double natural = ascent + descent + leading;
    const double extra = lineHeight - natural;
    const double d = (extra > 0 && natural > 0) ? descent * extra / natural : 0.0;
    return std::round((extra / 2 - d) * 100) / 100; // std::round rounds half away from zero
}

double QHTextStyle::textShift() const
{
    if (!lineHeight)
        return 0;
    static QHash<QHTextStyle, double> cache;
    const auto found = cache.constFind(*this);
    if (found != cache.constEnd())
        return *found;
    const QFontMetricsF metrics(spec.font());
    const double shift = shiftFor(metrics.ascent(), metrics.descent(), metrics.leading(), *lineHeight);
    cache.insert(*this, shift);
    return shift;
}

} // namespace qh
