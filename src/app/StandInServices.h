#pragma once

#include "app/ShellServices.h"

// STAND-INS. The thinnest services that let the shell start, show its window and tray icon and
// quit, until the areas that own these services land: the model store, the dictation controller,
// the meetings feature and the scratchpad. Each does nothing and reports an idle, empty state.
// Replace each with an adapter over the real service in AppServices. (The hotkeys are real; the
// dictation controller they drive is a stand-in in HotkeyWiring.cpp.)
namespace qh::standin {

class DictationController final : public DictationControllerService {
    Q_OBJECT
public:
    using DictationControllerService::DictationControllerService;
    DictationPhase phase() const override { return DictationPhase::Idle; }
    DeliveryState deliveryState() const override { return {}; }
    std::optional<RecordingNotice> recordingNotice() const override { return std::nullopt; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
    void prepareForTermination(Done done) override { done(); }
};

class MeetingCoordinator final : public MeetingCoordinatorService {
    Q_OBJECT
public:
    using MeetingCoordinatorService::MeetingCoordinatorService;
    MeetingRecordingState state() const override { return MeetingRecordingState::Idle; }
    void prepareForTermination(Done done) override { done(); }
};

class NextMeeting final : public NextMeetingSource {
    Q_OBJECT
public:
    using NextMeetingSource::NextMeetingSource;
    std::optional<MeetingCalendarEvent> event() const override { return std::nullopt; }
    QString countdownText(const QDateTime &, const QDateTime &) const override { return {}; }
};

class MeetingFeature final : public MeetingFeatureService {
    Q_OBJECT
public:
    explicit MeetingFeature(QObject *parent = nullptr)
        : MeetingFeatureService(parent), m_coordinator(new MeetingCoordinator(this)), m_next(new NextMeeting(this))
    {
    }
    MeetingCoordinatorService *coordinator() const override { return m_coordinator; }
    NextMeetingSource *nextMeeting() const override { return m_next; }
    void start() override {}
    bool hasPendingSummaryDrafts() const override { return false; }
    void flushSummaryDrafts(std::function<void(bool)> done) override { done(true); }
    void showFirstPendingDraft() override {}
    void pauseModelDownloads(Done done) override { done(); }

private:
    MeetingCoordinator *m_coordinator;
    NextMeeting *m_next;
};

class Scratchpad final : public ScratchpadService {
    Q_OBJECT
public:
    using ScratchpadService::ScratchpadService;
    bool hasUnsavedWork() const override { return false; }
    void saveForTermination(Done done) override { done(); }
    void revealUnsavedWork() override {}
};

class ModelStore final : public ModelStoreService {
    Q_OBJECT
public:
    using ModelStoreService::ModelStoreService;
    void pauseDownloadsForTermination(Done done) override { done(); }
};

} // namespace qh::standin
