#pragma once

#include <QObject>

namespace qh {

// The two settings the next meeting follows: the calendar in use and the user's wish to see the
// next meeting. The meetings feature's preferences implement it. Main thread.
class NextMeetingPreferences : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NextMeetingPreferences)
public:
    using QObject::QObject;

    virtual bool calendarEnabled() const = 0;
    virtual bool showsNextMeeting() const = 0;

Q_SIGNALS:
    // A setting changed, maybe one of these two (published before it is written).
    void changed();
};

} // namespace qh
