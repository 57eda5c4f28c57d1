#include "ui/design/controls/QHMarkdownText.h"

#include "ui/design/DesignLogging.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace qh {

namespace {

struct Marks {
    bool emphasis = false;
    bool strong = false;
    bool other = false;
    QString link;
};

// `<address>`: a scheme and no space, or a mail address (opened as mailto:).
std::optional<QString> autolinkAddress(QStringView inside)
{
    static const QRegularExpression uri(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\\s<>]*$"));
    static const QRegularExpression mail(QStringLiteral("^[^\\s<>@]+@[^\\s<>@]+\\.[^\\s<>@]+$"));
    if (uri.match(inside.toString()).hasMatch())
        return inside.toString();
    if (mail.match(inside.toString()).hasMatch())
        return QStringLiteral("mailto:") + inside;
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    QList<QHMarkdownRun> run()
    {
        parse(0, m_text.size(), {});
        return m_runs;
    }

private:
    bool isSpace(qsizetype i) const { return i < 0 || i >= m_text.size() || m_text.at(i).isSpace(); }
    bool isWordChar(qsizetype i) const { return i >= 0 && i < m_text.size() && m_text.at(i).isLetterOrNumber(); }

    bool matches(qsizetype i, QStringView delimiter, qsizetype end) const
    {
        return i + delimiter.size() <= end && QStringView(m_text).mid(i, delimiter.size()) == delimiter;
    }

    bool canOpen(qsizetype i, QStringView delimiter) const
    {
        const qsizetype after = i + delimiter.size();
        if (isSpace(after))
            return false;
        return delimiter.front() != u'_' || !isWordChar(i - 1);
    }

    bool canClose(qsizetype i, QStringView delimiter) const
    {
        if (isSpace(i - 1))
            return false;
        return delimiter.front() != u'_' || !isWordChar(i + delimiter.size());
    }

    // The closing delimiter for one opened at `from`, skipping escapes and code spans; -1 when none.
    qsizetype findClose(qsizetype from, qsizetype end, QStringView delimiter) const
    {
        for (qsizetype i = from; i < end; ++i) {
            const QChar c = m_text.at(i);
            if (c == u'\\') {
                ++i;
                continue;
            }
            if (c == u'`' && delimiter != u"`") {
                const qsizetype close = m_text.indexOf(u'`', i + 1);
                if (close >= 0 && close < end)
                    i = close;
                continue;
            }
            if (!matches(i, delimiter, end))
                continue;
            // A single delimiter is not part of a double or triple one.
            if (delimiter.size() == 1 && i + 1 < end && m_text.at(i + 1) == delimiter.front()) {
                while (i + 1 < end && m_text.at(i + 1) == delimiter.front())
                    ++i;
                continue;
            }
            if (canClose(i, delimiter))
                return i;
        }
        return -1;
    }

    void append(const QString &text, Marks marks)
    {
        if (text.isEmpty())
            return;
        if (!m_runs.isEmpty()) {
            QHMarkdownRun &last = m_runs.last();
            if (last.emphasis == marks.emphasis && last.strong == marks.strong && last.other == marks.other &&
                last.link == marks.link) {
                last.text += text;
                return;
            }
        }
        m_runs.append({text, marks.emphasis, marks.strong, marks.other, marks.link});
    }

    // The `]` that closes a link text opened at `open`, skipping escapes and nested brackets.
    qsizetype findLinkTextEnd(qsizetype open, qsizetype end) const
    {
        int depth = 0;
        for (qsizetype i = open + 1; i < end; ++i) {
            const QChar c = m_text.at(i);
            if (c == u'\\')
                ++i;
            else if (c == u'[')
                ++depth;
            else if (c == u']' && depth-- == 0)
                return i;
        }
        return -1;
    }

    // `[text](address)` at `i`: the link's text range, its address and where it ends.
    struct InlineLink {
        qsizetype textBegin, textEnd, end;
        QString address;
    };
    std::optional<InlineLink> inlineLink(qsizetype i, qsizetype end) const
    {
        const qsizetype close = findLinkTextEnd(i, end);
        if (close < 0 || close + 1 >= end || m_text.at(close + 1) != u'(')
            return std::nullopt;
        const qsizetype paren = m_text.indexOf(u')', close + 2);
        if (paren < 0 || paren >= end)
            return std::nullopt;
        // The destination, optionally in angle brackets, then an optional title, which is dropped.
        QString address = m_text.mid(close + 2, paren - close - 2).trimmed();
        if (const qsizetype space = address.indexOf(QRegularExpression(QStringLiteral("\\s"))); space >= 0)
            address.truncate(space);
        if (address.startsWith(u'<') && address.endsWith(u'>'))
            address = address.mid(1, address.size() - 2);
        if (address.isEmpty())
            return std::nullopt;
        return InlineLink{i + 1, close, paren + 1, address};
    }

    void parse(qsizetype begin, qsizetype end, Marks marks)
    {
        QString literal;
        const auto flush = [&] {
            append(literal, marks);
            literal.clear();
        };
        for (qsizetype i = begin; i < end;) {
            const QChar c = m_text.at(i);
            if (c == u'\\' && i + 1 < end && m_text.at(i + 1).isPunct()) {
                literal += m_text.at(i + 1);
                i += 2;
                continue;
            }
            if (c == u'[' && marks.link.isEmpty()) {
                if (const auto link = inlineLink(i, end)) {
                    flush();
                    Marks inner = marks;
                    inner.link = link->address;
                    parse(link->textBegin, link->textEnd, inner);
                    i = link->end;
                    continue;
                }
            }
            if (c == u'<' && marks.link.isEmpty()) {
                const qsizetype close = m_text.indexOf(u'>', i + 1);
                if (close > i + 1 && close < end) {
                    const QStringView inside = QStringView(m_text).mid(i + 1, close - i - 1);
                    if (const auto address = autolinkAddress(inside)) {
                        flush();
                        Marks inner = marks;
                        inner.link = *address;
                        append(inside.toString(), inner);
                        i = close + 1;
                        continue;
                    }
                }
            }
            if (c == u'`') {
                const qsizetype close = m_text.indexOf(u'`', i + 1);
                if (close > i + 1 && close < end) {
                    flush();
                    Marks inner = marks;
                    inner.other = true;
                    append(m_text.mid(i + 1, close - i - 1), inner);
                    i = close + 1;
                    continue;
                }
            }
            for (const QStringView delimiter : {QStringView(u"***"), QStringView(u"___"), QStringView(u"**"),
                                                QStringView(u"__"), QStringView(u"~~"), QStringView(u"*"),
                                                QStringView(u"_")}) {
                if (!matches(i, delimiter, end) || !canOpen(i, delimiter))
                    continue;
                const qsizetype close = findClose(i + delimiter.size() + 1, end, delimiter);
                if (close < 0)
                    continue;
                flush();
                Marks inner = marks;
                if (delimiter == u"~~")
                    inner.other = true;
                else {
                    inner.strong = inner.strong || delimiter.size() >= 2;
                    inner.emphasis = inner.emphasis || delimiter.size() != 2;
                }
                parse(i + delimiter.size(), close, inner);
                i = close + delimiter.size();
                goto next;
            }
            literal += c;
            ++i;
        next:;
        }
        flush();
    }

    const QString &m_text;
    QList<QHMarkdownRun> m_runs;
};

class QHMarkdownAccessible : public QAccessibleWidget {
public:
    explicit QHMarkdownAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    QAccessible::Role role() const override
    {
        return static_cast<QHMarkdownText *>(widget())->isHeading() ? QAccessible::Heading : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QHMarkdownText *>(widget())->plainText();
        return QAccessibleWidget::text(t);
    }
};

struct LinkRange {
    int start;
    int length;
    QString address;
};

struct Laid {
    QList<std::shared_ptr<QTextLayout>> paragraphs;
    QList<QList<LinkRange>> links; // per paragraph
    double width = 0;
    int lines = 0;
};

// `linkColor` colours the links' text; an invalid colour leaves it to the painter's pen.
Laid layOut(const QList<QHMarkdownRun> &runs, const QHTextStyle &style, double strongWeight, Qt::Alignment alignment,
            double width, const QColor &linkColor = {})
{
    // Split the runs into paragraphs at line breaks, each with its format ranges.
    struct Paragraph {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        QList<LinkRange> links;
    };
    QList<Paragraph> paragraphs(1);
    for (const QHMarkdownRun &run : runs) {
        const QFont font = markdownRunFont(run, style, strongWeight);
        const QStringList pieces = run.text.split(QLatin1Char('\n'));
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            if (p > 0)
                paragraphs.append(Paragraph{});
            Paragraph &paragraph = paragraphs.last();
            if (!pieces[p].isEmpty()) {
                QTextLayout::FormatRange range;
                range.start = int(paragraph.text.size());
                range.length = int(pieces[p].size());
                range.format.setFont(font);
                if (!run.link.isEmpty()) {
                    range.format.setFontUnderline(true);
                    if (linkColor.isValid())
                        range.format.setForeground(linkColor);
                    paragraph.links.append({range.start, range.length, run.link});
                }
                paragraph.formats.append(range);
                paragraph.text += pieces[p];
            }
        }
    }
    Laid laid;
    const double lineBox = style.lineBoxHeight();
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    const double wrap = width > 0 ? width : std::numeric_limits<double>::max() / 4;
    for (const Paragraph &paragraph : paragraphs) {
        auto layout = std::make_shared<QTextLayout>(paragraph.text, style.font());
        layout->setTextOption(option);
        layout->setFormats(paragraph.formats);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(wrap);
            line.setPosition(QPointF(0, laid.lines * lineBox));
            laid.width = std::max(laid.width, line.naturalTextWidth());
            ++laid.lines;
        }
        layout->endLayout();
        laid.paragraphs.append(layout);
        laid.links.append(paragraph.links);
    }
    return laid;
}

} // namespace

bool isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QList<QHMarkdownRun> parseInlineMarkdown(const QString &markdown)
{
    return Parser(markdown).run();
}

QFont markdownRunFont(const QHMarkdownRun &run, const QHTextStyle &style, double strongWeight)
{
    QHTextStyle runStyle = style;
    if (run.emphasis)
        runStyle.spec.italic = true;
    if (run.strong)
        runStyle.spec.weight = strongWeight;
    return runStyle.font();
}

QHMarkdownText::QHMarkdownText(const QString &markdown, const QHTextStyle &style, double strongWeight, QWidget *parent)
    : QWidget(parent), m_markdown(markdown), m_style(style), m_strongWeight(strongWeight),
      m_runs(parseInlineMarkdown(markdown))
{
    registerControlAccessible("qh::QHMarkdownText", [](QObject *o) -> QAccessibleInterface * {
        return new QHMarkdownAccessible(static_cast<QWidget *>(o));
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true); // the hand over links
}

void QHMarkdownText::changed()
{
    updateGeometry();
    update();
}

void QHMarkdownText::setMarkdown(const QString &markdown)
{
    const QString before = plainText();
    m_markdown = markdown;
    m_runs = parseInlineMarkdown(markdown);
    if (accessibleName().isEmpty() && plainText() != before)
        qhAccessibleNameChanged(this);
    changed();
}

void QHMarkdownText::setStyle(const QHTextStyle &style)
{
    m_style = style;
    changed();
}

void QHMarkdownText::setStrongWeight(double weight)
{
    m_strongWeight = weight;
    changed();
}

void QHMarkdownText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void QHMarkdownText::setColor(std::optional<QHDynamicColor> color)
{
    m_color = color;
    update();
}

QString QHMarkdownText::plainText() const
{
    QString text;
    for (const QHMarkdownRun &run : m_runs)
        text += run.text;
    return text;
}

QSizeF QHMarkdownText::textSize(double width) const
{
    const Laid laid = layOut(m_runs, m_style, m_strongWeight, m_alignment, width);
    return {std::ceil(laid.width), laid.lines * m_style.lineBoxHeight()};
}

int QHMarkdownText::heightForWidth(int width) const
{
    return int(std::ceil(textSize(width).height()));
}

QSize QHMarkdownText::sizeHint() const
{
    const QSizeF size = textSize(0);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void QHMarkdownText::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const Laid laid = layOut(m_runs, m_style, m_strongWeight, m_alignment, width(),
                             QHColor::noteLink.resolve(context.appearance));
    QPainter painter(this);
    painter.setPen(m_color.value_or(QHDynamicColor(QHColor::foreground)).resolve(context.appearance));
    const QPointF origin(0, m_style.textShift());
    for (const auto &layout : laid.paragraphs)
        layout->draw(&painter, origin);
}

QString QHMarkdownText::linkAt(const QPointF &point) const
{
    const Laid laid = layOut(m_runs, m_style, m_strongWeight, m_alignment, width());
    const QPointF at = point - QPointF(0, m_style.textShift());
    for (qsizetype p = 0; p < laid.paragraphs.size(); ++p) {
        if (laid.links.at(p).isEmpty())
            continue;
        const QTextLayout &layout = *laid.paragraphs.at(p);
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            const double left = line.x() + line.cursorToX(line.textStart());
            const QRectF box(left, line.y(), line.naturalTextWidth(), m_style.lineBoxHeight());
            if (!box.contains(at))
                continue;
            // The character under the point, not the caret position nearest to it.
            int position = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
            position = std::min(position, line.textStart() + line.textLength() - 1);
            for (const LinkRange &link : laid.links.at(p)) {
                if (position >= link.start && position < link.start + link.length)
                    return link.address;
            }
            return {};
        }
    }
    return {};
}

void QHMarkdownText::mouseMoveEvent(QMouseEvent *event)
{
    const bool overLink = !linkAt(event->position()).isEmpty();
    if (overLink && env::value(this, qhPointerCursor))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void QHMarkdownText::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void QHMarkdownText::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position()) : QString();
    if (m_pressedLink.isEmpty())
        QWidget::mousePressEvent(event);
}

void QHMarkdownText::mouseReleaseEvent(QMouseEvent *event)
{
    const QString pressed = std::exchange(m_pressedLink, QString());
    // A link opens when the button goes up over the link it went down on.
    if (pressed.isEmpty() || event->button() != Qt::LeftButton || linkAt(event->position()) != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QUrl url(pressed);
    if (!isOpenableLink(url)) {
        qCWarning(lcDesign) << "Not opening a link of scheme" << url.scheme();
        return;
    }
    if (QDesktopServices::openUrl(url))
        Q_EMIT linkOpened(url);
}

} // namespace qh

#include "moc_QHMarkdownText.cpp"
