/*
 * Stands in for the shell's meeting services with answers read from public fields. FakeFeature
 * hands out the coordinator and the next-meeting source through plain pointers, which the test
 * sets and which are null until then. Commands to the coordinator are recorded in its own list,
 * while notepad, ask and open requests go to the feature's list. Recording a command changes no
 * state: after "start" the coordinator still reports the state the test gave it.
 */
#pragma once

#include "shell/ShellServices.h"

#include <QStringList>

namespace qh::test {

// A meetings feature with a coordinator and a calendar the test sets by hand; each command is
// written down in `calls` of the object it reached.
class FakeCoordinator final : public MeetingCoordinatorService {
public:
    MeetingRecordingState current = MeetingRecordingState::Idle;
    double seconds = 0;
    QStringList calls;

    MeetingRecordingState state() const override { return current; }
    // Nothing has to be finished, so `done` runs before this returns.
    void prepareForTermination(Done done) override { done(); }
    // The co_return makes this a coroutine. A QCoro task runs as soon as it is called, so the
    // entry is written even before the caller awaits it.
    QCoro::Task<void> startManually() override { calls << QStringLiteral("start"); co_return; }
    QCoro::Task<void> stopByUser() override { calls << QStringLiteral("stop"); co_return; }
    void pause() override { calls << QStringLiteral("pause"); }
    void resume() override { calls << QStringLiteral("resume"); }
    double recordedSeconds() const override { return seconds; }
    void join(const QUrl &link) override { calls << QStringLiteral("join:") + link.toString(); }
};

class FakeNext final : public NextMeetingSource {
public:
    std::optional<ShellMeetingEvent> next;
    std::optional<ShellMeetingEvent> event() const override { return next; }
    QString countdownText(const QDateTime &, const QDateTime &) const override { return {}; }
};

class FakeFeature final : public MeetingFeatureService {
public:
    // Neither pointer is deleted here; both objects must outlive their use through this feature.
    FakeCoordinator *coordinatorShare = nullptr;
    FakeNext *nextShare = nullptr;
    QList<RecentMeeting> recent;
    bool askService = false;
    bool aiNotes = false;
    QStringList calls;

    MeetingCoordinatorService *coordinator() const override { return coordinatorShare; }
    NextMeetingSource *nextMeeting() const override { return nextShare; }
    void start() override {}
    bool hasPendingSummaryDrafts() const override { return false; }
    void flushSummaryDrafts(std::function<void(bool)> done) override { done(true); }
    void showFirstPendingDraft() override {}
    void pauseModelDownloads(Done done) override { done(); }
    QList<RecentMeeting> recentMeetings() const override { return recent; }
    void showNotepad() override { calls << QStringLiteral("notepad"); }
    bool hasAskService() const override { return askService; }
    bool notesWithAI() const override { return aiNotes; }
    void ask(const QString &question) override { calls << QStringLiteral("ask:") + question; }
    // Without an id the entry is "open:home"; with one it is "open:" and the UUID without its
    // braces, the form a test has to compare with.
    void openMeeting(const std::optional<QUuid> &id) override
    {
        calls << (id ? QStringLiteral("open:") + id->toString(QUuid::WithoutBraces) : QStringLiteral("open:home"));
    }
};

} // namespace qh::test
