// The meetings feature as the application builds it over the sound server of scripts/test-env:
// which microphone a meeting records when a call application holds one, and what the library
// and the shell know while a meeting records. A second remapped source, "call_mic", stands for
// the headset the call application records from; dictation keeps "virtual_mic".
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "app/SystemWiring.h"
#include "audio/AudioInputManager.h"
#include "audio/SystemAudioMuteService.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "core/AppDefaults.h"
#include "audio/CaptureRing.h"
#include "meetings/capture/MicrophoneStreamSource.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/detection/MeetingAudioSnapshot.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/store/MeetingStore.h"
#include "platform/dbus/LogindClient.h"
#include "system/updates/UpdaterService.h"

#include "../audio/PulseTestSupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {
// The sound server, the recorder's threads and the store answer within a second on a quiet
// machine; on two busy cores beside the desktop tests each step took longer than QTRY's five
// seconds. A bound, never a pause: every wait ends as soon as its event has come.
constexpr int kBusyBoundMs = 30000;
} // namespace

Q_DECLARE_METATYPE(std::optional<qh::MicrophoneHolder>)

class tst_MeetingsRecordingAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<platform::LogindClient> m_logind;
    std::unique_ptr<AppServices> m_services;
    QString m_callModule;
    uint32_t m_callMic = 0;
    uint32_t m_virtualMic = 0;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }

    static MicrophoneHolder holder(QList<AudioObjectID> devices)
    {
        MicrophoneHolder h;
        h.bundleID = QStringLiteral("org.example.Call");
        h.pid = 4242;
        h.inputDevices = std::move(devices);
        h.isRunningInput = true;
        return h;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // The desktop's entry of a browser, by which a call on a page no catalogue knows is named.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("share"))));
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("share/applications"))));
        QFile entry(m_home.filePath(QStringLiteral("share/applications/firefox.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Firefox Web Browser\nExec=firefox\n");
        entry.close();
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_callModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                              QStringLiteral("source_name=call_mic"), QStringLiteral("source_properties=device.description=Call_headset")})
                           .trimmed();
        QVERIFY2(!m_callModule.isEmpty(), "the call's microphone could not be made");
        // The system default is the call's headset, so that each choice below names another device.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("call_mic")});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        m_callMic = sourceDeviceID(QStringLiteral("call_mic")).value_or(0);
        m_virtualMic = sourceDeviceID(QStringLiteral("virtual_mic")).value_or(0);
        QVERIFY(m_callMic != 0 && m_virtualMic != 0);

        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_logind = std::make_unique<platform::LogindClient>(QDBusConnection::sessionBus());
        AppPlatform platform;
        platform.logind = m_logind.get();
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(m_services->meetingsWiring() && feature());
        // Dictation records from its own microphone, chosen by the user.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_services->audioInputManager()->availableDevices().cbegin(),
                                m_services->audioInputManager()->availableDevices().cend(),
                                [&](const AudioInputDevice &d) { return d.id == m_virtualMic; }), kBusyBoundMs);
        m_services->audioInputManager()->selectDevice(m_virtualMic);
        QCOMPARE(m_services->audioInputManager()->selectedDeviceID(), std::optional<uint32_t>(m_virtualMic));
        // A language the meeting transcription pack does not cover: no model download is needed
        // before a meeting may start.
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("tr")});
        m_services->meetings()->start();
        // The launch's work ends with the library's first load; nothing reads the store after it.
        QTRY_VERIFY_WITH_TIMEOUT(feature()->library()->hasLoaded(), kBusyBoundMs);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        if (!m_callModule.isEmpty())
            pactl({QStringLiteral("unload-module"), m_callModule});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
    }

    void recorderTakesTheCallsMicrophone_data()
    {
        QTest::addColumn<std::optional<MicrophoneHolder>>("holder");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("the call's microphone") << std::optional(holder({0, m_callMic})) << QStringLiteral("call");
        QTest::newRow("a call holding no device") << std::optional(holder({0})) << QStringLiteral("dictation");
        QTest::newRow("no call") << std::optional<MicrophoneHolder>() << QStringLiteral("dictation");
        QTest::newRow("the call's microphone is gone") << std::optional(holder({m_callMic + 1000})) << QStringLiteral("default");
    }
    // The meeting's microphone track records the call application's microphone, else the one
    // chosen for dictation; one that has gone gives way to the system default.
    void recorderTakesTheCallsMicrophone()
    {
        QFETCH(std::optional<MicrophoneHolder>, holder);
        QFETCH(QString, recorded);
        const uint32_t expected = recorded == QStringLiteral("dictation") ? m_virtualMic : m_callMic;
        MeetingRecorder::Dependencies recorder = feature()->recorderDependencies(holder);
        auto microphone = std::dynamic_pointer_cast<MicrophoneStreamSource>(recorder.microphone);
        QVERIFY(microphone);
        CaptureRing ring;
        const Status started = microphone->start(ring);
        QVERIFY2(started, started ? "" : qPrintable(started.error().message));
        const uint32_t device = microphone->currentDeviceID();
        microphone->stop();
        QCOMPARE(device, expected);
    }

    // A meeting started by hand is in the library while it records, without waiting for the
    // meetings pages' refresh; while it records nothing deletes all meetings. From then on the
    // dictation cards know that the user has recorded a meeting.
    void recordingMeetingIsInTheLibraryAndKept()
    {
        MeetingsLibrary *library = feature()->library();
        QCoro::waitFor(library->refresh());
        QVERIFY(library->entries().empty());
        MeetingFeatureService *port = m_services->meetings();
        QVERIFY(!port->hasUnfinishedMeeting());
        QSignalSpy libraryChanged(port, &MeetingFeatureService::libraryChanged);
        LocalTranscriptionController *dictation = m_services->dictationController();
        QVERIFY(dictation);
        QVERIFY(!dictation->hasRecordedMeetings());
        QVERIFY(!dictation->isMeetingBusy());

        QCoro::waitFor(port->coordinator()->startManually());
        QVERIFY(dictation->hasRecordedMeetings());
        // A meeting that records keeps the dictation's cards and notices away.
        QVERIFY(dictation->isMeetingBusy());
        QCOMPARE(port->coordinator()->state(), MeetingRecordingState::Recording);
        QVERIFY(feature()->coordinator()->snapshot());
        const QUuid id = feature()->coordinator()->snapshot()->id;
        QTRY_VERIFY_WITH_TIMEOUT(!library->entries().empty(), kBusyBoundMs);
        QCOMPARE(library->entries().front().id, id);
        QCOMPARE(library->entries().front().phase, MeetingPhase::Recording);
        QVERIFY(port->hasUnfinishedMeeting());
        QVERIFY(libraryChanged.count() > 0);
        QCOMPARE(port->recentMeetings().size(), 1);
        QCOMPARE(port->recentMeetings().front().id, id);
        {
            // An update service bound while the meeting records holds its install back from
            // the start, not from the meeting's next change.
            AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
            SystemWiring system(m_services.get(), nullptr, [] {});
            if (system.updater())
                QVERIFY(system.updater()->coordinator().meetingActive);
        }

        const DeletionResult refused = QCoro::waitFor(port->deleteAllMeetings());
        QVERIFY(!refused.ok());
        QVERIFY(QFileInfo::exists(feature()->store()->meetingFolder(id)));
        QVERIFY(port->coordinator()->state() == MeetingRecordingState::Recording);

        // A few silent seconds are let go once stopped; the list follows.
        QCoro::waitFor(port->coordinator()->stopByUser());
        QTRY_COMPARE_WITH_TIMEOUT(port->coordinator()->state(), MeetingRecordingState::Idle, kBusyBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(library->entries().empty(), kBusyBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!port->hasUnfinishedMeeting(), kBusyBoundMs);
    }

    // The system output stays audible while a call is on and while a meeting records, so that a
    // dictation's mute silences neither the call nor the recording's system track; a change
    // that leaves the reasons as they were sends nothing.
    void outputStaysAudibleDuringACallAndARecording()
    {
        using Reason = SystemAudioMuteService::AudibleReason;
        SystemAudioMuteService *mute = m_services->audioMuteService();
        QVERIFY(mute);
        MeetingCoordinator *coordinator = feature()->coordinator();
        QString callApp;
        for (const QString &id : MeetingCatalog::bundleIDs()) {
            const auto app = MeetingCatalog::app(id);
            if (app && app->kind == MeetingCatalog::Kind::Conferencing) {
                callApp = id;
                break;
            }
        }
        QVERIFY(!callApp.isEmpty());
        MeetingAudioSnapshot inCall;
        inCall.isComplete = true;
        MicrophoneHolder call = holder({m_callMic});
        call.bundleID = callApp;
        call.app = *MeetingCatalog::app(callApp);
        inCall.holders = {call};
        // The coordinator would offer to take notes for the call: left alone, it does nothing.
        m_defaults->setValue(QStringLiteral("Quillhaven.Meetings.WhenDetected"), QStringLiteral("nothing"));
        coordinator->holdersDidChange(inCall);
        QVERIFY(coordinator->callInProgress());
        QTRY_COMPARE_WITH_TIMEOUT(mute->audibleReasons(), std::set<Reason>{Reason::CallInProgress}, kBusyBoundMs);

        QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
        QTRY_COMPARE_WITH_TIMEOUT(mute->audibleReasons(), (std::set<Reason>{Reason::MeetingRecording, Reason::CallInProgress}), kBusyBoundMs);
        QCoro::waitFor(m_services->meetings()->coordinator()->stopByUser());
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->state(), MeetingCoordinator::State::Idle, kBusyBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(mute->audibleReasons(), std::set<Reason>{Reason::CallInProgress}, kBusyBoundMs);

        MeetingAudioSnapshot quiet;
        quiet.isComplete = true;
        coordinator->holdersDidChange(quiet);
        QVERIFY(!coordinator->callInProgress());
        QTRY_COMPARE_WITH_TIMEOUT(mute->audibleReasons(), std::set<Reason>(), kBusyBoundMs);
    }

    // A call in a browser on a page the catalogue does not know is named after the browser as
    // the desktop names it, in the recording and in the stored meeting.
    void callOnAnUnknownPageIsNamedAfterItsBrowser()
    {
        MeetingCoordinator *coordinator = feature()->coordinator();
        MeetingCandidate page;
        page.bundleID = QStringLiteral("firefox");
        page.service = MeetingCatalog::Service::Browser;
        page.kind = MeetingCatalog::Kind::Browser;
        QCoro::waitFor(coordinator->start(
            page, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual)));
        QVERIFY(coordinator->snapshot());
        const QUuid id = coordinator->snapshot()->id;
        QCOMPARE(coordinator->snapshot()->appName, std::optional<QString>(QStringLiteral("Firefox Web Browser")));
        const auto record = feature()->store()->sync([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(record && record->app);
        QCOMPARE(record->app->displayName, QStringLiteral("Firefox Web Browser"));
        QCOMPARE(record->app->bundleID, QStringLiteral("firefox"));
        QCoro::waitFor(coordinator->stop(MeetingCaptureJournal::StopReason::User));
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->state(), MeetingCoordinator::State::Idle, kBusyBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isFinishing(id), kBusyBoundMs);
    }
};

QTEST_MAIN(tst_MeetingsRecordingAppServices)
#include "tst_MeetingsRecordingAppServices.moc"
