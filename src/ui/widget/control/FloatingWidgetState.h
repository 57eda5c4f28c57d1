#pragma once

#include "meetings/coordinator/MeetingNotice.h"
#include "shell/NoticeTiming.h"
#include "ui/widget/control/WidgetInteraction.h"
#include "ui/widget/model/WidgetMeetingPillState.h"
#include "ui/widget/model/WidgetMetrics.h"
#include "ui/widget/model/WidgetNotification.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

namespace qh::widget {

// The views speak of the edge in the model's terms, the geometry in its own; both have the same
// three cases.
inline qh::WidgetEdge toModelEdge(WidgetEdge edge)
{
    switch (edge) {
    case WidgetEdge::Left: return qh::WidgetEdge::left;
    case WidgetEdge::Right: return qh::WidgetEdge::right;
    case WidgetEdge::Bottom: break;
    }
    return qh::WidgetEdge::bottom;
}
inline WidgetEdge fromModelEdge(qh::WidgetEdge edge)
{
    switch (edge) {
    case qh::WidgetEdge::left: return WidgetEdge::Left;
    case qh::WidgetEdge::right: return WidgetEdge::Right;
    case qh::WidgetEdge::bottom: break;
    }
    return WidgetEdge::Bottom;
}

// The one object through which the widget's manager and its views talk. The manager writes the
// published fields (each setter emits its signal only when the value changes); the views observe
// them, report their hit regions and call the closures, which the manager, the meeting binding or
// the composition root installs and which do nothing until then. Main thread only.
class FloatingWidgetState : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatingWidgetState)
public:
    enum class MeetingMenuAction { start, pauseOrResume, stop };

    explicit FloatingWidgetState(qh::WidgetEdge edge, QObject *parent = nullptr);

    qh::WidgetEdge edge() const { return m_edge; }
    void setEdge(qh::WidgetEdge edge);
    bool isDragging() const { return m_isDragging; }
    void setDragging(bool dragging);
    const std::optional<WidgetNotification> &localNotice() const { return m_localNotice; }
    void setLocalNotice(const std::optional<WidgetNotification> &notice);
    const std::optional<NoticeTimeline> &localTimeline() const { return m_localTimeline; }
    void setLocalTimeline(const std::optional<NoticeTimeline> &timeline);
    const std::optional<WidgetNotification> &meetingNotice() const { return m_meetingNotice; }
    void setMeetingNotice(const std::optional<WidgetNotification> &notice);
    const std::optional<NoticeTimeline> &meetingTimeline() const { return m_meetingTimeline; }
    void setMeetingTimeline(const std::optional<NoticeTimeline> &timeline);
    const std::optional<WidgetMeetingPillState> &meetingPill() const { return m_meetingPill; }
    void setMeetingPill(const std::optional<WidgetMeetingPillState> &pill);
    bool showsScratchpadButton() const { return m_showsScratchpadButton; }
    void setShowsScratchpadButton(bool shows);
    const std::optional<QString> &scratchpadShortcutLabel() const { return m_scratchpadShortcutLabel; }
    void setScratchpadShortcutLabel(const std::optional<QString> &label);
    bool isMenuOpen() const { return m_isMenuOpen; }
    void setMenuOpen(bool open);

    // Where the views take the mouse, panel-local with the origin at the top-left corner.
    // Storing a different list (any rectangle, the length or only the order) calls
    // onHitRegionsChange once, after the list is stored; an equal list does nothing more.
    const std::vector<QRectF> &hitRegions() const { return m_hitRegions; }
    void setHitRegions(std::vector<QRectF> regions);
    // What the views draw, panel-local: the pill's, card's and notice's outlines and the
    // scratchpad button's circle as pixel rows, without the invisible margins of the hit
    // regions. Without a compositor the window is cut to it. Empty until a view reports one.
    const std::vector<QRect> &outlineShape() const { return m_outlineShape; }
    void setOutlineShape(std::vector<QRect> shape);

    // How many more drag hints the views may show in this run; 0 once the widget was dragged.
    int dragHintsRemaining = 3;

    // The scratchpad button's frame, panel-local (top-left origin).
    std::function<void(QRectF)> toggleScratchpad = [](QRectF) {};
    std::function<void()> onHitRegionsChange = [] {};
    std::function<void()> onOutlineShapeChange = [] {};
    WidgetInteractionHandlers interaction;
    std::function<void()> holdLocalNotice = [] {};
    std::function<void()> restartLocalNotice = [] {};
    std::function<void()> dismissLocalNotice = [] {};
    std::function<void()> undoHide = [] {};
    std::function<void()> openHome = [] {};
    std::function<void()> openMeetings = [] {};
    std::function<void(const meetings::MeetingNoticeAction &)> performMeetingAction = [](const meetings::MeetingNoticeAction &) {};
    std::function<void(bool)> holdMeetingNotice = [](bool) {};
    std::function<void()> showNotepad = [] {};
    std::function<void()> stopMeeting = [] {};
    // Decibels for the meeting pill's meter; silence until a meeting binds it.
    std::function<float()> meetingLevel = [] { return -160.0f; };
    std::function<void(bool)> previewNotepad = [](bool) {};
    std::function<void(MeetingMenuAction)> meetingMenuAction = [](MeetingMenuAction) {};

Q_SIGNALS:
    void edgeChanged();
    void draggingChanged();
    void localNoticeChanged();
    void localTimelineChanged();
    void meetingNoticeChanged();
    void meetingTimelineChanged();
    void meetingPillChanged();
    void showsScratchpadButtonChanged();
    void scratchpadShortcutLabelChanged();
    void menuOpenChanged();

private:
    qh::WidgetEdge m_edge;
    bool m_isDragging = false;
    std::optional<WidgetNotification> m_localNotice;
    std::optional<NoticeTimeline> m_localTimeline;
    std::optional<WidgetNotification> m_meetingNotice;
    std::optional<NoticeTimeline> m_meetingTimeline;
    std::optional<WidgetMeetingPillState> m_meetingPill;
    bool m_showsScratchpadButton = false;
    std::optional<QString> m_scratchpadShortcutLabel;
    bool m_isMenuOpen = false;
    std::vector<QRectF> m_hitRegions;
    std::vector<QRect> m_outlineShape;
};

} // namespace qh::widget
