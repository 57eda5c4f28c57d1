#include "ui/meetings/search/MeetingSearchViews.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/people/ApplicationIcons.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/search/MeetingSearchMarks.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace qh {

namespace {

constexpr double kPillHeight = 34;
constexpr double kPillPadding = 14;
constexpr double kPillSpacing = 10;
constexpr double kRowInset = 6;
constexpr double kRowPadding = 16;

// A result as assistive technology reads it: a button that says whether it is the one Return
// opens (the keyboard stays in the field, so the selection is all that moves).
class SearchResultRowAccessible final : public QHButtonAccessible {
public:
    explicit SearchResultRowAccessible(QWidget *w)
        : QHButtonAccessible(w)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        s.selectable = true;
        s.selected = static_cast<SearchResultRow *>(widget())->isSelected();
        return s;
    }
};

// One line of text in a style, cut with an ellipsis to `width`, with the query's places marked.
// The marked letters take the match's own dark ink, as every search mark of the app does: the
// match's light fill stays the same in the dark look, where the line's light ink would vanish on it.
void drawMarkedLine(QPainter &p, const QRectF &box, const QString &text, const QString &query, const QHTextStyle &style,
                    const QColor &ink, const QColor &mark, const QColor &markInk)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
    QTextLayout layout(shown, font);
    layout.setFormats(meetingSearchMarkFormats(shown, query, mark, markInk));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(box.width() + 1);
    layout.endLayout();
    p.setPen(ink);
    const double top = box.top() + (style.lineBoxHeight() - line.height()) / 2;
    layout.draw(&p, QPointF(box.left(), top));
}

// `path` as far as it lies inside the search card, so a fill never squares off its corners.
QPainterPath insideCard(const QWidget *widget, const QPainterPath &path)
{
    const QPainterPath card = MeetingSearchDialog::shapeIn(widget);
    return card.isEmpty() ? path : path.intersected(card);
}

} // namespace

FilterPill::FilterPill(const QString &title, QHIconName icon, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
{
    setText(title);
    setAccessibleName(title);
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::TabFocus);
    // Tab reaches it: the kit's ring shows where the keyboard is.
    QHFocusRing::attach(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
}

void FilterPill::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void FilterPill::setIcon(QHIconName icon)
{
    m_icon = icon;
    update();
}

void FilterPill::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    update();
}

QSize FilterPill::sizeHint() const
{
    const double title = QFontMetricsF(QHTextStyle::body.font()).horizontalAdvance(text());
    return QSize(int(std::ceil(kPillPadding * 2 + 16 + kPillSpacing + title + kPillSpacing + 12)), int(kPillHeight));
}

void FilterPill::paintEvent(QPaintEvent *)
{
    const QHDrawContext ctx = QHDrawContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = inner.height() / 2;
    // The hover fill eases in and out with the tracker; the open state is drawn at once.
    const QColor fill = m_open ? QHColor::filterOpenFill.resolve(ctx.appearance)
                               : mixColors(QHColor::backgroundTertiary.resolve(ctx.appearance),
                                           QHColor::subtleHover.resolve(ctx.appearance), m_hover->progress());
    p.setPen(QPen(m_open ? QHColor::filterOpenBorder.resolve(ctx.appearance) : QHColor::border.resolve(ctx.appearance), 1));
    p.setBrush(fill);
    p.drawRoundedRect(inner, radius, radius);

    const QColor ink = QHColor::foreground.resolve(ctx.appearance);
    double x = kPillPadding;
    QHIcon::paint(p, QRectF(x, (r.height() - 16) / 2, 16, 16), m_icon, ink, {16, std::nullopt, false});
    x += 16 + kPillSpacing;
    const QHTextStyle &style = QHTextStyle::body;
    const double titleWidth = QFontMetricsF(style.font()).horizontalAdvance(text());
    p.setFont(style.font());
    p.setPen(ink);
    p.drawText(QRectF(x, 0, titleWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += titleWidth + kPillSpacing;
    QHIcon::paint(p, QRectF(x, (r.height() - 12) / 2, 12, 12), QHIconName::chevronDown,
                  QHColor::foregroundTertiary.resolve(ctx.appearance), {12, 2.5, false});
    QHFocusRing::paint(p, this, QHShapeTokens::capsule(r.adjusted(1, 1, -1, -1)));
}

SearchResultRow::SearchResultRow(MeetingSearchModel::Result result, QString detail, QString day, QString query, QWidget *parent)
    : QAbstractButton(parent), m_result(std::move(result)), m_tile(new MeetingAppTile(m_result.entry.app(), 32, false,
                                                                                    ApplicationIconCache::shared(), this)),
      m_detail(std::move(detail)), m_day(std::move(day)), m_query(std::move(query))
{
    registerControlAccessible("qh::SearchResultRow", [](QObject *o) -> QAccessibleInterface * {
        return new SearchResultRowAccessible(static_cast<QWidget *>(o));
    });
    // The tile is part of the row's picture: clicks and hover belong to the row.
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(title());
    setAccessibleDescription(m_detail);
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SearchResultRow::setContent(MeetingSearchModel::Result result, QString detail, QString day, QString query)
{
    const bool sameApp = result.entry.app() == m_result.entry.app();
    m_result = std::move(result);
    m_detail = std::move(detail);
    m_day = std::move(day);
    m_query = std::move(query);
    // The tile stays and shows the other app: nothing under the user is made anew.
    if (!sameApp)
        m_tile->setApp(m_result.entry.app());
    // Each keystroke in the search gives every row its content again: a reader on a row hears
    // its title or detail only when they change.
    if (accessibleName() != title())
        setAccessibleName(title());
    if (accessibleDescription() != m_detail)
        setAccessibleDescription(m_detail);
    update();
}

QString SearchResultRow::title() const
{
    const QString t = m_result.entry.title.value_or(QString()).trimmed();
    return t.isEmpty() ? tr("Untitled meeting") : t;
}

void SearchResultRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // A selection event: the bridge reports it as the "selected" state changing, which it does
    // not for a plain state change of that flag.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QSize SearchResultRow::sizeHint() const { return QSize(400, 56); }

void SearchResultRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    Q_EMIT pointerEntered();
}

void SearchResultRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_tile->setGeometry(int(kRowInset + kRowPadding), height() / 2 - 16, 32, 32);
}

void SearchResultRow::paintEvent(QPaintEvent *)
{
    const QHDrawContext ctx = QHDrawContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kRowInset, 0, -kRowInset, 0);
    if (m_selected) {
        p.setBrush(QHColor::subtleHover.resolve(ctx.appearance));
        p.setPen(QPen(QHColor::border.resolve(ctx.appearance), 1));
        p.drawPath(insideCard(this, QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8)));
    }
    const QRectF content = box.adjusted(kRowPadding, 8, -kRowPadding, -8);

    const QRectF tile(m_tile->geometry());

    const QHTextStyle &caption = QHTextStyle::caption;
    const double dayWidth = std::ceil(QFontMetricsF(caption.font()).horizontalAdvance(m_day));
    const double textLeft = tile.right() + 12;
    const double textRight = content.right() - dayWidth - 8;
    const QColor ink = QHColor::foreground.resolve(ctx.appearance);
    const QColor muted = QHColor::foregroundTertiary.resolve(ctx.appearance);
    const QColor mark = QHColor::searchMatch.resolve(ctx.appearance);
    const QColor markInk = QHColor::searchMatchText.resolve(ctx.appearance);
    const double top = content.center().y() - 20;
    drawMarkedLine(p, QRectF(textLeft, top, textRight - textLeft, 20), title(), m_query, QHTextStyle::body, ink, mark, markInk);
    drawMarkedLine(p, QRectF(textLeft, top + 20, textRight - textLeft, 20), m_detail, m_query, caption, muted, mark, markInk);
    p.setFont(caption.font());
    p.setPen(muted);
    p.drawText(QRectF(content.right() - dayWidth, content.top(), dayWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignRight, m_day);
}

// ---- AskAboutRow ----------------------------------------------------------------------------

AskAboutRow::AskAboutRow(QWidget *parent) : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

QSize AskAboutRow::sizeHint() const { return {320, 44}; }

void AskAboutRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHDrawContext ctx = QHDrawContext::of(this);
    if (m_hover->isHovered()) {
        QPainterPath row;
        row.addRect(QRectF(rect()));
        p.fillPath(insideCard(this, row), QHColor::subtleHover.resolve(ctx.appearance));
    }
    const QColor ink = QHColor::foreground.resolve(ctx.appearance);
    const double iconSize = 16;
    QHIcon::paint(p, QRectF(kRowPadding, (height() - iconSize) / 2, iconSize, iconSize), QHIconName::sparkles, ink, {iconSize, {}, false});
    const QHTextStyle &style = QHTextStyle::body;
    p.setFont(style.font());
    p.setPen(ink);
    const double left = kRowPadding + iconSize + 8;
    const QRectF line(left, 0, std::max(0.0, width() - left - kRowPadding), height());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, line.width()));
}

} // namespace qh

#include "moc_MeetingSearchViews.cpp"
