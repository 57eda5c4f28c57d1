#pragma once

#include "ui/meetings/home/MeetingsHomeModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace qh {

class Clock;
class MeetingCoordinator;
class MeetingFolderLibrary;
class MeetingsLibrary;
class MeetingsSetup;
class UpcomingMeetings;

// Where the meetings home reads what it shows. `changed` says to read again. Main thread.
class MeetingsHomeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Everything but the page's own state (route, tab and selection come from the navigator).
    virtual MeetingsHomeState state() const = 0;
Q_SIGNALS:
    void changed();
    // The recording's clock published another whole second; only the notes button shows it.
    void clockChanged();
};

// The meetings feature's services as the home reads them; any may be absent.
struct MeetingsHomeServiceSet {
    MeetingsLibrary *library = nullptr;
    MeetingFolderLibrary *folders = nullptr;
    UpcomingMeetings *upcoming = nullptr;
    MeetingsSetup *setup = nullptr;
    MeetingCoordinator *coordinator = nullptr;
    bool askConfigured = false;
    std::function<QDateTime()> now; // the recording's clock and today's events
    // The events the upcoming card lists (all, or its first few); the home's own rule when unset.
    std::function<QList<UpcomingMeetingEvent>(const QList<UpcomingDay> &, bool showsAll)> visibleUpcoming;
};

class ServiceMeetingsHomeSource final : public MeetingsHomeSource {
    Q_OBJECT
public:
    explicit ServiceMeetingsHomeSource(MeetingsHomeServiceSet services, QObject *parent = nullptr);
    MeetingsHomeState state() const override;

private:
    MeetingsHomeServiceSet m_services;
    QPointer<MeetingsLibrary> m_library;
    QPointer<MeetingFolderLibrary> m_folders;
    QPointer<UpcomingMeetings> m_upcoming;
    QPointer<MeetingsSetup> m_setup;
    QPointer<MeetingCoordinator> m_coordinator;
};

} // namespace qh
