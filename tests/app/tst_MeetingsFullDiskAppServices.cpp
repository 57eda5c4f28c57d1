// A disk that fills during a meeting, as the application meets it: the service root over the
// sound server of scripts/test-env, its data folder on a small file system of the test's own (a
// tmpfs; mounting it needs root, else the test skips). The notes stop with a card that says the
// disk is full, what was recorded and typed in the notepad is kept, and its processing and the
// notepad's save wait for space and go on by themselves once the disk is freed. A meeting the full
// disk cut keeps every frame its tracks held, in its length, its audio and its transcript.
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/SystemWiring.h"
#include "audio/PCM16WAVFile.h"
#include "app/MeetingsWiring.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/processing/MeetingSegmentList.h"
#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/store/MeetingStore.h"
#include "modelgen/ModelGen.h"
#include "platform/dbus/LogindClient.h"
#include "shell/MainWindowPresenter.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/transcript/MeetingProcessingCard.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/widget/model/WidgetPresentation.h"

#include "../audio/PulseTestSupport.h"
#include "../meetings/SmallFilesystem.h"
#include "../meetings/processing/ProcessingFixture.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {
// A bound, never a pause: every wait ends as soon as its event has come.
constexpr int kBusyBoundMs = 60000;
// Room for the recorder's own low-space check at the start, which stops below 300 MiB, beside
// the speech model and the meetings recorded before.
constexpr qint64 kDiskBytes = 360LL * 1024 * 1024;

// The meeting's length on the clock of its tracks as they lie on disk now.
double recordedOnDisk(const QString &folder)
{
    auto journal = MeetingCaptureJournal::read(folder).journal;
    if (!journal)
        return 0;
    for (auto &segment : journal->segments) {
        const auto wav = PCM16WAVFile::readHeader(MeetingTrackTimeline::wavPath(folder, segment.track, segment.index));
        segment.frames = wav ? wav->sampleCount : 0;
    }
    return MeetingTrackTimeline(*journal, folder).duration();
}
} // namespace

class tst_MeetingsFullDiskAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<SmallFilesystem> m_disk;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<platform::LogindClient> m_logind;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SystemWiring> m_system;
    std::unique_ptr<MainWindow> m_window;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }

    // The main window, shown with its content.
    bool showWindow()
    {
        m_system = std::make_unique<SystemWiring>(m_services.get(), nullptr, [] {});
        m_window = std::make_unique<MainWindow>(*m_defaults, nullptr, m_services->announcementCenter());
        m_window->setToastCenter(m_services->toasts());
        m_window->setServices(m_services.get());
        MainWindowPresenter::shared().setMainWindow(m_window.get());
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get()) && m_window->content();
    }

    // The card of the meeting's page as the window shows it, on the Summary tab, where it stands
    // in for the notes; none while the page or its card is not there.
    MeetingProcessingCard *shownProcessingCard(const QUuid &id) const
    {
        auto *routes = qobject_cast<MeetingsRoutes *>(m_window->content()->page());
        MeetingPageDestination *destination = routes ? routes->destination() : nullptr;
        auto *page = destination && routes->shownPage() == destination ? qobject_cast<MeetingPageView *>(destination->page()) : nullptr;
        if (!page || !page->model().document() || page->model().document()->id() != id || !page->tabContent())
            return nullptr;
        return page->tabContent()->findChild<MeetingProcessingCard *>(QStringLiteral("processingCard"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        m_disk = std::make_unique<SmallFilesystem>(kDiskBytes);
        if (!m_disk->mounted())
            QSKIP("mounting a small file system needs root");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(QDir(m_disk->path()).filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // The compressor the application finds beside it once installed, here on PATH.
        const QString programs = QFileInfo(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR)).absolutePath();
        qputenv("PATH", QFile::encodeName(programs) + ':' + qgetenv("PATH"));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        // A generated dictation model: the meetings' speech is transcribed (into its own words).
        const QDir data(AppDirectories::applicationSupport());
        QVERIFY(modelgen::writeWhisperModel(data.filePath(QStringLiteral("Models/ggml-generated.bin")).toStdString(),
                                            *modelgen::whisperPreset("test", true))
                    .ok);
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.SelectedModelName"), QStringLiteral("ggml-generated"));
        // The window a meeting's page is read in shows its content, not the onboarding or the
        // guided tour (as after "Skip Tour").
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        m_defaults->setValue(QStringLiteral("Quillhaven.InteractiveTourVersion"), 1);
        // Speech for the microphone, longer than any recording here: the sample four times over.
        const auto sample = PCM16WAVFile::readSamples(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"), 0,
                                                      PCM16WAVFile::readHeader(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"))->sampleCount);
        QVERIFY(sample);
        std::vector<float> speech;
        for (int i = 0; i < 4; ++i)
            speech.insert(speech.end(), sample->begin(), sample->end());
        QVERIFY(writeWav(m_home.filePath(QStringLiteral("speech.wav")), speech));
        m_logind = std::make_unique<platform::LogindClient>(QDBusConnection::sessionBus());
        AppPlatform platform;
        platform.logind = m_logind.get();
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(m_services->meetingsWiring() && feature());
        // A language the meeting transcription pack does not cover: no download before a start.
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("tr")});
        m_services->meetings()->start();
        QTRY_VERIFY_WITH_TIMEOUT(feature()->library()->hasLoaded(), kBusyBoundMs);
    }

    void cleanupTestCase()
    {
        MainWindowPresenter::shared().setMainWindow(nullptr);
        m_window.reset();
        m_system.reset();
        m_services.reset();
        m_disk.reset();
    }

    void aFullDiskStopsTheNotesAndProcessingWaitsForSpace()
    {
        MeetingCoordinator *coordinator = feature()->coordinator();
        MeetingProcessor *processor = feature()->processor();
        QSignalSpy waiting(processor, &MeetingProcessor::waitingForSpace);
        QSignalSpy finished(processor, &MeetingProcessor::meetingFinished);
        QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
        QVERIFY(coordinator->snapshot());
        const QUuid id = coordinator->snapshot()->id;
        // A few seconds reach the disk before it fills: a recording the disk cut short is kept
        // however short (the user did not end it).
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->recordedSeconds() >= 3, kBusyBoundMs);
        // A line typed in the notepad just before: its delayed save meets the full disk.
        MeetingNotepad *notepad = m_services->meetingsWiring()->notepadFeature()->notepad();
        QTRY_COMPARE_WITH_TIMEOUT(notepad->meetingID(), std::optional<QUuid>(id), kBusyBoundMs);
        notepad->setText(QStringLiteral("[ ] ask for the budget"), notepad->lines().front().id);
        QVERIFY(notepad->hasPendingSave());
        const QString userNotes = feature()->store()->meetingFile(id, MeetingUserNote::fileName);

        QVERIFY(m_disk->fill());
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->state(), MeetingCoordinator::State::Idle, kBusyBoundMs);
        QVERIFY(coordinator->notice());
        QCOMPARE(coordinator->notice()->kind, meetings::MeetingNotice::Kind::DiskFull);
        QCOMPARE(meetingNoticeCard(*coordinator->notice(), QDateTime::currentDateTimeUtc()).title,
                 QStringLiteral("The disk is full"));
        QTRY_VERIFY_WITH_TIMEOUT(waiting.count() > 0, kBusyBoundMs);
        QCOMPARE(waiting.first().first().toUuid(), id);
        QVERIFY(QFileInfo::exists(feature()->store()->meetingFolder(id)));
        QVERIFY(finished.isEmpty());
        // No "Started by mistake?" card took the full disk's place.
        QCOMPARE(coordinator->notice()->kind, meetings::MeetingNotice::Kind::DiskFull);

        QVERIFY(!QFileInfo::exists(userNotes));
        QVERIFY(notepad->hasPendingSave());

        m_disk->free();
        // The notepad's line reaches the meeting's folder by itself once there is room.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(userNotes), kBusyBoundMs);
        QFile stored(userNotes);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll().contains("ask for the budget"));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 2 * kBusyBoundMs);
        QCOMPARE(finished.first().first().toUuid(), id);
        const auto record = feature()->store()->sync([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(record);
        QVERIFY2(record->phase != MeetingPhase::Recording && record->phase != MeetingPhase::Processing,
                 qPrintable(meetingPhaseName(record->phase)));
    }

    // Tens of seconds of speech recorded, then the disk fills to its last byte while the meeting
    // records; space comes back only once the recording has stopped and its processing waits.
    // Nothing the tracks held at the failure is lost: the meeting is that long, its audio decodes
    // to that length, its transcript reaches its end, the raw tracks go only once the audio was
    // proven, and the card leaves when the disk has room again.
    void aMeetingTheDiskCutShortKeepsAllItRecorded()
    {
        MeetingCoordinator *coordinator = feature()->coordinator();
        MeetingProcessor *processor = feature()->processor();
        MeetingStore *store = feature()->store();
        QSignalSpy waiting(processor, &MeetingProcessor::waitingForSpace);
        QSignalSpy finished(processor, &MeetingProcessor::meetingFinished);
        QProcess speech;
        speech.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), m_home.filePath(QStringLiteral("speech.wav"))});
        QVERIFY(speech.waitForStarted());
        const auto quiet = qScopeGuard([&] {
            speech.kill();
            speech.waitForFinished();
        });
        QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
        QVERIFY(coordinator->snapshot());
        const QUuid id = coordinator->snapshot()->id;
        const QString folder = store->meetingFolder(id);
        // The tracks' own length on disk, not the recorder's count: on a busy machine the
        // writer is seconds behind what was captured, and only what reached the disk is kept.
        QTRY_VERIFY_WITH_TIMEOUT(recordedOnDisk(folder) >= 22, kBusyBoundMs);
        const double beforeFull = recordedOnDisk(folder);

        QVERIFY(m_disk->fill());
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->state(), MeetingCoordinator::State::Idle, kBusyBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(waiting.count() > 0, kBusyBoundMs);
        QCOMPARE(waiting.last().first().toUuid(), id);
        QVERIFY(coordinator->notice());
        QCOMPARE(coordinator->notice()->kind, meetings::MeetingNotice::Kind::DiskFull);
        // What the tracks held when the disk filled: it no longer changes, and none of what lay
        // on disk before went.
        const double held = recordedOnDisk(folder);
        QVERIFY2(held >= beforeFull, qPrintable(QStringLiteral("%1 s of %2 s").arg(held).arg(beforeFull)));
        QVERIFY(!QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty());
        // The meeting's page says what its row says: nothing is being finished, it waits for space.
        QVERIFY(processor->isWaitingForSpace(id));
        QVERIFY(showWindow());
        feature()->openMeeting(id);
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(id, MeetingPageTab::Summary));
        MeetingProcessingCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = shownProcessingCard(id)), kBusyBoundMs);
        QCOMPARE(card->status().title(), QStringLiteral("Waiting for disk space"));
        QCOMPARE(card->status().subtitle(),
                 QStringLiteral("The disk is full. What was recorded is kept and finished once there is space again."));
        QVERIFY(!card->status().showsSteps());

        m_disk->free();
        // Processing goes on at once: the page says so while it finishes.
        QTRY_VERIFY_WITH_TIMEOUT(!processor->isWaitingForSpace(id), kBusyBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!(card = shownProcessingCard(id)) || card->status().title() != QLatin1String("Waiting for disk space"),
                                 kBusyBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(finished.cbegin(), finished.cend(), [&](const QList<QVariant> &args) {
                                     return args.first().toUuid() == id;
                                 }),
                                 4 * kBusyBoundMs);
        const auto record = store->sync([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(record);
        QCOMPARE(record->phase, MeetingPhase::Ready);
        QVERIFY2(std::abs(record->durationSeconds - held) < 0.2,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(record->durationSeconds).arg(held)));
        QCOMPARE(record->audio, MeetingAudioState::Compressed);
        QVERIFY(MeetingAudioCompressor::verify(QDir(folder).filePath(MeetingAudioCompressor::kFileName), held));
        QVERIFY(QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty());
        // The microphone's speech was transcribed to the end of what reached the disk, as far as
        // the voice activity found speech in it (the sample's pauses are shorter than 3 s).
        double lastSpeech = 0;
        for (const auto &r : MeetingSegmentList::loadRecords(folder)) {
            if (r.job.track == MeetingTrack::Microphone && r.status == MeetingSegmentRecord::Status::Done)
                lastSpeech = std::max(lastSpeech, double(r.job.speech.end) / kRate);
        }
        QVERIFY2(lastSpeech > held - 3, qPrintable(QStringLiteral("speech to %1 s of %2 s").arg(lastSpeech).arg(held)));
        // The card said what was recorded is kept and finished once there is space: it was.
        QVERIFY(!coordinator->notice() || coordinator->notice()->kind != meetings::MeetingNotice::Kind::DiskFull);
    }

    // Take Notes pressed on a disk already full: the meeting's first file is refused, nothing is
    // recorded, no empty meeting is left, and the press is answered with the full disk's card.
    void aStartTheFullDiskRefusesSaysSo()
    {
        MeetingCoordinator *coordinator = feature()->coordinator();
        const QDir root(feature()->store()->root());
        const QStringList before = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(m_disk->fill());
        const auto freed = qScopeGuard([&] { m_disk->free(); });
        QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->state(), MeetingCoordinator::State::Idle, kBusyBoundMs);
        QVERIFY(!coordinator->snapshot());
        QVERIFY(coordinator->notice());
        QCOMPARE(coordinator->notice()->kind, meetings::MeetingNotice::Kind::DiskFull);
        const WidgetNotification card = meetingNoticeCard(*coordinator->notice(), QDateTime::currentDateTimeUtc());
        QCOMPARE(card.title, QStringLiteral("The disk is full"));
        QCOMPARE(card.body, std::optional<QString>(QStringLiteral("Notes couldn’t start. Free up space and try again.")));
        QCOMPARE(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);

        // Once there is room the next press records, and the card no longer says it can't.
        m_disk->free();
        QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
        QVERIFY(coordinator->snapshot());
        QVERIFY(!coordinator->notice() || coordinator->notice()->kind != meetings::MeetingNotice::Kind::DiskFull);
        QCoro::waitFor(coordinator->stop(MeetingCaptureJournal::StopReason::User));
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->state(), MeetingCoordinator::State::Idle, kBusyBoundMs);
    }
};

QTEST_MAIN(tst_MeetingsFullDiskAppServices)
#include "tst_MeetingsFullDiskAppServices.moc"
