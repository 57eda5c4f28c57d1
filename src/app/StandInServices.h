#pragma once

#include "app/ShellServices.h"
#include "app/shared/MeetingSettingValues.h"
#include "dictation/controller/DictationPorts.h"

#include <QClipboard>
#include <QGuiApplication>

// STAND-INS. The thinnest services that let the shell start, show its window and tray icon and
// quit, until the areas that own these services land: the model store, the dictation controller,
// the meetings feature and the scratchpad. Each does nothing and reports an idle, empty state.
// Replace each with an adapter over the real service in AppServices. The dictation controller is
// real; the neighbours it reaches through ports whose areas are missing from the build (speech
// models, transcription) and target capture and paste where the session has no X server or
// accessibility bus are the stand-ins at the end.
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
    std::optional<ShellMeetingEvent> event() const override { return std::nullopt; }
    QString countdownText(const QDateTime &, const QDateTime &) const override { return {}; }
};

// Keeps the meeting settings where the meetings feature will read them (it takes them over),
// reports an empty library and no question service.
class MeetingFeature final : public MeetingFeatureService {
    Q_OBJECT
public:
    explicit MeetingFeature(AppDefaults &defaults, QObject *parent = nullptr)
        : MeetingFeatureService(parent)
        , m_coordinator(new MeetingCoordinator(this))
        , m_next(new NextMeeting(this))
        , m_preferences(new MeetingSettingValues(defaults, this))
    {
    }
    MeetingSettingValues *preferences() const override { return m_preferences; }
    bool notesWithAI() const override { return m_preferences->boolValue(MeetingSettingValues::Key::notesWithAI); }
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
    MeetingSettingValues *m_preferences;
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

// ---- The dictation controller's neighbours still missing --------------------------------------

// No speech model is installed: a dictation stops at its start check with the model notice.
class DictationModels final : public dictation::ModelStore {
public:
    std::optional<dictation::ModelItem> selectedModel() const override { return std::nullopt; }
    std::optional<dictation::ModelSelectionIssue> selectionIssue() const override
    {
        return dictation::ModelSelectionIssue{dictation::ModelSelectionIssue::Kind::NoDownloadedModels, {}, 0};
    }
    Result<void, dictation::ModelStoreError> deleteModel(const dictation::ModelItem &) override { return unavailable(); }
    Result<void, dictation::ModelStoreError> moveModelsFolder(const QString &) override { return unavailable(); }

private:
    static dictation::ModelStoreError unavailable()
    {
        return {dictation::ModelStoreError::Kind::Other, QStringLiteral("Speech models are not available.")};
    }
};

// Transcribes nothing: every request ends with the model missing.
class DictationTranscription final : public dictation::TranscriptionEngine {
public:
    QCoro::Task<Result<void, dictation::TranscriptionError>> loadModel(dictation::ModelItem model, QUuid, CancellationToken) override
    {
        co_return dictation::TranscriptionError{dictation::TranscriptionError::Kind::ModelUnavailable, model.name};
    }
    QCoro::Task<Result<dictation::AsrTranscription, dictation::TranscriptionError>> transcribe(Request request) override
    {
        co_return dictation::TranscriptionError{dictation::TranscriptionError::Kind::ModelUnavailable, request.model.name};
    }
    QCoro::Task<void> unloadModel() override { co_return; }
};

// No field is known: the target is the application alone, as at the start.
class DictationTargets final : public dictation::TargetCapture {
public:
    std::optional<dictation::TargetApplication> frontmost() const override { return std::nullopt; }
    QCoro::Task<dictation::DictationTarget> capture(dictation::TargetApplication application, bool, FieldHandler onField) override
    {
        if (onField)
            onField(false, std::nullopt); // nothing is read
        dictation::DictationTarget target;
        target.application = application;
        co_return target;
    }
    std::optional<dictation::DictationTarget> resolve(const std::optional<dictation::DictationTarget> &start,
                                                      const std::optional<dictation::DictationTarget> &release) const override
    {
        return release ? release : start;
    }
};

// Pastes nothing: the text is put on the clipboard for the user to paste, and reported so.
class DictationInserter final : public dictation::TextInserter {
public:
    QCoro::Task<dictation::InsertionResult> insert(QString text, dictation::ContinuityHints, std::optional<dictation::DictationTarget>,
                                                   QUuid, ProgressHandler) override
    {
        const bool copied = copyText(text);
        co_return dictation::InsertionResult{dictation::InsertionResult::Outcome::CopiedToClipboard,
                                             dictation::InsertionResult::Route::Clipboard,
                                             copied ? dictation::InsertionResult::FallbackReason::PostEventUnavailable
                                                    : dictation::InsertionResult::FallbackReason::PasteboardWriteFailed};
    }
    bool copyText(const QString &text) override
    {
        // Without a GUI application (a headless test run) there is no clipboard to write.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return false;
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(text);
        return true;
    }
};

} // namespace qh::standin
