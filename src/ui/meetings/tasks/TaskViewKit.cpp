/*
 * Supplies the small parts that task views are built from: text styles and measuring, tooltips,
 * labels, clickable facts, check box slots and accessible lines. The custom-drawn widgets measure
 * and paint through the same styles, so their size hints and painting have to stay in step. Each
 * has an accessible class registered under its class name, which reads its state back from the
 * widget. A check box is placed by hand over a slot in the layout, and because that can change the
 * stacking order, TaskLineAccessible puts check boxes first again for screen readers.
 */
#include "ui/meetings/tasks/TaskViewKit.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qh::tasks {

QHTextStyle textStyle(double size, double weight, double lineHeight, double tracking, bool uppercase, bool tabular)
{
    QHTextStyle style;
    style.spec.family = QHFontFamily::figtree;
    style.spec.size = size;
    style.spec.weight = weight;
    // "tnum" is the font feature for digits of equal width, so a changing number does not make its
    // text jitter.
    if (tabular)
        style.spec.features = {QStringLiteral("tnum")};
    style.lineHeight = lineHeight;
    style.tracking = tracking;
    style.uppercase = uppercase;
    return style;
}

QHAppearance lookOf(const QWidget *widget)
{
    return QHDrawContext::of(widget).appearance;
}

// Measures capitals when the style asks for them, since they are wider and TaskLabel paints them.
double lineWidth(const QString &text, const QHTextStyle &style)
{
    return QFontMetricsF(style.font()).horizontalAdvance(style.uppercase ? text.toUpper() : text);
}

// Keeps at most one task in editing and returns the ids whose state changed, the old one first, so
// the caller can update just those. With "a" being edited, starting "b" returns {"a", "b"}; a late
// end for "a" then returns nothing and leaves "b" in editing.
std::vector<QString> setEditedTask(std::optional<QString> &editingID, const QString &id, bool editing)
{
    const std::optional<QString> before = editingID;
    if (editing)
        editingID = id;
    else if (editingID == id)
        editingID.reset();
    if (before == editingID)
        return {};
    std::vector<QString> changed;
    // Either side may be empty: starting from no edit gives just the new id, and ending an edit
    // gives just the old one.
    for (const std::optional<QString> &task : {before, editingID})
        if (task)
            changed.push_back(*task);
    return changed;
}

void setTooltip(QWidget *control, const QString &text, bool immediate)
{
    // Looks at direct children only, so tooltips of widgets nested in the control are left alone.
    // findChildren returns its own list, which makes deleting inside the loop harmless to the
    // iteration.
    for (TooltipModifier *old : control->findChildren<TooltipModifier *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (old->content().text == text)
            return;
        delete old;
    }
    TooltipModifier::attach(control, {text, std::nullopt}, immediate ? TooltipDelay::immediate : TooltipDelay::standard);
}

// ---- TaskFactButton

namespace {

// Presents a fact as a button, or as static text without actions while it is words only. The mode
// is read on every call, so setWordsOnly takes effect without a new accessible object.
class TaskFactAccessible final : public QHButtonAccessible {
public:
    explicit TaskFactAccessible(QWidget *widget) : QHButtonAccessible(widget) {}
    TaskFactButton *fact() const { return static_cast<TaskFactButton *>(widget()); }
    QAccessible::Role role() const override { return fact()->isWordsOnly() ? QAccessible::StaticText : QHButtonAccessible::role(); }
    QStringList actionNames() const override { return fact()->isWordsOnly() ? QStringList() : QHButtonAccessible::actionNames(); }
    void doAction(const QString &actionName) override
    {
        // Keeps assistive technology from pressing a fact that the mouse cannot press either.
        if (!fact()->isWordsOnly())
            QHButtonAccessible::doAction(actionName);
    }
};

} // namespace

TaskFactButton::TaskFactButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // The string is the class's full name with its namespaces and must change along with the
    // class.
    registerControlAccessible("qh::tasks::TaskFactButton", [](QObject *o) -> QAccessibleInterface * {
        return new TaskFactAccessible(static_cast<QWidget *>(o));
    });
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::NoFocus);
}

void TaskFactButton::setWordsOnly(bool wordsOnly)
{
    m_wordsOnly = wordsOnly;
    // Clicks pass through to the widget underneath, normally the parent, as if the words were part
    // of it.
    setAttribute(Qt::WA_TransparentForMouseEvents, wordsOnly);
    if (wordsOnly)
        setCursor(Qt::ArrowCursor);
}

// The runs are drawn in order with `gap` between them. Each run's colour is followed through its
// pointer at every paint, so the colour must outlive the run.
void TaskFactButton::setRuns(std::vector<TextRun> runs, double gap)
{
    m_runs = std::move(runs);
    m_gap = gap;
    // Each rename is told to a reader: runs restyled with the same words are no news.
    if (const QString name = plainText(); name != accessibleName())
        setAccessibleName(name);
    // Even with unchanged words, a new style or gap can alter the width, so both layout and
    // painting are refreshed.
    updateGeometry();
    update();
}

// Joins the runs with single spaces whatever the drawn gap: "Due" and "Friday" give "Due Friday".
// Empty runs at the start add no leading space.
QString TaskFactButton::plainText() const
{
    QString out;
    for (const TextRun &run : m_runs)
        out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + run.text;
    return out;
}

void TaskFactButton::setUnderlined(bool underlined)
{
    if (m_underlined == underlined)
        return;
    m_underlined = underlined;
    update();
}

// Adds up the run widths with a gap before each run but the first, then rounds up so the end is
// not cut: 30.2 and 41.5 with a gap of 4 make 75.7, so 76. The height of 20 is the one paintEvent
// draws in.
QSize TaskFactButton::sizeHint() const
{
    double width = 0;
    for (size_t i = 0; i < m_runs.size(); ++i)
        width += lineWidth(m_runs[i].text, m_runs[i].style) + (i ? m_gap : 0);
    return {int(std::ceil(width)), 20};
}

void TaskFactButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = lookOf(this);
    double x = 0;
    for (const TextRun &run : m_runs) {
        const QFont font = run.style.font();
        const double w = lineWidth(run.text, run.style);
        painter.setFont(font);
        painter.setPen(run.color->resolve(look));
        // One extra point of width leaves room for rounding, so the last glyph is not clipped.
        const QRectF rect(x, 0, w + 1, 20);
        painter.drawText(rect, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, run.text);
        if (m_underlined) {
            const QFontMetricsF metrics(font);
            // Text centred in the 20-point height has its baseline at 10 + (ascent - descent) / 2,
            // and the line goes 1.5 below that. With ascent 12 and descent 4 the baseline is at 14
            // and the line at 15.5.
            const double y = 10 + (metrics.ascent() - metrics.descent()) / 2 + 1.5;
            painter.setPen(QPen(run.color->resolve(look), 1));
            painter.drawLine(QPointF(x, y), QPointF(x + w, y));
        }
        x += w + m_gap;
    }
}

void TaskFactButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TaskFactButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- TaskLabel

namespace {

// The role is chosen once, when this object is made, so setHeading must be called before a screen
// reader first asks for the label.
class TaskLabelAccessible final : public QAccessibleWidget {
public:
    explicit TaskLabelAccessible(QWidget *widget)
        : QAccessibleWidget(widget, static_cast<TaskLabel *>(widget)->isHeading() ? QAccessible::Heading : QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // Gives the text as it was set, not the capitals that paintEvent may draw.
        return t == QAccessible::Name ? static_cast<TaskLabel *>(widget())->text() : QAccessibleWidget::text(t);
    }
};

} // namespace

// Keeps the address of the colour, not a copy: pass one that outlives the label, such as a QHColor
// constant, and not a temporary.
TaskLabel::TaskLabel(const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_color(&color)
{
    registerControlAccessible("qh::tasks::TaskLabel", [](QObject *o) -> QAccessibleInterface * {
        return new TaskLabelAccessible(static_cast<QWidget *>(o));
    });
}

void TaskLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize TaskLabel::sizeHint() const
{
    // The extra point keeps rounding from eliding a label that has its full width: 41.2 gives 43.
    return {int(std::ceil(lineWidth(m_text, m_style))) + 1, int(std::ceil(m_style.lineBoxHeight()))};
}

void TaskLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_style.font());
    painter.setPen(m_color->resolve(lookOf(this)));
    const QString shown = m_style.uppercase ? m_text.toUpper() : m_text;
    painter.drawText(QRectF(rect()), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(shown, Qt::ElideRight, width()));
}

// ---- chevron buttons

QHButton *chevronButton(const QString &title, const QHButtonStyle &style, double gap, QWidget *parent)
{
    auto *button = new QHButton(title, style, parent);
    button->setTrailingIcon(QHButton::TrailingIcon{QHIconName::chevronDown, 12, 2.5, gap});
    return button;
}

namespace {

// Holds the check box's place in a layout. The slot is only as wide as the visible box, while the
// real check box, larger by its hit outset, is a separate widget moved to follow it. Both need the
// same parent, because place() uses the slot's own position as the check box's coordinates.
class CheckboxSlot final : public QWidget {
public:
    // Height 0 keeps the slot from making its line taller; the box hangs down from the slot's top.
    CheckboxSlot(QWidget *checkbox, const QHTextStyle &text, QWidget *parent)
        : CheckboxSlot(checkbox, boxTopFor(text) - QHCheckbox::hitOutset, 0, parent)
    {
    }
    // `top` is the top of the whole check box widget, with the hit outset already taken off,
    // measured from the slot's top.
    CheckboxSlot(QWidget *checkbox, int top, int height, QWidget *parent)
        : QWidget(parent)
        , m_checkbox(checkbox)
        , m_top(top)
    {
        setFixedSize(QHCheckbox::smallBoxSize, height);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void moveEvent(QMoveEvent *) override { place(); }
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // The first line is centred in its line box, as the text style draws it; the box's bottom
    // sits 3 points below its baseline.
    static int boxTopFor(const QHTextStyle &text)
    {
        // For a line box of 20, ascent 12 and descent 4, the baseline is (20 - 16) / 2 + 12 = 14.
        // A 16-point box would then start at 14 + 3 - 16 = 1. A box taller than baseline + 3 gets
        // a negative top and starts above the slot.
        const QFontMetricsF metrics(text.font());
        const double line = text.lineBoxHeight();
        const double baseline = (line - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
        return int(std::lround(baseline + 3 - QHCheckbox::smallBoxSize));
    }

    void place()
    {
        // The slot does not own the check box; the QPointer turns null if that is deleted first.
        if (!m_checkbox)
            return;
        m_checkbox->resize(m_checkbox->sizeHint());
        // Moving left by the outset puts the visible box exactly on the slot. The vertical outset
        // is already in m_top.
        m_checkbox->move(x() - QHCheckbox::hitOutset, y() + m_top);
        // Over the text beside it, where the target overlaps it. Raised only when another widget
        // stands above it: raising a box that is not shown yet (a row being shown) walks every
        // sibling of each of its ancestors, every other row of a long list among them.
        if (QWidget *parent = m_checkbox->parentWidget(); parent && topChild(parent) != m_checkbox)
            m_checkbox->raise();
    }

    // The child widget stacked highest.
    static QWidget *topChild(QWidget *parent)
    {
        // Qt keeps child widgets in stacking order with the topmost last, so the search runs from
        // the back. Windows such as popups are skipped, as they do not stack among the siblings.
        const QObjectList &children = parent->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            if ((*it)->isWidgetType() && !static_cast<QWidget *>(*it)->isWindow())
                return static_cast<QWidget *>(*it);
        return nullptr;
    }

    QPointer<QWidget> m_checkbox;
    int m_top = 0;
};

} // namespace

QWidget *taskCheckboxSlot(QWidget *checkbox, const QHTextStyle &text, QWidget *parent)
{
    return new CheckboxSlot(checkbox, text, parent);
}

QWidget *taskCheckboxSlot(QWidget *checkbox, int boxTop, int height, QWidget *parent)
{
    // `boxTop` is where the visible box starts, so the outset comes off here: with an outset of 4,
    // a box at 6 puts the check box widget at 2.
    return new CheckboxSlot(checkbox, boxTop - QHCheckbox::hitOutset, height, parent);
}

TaskLineAccessible::TaskLineAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

// Lists the children with check boxes first and the rest in their existing order: title, button,
// check box becomes check box, title, button. This is needed because raise() moves a widget to the
// end of its parent's children, which would have it read last. The list is built anew on each
// call, so it cannot go stale.
QList<QAccessibleInterface *> TaskLineAccessible::readingOrder() const
{
    QList<QAccessibleInterface *> children;
    // The base class is named explicitly: a plain child(i) would call the override below, which
    // calls this method again without end.
    const int count = QAccessibleWidget::childCount();
    children.reserve(count);
    for (int i = 0; i < count; ++i)
        children.append(QAccessibleWidget::child(i));
    std::stable_partition(children.begin(), children.end(),
                          [](const QAccessibleInterface *c) { return c && c->role() == QAccessible::CheckBox; });
    return children;
}

QAccessibleInterface *TaskLineAccessible::child(int index) const
{
    const QList<QAccessibleInterface *> children = readingOrder();
    // An index out of range gives null, as callers of the accessibility interface expect.
    return index >= 0 && index < children.size() ? children.at(index) : nullptr;
}

int TaskLineAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Has to search the same order that child() uses, so that an index and its child agree; a
    // stranger gives -1.
    return int(readingOrder().indexOf(child));
}

TaskLine::TaskLine(QWidget *parent) : QWidget(parent)
{
    // A static initialiser runs once, at the first TaskLine, so later lines do not register the
    // factory again.
    static const bool registered = [] {
        registerControlAccessible("qh::tasks::TaskLine",
                                  [](QObject *o) -> QAccessibleInterface * { return new TaskLineAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace qh::tasks

#include "moc_TaskViewKit.cpp"
