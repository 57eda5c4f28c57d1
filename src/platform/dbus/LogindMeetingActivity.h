#pragma once

#include "meetings/coordinator/MeetingSystemActivity.h"

namespace qh::platform {

class LogindClient;

// A meeting's locks as logind takes them: an "idle" block while it records, a "sleep" delay
// while the coordinator is busy; logind's sleep announcements passed on.
class LogindMeetingActivity final : public MeetingSystemActivity {
    Q_OBJECT

public:
    explicit LogindMeetingActivity(LogindClient &logind, QObject *parent = nullptr);

    std::shared_ptr<void> holdAwake(const QString &why) override;
    std::shared_ptr<void> delaySleep(const QString &why) override;

private:
    LogindClient &m_logind;
};

} // namespace qh::platform
