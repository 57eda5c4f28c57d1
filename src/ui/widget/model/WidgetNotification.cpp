/*
 * Works out how large a notice card must be and how much text fits on it. cardSize sends standard
 * cards through wrapping and line counts and condensed cards through a one-line calculation; both
 * rest on textWidth, measured in the fonts defined here. fittedText and condensedTitleRoom use the
 * same allowances as the condensed layout, so a title shortened by them fits the card computed
 * later. Changing a font or a constant therefore affects both sizing and shortening.
 */
#include "ui/widget/model/WidgetNotification.h"

#include "core/Graphemes.h"
#include "ui/design/controls/SpokenText.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("WidgetNotification", text); }

constexpr double maximumWidth = 440;
constexpr double minimumStandardWidth = 340;
constexpr double textColumnInset = 90; // icon 32, gap 18, two paddings of 8, close button 24
constexpr double maximumHeight = 140;
// The 56 pixels condensedSize adds around the text bring this limit to the maximum width: 384 + 56
// = 440.
constexpr double condensedTextLimit = 384;

QFont titleFont() { return WidgetNotification::widgetFont(15, 600); }
QFont bodyFont() { return WidgetNotification::widgetFont(13, 400); }
QFont buttonFont() { return WidgetNotification::widgetFont(15, 400); }
QFont condensedTitleFont() { return WidgetNotification::widgetFont(15, 500); }

QSize standardSize(const WidgetNotification &n)
{
    double width = WidgetNotification::textWidth(n.title, titleFont()) + textColumnInset;
    width = width <= minimumStandardWidth ? minimumStandardWidth : std::min(width, maximumWidth);

    if (n.body && width < maximumWidth) {
        // Widens the card in steps of 10 until the body takes at most two lines or the maximum is
        // reached. A count below 1 means the text could not be measured, and widening would not
        // help.
        for (;;) {
            const int lines = WidgetNotification::lineCount(*n.body, bodyFont(), width - textColumnInset);
            if (lines <= 2 || lines < 1 || width >= maximumWidth)
                break;
            width = std::min(width + 10, maximumWidth);
        }
    }

    if (n.actionTitle) {
        std::optional<QString> second;
        if (n.offersMicrophoneMenu)
            second = WidgetNotification::microphoneMenuTitle();
        else if (n.secondaryActionTitle)
            second = n.secondaryActionTitle;
        // A second button counts only beside a main one. Labels of 120 and 180 pixels need 140 +
        // 200 + 16 + 32 = 388, which widens a 340 card. This step never narrows the card, so it
        // cannot undo the fitting of the body.
        if (second) {
            const double row = WidgetNotification::textWidth(*n.actionTitle, buttonFont()) + 20
                + WidgetNotification::textWidth(*second, buttonFont()) + 20 + 16 + 32;
            width = std::min(std::max(width, row), maximumWidth);
        }
    }

    // Lines are counted again because the buttons may have widened the column.
    const double column = width - textColumnInset;
    const int titleLines = WidgetNotification::lineCount(n.title, titleFont(), column);
    // Title and body count for two lines at most, and for one when unmeasurable. A one-line title,
    // two-line body and button give 36 + 38 + 44 + 16 = 134; a second title line would make 154,
    // cut to 140.
    double height = titleLines >= 1 ? std::min(titleLines, 2) * 20 + 16 : 36;
    if (n.body) {
        const int bodyLines = WidgetNotification::lineCount(*n.body, bodyFont(), column);
        height += bodyLines >= 1 ? std::min(bodyLines, 2) * 18 + 2 : 20;
    }
    if (n.actionTitle)
        height += 44;
    height = std::min(height + 16, maximumHeight);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize condensedSize(const WidgetNotification &n)
{
    const double titleRoom = WidgetNotification::textWidth(n.title, condensedTitleFont()) + 2;
    if (n.actionTitle) {
        const double w = WidgetNotification::textWidth(*n.actionTitle, buttonFont());
        // The button's share comes off the text limit first. With a 40 pixel label the text gets
        // at most 308, and 308 + 56 + 76 is again 440.
        const double textLimit = condensedTextLimit - (w + 20 + 16);
        const double width = std::min(std::min(textLimit, titleRoom) + 56 + w + 20 + 16, maximumWidth);
        return QSize(int(std::ceil(width)), 48);
    }
    if (titleRoom > condensedTextLimit)
        return QSize(int(maximumWidth), 36);
    return QSize(int(std::ceil(std::min(titleRoom + 56, maximumWidth))), 36);
}

// Trims blanks at both ends but keeps line breaks.
QString trimmedBlanks(const QString &text)
{
    const auto blank = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029);
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

WidgetNotification WidgetNotification::hiddenForAnHour()
{
    WidgetNotification n;
    n.id = QStringLiteral("hidden-for-an-hour");
    n.variant = Variant::condensed;
    n.severity = Severity::neutral;
    n.symbol = QStringLiteral("eye.slash");
    n.title = tr("The widget will be hidden for an hour");
    n.action = Action::of(Action::Kind::undoHide);
    n.actionTitle = tr("Undo");
    n.announcementPriority = priorityMedium;
    return n;
}

QString WidgetNotification::announcementText() const
{
    // A missing body or label is passed as an empty string. The secondary button's label is not
    // announced.
    return qhSpokenSentences({title, body.value_or(QString()), actionTitle.value_or(QString())});
}

QSize WidgetNotification::cardSize() const
{
    return variant == Variant::standard ? standardSize(*this) : condensedSize(*this);
}

QString WidgetNotification::microphoneMenuTitle()
{
    static const QString title = tr("Change Mic");
    return title;
}

QFont WidgetNotification::widgetFont(double size, double weight)
{
    QHFontSpec spec;
    spec.family = QHFontFamily::figtree;
    spec.size = size;
    spec.weight = weight;
    return spec.font();
}

int WidgetNotification::textWidth(const QString &text, const QFont &font)
{
    // The tiny subtraction keeps floating-point noise from adding a pixel: 52.0000000001 gives 52,
    // not 53.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text) - 1e-9));
}

int WidgetNotification::lineCount(const QString &text, const QFont &font, double width)
{
    const QFontMetricsF metrics(font);
    // The huge height leaves the layout unbounded downwards, and the width is at least 1 even for
    // a column of zero or less.
    const QRectF laid = metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e7), Qt::TextWordWrap, text);
    const double lineHeight = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    // Avoids dividing by zero; standardSize treats 0 as unmeasured.
    if (lineHeight <= 0)
        return 0;
    return int(std::round(std::ceil(laid.height()) / lineHeight));
}

QString WidgetNotification::fittedText(const QString &text, double room, const std::function<QString(const QString &)> &makeTitle)
{
    const QFont font = condensedTitleFont();
    const auto fits = [&](const QString &candidate) { return textWidth(makeTitle(candidate), font) + 2 <= room; };
    if (fits(text))
        return text;
    const QString ellipsis = QStringLiteral("…");
    // Whole characters go from the end: an emoji sequence or a flag is never split.
    QStringList characters = graphemes::split(text);
    // Stops after trying a single character with the ellipsis. The bare ellipsis is then returned
    // without being measured.
    while (characters.size() >= 2) {
        characters.removeLast();
        // Blanks go before the ellipsis is added, so “New York” cut after the space becomes
        // “New…”.
        const QString candidate = trimmedBlanks(characters.join(QString())) + ellipsis;
        if (fits(candidate))
            return candidate;
    }
    return ellipsis;
}

double WidgetNotification::condensedTitleRoom(const QString &buttonTitle)
{
    // Must stay equal to the text limit in condensedSize, or fitted titles would no longer match
    // the card.
    return condensedTextLimit - (textWidth(buttonTitle, buttonFont()) + 20 + 16);
}

} // namespace qh
