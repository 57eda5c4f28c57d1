#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;
class MeetingCalendar;
class MeetingPreferences;

// The next calendar meeting for the shell: the meetings area's next-meeting model over the
// feature's calendar (the chosen .ics sources), told apart from the shell's own event type (this
// header carries no calendar type, so the shell's adapters can include it). Main thread.
class NextMeetingFeed final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NextMeetingFeed)

public:
    struct Meeting {
        QString title;
        QDateTime start;
        QDateTime end;
        QUrl link;
    };

    // `fullAccess`: whether a chosen calendar source can be read.
    NextMeetingFeed(MeetingPreferences &preferences, MeetingCalendar &calendar, std::function<bool()> fullAccess, Clock &clock,
                    QObject *parent = nullptr);
    ~NextMeetingFeed() override;

    std::optional<Meeting> meeting() const;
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
