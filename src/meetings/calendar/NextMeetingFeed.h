#pragma once

#include "shell/ShellServices.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;
class MeetingCalendar;
class NextMeetingPreferences;

// The next calendar meeting for the shell: the meetings area's next-meeting model over the
// feature's calendar (the chosen .ics sources), as the shell's own event (this header carries no
// calendar type). Main thread.
class NextMeetingFeed final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NextMeetingFeed)

public:
    // `fullAccess`: whether a chosen calendar source can be read.
    NextMeetingFeed(NextMeetingPreferences &preferences, MeetingCalendar &calendar, std::function<bool()> fullAccess, Clock &clock,
                    QObject *parent = nullptr);
    ~NextMeetingFeed() override;

    std::optional<ShellMeetingEvent> meeting() const;
    // The calendar's sources or files changed: picks again (or stops picking).
    void calendarChanged();
    static QString countdownText(const QDateTime &start, const QDateTime &now);

Q_SIGNALS:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
