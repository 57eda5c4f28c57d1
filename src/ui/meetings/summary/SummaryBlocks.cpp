/*
 * Builds the visual blocks of a meeting summary: foldable section headings, rows with a hover
 * fill, bullet markers, a barred frame around content, and painted text labels that can be
 * selected. A heading owns a fold control and a copy button but keeps no text or section content:
 * clicks go out as signals, and the fold state comes back through setFolded. The fold control is
 * the single source of the heading's title and accessible name, so title changes pass through it.
 * Labels paint their text themselves and keep a selection as two offsets into it, which mouse,
 * keyboard, focus and paint code share; lines are laid out again whenever a place in the text is
 * needed.
 */
#include "ui/meetings/summary/SummaryBlocks.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHNewLayout.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/kit/KitAccessibility.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QFocusEvent>
#include <QTextLayout>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

namespace qh {

namespace {

constexpr double kChevronFrame = 12;
constexpr double kLabelGap = 6;
// Used by both the fold control and its heading: the heading takes it back out of its left margin
// and the first gap, so a change here moves the fill without moving the label.
constexpr double kFillOutset = 4;

const QHTextStyle &headingStyle()
{
    return QHTextStyle::proseBold;
}

// Every string here shares one translation context, including those the fold control uses.
QString headingText(const char *text)
{
    return QCoreApplication::translate("SummaryHeading", text);
}

class FoldAccessible final : public QHButtonAccessible {
public:
    explicit FoldAccessible(QWidget *widget) : QHButtonAccessible(widget) {}
    QString text(QAccessible::Text t) const override
    {
        // The cast relies on registerAccessible creating this interface for the fold button's
        // class name only.
        auto *fold = static_cast<SummaryFoldButton *>(widget());
        if (t == QAccessible::Name)
            return fold->accessibleLabel();
        // The bus carries no text value for a button: the fold's state travels as the
        // description too, which a reader says after the name.
        if (t == QAccessible::Value || t == QAccessible::Description)
            return fold->accessibleValue();
        return QHButtonAccessible::text(t);
    }
};

// The heading as a whole is a heading to assistive technologies, named as its fold control is;
// the fold control inside it stays the button that folds.
class HeadingAccessible final : public QAccessibleWidget {
public:
    // The role is fixed here, while the name is read from the fold control on each query, so it
    // can't go stale when the title or the fold state changes.
    explicit HeadingAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<SummaryHeading *>(widget())->foldButton()->accessibleLabel();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        // The context menu's entries are added to the widget's own actions, so Copy Section can be
        // reached without a pointer.
        return QAccessibleWidget::actionNames() + QHContextMenuRegion::accessibleActionNames(widget());
    }
    void doAction(const QString &name) override
    {
        // The menu region gets the name first and reports whether it knew it; any other name falls
        // through to the standard widget actions.
        if (!QHContextMenuRegion::doAccessibleAction(widget(), name))
            QAccessibleWidget::doAction(name);
    }
};

void registerAccessible()
{
    // The static's initialiser runs once per process, however many controls are built. The fold
    // control's constructor triggers it, and that covers headings too, as each one creates a fold
    // control in its initialiser list.
    static const bool registered = [] {
        registerControlAccessible("qh::SummaryFoldButton",
                                  [](QObject *o) -> QAccessibleInterface * { return new FoldAccessible(static_cast<QWidget *>(o)); });
        registerControlAccessible("qh::SummaryHeading",
                                  [](QObject *o) -> QAccessibleInterface * { return new HeadingAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(registered);
}

// A label's lines as it lays them out (paragraph by paragraph, wrapped to its width, one line
// box each), for finding places in the text and drawing a selection.
struct LabelLines {
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    std::vector<int> offsets; // where each paragraph starts in the text
};

// Breaks must fall where QHTextLayout puts them when the label paints, or selection fills and
// click positions drift away from the visible text. Empty text still gives one paragraph with one
// line.
LabelLines labelLines(const QString &text, const QHTextStyle &style, double width)
{
    LabelLines out;
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    int offset = 0;
    // Counts lines over all paragraphs, so each line's y continues below the previous paragraph
    // instead of restarting at zero.
    int lines = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(paragraph, style.font());
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // A label that has no width yet would otherwise ask for a zero or negative line width.
            line.setLineWidth(std::max(1.0, width));
            line.setPosition(QPointF(0, lines * style.lineBoxHeight()));
            ++lines;
        }
        layout->endLayout();
        out.offsets.push_back(offset);
        // The extra one is the newline that split removed. For "ab\ncd" the offsets are 0 and 3,
        // so offset plus position in the paragraph is an index into the whole text.
        offset += int(paragraph.size()) + 1;
        out.paragraphs.push_back(std::move(layout));
    }
    return out;
}

} // namespace

SummaryFoldButton::SummaryFoldButton(QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_turn(new QHAnimator(this, 1, clock)), m_fill(new QHHoverFill(this, QHHoverMotion::Spring150, clock))
{
    registerAccessible();
    setFocusPolicy(Qt::TabFocus);
    // Tab reaches it: the kit's ring shows which section Space folds.
    QHFocusRing::attach(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
    connect(m_turn, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void SummaryFoldButton::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    // The old label must be read before the title changes, since labelMayHaveChanged compares it
    // with the new one to decide whether to announce anything.
    const QString before = accessibleLabel();
    m_title = title;
    labelMayHaveChanged(before);
    updateGeometry();
    update();
}

// Announces a new name only when the spoken label really differs. Folding a titled section keeps
// its label, while an untitled one switches between "Collapse section" and "Expand section".
void SummaryFoldButton::labelMayHaveChanged(const QString &before)
{
    if (accessibleLabel() == before)
        return;
    // The heading around it is named as it is.
    qhAccessibleNameChanged(this);
    if (auto *heading = qobject_cast<SummaryHeading *>(parentWidget()))
        qhAccessibleNameChanged(heading);
}

// Affects drawing and size only. The title itself stays stored, so the accessible name survives
// while an editor stands in for the drawn text.
void SummaryFoldButton::setShowsTitle(bool shows)
{
    m_showsTitle = shows;
    updateGeometry();
    update();
}

// Takes ownership of the widget and schedules the one it replaces for deletion. While one is set
// it takes the place of the painted title in measuring and painting; null brings the painted title
// back.
void SummaryFoldButton::setStaticTitle(QWidget *title)
{
    if (m_static)
        m_static->deleteLater();
    m_static = title;
    if (title) {
        title->setParent(this);
        // Clicks on the title must reach the button beneath, or only the chevron would fold the
        // section.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->show();
    }
    updateGeometry();
}

void SummaryFoldButton::setFolded(bool folded)
{
    if (m_folded == folded)
        return;
    const QString before = accessibleLabel();
    m_folded = folded;
    labelMayHaveChanged(before);
    // The value runs from 0 when folded to 1 when open, and paintEvent turns it into the chevron's
    // angle.
    m_turn->animate(folded ? 0 : 1, QHAnimation::timingCurve(QHMotion::snap, 0.2), QHReducedMotion::Fade);
    // Sent after m_folded has changed, because the event carries the new value and a reader may
    // query the description as soon as it hears of the change.
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

double SummaryFoldButton::turn() const
{
    return m_turn->value();
}

QString SummaryFoldButton::accessibleLabel() const
{
    if (!m_title.isEmpty())
        return m_title;
    return m_folded ? headingText("Expand section") : headingText("Collapse section");
}

QString SummaryFoldButton::accessibleValue() const
{
    return m_folded ? headingText("Collapsed") : headingText("Expanded");
}

// The fill's outset, the chevron and the gap add up to 4 + 12 + 6 = 22, the x where the title
// starts.
double SummaryFoldButton::titleLeft() const
{
    return kFillOutset + kChevronFrame + kLabelGap;
}

// Measures the title for a given control width, for both layout and painting. At width 200 the
// title may use 200 - 22 - 4 = 174; a longer one wraps and makes the rectangle taller. The height
// never drops below one heading line, even with no title, so the control can't collapse.
QRectF SummaryFoldButton::titleRect(double width) const
{
    const double available = std::max(0.0, width - titleLeft() - kFillOutset);
    if (m_static) {
        const int w = std::min(int(available), m_static->sizeHint().width());
        const int h = m_static->hasHeightForWidth() ? m_static->heightForWidth(w) : m_static->sizeHint().height();
        return {titleLeft(), 0, double(w), double(std::max(h, int(headingStyle().lineBoxHeight())))};
    }
    if (!m_showsTitle || m_title.isEmpty())
        return {titleLeft(), 0, 0, headingStyle().lineBoxHeight()};
    const QHTextLayout text(m_title, headingStyle());
    const QSizeF size = text.size(available);
    return {titleLeft(), 0, std::min(available, std::ceil(size.width())), std::max(size.height(), headingStyle().lineBoxHeight())};
}

QSize SummaryFoldButton::sizeHint() const
{
    // The ideal width is that of the unwrapped title. Without a title the control is just the
    // chevron with the outset on both sides, 4 + 12 + 4 = 20 wide.
    double ideal = 0;
    if (m_static)
        ideal = m_static->sizeHint().width();
    else if (m_showsTitle && !m_title.isEmpty())
        ideal = std::ceil(QHTextLayout(m_title, headingStyle()).idealWidth());
    const double width = ideal > 0 ? titleLeft() + ideal + kFillOutset : kFillOutset * 2 + kChevronFrame;
    return {int(std::ceil(width)), int(headingStyle().lineBoxHeight())};
}

QSize SummaryFoldButton::minimumSizeHint() const
{
    // Room for the chevron alone, so a narrow row can squeeze the title and make it wrap.
    return {int(kFillOutset * 2 + kChevronFrame), int(headingStyle().lineBoxHeight())};
}

int SummaryFoldButton::heightForWidth(int width) const
{
    return int(std::ceil(titleRect(width).height()));
}

void SummaryFoldButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_static)
        m_static->setGeometry(titleRect(width()).toAlignedRect());
}

void SummaryFoldButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill reaches 4 points beyond the label on each side; the label itself starts inside.
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 6);
    m_fill->paint(painter, shape, QHColor::ghostHover.resolve(context.appearance));

    const double lineHeight = headingStyle().lineBoxHeight();
    // Centred within the first line rather than the full height, so the chevron stays beside the
    // first line of a wrapped title. With a line box of 20 its top is at (20 - 12) / 2 = 4.
    const QRectF chevron(kFillOutset, (std::min(double(height()), lineHeight) - kChevronFrame) / 2, kChevronFrame, kChevronFrame);
    painter.save();
    // Moving the origin to the chevron's centre and back makes it spin in place: it points right
    // at turn 0 and down at turn 1. The surrounding save and restore keep the rotation off the
    // title and the focus ring.
    painter.translate(chevron.center());
    painter.rotate(90 * turn());
    painter.translate(-chevron.center());
    QHIcon::paint(painter, chevron, QHIconName::chevronRight, QHColor::foregroundTertiary.resolve(context.appearance),
                  {kChevronFrame, 2.5, false});
    painter.restore();

    if (!m_static && m_showsTitle && !m_title.isEmpty()) {
        const QRectF title = titleRect(width());
        QHTextLayout(m_title, headingStyle()).draw(painter, title.topLeft(), title.width(),
                                                    QHColor::foreground.resolve(context.appearance));
    }
    // Inset by 1 with a radius of 5, so the ring runs parallel to the fill's corner of 6.
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

SummaryHeading::SummaryHeading(const QString &title, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_fold(new SummaryFoldButton(this, clock)),
      m_copy(new QHIconButton(QHIconName::copy, headingText("Copy Section"),
                              {QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm, false, std::nullopt}, this)),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock))
{
    m_fold->setTitle(title);
    m_row = qhNewLayout<QHBoxLayout>(this);
    // The fold control's hover fill reaches 4 beyond its label on each side, but the label keeps
    // its own place in the row: 12 in from the edge and 8 before the next item.
    m_row->setContentsMargins(12 - int(kFillOutset), 16, 12, 4);
    m_row->setSpacing(0);
    relayout();
    // Hidden by opacity, not by visibility, so the heading keeps its height and layout.
    auto *opacity = new QGraphicsOpacityEffect(m_copy);
    // updateCopy casts this effect without checking, so it must be in place before the first
    // updateCopy call and must stay an opacity effect.
    m_copy->setGraphicsEffect(opacity);
    TooltipModifier::attach(m_copy, {headingText("Copy Section"), std::nullopt}, TooltipDelay::immediate);
    m_copy->setAccessibleName(headingText("Copy Section"));
    connect(m_fold, &QAbstractButton::clicked, this, &SummaryHeading::toggleRequested);
    connect(m_copy, &QAbstractButton::clicked, this, &SummaryHeading::copyRequested);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { updateCopy(); });
    // Tab reaches the control: it shows while it holds the keyboard, or the focus would sit on
    // nothing visible.
    m_copy->installEventFilter(this);
    // The menu item emits the same signal as the copy button, so the owner handles one request
    // however it was made.
    QHContextMenuRegion::attach(this, [this] {
        const QHMenuItem item{QHMenuItem::Action{QStringLiteral("copy"), headingText("Copy Section"), QStringLiteral("copy"), {},
                                                 std::nullopt, false, true, [this] { Q_EMIT copyRequested(); }}};
        return QList<QHMenuItem>{item};
    });
    updateCopy();
}

void SummaryHeading::setTitle(const QString &title)
{
    m_fold->setTitle(title);
}

// The heading takes ownership: the layout adopts the new editor and the old one is deleted once
// control returns to the event loop. While an editor is present the fold control stops drawing its
// title, which would otherwise appear twice.
void SummaryHeading::setEditableTitle(QWidget *editor)
{
    if (editor == m_editor)
        return;
    if (m_editor)
        m_editor->deleteLater();
    m_editor = editor;
    m_fold->setShowsTitle(!editor);
    relayout();
}

void SummaryHeading::setStaticTitle(QWidget *title)
{
    m_fold->setStaticTitle(title);
}

void SummaryHeading::setAccessory(QWidget *accessory)
{
    if (accessory == m_accessory)
        return;
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = accessory;
    relayout();
}

// Rebuilds the row from nothing, because the editor and the accessory can come and go
// independently. The order is fold control, editor, accessory, free space, copy button.
void SummaryHeading::relayout()
{
    // Deleting a layout item frees only the layout's bookkeeping; the widget it held lives on and
    // is added again below.
    while (QLayoutItem *item = m_row->takeAt(0))
        delete item;
    constexpr int gap = 8;
    m_row->addWidget(m_fold, 0, Qt::AlignVCenter);
    // The fold control already ends with 4 of empty outset, so 8 - 4 = 4 more leaves a visible gap
    // of 8. Once an editor or accessory has been placed, the full 8 applies.
    int before = gap - int(kFillOutset);
    for (QWidget *item : {m_editor.data(), m_accessory.data()}) {
        if (!item)
            continue;
        m_row->addSpacing(before);
        m_row->addWidget(item, 0, Qt::AlignVCenter);
        before = gap;
    }
    m_row->addSpacing(before);
    m_row->addStretch(1);
    m_row->addSpacing(gap);
    m_row->addWidget(m_copy, 0, Qt::AlignVCenter);
}

void SummaryHeading::setFolded(bool folded)
{
    m_fold->setFolded(folded);
}

bool SummaryHeading::isFolded() const
{
    return m_fold->isFolded();
}

bool SummaryHeading::copyShows() const
{
    return m_hover->isHovered() || m_copy->hasFocus();
}

bool SummaryHeading::eventFilter(QObject *watched, QEvent *event)
{
    // Qt moves the focus before it sends either event, so hasFocus in copyShows already gives the
    // new answer. The event is only observed and still reaches the button.
    if (watched == m_copy && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateCopy();
    return QWidget::eventFilter(watched, event);
}

void SummaryHeading::updateCopy()
{
    // At opacity 0 the button still takes Tab and clicks, which is why keyboard focus also has to
    // make it visible.
    static_cast<QGraphicsOpacityEffect *>(m_copy->graphicsEffect())->setOpacity(copyShows() ? 1 : 0);
}

SummaryRow::SummaryRow(QWidget *content, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_content(content), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock))
{
    auto *layout = qhNewLayout<QVBoxLayout>(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

bool SummaryRow::isHovered() const
{
    return m_hover->isHovered();
}

void SummaryRow::paintEvent(QPaintEvent *)
{
    // The fill covers the whole row, while the content sits 12 in from each side, so the highlight
    // extends past the text.
    if (!isHovered())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 6);
    painter.fillPath(shape, QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

SummaryBulletMarker::SummaryBulletMarker(int depth, QWidget *parent) : QWidget(parent), m_depth(depth)
{
    static const bool registered = (registerKitDecoration("qh::SummaryBulletMarker"), true);
    Q_UNUSED(registered);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

QSize SummaryBulletMarker::sizeHint() const
{
    return {16, int(QHTextStyle::prose.lineBoxHeight())};
}

void SummaryBulletMarker::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (drawsSquare()) {
        // 2 points above the baseline of the prose line beside it.
        const QFontMetricsF metrics(QHTextStyle::prose.font());
        const double baseline = QHTextStyle::prose.textShift() + metrics.ascent();
        // With the baseline at 15, the square runs from y 8 to 13.
        const QPainterPath square = QHShapeTokens::roundedRect(QRectF(2, baseline - 2 - 5, 5, 5), 1);
        painter.fillPath(square, QHColor::foregroundTertiary.resolve(look));
        return;
    }
    // Starting at 2 with a width of 14, the disc's text box fills the marker's 16.
    QHTextLayout(QString(QChar(0x25CF)), QHTextStyle::proseMarker).draw(painter, {2, 0}, 14, QHColor::foreground.resolve(look));
}

AIAdditionStyle::AIAdditionStyle(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    auto *layout = qhNewLayout<QVBoxLayout>(this);
    // The leading padding keeps the content clear of the bar, which is painted by this widget and
    // would be covered by a child on top of it.
    layout->setContentsMargins(leadingPadding, topPadding, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void AIAdditionStyle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, topPadding, barWidth, height() - topPadding), QHColor::dawn700.resolve(QHDrawContext::of(this).appearance));
}

SummaryLabel::SummaryLabel(const QString &text, const QHTextStyle &style, const QHColorValue &color, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style), m_color(color), m_maxLines(maxLines)
{
    // Painted: a screen reader reads it as text, not as an empty panel.
    static const bool registered = (registerKitCaption("qh::SummaryLabel"), true);
    Q_UNUSED(registered);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask for heightForWidth, and wrapped text would get the
    // height of the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void SummaryLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The selection is a pair of offsets into the old text, so it can't outlive it; -1 means no
    // selection.
    m_anchor = m_cursor = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SummaryLabel::setStruck(bool struck)
{
    // Striking through doesn't change the measurements, so a repaint is enough.
    m_struck = struck;
    update();
}

QSize SummaryLabel::sizeHint() const
{
    const int ideal = std::max(m_minimumWidth, int(std::ceil(QHTextLayout(m_text, m_style).idealWidth())));
    // The height is worked out for the width the label has now, and for its ideal width while it
    // has none.
    return {ideal, heightForWidth(width() > 0 ? width() : ideal)};
}

QSize SummaryLabel::minimumSizeHint() const
{
    return {m_minimumWidth, int(m_style.lineBoxHeight())};
}

// At least one line box, even for empty text, and at most m_maxLines of them when that is above
// zero. Five lines of 20 with a limit of 3 give min(100, 60) = 60.
int SummaryLabel::heightForWidth(int width) const
{
    const double natural = std::max(m_style.lineBoxHeight(), QHTextLayout(m_text, m_style).size(std::max(1, width)).height());
    const double limit = m_maxLines > 0 ? m_maxLines * m_style.lineBoxHeight() : natural;
    return int(std::ceil(std::min(natural, limit)));
}

// The callback doubles as the switch: the mouse, key and shortcut handlers act only while m_copy
// is set. Click focus is needed for the label to receive the copy and select-all keys.
void SummaryLabel::setSelectable(std::function<void(const QString &)> copy)
{
    m_copy = std::move(copy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
}

QString SummaryLabel::selectedText() const
{
    if (m_anchor < 0 || m_anchor == m_cursor)
        return {};
    // The cursor may lie before the anchor after a backward drag: anchor 7 and cursor 3 give the
    // four characters from 3.
    return m_text.mid(std::min(m_anchor, m_cursor), std::abs(m_cursor - m_anchor));
}

// Turns a point in the label into an offset in the text. The row comes from y divided by the line
// box and the place within it from x.
int SummaryLabel::positionAt(const QPointF &point) const
{
    const LabelLines laid = labelLines(m_text, m_style, width());
    const double box = m_style.lineBoxHeight();
    int shown = 0;
    for (const auto &layout : laid.paragraphs)
        shown += layout->lineCount();
    if (m_maxLines > 0)
        shown = std::min(shown, m_maxLines);
    // Dragging above or below the label sticks to the first or last visible row. With five lines
    // and a limit of 3, a point far below lands on row 2, so the pointer never selects from a
    // hidden line.
    const int wanted = std::clamp(int(std::floor(point.y() / box)), 0, std::max(0, shown - 1));
    int index = 0;
    for (size_t p = 0; p < laid.paragraphs.size(); ++p) {
        const QTextLayout &layout = *laid.paragraphs[p];
        for (int i = 0; i < layout.lineCount(); ++i, ++index) {
            // xToCursor answers within the paragraph, hence the paragraph's offset is added.
            if (index == wanted)
                return laid.offsets[p] + layout.lineAt(i).xToCursor(point.x());
        }
    }
    return int(m_text.size());
}

// Fills, line by line, the part of the selection that falls on each visible line. It must run
// before the text is drawn, or the fill would cover the letters.
void SummaryLabel::paintSelection(QPainter &painter)
{
    if (m_anchor < 0 || m_anchor == m_cursor)
        return;
    const int from = std::min(m_anchor, m_cursor);
    const int to = std::max(m_anchor, m_cursor);
    const LabelLines laid = labelLines(m_text, m_style, width());
    const double box = m_style.lineBoxHeight();
    const QColor fill = QHColor::rowSelected.resolve(QHDrawContext::of(this).appearance);
    int index = 0;
    for (size_t p = 0; p < laid.paragraphs.size(); ++p) {
        const QTextLayout &layout = *laid.paragraphs[p];
        for (int i = 0; i < layout.lineCount(); ++i, ++index) {
            if (m_maxLines > 0 && index >= m_maxLines)
                return;
            const QTextLine line = layout.lineAt(i);
            const int start = laid.offsets[p] + line.textStart();
            const int end = start + line.textLength();
            // Clips the selection to this line: 3 to 12 on a line spanning 5 to 10 gives 5 to 10.
            // Lines outside the selection, and blank ones, come out empty and are skipped.
            const int a = std::max(from, start);
            const int b = std::min(to, end);
            if (a >= b)
                continue;
            const double x1 = line.cursorToX(a - laid.offsets[p]);
            const double x2 = line.cursorToX(b - laid.offsets[p]);
            // In right-to-left text the later position can have the smaller x, so the edges are
            // ordered before filling.
            painter.fillRect(QRectF(std::min(x1, x2), index * box, std::abs(x2 - x1), box), fill);
        }
    }
}

bool SummaryLabel::event(QEvent *event)
{
    // Ctrl+C and Ctrl+A are the selection's while it has the keyboard, not the window's.
    if (m_copy && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            // Accepting the override makes Qt deliver the key to keyPressEvent instead of
            // triggering a shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void SummaryLabel::mousePressEvent(QMouseEvent *event)
{
    if (!m_copy || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Both ends start at the same place, which drops any earlier selection; a plain click
    // therefore selects nothing.
    m_anchor = m_cursor = positionAt(event->position());
    update();
}

void SummaryLabel::mouseMoveEvent(QMouseEvent *event)
{
    // A negative anchor means no press began a selection here, or it has since been cleared, so
    // the move is not a drag.
    if (!m_copy || !(event->buttons() & Qt::LeftButton) || m_anchor < 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_cursor = positionAt(event->position());
    update();
}

void SummaryLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_copy || event->button() != Qt::LeftButton || m_anchor < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_cursor = positionAt(event->position());
    update();
}

void SummaryLabel::keyPressEvent(QKeyEvent *event)
{
    if (m_copy && event == QKeySequence::Copy) {
        // With nothing selected the key is still consumed, but the callback is not called with
        // empty text.
        if (const QString selected = selectedText(); !selected.isEmpty())
            m_copy(selected);
        return;
    }
    if (m_copy && event == QKeySequence::SelectAll) {
        m_anchor = 0;
        // Selects the whole text, including lines hidden by the line limit, so a copy can contain
        // more than is shown.
        m_cursor = int(m_text.size());
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SummaryLabel::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A menu over it leaves the selection; focus gone elsewhere takes it away.
    if (!qhFocusLeavesForAWhile(event->reason()) && m_anchor >= 0) {
        m_anchor = m_cursor = -1;
        update();
    }
}

void SummaryLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Keeps the strike lines below inside the label when the full text has more lines than the
    // label shows.
    painter.setClipRect(rect());
    paintSelection(painter);
    const QColor color = m_color.resolve(QHDrawContext::of(this).appearance);
    // Held to its lines, the last one drawn ends in an ellipsis when more text follows.
    if (m_maxLines > 0)
        QHTextLayout(m_text, m_style).draw(painter, {0, 0}, width(), m_maxLines, color);
    else
        QHTextLayout(m_text, m_style).draw(painter, {0, 0}, width(), color);
    if (m_struck) {
        // One line through the middle of each line box the text fills.
        const QHTextLayout layout(m_text, m_style);
        const QSizeF size = layout.size(width());
        // The height is a whole number of line boxes apart from rounding error, so rounding
        // recovers the count.
        const int lines = int(std::round(size.height() / m_style.lineBoxHeight()));
        painter.setPen(QPen(color, 1));
        for (int i = 0; i < lines; ++i) {
            const double y = i * m_style.lineBoxHeight() + m_style.lineBoxHeight() / 2;
            // A single line is struck only as far as its text reaches; with several lines, each
            // one is struck across the full width.
            painter.drawLine(QPointF(0, y), QPointF(i == lines - 1 && lines == 1 ? size.width() : width(), y));
        }
    }
}

} // namespace qh

#include "moc_SummaryBlocks.cpp"
