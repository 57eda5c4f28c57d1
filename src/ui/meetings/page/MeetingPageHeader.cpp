/*
 * Paints and runs the row of buttons at the top of a meeting's page: back on one side, the actions
 * menu and the previous and next steps on the other. Each press goes through the page model's
 * navigation functions or opens a popover whose items the model builds from the actions handed in
 * at construction. The model's change signal drives one refresh, which sets whether stepping is
 * possible and updates the menu. The buttons share a single shape test, so clicks, pointer and
 * hover agree on where a button ends.
 */
#include "ui/meetings/page/MeetingPageHeader.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace qh {

PageNavButton::PageNavButton(QHIconName icon, std::optional<double> iconSize, std::optional<double> stroke, bool filled,
                             const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_size(iconSize), m_stroke(stroke), m_filled(filled),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Spring150))
{
    setFixedSize(32, 32);
    setAccessibleName(label);
    // Tab can focus the button but a click does not, so pressing it with the mouse leaves the
    // keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Tab reaches it: the kit's ring shows where the keyboard is.
    QHFocusRing::attach(this);
    // The hand and the hover fill show where a click lands: inside the rounded square.
    const auto inSquare = [this](const QPoint &position) { return hitButton(position); };
    QHPointerModifier::attach(this, inSquare);
    m_hover->setArea(inSquare);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

// QAbstractButton asks this before it takes a press. The half pixel moves the test to the pixel's
// centre: (0, 0) is tested at (0.5, 0.5), which the corner cuts off, while (16, 0) on the top edge
// counts.
bool PageNavButton::hitButton(const QPoint &pos) const
{
    // The rounded square takes the clicks, bare or filled; the frame's corners outside it do not.
    return QHShapeTokens::roundedRect(QRectF(rect()), 8).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

bool PageNavButton::isHovered() const
{
    return m_hover->isHovered();
}

void PageNavButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto context = QHDrawContext::of(this);
    // The opacity holds for everything painted below, so a disabled button dims its fill and icon
    // together.
    painter.setOpacity(isEnabled() ? 1 : 0.3);
    // Stays empty for a bare button at rest, which then paints no background. Hover blends from
    // the resting colour, transparent when bare, so progress 0 meets the resting look without a
    // jump. A disabled button ignores the progress and keeps its resting fill.
    std::optional<QColor> fill;
    // The hover fill comes and goes with the tracker's progress, so it fades out as it came in.
    if (isEnabled() && m_hover->progress() > 0)
        fill = mixColors(m_filled ? QHColor::backgroundSecondary.resolve(context.appearance) : QColor(Qt::transparent),
                         QHColor::secondaryHover.resolve(context.appearance), m_hover->progress());
    else if (m_filled)
        fill = QHColor::backgroundSecondary.resolve(context.appearance);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawPath(QHShapeTokens::roundedRect(QRectF(rect()), 8));
    }
    QHIcon::paint(painter, QRectF(rect()), m_icon, QHColor::foreground.resolve(context.appearance),
                  {m_size, m_stroke, false}, context.iconSize, context.iconStroke);
    // One pixel in on each side, the ring's shape is 30 by 30 inside the 32 by 32 button; its
    // corner drops from 8 to 7 to stay parallel to the fill's edge.
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
}

MeetingPageHeader::MeetingPageHeader(MeetingPageModel &model, MeetingPageModel::HeaderActions actions, QWidget *parent)
    : QWidget(parent), m_model(&model), m_actions(std::move(actions)),
      m_back(new PageNavButton(QHIconName::chevronLeft, 18.0, 2.25, true, pageTr("Back"), this)),
      m_more(new PageNavButton(QHIconName::ellipsis, std::nullopt, std::nullopt, false, pageTr("More actions"), this)),
      m_previous(new PageNavButton(QHIconName::chevronLeft, 16.0, std::nullopt, false, pageTr("Previous note"), this)),
      m_next(new PageNavButton(QHIconName::chevronRight, 16.0, std::nullopt, false, pageTr("Next note"), this)),
      m_menu(new QHPopoverAnchor(m_more, QHPopoverAlignment::Trailing, 240, {}))
{
    // A function rather than a finished list, so the items can be built from the model's state
    // when they are asked for.
    m_menu->setMenu([this] { return QHPopoverPresentation::Menu{menuItems(), 0, false, std::nullopt}; });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(4);
    layout->addWidget(m_back);
    layout->addStretch(1);
    layout->addWidget(m_more);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    TooltipModifier::attach(m_back, {pageTr("Back (Esc)"), std::nullopt}, TooltipDelay::immediate);
    TooltipModifier::attach(m_more, {pageTr("More actions"), std::nullopt}, TooltipDelay::immediate);
    TooltipModifier::attach(m_previous, {pageTr("Previous note"), QStringLiteral("J")}, TooltipDelay::immediate);
    TooltipModifier::attach(m_next, {pageTr("Next note"), QStringLiteral("K")}, TooltipDelay::immediate);

    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_model && m_model->services().navigation.goBack)
            m_model->services().navigation.goBack();
    });
    connect(m_more, &QAbstractButton::clicked, this, &MeetingPageHeader::toggleMore);
    // Makes a click handler for one direction. The inner lambda copies `by`, since the parameter
    // is gone by the time a click comes. The signs match those refresh() passes to canStep: -1 for
    // previous, 1 for next.
    const auto stepper = [this](int by) {
        return [this, by] {
            if (m_model && m_model->services().navigation.step)
                m_model->services().navigation.step(by);
        };
    };
    connect(m_previous, &QAbstractButton::clicked, this, stepper(-1));
    connect(m_next, &QAbstractButton::clicked, this, stepper(1));
    connect(&model, &MeetingPageModel::changed, this, &MeetingPageHeader::refresh);
    // The signal reports only later changes, so the first enabled states are set here, once the
    // menu has its builder.
    refresh();
}

QList<QHMenuItem> MeetingPageHeader::menuItems() const
{
    return m_model ? m_model->headerMenu(m_actions) : QList<QHMenuItem>{};
}

MeetingPageHeader::~MeetingPageHeader()
{
    // The menu closes while the header is still whole: closing it hides the popover layer, and
    // the pointer's leave that follows must not land on buttons half taken apart.
    m_menu->setPresented(false);
}

bool MeetingPageHeader::showsMore() const
{
    return m_menu->isPresented();
}

void MeetingPageHeader::refresh()
{
    // The conditional yields a temporary, which this reference keeps alive until the function
    // ends. Without a model it is an empty function, and both step buttons are then disabled.
    const auto &canStep = m_model ? m_model->services().navigation.canStep : std::function<bool(int)>();
    m_previous->setEnabled(canStep && canStep(-1));
    m_next->setEnabled(canStep && canStep(1));
    // The open menu follows the meeting (a transcript arriving, notes being written).
    m_menu->updateMenu();
}

void MeetingPageHeader::toggleMore()
{
    m_menu->setPresented(!m_menu->isPresented());
}

} // namespace qh

#include "moc_MeetingPageHeader.cpp"
