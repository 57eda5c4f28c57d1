#pragma once

#include "shell/ShellServices.h"

#include <QPointer>

namespace qh {

class NextMeetingFeed;

// The next meeting in the shell's terms, for the tray label, the tray menu and the Home page;
// none without a feed.
class ShellNextMeeting final : public NextMeetingSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellNextMeeting)
public:
    explicit ShellNextMeeting(NextMeetingFeed *feed, QObject *parent = nullptr);

    std::optional<ShellMeetingEvent> event() const override;
    QString countdownText(const QDateTime &start, const QDateTime &now) const override;

private:
    QPointer<NextMeetingFeed> m_feed;
};

} // namespace qh
