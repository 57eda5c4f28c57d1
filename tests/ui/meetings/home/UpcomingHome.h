#pragma once

// The meetings home over a fixed state that has one upcoming event, "Review", an hour after
// `now`: its upcoming row and its past rows are the ones the application makes.

#include "doubles/FixedMeetingsHomeSource.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "core/Clock.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/upcoming/UpcomingRow.h"

#include <memory>

namespace qh::test {

struct UpcomingHome {
    UpcomingHome(MeetingsHomeState state, const QDateTime &now)
        : event(reviewAt(now))
        , clock(now)
        , coordinator(MeetingCoordinator::Dependencies{}, clock)
        , source(withEvent(std::move(state), event, now))
    {
        rows.navigator = &navigator;
        rows.clock = &clock;
        factories.upcomingSection = [this](const MeetingsUpcomingInputs &, QWidget *parent) -> QWidget * {
            UpcomingRow::Services services{navigator, coordinator};
            services.clock = &clock;
            return new UpcomingRow(event, true, services, parent);
        };
        factories.past.meetingRow = [this](const MeetingStore::IndexEntry &entry, auto onOpen, QWidget *parent) -> QWidget * {
            return new MeetingRow(entry, rows, std::move(onOpen), parent);
        };
        view = std::make_unique<MeetingsHomeView>(navigator, source, clock, factories, MeetingsHomeActions{});
    }

    static UpcomingMeetingEvent reviewAt(const QDateTime &now)
    {
        UpcomingMeetingEvent review;
        review.event.identifier = QStringLiteral("review");
        review.event.title = QStringLiteral("Review");
        review.event.start = now.addSecs(3600);
        review.event.end = now.addSecs(7200);
        return review;
    }

    static MeetingsHomeState withEvent(MeetingsHomeState state, const UpcomingMeetingEvent &event, const QDateTime &now)
    {
        state.now = now;
        state.calendarConnected = true;
        state.upcomingLoaded = true;
        state.upcomingDays = {UpcomingDay{QDateTime(now.date(), QTime(0, 0), Qt::UTC), {event}}};
        return state;
    }

    UpcomingMeetingEvent event;
    ManualClock clock;
    MeetingsNavigator navigator;
    MeetingCoordinator coordinator;
    MeetingRowServices rows;
    FixedMeetingsHomeSource source;
    MeetingsHomeFactories factories;
    std::unique_ptr<MeetingsHomeView> view;
};

} // namespace qh::test
