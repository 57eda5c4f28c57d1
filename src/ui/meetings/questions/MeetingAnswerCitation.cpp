/*
 * Measures, words and draws the citation chip, and times and draws the blinking caret. Nothing
 * here keeps state between calls: hover progress, the current time and the motion flags all come
 * in as arguments. width() and paint() rely on the same font, label and spacing constants, so a
 * chip laid out at the measured width has exactly the room its label needs. For the caret, isOn()
 * tells what to draw now and untilNextTick() how long that stays true.
 */
#include "ui/meetings/questions/MeetingAnswerCitation.h"

#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

const QHTextStyle &chipStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 400, false, {}}, 20, 0, false};
    return style;
}

// Used by both width() and paint(); a spacing changed in only one of them would elide labels that
// should fit or leave a gap.
constexpr double kPadding = 8;
constexpr double kIcon = 12;
constexpr double kArrowGap = 2;
constexpr double kDiscGap = 4;

// Seconds since 2001-01-01 00:00 UTC: the blink grid.
double referenceSeconds(const QDateTime &now)
{
    // Fixed in UTC, and msecsTo() compares instants, so the time zone `now` is expressed in
    // doesn't shift the blink.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return double(reference.msecsTo(now)) / 1000.0;
}

} // namespace

namespace MeetingAnswerCitation {

QString label(const MeetingAnswerDocument::Citation &citation)
{
    // The clock text also stands in when chips name meetings but the cited line came without a
    // title.
    return citation.title ? *citation.title : citation.clock;
}

double width(const MeetingAnswerDocument::Citation &citation)
{
    const double measured = QFontMetricsF(chipStyle().font()).horizontalAdvance(label(citation));
    // A label measuring 300 is capped at 220, giving 220 + 16 + 12 + 2 = 250, or 266 with the disc
    // icon and its gap. The arrow's slot is counted even at rest, so hovering never changes the
    // width and the surrounding text doesn't reflow.
    double width = std::ceil(std::min(measured, kMaxLabelWidth)) + 2 * kPadding + kIcon + kArrowGap;
    if (citation.title)
        width += kIcon + kDiscGap;
    return width;
}

QString tooltip(const MeetingAnswerDocument::Citation &citation)
{
    // A titled chip doesn't show the clock text, so the tooltip supplies it.
    if (citation.title)
        return citation.clock + QStringLiteral(" · ") + citation.preview;
    return citation.preview;
}

QString accessibleName(const MeetingAnswerDocument::Citation &citation)
{
    return citation.title ? *citation.title + QStringLiteral(", ") + citation.clock : citation.clock;
}

QString accessibleHint()
{
    return QCoreApplication::translate("MeetingAnswerCitation", "Shows it in the transcript");
}

QHAnimation colorAnimation()
{
    return QHMotion::ease120();
}

QHAnimation arrowAnimation()
{
    return QHAnimation::timingCurve(QHMotion::ease, 0.16);
}

void paint(QPainter &painter, const QRectF &rect, const MeetingAnswerDocument::Citation &citation, const Hover &hover,
           QHAppearance appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the colour mix between its two ends if an animation hands over a value outside 0 to 1.
    const double colors = std::clamp(hover.colors, 0.0, 1.0);
    const auto eased = [&](const QHColorValue &rest, const QHColorValue &hovered) {
        return mixColors(rest.resolve(appearance), hovered.resolve(appearance), colors);
    };
    const QPainterPath shape = QHShapeTokens::roundedRect(rect, rect.height() / 2, QHShapeTokens::circularCornerStyle);
    painter.fillPath(shape, eased(QHColor::backgroundTertiary, QHColor::backgroundSecondary));
    // The 1-wide outline is centred half a unit inside the edge, so it stays within `rect`. Its
    // radius shrinks to match: 11.5 for a chip 24 high.
    painter.setPen(QPen(eased(QHColor::border, QHColor::foregroundTertiary), 1));
    painter.drawPath(QHShapeTokens::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), (rect.height() - 1) / 2,
                                                QHShapeTokens::circularCornerStyle));

    const QColor ink = eased(QHColor::foregroundTertiary, QHColor::foreground);
    double x = rect.left() + kPadding;
    const double right = rect.right() - kPadding;
    if (citation.title) {
        QHIcon::paint(painter, QRectF(x, rect.top(), kIcon, rect.height()), QHIconName::disc2, ink, {kIcon, {}, false});
        x += kIcon + kDiscGap;
    }
    // The label takes what the arrow leaves; the arrow slot stays reserved even while hidden.
    const QRectF text(x, rect.top(), std::max(0.0, right - kIcon - kArrowGap - x), rect.height());
    const QFont font = chipStyle().font();
    painter.setFont(font);
    painter.setPen(ink);
    // In a chip 250 wide without a title, the text runs from 8 to 228, the 220 that width()
    // allowed; longer labels end in an ellipsis.
    const QString shown = QFontMetricsF(font).elidedText(label(citation), Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (const double arrow = std::clamp(hover.arrow, 0.0, 1.0); arrow > 0) {
        // Halfway through the fade the arrow sits 1.5 left of its final place, and it arrives
        // there at full opacity.
        const double offset = hover.slides ? -kArrowSlide * (1 - hover.arrow) : 0;
        // Multiplied rather than set, so an opacity the caller already applied still counts;
        // restore() undoes it.
        painter.setOpacity(painter.opacity() * arrow);
        QHIcon::paint(painter, QRectF(text.right() + kArrowGap + offset, rect.top(), kIcon, rect.height()),
                      QHIconName::arrowUpRight, ink, {kIcon, {}, false});
    }
    painter.restore();
}

} // namespace MeetingAnswerCitation

namespace MeetingAnswerCaret {

bool isOn(const QDateTime &now, bool reduceMotion, bool isStatic)
{
    if (reduceMotion || isStatic)
        return true;
    // Even ticks are on, odd ones off. One second after the reference is 1 / 0.45 = 2.2, tick 2,
    // so on; at 1.4 s it is tick 3, so off. untilNextTick() must divide by the same step, or
    // repaints would miss the changes.
    const auto tick = qint64(std::trunc(referenceSeconds(now) / 0.45));
    return tick % 2 == 0;
}

Duration untilNextTick(const QDateTime &now)
{
    const double seconds = referenceSeconds(now);
    // The end of the current tick: at 1 s it is 3 * 0.45 = 1.35, a wait of about 350 ms. The wait
    // is rounded up to whole milliseconds so that a timer set to it doesn't fire just before the
    // change and find the caret unchanged.
    const double next = (std::floor(seconds / 0.45) + 1) * 0.45;
    // At least a millisecond, so a rounding at the boundary never spins.
    return std::max<Duration>(std::chrono::milliseconds(1),
                              std::chrono::milliseconds(qint64(std::ceil((next - seconds) * 1000))));
}

void paint(QPainter &painter, const QRectF &rect, bool on, QHAppearance appearance)
{
    // The off phase draws nothing, leaving whatever is already beneath.
    if (!on)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred in `rect` at a fixed size, so the caret doesn't grow with the line's height.
    const QRectF block(rect.center().x() - kWidth / 2, rect.center().y() - kHeight / 2, kWidth, kHeight);
    painter.fillPath(QHShapeTokens::roundedRect(block, 1), QHColor::foreground.resolve(appearance));
    painter.restore();
}

} // namespace MeetingAnswerCaret

} // namespace qh
