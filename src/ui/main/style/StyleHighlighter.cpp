/*
 * Splits a message into plain and highlighted segments and paints it with coloured capitals and
 * dots over its marks. styleSegments feeds both the colour ranges in paintEvent and the positions
 * in dots(), and both turn segments into layout offsets by adding up text lengths, so no character
 * may be dropped or altered by the split. Nothing laid out is kept: measuring, painting and dots()
 * each call layOut, and agree on line breaks because they pass the same text, style and width.
 * setActive moves the animator, whose value changes trigger the repaints that read the progress.
 */
#include "ui/main/style/StyleHighlighter.h"

#include "core/Graphemes.h"
#include "core/UnicodeText.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAccessible>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace qh {

namespace {
// Upper case as Unicode has it: one scalar by its Uppercase property (Ⓐ, 🄰 as well as A);
// a cluster (E and a combining accent) when upper-casing keeps it and lower-casing changes it.
bool isUpperCase(const QString &c)
{
    // Counted in scalars, not QChars: 🄰 takes two UTF-16 units but is a single scalar.
    const QList<uint> scalars = c.toUcs4();
    if (scalars.size() == 1)
        return unicode::isUppercase(char32_t(scalars.first()));
    // Both halves are needed: a cluster without case, such as a joined emoji, also survives
    // upper-casing, but lower-casing leaves it unchanged too.
    return unicode::toUpper(c) == c && unicode::toLower(c) != c;
}

// Any Unicode numeric type: digits, but also 三 and ½, between which a mark stays plain.
bool isNumeric(const QString &c)
{
    if (c.isEmpty())
        return false;
    // The first scalar decides for the whole cluster, so a digit with a combining mark still
    // counts.
    return unicode::hasNumericValue(c.toUcs4().constFirst());
}

bool isMark(const QString &c)
{
    // The ellipsis here is the single character; three typed full stops are three separate marks.
    return c == u"," || c == u"." || c == u";" || c == u":" || c == u"\u2026";
}

bool isBigMark(const QString &c)
{
    return c == u"?" || c == u"!" || c == u"\u00BF" || c == u"\u00A1";
}

// Lays the text out in its style, every line one line box tall.
struct Laid {
    // QTextLayout cannot be copied, so it is held by pointer and moved out with the result.
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
};

Laid layOut(const QString &text, const QHTextStyle &style, double width, const QList<QTextLayout::FormatRange> &formats = {})
{
    Laid laid;
    laid.layout = std::make_unique<QTextLayout>(text, style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->setFormats(formats);
    laid.layout->beginLayout();
    const double lineBox = style.lineBoxHeight();
    double y = 0;
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        // A width of zero or less means no wrapping: the line gets a width no message is expected
        // to fill. sizeHint uses this by passing -1.
        line.setLineWidth(width > 0 ? width : 1e6);
        // Lines advance by the style's line box, not by their natural height, and the shift moves
        // the glyphs within that box.
        line.setPosition(QPointF(0, y + style.textShift()));
        y += lineBox;
    }
    laid.layout->endLayout();
    laid.height = y;
    return laid;
}
} // namespace

QList<StyleSegment> styleSegments(const QString &text)
{
    QList<StyleSegment> segments;
    const QStringList chars = graphemes::split(text);
    QString plain;
    const qsizetype n = chars.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString &c = chars.at(i);
        StyleSegment::Kind kind = StyleSegment::Kind::plain;
        if (isUpperCase(c))
            kind = StyleSegment::Kind::capital;
        else if (isBigMark(c))
            kind = StyleSegment::Kind::bigMark;
        else if (isMark(c)) {
            // The index checks come first and guard the neighbour lookups. In "7:30" the colon has
            // 7 and 3 beside it and stays plain; in "12, 30" a space follows the comma, so it is a
            // mark.
            const bool betweenNumerals = i > 0 && i < n - 1 && isNumeric(chars.at(i - 1)) && isNumeric(chars.at(i + 1));
            kind = betweenNumerals ? StyleSegment::Kind::plain : StyleSegment::Kind::mark;
        }
        if (kind == StyleSegment::Kind::plain) {
            plain += c;
            continue;
        }
        // The pending plain run goes out before the highlighted character to keep text order: "Hi,
        // at 7:30" becomes "H", "i", ",", " at 7:30".
        if (!plain.isEmpty()) {
            segments.append({plain, StyleSegment::Kind::plain});
            plain.clear();
        }
        // Highlighted characters are never merged, so "?!" gives two segments and later two dots.
        segments.append({c, kind});
    }
    if (!plain.isEmpty())
        segments.append({plain, StyleSegment::Kind::plain});
    return segments;
}

StyleHighlightText::StyleHighlightText(const QString &text, const QHTextStyle &style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style), m_progress(new QHAnimator(this, 0))
{
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_progress, &QHAnimator::valueChanged, this, [this] { update(); });
}

void StyleHighlightText::setActive(bool active, bool animated)
{
    // Repeating the current state leaves a running spring undisturbed.
    if (active == m_active)
        return;
    m_active = active;
    if (animated)
        m_progress->animate(active ? 1 : 0, QHMotion::spring250(), QHReducedMotion::Fade);
    else
        m_progress->setValue(active ? 1 : 0);
    update();
}

double StyleHighlightText::progress() const
{
    return m_progress->value();
}

int StyleHighlightText::heightForWidth(int width) const
{
    // Rounded up so that a fractional line box does not cut off the last line.
    return int(std::ceil(layOut(m_text, m_style, width).height));
}

QSize StyleHighlightText::sizeHint() const
{
    const Laid laid = layOut(m_text, m_style, -1);
    return QSize(int(std::ceil(laid.layout->maximumWidth())), int(std::ceil(laid.height)));
}

QSize StyleHighlightText::minimumSizeHint() const
{
    // No minimum width, as the text can wrap at any character; the height is that of one line.
    return QSize(0, int(std::ceil(m_style.lineBoxHeight())));
}

QList<StyleHighlightText::Dot> StyleHighlightText::dots(int width) const
{
    QList<Dot> result;
    const Laid laid = layOut(m_text, m_style, width);
    qsizetype position = 0;
    for (const StyleSegment &segment : styleSegments(m_text)) {
        const qsizetype start = position;
        // Advanced before the skips below; otherwise every later dot would be measured at the
        // wrong offset. Offsets are UTF-16 units, as QTextLayout expects.
        position += segment.text.size();
        if (segment.kind != StyleSegment::Kind::mark && segment.kind != StyleSegment::Kind::bigMark)
            continue;
        const QTextLine line = laid.layout->lineForTextPosition(int(start));
        if (!line.isValid())
            continue;
        const double left = line.cursorToX(int(start));
        const double right = line.cursorToX(int(position));
        const double top = line.y() + line.ascent() - line.ascent();
        const double height = line.ascent() + line.descent();
        // In right-to-left text the end of a character lies left of its start, hence the minimum
        // and the absolute width.
        const QRectF run(std::min(left, right), top, std::abs(right - left), height);
        const bool big = segment.kind == StyleSegment::Kind::bigMark;
        // For a run 20 high from y 0, a big mark's dot is centred at 10 and a small mark's at 14.
        const double y = big ? run.center().y() : run.bottom() - 0.3 * run.height();
        result.append({QPointF(run.center().x(), y), big ? 16.0 : 12.0});
    }
    return result;
}

void StyleHighlightText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // Clamped so that a value beyond either end cannot push the colour mix or the dot's alpha out
    // of range.
    const double progress = std::clamp(m_progress->value(), 0.0, 1.0);
    QList<QTextLayout::FormatRange> formats;
    // The capitals take the accent along the dots' spring, not at once.
    if (progress > 0) {
        const QColor letter = mixColors(QHColor::foreground.resolve(look), QHColor::highlightLetter.resolve(look), progress);
        qsizetype position = 0;
        for (const StyleSegment &segment : styleSegments(m_text)) {
            if (segment.kind == StyleSegment::Kind::capital) {
                QTextCharFormat format;
                format.setForeground(letter);
                formats.append({int(position), int(segment.text.size()), format});
            }
            position += segment.text.size();
        }
    }
    // The formats set only the foreground colour, so lines break just as in the unformatted layout
    // that dots() uses.
    const Laid laid = layOut(m_text, m_style, width(), formats);
    p.setPen(QHColor::foreground.resolve(look));
    laid.layout->draw(&p, QPointF(0, 0));
    if (progress <= 0)
        return;
    QColor dot = QHColor::highlightDot.resolve(look);
    // The dots fade in with the letters: half way through, their alpha is 0.3.
    dot.setAlphaF(0.6 * progress);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    for (const Dot &d : dots(width()))
        p.drawEllipse(d.centre, d.diameter / 2, d.diameter / 2);
}

} // namespace qh

#include "moc_StyleHighlighter.cpp"
