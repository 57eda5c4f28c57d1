#pragma once

#include "shell/ShellServices.h"

#include <QPointer>

namespace qh {

class MeetingCoordinator;

// The coordinator as the shell's quit sequence, tray menu and system actions see it.
class ShellMeetingCoordinator final : public MeetingCoordinatorService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellMeetingCoordinator)
public:
    explicit ShellMeetingCoordinator(MeetingCoordinator *coordinator, QObject *parent = nullptr);

    MeetingRecordingState state() const override;
    void prepareForTermination(Done done) override;
    QCoro::Task<void> startManually() override;
    QCoro::Task<void> stopByUser() override;
    void pause() override;
    void resume() override;
    double recordedSeconds() const override;
    void join(const QUrl &link) override;

private:
    QPointer<MeetingCoordinator> m_coordinator;
};

} // namespace qh
