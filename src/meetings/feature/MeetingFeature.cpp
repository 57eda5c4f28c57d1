#include "meetings/feature/MeetingFeature.h"

#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "core/BackgroundPool.h"
#include "core/Clock.h"
#include "input/HotkeyManager.h"
#include "shell/DictationActivity.h"
#include "meetings/calendar/CalendarStore.h"
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/NextMeetingFeed.h"
#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/capture/SystemAudioProbe.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "meetings/feature/MeetingModelChoice.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingProcessorLink.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/questions/MeetingAskClient.h"
#include "meetings/questions/MeetingAskStoreFiles.h"
#include "meetings/questions/MeetingChatStore.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "meetings/transcript/MeetingUserNotesDraft.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/notes/MeetingConnectivity.h"
#include "meetings/notes/MeetingNotesClient.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/processing/MeetingAudioCompressorProcess.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/processing/MeetingTranscriptAssembler.h"
#include "meetings/speakers/MeetingVoiceProfile.h"
#include "meetings/speakers/OfflineDiarizer.h"
#include "meetings/store/MeetingStore.h"
#include "speech/adapter/ParakeetTranscriber.h"
#include "speech/models/LocalModelStore.h"
#include "speech/models/MeetingModelStore.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include "core/StoredJson.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <tuple>

namespace qh {

namespace {

// Coroutine functions rather than coroutine lambdas: a lambda's captures stay in its closure,
// held by the setup or the coordinator, which the quit may have taken by the time what the
// coroutine waits for answers. Their own parameters live as long as they do.

// The bytes the needed packs still lack. A needed pack with nothing to fetch (the
// speaker-separation pack holds only its markers) is placed at once, whatever another pack still
// has to download: the setup then says ready only once it is, and meetings are told apart by
// voice even while the transcription model waits for a network.
QCoro::Task<int64_t> missingModelBytesOf(QPointer<MeetingFeature> feature, QList<MeetingPackName> packs)
{
    MeetingModelStore *models = feature ? feature->models() : nullptr;
    if (!models)
        co_return 0;
    int64_t missing = models->remainingBytes(packs);
    QList<MeetingPackName> placeable;
    for (const MeetingPackName p : packs) {
        if (!models->isInstalled(p) && models->remainingBytes({p}) == 0)
            placeable << p;
    }
    if (!placeable.isEmpty()) {
        auto placing = models->install(placeable, {});
        (void)co_await std::move(placing);
        if (!feature)
            co_return missing; // gone with its store: nobody reads the count
        missing = models->remainingBytes(packs);
    }
    co_return missing;
}

bool meetingModelsReady(const MeetingsSetup *setup)
{
    return !setup || setup->models().kind == MeetingsSetup::Models::Kind::Ready;
}

QCoro::Task<bool> meetingModelsReadyAfterRefresh(QPointer<MeetingsSetup> setup)
{
    if (setup) {
        auto refreshing = setup->refreshModels();
        co_await std::move(refreshing);
    }
    co_return meetingModelsReady(setup.data());
}

} // namespace

MeetingFeature::MeetingFeature(Dependencies dependencies, QObject *parent) : QObject(parent), m_deps(std::move(dependencies))
{
    buildStores();
    buildAiClients();
    buildNotes();
    buildProcessor();
    buildCoordinator();
    buildLibrary();
    buildLibraryAsk();
    buildCalendarFeeds();
    connectCrossFeatureRules();
    m_desktopLink->attach(*this);
}

std::function<QStringList()> MeetingFeature::dictationLanguages() const
{
    return [languages = m_deps.languages] { return languages ? languages() : QStringList(); };
}

std::function<bool()> MeetingFeature::aiOutOfReach()
{
    // Whether the AI service is known to be out of reach (no address, Secret Service or token).
    return [feature = QPointer<MeetingFeature>(this)] { return !feature || !feature->aiUnavailableReason().isEmpty(); };
}

MeetingTranscriptionQueue::MakeEngine MeetingFeature::engineFactory()
{
    // One engine factory for the recordings and the processor, deciding afresh at every call.
    return [self = QPointer<MeetingFeature>(this)]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
        if (!self)
            co_return Error{QStringLiteral("cancelled"), QStringLiteral("The meetings feature is gone."), {}};
        auto making = self->makeEngine();
        co_return co_await std::move(making);
    };
}

void MeetingFeature::buildStores()
{
    Clock &clock = *m_deps.clock;
    // The meetings root: the index, one folder per meeting, the trash, the people and the voice profile.
    const QString meetingsFolder = QDir(m_deps.dataFolder).filePath(QStringLiteral("Meetings"));
    m_summaryDrafts = new MeetingSummaryDrafts(this);
    m_liveTranscript = new MeetingLiveTranscript(clock, this);
    if (m_deps.userFullName)
        m_userFirstName = defaultUserFirstName(m_deps.userFullName());
    m_preferences = new MeetingPreferences(*m_deps.defaults, this);
    {
        // New notes carry the user's task state over by the corrections' anchors.
        MeetingStore::Ports ports;
        ports.carryOver = MeetingTaskCarryOver::storePort(MeetingSummaryWiring::taskAnchors());
        // A save of the user's notes over a file another writer changed keeps both writers' lines.
        ports.mergeUserNotes = &MeetingUserNotesDraft::mergeJson;
        m_store = std::make_unique<MeetingStore>(meetingsFolder, clock, std::move(ports));
    }
    // The meeting model packs: the transcription model and the speaker-separation models. The
    // waits between tries run on the boot clock, which goes on through a suspend.
    m_models = std::make_unique<MeetingModelStore>(QDir(m_deps.dataFolder).filePath(QStringLiteral("Models/Meetings")),
                                                   m_deps.modelManifest ? m_deps.modelManifest : MeetingModelManifest::fromResources(),
                                                   m_deps.modelDownloader, MeetingModelStore::Capacity{}, &clock);
    m_people = std::make_unique<MeetingPeopleStore>(QDir(meetingsFolder).filePath(QStringLiteral("people.json")));
    m_voiceProfile = std::make_unique<MeetingVoiceProfileStore>(QDir(meetingsFolder).filePath(QStringLiteral("VoiceProfile.json")), clock);
    m_folderStore = std::make_unique<MeetingFolderStore>(QDir(meetingsFolder).filePath(QStringLiteral("folders.json")), clock);
    m_folders = new MeetingFolderLibrary(*m_folderStore, this);
    m_chats = std::make_unique<MeetingChatStore>(QDir(meetingsFolder).filePath(QStringLiteral("Chats")), clock);
    m_skills = new MeetingSkillCatalog(MeetingSkillCatalog::fileFor(meetingsFolder), MeetingAskSkill::builtIns, this);
}

void MeetingFeature::buildAiClients()
{
    if (m_deps.aiAvailability)
        connect(m_deps.aiAvailability, &AiAvailability::changed, this, &MeetingFeature::aiAvailabilityChanged);
    if (!m_deps.aiTarget || !m_deps.network)
        return;
    // Questions are asked while AI notes are on and the service can be reached, read afresh at
    // every request.
    const auto permitsAsk = [stored = m_deps.defaults, outOfReach = aiOutOfReach()] {
        return MeetingPreferences(*stored).notesWithAI() && !outOfReach();
    };
    m_asker = std::make_unique<MeetingAskClient>(*m_deps.network, *m_deps.aiTarget, *m_deps.clock, permitsAsk);
    m_notesClient = std::make_unique<MeetingNotesClient>(*m_deps.network, *m_deps.aiTarget);
}

void MeetingFeature::buildNotes()
{
    m_connectivity = m_deps.connectivity;
    if (!m_connectivity) {
        auto *system = new SystemMeetingConnectivity(this);
        m_connectivity = system;
    }
    AppDefaults *stored = m_deps.defaults;
    MeetingNotesService::Dependencies n;
    n.store = m_store.get();
    n.requester = m_notesClient.get();
    n.connectivity = m_connectivity;
    // The settings pane writes the keys directly: read them afresh for every job.
    n.settings = [stored, languages = dictationLanguages(), safety = m_deps.safetyIdentifier,
                  availability = QPointer<AiAvailability>(m_deps.aiAvailability)] {
        const MeetingPreferences current(*stored);
        MeetingNotesService::Settings settings;
        settings.enabled = current.notesWithAI();
        // A model still downloading, a token not read yet or a service that failed to start pass:
        // the notes wait for them. A copy without any AI service fails the notes as "unavailable".
        settings.hasService = !(availability && availability->state() == AiAvailability::State::notConfigured);
        settings.available = !availability || availability->isAvailable();
        // The local model (or a server on loopback) needs no network: offline is no reason to wait.
        settings.needsConnection = !(availability && availability->isOnThisComputer());
        settings.notesLanguage = current.notesLanguage();
        settings.languageHints = languages();
        settings.safetyIdentifier = safety ? safety() : QString();
        settings.customInstructions = current.notesInstructions();
        return settings;
    };
    n.dictionaryTerms = [dictionary = QPointer<PersonalDictionaryStore>(m_deps.dictionary)] {
        QStringList terms;
        if (dictionary) {
            for (const auto &entry : dictionary->vocabularyWords())
                terms << entry.word;
        }
        return terms;
    };
    n.clock = m_deps.clock;
    n.userFirstName = m_userFirstName;
    n.people = [people = m_people.get()]() -> QCoro::Task<QList<MeetingPerson>> {
        auto reading = people->run([](MeetingPeopleStore &p) {
            QList<MeetingPerson> list;
            if (auto stored = p.people())
                list = QList<MeetingPerson>(stored->begin(), stored->end());
            return list;
        });
        co_return co_await std::move(reading);
    };
    m_notes = new MeetingNotesService(std::move(n), this);
    // AI moved here or away, or became usable or not: a job parked for a connection or for the
    // AI may start now, or wait.
    connect(this, &MeetingFeature::aiAvailabilityChanged, m_notes, &MeetingNotesService::settingsChanged);
    // Another model may hold a meeting the last one's window could not.
    if (m_deps.aiAvailability)
        connect(m_deps.aiAvailability, &AiAvailability::modelChanged, m_notes, [notes = m_notes] { (void)notes->modelChanged(); });
}

void MeetingFeature::buildProcessor()
{
    // Processing: transcript with speakers, compressed audio, then the notes job.
    const QString voices = QFileInfo(m_models->installedDirectory(MeetingPackName::Voices)).path();
    m_diarizer = std::make_unique<OfflineDiarizer>(voices, Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt},
                                                   [] { return MeetingSegmentationPipeline::makeMeetingVAD(); });
    m_diarizerPort = std::make_unique<OfflineMeetingDiarizer>(*m_diarizer);
    AppDefaults *stored = m_deps.defaults;
    MeetingProcessor::Dependencies m;
    m.store = m_store.get();
    m.makeEngine = engineFactory();
    // Without the speaker-separation pack the transcript is assembled without voices.
    m.makeDiarizer = [diarizer = m_diarizerPort.get(), models = m_models.get()]() -> MeetingDiarizing * {
        return models->isInstalled(MeetingPackName::Voices) ? diarizer : nullptr;
    };
    m.makeVAD = [] { return MeetingSegmentationPipeline::makeMeetingVAD(); };
    MeetingTranscriptFinalizer finalizer;
    finalizer.dictionaryStore = m_deps.dictionary;
    finalizer.spellChecker = m_deps.spellChecker;
    m.finalizer = finalizer;
    m.enqueueNotes = [notes = QPointer<MeetingNotesService>(m_notes)](QUuid id) -> QCoro::Task<void> {
        if (!notes)
            co_return;
        auto enqueueing = notes->enqueue(id);
        co_await std::move(enqueueing);
    };
    // With AI notes on a finished meeting always asks for them: the notes service fails them as
    // "unavailable" where this copy has no AI service, and parks them while the AI cannot be
    // used yet.
    m.notesEnabled = [stored] { return MeetingPreferences(*stored).notesWithAI(); };
    m.knownContacts = [people = m_people.get()]() -> QCoro::Task<QSet<QUuid>> {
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
    m.languages = dictationLanguages();
    m.wallClock = m_deps.clock;
    m.queueClock = m_deps.clock;
    if (m_deps.audioCompressorProgram) {
        // A recording's compressor follows it from its start, so that the stop finds the audio
        // compressed but for its last chunk; one that died leaves the whole compression.
        m_compressionFollowers = std::make_shared<MeetingAudioCompressorProcess::Followers>(*m_deps.audioCompressorProgram);
        m.compressAudio = [program = *m_deps.audioCompressorProgram, followers = m_compressionFollowers](
                              QString folder, MeetingCaptureJournal journal, CancellationToken stop) {
            return MeetingAudioCompressorProcess::run(program, std::move(folder), std::move(journal), std::move(stop), followers);
        };
        // The proof is decoded by the same program: the codecs stay out of this process.
        m.measureAudio = [program = *m_deps.audioCompressorProgram](QString path, CancellationToken stop) {
            return MeetingAudioCompressorProcess::measure(program, std::move(path), std::move(stop));
        };
    }
    m_processor = new MeetingProcessor(std::move(m), this);
    m_processorLink = std::make_unique<MeetingProcessorLink>(m_processor);
}

void MeetingFeature::buildCoordinator()
{
    Clock &clock = *m_deps.clock;
    AppDefaults *stored = m_deps.defaults;
    m_windowArranger = std::make_unique<MeetingWindowArranger>(m_deps.windows);
    if (m_deps.calendarStore)
        m_calendar = std::make_unique<MeetingCalendar>(m_deps.calendarStore, clock);

    // The coordinator: its desktop side came in; the feature's own services go in here.
    MeetingCoordinator::Dependencies c = std::move(m_deps.coordinator);
    m_desktopLink = new MeetingDesktopLink(std::move(m_deps.desktop), this);
    m_desktopLink->fill(c, m_deps.startHoldersMonitor);
    c.store = m_store.get();
    if (m_calendar && !c.calendarEvents) {
        c.calendarEvents = [calendar = m_calendar.get()](QDateTime at) -> QCoro::Task<QList<MeetingCalendarEvent>> {
            auto reading = calendar->currentEvents(std::move(at));
            co_return co_await std::move(reading);
        };
    }
    c.makeSession = [engine = engineFactory(), self = QPointer<MeetingFeature>(this), sessionClock = &clock](
                        const MeetingSession::Configuration &configuration, const std::optional<MicrophoneHolder> &holder) {
        MeetingRecorder::Dependencies recorder = self ? self->recorderDependencies(holder)
                                                      : MeetingRecorder::Dependencies::standard(nullptr, nullptr, {});
        // The voices are separated while the meeting is recorded, so that its stop leaves the
        // diarizer only the last seconds and the clustering (what it reads ahead is a cache).
        if (self && self->m_diarizer && self->m_models && self->m_models->isInstalled(MeetingPackName::Voices))
            self->m_diarizer->follow(configuration.folder);
        if (self && self->m_compressionFollowers)
            self->m_compressionFollowers->start(configuration.folder);
        return MeetingSession::make(configuration, std::move(recorder), engine,
                                    [] { return MeetingSegmentationPipeline::makeMeetingVAD(); }, *sessionClock);
    };
    c.processor = m_processorLink.get();
    c.settings = [stored, languages = dictationLanguages()] { return MeetingPreferences(*stored).coordinatorSettings(languages()); };
    MeetingPreferences *prefs = m_preferences;
    c.detectorStats = [prefs] { return prefs->promptStats(); };
    c.saveDetectorStats = [prefs](const MeetingDetector::Stats &s) { prefs->setPromptStats(s); };
    c.turnOffSuggestions = [prefs] { prefs->setSuggestionsEnabled(false); };
    c.systemAudioConfirmed = [prefs, &clock] { prefs->confirmSystemAudio(clock.wallNow()); };
    c.isSystemAudioConfirmed = [stored] { return MeetingPreferences(*stored).systemAudioConfirmed(); };
    c.introduction = [prefs] { return prefs->introductionDue(); };
    c.markIntroduced = [prefs] { prefs->markIntroduced(); };
    c.cancelNotes = [notes = QPointer<MeetingNotesService>(m_notes)](QUuid id) -> QCoro::Task<void> {
        if (!notes)
            co_return;
        auto cancelling = notes->cancel(id);
        co_await std::move(cancelling);
    };
    if (!c.now)
        c.now = [&clock] { return clock.wallNow(); };
    // A started meeting joins the folders whose series rules it matches.
    c.meetingStarted = [self = QPointer<MeetingFeature>(this)](MeetingRecord record) -> QCoro::Task<void> {
        auto filing = fileStartedMeeting(self, std::move(record));
        co_await std::move(filing);
    };
    m_coordinator = new MeetingCoordinator(std::move(c), clock, this);
}

void MeetingFeature::buildLibrary()
{
    m_library = new MeetingsLibrary(*m_store, *m_people, *m_deps.clock, m_userFirstName, this);
    m_navigator = new MeetingsNavigator(this);
    m_library->setNavigator(m_navigator);

    const QPointer<MeetingFeature> self(this);
    MeetingsLibrary::Hooks hooks;
    hooks.recordingMeeting = [coordinator = m_coordinator]() -> std::optional<QUuid> {
        return coordinator->snapshot() ? std::optional<QUuid>(coordinator->snapshot()->id) : std::nullopt;
    };
    // Nothing may write into a meeting while it goes: answers drawing on it stop, the
    // coordinator abandons it if it is still finishing it and withdraws it from processing, then
    // its notes job stops.
    hooks.willDelete = [self, weakCoordinator = QPointer<MeetingCoordinator>(m_coordinator),
                        notes = QPointer<MeetingNotesService>(m_notes)](QUuid id) -> QCoro::Task<void> {
        if (self) {
            for (const auto &session : self->askSessions()) {
                MeetingAskSession *s = session.get();
                s->stop([s, id](const MeetingAskSession::Turn *turn) { return s->turnUsesMeeting(turn, id); });
            }
        }
        if (weakCoordinator) {
            auto discarding = weakCoordinator->discard(id);
            co_await std::move(discarding);
        }
        if (notes) {
            auto cancelling = notes->cancel(id);
            co_await std::move(cancelling);
        }
    };
    // Summary edits are saved before the meeting goes to the trash, and held while it is there.
    QPointer<MeetingSummaryDrafts> drafts = m_summaryDrafts;
    hooks.beginDeleting = [drafts](QUuid id) -> QCoro::Task<bool> {
        if (!drafts)
            co_return true;
        auto preparing = drafts->prepareToDelete(id);
        co_return co_await std::move(preparing);
    };
    hooks.endDeleting = [drafts](QUuid id, bool deleted) {
        if (drafts)
            drafts->finishDeleting(id, deleted);
    };
    hooks.didPurge = [self]() -> QCoro::Task<void> {
        auto after = afterPurge(self);
        co_await std::move(after);
    };
    hooks.reanchor = MeetingTaskCarryOver::taskReanchor(MeetingSummaryWiring::taskAnchors());
    hooks.correctAction = MeetingTaskCarryOver::taskCorrection(MeetingSummaryWiring::taskAnchors());
    hooks.correctNotes = MeetingSummaryWiring::correctedNotes();
    m_library->setHooks(std::move(hooks));

    // A calendar reminder counts the tasks of the series' previous meeting; none once the
    // library is gone.
    m_coordinator->openTasksLastTime = [library = QPointer<MeetingsLibrary>(m_library)](MeetingSeriesKey series,
                                                                                      QDateTime start) -> QCoro::Task<int> {
        if (!library)
            co_return 0;
        auto reading = library->lastTime(std::move(series), std::move(start));
        const std::optional<MeetingsLibrary::LastTime> last = co_await std::move(reading);
        co_return last ? int(last->tasks.size()) : 0;
    };
}

void MeetingFeature::buildLibraryAsk()
{
    // The library's question session: the library index's sources for each question, once the
    // library has loaded and indexed what it has.
    MeetingAskSession::SourceProvider sources = [weakLibrary = QPointer<MeetingsLibrary>(m_library), wall = m_deps.clock](
                                                    QString text, std::vector<MeetingAskSession::LineRef> prior,
                                                    MeetingAskContext context) -> QCoro::Task<std::optional<MeetingAskSources>> {
        if (!weakLibrary)
            co_return MeetingAskSources{};
        if (!weakLibrary->hasLoaded()) {
            auto refreshing = weakLibrary->refresh();
            co_await std::move(refreshing);
            if (!weakLibrary)
                co_return MeetingAskSources{};
        }
        const QDateTime now = wall->wallNow();
        auto asking = weakLibrary->index().run([text, prior, context, now](MeetingLibraryIndex &index) {
            return index.askSources(text, prior, context, now);
        });
        co_return co_await std::move(asking);
    };
    m_libraryAsk = askSession(std::nullopt, std::move(sources));
}

void MeetingFeature::buildCalendarFeeds()
{
    Clock &clock = *m_deps.clock;
    AppDefaults *stored = m_deps.defaults;
    std::shared_ptr<CalendarStore> sources = m_deps.calendarStore;
    if (m_calendar) {
        // The coming week, while meetings use the calendar and a source can be read.
        MeetingCalendar *calendar = m_calendar.get();
        m_upcoming = new UpcomingMeetings(
            *calendar,
            [stored, sources] {
                return MeetingPreferences(*stored).calendarEnabled() && sources->access() == CalendarAccess::FullAccess;
            },
            [calendar]() -> QCoro::Task<void> {
                auto invalidating = calendar->invalidate();
                co_await std::move(invalidating);
            },
            [&clock] { return clock.wallNow(); }, clock, std::nullopt, this);
    }
    buildSetup();
    if (m_calendar)
        m_nextMeeting = new NextMeetingFeed(*m_preferences, *m_calendar,
                                            [sources] { return sources->access() == CalendarAccess::FullAccess; }, clock, this);
}

void MeetingFeature::connectCrossFeatureRules()
{
    AppDefaults &defaults = *m_deps.defaults;
    AppDefaults *stored = &defaults;
    MeetingCoordinator *coordinator = m_coordinator;
    MeetingsLibrary *library = m_library;
    const QPointer<MeetingFeature> self(this);
    // The settings window writes the keys; the coordinator follows every change of its own.
    connect(&defaults, &AppDefaults::changed, coordinator, [coordinator](const QString &key) {
        if (key.startsWith(MeetingPreferences::prefix) && key != MeetingPreferences::promptStatsKey
            && key != MeetingPreferences::introducedKey && key != MeetingPreferences::systemAudioConfirmedKey)
            coordinator->settingsChanged(std::nullopt);
    });
    const auto refreshLibrary = [library = QPointer<MeetingsLibrary>(library)] {
        if (library)
            (void)library->refresh();
    };
    // Notes are replaced only after the meeting's summary edits are saved and the library's
    // task writes have landed, so that the carry-over sees them.
    m_notes->beforeWriting = [self](QUuid id) -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        auto flushing = self->m_summaryDrafts->flush(id);
        const bool flushed = co_await std::move(flushing);
        if (flushed && self && self->m_library) {
            auto writing = self->m_library->pendingWrites();
            co_await std::move(writing);
        }
        co_return flushed;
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
    // A run that ended without notes (too little said, failed, waiting for a retry) changed the
    // record's notes state: the list, and a page open on the meeting, read it again.
    connect(m_notes, &MeetingNotesService::runFinished, library, refreshLibrary, Qt::QueuedConnection);
    // A meeting processing is done with (ready, failed or withdrawn) is no longer unfinished.
    connect(m_processor, &MeetingProcessor::meetingFinished, library, refreshLibrary, Qt::QueuedConnection);
    // The full disk's card reads the processor's wait for space, as the list's rows do: it leaves
    // once that wait is over (or the run ended without one).
    connect(m_processor, &MeetingProcessor::spaceWaitChanged, coordinator, [coordinator, processor = m_processor](const QUuid &id) {
        if (!processor->isWaitingForSpace(id))
            coordinator->diskSpaceReturned(id);
    });
    connect(m_processor, &MeetingProcessor::meetingFinished, coordinator, [coordinator](const QUuid &id) { coordinator->diskSpaceReturned(id); });
    // A recording's compressor that no compression took (nothing to compress, the recording
    // discarded) is let go, its temporary file with it.
    if (m_compressionFollowers) {
        const auto letGo = [followers = m_compressionFollowers, store = m_store.get()](const QUuid &id) {
            followers->discard(store->meetingFolder(id));
        };
        connect(m_processor, &MeetingProcessor::meetingFinished, this, letGo);
        connect(coordinator, &MeetingCoordinator::discarded, this, letGo);
    }
    // A recording that starts or ends, or another meeting taking its place, reaches the list,
    // its search and the recaps at once, not at the next periodic refresh.
    connect(coordinator, &MeetingCoordinator::stateChanged, library, refreshLibrary, Qt::QueuedConnection);
    // So does what else of the recording its row shows, once stored: a title the calendar gave
    // it, the call's service recognised after the start. The notepad and the lists read the
    // index, read again only for a change a row shows (not for the recorded times of a pause).
    using Listed = std::tuple<QUuid, std::optional<QString>, std::optional<QString>, std::optional<QString>>;
    connect(
        coordinator, &MeetingCoordinator::snapshotChanged, library,
        [coordinator, refreshLibrary, recorded = std::optional<Listed>()]() mutable {
            const auto &snapshot = coordinator->snapshot();
            const auto now = snapshot ? std::optional(Listed(snapshot->id, snapshot->title, snapshot->appName, snapshot->providerID))
                                      : std::nullopt;
            if (now == recorded)
                return;
            recorded = now;
            refreshLibrary();
        },
        Qt::QueuedConnection);
    connect(coordinator, &MeetingCoordinator::snapshotChanged, this, [this] { handleSnapshot(m_coordinator->snapshot()); });
    // The recording's title is its record's: a rename on its page reaches the snapshot, so the
    // widget's pill names the meeting as the notepad and the lists do. Only a change the index
    // shows is taken: an index read before a calendar title was stored does not undo it.
    connect(library, &MeetingsLibrary::entriesChanged, coordinator,
            [coordinator, library, seen = std::optional<std::pair<QUuid, std::optional<QString>>>()]() mutable {
                const auto &snapshot = coordinator->snapshot();
                if (!snapshot)
                    return;
                const auto &entries = library->entries();
                const auto entry = std::find_if(entries.begin(), entries.end(),
                                                [&](const MeetingStore::IndexEntry &e) { return e.id == snapshot->id; });
                if (entry == entries.end())
                    return;
                const bool firstLook = !seen || seen->first != snapshot->id;
                if (!firstLook && seen->second == entry->title)
                    return;
                seen = std::pair(snapshot->id, entry->title);
                if (!firstLook)
                    coordinator->updateTitle(entry->title, snapshot->id);
            });
    // Turning AI notes off stops every notes job and every answer in progress.
    connect(&defaults, &AppDefaults::changed, m_notes, [self, notes = m_notes, stored, was = MeetingPreferences(defaults).notesWithAI()](const QString &key) mutable {
        if (key != MeetingPreferences::prefix + QStringLiteral("NotesWithAI"))
            return;
        const bool now = MeetingPreferences(*stored).notesWithAI();
        if (now == was)
            return;
        was = now;
        if (now)
            return;
        notes->cancelAll();
        if (self) {
            for (const auto &session : self->askSessions())
                session->stopAll();
        }
    });
    followSources();
    connectDesktopRules();
}

void MeetingFeature::connectDesktopRules()
{
    // The settings window writes the keys; the preferences follow, and with them the next
    // meeting, the pages, rows and previews, and the notepad.
    MeetingPreferences *followed = m_preferences;
    connect(m_deps.defaults, &AppDefaults::changed, followed, [followed](const QString &key) {
        if (key.startsWith(MeetingPreferences::prefix))
            followed->reload();
    });
    if (DictationActivity *activity = m_deps.dictation) {
        MeetingCoordinator *coordinator = m_coordinator;
        connect(activity, &DictationActivity::phaseChanged, coordinator,
                [coordinator, activity] { coordinator->setDictationPhase(activity->phase()); });
    }
    if (HotkeyManager *hotkeys = m_deps.hotkeys) {
        hotkeys->setTripleTapEnabled([feature = QPointer<MeetingFeature>(this), defaults = m_deps.defaults] {
            return feature && MeetingPreferences(*defaults).tripleTapStartsNotes();
        });
        hotkeys->setOnTripleTap([feature = QPointer<MeetingFeature>(this)] {
            if (feature)
                (void)feature->toggleMeetingNotes();
        });
    }
}

void MeetingFeature::followSources()
{
    // Calendar sources chosen or removed (in the Meetings pane, or by hand): the store watches
    // the new files, the readers forget what they read, and the setup's state follows.
    connect(m_deps.defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key != CalendarSettings::sourcesKey && key != CalendarSettings::addressesKey)
            return;
        if (m_deps.calendarStore)
            m_deps.calendarStore->sourcesChanged();
        m_setup->refreshCalendar();
        Q_EMIT calendarSourcesChanged();
    });
    // The selected dictation model is the one a download on offer names as its fallback.
    connect(m_deps.defaults, &AppDefaults::changed, m_setup, [setup = m_setup](const QString &key) {
        if (key == LocalModelStore::selectedModelKey)
            setup->refreshFallback();
    });
    // The dictation languages decide which model packs meetings need.
    if (m_deps.languageSource) {
        MeetingsSetup *setup = m_setup;
        connect(m_deps.languageSource, &EnhancementService::selectedLanguagesChanged, setup, [setup] { (void)setup->refreshModels(); });
    }
}

void MeetingFeature::buildSetup()
{
    MeetingFeatureSetupDependencies f;
    MeetingModelStore *models = m_models.get();
    const auto languages = m_deps.languages;
    const auto neededPacks = [languages] { return MeetingModelChoice::neededPacks(languages ? languages() : QStringList()); };
    f.missingModelBytes = [feature = QPointer<MeetingFeature>(this), neededPacks] { return missingModelBytesOf(feature, neededPacks()); };
    f.installModels = [models, neededPacks](MeetingModelStore::ProgressFn progress) -> QCoro::Task<MeetingModelStore::Outcome> {
        auto installing = models->install(neededPacks(), std::move(progress));
        co_return co_await std::move(installing);
    };
    // Where the languages call for the download, the Whisper model would take over with one it
    // does not cover.
    f.fallbackModel = [languages, name = m_deps.dictationModelName]() -> std::optional<QString> {
        if (!name || !MeetingModelChoice::suitsTranscriptionModel(languages ? languages() : QStringList()))
            return std::nullopt;
        return name();
    };
    f.cancelModels = [models]() -> QCoro::Task<void> {
        auto cancelling = models->cancel();
        co_await std::move(cancelling);
    };
    f.downloadWasRequested = [models]() -> QCoro::Task<bool> {
        co_return QFileInfo::exists(QDir(models->root()).filePath(QStringLiteral(".download-requested")));
    };
    MeetingCalendar *calendar = m_calendar.get();
    f.requestCalendarAccess = [calendar, sources = m_deps.calendarStore, open = m_deps.openCalendarSettings]() -> QCoro::Task<bool> {
        // There is no system prompt here: with no calendar file chosen yet, the settings where
        // the files are chosen take its place, so connecting never ends silently.
        if (sources && sources->access() == CalendarAccess::NotDetermined && open)
            open();
        if (!calendar)
            co_return false;
        auto requesting = calendar->requestAccess();
        co_return co_await std::move(requesting);
    };
    f.calendarAccess = [sources = m_deps.calendarStore] { return sources ? sources->access() : CalendarAccess::NotDetermined; };
    QPointer<MeetingCoordinator> coordinator = m_coordinator;
    f.startCalendar = [calendar, coordinator] {
        if (calendar)
            calendar->startObserving();
        if (coordinator)
            coordinator->startReminders();
    };
    f.openCalendarSettings = m_deps.openCalendarSettings;
    f.probeSystemAudio = m_deps.probeSystemAudio;
    m_setup = new MeetingsSetup(*m_preferences, std::move(f), *m_deps.defaults, this);

    // The coordinator asks the setup about the models; a gone setup reports them ready.
    QPointer<MeetingsSetup> setup = m_setup;
    MeetingModelsGate gate;
    gate.isReady = [setup] { return meetingModelsReadyAfterRefresh(setup); };
    gate.isKnownReady = [setup] { return meetingModelsReady(setup.data()); };
    gate.status = [setup] {
        using K = MeetingsSetup::Models::Kind;
        using S = MeetingModelsGate::Status;
        if (!setup)
            return S::Ready;
        switch (setup->models().kind) {
        case K::Missing: return S::Missing;
        case K::Downloading: return S::Downloading;
        case K::Failed: return S::Failed;
        case K::Unknown: return S::Unknown;
        case K::Ready: return S::Ready;
        }
        return S::Unknown;
    };
    gate.downloadBytes = [setup]() -> std::optional<qint64> {
        if (setup && setup->models().kind == MeetingsSetup::Models::Kind::Missing)
            return setup->models().missingBytes;
        return std::nullopt;
    };
    gate.download = [setup] {
        if (setup)
            setup->startModelDownload();
    };
    QPointer<MeetingFeature> self(this);
    // The meetings home carries the setup card.
    gate.openSetup = [self] {
        if (self)
            self->openMeeting(std::nullopt);
    };
    m_coordinator->modelsGate = std::move(gate);
    // "Allow…" on a card runs the check the setup's own button runs: a monitor source needs no
    // permission here, only proof that the others can be heard.
    m_coordinator->allowSystemAudioOverride = [setup] {
        if (setup)
            setup->checkSystemAudio();
    };
    // The coordinator follows the models' readiness, each change once.
    connect(m_setup, &MeetingsSetup::modelsChanged, m_coordinator,
            [coordinator = m_coordinator, setup = m_setup, was = std::optional<bool>()]() mutable {
                const bool now = setup->models().kind == MeetingsSetup::Models::Kind::Ready;
                if (was == now)
                    return;
                was = now;
                coordinator->settingsChanged(now);
            });
    (void)m_setup->refreshModels();
}

MeetingCalendar *MeetingFeature::calendar() const { return m_calendar.get(); }

MeetingFeature::~MeetingFeature()
{
    // The next meeting reads the calendar, a member.
    delete m_nextMeeting;
    m_nextMeeting = nullptr;
    // The upcoming list reads the calendar, a member: its loop ends first.
    if (m_upcoming)
        m_upcoming->stop();
    // The notes service lets go of the connectivity watcher, an earlier child, and of the notes
    // client, a member, as it ends: it goes before both.
    delete m_notes;
    // The library's index worker reads the meeting and people stores, members: a child would go
    // after them, while an indexing job still ran.
    delete m_library; // a guarded pointer: it nulls itself
}

MeetingStore *MeetingFeature::store() const { return m_store.get(); }
MeetingPeopleStore *MeetingFeature::people() const { return m_people.get(); }
MeetingsLibrary *MeetingFeature::library() const { return m_library; }
MeetingVoiceProfileStore *MeetingFeature::voiceProfile() const { return m_voiceProfile.get(); }
MeetingModelStore *MeetingFeature::models() const { return m_models.get(); }
MeetingFolderStore *MeetingFeature::folderStore() const { return m_folderStore.get(); }
MeetingChatStore *MeetingFeature::chats() const { return m_chats.get(); }
MeetingAsking *MeetingFeature::asker() const { return m_asker.get(); }

bool MeetingFeature::aiMendedInSettings() const
{
    return m_deps.aiAvailability && m_deps.aiAvailability->isUnavailable() && m_deps.aiAvailability->isMendedInSettings();
}

QString MeetingFeature::aiUnavailableReason() const
{
    if (!m_deps.aiTarget || !m_deps.network)
        return m_deps.aiAvailability && m_deps.aiAvailability->isUnavailable()
                   ? m_deps.aiAvailability->reason()
                   : AiAvailability::reasonFor(AiAvailability::State::notConfigured);
    return m_deps.aiAvailability && m_deps.aiAvailability->isUnavailable() ? m_deps.aiAvailability->reason() : QString();
}

MeetingRecorder::Dependencies MeetingFeature::recorderDependencies(const std::optional<MicrophoneHolder> &holder) const
{
    return m_deps.makeRecorderDependencies ? m_deps.makeRecorderDependencies(holder)
                                           : MeetingRecorder::Dependencies::standard(nullptr, nullptr, {});
}

QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> MeetingFeature::makeEngine()
{
    QPointer<MeetingFeature> self(this);
    const QStringList languages = m_deps.languages ? m_deps.languages() : QStringList();
    if (MeetingModelChoice::suitsTranscriptionModel(languages) && m_models->isInstalled(MeetingPackName::Transcription)) {
        auto transcriber = std::make_shared<ParakeetTranscriber>(m_models->installedDirectory(MeetingPackName::Transcription));
        auto preparing = transcriber->prepare();
        const auto prepared = co_await std::move(preparing);
        if (!prepared)
            co_return parakeetMeetingError(prepared.error());
        co_return std::shared_ptr<MeetingASREngine>(std::make_shared<ParakeetMeetingEngine>(transcriber));
    }
    if (!self || !m_deps.whisperEngine)
        co_return meetingModelUnavailable();
    auto making = m_deps.whisperEngine();
    co_return co_await std::move(making);
}

void MeetingFeature::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_deps.startHoldersMonitor)
        m_deps.startHoldersMonitor();
    QPointer<MeetingFeature> self(this);
    (void)resumeWork(self);
    m_coordinator->settingsChanged(std::nullopt);
    m_coordinator->startWatchingCallApps();
    (void)cleanUpStore(self);
    scheduleMaintenance();
    if (m_deps.registerNotesShortcut)
        m_deps.registerNotesShortcut([self] {
            if (self)
                (void)self->toggleMeetingNotes();
        });
    // The coming week's meetings are read while a meetings page shows them (it starts and stops
    // their loop), not from here.
    // A calendar connected later starts through the setup.
    if (m_calendar && m_preferences->calendarEnabled() && m_deps.calendarStore->access() == CalendarAccess::FullAccess) {
        m_calendar->startObserving();
        m_coordinator->startReminders();
    }
}

void MeetingFeature::scheduleMaintenance()
{
    QPointer<MeetingFeature> self(this);
    m_maintenance = m_deps.clock->callAfter(maintenanceInterval, this, [self] {
        if (!self)
            return;
        (void)cleanUpStore(self);
        self->scheduleMaintenance();
    });
}

void MeetingFeature::systemDidWake()
{
    if (m_started)
        (void)cleanUpStore(QPointer<MeetingFeature>(this));
}

QCoro::Task<void> MeetingFeature::cleanUpStore(QPointer<MeetingFeature> self)
{
    if (!self)
        co_return;
    // Recorded audio whose keeping time is over goes.
    auto cleaning = self->m_store->run([](MeetingStore &st) { (void)st.deleteExpiredAudio(); });
    co_await std::move(cleaning);
}

QCoro::Task<void> MeetingFeature::toggleMeetingNotes()
{
    QPointer<MeetingCoordinator> coordinator = m_coordinator;
    switch (m_coordinator->state()) {
    case MeetingCoordinator::State::Recording:
    case MeetingCoordinator::State::Paused: {
        auto stopping = coordinator->stop(MeetingCaptureJournal::StopReason::User);
        co_await std::move(stopping);
        break;
    }
    case MeetingCoordinator::State::Finishing:
        break;
    case MeetingCoordinator::State::Idle: {
        auto starting = coordinator->start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        co_await std::move(starting);
        break;
    }
    }
}

QCoro::Task<void> MeetingFeature::refreshMeetingModels()
{
    QPointer<MeetingFeature> self(this);
    if (m_coordinator->state() != MeetingCoordinator::State::Idle)
        co_return;
    auto refreshing = m_setup->refreshModels();
    co_await std::move(refreshing);
    // Once meetings exist, missing models are fetched whether or not a download was asked for.
    if (self && m_setup->models().kind == MeetingsSetup::Models::Kind::Missing)
        m_setup->startModelDownload();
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
        // The meeting being recorded, or stopping, is handed over by its recording, with its queue.
        QPointer<MeetingCoordinator> coordinator = self->m_coordinator;
        auto resuming = self->m_processor->resumeUnfinished([coordinator](const QUuid &id) {
            return coordinator
                && ((coordinator->snapshot() && coordinator->snapshot()->id == id) || coordinator->isFinishing(id));
        });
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
    {
        // What an earlier run left in the trash past its undo window goes for good, and the
        // folders and chats forget it.
        auto purging = self->m_store->run([](MeetingStore &st) { st.purgeTrash(60); });
        co_await std::move(purging);
    }
    {
        auto after = afterPurge(self);
        co_await std::move(after);
    }
    if (!self)
        co_return;
    {
        // A download asked for and not finished goes on.
        auto resuming = self->m_setup->resumeRequestedDownload();
        co_await std::move(resuming);
    }
    if (!self)
        co_return;
    auto loading = self->m_library->refresh();
    co_await std::move(loading);
    if (self && !self->m_library->entries().empty()) {
        self->m_hasRecordedMeetings = true;
        auto refreshing = self->refreshMeetingModels();
        co_await std::move(refreshing);
    }
}

QCoro::Task<Status> MeetingFeature::deleteAllMeetings()
{
    QPointer<MeetingFeature> self(this);
    // Summary edits in flight land (or fail) before their meetings go.
    const std::vector<std::shared_ptr<MeetingSummaryDraft>> frozen = m_summaryDrafts->beginDeleting(std::nullopt);
    for (const auto &draft : frozen) {
        auto flushing = draft->flush();
        co_await std::move(flushing);
        if (!self)
            co_return Status{};
    }
    for (const auto &session : askSessions())
        session->stopAnswering();
    {
        // Meetings still being finished are abandoned and queued processing stops before the
        // folders go.
        auto cancelling = m_coordinator->cancelPendingWork();
        co_await std::move(cancelling);
    }
    if (!self)
        co_return Status{};
    m_notes->cancelAll();
    MeetingStore *store = m_store.get();
    auto deleting = store->run([](MeetingStore &st) { return st.deleteAllMeetings(); });
    const Status deleted = co_await std::move(deleting);
    if (!self)
        co_return deleted;
    if (deleted) {
        m_summaryDrafts->finishDeletingAll(QSet<QUuid>{});
        for (const auto &session : askSessions())
            session->reset();
        {
            auto removing = m_folderStore->run([](MeetingFolderStore &f) { return f.removeAll(); });
            (void)co_await std::move(removing);
        }
        {
            auto removing = m_chats->run([](MeetingChatStore &c) { c.removeAll(); });
            co_await std::move(removing);
        }
        if (!self)
            co_return deleted;
        if (m_libraryAsk) {
            auto loading = m_libraryAsk->load();
            co_await std::move(loading);
        }
        if (!self)
            co_return deleted;
        {
            auto loading = m_folders->load();
            co_await std::move(loading);
        }
        if (!self)
            co_return deleted;
        // The meetings pages go home with nothing selected; the window stays where the user is.
        m_navigator->goHome();
        m_navigator->select(std::nullopt);
        auto refreshing = m_library->refresh();
        co_await std::move(refreshing);
        co_return deleted;
    }
    // A meeting folder stayed: drafts, folders and chats of what remains are kept, and the
    // failure is passed on so that the settings pane can say what was left behind.
    auto listing = store->run([](MeetingStore &st) { return st.allMeetingIDs(); });
    const Result<QSet<QUuid>> remaining = co_await std::move(listing);
    if (!self)
        co_return deleted;
    if (remaining) {
        m_summaryDrafts->finishDeletingAll(*remaining);
        auto after = afterPurge(self);
        co_await std::move(after);
    } else {
        m_summaryDrafts->finishDeletingAll(std::nullopt);
    }
    if (!self)
        co_return deleted;
    auto refreshing = m_library->refresh();
    co_await std::move(refreshing);
    co_return deleted;
}

QCoro::Task<Status> MeetingFeature::deleteVoiceProfile()
{
    const QString path = QDir(m_store->root()).filePath(QStringLiteral("VoiceProfile.json"));
    MeetingVoiceProfileStore *profile = m_voiceProfile.get();
    // Voice embeddings are personal data: a file that stays is reported, never taken as gone.
    auto removing = QtConcurrent::run(&backgroundPool(), [profile, path] {
        profile->remove();
        return !QFileInfo::exists(path);
    });
    const bool removed = co_await std::move(removing);
    if (!removed)
        co_return Error{QStringLiteral("voice_profile_kept"), QStringLiteral("The voice profile could not be removed."), path};
    co_return Status{};
}

QCoro::Task<void> MeetingFeature::afterPurge(QPointer<MeetingFeature> self)
{
    if (!self)
        co_return;
    // Only what the store still holds, in the library or the trash, keeps its folders and chats.
    auto listing = self->m_store->run([](MeetingStore &st) { return st.allMeetingIDs(); });
    const Result<QSet<QUuid>> known = co_await std::move(listing);
    if (!self || !known)
        co_return;
    const QSet<QUuid> keeping = *known;
    {
        auto pruning = self->m_folderStore->run([keeping](MeetingFolderStore &f) { return f.pruneMemberships(keeping); });
        (void)co_await std::move(pruning);
    }
    if (!self)
        co_return;
    {
        auto purging = self->m_chats->run([keeping](MeetingChatStore &c) { c.purge(keeping, {}); });
        co_await std::move(purging);
    }
    if (!self)
        co_return;
    for (const auto &session : self->askSessions()) {
        auto purging = session->purge(keeping);
        co_await std::move(purging);
        if (!self)
            co_return;
    }
    auto loading = self->m_folders->load();
    co_await std::move(loading);
}

QCoro::Task<void> MeetingFeature::fileStartedMeeting(QPointer<MeetingFeature> self, MeetingRecord record)
{
    if (!self)
        co_return;
    MeetingSeriesCandidate candidate;
    candidate.id = record.id;
    candidate.key = MeetingSeriesKey{record.calendarSeriesID, record.calendarEventID, record.calendarID, record.calendarTitle};
    candidate.recurring = record.calendarRecurring;
    candidate.startedAt = record.startedAt;
    auto filing = self->m_folderStore->run([candidate](MeetingFolderStore &f) { return f.fileMeeting(candidate); });
    const auto filed = co_await std::move(filing);
    if (!self || !filed || filed->empty())
        co_return;
    auto loading = self->m_folders->load();
    co_await std::move(loading);
}

MeetingDocument *MeetingFeature::openDocument(const QUuid &id, QObject *parent)
{
    return new MeetingDocument(id, *m_store, *m_people, m_userFirstName, MeetingSummaryWiring::documentHooks(), parent);
}

std::vector<std::shared_ptr<MeetingAskSession>> MeetingFeature::askSessions() const
{
    std::vector<std::shared_ptr<MeetingAskSession>> alive;
    for (const auto &weak : m_askSessions) {
        if (auto session = weak.lock())
            alive.push_back(std::move(session));
    }
    return alive;
}

MeetingAskSession::Dependencies MeetingFeature::askDependencies() const
{
    MeetingAskSession::Dependencies d;
    QPointer<const MeetingFeature> self(this);
    d.asker = [self]() -> MeetingAsking * { return self ? self->m_asker.get() : nullptr; };
    d.safetyIdentifier = m_deps.safetyIdentifier ? m_deps.safetyIdentifier : std::function<QString()>([] { return QString(); });
    const auto languages = m_deps.languages;
    d.languageHints = [languages] { return languages ? languages() : QStringList(); };
    AppDefaults *stored = m_deps.defaults;
    d.permitsRequest = [stored] { return MeetingPreferences(*stored).notesWithAI(); };
    Clock *clock = m_deps.clock;
    d.now = [clock] { return clock->wallNow(); };
    return d;
}

std::shared_ptr<MeetingAskSession> MeetingFeature::makeAskSession(MeetingAskSession::Scope scope, std::optional<QUuid> meetingID,
                                                                  MeetingAskSession::Dependencies dependencies,
                                                                  MeetingAskSession::SourceProvider sources)
{
    // A session may drop its last holder from inside its own callbacks: it ends a turn later.
    std::shared_ptr<MeetingAskSession> session(new MeetingAskSession(scope, meetingID, std::move(dependencies), std::move(sources)),
                                               [](MeetingAskSession *s) { s->deleteLater(); });
    std::erase_if(m_askSessions, [](const std::weak_ptr<MeetingAskSession> &w) { return w.expired(); });
    m_askSessions.push_back(session);
    return session;
}

std::shared_ptr<MeetingAskSession> MeetingFeature::askSession(const QUuid &meetingID)
{
    if (!m_asker)
        return nullptr;
    if (const auto live = m_liveAskSessions.value(meetingID))
        return live;
    QPointer<MeetingFeature> self(this);
    MeetingAskSession::SourceProvider sources = [self, meetingID](QString, std::vector<MeetingAskSession::LineRef>,
                                                                  MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
        if (!self)
            co_return std::nullopt;
        const auto &snapshot = self->m_coordinator->snapshot();
        if (!snapshot || snapshot->id != meetingID)
            co_return std::nullopt;
        auto reading = self->m_store->run([meetingID](MeetingStore &st) { return st.record(meetingID); });
        const Result<MeetingRecord> record = co_await std::move(reading);
        if (!self)
            co_return std::nullopt;
        co_return self->liveSources(meetingID, record ? std::optional(*record) : std::nullopt);
    };
    auto session = makeAskSession(MeetingAskSession::Scope::Meeting, meetingID, askDependencies(), std::move(sources));
    m_liveAskSessions.insert(meetingID, session);
    return session;
}

std::optional<MeetingAskSources> MeetingFeature::liveSources(const QUuid &meetingID, const std::optional<MeetingRecord> &record) const
{
    // The recording may have changed while the record was read.
    const auto &snapshot = m_coordinator->snapshot();
    if (!snapshot || snapshot->id != meetingID)
        return std::nullopt;
    return m_liveTranscript->askSources(meetingID, snapshot->startedAt, record, m_userFirstName);
}

std::shared_ptr<MeetingAskSession> MeetingFeature::askSession(std::optional<QUuid> meetingID, MeetingAskSession::SourceProvider sources)
{
    if (meetingID) {
        for (const auto &session : askSessions()) {
            if (session->meetingID() != meetingID)
                continue;
            const bool answering = !session->turns().empty() && session->turns().back().state.kind == MeetingAskTurn::State::Kind::Answering;
            if (answering || session->hasPendingWrite(*meetingID)) {
                session->setSources(std::move(sources));
                return session;
            }
        }
    }
    MeetingAskSession::Dependencies d = askDependencies();
    if (meetingID)
        d.store = meetingAskFileAccess(*m_store);
    else {
        d.chats = m_chats.get();
        d.meetingChats = meetingChatFiles();
    }
    auto session = makeAskSession(meetingID ? MeetingAskSession::Scope::Meeting : MeetingAskSession::Scope::Library, meetingID,
                                  std::move(d), std::move(sources));
    if (meetingID) {
        QPointer<MeetingFeature> self(this);
        std::weak_ptr<MeetingAskSession> weak = session;
        const QUuid id = *meetingID;
        session->onMeetingSaveFailure = [self, weak, id](bool failed) {
            if (self)
                self->noteMeetingChatSave(failed, id, weak);
        };
    }
    return session;
}

void MeetingFeature::noteMeetingChatSave(bool failed, const QUuid &meetingID, const std::weak_ptr<MeetingAskSession> &session)
{
    const auto held = session.lock();
    if (failed) {
        if (held)
            m_unsavedMeetingChats.insert(meetingID, held);
        else
            m_unsavedMeetingChats.remove(meetingID);
        return;
    }
    if (held && m_unsavedMeetingChats.value(meetingID) == held)
        m_unsavedMeetingChats.remove(meetingID);
}

MeetingAskSession::MeetingChatFiles MeetingFeature::meetingChatFiles()
{
    MeetingAskSession::MeetingChatFiles files;
    QPointer<MeetingFeature> self(this);
    const auto access = meetingAskFileAccess(*m_store);
    files.list = [self, access]() -> QCoro::Task<std::vector<MeetingChatSummary>> {
        std::vector<MeetingChatSummary> summaries;
        if (!self)
            co_return summaries;
        const std::vector<MeetingStore::IndexEntry> entries = self->m_library->entries();
        for (const auto &entry : entries) {
            auto reading = access.read(entry.id);
            const std::optional<MeetingAskFile> file = co_await std::move(reading);
            if (!file || file->turns.empty())
                continue;
            const MeetingAskTurn &first = file->turns.front();
            MeetingChatSummary summary;
            summary.id = entry.id;
            if (file->title)
                summary.title = *file->title;
            else if (first.skillName)
                summary.title = first.skillNote ? *first.skillName + QStringLiteral(": ") + *first.skillNote : *first.skillName;
            else
                summary.title = first.question;
            summary.updatedAt = file->turns.back().askedAt;
            summary.customTitle = file->title;
            summary.meetingID = entry.id;
            summaries.push_back(std::move(summary));
        }
        std::stable_sort(summaries.begin(), summaries.end(),
                         [](const MeetingChatSummary &a, const MeetingChatSummary &b) { return a.updatedAt > b.updatedAt; });
        co_return summaries;
    };
    MeetingStore *store = m_store.get();
    files.rename = [store](QUuid id, std::optional<QString> title) -> QCoro::Task<void> {
        auto renaming = store->run([id, title](MeetingStore &s) -> Status {
            auto stored = s.readAskFile(QString::fromLatin1(kMeetingAskFileName), id);
            if (!stored)
                return stored.error();
            if (!*stored)
                return {}; // no chat: nothing to name
            auto file = MeetingAskFile::fromJson(**stored);
            if (!file)
                return file.error();
            const MeetingAskFile written{MeetingChat::kCurrentVersion, title, file->turns};
            return s.writeFile(written.toJson(), QString::fromLatin1(kMeetingAskFileName), id);
        });
        (void)co_await std::move(renaming);
    };
    files.remove = [self, store](QUuid id) -> QCoro::Task<std::optional<MeetingAskFile>> {
        QList<QPointer<MeetingAskSession>> sessions;
        if (self) {
            for (const auto &session : self->askSessions())
                sessions << QPointer<MeetingAskSession>(session.get());
        }
        auto deleting = MeetingAskSession::deleteMeetingChat(id, meetingAskFileTake(*store), sessions);
        const auto deleted = co_await std::move(deleting);
        if (!deleted)
            co_return std::nullopt;
        co_return *deleted;
    };
    files.restore = [self, store](QUuid id, MeetingAskFile file) -> QCoro::Task<bool> {
        auto restoring = store->run([id, file](MeetingStore &s) {
            return s.appendAskTurns(askTurnsToJson(file.turns), file.title, QString::fromLatin1(kMeetingAskFileName), id);
        });
        const auto restored = co_await std::move(restoring);
        if (!restored)
            co_return false;
        if (self) {
            for (const auto &session : self->askSessions()) {
                if (session->meetingID() == id)
                    session->mergeTurns(file.turns);
            }
        }
        co_return true;
    };
    return files;
}

void MeetingFeature::handleSnapshot(const std::optional<MeetingCoordinator::Snapshot> &snapshot)
{
    const std::optional<QUuid> before = m_lastSnapshot ? std::optional(m_lastSnapshot->id) : std::nullopt;
    const std::optional<QUuid> now = snapshot ? std::optional(snapshot->id) : std::nullopt;
    if (before != now) {
        if (before) {
            m_liveAskSessions.remove(*before);
            m_liveTranscript->stop();
            // The call's window goes back where it was; the models are recounted once idle.
            m_windowArranger->restore();
            QMetaObject::invokeMethod(
                this, [self = QPointer<MeetingFeature>(this)] {
                    if (self)
                        (void)self->refreshMeetingModels();
                },
                Qt::QueuedConnection);
        }
        if (snapshot) {
            m_hasRecordedMeetings = true;
            m_liveTranscript->start(QDir(m_store->root()).filePath(json::uuidText(snapshot->id)));
        }
    }
    m_lastSnapshot = snapshot;
}

} // namespace qh

#include "moc_MeetingFeature.cpp"
