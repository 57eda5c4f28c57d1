/*
 * Keeps the two directions apart: what the widget reads comes from private fields set by the
 * publishing calls, and what it asks for lands in public counters and a list that a test can
 * check. Requests do not feed back: start() raises `starts` but state() stays as it was until
 * publishRecording() changes it.
 */
#pragma once

#include "ui/widget/control/WidgetMeetingPorts.h"

#include <vector>

namespace qh::widget {

// A coordinator that reports what it is given and records what it is asked: the tests' and
// screens' fixed data.
class FixedMeetingCoordinator final : public WidgetMeetingCoordinator {
    Q_OBJECT
public:
    using WidgetMeetingCoordinator::WidgetMeetingCoordinator;
    State state() const override { return m_state; }
    std::optional<Snapshot> snapshot() const override { return m_snapshot; }
    int wordsSoFar() const override { return m_words; }
    std::optional<meetings::MeetingNotice> notice() const override { return m_notice; }
    std::optional<NoticeTimeline> noticeTimeline() const override { return m_timeline; }
    std::optional<Levels> sessionLevels() const override { return m_levels; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void handle(const meetings::MeetingNoticeAction &action) override { handled.push_back(action); }
    // Keeps just the last `held` and drops the kind of hold, so true for one kind followed by
    // false for another leaves `heldByPointer` false.
    void setNoticeHeld(bool held, NoticeHold) override { heldByPointer = held; }

    // Publishing: each call signals, as the coordinator's publishers do on every assignment.
    void publishRecording(State state, std::optional<Snapshot> snapshot, int words);
    void publishNotice(std::optional<meetings::MeetingNotice> notice, std::optional<NoticeTimeline> timeline);
    // Emits nothing, unlike the two publish calls: new levels are seen at the next sessionLevels()
    // call.
    void setSessionLevels(std::optional<Levels> levels) { m_levels = levels; }

    int starts = 0;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
    std::vector<meetings::MeetingNoticeAction> handled;
    bool heldByPointer = false;

private:
    State m_state = State::idle;
    std::optional<Snapshot> m_snapshot;
    int m_words = 0;
    std::optional<meetings::MeetingNotice> m_notice;
    std::optional<NoticeTimeline> m_timeline;
    std::optional<Levels> m_levels;
};

} // namespace qh::widget
