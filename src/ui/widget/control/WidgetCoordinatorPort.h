#pragma once

#include "ui/widget/control/WidgetMeetingPorts.h"

#include <QPointer>

namespace qh {

class MeetingCoordinator;

namespace widget {

// The meeting coordinator as the floating widget sees it; its notices and their actions pass
// as they are.
class WidgetCoordinatorPort final : public WidgetMeetingCoordinator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WidgetCoordinatorPort)
public:
    explicit WidgetCoordinatorPort(MeetingCoordinator *coordinator, QObject *parent = nullptr);

    State state() const override;
    std::optional<Snapshot> snapshot() const override;
    int wordsSoFar() const override;
    std::optional<meetings::MeetingNotice> notice() const override;
    std::optional<NoticeTimeline> noticeTimeline() const override;
    std::optional<Levels> sessionLevels() const override;
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void handle(const meetings::MeetingNoticeAction &action) override;
    void setNoticeHeld(bool held, NoticeHold by) override;

private:
    QPointer<MeetingCoordinator> m_coordinator;
};

} // namespace widget
} // namespace qh
