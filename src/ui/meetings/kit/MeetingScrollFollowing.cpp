#include "ui/meetings/kit/MeetingScrollFollowing.h"

#include "ui/design/overlays/InWindowTooltipModifier.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHScrollBar.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace qh {

namespace {
constexpr int kJumpPadding = 12;
} // namespace

MeetingScrollFollowing::MeetingScrollFollowing(QScrollArea *area, std::function<QWidget *(const QString &)> rowFor, QObject *parent)
    : QObject(parent ? parent : area), m_area(area), m_rowFor(std::move(rowFor))
{
    QScrollBar *bar = area->verticalScrollBar();
    // Actions and drags are the user's; setValue() from here and range clamps are not.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int) { userScrolled(bar->sliderPosition()); });
    connect(bar, &QAbstractSlider::sliderMoved, this, [this](int position) { userScrolled(position); });
    // A change of the content's or the viewport's height. While the user holds the bar the
    // list is the user's: it is not pulled to the end under the pointer, and whether it still
    // follows is measured where it now stands.
    connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar] {
        if (userHoldsBar()) {
            userScrolled(bar->sliderPosition());
            return;
        }
        if (m_followsEnd)
            scrollToEnd();
    });
    m_jump = new QHIconButton(QHIconName::arrowDown, tr("Jump to Bottom"),
                              QHIconButtonStyle{QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::md}, area);
    InWindowTooltipModifier::attach(m_jump, tr("Jump to Bottom"));
    m_jump->setIconSizeOverride(16);
    m_jump->hide();
    connect(m_jump, &QAbstractButton::clicked, this, &MeetingScrollFollowing::jumpToEnd);
    area->installEventFilter(this);
    scrollToEnd();
}

MeetingScrollFollowing::Geometry MeetingScrollFollowing::geometry() const
{
    if (!m_area)
        return {};
    const QScrollBar *bar = m_area->verticalScrollBar();
    const double viewport = m_area->viewport()->height();
    return Geometry{double(bar->value()), viewport, double(bar->maximum()) + viewport};
}

void MeetingScrollFollowing::userScrolled(int position)
{
    if (!m_area)
        return;
    Geometry g = geometry();
    g.offset = position;
    setFollowsEnd(g.isNearEnd());
}

bool MeetingScrollFollowing::userHoldsBar() const
{
    if (!m_area)
        return false;
    if (m_area->verticalScrollBar()->isSliderDown())
        return true;
    const auto strips = m_area->findChildren<QHScrollBar *>(Qt::FindDirectChildrenOnly);
    return std::any_of(strips.begin(), strips.end(), [](const QHScrollBar *strip) { return strip->isDragging(); });
}

void MeetingScrollFollowing::setFollowsEnd(bool follows)
{
    if (m_followsEnd == follows)
        return;
    m_followsEnd = follows;
    m_jump->setVisible(!follows);
    if (!follows) {
        placeJumpButton();
        m_jump->raise();
    }
    Q_EMIT followsEndChanged(follows);
}

void MeetingScrollFollowing::scrollToEnd()
{
    if (m_area)
        m_area->verticalScrollBar()->setValue(m_area->verticalScrollBar()->maximum());
}

void MeetingScrollFollowing::scrollToTarget()
{
    if (!m_area || !m_target)
        return;
    QWidget *row = m_rowFor ? m_rowFor(m_target->line) : nullptr;
    if (!row || !m_area->widget())
        return;
    const QPoint top = row->mapTo(m_area->widget(), QPoint(0, 0));
    const int centre = top.y() + row->height() / 2 - m_area->viewport()->height() / 2;
    m_area->verticalScrollBar()->setValue(centre);
}

void MeetingScrollFollowing::setTarget(std::optional<MeetingTranscriptTarget> target)
{
    if (m_target == target)
        return;
    m_target = std::move(target);
    if (!m_target) {
        setFollowsEnd(true);
        scrollToEnd();
        return;
    }
    setFollowsEnd(false);
    scrollToTarget();
}

void MeetingScrollFollowing::setResetKey(std::optional<QString> key)
{
    if (m_resetKey == key)
        return;
    m_resetKey = std::move(key);
    jumpToEnd();
}

void MeetingScrollFollowing::jumpToEnd()
{
    setFollowsEnd(true);
    scrollToEnd();
}

void MeetingScrollFollowing::appear()
{
    if (!m_target) {
        jumpToEnd();
        return;
    }
    setFollowsEnd(false);
    scrollToTarget();
}

void MeetingScrollFollowing::placeJumpButton()
{
    if (!m_area)
        return;
    const QSize size = m_jump->sizeHint();
    m_jump->setGeometry(m_area->width() - size.width() - kJumpPadding, m_area->height() - size.height() - kJumpPadding,
                        size.width(), size.height());
}

bool MeetingScrollFollowing::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the area's own destructor still sends events (focus), and reading the
    // guarded pointer then casts an object that is no longer a scroll area.
    if (event->type() == QEvent::Resize && watched == m_area)
        placeJumpButton();
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_MeetingScrollFollowing.cpp"
