// A disk that fills during a meeting, as the application meets it: the service root over the
// sound server of scripts/test-env, its data folder on a small file system of the test's own (a
// tmpfs; mounting it needs root, else the test skips). The notes stop with a card that says the
// disk is full, what was recorded and typed in the notepad is kept, and its processing and the
// notepad's save wait for space and go on by themselves once the disk is freed.
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/store/MeetingStore.h"
#include "platform/dbus/LogindClient.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/widget/model/WidgetPresentation.h"

#include "../audio/PulseTestSupport.h"
#include "../meetings/SmallFilesystem.h"

#include <QDBusConnection>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {
// A bound, never a pause: every wait ends as soon as its event has come.
constexpr int kBusyBoundMs = 60000;
// Room for the recorder's own low-space check at the start, which stops below 300 MiB.
constexpr qint64 kDiskBytes = 320LL * 1024 * 1024;
} // namespace

class tst_MeetingsFullDiskAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<SmallFilesystem> m_disk;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<platform::LogindClient> m_logind;
    std::unique_ptr<AppServices> m_services;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        m_disk = std::make_unique<SmallFilesystem>(kDiskBytes);
        if (!m_disk->mounted())
            QSKIP("mounting a small file system needs root");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(QDir(m_disk->path()).filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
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
};

QTEST_MAIN(tst_MeetingsFullDiskAppServices)
#include "tst_MeetingsFullDiskAppServices.moc"
