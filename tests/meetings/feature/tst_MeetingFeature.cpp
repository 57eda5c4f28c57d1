// The meetings feature's composition as a launch meets it: meetings left unfinished by the last
// run are processed after start(), and deleting all meetings empties the store. A temporary data
// folder, a scripted speech engine and no AI service.
#include "meetings/feature/MeetingFeature.h"
#include "meetings/processing/MeetingAudioCompressorProcess.h"
#include "ai/FixedAiServiceTarget.h"

#include "meetings/capture/MeetingRecorder.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingSystemActivity.h"
#include "meetings/detection/MeetingCatalog.h"

#include "meetings/calendar/CalendarStore.h"
#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/calendar/IcalCalendarStore.h"

#include "core/StoredJson.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskStoreFiles.h"
#include "meetings/questions/MeetingChat.h"
#include "meetings/questions/MeetingSkillCatalog.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/processing/MeetingProcessingJournal.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/store/MeetingStore.h"

#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "modelgen/ModelGen.h"
#include "speech/adapter/ParakeetTranscriber.h"
#include "speech/models/MeetingModelStore.h"

#include "../document/DocumentFixture.h"
#include "../library/LibraryFixture.h"
#include "../processing/ProcessorHarness.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include "../../ai/AwaitTask.h"
#include "../../support/BackgroundPoolHold.h"

#include <QtTest>

using namespace qh;
using qh::test::awaitTask;

// Named, not anonymous: the test class holds an Offline as a member.
namespace feature_fixture {

// Offline, so a notes job waits instead of failing.
class Offline final : public MeetingConnectivity {
public:
    bool isOnline() const override { return false; }
};

MeetingAskTurn askTurn(const QString &question, const QDateTime &at, std::optional<QString> skill = {},
                       std::optional<QString> note = {})
{
    MeetingAskTurn turn;
    turn.question = question;
    turn.askedAt = at;
    turn.state.kind = MeetingAskTurn::State::Kind::Done;
    turn.skillName = std::move(skill);
    turn.skillNote = std::move(note);
    return turn;
}

// A calendar without sources that counts how often its sources were said to change.
class CountingCalendar final : public CalendarStore {
public:
    int sourcesChanges = 0;
    CalendarAccess access() const override { return CalendarAccess::NotDetermined; }
    QList<CalendarItem> events(const QDateTime &, const QDateTime &) override { return {}; }
    std::optional<CalendarItem> item(const QString &) override { return std::nullopt; }
    void observeChanges(std::function<void()>) override {}
    void sourcesChanged() override { ++sourcesChanges; }
};

// A sound source that opens and never delivers: a recording that runs without a sound server.
class SilentSource final : public MeetingAudioSource {
public:
    Status start(CaptureRing &) override { return {}; }
    void stop() override {}
};

} // namespace feature_fixture

using namespace feature_fixture;

// The system's sleep and wake, sent by hand; its locks are refused.
class Sleeper final : public MeetingSystemActivity {
public:
    std::shared_ptr<void> holdAwake(const QString &) override { return nullptr; }
    std::shared_ptr<void> delaySleep(const QString &) override { return nullptr; }
};

class tst_MeetingFeature : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    Offline m_offline;
    QNetworkAccessManager m_network;
    // Never reached: the machine is offline.
    FixedAiServiceTarget m_aiService{QUrl(QStringLiteral("https://ai.example.invalid")), nullptr};
    bool m_withAiService = false;

    QStringList m_languages{QStringLiteral("en")};
    std::optional<MeetingModelManifest> m_manifest = MeetingModelManifest{};
    int m_holdersStarts = 0;
    Sleeper m_sleeper;
    int m_holderRefreshes = 0;
    MeetingWindowArranger::Windows m_windows;
    QList<std::function<void()>> m_shortcutHandlers;

    std::shared_ptr<CalendarStore> m_calendarStore;
    int m_calendarSettingsOpened = 0;
    // Set: recordings run on silent sources, and a reading of a browser call names this
    // service for its page (none: a page not recognised).
    bool m_recordsInSilence = false;
    std::optional<QString> m_compressor;
    std::optional<MeetingCatalog::Service> m_pageService;

    std::unique_ptr<MeetingFeature> make()
    {
        MeetingFeature::Dependencies d;
        d.calendarStore = m_calendarStore;
        d.openCalendarSettings = [this] { ++m_calendarSettingsOpened; };
        d.defaults = m_defaults.get();
        d.clock = &m_clock;
        d.dataFolder = m_dir->path();
        d.whisperEngine = test::enoughWordsEngine();
        d.languages = [this] { return m_languages; };
        d.connectivity = &m_offline;
        if (m_withAiService) {
            d.aiTarget = &m_aiService;
            d.network = &m_network;
        }
        d.modelManifest = m_manifest;
        d.audioCompressorProgram = m_compressor;
        d.startHoldersMonitor = [this] { ++m_holdersStarts; };
        d.desktop.activity = &m_sleeper;
        d.coordinator.refreshHolders = [this] { ++m_holderRefreshes; };
        d.windows = m_windows;
        d.registerNotesShortcut = [this](std::function<void()> handler) { m_shortcutHandlers << handler; };
        if (m_recordsInSilence) {
            d.makeRecorderDependencies = [](const std::optional<MicrophoneHolder> &) {
                return MeetingRecorder::Dependencies::standard(std::make_shared<SilentSource>(), std::make_shared<SilentSource>(), {});
            };
            d.coordinator.observeCall = [this](MeetingCandidate candidate, AXReadBudget) -> QCoro::Task<MeetingCallObservation> {
                MeetingCallObservation o;
                o.candidate = candidate;
                o.state = MeetingCallState::Active;
                o.isComplete = true;
                o.mainPID = candidate.mainPID;
                if (candidate.kind == MeetingCatalog::Kind::Browser)
                    o.candidate.webProvider = m_pageService;
                co_return o;
            };
        }
        return std::make_unique<MeetingFeature>(std::move(d));
    }

    QString meetingsFolder() const { return QDir(m_dir->path()).filePath(QStringLiteral("Meetings")); }

private Q_SLOTS:
    void init()
    {
        m_withAiService = false;
        m_languages = {QStringLiteral("en")};
        m_manifest = MeetingModelManifest{};
        m_holdersStarts = 0;
        m_holderRefreshes = 0;
        m_windows = {};
        m_shortcutHandlers.clear();
        m_calendarStore.reset();
        m_recordsInSilence = false;
        m_compressor.reset();
        m_pageService.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
    }

    void cleanup()
    {
        m_calendarStore.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    // A stopped recording that never reached processing, and one cut off in the middle of its
    // assembly: both become ready with a transcript and compressed audio after the launch. The
    // notes job of the one where enough was said waits for the connection in its own file, with
    // an AI service or without one (its run, once online, says the service is missing); the
    // cut-off one's transcript holds nothing, so it never gets a job.
    void unfinishedMeetingsAreProcessedAtStart_data()
    {
        QTest::addColumn<bool>("withAiService");
        QTest::newRow("AI service, offline") << true;
        QTest::newRow("no AI service") << false;
    }
    void unfinishedMeetingsAreProcessedAtStart()
    {
        QFETCH(bool, withAiService);
        m_withAiService = withAiService;
        QUuid fresh, cutOff;
        {
            MeetingStore store(meetingsFolder(), m_clock);
            fresh = test::createRecordedMeeting(store);
            cutOff = test::createRecordedMeeting(store);
            QVERIFY(!fresh.isNull() && !cutOff.isNull());
            MeetingProcessingJournal journal;
            journal.stage = MeetingProcessingJournal::Stage::Assembling;
            journal.attempts[MeetingProcessingJournal::rawValue(MeetingProcessingJournal::Stage::Assembling)] = 1;
            journal.updatedAt = m_clock.wallNow();
            QVERIFY(store.sync([&](MeetingStore &s) { return s.writeFile(journal.toJson(), MeetingProcessingJournal::fileName, cutOff); }));
        }
        auto feature = make();
        QSignalSpy finished(feature->processor(), &MeetingProcessor::meetingFinished);
        feature->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
        for (const QUuid &id : {fresh, cutOff}) {
            const auto record = feature->store()->sync([&](MeetingStore &s) { return s.record(id); });
            QVERIFY(record);
            QCOMPARE(record->phase, MeetingPhase::Ready);
            const QDir folder(feature->store()->meetingFolder(id));
            QVERIFY(folder.exists(QStringLiteral("transcript.json")));
            QVERIFY(folder.exists(QStringLiteral("audio.m4a")));
            // Notes are on by default.
            const bool asked = id == fresh;
            QCOMPARE(folder.exists(QStringLiteral("notes-job.json")), asked);
            if (asked)
                QTRY_COMPARE_WITH_TIMEOUT(feature->notes()->activity().value(id).kind,
                                          MeetingNotesService::Activity::Kind::WaitingForConnection, 20000);
            else
                QCOMPARE(record->notes, MeetingNotesState::NotRequested);
        }
        // A second start does nothing more.
        feature->start();
        QTest::qWait(200);
        QCOMPARE(finished.size(), 2);
    }

    // Installs the transcription pack: a generated Parakeet model and the pack's marker.
    bool installTranscriptionPack()
    {
        const QString folder = QDir(m_dir->path()).filePath(QStringLiteral("Models/Meetings/transcription/parakeet-tdt-0.6b-v3"));
        const QString model = QDir(folder).filePath(ParakeetTranscriber::modelFileName);
        const auto spec = modelgen::parakeetPreset("test");
        if (!spec)
            return false;
        const auto written = modelgen::writeParakeetModel(model.toStdString(), *spec);
        if (!written.ok)
            return false;
        QFile marker(QDir(folder).filePath(QStringLiteral(".quillhaven-pack")));
        if (!marker.open(QIODevice::WriteOnly) || marker.write("r1\n") < 0)
            return false;
        MeetingModelManifest::Pack pack;
        pack.name = QStringLiteral("transcription");
        pack.revision = QStringLiteral("r1");
        pack.files = {{ParakeetTranscriber::modelFileName, int64_t(written.bytes), QString(), QUrl()}};
        m_manifest->packs = {pack};
        return true;
    }

    void engineChoice_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("engine");
        const QString parakeet = QStringLiteral("parakeet:tdt-0.6b-v3");
        const QString whisper = QStringLiteral("fake:words");
        QTest::newRow("English and German, pack installed") << QStringList{"en", "de"} << true << parakeet;
        QTest::newRow("regional code in capitals") << QStringList{"EN-GB"} << true << parakeet;
        QTest::newRow("Japanese added") << QStringList{"en", "ja"} << true << whisper;
        QTest::newRow("no language") << QStringList{} << true << whisper;
        QTest::newRow("pack missing") << QStringList{"en"} << false << whisper;
    }
    // Parakeet only for languages it knows and with its pack installed; else the dictation model.
    void engineChoice()
    {
        QFETCH(QStringList, languages);
        QFETCH(bool, installed);
        QFETCH(QString, engine);
        m_languages = languages;
        if (installed)
            QVERIFY(installTranscriptionPack());
        auto feature = make();
        using Made = std::optional<Result<std::shared_ptr<MeetingASREngine>>>;
        Made made;
        auto making = feature->makeEngine();
        auto waiting = [](QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> task, Made *out) -> QCoro::Task<void> {
            *out = co_await std::move(task);
        }(std::move(making), &made);
        QTRY_VERIFY_WITH_TIMEOUT(made.has_value(), 60000);
        if (!*made)
            QFAIL(qPrintable(made->error().message));
        QCOMPARE((**made)->identifier(), engine);
    }

    // A transcription pack that does not load fails the engine with the model's own error.
    void aPackThatDoesNotLoadFailsWithItsError()
    {
        m_languages = {QStringLiteral("en")};
        QVERIFY(installTranscriptionPack());
        // Same size, so the pack still counts as installed; its content no longer loads.
        QFile model(QDir(m_dir->path()).filePath(QStringLiteral("Models/Meetings/transcription/parakeet-tdt-0.6b-v3/")
                                                 + ParakeetTranscriber::modelFileName));
        QVERIFY(model.open(QIODevice::ReadWrite));
        const qint64 size = model.size();
        QVERIFY(model.write(QByteArray(int(size), 'x')) == size);
        model.close();
        auto feature = make();
        QVERIFY(feature->models()->isInstalled(MeetingPackName::Transcription));
        using Made = std::optional<Result<std::shared_ptr<MeetingASREngine>>>;
        Made made;
        auto waiting = [](QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> task, Made *out) -> QCoro::Task<void> {
            *out = co_await std::move(task);
        }(feature->makeEngine(), &made);
        QTRY_VERIFY_WITH_TIMEOUT(made.has_value(), 60000);
        QVERIFY(!*made);
        QCOMPARE(made->error().code, QStringLiteral("parakeet_load_failed"));
    }

    // Connecting with no calendar file chosen opens the settings where they are chosen.
    void connectingWithoutCalendarFilesOpensTheirSettings_data()
    {
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("opened");
        QTest::newRow("nothing chosen") << int(CalendarAccess::NotDetermined) << 1;
        QTest::newRow("readable files") << int(CalendarAccess::FullAccess) << 0;
    }
    void connectingWithoutCalendarFilesOpensTheirSettings()
    {
        QFETCH(int, access);
        QFETCH(int, opened);
        struct Files final : CalendarStore {
            CalendarAccess state;
            explicit Files(CalendarAccess a) : state(a) {}
            CalendarAccess access() const override { return state; }
            QList<CalendarItem> events(const QDateTime &, const QDateTime &) override { return {}; }
            std::optional<CalendarItem> item(const QString &) override { return std::nullopt; }
            void observeChanges(std::function<void()>) override {}
        };
        m_calendarStore = std::make_shared<Files>(CalendarAccess(access));
        m_calendarSettingsOpened = 0;
        auto feature = make();
        feature->setup()->connectCalendar();
        QTRY_VERIFY(feature->setup()->calendar() != MeetingsSetup::Calendar::Requesting);
        QCOMPARE(m_calendarSettingsOpened, opened);
        QCOMPARE(feature->setup()->calendar(),
                 opened ? MeetingsSetup::Calendar::Denied : MeetingsSetup::Calendar::Connected);
        m_calendarStore.reset();
    }

    void calendarKeysReadTheSourcesAgain_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("changes");
        QTest::newRow("sources") << CalendarSettings::sourcesKey << 1;
        QTest::newRow("addresses") << CalendarSettings::addressesKey << 1;
        QTest::newRow("another meetings key") << QStringLiteral("Quillhaven.Meetings.Other") << 0;
    }

    // A calendar key written (in the Meetings pane, or by hand): the store reads its sources again
    // and the feature says so; any other key leaves the calendar alone.
    void calendarKeysReadTheSourcesAgain()
    {
        QFETCH(QString, key);
        QFETCH(int, changes);
        auto calendar = std::make_shared<CountingCalendar>();
        m_calendarStore = calendar;
        auto feature = make();
        QSignalSpy told(feature.get(), &MeetingFeature::calendarSourcesChanged);
        m_defaults->setValue(key, QStringList{m_dir->filePath(QStringLiteral("work.ics"))});
        QCOMPARE(calendar->sourcesChanges, changes);
        QCOMPARE(told.count(), changes);
    }

    void deleteAllMeetingsEmptiesTheStore()
    {
        {
            MeetingStore store(meetingsFolder(), m_clock);
            QVERIFY(!test::createRecordedMeeting(store).isNull());
        }
        auto feature = make();
        auto deleting = feature->deleteAllMeetings();
        bool done = false;
        Status status;
        auto waiting = [](QCoro::Task<Status> task, bool *done, Status *status) -> QCoro::Task<void> {
            *status = co_await std::move(task);
            *done = true;
        }(std::move(deleting), &done, &status);
        QTRY_VERIFY(done);
        QVERIFY(status);
        const auto index = feature->store()->sync([](MeetingStore &s) { return s.loadIndex(); });
        QVERIFY(index);
        QVERIFY(index->isEmpty());
    }

    // A stored meeting whose compressed audio is kept until `expires`.
    QUuid storeMeetingWithAudio(MeetingStore &store, const QDateTime &expires)
    {
        MeetingRecord record = test::readyRecord(QStringLiteral("Audio"), 800000000);
        record.audio = MeetingAudioState::Compressed;
        record.audioExpiresAt = expires;
        store.sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            QFile audio(s.meetingFile(record.id, QStringLiteral("audio.m4a")));
            (void)audio.open(QIODevice::WriteOnly);
            audio.write("audio");
            if (s.index())
                s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
        });
        return record.id;
    }

    // start() works once: the holders monitor and the notes shortcut are set up, and the store's
    // maintenance drops expired audio at once, every 6 hours and after a wake.
    void startOnceWithStoreMaintenance()
    {
        const QDateTime now = m_clock.wallNow();
        QUuid soon, later;
        {
            MeetingStore store(meetingsFolder(), m_clock);
            soon = storeMeetingWithAudio(store, now.addSecs(3 * 3600));
            later = storeMeetingWithAudio(store, now.addSecs(7 * 3600));
        }
        auto feature = make();
        const auto hasAudio = [&](const QUuid &id) {
            return QFileInfo::exists(feature->store()->meetingFile(id, QStringLiteral("audio.m4a")));
        };
        feature->start();
        feature->start();
        QCOMPARE(m_holdersStarts, 1);
        QCOMPARE(m_shortcutHandlers.size(), 1);
        QTRY_VERIFY(feature->hasRecordedMeetings());
        QVERIFY(hasAudio(soon) && hasAudio(later));
        m_clock.advance(MeetingFeature::maintenanceInterval);
        QTRY_VERIFY(!hasAudio(soon));
        QVERIFY(hasAudio(later));
        m_clock.advance(std::chrono::minutes(90));
        // The system's wake reaches the store's maintenance and the coordinator, which reads
        // the microphone holders again.
        Q_EMIT m_sleeper.sleepChanged(false);
        QTRY_VERIFY(!hasAudio(later));
        QCOMPARE(m_holderRefreshes, 1);
    }

    // The coming week's meetings are read over the chosen .ics file only while a page that shows
    // them starts their loop (the feature's start does not); one refresh loop however often
    // start() is called, gone with the feature.
    void upcomingMeetingsRunWhileAPageShowsThem()
    {
        const QDateTime now = m_clock.wallNow();
        const auto stamp = [](const QDateTime &at) { return at.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        const QString ics = m_dir->filePath(QStringLiteral("work.ics"));
        {
            QFile file(ics);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
                                      "BEGIN:VEVENT\r\nUID:standup-1\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Standup\r\n"
                                      "END:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(stamp(now.addSecs(3 * 60)), stamp(now.addSecs(33 * 60)))
                           .toUtf8());
        }
        m_defaults->setValue(CalendarSettings::sourcesKey, QStringList{ics});
        AppDefaults *settings = m_defaults.get();
        m_calendarStore = std::make_shared<IcalCalendarStore>(
            [settings] { return settings->stringListValue(CalendarSettings::sourcesKey); },
            [settings] { return settings->stringListValue(CalendarSettings::addressesKey); }, QTimeZone::utc());

        auto feature = make();
        feature->preferences()->setCalendarEnabled(true);
        QPointer<UpcomingMeetings> upcoming = feature->upcoming();
        QVERIFY(upcoming);
        QVERIFY(!upcoming->hasLoaded()); // nothing is read before the launch
        QSignalSpy refreshes(upcoming.data(), &UpcomingMeetings::lastSyncedAtChanged);
        feature->start();
        QVERIFY(!upcoming->isRunning());
        // As the Meetings page does each time it comes on screen.
        upcoming->start();
        upcoming->start();
        QTRY_VERIFY_WITH_TIMEOUT(upcoming->hasLoaded(), 10000);
        QCOMPARE(refreshes.count(), 1);
        QCOMPARE(upcoming->days().size(), 1);
        QCOMPARE(upcoming->days().front().events.size(), 1);
        const UpcomingMeetingEvent &standup = upcoming->days().front().events.front();
        QCOMPARE(standup.event.title, QStringLiteral("Standup"));
        QCOMPARE(standup.event.start, now.addSecs(3 * 60));

        // A minute on, one loop refreshes once. The reads queue in order, so by the time a
        // refresh of our own has published, every loop's read of that minute has too.
        m_clock.advance(std::chrono::seconds(60));
        QCoro::waitFor(upcoming->refresh());
        QCOMPARE(refreshes.count(), 3);

        feature.reset();
        QVERIFY(upcoming.isNull());
        m_clock.advance(std::chrono::seconds(60)); // no loop is left to wake
    }

    // The speaker-separation pack holds nothing to fetch: the setup's first look places it,
    // whatever else the dictation languages call for. Where that is only this pack the setup says
    // ready only with it in place; where it is also the transcription model, whose download
    // nobody asked for yet (and whose address answers nothing), the voices do not wait for it.
    void aPackWithNothingToFetchIsPlacedAtOnce_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<MeetingsSetup::Models::Kind>("kind");
        QTest::addColumn<qint64>("missingBytes");
        QTest::newRow("voices only") << QStringList{QStringLiteral("ja")} << MeetingsSetup::Models::Kind::Ready << qint64(0);
        QTest::newRow("voices beside a download") << QStringList{QStringLiteral("en")} << MeetingsSetup::Models::Kind::Missing
                                                  << qint64(5000);
    }
    void aPackWithNothingToFetchIsPlacedAtOnce()
    {
        QFETCH(QStringList, languages);
        QFETCH(MeetingsSetup::Models::Kind, kind);
        QFETCH(qint64, missingBytes);
        m_languages = languages;
        MeetingModelManifest::Pack voices;
        voices.name = QStringLiteral("voices");
        voices.revision = QStringLiteral("1");
        MeetingModelManifest::Pack transcription;
        transcription.name = QStringLiteral("transcription");
        transcription.revision = QStringLiteral("1");
        transcription.files = {{QStringLiteral("model.bin"), 5000, QString(), QUrl(QStringLiteral("http://127.0.0.1:9/model.bin"))}};
        m_manifest->packs = {transcription, voices};
        auto feature = make();
        QCoro::waitFor(feature->setup()->refreshModels());
        QCOMPARE(feature->setup()->models().kind, kind);
        QCOMPARE(qint64(feature->setup()->models().missingBytes), missingBytes);
        QVERIFY(feature->models()->isInstalled(MeetingPackName::Voices));
        QVERIFY(!feature->models()->isInstalled(MeetingPackName::Transcription));
    }

    // The application quits while the launch still places that pack (the check of what is staged
    // waits on the pool) and starts again over the same folder: what the first launch waited for
    // answers into nothing of it, and the second places the pack and says ready.
    void aQuitWhilePlacingAPackLeavesTheNextLaunchToPlaceIt()
    {
        m_languages = {QStringLiteral("ja")};
        MeetingModelManifest::Pack voices;
        voices.name = QStringLiteral("voices");
        voices.revision = QStringLiteral("1");
        m_manifest->packs = {voices};
        std::optional<test::BackgroundPoolHold> hold(std::in_place);
        auto first = make();
        QVERIFY(!first->models()->isInstalled(MeetingPackName::Voices));
        first.reset();
        hold.reset();
        auto second = make();
        QTRY_COMPARE(second->setup()->models().kind, MeetingsSetup::Models::Kind::Ready);
        QVERIFY(second->models()->isInstalled(MeetingPackName::Voices));
    }

    // The full disk's card belongs to the meeting the disk cut short: the end of another
    // meeting's wait for space, or of its processing, leaves it; the end of its own takes it.
    void theFullDisksCardLeavesWithItsOwnMeetingsWait()
    {
        auto feature = make();
        MeetingCoordinator *coordinator = feature->coordinator();
        MeetingProcessor *processor = feature->processor();
        const QUuid cut = QUuid::createUuid(), other = QUuid::createUuid();
        coordinator->present(meetings::MeetingNotice::diskFull(cut));
        const auto shown = [coordinator] {
            return coordinator->notice() && coordinator->notice()->kind == meetings::MeetingNotice::Kind::DiskFull;
        };
        QVERIFY(shown());
        Q_EMIT processor->spaceWaitChanged(other);
        Q_EMIT processor->meetingFinished(other);
        QVERIFY(shown());
        Q_EMIT processor->spaceWaitChanged(cut);
        QVERIFY(!shown());
        coordinator->present(meetings::MeetingNotice::diskFull(cut));
        Q_EMIT processor->meetingFinished(cut);
        QVERIFY(!shown());
    }

    // The coordinator asks the setup about the models: missing ones are fetched after start only
    // once meetings exist; without the setup the gate reports them ready.
    void modelsGateOverTheSetup_data()
    {
        QTest::addColumn<bool>("meetingStored");
        QTest::newRow("empty library: nothing fetched") << false;
        QTest::newRow("a meeting stored: missing models fetched") << true;
    }
    void modelsGateOverTheSetup()
    {
        QFETCH(bool, meetingStored);
        MeetingModelManifest::Pack voices;
        voices.name = QStringLiteral("voices");
        voices.revision = QStringLiteral("r1");
        voices.files = {{QStringLiteral("segmentation.onnx"), 1000, QString(), QUrl(QStringLiteral("http://127.0.0.1:9/segmentation.onnx"))}};
        m_manifest->packs = {voices};
        if (meetingStored) {
            MeetingStore store(meetingsFolder(), m_clock);
            storeMeetingWithAudio(store, m_clock.wallNow().addDays(30));
        }
        auto feature = make();
        MeetingCoordinator *coordinator = feature->coordinator();
        QVERIFY(coordinator->modelsGate);
        const MeetingModelsGate &gate = *coordinator->modelsGate;
        QTRY_COMPARE(gate.status(), MeetingModelsGate::Status::Missing);
        QCOMPARE(gate.downloadBytes(), std::optional<qint64>(1000));
        QVERIFY(!gate.isKnownReady());
        feature->start();
        QTRY_VERIFY(feature->library()->hasLoaded());
        QCoreApplication::processEvents();
        QCOMPARE(feature->hasRecordedMeetings(), meetingStored);
        // The download starts (and fails: nothing answers at its address) only with a meeting.
        QCOMPARE(gate.status() != MeetingModelsGate::Status::Missing, meetingStored);
        delete feature->setup();
        QVERIFY(gate.isKnownReady());
        QCOMPARE(gate.status(), MeetingModelsGate::Status::Ready);
    }

    // The call's window goes back where it was when its meeting stops being the recorded one, not
    // when only the recording's details change.
    void callWindowGoesBackWhenTheRecordingEnds()
    {
        const QRect original(300, 200, 900, 700);
        QRect frame = original;
        m_windows.movableWindow = [&frame](qint32) { return std::optional(std::make_pair(quint64(7), frame)); };
        m_windows.frame = [&frame](quint64) { return std::optional(frame); };
        m_windows.setFrame = [&frame](quint64, QRect to) {
            frame = to;
            return std::optional(frame);
        };
        auto feature = make();
        MeetingCoordinator::Snapshot snapshot;
        snapshot.id = QUuid::createUuid();
        snapshot.startedAt = m_clock.wallNow();
        feature->handleSnapshot(snapshot);
        QCOMPARE(feature->windowArranger().arrange(1, QRect(1520, 0, 400, 1000), QRect(0, 0, 1920, 1000)),
                 MeetingWindowArranger::Outcome::Arranged);
        snapshot.title = QStringLiteral("Renamed");
        feature->handleSnapshot(snapshot);
        QCOMPARE(frame, QRect(0, 0, 1519, 1000));
        feature->handleSnapshot(std::nullopt);
        QCOMPARE(frame, original);
    }

    // The service of a browser call whose page is recognised only after the recording began
    // reaches the list's row as soon as it is stored, not at some later reading of the index.
    void aServiceRecognisedAfterTheStartReachesTheList()
    {
        m_recordsInSilence = true;
        auto feature = make();
        feature->start();
        MeetingsLibrary *library = feature->library();
        QTRY_VERIFY(library->hasLoaded());
        MeetingCoordinator *coordinator = feature->coordinator();
        MeetingCandidate page;
        page.bundleID = QStringLiteral("firefox");
        page.service = MeetingCatalog::Service::Browser;
        page.kind = MeetingCatalog::Kind::Browser;
        page.mainPID = 5151;
        awaitTask(coordinator->start(page, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual)));
        QVERIFY(coordinator->snapshot());
        const QUuid id = coordinator->snapshot()->id;
        const auto listed = [&]() -> std::optional<MeetingStore::IndexEntry> {
            for (const auto &e : library->entries())
                if (e.id == id)
                    return e;
            return std::nullopt;
        };
        QTRY_VERIFY(listed());
        QVERIFY(!listed()->providerID);

        m_pageService = MeetingCatalog::Service::Meet;
        const std::optional<QString> meet = MeetingCatalog::rawValue(MeetingCatalog::Service::Meet);
        coordinator->requestCallScan();
        QTRY_COMPARE(coordinator->snapshot()->providerID, meet);
        QTRY_COMPARE(listed()->providerID, meet);
        QCOMPARE(listed()->appName, std::optional(MeetingCatalog::displayName(MeetingCatalog::Service::Meet)));

        awaitTask(coordinator->stop(MeetingCaptureJournal::StopReason::User));
        QTRY_VERIFY(!coordinator->isFinishing(id));
    }

    // A recording's voices are separated while it records when the voices pack is there.
    void aRecordingIsFollowedByTheDiarizer_data()
    {
        QTest::addColumn<bool>("voicesInstalled");
        QTest::newRow("voices pack installed") << true;
        QTest::newRow("without the voices pack") << false;
    }

    void aRecordingIsFollowedByTheDiarizer()
    {
        QFETCH(bool, voicesInstalled);
        m_recordsInSilence = true;
        m_languages = {QStringLiteral("ja")};
        if (voicesInstalled) {
            MeetingModelManifest::Pack voices;
            voices.name = QStringLiteral("voices");
            voices.revision = QStringLiteral("1");
            m_manifest->packs = {voices};
        }
        auto feature = make();
        QCoro::waitFor(feature->setup()->refreshModels());
        QCOMPARE(feature->models()->isInstalled(MeetingPackName::Voices), voicesInstalled);
        feature->start();
        QTRY_VERIFY(feature->library()->hasLoaded());
        MeetingCoordinator *coordinator = feature->coordinator();
        awaitTask(feature->toggleMeetingNotes());
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Recording);
        const QUuid id = coordinator->snapshot()->id;
        QCOMPARE(feature->diarizer()->isFollowing(feature->store()->meetingFolder(id)), voicesInstalled);
        awaitTask(coordinator->stop(MeetingCaptureJournal::StopReason::User));
        QTRY_VERIFY(!coordinator->isFinishing(id));
    }

    // A recording's compressor follows it from its start, and is gone once the meeting's run
    // ended (handed the stop's journal, or let go).
    void aRecordingIsFollowedByItsCompressor()
    {
        m_recordsInSilence = true;
        m_compressor = QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR);
        auto feature = make();
        feature->start();
        QTRY_VERIFY(feature->library()->hasLoaded());
        MeetingCoordinator *coordinator = feature->coordinator();
        awaitTask(feature->toggleMeetingNotes());
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Recording);
        const QUuid id = coordinator->snapshot()->id;
        const QString folder = feature->store()->meetingFolder(id);
        QVERIFY(feature->compressionFollowers());
        QVERIFY(feature->compressionFollowers()->isFollowing(folder));
        awaitTask(coordinator->stop(MeetingCaptureJournal::StopReason::User));
        QTRY_VERIFY(!coordinator->isFinishing(id));
        QTRY_VERIFY_WITH_TIMEOUT(!feature->processor()->isQueuedOrRunning(id), 60000);
        QVERIFY(!feature->compressionFollowers()->isFollowing(folder));
    }

    // The triple tap's toggle: an idle coordinator starts by hand; a paused recording stops, as
    // a running one does.
    void tripleTapTogglesTheNotes()
    {
        m_recordsInSilence = true;
        auto feature = make();
        feature->start();
        QTRY_VERIFY(feature->library()->hasLoaded());
        MeetingCoordinator *coordinator = feature->coordinator();
        awaitTask(feature->toggleMeetingNotes());
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Recording);
        QVERIFY(coordinator->snapshot());
        const QUuid id = coordinator->snapshot()->id;
        awaitTask(coordinator->pause());
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Paused);
        awaitTask(feature->toggleMeetingNotes());
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Idle);
        QVERIFY(!coordinator->snapshot());
        QTRY_VERIFY(!coordinator->isFinishing(id));
    }

    // A calendar reminder's open tasks: the user's open tasks of the series' previous meeting,
    // 0 for a series without one and once the library is gone.
    void openTasksOfTheSeriesLastTime()
    {
        auto feature = make();
        MeetingRecord earlier = test::readyRecord(QStringLiteral("Weekly"), 800000000);
        earlier.calendarSeriesID = QStringLiteral("series");
        earlier.calendarRecurring = true;
        MeetingEdits edits;
        MeetingUserTask theirs = *MeetingUserTask::make(QStringLiteral("Theirs"), m_clock.wallNow());
        theirs.owner = QStringLiteral("S1");
        edits.userTasks = {theirs, *MeetingUserTask::make(QStringLiteral("Mine"), m_clock.wallNow()),
                           *MeetingUserTask::make(QStringLiteral("Also mine"), m_clock.wallNow())};
        const QUuid id = earlier.id;
        feature->store()->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(id));
            (void)s.writeFile(earlier.toJson().value(), QStringLiteral("meeting.json"), id);
            (void)s.writeFile(edits.toJson(), QStringLiteral("edits.json"), id);
            if (s.index())
                s.updateIndex(id, MeetingStore::IndexEntry::fromRecord(earlier));
        });
        awaitTask(feature->library()->refresh());
        QTRY_VERIFY(feature->library()->digests().contains(id));
        MeetingCoordinator *coordinator = feature->coordinator();
        QVERIFY(coordinator->openTasksLastTime);
        const QDateTime later = json::fromReferenceSeconds(800000000 + 7 * 86400);
        QCOMPARE(awaitTask(coordinator->openTasksLastTime(MeetingSeriesKey{QStringLiteral("series"), {}, {}, {}}, later)), 2);
        QCOMPARE(awaitTask(coordinator->openTasksLastTime(MeetingSeriesKey{QStringLiteral("other"), {}, {}, {}}, later)), 0);
        delete feature->library();
        QCOMPARE(awaitTask(coordinator->openTasksLastTime(MeetingSeriesKey{QStringLiteral("series"), {}, {}, {}}, later)), 0);
    }

    // Deleting every meeting also removes the folders file and the library chats, and the
    // folder list shows nothing afterwards.
    void deleteAllMeetingsRemovesFoldersAndChats()
    {
        auto feature = make();
        const QUuid id = test::createRecordedMeeting(*feature->store());
        const auto made = feature->folderStore()->sync(
            [&](MeetingFolderStore &f) { return f.createFolder(QStringLiteral("Team"), QString(), {}, id); });
        QVERIFY(made);
        const QString chats = QDir(meetingsFolder()).filePath(QStringLiteral("Chats"));
        QVERIFY(QDir().mkpath(chats));
        QFile chat(QDir(chats).filePath(json::uuidText(QUuid::createUuid()) + QStringLiteral(".json")));
        QVERIFY(chat.open(QIODevice::WriteOnly));
        chat.write("{}");
        chat.close();
        QCoro::waitFor(feature->folders()->load());
        QCOMPARE(int(feature->folders()->folders().size()), 1);

        feature->navigator()->open(MeetingsNavigator::Route::meeting(QUuid::createUuid()));
        feature->navigator()->select(MeetingsNavigator::Selection::folder(id));
        bool opened = false;
        feature->openMeeting = [&opened](std::optional<QUuid>) { opened = true; };
        const Status status = awaitTask(feature->deleteAllMeetings());
        QVERIFY(status);
        QVERIFY(!QFileInfo::exists(QDir(meetingsFolder()).filePath(QStringLiteral("folders.json"))));
        QVERIFY(!QFileInfo::exists(chats));
        QVERIFY(feature->folders()->folders().empty());
        QVERIFY(feature->library()->entries().empty());
        // The meetings pages go home with nothing selected, without bringing the meetings
        // forward: the user is in the settings.
        QCOMPARE(feature->navigator()->routes().size(), size_t(1));
        QCOMPARE(feature->navigator()->current(), MeetingsNavigator::Route::home());
        QVERIFY(!feature->navigator()->selection());
        QVERIFY(!opened);
    }

    // Without an AI service there is no question client: no live session, but the library's
    // session and meeting sessions exist (their saved chats can still be read). A meeting's
    // session that is neither answering nor holding an unsaved chat is not reused, and the
    // feature forgets sessions nobody holds.
    void questionSessionsWithoutAnAiService()
    {
        auto feature = make();
        QVERIFY(!feature->asker());
        const QUuid id = QUuid::createUuid();
        QVERIFY(!feature->askSession(id));
        QVERIFY(feature->libraryAsk());
        QCOMPARE(feature->libraryAsk()->scope(), MeetingAskSession::Scope::Library);
        // The skills of both tables are offered and taken for personal ones.
        QCOMPARE(feature->skills()->skills(MeetingSkillScope::Meeting), MeetingAskSkill::meetingBuiltIns());
        QVERIFY(feature->skills()->builtInCommands().contains(QStringLiteral("recap-week")));

        auto first = feature->askSession(std::optional(id), {});
        auto second = feature->askSession(std::optional(id), {});
        QVERIFY(first && second);
        QVERIFY(first != second);
        QCOMPARE(first->meetingID(), std::optional(id));
        QCOMPARE(int(feature->askSessions().size()), 3);
        QPointer<MeetingAskSession> released = second.get();
        second.reset();
        QCOMPARE(int(feature->askSessions().size()), 2);
        QTRY_VERIFY(!released);
    }

    // Turning AI notes off in the settings stops what they drive: the notes job waiting for the
    // connection is dropped and an answer still gathering its sources stops. Turning them on
    // again brings neither back.
    void turningAiNotesOffStopsNotesAndAnswers()
    {
        m_withAiService = true;
        auto feature = make();
        const QUuid id = test::createRecordedMeeting(*feature->store());
        QCoro::waitFor(feature->notes()->enqueue(id));
        QVERIFY(feature->notes()->job(id));
        // Sources that never come: the answer stays in progress until something stops it.
        auto session = feature->askSession(
            std::optional(id),
            [this](QString, std::vector<MeetingAskSession::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
                co_await m_clock.sleep(std::chrono::hours(24));
                co_return std::nullopt;
            });
        QVERIFY(session);
        QVERIFY(session->ask(QStringLiteral("What did we decide?")));
        QVERIFY(session->isAnswering());

        feature->preferences()->setNotesWithAI(false);
        QTRY_VERIFY(!feature->notes()->job(id));
        QVERIFY(!session->isAnswering());

        feature->preferences()->setNotesWithAI(true);
        QCoreApplication::processEvents();
        QVERIFY(!feature->notes()->job(id));
        QVERIFY(!session->isAnswering());
    }

    // The library lists the meetings' own chats: a file's title first, else the first turn's
    // skill with its note, else its question; files without turns are left out; newest first.
    // Renaming the chat of a meeting that has none writes nothing.
    void meetingChatFilesListAndRename()
    {
        auto feature = make();
        MeetingStore *store = feature->store();
        const QUuid titled = test::createRecordedMeeting(*store);
        const QUuid skilled = test::createRecordedMeeting(*store);
        const QUuid empty = test::createRecordedMeeting(*store);
        const QUuid none = test::createRecordedMeeting(*store);
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // Files as the store writes them: objects, with or without a title.
        const auto write = [&](const QUuid &id, const MeetingAskFile &file) {
            json::Json value = json::Json::object();
            value["version"] = 2;
            if (file.title)
                value["title"] = json::fromString(*file.title);
            value["turns"] = askTurnsToJson(file.turns);
            const Status written = store->sync([&](MeetingStore &s) { return s.writeFile(value, QString::fromLatin1(kMeetingAskFileName), id); });
            QVERIFY(written);
        };
        write(titled, MeetingAskFile{2, QStringLiteral("Budget questions"), {askTurn(QStringLiteral("How much?"), t0)}});
        write(skilled, MeetingAskFile{2, std::nullopt,
                                      {askTurn(QStringLiteral("Summarise"), t0, QStringLiteral("Recap"), QStringLiteral("for Ana")),
                                       askTurn(QStringLiteral("And then?"), t0.addSecs(60))}});
        write(empty, MeetingAskFile{2, QStringLiteral("Nothing asked"), {}});
        QCoro::waitFor(feature->library()->refresh());
        QCOMPARE(int(feature->library()->entries().size()), 4);

        auto files = feature->meetingChatFiles();
        const std::vector<MeetingChatSummary> listed = awaitTask(files.list());
        QCOMPARE(int(listed.size()), 2);
        QCOMPARE(listed[0].id, skilled);
        QCOMPARE(listed[0].title, QStringLiteral("Recap: for Ana"));
        QCOMPARE(listed[0].updatedAt, t0.addSecs(60));
        QCOMPARE(listed[0].customTitle, std::optional<QString>());
        QCOMPARE(listed[1].id, titled);
        QCOMPARE(listed[1].title, QStringLiteral("Budget questions"));
        QCOMPARE(listed[1].meetingID, std::optional(titled));

        QCoro::waitFor(files.rename(none, QStringLiteral("New name")));
        QVERIFY(!QFileInfo::exists(store->meetingFile(none, QString::fromLatin1(kMeetingAskFileName))));
        QCoro::waitFor(files.rename(skilled, QStringLiteral("Recap for Ana")));
        const auto renamed = awaitTask(meetingAskFileAccess(*store).read(skilled));
        QVERIFY(renamed);
        QCOMPARE(renamed->title, std::optional<QString>(QStringLiteral("Recap for Ana")));
        QCOMPARE(int(renamed->turns.size()), 2);
        // Taking the name away keeps the chat readable.
        QCoro::waitFor(files.rename(skilled, std::nullopt));
        const auto untitled = awaitTask(meetingAskFileAccess(*store).read(skilled));
        QVERIFY(untitled);
        QCOMPARE(untitled->title, std::optional<QString>());
        QCOMPARE(int(untitled->turns.size()), 2);
        // Untitled, it is stored as the bare list of turns again.
        QCOMPARE(untitled->version, 1);
    }

    // A summary edit typed just before the meeting is deleted is saved before it goes to the
    // trash, so that undoing the deletion brings the edit back as well.
    void summaryEditsAreSavedBeforeADeletion()
    {
        auto feature = make();
        MeetingStore *store = feature->store();
        const QUuid id = test::createRecordedMeeting(*store);
        const Status written = store->sync([&](MeetingStore &s) {
            return s.writeFile(test::aiNotesDocument(QStringLiteral("g1"), {}).toJson(), QStringLiteral("notes.json"), id);
        });
        QVERIFY(written);
        QCoro::waitFor(feature->library()->refresh());

        std::unique_ptr<MeetingDocument> document(feature->openDocument(id));
        QCoro::waitFor(document->load());
        QVERIFY(document->notes());
        const QString overview = MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview());
        const auto render = [](const QString &raw) { return raw; };
        auto draft = std::make_shared<MeetingSummaryDraft>(id, overview, *document->notes(), QStringLiteral("Overview"),
                                                           QStringLiteral("Overview"), render,
                                                           MeetingSummaryWiring::draftSave(*store, id), m_clock,
                                                           MeetingSummaryWiring::draftFields(render));
        feature->summaryDrafts()->add(draft, document.get());
        draft->update(QStringLiteral("Overview, corrected"));
        QVERIFY(draft->hasUnsavedChanges());

        QCoro::waitFor(feature->library()->deleteMeeting(id));
        QCOMPARE(feature->library()->lastDeleted(), std::optional(id));
        QVERIFY(!draft->hasUnsavedChanges());
        QCoro::waitFor(feature->library()->undoDelete());
        // The feature's navigator is the library's: the restored meeting is selected in it.
        QCOMPARE(feature->navigator()->selection(), MeetingsNavigator::Selection::meeting(id));
        std::unique_ptr<MeetingDocument> reopened(feature->openDocument(id));
        QCoro::waitFor(reopened->load());
        QVERIFY(reopened->notes());
        QCOMPARE(reopened->notes()->notes.overview, QStringLiteral("Overview, corrected"));
    }

    // New notes wait for the task edits saved just before them, so that the carry-over of the
    // user's tasks reads them: the notes service's go-ahead comes only once the library's
    // pending task write has landed.
    void newNotesWaitForTheTaskWritesBeforeThem()
    {
        auto feature = make();
        const QUuid id = test::createRecordedMeeting(*feature->store());
        QCoro::waitFor(feature->library()->refresh());
        QSignalSpy turns(feature->library(), &MeetingsLibrary::saveTurnChanged);
        [[maybe_unused]] auto adding = feature->library()->addTask(QStringLiteral("Send the slides"), id);
        QVERIFY(feature->notes()->beforeWriting);
        int landedBefore = -1;
        bool allowed = false;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            allowed = co_await feature->notes()->beforeWriting(id);
            landedBefore = int(turns.count());
        }());
        QVERIFY(allowed);
        QCOMPARE(landedBefore, 1);
    }

    // Voice embeddings are personal: a profile that cannot be removed is reported.
    void deletingTheVoiceProfile_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("removed");
        QTest::newRow("none stored") << QString() << true;
        QTest::newRow("a file") << QStringLiteral("file") << true;
        QTest::newRow("cannot be removed") << QStringLiteral("directory") << false;
    }

    void deletingTheVoiceProfile()
    {
        QFETCH(QString, stored);
        QFETCH(bool, removed);
        auto feature = make();
        const QString path = QDir(meetingsFolder()).filePath(QStringLiteral("VoiceProfile.json"));
        QVERIFY(QDir().mkpath(meetingsFolder()));
        if (stored == QStringLiteral("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        } else if (stored == QStringLiteral("directory")) {
            // Stands for a file the process may not remove.
            QVERIFY(QDir().mkpath(QDir(path).filePath(QStringLiteral("inside"))));
        }
        const Status status = awaitTask(feature->deleteVoiceProfile());
        QCOMPARE(bool(status), removed);
        QCOMPARE(QFileInfo::exists(path), !removed);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingFeature)
#include "tst_MeetingFeature.moc"
