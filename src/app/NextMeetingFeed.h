#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;
class MeetingPreferences;

// The next calendar meeting for the shell: the calendar over the chosen .ics sources and the
// meetings area's next-meeting model, told apart from the shell's own event type (this header
// carries neither calendar type, so the shell's adapters can include it). Main thread.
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

    NextMeetingFeed(MeetingPreferences &preferences, AppDefaults &defaults, Clock &clock, QObject *parent = nullptr);
    ~NextMeetingFeed() override;

    std::optional<Meeting> meeting() const;
    static QString countdownText(const QDateTime &start, const QDateTime &now);

Q_SIGNALS:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
