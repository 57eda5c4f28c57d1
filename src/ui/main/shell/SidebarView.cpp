#include "ui/main/shell/SidebarView.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHApplicationMark.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/shell/MainWindowTypes.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qh {

namespace {
const QHTextStyle &productNameStyle()
{
    static const QHTextStyle style = [] {
        QHTextStyle s = QHTextStyle::bodySemibold;
        s.spec.size = 17;
        s.spec.weight = 700;
        s.lineHeight = 25;
        s.tracking = -0.2;
        return s;
    }();
    return style;
}

// The "New" badge: it nods into place once, 0.4 s after it appears (from -8° and 0.85), and stays
// upright at full size under reduce motion.
class NewBadge final : public QWidget {
public:
    explicit NewBadge(QWidget *parent)
        : QWidget(parent), m_badge(new QHBadge(QCoreApplication::translate("SidebarRow", "New"), QHBadge::Variant::brand, std::nullopt, this)),
          m_nod(new QHAnimator(this, 0))
    {
        m_badge->hide();
        setAccessibleName(m_badge->text());
        connect(m_nod, &QHAnimator::valueChanged, this, [this] { update(); });
    }
    QSize sizeHint() const override { return m_badge->sizeHint(); }
    void nod()
    {
        m_nod->setValue(0);
        m_nod->animateTo(1, QHAnimation::spring(0.237, 0.5).delayed(0.4), QHReducedMotion::Instant);
    }

protected:
    // It nods as it appears; a window restored (from the dock, another desktop) shows its
    // children again with spontaneous show events, and the badge stays as it was.
    void showEvent(QShowEvent *event) override
    {
        if (!event->spontaneous())
            nod();
    }
    void paintEvent(QPaintEvent *) override
    {
        m_badge->resize(size());
        const QPixmap picture = m_badge->grab();
        const double p = env::value(this, qhReduceMotion) ? 1.0 : m_nod->value();
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(-8 * (1 - p));
        painter.scale(0.85 + 0.15 * p, 0.85 + 0.15 * p);
        painter.drawPixmap(QPointF(-width() / 2.0, -height() / 2.0), picture);
    }

private:
    QHBadge *m_badge;
    QHAnimator *m_nod;
};
} // namespace

// The mark and the product name: one element for assistive technology, named and heard as the
// column's heading (the mark itself is not read).
class SidebarHeader final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarHeader(SidebarView *sidebar) : QWidget(sidebar), m_sidebar(sidebar)
    {
        registerControlAccessible("qh::SidebarHeader", [](QObject *o) -> QAccessibleInterface * {
            return new QAccessibleWidget(static_cast<QWidget *>(o), QAccessible::Heading);
        });
        setFixedHeight(25 + 8);
        setAccessibleName(QStringLiteral("Quillhaven"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = QHColor::foreground.resolve(QHDrawContext::of(this).appearance);
        // 22 × 22, 5 in from the leading edge, centred in the header.
        const QRectF mark(5, (height() - 22) / 2.0, 22, 22);
        QHApplicationMark::paint(p, mark, ink);
        if (const double opacity = m_sidebar->expansion(); opacity > 0) {
            p.setOpacity(opacity);
            const QHTextStyle &style = productNameStyle();
            QHTextLayout(QStringLiteral("Quillhaven"), style)
                .draw(p, QPointF(mark.right() + 6, (height() - style.lineBoxHeight()) / 2.0), -1, ink);
        }
    }

private:
    SidebarView *m_sidebar;
};
// --- SidebarRow ---

SidebarRow::SidebarRow(const QString &title, QHIconName icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
    , m_hoverFill(new QHAnimator(this, 0))
{
    registerControlAccessible("qh::SidebarRow", [](QObject *o) -> QAccessibleInterface * {
        // The current page's row (and Help while its menu is open) is heard as selected.
        return new QHChoiceButtonAccessible(static_cast<QWidget *>(o), [](const QWidget *w) {
            return static_cast<const SidebarRow *>(w)->isSelected();
        });
    });
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(36);
    QHPointerModifier::attach(this);
    // Tab walks the rows: the kit's ring shows which one Space or Return would open.
    QHFocusRing::attach(this);
    // The fill follows the hover with the row's spring, which reduce motion turns into a short fade.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_hoverFill->animateTo(hovered ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
        update();
    });
    connect(m_hoverFill, &QHAnimator::valueChanged, this, [this] { update(); });
    m_newBadgeView = new NewBadge(this);
    m_newBadgeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_countBadge = new QHCountBadge(0, this);
    m_countBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeBadges();
}

void SidebarRow::placeBadges()
{
    // Only while expanded: the "New" badge, then the count from 1 up, at the trailing end.
    m_countBadge->setCount(m_attention);
    const bool showsCount = !m_collapsed && m_attention > 0;
    const bool showsNew = !m_collapsed && m_newBadge;
    int right = width() - 8;
    m_countBadge->setVisible(showsCount);
    if (showsCount) {
        const QSize size = m_countBadge->sizeHint();
        right -= size.width();
        m_countBadge->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
        right -= 8;
    }
    m_newBadgeView->setVisible(showsNew);
    if (showsNew) {
        const QSize size = m_newBadgeView->sizeHint();
        right -= size.width();
        m_newBadgeView->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
    }
}

void SidebarRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeBadges();
}

void SidebarRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (!QAccessible::isActive())
        return;
    // The bus hears a Selection event as the row's selected state changing; it drops a
    // state-change event of that flag.
    QAccessibleEvent event(this, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

void SidebarRow::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    placeBadges();
    update();
}

void SidebarRow::setShowsNewBadge(bool shows)
{
    m_newBadge = shows;
    placeBadges();
    update();
}

void SidebarRow::setTitleOpacity(double opacity)
{
    if (opacity == m_titleOpacity)
        return;
    m_titleOpacity = opacity;
    update();
}

void SidebarRow::setAttentionCount(int count)
{
    m_attention = count;
    placeBadges();
    update();
}

bool SidebarRow::isHovered() const
{
    return m_hover->isHovered();
}

QSize SidebarRow::sizeHint() const
{
    return QSize(36, 36);
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHDrawContext context = QHDrawContext::of(this);
    const double fill = m_selected ? 1.0 : std::clamp(m_hoverFill->value(), 0.0, 1.0);
    if (fill > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        QColor color = QHColor::neutral200.resolve(context.appearance);
        color.setAlphaF(color.alphaF() * fill);
        p.fillPath(shape, color);
    }
    const QRectF icon(8, (height() - 20) / 2.0, 20, 20);
    QHIcon::paint(p, icon, m_icon, QHColor::iconInk.resolve(context.appearance), QHIcon::Options{20, 2, false},
                  context.iconSize, context.iconStroke);
    if (m_collapsed && m_attention > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QHColor::destructive.resolve(context.appearance));
        // In the icon's top trailing corner, pushed 3 right and 2 up.
        p.drawEllipse(QRectF(icon.right() - 8 + 3, icon.top() - 2, 8, 8));
    }
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    if (m_titleOpacity <= 0)
        return;
    p.setOpacity(m_titleOpacity);
    const QHTextStyle &style = QHTextStyle::bodyMedium;
    QHTextLayout(text(), style).draw(p, QPointF(icon.right() + 8, (height() - style.lineBoxHeight()) / 2.0), -1,
                                     QHColor::foreground.resolve(context.appearance));
}

// --- SidebarView ---

SidebarView::SidebarView(SettingsAttentionModel *attention, QWidget *parent, Clock &clock)
    : QWidget(parent), m_attention(attention), m_width(new QHAnimator(this, 216, clock))
{
    connect(m_width, &QHAnimator::valueChanged, this, [this](double width) {
        setFixedWidth(int(std::lround(width)));
        updateExpansion();
    });
    setObjectName(QStringLiteral("sidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    m_header = new SidebarHeader(this);
    m_name = m_header;
    layout->addWidget(m_header);
    layout->addSpacing(6);
    auto *pages = new QVBoxLayout;
    pages->setSpacing(4);
    for (SidebarPage page : allSidebarPages()) {
        auto *row = new SidebarRow(sidebarPageTitle(page), sidebarPageIcon(page));
        row->setObjectName(QStringLiteral("page.") + toRawValue(page));
        connect(row, &QAbstractButton::clicked, this, [this, page] {
            setSelectedPage(page);
            if (onSelectPage)
                onSelectPage(page);
            const QString id = toRawValue(page);
            if (m_badges.contains(id) && onBadgeSeen)
                onBadgeSeen(id);
        });
        m_rows.append({page, row});
        pages->addWidget(row);
    }
    layout->addLayout(pages);
    // The free slot; the meetings setup card sits over its bottom edge.
    m_slot = new QWidget(this);
    m_slot->setObjectName(QStringLiteral("setupSlot"));
    m_slot->setMinimumHeight(0);
    m_slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_slot->installEventFilter(this);
    layout->addWidget(m_slot, 1);
    auto *footer = new QVBoxLayout;
    footer->setSpacing(4);
    footer->addWidget(new QHDivider);
    footer->addSpacing(4);
    m_help = new SidebarRow(tr("Help"), QHIconName::circleQuestionMark);
    m_help->setObjectName(QStringLiteral("help"));
    m_settings = new SidebarRow(tr("Settings"), QHIconName::settings);
    m_settings->setObjectName(QStringLiteral("settings"));
    footer->addWidget(m_help);
    footer->addWidget(m_settings);
    layout->addLayout(footer);

    m_helpMenu = new QHPopoverAnchor(m_help, QHPopoverAlignment::Leading, 260, nullptr);
    m_helpMenu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        QPointer<SidebarView> self(this);
        menu.items = helpMenuItems(
            [self](HelpMenuAction action) {
                if (self && self->onHelpAction)
                    self->onHelpAction(action);
            },
            canCheckForUpdates && canCheckForUpdates());
        return menu;
    });
    connect(m_helpMenu, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) { m_help->setSelected(presented); });
    connect(m_help, &QAbstractButton::clicked, this, [this] {
        m_helpMenu->setPresented(true);
        m_help->setSelected(true);
        if (m_badges.contains(QStringLiteral("help")) && onBadgeSeen)
            onBadgeSeen(QStringLiteral("help"));
    });
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (onSettingsTapped)
            onSettingsTapped();
    });
    if (m_attention)
        connect(m_attention, &SettingsAttentionModel::changed, this, &SidebarView::updateAttention);
    updateRows();
    updateAttention();
}

SidebarRow *SidebarView::pageRow(SidebarPage page) const
{
    for (const auto &[p, row] : m_rows) {
        if (p == page)
            return row;
    }
    return nullptr;
}

void SidebarView::setSelectedPage(SidebarPage page)
{
    m_selected = page;
    updateRows();
}

void SidebarView::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    updateRows();
}

void SidebarView::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return;
    m_fullScreen = fullScreen;
    // The window's own change of size carries the wider column: it takes no spring of its own.
    // Only a fold or unfold under way goes on to the new width.
    if (!m_collapsed && !m_width->isRunning())
        m_width->setValue(columnWidth());
    updateRows();
}

void SidebarView::setNewBadges(const QSet<QString> &badges)
{
    m_badges = badges;
    updateRows();
}

double SidebarView::expansion() const
{
    // Measured against the window's expanded width, so that full screen's wider column fades alike.
    return std::clamp((m_width->value() - 60) / (216.0 - 60), 0.0, 1.0);
}

void SidebarView::updateExpansion()
{
    // The titles keep their full width while the column narrows: they fade, clipped by it.
    const double opacity = expansion();
    for (const auto &[page, row] : m_rows)
        row->setTitleOpacity(opacity);
    m_help->setTitleOpacity(opacity);
    m_settings->setTitleOpacity(opacity);
    m_header->update();
}

int SidebarView::columnWidth() const
{
    if (m_collapsed)
        return 60;
    return m_fullScreen ? 256 : 216;
}

void SidebarView::updateRows()
{
    // Collapsing and expanding slide the page card along with the column's width.
    if (m_width->target() != columnWidth()) {
        if (isVisible())
            m_width->animateTo(columnWidth(), QHMotion::spring150(), QHReducedMotion::Fade);
        else
            m_width->setValue(columnWidth());
    }
    setFixedWidth(int(std::lround(m_width->value())));
    for (const auto &[page, row] : m_rows) {
        row->setSelected(page == m_selected);
        row->setCollapsed(m_collapsed);
        row->setShowsNewBadge(m_badges.contains(toRawValue(page)));
    }
    m_help->setCollapsed(m_collapsed);
    m_help->setShowsNewBadge(m_badges.contains(QStringLiteral("help")));
    m_settings->setCollapsed(m_collapsed);
    updateExpansion();
    placeSetupCard();
}

void SidebarView::setSetupCard(QWidget *card, int bleed)
{
    delete m_setupCard;
    m_setupCard = card;
    m_setupBleed = bleed;
    m_setupCardHeight.reset();
    if (card) {
        card->setParent(this);
        card->hide();
    }
    placeSetupCard();
}

void SidebarView::setMeetingIdle(bool idle)
{
    if (idle == m_meetingIdle)
        return;
    m_meetingIdle = idle;
    placeSetupCard();
}

bool SidebarView::showsSetupCard() const { return m_setupCard && !m_setupCard->isHidden(); }

int SidebarView::setupSlotHeight() const { return m_collapsed || !m_meetingIdle ? 0 : m_slot->height(); }

void SidebarView::placeSetupCard()
{
    if (!m_setupCard || m_placing)
        return;
    // Showing the card changes its height (it starts over when it appears): one pass at a time.
    m_placing = true;
    const QRect slot = m_slot->geometry();
    const int width = slot.width() + 2 * m_setupBleed;
    const auto measure = [&] {
        const int h = m_setupCard->hasHeightForWidth() ? m_setupCard->heightForWidth(width) : m_setupCard->sizeHint().height();
        m_setupCardHeight = std::max(0, h - 2 * m_setupBleed);
    };
    if (!m_setupCard->isHidden())
        measure();
    const int slotHeight = setupSlotHeight();
    const auto fits = [&] { return slotHeight > 0 && double(m_setupCardHeight.value_or(0)) <= slotHeight + 0.5; };
    if (fits() && m_setupCard->isHidden()) {
        m_setupCard->show();
        measure();
    }
    if (!fits()) {
        // It gives way (a step grew past the slot, the column folded, a recording began) with
        // the keyboard perhaps on one of its steps: that goes on to the next control Tab reaches.
        if (!m_setupCard->isHidden() && holdsFocus(m_setupCard))
            handFocusToNext(m_setupCard);
        m_setupCard->hide();
    } else {
        const int height = m_setupCardHeight.value_or(0) + 2 * m_setupBleed;
        m_setupCard->setGeometry(slot.left() - m_setupBleed, slot.bottom() + 1 - height + m_setupBleed, width, height);
        m_setupCard->raise();
    }
    m_placing = false;
}

bool SidebarView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The card asks for another height through its geometry.
    if (event->type() == QEvent::LayoutRequest)
        placeSetupCard();
    return handled;
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_slot && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeSetupCard();
    return QWidget::eventFilter(watched, event);
}

void SidebarView::updateAttention()
{
    m_settings->setAttentionCount(m_attention ? settingsAttentionTotal(m_attention->inputs()) : 0);
}

void SidebarView::paintEvent(QPaintEvent *)
{
    // The column is clear: the window's backgroundTertiary shows through.
}

void SidebarView::mousePressEvent(QMouseEvent *event)
{
    // The header is a handle: dragging it moves the window.
    if (event->button() == Qt::LeftButton && m_header->geometry().contains(event->position().toPoint())) {
        if (QWindow *window = this->window()->windowHandle())
            window->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace qh

#include "moc_SidebarView.cpp"
#include "SidebarView.moc"
