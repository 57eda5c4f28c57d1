#pragma once

#include "core/Clock.h"

#include <QDateTime>

#include <optional>

namespace qh {

// The countdown that decides when a self-dismissing notice closes; monotonic instants (the
// host's Clock::now(), a clock that keeps counting across sleep) so that it can be paused.
struct NoticeDismissTimer {
    Duration duration{};
    Duration startedAt{};
    std::optional<Duration> pausedAt;

    bool operator==(const NoticeDismissTimer &) const = default;

    bool isPaused() const { return pausedAt.has_value(); }
    // Keeps the first pause instant of an already paused timer.
    void pause(Duration at);
    // Fraction of the countdown passed at `now`, in 0...1; 1 for a non-positive duration.
    double progress(Duration now) const;
};

// What a view needs to draw a notice's progress line, anchored to wall-clock time.
struct NoticeTimeline {
    qint64 epoch = 0;
    QDateTime startDate;
    double duration = 0;                  // seconds
    std::optional<double> pausedProgress; // frozen fraction, or none while the line moves

    bool operator==(const NoticeTimeline &other) const
    {
        return epoch == other.epoch && startDate == other.startDate && duration == other.duration
            && pausedProgress == other.pausedProgress;
    }

    double progress(const QDateTime &date) const;
};

// Increments a notice host's epoch counter; running past the largest value is a programming error.
qint64 nextNoticeEpoch(qint64 &counter);

} // namespace qh
