/*
 * Turns packed 0xRRGGBB values into QColors for one of four looks. Named tokens carry their own
 * high-contrast values and opacities, while palette entries pack two colours into 64 bits and get
 * their high-contrast variants computed. QHDynamicColor wraps either kind, and its resolve() hands
 * over to the token or to resolvePalettePair(). Speaker and folder lookups return such unresolved
 * colours, but avatar lookups return the raw pair, whose halves have another meaning.
 */
#include "ui/design/tokens/QHColor.h"

#include <array>
#include <cmath>

namespace qh {

QString appearanceName(QHAppearance appearance)
{
    switch (appearance) {
    case QHAppearance::light: return QStringLiteral("light");
    case QHAppearance::dark: return QStringLiteral("dark");
    case QHAppearance::lightHighContrast: return QStringLiteral("lightHighContrast");
    case QHAppearance::darkHighContrast: return QStringLiteral("darkHighContrast");
    }
    // Reached only by a value outside the four enumerators; the switch has no default, so
    // compilers can warn when a new look is not handled.
    return QStringLiteral("light");
}

QColor colorFromRgb(quint32 rgb, double alpha)
{
    // Bits above the low 24 are masked away, and floats keep an opacity such as 0.05 from being
    // rounded to 8 bits first.
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

QColor QHColorValue::resolve(QHAppearance appearance) const
{
    switch (appearance) {
    case QHAppearance::light: return colorFromRgb(light, lightAlpha);
    case QHAppearance::dark: return colorFromRgb(dark, darkAlpha);
    // Without a high-contrast value the plain one is used: `border` goes from 0xEEEBE3 to
    // 0x736E62, `background` stays 0xFCFCFB. Opacity has no high-contrast variant, so it comes
    // from the matching plain look.
    case QHAppearance::lightHighContrast: return colorFromRgb(lightHighContrast.value_or(light), lightAlpha);
    case QHAppearance::darkHighContrast: return colorFromRgb(darkHighContrast.value_or(dark), darkAlpha);
    }
    return colorFromRgb(light, lightAlpha);
}

QString QHColorValue::colorName() const
{
    return QStringLiteral("QH.") + QString::fromLatin1(name);
}

namespace QHColor {

std::span<const QHColorValue *const> all()
{
// Expands to the address of each token constant, so a new table row joins the list by itself.
#define QH_COLOR_TOKEN_POINTER(name, light, dark, lhc, dhc, la, da) &name,
    // Static because the returned span does not own the array it points to.
    static constexpr std::array tokens{QH_COLOR_TOKENS(QH_COLOR_TOKEN_POINTER)};
#undef QH_COLOR_TOKEN_POINTER
    return tokens;
}

// Compares exactly and case-sensitively with the bare token name: "border" is found, colorName()'s
// "QH.border" gives nullptr.
const QHColorValue *find(QStringView name)
{
    for (const QHColorValue *token : all()) {
        if (name == QLatin1String(token->name))
            return token;
    }
    return nullptr;
}

} // namespace QHColor

namespace {

// A linear blend of each sRGB channel `fraction` of the way toward `target` (0 or 1).
QColor blended(quint32 rgb, double target, double fraction)
{
    auto channel = [&](int shift) {
        const double value = ((rgb >> shift) & 0xFF) / 255.0;
        return float(value + (target - value) * fraction);
    };
    return QColor::fromRgbF(channel(16), channel(8), channel(0), 1.0f);
}

constexpr quint64 pair(quint32 first, quint32 second)
{
    // The second value is widened before the shift, since shifting 32 bits by 32 is undefined.
    // pair(0x8E612F, 0xE89F4D) gives 0x00E89F4D008E612F.
    return quint64(first) | (quint64(second) << 32);
}

// speakerColor() wraps with a literal 12, so the length here and that number must change together.
constexpr std::array<quint64, 12> speakerPalette{
    pair(0x8E612F, 0xE89F4D), pair(0x317757, 0x62AB8A), pair(0x3D5FE0, 0x8399EB), pair(0xC0392B, 0xD9867E),
    pair(0x117864, 0x1ABC9C), pair(0x945F1F, 0xD78C31), pair(0x2471A3, 0x65A4CD), pair(0x1B7A43, 0x32B268),
    pair(0xA15818, 0xE7832B), pair(0x107864, 0x39AE97), pair(0x34495E, 0x939FAA), pair(0xB54800, 0xE0864A),
};

constexpr quint64 folderPair(FolderColor color)
{
    switch (color) {
    case FolderColor::Ink: return 0; // the foreground token, never looked up here
    case FolderColor::Red: return pair(0xD0443A, 0xF27D73);
    case FolderColor::Orange: return pair(0xC8630F, 0xF5A05A);
    case FolderColor::Yellow: return pair(0x9A7400, 0xF0CB55);
    case FolderColor::Green: return pair(0x2B8551, 0x6CCB8F);
    case FolderColor::Blue: return pair(0x2F6FD0, 0x6FA8FF);
    case FolderColor::Purple: return pair(0x8E54C2, 0xC49BF0);
    case FolderColor::Pink: return pair(0xC4417F, 0xF287B9);
    }
    return 0;
}

// In the avatar pairs the halves are fill and ink, not light and dark, so they must not go through
// resolvePalettePair(), which would pick one half by look.
constexpr quint64 avatarWithoutName = pair(0xEEEBE3, 0x5B5B59);
constexpr std::array<quint64, 4> avatarPalette{
    pair(0xE2E2AC, 0x034F46),
    pair(0xF7EBFF, 0x7232A6),
    pair(0xFACDA1, 0x1A1A1A),
    pair(0xFFD7F7, 0x034F46),
};

} // namespace

QColor resolvePalettePair(quint64 value, QHAppearance appearance)
{
    const auto light = quint32(value & 0xFFFFFFFFu);
    const auto dark = quint32(value >> 32);
    switch (appearance) {
    case QHAppearance::light: return colorFromRgb(light);
    case QHAppearance::dark: return colorFromRgb(dark);
    // A light channel of 0x8E (142) drops to 65 %, about 92; in the dark case 0xE8 (232) rises by
    // 35 % of the remaining 23, to about 240.
    case QHAppearance::lightHighContrast: return blended(light, 0.0, 0.35);
    case QHAppearance::darkHighContrast: return blended(dark, 1.0, 0.35);
    }
    return colorFromRgb(light);
}

QHDynamicColor QHDynamicColor::palettePair(quint64 value)
{
    // m_token stays null here, and that null is what marks the colour as a pair in resolve() and
    // pair().
    QHDynamicColor color;
    color.m_pair = value;
    return color;
}

QColor QHDynamicColor::resolve(QHAppearance appearance) const
{
    return m_token ? m_token->resolve(appearance) : resolvePalettePair(m_pair, appearance);
}

std::optional<quint64> QHDynamicColor::pair() const
{
    // A token gives nullopt rather than 0, because 0 is itself a valid pair, black in both halves.
    if (m_token)
        return std::nullopt;
    return m_pair;
}

quint64 speakerPalettePair(int index)
{
    // at() throws std::out_of_range for an index outside 0-11, negative ones included; only
    // speakerColor() wraps.
    return speakerPalette.at(std::size_t(index));
}

QHDynamicColor speakerColor(int ordinal)
{
    int index = ordinal % 12; // truncating: keeps the ordinal's sign
    // Ordinal -1 leaves -1 and becomes 11; -12 leaves 0 and needs no correction.
    if (index < 0)
        index += 12;
    return QHDynamicColor::palettePair(speakerPalette[std::size_t(index)]);
}

QHDynamicColor folderColor(std::optional<FolderColor> color)
{
    // Ink must be caught here, as folderPair() would give it 0, which resolves to black in the
    // light and dark looks.
    if (!color || *color == FolderColor::Ink)
        return QHDynamicColor(QHColor::foreground);
    return QHDynamicColor::palettePair(folderPair(*color));
}

int avatarPaletteIndex(QStringView name)
{
    // The 32-bit string hash h = h * 31 + unit over UTF-16 units, with wrap-around. Unsigned
    // arithmetic gives the same bits without signed overflow; the absolute value of the signed
    // result is its two's complement negation (the most negative value stays as it is).
    quint32 hash = 0;
    for (const QChar unit : name)
        hash = hash * 31u + unit.unicode();
    const bool negative = (hash & 0x80000000u) != 0;
    const quint32 magnitude = negative ? 0u - hash : hash;
    // The mask keeps the index within the four avatar entries. "A" hashes to 65 and gives 1.
    // Negating first matters: low bits 01 turn into 11, a different entry.
    return int(magnitude & 3u);
}

quint64 avatarColorValue(const std::optional<QString> &name)
{
    // An empty name would hash to 0 and take the first palette entry, so it is sent to the
    // nameless pair instead.
    if (!name || name->isEmpty())
        return avatarWithoutName;
    return avatarPalette[std::size_t(avatarPaletteIndex(*name))];
}

QColor mixColors(const QColor &a, const QColor &b, double t)
{
    // Values of t beyond either end are clamped, and the end colours come back unchanged.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Halfway from transparent black to opaque white is thus white at half opacity, not grey. Both
    // tests read the original a and b, so the order of these two lines does not matter.
    const QColor from = a.alpha() == 0 ? QColor(b.red(), b.green(), b.blue(), 0) : a;
    const QColor to = b.alpha() == 0 ? QColor(a.red(), a.green(), a.blue(), 0) : b;
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace qh
