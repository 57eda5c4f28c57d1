/*
 * Keeps the values shared by the widget's manager and its views, and tells listeners when one of
 * them really changes. Simple values go through one helper that compares, stores and then emits a
 * signal. The two shape lists arrive by value, are moved in, and report through a single
 * replaceable callback instead of a signal. In both paths the new value is stored before anyone is
 * told, so a listener that reads it back gets the new one.
 */
#include "ui/widget/control/FloatingWidgetState.h"

namespace qh::widget {

namespace {

// Stores `value` and announces it only when it differs.
template<typename T, typename Signal>
void assign(FloatingWidgetState *state, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    // Must precede the emit: directly connected slots run inside it, and one that sets the same
    // value again stops at the comparison above instead of recursing.
    field = value;
    Q_EMIT(state->*signal)();
}

} // namespace

FloatingWidgetState::FloatingWidgetState(qh::WidgetEdge edge, QObject *parent)
    : QObject(parent)
    , m_edge(edge)
{
}

void FloatingWidgetState::setEdge(qh::WidgetEdge edge) { assign(this, m_edge, edge, &FloatingWidgetState::edgeChanged); }
void FloatingWidgetState::setDragging(bool dragging)
{
    assign(this, m_isDragging, dragging, &FloatingWidgetState::draggingChanged);
}
void FloatingWidgetState::setLocalNotice(const std::optional<WidgetNotification> &notice)
{
    // An empty optional clears the notice; clearing it twice emits once. The timeline has its own
    // setter and signal, so a slot running here still sees the previous timeline.
    assign(this, m_localNotice, notice, &FloatingWidgetState::localNoticeChanged);
}
void FloatingWidgetState::setLocalTimeline(const std::optional<NoticeTimeline> &timeline)
{
    assign(this, m_localTimeline, timeline, &FloatingWidgetState::localTimelineChanged);
}
void FloatingWidgetState::setMeetingNotice(const std::optional<WidgetNotification> &notice)
{
    assign(this, m_meetingNotice, notice, &FloatingWidgetState::meetingNoticeChanged);
}
void FloatingWidgetState::setMeetingTimeline(const std::optional<NoticeTimeline> &timeline)
{
    assign(this, m_meetingTimeline, timeline, &FloatingWidgetState::meetingTimelineChanged);
}
void FloatingWidgetState::setMeetingPill(const std::optional<WidgetMeetingPillState> &pill)
{
    assign(this, m_meetingPill, pill, &FloatingWidgetState::meetingPillChanged);
}
void FloatingWidgetState::setShowsScratchpadButton(bool shows)
{
    assign(this, m_showsScratchpadButton, shows, &FloatingWidgetState::showsScratchpadButtonChanged);
}
void FloatingWidgetState::setScratchpadShortcutLabel(const std::optional<QString> &label)
{
    assign(this, m_scratchpadShortcutLabel, label, &FloatingWidgetState::scratchpadShortcutLabelChanged);
}
void FloatingWidgetState::setMenuOpen(bool open) { assign(this, m_isMenuOpen, open, &FloatingWidgetState::menuOpenChanged); }

void FloatingWidgetState::setHitRegions(std::vector<QRectF> regions)
{
    // QRectF's == is fuzzy; the regions compare exactly, origin and size.
    const bool same = regions.size() == m_hitRegions.size()
        && std::equal(regions.begin(), regions.end(), m_hitRegions.begin(), [](const QRectF &a, const QRectF &b) {
               return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
           });
    // Moved only after the comparison, which still needs both lists. Going from one region to two
    // fails the size test, so std::equal never reads past the shorter stored list.
    m_hitRegions = std::move(regions);
    if (!same)
        onHitRegionsChange();
}

void FloatingWidgetState::setOutlineShape(std::vector<QRect> shape)
{
    if (shape == m_outlineShape)
        return;
    m_outlineShape = std::move(shape);
    // Called directly, so it must hold a callable: an empty std::function would throw here.
    onOutlineShapeChange();
}

} // namespace qh::widget

#include "moc_FloatingWidgetState.cpp"
