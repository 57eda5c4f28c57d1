#pragma once

#include "meetings/records/MeetingFolderKinds.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>

namespace qh {

// The four looks a colour resolves for. A window's look comes from the user's appearance choice,
// the desktop's colour scheme and its high-contrast setting (see AppAppearance.h).
enum class QHAppearance { light, dark, lightHighContrast, darkHighContrast };

constexpr bool isDark(QHAppearance appearance)
{
    return appearance == QHAppearance::dark || appearance == QHAppearance::darkHighContrast;
}
constexpr bool isHighContrast(QHAppearance appearance)
{
    return appearance == QHAppearance::lightHighContrast || appearance == QHAppearance::darkHighContrast;
}
QString appearanceName(QHAppearance appearance);

// One colour token: an sRGB value (0xRRGGBB) and opacity per look. Tokens are constants that are
// never stored resolved: a view keeps the token and resolves it each time it draws.
struct QHColorValue {
    const char *name;
    quint32 light;
    quint32 dark;
    std::optional<quint32> lightHighContrast;
    std::optional<quint32> darkHighContrast;
    double lightAlpha = 1;
    double darkAlpha = 1;

    QColor resolve(QHAppearance appearance) const;
    // "QH." and the token's name, the colour's identity in descriptions and the colour sheets.
    QString colorName() const;
};

QColor colorFromRgb(quint32 rgb, double alpha = 1);
// The colour a fraction `t` (0...1) of the way from `a` to `b`. A transparent end takes the other
// end's colour, so a fade-in does not pass through black.
QColor mixColors(const QColor &a, const QColor &b, double t);

// X(name, light, dark, lightHighContrast, darkHighContrast, lightAlpha, darkAlpha)
#define QH_NO_HC std::nullopt
#define QH_COLOR_TOKENS(X) \
    X(background, 0xFCFCFB, 0x1A1A1A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(backgroundSecondary, 0xEEEBE3, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(backgroundTertiary, 0xF5F4F0, 0x202020, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(shadeWhite, 0xFFFFFF, 0x1A1A1A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(sidePanel, 0xFAF9F7, 0x202020, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(card, 0xFFFFFF, 0x000000, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(foreground, 0x1A1A1A, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(foregroundSecondary, 0x1A1A1A, 0xDEDDD7, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(foregroundTertiary, 0x71716E, 0x9D9C98, 0x5B5B59, 0xC8C8C2, 1, 1) \
    X(primary, 0x1A1A1A, 0xFCFCFB, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(primaryForeground, 0xFCFCFB, 0x1A1A1A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(border, 0xEEEBE3, 0x30302F, 0x736E62, 0x71716E, 1, 1) \
    X(iconInk, 0x312D37, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(iconMuted, 0xB3B2AD, 0xB3B2AD, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(neutral200, 0xEEEBE3, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(neutral300, 0xEEEBE3, 0x30302F, 0x736E62, 0x71716E, 1, 1) \
    X(neutral500, 0x4D4A42, 0x9D9C98, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(neutral600, 0x30302F, 0xDEDDD7, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(neutral800, 0x1A1A1A, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(rowCursor, 0xF5F4F0, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 1, 0.05) \
    X(rowSelected, 0xF4E1FF, 0x502B66, QH_NO_HC, QH_NO_HC, 0.6, 0.6) \
    X(rowActionHover, 0x1A1A1A, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 0.08, 0.08) \
    X(mutedHover, 0xF1EBE1, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(subtleHover, 0xF8F7F3, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(primaryHover, 0x313130, 0xE5E5E4, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(secondaryHover, 0xE1DFD7, 0x3B3B3A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(ghostHover, 0xC5C0B3, 0xC5C0B3, QH_NO_HC, QH_NO_HC, 0.2, 0.2) \
    X(destructiveHover, 0xB91C1C, 0xB91C1C, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(pickerHover, 0xFAF9F7, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(pickerMutedInk, 0x878683, 0x9D9C98, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(inputHoverBorder, 0xA39D8E, 0x5B5B59, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(ring, 0x4D4A42, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(selectionRing, 0xA26EC1, 0xA26EC1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(focusGlow, 0xFCF7FF, 0x502B66, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(filterOpenFill, 0xEEEBE3, 0x464544, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(filterOpenBorder, 0xA39D8E, 0x5B5B59, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(scrim, 0x1A1A1A, 0x000000, QH_NO_HC, QH_NO_HC, 0.3, 0.55) \
    X(searchMatch, 0xFFE788, 0xFFE788, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(searchMatchText, 0x1A1A1A, 0x1A1A1A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(resultMatch, 0xA39D8E, 0xA39D8E, QH_NO_HC, QH_NO_HC, 0.16, 0.24) \
    X(findMatch, 0xFEF08A, 0xFEF08A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(findCurrent, 0xFDBA74, 0xFDBA74, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(findInk, 0x1A1A1A, 0x1A1A1A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(noteMatch, 0xFFD467, 0xFFD467, QH_NO_HC, QH_NO_HC, 0.4, 0.4) \
    X(accentStrong, 0x6C358C, 0xD2ACE9, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(accentWash, 0xFDFBFF, 0x502B66, QH_NO_HC, QH_NO_HC, 1, 0.4) \
    X(dawn200, 0xFAF1FF, 0xFAF1FF, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(dawn500, 0xF0D7FF, 0xF0D7FF, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(dawn700, 0xA26EC1, 0xA26EC1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bubble, 0xFCF7FF, 0x502B66, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(switchOnSmall, 0xD2ACE9, 0xD2ACE9, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(messageSend, 0x6C358C, 0xD2ACE9, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(messageSendHover, 0xA26EC1, 0xF0D7FF, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(highlightLetter, 0xC56CB4, 0xC56CB4, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(highlightDot, 0xE78BD5, 0xE78BD5, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(lumen, 0xFFFFEB, 0xFFFFEB, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(onPrimaryDivider, 0xFFFFFF, 0x000000, QH_NO_HC, QH_NO_HC, 0.2, 0.1) \
    X(onPrimaryHover, 0xFFFFFF, 0x000000, QH_NO_HC, QH_NO_HC, 0.12, 0.08) \
    X(onPrimaryTile, 0xFFFFFF, 0x000000, QH_NO_HC, QH_NO_HC, 0.15, 0.08) \
    X(live, 0x18A558, 0x34D399, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(success, 0x4FBF78, 0x34D399, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(successText, 0x059669, 0x34D399, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(successFill, 0xD4F6E1, 0x34D399, QH_NO_HC, QH_NO_HC, 1, 0.15) \
    X(successStrong, 0x368855, 0x34D399, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(warning, 0xEFA249, 0xF97316, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(warningFill, 0xFFD467, 0xFFD467, QH_NO_HC, QH_NO_HC, 0.2, 0.2) \
    X(destructive, 0xEE6A6A, 0xFF5757, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(destructiveText, 0xDC2626, 0xFF5757, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(destructiveFill, 0xDC2626, 0xDC2626, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(destructiveBorder, 0xF87171, 0xF87171, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(destructiveFillText, 0xFFFFFF, 0xFFFFFF, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(overdueText, 0xC2410C, 0xF97316, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(taskDoneText, 0x71716E, 0x878683, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(recordingFill, 0xECFDF5, 0x34D399, QH_NO_HC, QH_NO_HC, 1, 0.15) \
    X(recordingInk, 0x059669, 0x34D399, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bannerAttentionEdge, 0xEA580C, 0xEA580C, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bannerAttentionInk, 0x9A3412, 0xFB923C, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bannerErrorEdge, 0xDC2626, 0xDC2626, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bannerErrorInk, 0xB91C1C, 0xF87171, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bannerButtonFill, 0xFCFCFB, 0xFCFCFB, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bannerButtonEdge, 0xEEEBE3, 0xEEEBE3, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(bannerButtonInk, 0x1A1A1A, 0x1A1A1A, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(switchOff, 0xC5C0B3, 0x5B5B59, 0x736E62, 0x878683, 1, 1) \
    X(checkboxBorder, 0x878683, 0x71716E, 0x5B5B59, 0x9D9C98, 1, 1) \
    X(chipSurface, 0xF7F6F2, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(chipBorder, 0xEEEBE3, 0x464544, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(chipText, 0x71716E, 0xC8C8C2, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(chipSurfaceStrong, 0xF5F4F0, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(chipTextStrong, 0x1A1A1A, 0xC8C8C2, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(shortcutPill, 0xF7F6F2, 0x30302F, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(askPill, 0x4D4A42, 0x9D9C98, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(askStopFill, 0xA39D8E, 0x5B5B59, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(askStopSymbol, 0xFFFFFF, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(keycapBackground, 0xFFFFFF, 0x464544, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(keycapEdge, 0xEEEBE3, 0x5B5B59, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(keycapDrop, 0xD3CED6, 0x202020, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(keycapInk, 0x30302F, 0xE9E8E1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(setupProgress, 0x034F46, 0x84CDC1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(setupDoneFill, 0xCEEDEA, 0x034F46, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(setupDoneCheck, 0x034F46, 0x9FD9CF, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(coachMarkLavender, 0xFCF7FF, 0x3C2947, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(coachMarkPeach, 0xFCE5D1, 0x3A2A1C, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(coachMarkTeal, 0xCEEDEA, 0x12302C, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(coachMarkScrim, 0x000000, 0x000000, QH_NO_HC, QH_NO_HC, 0.3, 0.5) \
    X(exploreGlowStart, 0xFDF3EA, 0xFDF3EA, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(exploreGlowEnd, 0xFCE5D1, 0xFCE5D1, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(exploreGlowRing, 0xFFA946, 0xFFA946, QH_NO_HC, QH_NO_HC, 0.4, 0.4) \
    X(confettiEmber, 0xFF6C4C, 0xFF6C4C, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(confettiGlow, 0xFFA946, 0xFFA946, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(editorCaret, 0xFFA946, 0xFFA946, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(noteLink, 0x7232A6, 0xD2ACE9, QH_NO_HC, QH_NO_HC, 1, 1) \
    X(noteCheck, 0xA26EC1, 0xA26EC1, QH_NO_HC, QH_NO_HC, 1, 1)

namespace QHColor {
#define QH_DECLARE_COLOR_TOKEN(name, light, dark, lhc, dhc, la, da) \
    inline constexpr QHColorValue name{#name, light, dark, lhc, dhc, la, da};
QH_COLOR_TOKENS(QH_DECLARE_COLOR_TOKEN)
#undef QH_DECLARE_COLOR_TOKEN

// Every token in table order (for the colour sheets and tests).
std::span<const QHColorValue *const> all();
// The token named `name` ("border"), or none.
const QHColorValue *find(QStringView name);
} // namespace QHColor

// A colour that picks its value when drawn: a token, or a light/dark pair of the speaker and
// folder palettes (light value in bits 0-31, dark value in bits 32-63). Palette pairs have
// opacity 1; in high contrast they are blended 35 % toward black (light) or white (dark).
class QHDynamicColor {
public:
    // Implicit: wherever a dynamic colour is asked for, a token will do.
    QHDynamicColor(const QHColorValue &token) : m_token(&token) {}
    static QHDynamicColor palettePair(quint64 pair);

    QColor resolve(QHAppearance appearance) const;
    const QHColorValue *token() const { return m_token; }
    std::optional<quint64> pair() const;

    friend bool operator==(const QHDynamicColor &, const QHDynamicColor &) = default;

private:
    QHDynamicColor() = default;
    const QHColorValue *m_token = nullptr;
    quint64 m_pair = 0;
};

// Resolves a light/dark palette pair for a look.
QColor resolvePalettePair(quint64 pair, QHAppearance appearance);

// Twelve light/dark pairs, one per meeting speaker.
quint64 speakerPalettePair(int index);
// The colour of the speaker with this ordinal (any integer; negative ordinals wrap).
QHDynamicColor speakerColor(int ordinal);
// The colour of a meeting folder: the `foreground` token for ink or no colour.
QHDynamicColor folderColor(std::optional<FolderColor> color);
// The letter avatar's fill (bits 0-31) and ink (bits 32-63), the same in every look.
quint64 avatarColorValue(const std::optional<QString> &name);
// The index into the avatar palette for a non-empty name (the string hash, see the .cpp).
int avatarPaletteIndex(QStringView name);

} // namespace qh
