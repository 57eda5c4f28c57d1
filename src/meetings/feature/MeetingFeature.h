#pragma once

#include "core/Result.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"
#include "speech/models/MeetingModelManifest.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qh {

class AccessTokenProvider;
class AppDefaults;
class Clock;
class MeetingConnectivity;
class MeetingNotesClient;
class MeetingModelStore;
class MeetingNotesService;
class MeetingPeopleStore;
class MeetingPreferences;
class MeetingProcessor;
class MeetingProcessorLink;
class MeetingStore;
class MeetingVoiceProfileStore;
class MeetingsLibrary;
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
        // The name of the model selected when the feature is built; "unknown" without one.
        QString engineModelName = QStringLiteral("unknown");
        // The dictation languages, sorted, read afresh at every use.
        std::function<QStringList()> languages;
        PersonalDictionaryStore *dictionary = nullptr;
        const SpellChecker *spellChecker = nullptr;
        // The AI service for the notes; none: notes jobs wait as unavailable.
        std::optional<QUrl> aiService;
        QNetworkAccessManager *network = nullptr;
        AccessTokenProvider *authorization = nullptr;
        std::function<QString()> safetyIdentifier;
        // The network state; the desktop's when unset.
        MeetingConnectivity *connectivity = nullptr;
        // The coordinator's desktop side: call applications and their windows, the holders
        // monitor and the system activity. The feature fills in the rest, sessions included.
        MeetingCoordinator::Dependencies coordinator;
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
    bool isStarted() const { return m_started; }
    // The engine for the next meeting: Parakeet when the dictation languages suit the meeting
    // transcription pack and it is installed, else the Whisper dictation model. Decided afresh
    // at every call.
    QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> makeEngine();

    // The work of a launch, once: captures cut off by the last run are recovered and handed
    // over, then the processor resumes what it left unfinished, the notes jobs are restored and
    // the library loads; call detection follows the settings.
    void start();
    // Every meeting removed, on the store's executor beside no other store job.
    QCoro::Task<Status> deleteAllMeetings();

private:
    static QCoro::Task<void> resumeWork(QPointer<MeetingFeature> self);

    Dependencies m_deps;
    std::unique_ptr<MeetingModelStore> m_models;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingPeopleStore> m_people;
    std::unique_ptr<MeetingVoiceProfileStore> m_voiceProfile;
    std::unique_ptr<OfflineDiarizer> m_diarizer;
    std::unique_ptr<OfflineMeetingDiarizer> m_diarizerPort;
    std::unique_ptr<MeetingNotesClient> m_notesClient;
    std::unique_ptr<MeetingProcessorLink> m_processorLink;
    MeetingPreferences *m_preferences = nullptr;
    MeetingConnectivity *m_connectivity = nullptr;
    MeetingNotesService *m_notes = nullptr;
    MeetingProcessor *m_processor = nullptr;
    MeetingCoordinator *m_coordinator = nullptr;
    MeetingsLibrary *m_library = nullptr;
    bool m_started = false;
};

} // namespace qh
