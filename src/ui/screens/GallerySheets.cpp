// The gallery's token sheets: every colour in its four looks, every text style and every icon.

#include "ui/screens/GalleryScreens.h"

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh::gallery {

namespace {

// The y at which a sheet's body begins. The sheets draw from here and PaintedPage adds it to the
// height it is given, so a sheet works out the size of its body alone, without title or margins.
constexpr int top = pageMargin + titleHeight + titleGap;

// A page painted by hand: the title, then whatever `paintBody` draws for the look in effect.
class PaintedPage : public QWidget {
public:
    // `content` is the size of the body only. The margin is added on the left, on the right and
    // below, and `top` above. `paintBody` runs again on each paint, long after the function that
    // made it has returned, so it must own what it captures; the sheets capture by value.
    PaintedPage(QString title, QSize content, std::function<void(QPainter &, QHAppearance)> paintBody)
        : m_title(std::move(title))
        , m_paintBody(std::move(paintBody))
    {
        setMinimumSize(content.width() + 2 * pageMargin, top + content.height() + pageMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each paint and handed to the body, so title, background and body agree on one
        // look, and a later repaint follows a look that has changed.
        const QHAppearance look = QHDrawContext::of(this).appearance;
        painter.fillRect(rect(), QHColor::background.resolve(look));
        QHTextLayout(m_title, QHTextStyle::pageTitle).draw(painter, QPointF(pageMargin, pageMargin), 0, QHColor::foreground.resolve(look));
        m_paintBody(painter, look);
    }

private:
    QString m_title;
    std::function<void(QPainter &, QHAppearance)> m_paintBody;
};

void drawText(QPainter &painter, const QString &text, const QHTextStyle &style, QPointF at, const QColor &color)
{
    QHTextLayout(text, style).draw(painter, at, 0, color);
}

// Writes six upper-case digits, padded with zeros, and adds the opacity only when it is below 1:
// 0x0a2b3c at 0.08 gives "#0A2B3C 8%", and at 1 just "#0A2B3C".
QString hex(quint32 rgb, double alpha)
{
    QString text = QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
    if (alpha < 1)
        text += QStringLiteral(" %1%").arg(qRound(alpha * 100));
    return text;
}

} // namespace

QWidget *colorSheet(ScreenContext &)
{
    // Three columns of tokens; each row shows the token on the background of each look, so that
    // translucent tokens read as they will be drawn.
    constexpr QHAppearance looks[] = {QHAppearance::light, QHAppearance::dark, QHAppearance::lightHighContrast,
                                      QHAppearance::darkHighContrast};
    constexpr int rowHeight = 26;
    constexpr int nameWidth = 176;
    constexpr int valuesWidth = 172;
    constexpr int swatchWidth = 52;
    constexpr int swatchGap = 6;
    // 176 + 172 + 4 × 58 = 580. Each swatch carries its gap, so the last one leaves 6 spare before
    // the column gap.
    constexpr int columnWidth = nameWidth + valuesWidth + 4 * (swatchWidth + swatchGap);
    constexpr int columnGap = 28;
    constexpr int columns = 3;
    const auto tokens = QHColor::all();
    // Rounded up so that three columns hold all the tokens: 40 tokens give (40 + 2) / 3 = 14 rows,
    // filled 14, 14 and 12. Rounding down would send the last tokens to a fourth column outside
    // the page.
    const int perColumn = int((tokens.size() + columns - 1) / columns);
    // The extra row is the line of headings above the tokens.
    const QSize content(columns * columnWidth + (columns - 1) * columnGap, (perColumn + 1) * rowHeight);
    return new PaintedPage(QStringLiteral("Colours"), content, [=](QPainter &painter, QHAppearance look) {
        const QColor ink = QHColor::foreground.resolve(look);
        const QColor muted = QHColor::foregroundTertiary.resolve(look);
        for (int c = 0; c < columns; ++c) {
            const double x = pageMargin + c * (columnWidth + columnGap);
            const QStringList heads{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Light HC"), QStringLiteral("Dark HC")};
            for (int l = 0; l < 4; ++l)
                drawText(painter, heads[l], QHTextStyle::caption, QPointF(x + nameWidth + valuesWidth + l * (swatchWidth + swatchGap), top), muted);
        }
        for (int i = 0; i < int(tokens.size()); ++i) {
            const QHColorValue &token = *tokens[size_t(i)];
            // Tokens run down a column before the next one starts. With 14 to a column, token 15
            // falls in column 1 at 15 % 14 + 1 = 2, two rows below `top`, since row 0 holds the
            // headings.
            const int c = i / perColumn;
            const double x = pageMargin + c * (columnWidth + columnGap);
            const double y = top + (i % perColumn + 1) * rowHeight;
            drawText(painter, QString::fromLatin1(token.name), QHTextStyle::captionMedium, QPointF(x, y), ink);
            // Only the light and dark values are spelled out; the high-contrast looks show as
            // swatches alone.
            const QString values = hex(token.light, token.lightAlpha) + QStringLiteral(" · ") + hex(token.dark, token.darkAlpha);
            drawText(painter, values, QHTextStyle::microNumeric, QPointF(x + nameWidth, y + 2), muted);
            for (int l = 0; l < 4; ++l) {
                const QRectF swatch(x + nameWidth + valuesWidth + l * (swatchWidth + swatchGap), y + 1, swatchWidth, rowHeight - 6);
                QPainterPath shape;
                shape.addRoundedRect(swatch, 4, 4);
                painter.fillPath(shape, QHColor::background.resolve(looks[l]));
                painter.fillPath(shape, token.resolve(looks[l]));
                // The outline takes the page's look, while both fills take the swatch's own, so a
                // swatch in the page's background colour still has a visible edge.
                painter.setPen(QPen(QHColor::border.resolve(look), 1));
                painter.drawPath(shape);
            }
        }
    });
}

QWidget *typeSheet(ScreenContext &)
{
    constexpr int nameWidth = 200;
    constexpr int sampleWidth = 470;
    constexpr int columnGap = 32;
    constexpr int rowGap = 10;
    const auto tokens = QHTextStyle::allTokens();
    // Rounded up, so an odd count puts the extra style on the left: 15 styles split into 8 and 7.
    const int half = int((tokens.size() + 1) / 2);
    // Room for the name and its metrics on two lines, or the style's line box when taller.
    const auto rowHeight = [](const QHTextStyle &style) { return std::max(36.0, std::ceil(style.lineBoxHeight())) + rowGap; };
    // Rows differ in height, so each column is summed separately and the taller one sets the page.
    // The split at `half` and `rowHeight` must stay the same here and in the painting below, or
    // rows would run off the page.
    double leftHeight = 0;
    double rightHeight = 0;
    for (int i = 0; i < int(tokens.size()); ++i)
        (i < half ? leftHeight : rightHeight) += rowHeight(*tokens[size_t(i)].style);
    const QSize content(2 * (nameWidth + sampleWidth) + columnGap, int(std::max(leftHeight, rightHeight)));
    return new PaintedPage(QStringLiteral("Text styles"), content, [=](QPainter &painter, QHAppearance look) {
        const QColor ink = QHColor::foreground.resolve(look);
        const QColor muted = QHColor::foregroundTertiary.resolve(look);
        const QColor lineBox = QHColor::backgroundTertiary.resolve(look);
        double y = top;
        for (int i = 0; i < int(tokens.size()); ++i) {
            // The first style of the right column goes back to the top; elsewhere `y` carries on
            // from the row before.
            if (i == half)
                y = top;
            const QHTextStyle &style = *tokens[size_t(i)].style;
            const double x = pageMargin + (i < half ? 0 : nameWidth + sampleWidth + columnGap);
            drawText(painter, QString::fromLatin1(tokens[size_t(i)].name), QHTextStyle::captionMedium, QPointF(x, y), ink);
            const QString family = style.spec.family == QHFontFamily::figtree ? QStringLiteral("Figtree") : QStringLiteral("Garamond");
            // A style without a line height of its own reads "natural" after the slash instead of
            // a number.
            const QString line = style.lineHeight ? QString::number(*style.lineHeight) : QStringLiteral("natural");
            drawText(painter, QStringLiteral("%1 %2/%3 · %4").arg(family).arg(style.spec.size).arg(line).arg(style.spec.weight),
                     QHTextStyle::microNumeric, QPointF(x, y + 18), muted);
            // The line box behind the sample shows where the text shift puts the letters.
            const QRectF box(x + nameWidth, y, sampleWidth, style.lineBoxHeight());
            painter.fillRect(box, lineBox);
            // Sizes from 28 up get the shorter sample, since both share a width of 470. The row's
            // height comes from the style and not from the sample, so text needing a second line
            // would run into the row below.
            const QString sample = style.spec.size >= 28 ? QStringLiteral("Quillhaven 24") : QStringLiteral("Quick notes from 09:41, 1,234 words");
            QHTextLayout(sample, style).draw(painter, box.topLeft(), sampleWidth, ink);
            y += rowHeight(style);
        }
    });
}

QWidget *iconSheet(ScreenContext &)
{
    constexpr int columns = 10;
    constexpr QSize cell(128, 64);
    const auto names = QHIcon::allNames();
    // Rounded up for a partly filled last row: 43 icons take 5 rows, the last holding 3.
    const int rows = int((names.size() + columns - 1) / columns);
    const QSize content(columns * cell.width(), rows * cell.height());
    return new PaintedPage(QStringLiteral("Icons (%1)").arg(names.size()), content, [=](QPainter &painter, QHAppearance look) {
        const QColor ink = QHColor::iconInk.resolve(look);
        const QColor muted = QHColor::foregroundTertiary.resolve(look);
        const QFont font = QHTextStyle::scratchpadListCaption.font();
        for (int i = 0; i < int(names.size()); ++i) {
            // Unlike the colour sheet, this one fills row by row: icon 23 sits in column 3 of row
            // 2, 384 right of the margin and 128 below `top`.
            const QPointF origin(pageMargin + (i % columns) * cell.width(), top + (i / columns) * cell.height());
            QHIcon::paint(painter, QRectF(origin.x() + (cell.width() - 24) / 2.0, origin.y() + 6, 24, 24), names[size_t(i)], ink,
                          {24.0, std::nullopt, false});
            painter.setFont(font);
            painter.setPen(muted);
            // Measured with the font it is painted in and cut to 120, the width of the rectangle
            // below. Cutting the middle keeps both ends of a long name, so names that share a
            // beginning can still be told apart.
            const QString name = QFontMetricsF(font).elidedText(QHIcon::codeName(names[size_t(i)]), Qt::ElideMiddle, cell.width() - 8);
            painter.drawText(QRectF(origin.x() + 4, origin.y() + 36, cell.width() - 8, 18), Qt::AlignHCenter | Qt::AlignTop, name);
        }
    });
}

} // namespace qh::gallery
