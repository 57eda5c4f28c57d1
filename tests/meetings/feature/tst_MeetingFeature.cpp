// The meetings feature's composition as a launch meets it: meetings left unfinished by the last
// run are processed after start(), and deleting all meetings empties the store. A temporary data
// folder, a scripted speech engine and no AI service.
#include "meetings/feature/MeetingFeature.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/processing/MeetingProcessingJournal.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/store/MeetingStore.h"

#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "modelgen/ModelGen.h"
#include "speech/adapter/ParakeetTranscriber.h"
#include "speech/models/MeetingModelStore.h"

#include "../processing/ProcessorHarness.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qh;

namespace {

// Offline, so a notes job waits instead of failing.
class Offline final : public MeetingConnectivity {
public:
    bool isOnline() const override { return false; }
};

} // namespace

class tst_MeetingFeature : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    Offline m_offline;

    QStringList m_languages{QStringLiteral("en")};
    std::optional<MeetingModelManifest> m_manifest = MeetingModelManifest{};

    std::unique_ptr<MeetingFeature> make()
    {
        MeetingFeature::Dependencies d;
        d.defaults = m_defaults.get();
        d.clock = &m_clock;
        d.dataFolder = m_dir->path();
        d.whisperEngine = test::wordsEngine();
        d.languages = [this] { return m_languages; };
        d.connectivity = &m_offline;
        d.modelManifest = m_manifest;
        return std::make_unique<MeetingFeature>(std::move(d));
    }

    QString meetingsFolder() const { return QDir(m_dir->path()).filePath(QStringLiteral("Meetings")); }

private Q_SLOTS:
    void init()
    {
        m_languages = {QStringLiteral("en")};
        m_manifest = MeetingModelManifest{};
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
    }

    void cleanup()
    {
        m_defaults.reset();
        m_dir.reset();
    }

    // A stopped recording that never reached processing, and one cut off in the middle of its
    // assembly: both become ready with a transcript and compressed audio after the launch.
    void unfinishedMeetingsAreProcessedAtStart()
    {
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
            // Notes are on by default: the job waits for the connection in its own file.
            QVERIFY(folder.exists(QStringLiteral("notes-job.json")));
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
};

QTEST_GUILESS_MAIN(tst_MeetingFeature)
#include "tst_MeetingFeature.moc"
