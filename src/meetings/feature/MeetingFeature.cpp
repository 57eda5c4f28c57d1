#include "meetings/feature/MeetingFeature.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "meetings/feature/MeetingModelChoice.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingProcessorLink.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingConnectivity.h"
#include "meetings/notes/MeetingNotesClient.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/processing/MeetingTranscriptAssembler.h"
#include "meetings/speakers/MeetingVoiceProfile.h"
#include "meetings/speakers/OfflineDiarizer.h"
#include "meetings/store/MeetingStore.h"
#include "speech/adapter/ParakeetTranscriber.h"
#include "speech/models/MeetingModelStore.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QDir>
#include <QFileInfo>

namespace qh {

MeetingFeature::MeetingFeature(Dependencies dependencies, QObject *parent) : QObject(parent), m_deps(std::move(dependencies))
{
    Clock &clock = *m_deps.clock;
    AppDefaults &defaults = *m_deps.defaults;
    AppDefaults *stored = &defaults;
    const auto languages = m_deps.languages;
    const auto dictationLanguages = [languages] { return languages ? languages() : QStringList(); };

    // The meetings root: the index, one folder per meeting, the trash, the people and the voice profile.
    const QString meetingsFolder = QDir(m_deps.dataFolder).filePath(QStringLiteral("Meetings"));
    m_preferences = new MeetingPreferences(defaults, this);
    m_store = std::make_unique<MeetingStore>(meetingsFolder, clock);
    // The meeting model packs: the transcription model and the speaker-separation models.
    m_models = std::make_unique<MeetingModelStore>(QDir(m_deps.dataFolder).filePath(QStringLiteral("Models/Meetings")),
                                                   m_deps.modelManifest ? m_deps.modelManifest : MeetingModelManifest::fromResources(),
                                                   nullptr);
    m_people = std::make_unique<MeetingPeopleStore>(QDir(meetingsFolder).filePath(QStringLiteral("people.json")));
    m_voiceProfile = std::make_unique<MeetingVoiceProfileStore>(QDir(meetingsFolder).filePath(QStringLiteral("VoiceProfile.json")), clock);

    // AI notes.
    if (m_deps.aiService && m_deps.network)
        m_notesClient = std::make_unique<MeetingNotesClient>(*m_deps.network, *m_deps.aiService, m_deps.authorization);
    m_connectivity = m_deps.connectivity;
    if (!m_connectivity) {
        auto *system = new SystemMeetingConnectivity(this);
        m_connectivity = system;
    }
    {
        MeetingNotesService::Dependencies n;
        n.store = m_store.get();
        n.requester = m_notesClient.get();
        n.connectivity = m_connectivity;
        const auto safety = m_deps.safetyIdentifier;
        // The settings pane writes the keys directly: read them afresh for every job.
        n.settings = [stored, dictationLanguages, safety] {
            const MeetingPreferences current(*stored);
            MeetingNotesService::Settings settings;
            settings.enabled = current.notesWithAI();
            settings.notesLanguage = current.notesLanguage();
            settings.languageHints = dictationLanguages();
            settings.safetyIdentifier = safety ? safety() : QString();
            settings.customInstructions = current.notesInstructions();
            return settings;
        };
        QPointer<PersonalDictionaryStore> dictionary = m_deps.dictionary;
        n.dictionaryTerms = [dictionary] {
            QStringList terms;
            if (dictionary) {
                for (const auto &entry : dictionary->vocabularyWords())
                    terms << entry.word;
            }
            return terms;
        };
        n.clock = &clock;
        m_notes = new MeetingNotesService(std::move(n), this);
    }

    // One engine factory for the recordings and the processor, deciding afresh at every call.
    const MeetingTranscriptionQueue::MakeEngine engine = [self = QPointer<MeetingFeature>(this)]()
        -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
        if (!self)
            co_return Error{QStringLiteral("cancelled"), QStringLiteral("The meetings feature is gone."), {}};
        auto making = self->makeEngine();
        co_return co_await std::move(making);
    };

    // Processing: transcript with speakers, compressed audio, then the notes job.
    {
        const QString voices = QFileInfo(m_models->installedDirectory(MeetingPackName::Voices)).path();
        m_diarizer = std::make_unique<OfflineDiarizer>(voices, Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt},
                                                       [] { return MeetingSegmentationPipeline::makeMeetingVAD(); });
        m_diarizerPort = std::make_unique<OfflineMeetingDiarizer>(*m_diarizer);
        MeetingProcessor::Dependencies m;
        m.store = m_store.get();
        m.makeEngine = engine;
        // Without the speaker-separation pack the transcript is assembled without voices.
        MeetingDiarizing *diarizer = m_diarizerPort.get();
        MeetingModelStore *models = m_models.get();
        m.makeDiarizer = [diarizer, models]() -> MeetingDiarizing * {
            return models->isInstalled(MeetingPackName::Voices) ? diarizer : nullptr;
        };
        m.makeVAD = [] { return MeetingSegmentationPipeline::makeMeetingVAD(); };
        MeetingTranscriptFinalizer finalizer;
        finalizer.dictionaryStore = m_deps.dictionary;
        finalizer.spellChecker = m_deps.spellChecker;
        m.finalizer = finalizer;
        QPointer<MeetingNotesService> notes = m_notes;
        m.enqueueNotes = [notes](QUuid id) -> QCoro::Task<void> {
            if (!notes)
                co_return;
            auto enqueueing = notes->enqueue(id);
            co_await std::move(enqueueing);
        };
        m.notesEnabled = [stored] { return MeetingPreferences(*stored).notesWithAI(); };
        MeetingPeopleStore *people = m_people.get();
        m.knownContacts = [people]() -> QCoro::Task<QSet<QUuid>> {
            auto reading = people->run([](MeetingPeopleStore &p) {
                QSet<QUuid> ids;
                if (auto list = p.people()) {
                    for (const auto &person : *list)
                        ids.insert(person.id);
                }
                return ids;
            });
            co_return co_await std::move(reading);
        };
        m.voiceProfile = m_voiceProfile.get();
        m.voiceProfileEnabled = [stored] { return MeetingPreferences(*stored).voiceProfileEnabled(); };
        m.languages = dictationLanguages;
        m.engineModelName = m_deps.engineModelName;
        m.wallClock = &clock;
        m.queueClock = &clock;
        m_processor = new MeetingProcessor(std::move(m), this);
        m_processorLink = std::make_unique<MeetingProcessorLink>(m_processor);
    }

    // The coordinator: its desktop side came in; the feature's own services go in here.
    {
        MeetingCoordinator::Dependencies c = std::move(m_deps.coordinator);
        c.store = m_store.get();
        {
            auto recorders = m_deps.makeRecorderDependencies;
            Clock *sessionClock = &clock;
            c.makeSession = [engine, recorders, sessionClock](const MeetingSession::Configuration &configuration,
                                                            const std::optional<MicrophoneHolder> &holder) {
                MeetingRecorder::Dependencies recorder = recorders ? recorders(holder)
                                                                   : MeetingRecorder::Dependencies::standard(nullptr, nullptr, {});
                return MeetingSession::make(configuration, std::move(recorder), engine,
                                            [] { return MeetingSegmentationPipeline::makeMeetingVAD(); }, *sessionClock);
            };
        }
        c.processor = m_processorLink.get();
        c.settings = [stored, dictationLanguages] { return MeetingPreferences(*stored).coordinatorSettings(dictationLanguages()); };
        MeetingPreferences *prefs = m_preferences;
        c.detectorStats = [prefs] { return prefs->promptStats(); };
        c.saveDetectorStats = [prefs](const MeetingDetector::Stats &s) { prefs->setPromptStats(s); };
        c.turnOffSuggestions = [prefs] { prefs->setSuggestionsEnabled(false); };
        c.systemAudioConfirmed = [prefs, &clock] { prefs->confirmSystemAudio(clock.wallNow()); };
        c.isSystemAudioConfirmed = [stored] { return MeetingPreferences(*stored).systemAudioConfirmed(); };
        c.introduction = [prefs] { return prefs->introductionDue(); };
        c.markIntroduced = [prefs] { prefs->markIntroduced(); };
        QPointer<MeetingNotesService> notes = m_notes;
        c.cancelNotes = [notes](QUuid id) -> QCoro::Task<void> {
            if (!notes)
                co_return;
            auto cancelling = notes->cancel(id);
            co_await std::move(cancelling);
        };
        if (!c.now)
            c.now = [&clock] { return clock.wallNow(); };
        m_coordinator = new MeetingCoordinator(std::move(c), clock, this);
    }
    MeetingCoordinator *coordinator = m_coordinator;
    // The settings window writes the keys; the coordinator follows every change of its own.
    connect(&defaults, &AppDefaults::changed, coordinator, [coordinator](const QString &key) {
        if (key.startsWith(MeetingPreferences::prefix) && key != MeetingPreferences::promptStatsKey
            && key != MeetingPreferences::introducedKey && key != MeetingPreferences::systemAudioConfirmedKey)
            coordinator->settingsChanged(std::nullopt);
    });
    m_library = new MeetingsLibrary(*m_store, *m_people, clock, std::nullopt, this);
    MeetingsLibrary *library = m_library;
    const auto refreshLibrary = [library = QPointer<MeetingsLibrary>(library)] {
        if (library)
            (void)library->refresh();
    };
    // Written notes reach the coordinator's card, then the list; both a turn later.
    connect(
        m_notes, &MeetingNotesService::notesWritten, coordinator,
        [coordinator, refreshLibrary](const QUuid &id, const std::optional<QString> &title) {
            coordinator->showNotesReady(id, title);
            refreshLibrary();
        },
        Qt::QueuedConnection);
    connect(coordinator, &MeetingCoordinator::discarded, library, refreshLibrary, Qt::QueuedConnection);
    // Turning AI notes off stops every notes job.
    connect(&defaults, &AppDefaults::changed, m_notes, [notes = m_notes, stored, was = MeetingPreferences(defaults).notesWithAI()](const QString &key) mutable {
        if (key != MeetingPreferences::prefix + QStringLiteral("NotesWithAI"))
            return;
        const bool now = MeetingPreferences(*stored).notesWithAI();
        if (now == was)
            return;
        was = now;
        if (!now)
            notes->cancelAll();
    });

    MeetingsLibrary::Hooks hooks;
    hooks.recordingMeeting = [coordinator]() -> std::optional<QUuid> {
        return coordinator->snapshot() ? std::optional<QUuid>(coordinator->snapshot()->id) : std::nullopt;
    };
    QPointer<MeetingNotesService> notes = m_notes;
    QPointer<MeetingCoordinator> weakCoordinator = coordinator;
    // Nothing may write into a meeting while it goes: the coordinator abandons it if it is still
    // finishing it and withdraws it from processing, then its notes job stops.
    hooks.willDelete = [weakCoordinator, notes](QUuid id) -> QCoro::Task<void> {
        if (weakCoordinator) {
            auto discarding = weakCoordinator->discard(id);
            co_await std::move(discarding);
        }
        if (notes) {
            auto cancelling = notes->cancel(id);
            co_await std::move(cancelling);
        }
    };
    m_library->setHooks(std::move(hooks));
}

MeetingFeature::~MeetingFeature()
{
    // The notes service lets go of the connectivity watcher, an earlier child, and of the notes
    // client, a member, as it ends: it goes before both.
    delete m_notes;
}

MeetingStore *MeetingFeature::store() const { return m_store.get(); }
MeetingPeopleStore *MeetingFeature::people() const { return m_people.get(); }
MeetingsLibrary *MeetingFeature::library() const { return m_library; }
MeetingVoiceProfileStore *MeetingFeature::voiceProfile() const { return m_voiceProfile.get(); }
MeetingModelStore *MeetingFeature::models() const { return m_models.get(); }

QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> MeetingFeature::makeEngine()
{
    QPointer<MeetingFeature> self(this);
    const QStringList languages = m_deps.languages ? m_deps.languages() : QStringList();
    if (MeetingModelChoice::suitsTranscriptionModel(languages) && m_models->isInstalled(MeetingPackName::Transcription)) {
        auto transcriber = std::make_shared<ParakeetTranscriber>(m_models->installedDirectory(MeetingPackName::Transcription));
        auto preparing = transcriber->prepare();
        const auto prepared = co_await std::move(preparing);
        if (!prepared)
            co_return Error{QStringLiteral("model_load_failed"), QStringLiteral("The meeting transcription model did not load."), {}};
        co_return std::shared_ptr<MeetingASREngine>(std::make_shared<ParakeetMeetingEngine>(transcriber));
    }
    if (!self || !m_deps.whisperEngine)
        co_return Error{QStringLiteral("model_unavailable"), QStringLiteral("meeting is not available. Try re-downloading it."), {}};
    auto making = m_deps.whisperEngine();
    co_return co_await std::move(making);
}

void MeetingFeature::start()
{
    if (m_started)
        return;
    m_started = true;
    (void)resumeWork(QPointer<MeetingFeature>(this));
    m_coordinator->settingsChanged(std::nullopt);
    m_coordinator->startWatchingCallApps();
}

QCoro::Task<void> MeetingFeature::resumeWork(QPointer<MeetingFeature> self)
{
    if (!self)
        co_return;
    {
        auto recovering = self->m_coordinator->recoverInterruptedCaptures();
        co_await std::move(recovering);
    }
    if (!self)
        co_return;
    {
        auto resuming = self->m_processor->resumeUnfinished();
        co_await std::move(resuming);
    }
    if (!self)
        co_return;
    {
        auto restoring = self->m_notes->restoreJobs();
        co_await std::move(restoring);
    }
    if (!self)
        co_return;
    auto loading = self->m_library->refresh();
    co_await std::move(loading);
}

QCoro::Task<Status> MeetingFeature::deleteAllMeetings()
{
    MeetingStore *store = m_store.get();
    auto deleting = store->run([](MeetingStore &st) { return st.deleteAllMeetings(); });
    co_return co_await std::move(deleting);
}

} // namespace qh
