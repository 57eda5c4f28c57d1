#pragma once

#include "ai/AiAvailability.h"
#include "core/Result.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingWindowArranger.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"
#include "meetings/feature/MeetingDesktop.h"
#include "meetings/questions/MeetingAskSession.h"
#include "speech/models/MeetingModelManifest.h"

#include <QList>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qh {

namespace MeetingAudioCompressorProcess {
class Followers;
}

class AiServiceTarget;
class AppDefaults;
class CalendarStore;
class DictationActivity;
class EnhancementService;
class HotkeyManager;
class MeetingCalendar;
class NextMeetingFeed;
class MeetingsSetup;
class UpcomingMeetings;
enum class SystemAudioProbeResult;
class Clock;
class MeetingAskClient;
class MeetingChatStore;
class MeetingConnectivity;
class MeetingDocument;
class MeetingFolderLibrary;
class MeetingFolderStore;
class MeetingLiveTranscript;
class MeetingSkillCatalog;
class MeetingSummaryDrafts;
class MeetingNotesClient;
class MeetingModelStore;
class ModelDownloading;
class MeetingNotesService;
class MeetingPeopleStore;
class MeetingPreferences;
class MeetingProcessor;
class MeetingProcessorLink;
class MeetingStore;
class MeetingVoiceProfileStore;
class MeetingsLibrary;
class MeetingsNavigator;
class OfflineDiarizer;
class OfflineMeetingDiarizer;
class PersonalDictionaryStore;
class SpellChecker;

// The composition root of the meetings: builds the long-lived meeting services in order, decides
// where each keeps its files under the data folder ("Meetings" with its people, voice profile and
// index; "Models/Meetings/voices" for the speaker-separation models), and hands each service the
// closures through which it reaches the others. What touches the desktop (audio sources, call
// windows, accessibility, logind) comes in through `Dependencies`. Main thread.
class MeetingFeature final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingFeature)

public:
    struct Dependencies {
        AppDefaults *defaults = nullptr;
        Clock *clock = nullptr; // wall dates, the library's undo window and refresh loop
        QString dataFolder;
        // The Whisper engine over the selected dictation model: meetings use it unless the
        // dictation languages suit the installed meeting transcription pack.
        MeetingTranscriptionQueue::MakeEngine whisperEngine;
        // The two track sources of a recording for the call's microphone holder, if any.
        std::function<MeetingRecorder::Dependencies(const std::optional<MicrophoneHolder> &)> makeRecorderDependencies;
        // The meeting model packs' list; the bundled one when unset.
        std::optional<MeetingModelManifest> modelManifest;
        // Fetches the packs' files; it outlives the feature.
        ModelDownloading *modelDownloader = nullptr;
        // The dictation languages, sorted, read afresh at every use.
        std::function<QStringList()> languages;
        // The selected dictation model's name as shown ("Balanced"), when it is on disk; read
        // afresh at every use. What the meeting setup names as the Whisper engine's model.
        std::function<std::optional<QString>()> dictationModelName;
        PersonalDictionaryStore *dictionary = nullptr;
        const SpellChecker *spellChecker = nullptr;
        // The user's full name (the password database's); the first word names "you" in notes,
        // documents and questions.
        std::function<QString()> userFullName;
        // The AI service for the notes and the questions (a set address with its token, or the
        // service this application runs itself), asked for its address and token at every
        // request; none, or no network: notes jobs wait as unavailable and no question can be
        // asked.
        AiServiceTarget *aiTarget = nullptr;
        QNetworkAccessManager *network = nullptr;
        // Whether the AI service can be reached at all; while it cannot, meetings end without
        // notes (no job is kept to retry) and no question is sent. Unset: as aiTarget says.
        QPointer<AiAvailability> aiAvailability;
        std::function<QString()> safetyIdentifier;
        // The network state; the desktop's when unset.
        MeetingConnectivity *connectivity = nullptr;
        // The coordinator's desktop side: call applications and their windows, the holders
        // monitor and the system activity. The feature fills in the rest, sessions included.
        MeetingCoordinator::Dependencies coordinator;
        // The desktop's pieces the feature wires into the coordinator itself, where
        // `coordinator` leaves a closure unset.
        MeetingDesktop desktop;
        // Announces changes of the dictation languages, which decide the model packs meetings
        // need; none: the setup recounts them only when asked.
        EnhancementService *languageSource = nullptr;
        // The chosen calendar sources; none: no calendar (no reminders, no upcoming meetings).
        std::shared_ptr<CalendarStore> calendarStore;
        // The setup's system-audio check; none: no check is offered.
        std::function<QCoro::Task<SystemAudioProbeResult>(CancellationToken)> probeSystemAudio;
        // Shows where the user chooses the calendar sources.
        std::function<void()> openCalendarSettings;
        // Starts the microphone-holders monitor, which runs on a thread of its own.
        std::function<void()> startHoldersMonitor;
        // Registers the key-up handler of the global shortcut "toggleMeetingNotes".
        std::function<void(std::function<void()>)> registerNotesShortcut;
        // The call's windows, moved beside the notepad and back.
        MeetingWindowArranger::Windows windows;
        // The user's dictations, whose phase the coordinator follows; none: it follows none.
        DictationActivity *dictation = nullptr;
        // The dictation key's manager: three quick taps start or stop notes while the setting
        // allows it. None: taps do nothing here.
        HotkeyManager *hotkeys = nullptr;
        // The program that compresses a meeting's audio (MeetingAudioCompressorProcess), so FFmpeg's
        // codecs never stay in this process; empty when it is not installed, and then compression
        // fails and keeps the raw tracks. None: compression runs in this process.
        std::optional<QString> audioCompressorProgram;
    };

    explicit MeetingFeature(Dependencies dependencies, QObject *parent = nullptr);
    ~MeetingFeature() override;

    MeetingStore *store() const;
    MeetingPeopleStore *people() const;
    MeetingsLibrary *library() const;
    MeetingPreferences *preferences() const { return m_preferences; }
    MeetingNotesService *notes() const { return m_notes; }
    MeetingProcessor *processor() const { return m_processor; }
    MeetingCoordinator *coordinator() const { return m_coordinator; }
    MeetingVoiceProfileStore *voiceProfile() const;
    MeetingModelStore *models() const;
    // Separates the voices of recorded meetings, and follows each recording as it goes.
    OfflineDiarizer *diarizer() const { return m_diarizer.get(); }
    // Compresses each recording as it goes; none without the compressor program.
    MeetingAudioCompressorProcess::Followers *compressionFollowers() const { return m_compressionFollowers.get(); }
    MeetingSummaryDrafts *summaryDrafts() const { return m_summaryDrafts; }
    MeetingLiveTranscript *liveTranscript() const { return m_liveTranscript; }
    MeetingFolderStore *folderStore() const;
    MeetingFolderLibrary *folders() const { return m_folders; }
    MeetingChatStore *chats() const;
    MeetingSkillCatalog *skills() const { return m_skills; }
    MeetingsNavigator *navigator() const { return m_navigator; }
    // Whether what meeting notes need is in place: system audio, the models, the calendar.
    MeetingsSetup *setup() const { return m_setup; }
    // The calendar over the chosen sources, and the coming week's meetings; none without sources.
    MeetingCalendar *calendar() const;
    UpcomingMeetings *upcoming() const { return m_upcoming; }
    // The next meeting of a connected calendar, for the tray and the Home page; none without a
    // calendar.
    NextMeetingFeed *nextMeeting() const { return m_nextMeeting; }
    MeetingWindowArranger &windowArranger() const { return *m_windowArranger; }
    // The question client; none without an AI service.
    MeetingAsking *asker() const;
    // Why AI notes and questions can't reach the AI service here: the availability answer's
    // reason (no service set up, no Secret Service, signed out); empty while they can.
    // aiAvailabilityChanged() follows every change.
    QString aiUnavailableReason() const;
    // While AI can't be used here, whether what would change that is set in Settings › AI
    // Enhancement (AiAvailability::isMendedInSettings); false while it can be used.
    bool aiMendedInSettings() const;
    // The availability answer both follow; none without one.
    AiAvailability *aiAvailability() const { return m_deps.aiAvailability; }
    // The question session about the whole library (its chats under "Chats").
    MeetingAskSession *libraryAsk() const { return m_libraryAsk.get(); }
    std::optional<QString> userFirstName() const { return m_userFirstName; }
    bool isStarted() const { return m_started; }
    bool hasRecordedMeetings() const { return m_hasRecordedMeetings; }
    // Shows the meetings area at a meeting (none: the meetings home); the application root
    // replaces the default, which does nothing.
    std::function<void(std::optional<QUuid>)> openMeeting = [](std::optional<QUuid>) {};
    // The engine for the next meeting: Parakeet when the dictation languages suit the meeting
    // transcription pack and it is installed, else the Whisper dictation model. Decided afresh
    // at every call.
    QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> makeEngine();
    // The two track sources of the next recording, for the call's microphone holder if any.
    MeetingRecorder::Dependencies recorderDependencies(const std::optional<MicrophoneHolder> &holder) const;

    // The work of a launch, once: captures cut off by the last run are recovered and handed
    // over, then the processor resumes what it left unfinished, the notes jobs are restored and
    // the library loads; call detection follows the settings and the holders monitor starts,
    // the store's maintenance runs now, every 6 hours and after a wake, the notes shortcut is
    // registered, and a connected calendar is observed and reminded of.
    void start();
    // Stops the recording, or starts one by hand when none runs; nothing while one finishes.
    QCoro::Task<void> toggleMeetingNotes();
    // The system woke from sleep: the store's maintenance runs.
    void systemDidWake();
    // While idle, recounts the meeting models and fetches missing ones.
    QCoro::Task<void> refreshMeetingModels();
    static constexpr std::chrono::hours maintenanceInterval{6};
    // Every meeting removed with its drafts, chats, folders and question turns; a failure
    // leaves what remains consistent and is passed on.
    QCoro::Task<Status> deleteAllMeetings();
    // Removes the voice profile; none stored is no failure.
    QCoro::Task<Status> deleteVoiceProfile();

    // The open meeting's model, its summary corrections connected to the summary engine.
    MeetingDocument *openDocument(const QUuid &id, QObject *parent = nullptr);
    // The question session of the meeting being recorded (one per meeting while it records);
    // none without a question client.
    std::shared_ptr<MeetingAskSession> askSession(const QUuid &meetingID);
    // A question session about one meeting, or the whole library without an identifier. A
    // meeting's session still answering or still holding an unsaved chat is reused.
    // Held by its callers: it ends with the last of them (or when its unsaved chat is saved).
    std::shared_ptr<MeetingAskSession> askSession(std::optional<QUuid> meetingID, MeetingAskSession::SourceProvider sources);
    // Every question session made and still alive.
    std::vector<std::shared_ptr<MeetingAskSession>> askSessions() const;
    // Sessions whose last save of their meeting's chat failed: held so that the chat stays.
    const QHash<QUuid, std::shared_ptr<MeetingAskSession>> &unsavedMeetingChats() const { return m_unsavedMeetingChats; }
    // The meetings' own chats ("ask.json") as the library session lists and edits them.
    MeetingAskSession::MeetingChatFiles meetingChatFiles();
    // Follows the meeting being recorded: its live transcript and live question session.
    void handleSnapshot(const std::optional<MeetingCoordinator::Snapshot> &snapshot);

Q_SIGNALS:
    void aiAvailabilityChanged();
    // The chosen calendar sources changed (in the Meetings pane, or by hand): the store watches
    // the new files and the setup's calendar state was read again.
    void calendarSourcesChanged();

private:
    // The build, in order, then the rules that join what was built.
    void buildStores();
    void buildAiClients();
    void buildNotes();
    void buildProcessor();
    void buildCoordinator();
    void buildLibrary();
    void buildLibraryAsk();
    void buildCalendarFeeds();
    void connectCrossFeatureRules();
    void connectDesktopRules();
    std::function<QStringList()> dictationLanguages() const;
    std::function<bool()> aiOutOfReach();
    MeetingTranscriptionQueue::MakeEngine engineFactory();

    static QCoro::Task<void> resumeWork(QPointer<MeetingFeature> self);
    static QCoro::Task<void> cleanUpStore(QPointer<MeetingFeature> self);
    void scheduleMaintenance();
    void buildSetup();
    void followSources();
    static QCoro::Task<void> afterPurge(QPointer<MeetingFeature> self);
    static QCoro::Task<void> fileStartedMeeting(QPointer<MeetingFeature> self, MeetingRecord record);
    std::optional<MeetingAskSources> liveSources(const QUuid &meetingID, const std::optional<MeetingRecord> &record) const;
    MeetingAskSession::Dependencies askDependencies() const;
    void noteMeetingChatSave(bool failed, const QUuid &meetingID, const std::weak_ptr<MeetingAskSession> &session);
    std::shared_ptr<MeetingAskSession> makeAskSession(MeetingAskSession::Scope scope, std::optional<QUuid> meetingID,
                                                      MeetingAskSession::Dependencies dependencies,
                                                      MeetingAskSession::SourceProvider sources);

    Dependencies m_deps;
    std::unique_ptr<MeetingModelStore> m_models;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingPeopleStore> m_people;
    std::unique_ptr<MeetingVoiceProfileStore> m_voiceProfile;
    std::unique_ptr<OfflineDiarizer> m_diarizer;
    std::unique_ptr<OfflineMeetingDiarizer> m_diarizerPort;
    // Compresses each recording as it goes (none without the compressor program).
    std::shared_ptr<MeetingAudioCompressorProcess::Followers> m_compressionFollowers;
    std::unique_ptr<MeetingNotesClient> m_notesClient;
    std::unique_ptr<MeetingProcessorLink> m_processorLink;
    std::unique_ptr<MeetingFolderStore> m_folderStore;
    std::unique_ptr<MeetingChatStore> m_chats;
    std::unique_ptr<MeetingAskClient> m_asker;
    std::unique_ptr<MeetingCalendar> m_calendar;
    std::unique_ptr<MeetingWindowArranger> m_windowArranger;
    MeetingDesktopLink *m_desktopLink = nullptr; // the coordinator's child: its closures outlive the coordinator
    std::shared_ptr<void> m_maintenance;
    UpcomingMeetings *m_upcoming = nullptr;
    NextMeetingFeed *m_nextMeeting = nullptr;
    MeetingsSetup *m_setup = nullptr;
    MeetingSummaryDrafts *m_summaryDrafts = nullptr;
    MeetingLiveTranscript *m_liveTranscript = nullptr;
    MeetingFolderLibrary *m_folders = nullptr;
    MeetingSkillCatalog *m_skills = nullptr;
    std::shared_ptr<MeetingAskSession> m_libraryAsk;
    QHash<QUuid, std::shared_ptr<MeetingAskSession>> m_liveAskSessions;
    std::vector<std::weak_ptr<MeetingAskSession>> m_askSessions;
    QHash<QUuid, std::shared_ptr<MeetingAskSession>> m_unsavedMeetingChats;
    std::optional<MeetingCoordinator::Snapshot> m_lastSnapshot;
    std::optional<QString> m_userFirstName;
    bool m_hasRecordedMeetings = false;
    MeetingPreferences *m_preferences = nullptr;
    MeetingConnectivity *m_connectivity = nullptr;
    MeetingNotesService *m_notes = nullptr;
    MeetingProcessor *m_processor = nullptr;
    MeetingCoordinator *m_coordinator = nullptr;
    QPointer<MeetingsLibrary> m_library; // a child, guarded: it may go before the feature
    MeetingsNavigator *m_navigator = nullptr;
    bool m_started = false;
};

} // namespace qh
