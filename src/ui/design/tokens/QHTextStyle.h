#pragma once

#include "ui/design/tokens/QHFont.h"

#include <QFont>
#include <QString>

#include <optional>
#include <span>

namespace qh {

// The design system's unit of typography: a font, a line height, letter spacing and case.
// Text drawn with a line height sits in line boxes of exactly that height and is moved down by
// the style's text shift, which centres the letters in the box; icons beside such text undo the
// shift (QHIcon) so that they stay centred too.
struct QHTextStyle {
    QHFontSpec spec;
    // None: the font's natural line height.
    std::optional<double> lineHeight;
    // Letter spacing in pixels, added after every character (negative tightens).
    double tracking = 0;
    bool uppercase = false;

    friend bool operator==(const QHTextStyle &, const QHTextStyle &) = default;

    // The font to draw with: the font spec's cached font with this style's tracking and case.
    QFont font() const;
    // The height of one line: the line height, or the font's natural height.
    double lineBoxHeight() const;
    // How far the text is drawn below the top of its line box (cached per style).
    double textShift() const;
    // The shift for a font's metrics: extra = lineHeight - natural, where natural is
    // ascent + descent + leading; d = descent * extra / natural when extra > 0, else 0;
    // shift = extra / 2 - d, rounded to two decimals (half away from zero).
    static double shiftFor(double ascent, double descent, double leading, double lineHeight);

    struct Token {
        const char *name;
        const QHTextStyle *style;
    };
    // Every token in table order (for the type sheet and tests).
    static std::span<const Token> allTokens();

#define QH_NO_LINE_HEIGHT std::nullopt
// X(name, family, size, weight, lineHeight, tracking, uppercase, tabularFigures)
#define QH_TEXT_STYLE_TOKENS(X) \
    X(pageTitle, figtree, 24, 600, 32, 0, false, false) \
    X(serifHeading, garamond, 28, 400, 28, -1.12, false, false) \
    X(serifTitle, garamond, 36, 400, 44, -1.44, false, false) \
    X(serifDisplay, garamond, 48, 400, 52, -1.92, false, false) \
    X(onboardingTitle, figtree, 32, 600, 40, 0, false, false) \
    X(onboardingSubtitle, figtree, 18, 550, 28, 0, false, false) \
    X(onboardingHero, garamond, 72, 400, 72, -2.88, false, false) \
    X(coachMarkBody, figtree, 12, 400, 20, 0.24, false, false) \
    X(coachMarkTitle, figtree, 16, 600, 24, 0, false, false) \
    X(titleLarge, figtree, 20, 600, 28, 0, false, false) \
    X(dialogTitle, figtree, 18, 600, 28, 0, false, false) \
    X(cardTitle, figtree, 18, 600, 24, 0, false, false) \
    X(bodyLarge, figtree, 16, 400, 24, 0, false, false) \
    X(bodyLargeMedium, figtree, 16, 550, 24, 0, false, false) \
    X(body, figtree, 15, 400, 20, 0, false, false) \
    X(bodyMedium, figtree, 15, 550, 20, 0, false, false) \
    X(bodySemibold, figtree, 15, 600, 20, 0, false, false) \
    X(bannerText, figtree, 15, 500, 20, 0, false, false) \
    X(caption, figtree, 12, 400, 20, 0, false, false) \
    X(captionMedium, figtree, 12, 550, 20, 0, false, false) \
    X(captionSemibold, figtree, 12, 600, 20, 0, false, false) \
    X(eyebrow, figtree, 12, 600, 20, 0.9, true, false) \
    X(captionNumeric, figtree, 12, 400, 20, 0, false, true) \
    X(captionNumericLight, figtree, 12, 350, 20, 0, false, true) \
    X(microNumeric, figtree, 11, 400, 16, 0, false, true) \
    X(countBadgeLabel, figtree, 11, 700, QH_NO_LINE_HEIGHT, 0, false, false) \
    X(keycapLabel, figtree, 14, 400, QH_NO_LINE_HEIGHT, 0, false, false) \
    X(tooltipLabel, figtree, 11, 550, QH_NO_LINE_HEIGHT, 0, false, false) \
    X(sceneLabel, figtree, 13, 550, 18, 0, false, false) \
    X(avatarInitials, figtree, 10, 550, 12, 0, false, false) \
    X(askInputEmphasis, figtree, 15, 550, 22, 0, false, false) \
    X(prose, figtree, 15, 400, 28, 0, false, false) \
    X(proseBold, figtree, 15, 700, 28, 0, false, false) \
    X(proseMarker, figtree, 12, 400, 28, 0, false, false) \
    X(transcript, figtree, 15, 500, 22, 0, false, false) \
    X(askAnswerSmall, figtree, 14, 400, 20, 0, false, false) \
    X(askAnswer, figtree, 15, 400, 22, 0, false, false) \
    X(askAnswerLarge, figtree, 16, 400, 24, 0, false, false) \
    X(chatRailLabel, figtree, 14, 550, 20, 0, false, false) \
    X(chatRailBody, figtree, 14, 400, 20, 0, false, false) \
    X(askSuggestion, figtree, 14, 600, 20, 0, false, false) \
    X(chatRailNewChat, figtree, 14, 550, 20, 0, false, false) \
    X(askInput, figtree, 14, 400, 22, 0, false, false) \
    X(askAnswerLabel, figtree, 14, 550, 20, 0, false, false) \
    X(meetingClock, figtree, 15, 500, 20, 0, false, true) \
    X(chip, figtree, 12, 550, 16, 0, false, false) \
    X(scratchpadTab, figtree, 12, 500, 16, 0, false, false) \
    X(scratchpadTabStrong, figtree, 12, 600, 16, 0, false, false) \
    X(scratchpadTabSmall, figtree, 11, 500, 14, 0, false, false) \
    X(scratchpadNotice, figtree, 12, 500, 16, 0, false, false) \
    X(scratchpadRailTitle, figtree, 13, 500, 20, 0, false, false) \
    X(scratchpadListLabel, figtree, 12, 500, 16, 0, false, false) \
    X(scratchpadListCaption, figtree, 11, 400, 14, 0, false, false) \
    X(scratchpadListDetail, figtree, 11, 400, 15, 0, false, false) \
    X(scratchpadCopyLabel, figtree, 12, 500, 16, 0, false, false) \
    X(scratchpadVersionTitle, figtree, 13, 500, 18, 0, false, false) \
    X(scratchpadVersionCaption, figtree, 11, 400, 14, 0, false, false) \
    X(scratchpadChip, figtree, 12, 500, 16, 0, false, false) \
    X(scratchpadTransformBody, figtree, 12, 400, 18, 0, false, false) \
    X(scratchpadTransformCaption, figtree, 11, 400, 14, 0, false, false) \
    X(scratchpadAnswer, figtree, 13, 400, 19.5, 0, false, false) \
    X(scratchpadBody, figtree, 15, 400, 20, 0, false, false) \
    X(scratchpadShortcutKey, figtree, 15, 550, 20, 0, false, false) \
    X(scratchpadPreviewTitle, figtree, 15, 600, 20, 0, false, false) \
    X(scratchpadBannerTitle, figtree, 15, 600, 20, 0, false, false) \
    X(scratchpadNoteCardTitle, figtree, 14, 600, 21, 0, false, false) \
    X(scratchpadPreviewBody, figtree, 13, 400, 19.5, 0, false, false) \
    X(scratchpadPreviewStrong, figtree, 13, 600, 19.5, 0, false, false) \
    X(scratchpadNoteCardCaption, figtree, 12, 400, 20, 0, false, false)

#define QH_DECLARE_TEXT_STYLE(name, family, size, weight, lineHeight, tracking, uppercase, tnum) \
    static const QHTextStyle name;
    QH_TEXT_STYLE_TOKENS(QH_DECLARE_TEXT_STYLE)
#undef QH_DECLARE_TEXT_STYLE
};

size_t qHash(const QHTextStyle &style, size_t seed = 0);

} // namespace qh
