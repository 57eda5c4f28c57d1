/*
 * Turns the compiled-in path texts into painter paths and draws icons from them, scaling a box 24
 * units wide to the wanted size. The glyph table is parsed whole on first use, with readNumber
 * splitting coordinates from commands and apply adding each finished command to the path.
 * Painting, the scaled outline and the partial outline then look glyphs up by the name's value.
 * Marks are painted the same way and also reported to one process-wide watcher, if one is set.
 */
#include "ui/design/tokens/QHIcon.h"

#include "ui/design/tokens/QHIconData.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include <array>
#include <cmath>
#include <vector>

namespace qh {

namespace {

// This array, the code names below and the enum expand the same list, so position i means the same
// icon in all three. The lookups by index rest on that.
constexpr std::array iconNames{
#define QH_ICON_ENTRY(name) QHIconName::name,
    QH_ICON_NAMES(QH_ICON_ENTRY)
#undef QH_ICON_ENTRY
};

constexpr std::array iconCodeNames{
#define QH_ICON_CODE_NAME(name) #name,
    QH_ICON_NAMES(QH_ICON_CODE_NAME)
#undef QH_ICON_CODE_NAME
};

bool readNumber(QStringView token, double *value)
{
    // The table's own numbers (digits with at most one point) are read directly; anything else
    // that may still be a number (a sign, an exponent) goes through Qt's reader.
    // Digits gather into one integer and one division places the point, so the result is the
    // correctly rounded value of the decimal.
    qint64 mantissa = 0;
    int decimals = 0, digits = 0;
    // Fifteen digits stay below 2^53 and the powers up to 1e15 are exact as doubles, so only the
    // division rounds. "12.75" gathers 1275 with 2 decimals and gives 1275 / 100.
    bool point = false, plain = token.size() <= 15;
    for (const QChar c : token) {
        if (!plain)
            break;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            mantissa = mantissa * 10 + (u - u'0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (u == u'.' && !point) {
            point = true;
        } else {
            plain = false;
        }
    }
    if (plain && digits > 0) {
        static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        *value = double(mantissa) / powers[decimals];
        return true;
    }
    const QChar first = token.front();
    if (!(first.isDigit() || first == QLatin1Char('.') || first == QLatin1Char('-') || first == QLatin1Char('+')))
        return false;
    bool ok = false;
    *value = token.toDouble(&ok);
    return ok && std::isfinite(*value);
}

void apply(QPainterPath &path, QChar command, const std::vector<double> &n)
{
    // The count must match exactly: "L 1 2 3 4" adds no line at all, not two. Z falls to the
    // default because parsePath closes the subpath itself.
    switch (command.unicode()) {
    case 'M':
        if (n.size() == 2)
            path.moveTo(n[0], n[1]);
        break;
    case 'L':
        if (n.size() == 2)
            path.lineTo(n[0], n[1]);
        break;
    case 'Q':
        if (n.size() == 4)
            path.quadTo(n[0], n[1], n[2], n[3]);
        break;
    case 'C':
        if (n.size() == 6)
            path.cubicTo(n[0], n[1], n[2], n[3], n[4], n[5]);
        break;
    default:
        break;
    }
}

QTransform boxTransform(const QRectF &rect)
{
    // Only the width sets the scale; the height is ignored. Points are scaled first and then
    // moved: with a rectangle 48 wide at (100, 50), the point (12, 12) lands on (124, 74).
    const double scale = rect.width() / 24.0;
    QTransform transform;
    transform.translate(rect.left(), rect.top());
    transform.scale(scale, scale);
    return transform;
}

} // namespace

QPainterPath QHIconGlyph::parsePath(QStringView text)
{
    QPainterPath path;
    // Numbers ahead of any command count as a move. For a text that starts with a command, the
    // first apply gets no numbers and adds nothing.
    QChar command = QLatin1Char('M');
    std::vector<double> numbers;
    numbers.reserve(6);
    qsizetype i = 0;
    const qsizetype length = text.size();
    while (i < length) {
        while (i < length && text[i] == QLatin1Char(' '))
            ++i;
        const qsizetype start = i;
        while (i < length && text[i] != QLatin1Char(' '))
            ++i;
        if (i == start)
            continue;
        const QStringView token = text.mid(start, i - start);
        double value = 0;
        if (readNumber(token, &value)) {
            numbers.push_back(value);
            continue;
        }
        // A command's numbers follow it, so it is carried out when the next command turns up, and
        // the last one after the loop. In "M 1 2 L 3 4 Z" the move happens on reading L and the
        // line on reading Z, just before the subpath closes.
        apply(path, command, numbers);
        numbers.clear();
        command = token.front();
        if (command == QLatin1Char('Z'))
            path.closeSubpath();
    }
    apply(path, command, numbers);
    // Filled drawings (Material's cut-outs among them) follow the non-zero rule. Set only on a
    // path with elements: setting it on an empty path would add a move.
    if (path.elementCount() > 0)
        path.setFillRule(Qt::WindingFill);
    return path;
}

std::span<const QHIconGlyph> QHIconGlyph::table()
{
    // Built once and never changed afterwards, so references handed out by of() stay valid.
    static const std::vector<QHIconGlyph> glyphs = [] {
        std::vector<QHIconGlyph> built;
        built.reserve(iconNames.size());
        for (std::size_t i = 0; i < iconNames.size(); ++i) {
            QHIconGlyph glyph;
            // A name without a data row still gets an empty glyph, which keeps the table as long
            // as the name list and the indexing in of() in range.
            if (int(i) < qhIconPathDataCount) {
                glyph.stroke = parsePath(QString::fromLatin1(qhIconPathData[i].stroke));
                glyph.fill = parsePath(QString::fromLatin1(qhIconPathData[i].fill));
            }
            built.push_back(std::move(glyph));
        }
        return built;
    }();
    return glyphs;
}

const QHIconGlyph &QHIconGlyph::of(QHIconName name)
{
    return table()[std::size_t(name)];
}

namespace QHIcon {

std::span<const QHIconName> allNames()
{
    return iconNames;
}

QString identifier(QHIconName name)
{
    const auto index = int(name);
    return index < qhIconPathDataCount ? QString::fromLatin1(qhIconPathData[index].identifier) : QString();
}

QString codeName(QHIconName name)
{
    return QString::fromLatin1(iconCodeNames[std::size_t(name)]);
}

std::optional<QHIconName> fromIdentifier(QStringView text)
{
    for (const QHIconName name : iconNames) {
        if (int(name) < qhIconPathDataCount && text == QLatin1String(qhIconPathData[int(name)].identifier))
            return name;
    }
    return std::nullopt;
}

void paint(QPainter &painter, const QRectF &frame, QHIconName name, const QColor &color, const Options &options,
           double iconSize, double iconStroke, double textShift)
{
    const double size = options.size.value_or(iconSize);
    const double strokeValue = options.stroke.value_or(iconStroke);
    const QHIconGlyph &glyph = QHIconGlyph::of(name);
    const QPointF centre = frame.center();
    // With a frame centred on (50, 50), size 16 and textShift 1, the box runs from (42, 41) to
    // (58, 57).
    const QRectF box(centre.x() - size / 2, centre.y() - size / 2 - textShift, size, size);
    const QTransform transform = boxTransform(box);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!glyph.stroke.isEmpty()) {
        // The path is mapped before it is stroked, so the box scale does not reach the pen and its
        // width must be scaled here: size 16 with stroke 2 gives 16 * 2 / 24, about 1.33.
        QPen pen(color, size * strokeValue / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(transform.map(glyph.stroke), pen);
    }
    if (!glyph.fill.isEmpty())
        painter.fillPath(transform.map(glyph.fill), color);
    if (options.filled && !glyph.stroke.isEmpty())
        painter.fillPath(transform.map(glyph.stroke), color);
    painter.restore();
}

namespace {
MarkWatcher &markWatcher()
{
    // Returned by reference so that watchMarks can replace it and markPainted can read it. Nothing
    // locks it, so both belong on one thread.
    static MarkWatcher watcher;
    return watcher;
}
} // namespace

void watchMarks(MarkWatcher watcher)
{
    markWatcher() = std::move(watcher);
}

void paintMark(QPainter &painter, const QRectF &frame, QHIconName name, const QColor &color, const QString &spokenAs,
               const Options &options, double iconSize, double iconStroke, double textShift)
{
    paint(painter, frame, name, color, options, iconSize, iconStroke, textShift);
    markPainted(painter, frame, spokenAs);
}

void markPainted(QPainter &painter, const QRectF &frame, const QString &spokenAs)
{
    // An empty watcher tests false and the mark goes unreported. The frame is mapped because the
    // caller gives it in the painter's own, possibly moved or scaled, coordinates.
    if (const MarkWatcher &watcher = markWatcher())
        watcher(painter.device(), painter.worldTransform().mapRect(frame), spokenAs);
}

QPainterPath scaledOutline(QHIconName name, const QRectF &rect)
{
    return boxTransform(rect).map(QHIconGlyph::of(name).stroke);
}

QPainterPath strokeReveal(QHIconName name, const QRectF &rect, double progress)
{
    QPainterPath trimmed;
    // Written as a negation so that NaN also yields an empty path.
    if (!(progress > 0))
        return trimmed;
    const double t0 = 1 - std::min(progress, 1.0);
    // Curves become short straight segments here, so lengths can be summed. Scaling first makes
    // the flattening suit the drawn size.
    const QList<QPolygonF> polygons = scaledOutline(name, rect).toSubpathPolygons();
    double total = 0;
    for (const QPolygonF &polygon : polygons) {
        for (qsizetype i = 1; i < polygon.size(); ++i)
            total += QLineF(polygon[i - 1], polygon[i]).length();
    }
    const double skip = t0 * total;
    double walked = 0;
    for (const QPolygonF &polygon : polygons) {
        bool started = false;
        for (qsizetype i = 1; i < polygon.size(); ++i) {
            const QLineF segment(polygon[i - 1], polygon[i]);
            const double next = walked + segment.length();
            // With two segments of 20 and progress 0.25, skip is 30: the first ends at 20 and is
            // left out, the second starts halfway along, at (30 - 20) / 20.
            if (next > skip) {
                if (!started) {
                    // Subpaths after the starting one have skip behind them, so the clamp starts
                    // them at their first point. The length test avoids dividing by zero on
                    // repeated points.
                    const double into = segment.length() > 0 ? std::max(0.0, skip - walked) / segment.length() : 0.0;
                    trimmed.moveTo(segment.pointAt(into));
                    started = true;
                }
                trimmed.lineTo(polygon[i]);
            }
            walked = next;
        }
    }
    return trimmed;
}

} // namespace QHIcon

} // namespace qh
