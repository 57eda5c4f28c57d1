/*
 * Picks the window and the part of it to capture, sets the scale, and turns the recognised lines
 * into one bounded text. The functions keep no state and do not call each other; a caller passes
 * results along, with window and field frames in the same global coordinates.
 */
#include "insertion/context/ScreenText.h"

#include "insertion/context/TextUnits.h"

#include <algorithm>

namespace qh::ScreenText {

std::optional<WindowCandidate> pickWindow(const QList<WindowCandidate> &frontToBack,
                                          const std::optional<QRectF> &fieldFrame)
{
    if (frontToBack.isEmpty())
        return std::nullopt;
    if (fieldFrame) {
        const QPointF mid = fieldFrame->center();
        // The list runs front to back, so the first hit is the topmost window over the field's
        // centre. Without a hit the frontmost window is used.
        for (const auto &c : frontToBack)
            if (c.frame.contains(mid))
                return c;
    }
    return frontToBack.first();
}

QRectF captureRect(const std::optional<QRectF> &fieldFrame, bool bottomBand, const QRectF &windowFrame)
{
    const double w = windowFrame.width();
    const double h = windowFrame.height();
    const QRectF whole(0, 0, w, h);
    if (bottomBand)
        return QRectF(0, h - 0.35 * h, w, 0.35 * h);
    if (!fieldFrame)
        return whole;
    const QRectF field = fieldFrame->translated(-windowFrame.left(), -windowFrame.top());
    QRectF rect;
    // A very large or very low field gives a full-width band ending 24 below it: a bottom at 900
    // gives 300 to 924, a bottom at 200 gives 0 to 224.
    if (field.width() * field.height() > 0.6 * w * h || field.height() < 48) {
        const double bottom = field.bottom();
        rect = QRectF(0, std::max(0.0, bottom - 600), w, std::min(bottom, 600.0) + 24);
    } else {
        rect = field.adjusted(-24, -24, 24, 24);
    }
    // A field wholly outside the window clips to nothing, and the whole window is read instead.
    const QRectF clipped = rect.intersected(whole);
    return clipped.isEmpty() ? whole : clipped;
}

double captureScale(const QSizeF &rect)
{
    const double longer = std::max(rect.width(), rect.height());
    return longer <= 0 ? 2.0 : 2.0 * std::min(1.0, 2048.0 / longer);
}

std::optional<QString> joinedText(QList<RecognizedLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const RecognizedLine &a, const RecognizedLine &b) {
        if (std::abs(a.top - b.top) > 0.01)
            return a.top > b.top;
        return a.left < b.left;
    });
    QStringList texts;
    for (const auto &l : lines)
        texts << l.text;
    const QString text = texts.join(u'\n').trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return TextUnits::suffix(text, 1000);
}

} // namespace qh::ScreenText
