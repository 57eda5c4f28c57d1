#pragma once

#include "ui/widget/control/WidgetMeetingPorts.h"

#include <QPointer>

namespace qh {

class MeetingCoordinator;

namespace meetings {
struct MeetingNotice;
struct MeetingNoticeAction;
}

namespace widget {

// The meeting coordinator as the floating widget sees it: its notices in the widget's own form.
class WidgetCoordinatorPort final : public WidgetMeetingCoordinator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WidgetCoordinatorPort)
public:
    explicit WidgetCoordinatorPort(MeetingCoordinator *coordinator, QObject *parent = nullptr);

    State state() const override;
    std::optional<Snapshot> snapshot() const override;
    int wordsSoFar() const override;
    std::optional<qh::MeetingNotice> notice() const override;
    std::optional<NoticeTimeline> noticeTimeline() const override;
    std::optional<Levels> sessionLevels() const override;
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void handle(const qh::MeetingNoticeAction &action) override;
    void setNoticeHeld(bool held, NoticeHold by) override;

    static qh::MeetingNotice toWidget(const meetings::MeetingNotice &notice);

private:
    meetings::MeetingNoticeAction fromWidget(const qh::MeetingNoticeAction &action) const;

    QPointer<MeetingCoordinator> m_coordinator;
};

} // namespace widget
} // namespace qh
