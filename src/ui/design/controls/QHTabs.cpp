/*
 * Places tab buttons side by side and paints the divider, underline and focus ring that belong to
 * the row as a whole. An arrow key goes through move() to setSelection(), which updates the base
 * class, informs assistive technology and emits selectionChanged(). Whatever changes the buttons'
 * places must run layoutButtons() before moveMark(), because markTarget() reads their positions.
 * Keyboard focus stays on the row, while the accessible classes report it as being on the selected
 * tab. A separate event filter keeps a host-wide divider level with the row's own.
 */
#include "ui/design/controls/QHTabs.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHOutsetItem.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr double inset = 12;
// outset() in the header and the tab's padding must change together, or the first title would
// leave the column's edge; this stops the build if only one does.
static_assert(QHTabs::outset() == int(inset));
constexpr double itemGap = 6;
constexpr double badgeInset = 8;
constexpr double tabGap = 8;
constexpr double leadingSide = 16;
// The tab is 44 px (12 + 20 + 12); the underline covers its last pixel and the one below it.
constexpr double tabHeight = 44;
static_assert(QHTabs::hairlineY() == int(tabHeight) - 1);
constexpr double underlineDrop = 13;
// The keyboard's ring stands this far outside a tab's content, inside its 12-px inset and clear
// of the underline.
constexpr double ringOutset = 6;
constexpr double ringRadius = 6;

double textWidth(const QString &text, const QHTextStyle &style)
{
    return text.isEmpty() ? 0 : QHTextLayout(text, style).idealWidth();
}

// While the row holds the keyboard, its selected tab is where a reader is: the one the arrows
// step from.
bool holdsTheReader(const QHTabButton *button)
{
    // Relies on each button being a direct child of its row, since the focus tested is the
    // parent's.
    const QWidget *row = button->parentWidget();
    return button->isSelected() && row && row->hasFocus();
}

// The cast in state() depends on the QHTabs constructor registering this class under the name of
// QHTabButton.
class QHTabAccessible : public QHButtonAccessible {
public:
    explicit QHTabAccessible(QWidget *w) : QHButtonAccessible(w, QAccessible::PageTab) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        auto *button = static_cast<QHTabButton *>(widget());
        s.selectable = true;
        s.selected = button->isSelected();
        s.focusable = true;
        // Replaces the base's answer, which describes the button itself, with one that takes the
        // row's focus into account.
        s.focused = holdsTheReader(button);
        return s;
    }
};

class QHTabListAccessible : public QAccessibleWidget {
public:
    explicit QHTabListAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::PageTabList) {}
    // Hands out the same tab that reports itself focused in QHTabAccessible::state(), so the two
    // answers agree. With no selected tab, or without focus on the row, the base's answer stands.
    QAccessibleInterface *focusChild() const override
    {
        for (QHTabButton *button : static_cast<QHTabs *>(widget())->buttons())
            if (holdsTheReader(button))
                return QAccessible::queryAccessibleInterface(button);
        return QAccessibleWidget::focusChild();
    }
};

} // namespace

QHTabButton::QHTabButton(QHTabs *tabs, QHTab tab)
    : QHChoiceButton(tabs, tab.value, tab.title)
{
    hoverTracker()->setObjectName(QStringLiteral("hover"));
    // The base has read the value and title by now, so the tab can be moved from. On this first
    // call there is no leading view yet, so one is made if the tab asks for it.
    setTab(std::move(tab));
}

void QHTabButton::setTab(QHTab tab)
{
    // The icon names the kind of leading view: the view is made again only when it changes.
    const bool sameLeading = m_leadingView && tab.leadingView && tab.leading == m_tab.leading;
    // Replaced after the comparison above, which needs the old icon, and before the steps below,
    // which read the new tab.
    m_tab = std::move(tab);
    setText(m_tab.title);
    // Two tabs that both have a view and no icon also count as the same kind, so the old view is
    // kept. If the factory returns null, paintEvent() falls back to the icon, if there is one.
    if (!sameLeading) {
        delete m_leadingView;
        m_leadingView = m_tab.leadingView ? m_tab.leadingView(this) : nullptr;
        if (m_leadingView) {
            m_leadingView->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A view without a valid size hint keeps the size it was made with; leadingWidth()
            // uses whatever width results.
            if (m_leadingView->sizeHint().isValid())
                m_leadingView->resize(m_leadingView->sizeHint());
            m_leadingView->show();
        }
    }
    if (m_tab.badge && !m_badge) {
        m_badge = new QHBadge(*m_tab.badge, QHBadge::Variant::brandLight, std::nullopt, this);
        // Part of the tab: clicks and the pointer belong to the button.
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge->show();
        // changeEvent() hears only of changes, so a badge made while the tab is already disabled
        // has to be faded here.
        if (!isEnabled()) {
            auto *fade = new QGraphicsOpacityEffect(m_badge);
            fade->setOpacity(0.5);
            m_badge->setGraphicsEffect(fade);
        }
    } else if (m_tab.badge) {
        m_badge->setText(*m_tab.badge);
    } else {
        delete m_badge;
        m_badge = nullptr;
    }
    // The order from here matters: the title's place depends on the leading view's width, the
    // badge's on the title, and sizeHint() reads the badge's placed position and width. Resizing
    // before the badge is moved would use its old place.
    const QRectF title = titleRect();
    if (m_leadingView)
        m_leadingView->move(int(inset), int(std::lround(title.center().y() - m_leadingView->height() / 2.0)));
    if (m_badge) {
        m_badge->resize(m_badge->sizeHint());
        m_badge->move(int(std::lround(badgeLeft())), int(std::lround(title.center().y() - m_badge->height() / 2.0)));
    }
    resize(sizeHint());
    update();
}

void QHTabButton::changeEvent(QEvent *event)
{
    // A disabled tab fades as a whole, its badge with it.
    if (event->type() == QEvent::EnabledChange && m_badge) {
        // The badge is a child widget with its own painting, so the opacity set in paintEvent()
        // does not reach it and it needs an effect. The badge owns that effect: setting another,
        // or null, deletes the old one.
        if (isEnabled()) {
            m_badge->setGraphicsEffect(nullptr);
        } else {
            auto *fade = new QGraphicsOpacityEffect(m_badge);
            fade->setOpacity(0.5);
            m_badge->setGraphicsEffect(fade);
        }
    }
    QHChoiceButton::changeEvent(event);
}

// With no icon and a 40 px title, the title ends at 52 and the badge starts at 66; a 10 px count
// between them moves it to 82.
double QHTabButton::badgeLeft() const
{
    double x = titleRect().right();
    if (m_tab.count)
        x += itemGap + textWidth(*m_tab.count, QHTextStyle::body);
    return x + itemGap + badgeInset;
}

double QHTabButton::leadingWidth() const
{
    // A live view takes precedence over the icon and brings its own width.
    if (m_leadingView)
        return m_leadingView->width();
    return m_tab.leading ? leadingSide : 0;
}

QRectF QHTabButton::titleRect() const
{
    // The title starts at 12 without anything before it, and at 12 + 16 + 6 = 34 after an icon.
    double x = inset;
    if (const double leading = leadingWidth(); leading > 0)
        x += leading + itemGap;
    return {x, inset, textWidth(m_tab.title, QHTextStyle::bodySemibold), QHTextStyle::bodySemibold.lineBoxHeight()};
}

QSize QHTabButton::sizeHint() const
{
    double width = titleRect().right();
    if (m_tab.count)
        width += itemGap + textWidth(*m_tab.count, QHTextStyle::body);
    // Replaces the sum instead of adding to it, because the badge's x already includes title and
    // count. A 20 px badge at 66 gives 86, and 98 with the closing inset.
    if (m_badge)
        width = m_badge->x() + m_badge->width();
    return {int(std::ceil(width + inset)), int(tabHeight)};
}

void QHTabButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled: the rest colours at half opacity.
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    const QColor ink = displayedColor(context.appearance);
    const QRectF title = titleRect();
    // A live view paints itself as a child widget, so the icon is drawn only when there is none.
    if (m_tab.leading && !m_leadingView)
        QHIcon::paint(painter, QRectF(inset, title.center().y() - leadingSide / 2, leadingSide, leadingSide),
                      *m_tab.leading, ink, {}, env::value(this, qhIconSize), env::value(this, qhIconStroke));
    QHTextLayout(m_tab.title, QHTextStyle::bodySemibold).draw(painter, title.topLeft(), title.width() + 1, ink);
    double x = title.right();
    // These steps must match those in badgeLeft() and sizeHint(), or the count would run into the
    // badge or out of the tab.
    if (m_tab.count) {
        x += itemGap;
        const double w = textWidth(*m_tab.count, QHTextStyle::body);
        QHTextLayout(*m_tab.count, QHTextStyle::body)
            .draw(painter, QPointF(x, title.top()), w + 1, QHColor::foregroundTertiary.resolve(context.appearance));
        x += w;
    }
}

QHTabs::QHTabs(QList<QHTab> tabs, const QVariant &selection, QWidget *parent, const Clock &clock)
    : QHChoiceRow(selection, parent, clock)
{
    registerControlAccessible("qh::QHTabButton",
                              [](QObject *o) -> QAccessibleInterface * { return new QHTabAccessible(static_cast<QWidget *>(o)); });
    registerControlAccessible("qh::QHTabs", [](QObject *o) -> QAccessibleInterface * {
        return new QHTabListAccessible(static_cast<QWidget *>(o));
    });
    setFocusPolicy(Qt::StrongFocus);
    // The arrows work wherever the focus came from; the ring shows only when the keyboard
    // brought it, so Tab does not land on the row showing no place.
    QHFocusRing::attach(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One pixel more than the tabs, for the lower half of the underline.
    setFixedHeight(int(tabHeight + 1));
    for (QHTab &tab : tabs) {
        m_buttons.append(new QHTabButton(this, std::move(tab)));
        addChoice(m_buttons.last());
    }
    layoutButtons();
    moveMark(false);
}

void QHTabs::setTabs(QList<QHTab> tabs)
{
    // A tab whose value stays keeps its button; the row itself, and with it the keyboard, stays.
    QList<QHTabButton *> kept = std::exchange(m_buttons, {});
    for (QHTab &tab : tabs) {
        qsizetype same = 0;
        while (same < kept.size() && kept.at(same)->tab().value != tab.value)
            ++same;
        if (same < kept.size()) {
            // Taken out of the list, so no second tab can claim the same button.
            QHTabButton *button = kept.takeAt(same);
            button->setTab(std::move(tab));
            m_buttons.append(button);
        } else {
            m_buttons.append(new QHTabButton(this, std::move(tab)));
            addChoice(m_buttons.last());
            // A child added to a parent that is already visible stays hidden until shown; the
            // constructor's buttons appear together with the row.
            m_buttons.last()->show();
        }
    }
    // Gives the base the whole row in its new order, without the leftover buttons, before those
    // are set to be deleted.
    setChoices(QList<QHChoiceButton *>(m_buttons.cbegin(), m_buttons.cend()));
    for (QHTabButton *gone : std::as_const(kept)) {
        // Hidden at once but deleted from the event loop, so a call that began in one of these
        // buttons' own handlers does not destroy it midway.
        gone->hide();
        gone->deleteLater();
    }
    layoutButtons();
    updateGeometry();
    // The underline follows its tab's new place at once, as when the row is laid out.
    moveMark(false);
}

void QHTabs::setSelection(const QVariant &value)
{
    // Copied before select() changes the selection; the loop below needs the old value to find the
    // tab that lost it.
    const QVariant before = selection();
    // select() must stand first in this condition: the other way round, nothing would be selected
    // while accessibility is inactive.
    if (select(value) && QAccessible::isActive()) {
        // The bus hears a Selection event as the tab's selected state changing (to what its
        // state says); it drops a state-change event of that flag. Only the two tabs changed.
        for (QHTabButton *button : m_buttons) {
            if (button->tab().value != before && button->tab().value != value)
                continue;
            QAccessibleEvent event(button, QAccessible::Selection);
            QAccessible::updateAccessibility(&event);
        }
        tellReaderFocus();
    }
    // Outside the condition, so listeners hear of the call whatever select() returned.
    Q_EMIT selectionChanged(value);
}

void QHTabs::tellReaderFocus()
{
    // focusInEvent() queues this call, so the focus may have moved on before it runs.
    if (!QAccessible::isActive() || !hasFocus())
        return;
    for (QHTabButton *button : m_buttons) {
        if (holdsTheReader(button)) {
            QAccessibleEvent focus(button, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
            return;
        }
    }
}

void QHTabs::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The row's own focus event follows this handler; the tab's comes after it, so that the
    // selected tab is what a reader is left on.
    QMetaObject::invokeMethod(this, &QHTabs::tellReaderFocus, Qt::QueuedConnection);
}

// This name hides QWidget::move() for calls made through a QHTabs.
void QHTabs::move(Move direction)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->tab().value == selection()) {
            index = i;
            break;
        }
    }
    // A selection that matches no tab gives the arrows nowhere to step from, so they do nothing.
    if (index < 0)
        return;
    // At either end neither branch applies and no signal is sent: with three tabs and index 2,
    // Right asks whether 3 < 3. Up and Down have no branch at all.
    if (direction == Move::left && index > 0)
        setSelection(m_buttons[index - 1]->tab().value);
    else if (direction == Move::right && index + 1 < m_buttons.size())
        setSelection(m_buttons[index + 1]->tab().value);
}

std::optional<QRectF> QHTabs::markTarget() const
{
    for (QHTabButton *button : m_buttons) {
        if (button->isSelected()) {
            const QRectF title = button->titleRect().translated(button->pos());
            // With a 20 px title line the title ends at 32, so the mark starts at 32 - 2 + 13 = 43
            // and fills rows 43 and 44: the hairline and the extra row below it.
            return QRectF(title.left(), title.bottom() - 2 + underlineDrop, title.width(), 2);
        }
    }
    return std::nullopt;
}

QLayoutItem *QHTabs::layoutItem()
{
    // A new item on each call; the layout it is added to takes ownership.
    return new QHOutsetItem(this, outset(), outset());
}

std::optional<QRectF> QHTabs::focusRing() const
{
    if (!QHFocusRing::shows(this))
        return std::nullopt;
    const QRectF room = QRectF(rect()).adjusted(1, 1, -1, -1);
    for (QHTabButton *button : m_buttons) {
        if (button->isSelected()) {
            // For an 80 px tab at x = 0 the content is 56 by 20 at (12, 12), and the ring 68 by 32
            // at (6, 6). It ends at 38, above the underline, and the intersection keeps it inside
            // the row.
            const QRectF content = QRectF(button->geometry()).adjusted(inset, inset, -inset, -inset);
            return content.adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset) & room;
        }
    }
    // Without a selected tab the ring spans the row but ends at 42, one pixel above the hairline.
    return room.adjusted(0, 0, 0, -2);
}

void QHTabs::layoutButtons()
{
    // The first tab's padding is the row's own outset: its title starts outset() in.
    double x = 0;
    for (QHTabButton *button : m_buttons) {
        // Tabs keep their hinted width even when the row is narrower. Widths of 80 and 60 put them
        // at 0 and 88.
        button->setGeometry(int(std::lround(x)), 0, button->sizeHint().width(), int(tabHeight));
        x += button->width() + tabGap;
    }
}

QSize QHTabs::sizeHint() const
{
    // Starts one gap short because the loop adds a gap for every tab: 80 and 60 give 148. An empty
    // row would come to -8, which is raised to 0.
    double width = -tabGap;
    for (QHTabButton *button : m_buttons)
        width += button->sizeHint().width() + tabGap;
    return {int(std::max(0.0, width)), int(tabHeight + 1)};
}

void QHTabs::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
    moveMark(false);
}

void QHTabs::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        move(Move::left);
        break;
    case Qt::Key_Right:
        move(Move::right);
        break;
    // Up and Down change nothing in move(), but are accepted below and so do not travel on to the
    // parent.
    case Qt::Key_Up:
        move(Move::up);
        break;
    case Qt::Key_Down:
        move(Move::down);
        break;
    default:
        // Returns without accept(), so QWidget can ignore the key and let the parent have it.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void QHTabs::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    // Disabled: the rest colours at half opacity.
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    // The divider spans the column the row lines up with, not the padding that reaches past it.
    painter.fillRect(QRectF(outset(), hairlineY(), std::max(0, width() - 2 * outset()), 1),
                     QHColor::border.resolve(context.appearance));
    // Painted after the divider so that it covers it on the row they share.
    if (const auto underline = underlineRect(); underline && isMarkShown())
        painter.fillRect(*underline, QHColor::neutral800.resolve(context.appearance));
    if (const auto ring = focusRing()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(*ring, ringRadius));
    }
}

QHTabsHairline::QHTabsHairline(QWidget *host) : QObject(host), m_host(host), m_divider(new QHDivider(host))
{
    // Puts the divider beneath the host's other children, so the tab row paints over it.
    m_divider->lower();
    m_host->installEventFilter(this);
    place();
}

void QHTabsHairline::setTabs(QHTabs *tabs)
{
    if (m_tabs == tabs)
        return;
    // The old row must stop reporting here; if it has been destroyed, the QPointer is already
    // null.
    if (m_tabs)
        m_tabs->removeEventFilter(this);
    m_tabs = tabs;
    if (m_tabs)
        m_tabs->installEventFilter(this);
    // Setting a row causes no resize or move by itself, so the divider is placed directly.
    place();
}

bool QHTabsHairline::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_host || watched == m_tabs) && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    // Events are only observed, and go on to their widget as usual.
    return QObject::eventFilter(watched, event);
}

void QHTabsHairline::place()
{
    const int bottom = m_host->height() - 1;
    // mapTo() requires the host to be an ancestor of the row, so a row that is not inside the host
    // counts as none.
    const int y = m_tabs && m_host->isAncestorOf(m_tabs) ? m_tabs->mapTo(m_host, QPoint(0, QHTabs::hairlineY())).y() : bottom;
    // Limited to the host's last pixel row: in a host 200 px high, a row at y = 100 puts the
    // divider at 143, while one at 170 would give 213 and is held at 199.
    m_divider->setGeometry(0, std::min(y, bottom), m_host->width(), 1);
}

} // namespace qh

#include "moc_QHTabs.cpp"
