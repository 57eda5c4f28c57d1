// The AI service's reachability as the service root wires it: a remote AI service, a Secret
// Service with no token in it. Dictation enhancement stays off, a meeting's notes wait for the
// sign-in, and storing a token turns everything back on.
#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "app/ScratchpadWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/notes/MeetingNotesJob.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/store/MeetingStore.h"
#include "ai/SecretTokenProvider.h"
#include "ai/TokenStore.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"

#include "../meetings/library/LibraryFixture.h"
#include "AiSettingsTestSupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

class tst_AiAvailabilityAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock;
    std::shared_ptr<test::Keyring> m_keyring = std::make_shared<test::Keyring>();
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }
    QString meetingsRoot() const { return QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Meetings")); }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // Never contacted: nothing may be sent while no token is stored.
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", "https://ai.example.invalid");
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        QVERIFY(QDir().mkpath(meetingsRoot()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.makeTokenStore = [keyring = m_keyring] { return std::make_unique<test::KeyringStore>(keyring); };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(m_services->meetingsWiring());
        QVERIFY(feature());
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
    }

    void enhancementWaitsForASignIn()
    {
        EnhancementService *enhancement = m_services->enhancementService();
        QVERIFY(enhancement->availability());
        QTRY_COMPARE(enhancement->availability()->state(), AiAvailability::State::signedOut);
        QVERIFY(enhancement->isEnabled()); // the user's choice is kept
        QVERIFY(!enhancement->isAvailable());
        QVERIFY(enhancement->availability()->reason().contains(QStringLiteral("Sign in to enable")));
    }

    // A meeting that was waiting for notes from an earlier launch, and one that just finished:
    // both keep a job that waits for the sign-in, nothing is sent meanwhile, and once a token is
    // stored both go on without anyone asking again.
    void meetingsWaitForASignIn()
    {
        QTRY_VERIFY(m_services->enhancementService()->availability()->isUnavailable());
        MeetingRecord waiting = readyRecord(QStringLiteral("Waiting"));
        waiting.notes = MeetingNotesState::Pending;
        MeetingRecord finished = readyRecord(QStringLiteral("Finished"), 800090000);
        finished.notes = MeetingNotesState::NotRequested;
        const auto lines = std::vector<std::pair<QString, QString>>{
            {QStringLiteral("S0"), QStringLiteral("We agreed to ship the release on Friday and to ask design for icons.")},
            {QStringLiteral("S1"), QStringLiteral("Then everyone can test it before the review next week, I think.")},
            {QStringLiteral("S0"), QStringLiteral("Maria writes the release notes and Tom books the room for the review.")}};
        MeetingStore *store = feature()->store();
        QCoro::waitFor(store->run([&](MeetingStore &s) {
            for (const MeetingRecord &record : {waiting, finished}) {
                QDir().mkpath(s.meetingFolder(record.id));
                (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
                (void)s.writeFile(transcriptJson(lines), QStringLiteral("transcript.json"), record.id);
                s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
            }
            (void)s.writeFile(MeetingNotesJob::make(m_clock.wallNow()).toJson(), MeetingNotesJob::fileName, waiting.id);
        }));
        const auto jobFile = [&](const QUuid &id) { return QDir(store->meetingFolder(id)).filePath(MeetingNotesJob::fileName); };
        const auto notesState = [&](const QUuid &id) {
            return QCoro::waitFor(store->run([id](MeetingStore &s) { return s.record(id)->notes; }));
        };

        MeetingNotesService *notes = feature()->notes();
        QCoro::waitFor(notes->restoreJobs());
        QCoro::waitFor(notes->enqueue(finished.id));
        for (const QUuid &id : {waiting.id, finished.id}) {
            QTRY_COMPARE(notes->activity().value(id).kind, MeetingNotesService::Activity::Kind::WaitingForAI);
            QVERIFY(QFile::exists(jobFile(id)));
            QCOMPARE(notes->job(id)->attempts, qint64(0));
            QCOMPARE(notesState(id), MeetingNotesState::Pending);
        }

        // Signed in, the jobs go on by themselves: to the service, or to wait for a connection
        // where this computer has none.
        QVERIFY(QCoro::waitFor(m_services->accessTokens()->setToken(QStringLiteral("token-1"))));
        for (const QUuid &id : {waiting.id, finished.id})
            QTRY_VERIFY_WITH_TIMEOUT(notes->activity().value(id).kind != MeetingNotesService::Activity::Kind::WaitingForAI, 20000);
        QVERIFY(QCoro::waitFor(m_services->accessTokens()->removeToken()));
        QTRY_COMPARE(m_services->enhancementService()->availability()->state(), AiAvailability::State::signedOut);
    }

    // The settings' token row stores into the keyring; the one answer follows at once.
    void storingATokenTurnsAiOn()
    {
        AiAvailability *availability = m_services->enhancementService()->availability();
        QVERIFY(QCoro::waitFor(m_services->accessTokens()->setToken(QStringLiteral("token-1"))));
        QTRY_COMPARE(availability->state(), AiAvailability::State::available);
        QVERIFY(m_services->enhancementService()->isAvailable());
        QVERIFY(QCoro::waitFor(m_services->accessTokens()->removeToken()));
        QTRY_COMPARE(availability->state(), AiAvailability::State::signedOut);
    }

    // A note's transforms bar left open follows the sign-in: it says why transforms are off,
    // offers the follow-up field once a token is stored, and says why again once it is removed.
    void anOpenTransformsBarFollowsTheSignIn()
    {
        AiAvailability *availability = m_services->enhancementService()->availability();
        QTRY_COMPARE(availability->state(), AiAvailability::State::signedOut);
        ScratchpadWindowManager *windows = m_services->scratchpadWiring()->windows();
        QCoro::waitFor(m_services->scratchpadWiring()->feature()->library().loadIfNeeded());
        windows->showWindows(std::nullopt);
        QVERIFY(!windows->windows().isEmpty());
        ScratchpadWindowController *window = windows->windows().last();
        ScratchpadSession *session = window->model().activeSession();
        QVERIFY(session);
        session->setBottomBar(ScratchpadSession::BottomBar::Transforms);
        const auto putAway = qScopeGuard([session, windows] {
            session->setBottomBar(ScratchpadSession::BottomBar::None);
            windows->hideWindows();
        });
        ScratchpadTransformsBar *bar = nullptr;
        QTRY_VERIFY((bar = window->panel().findChild<ScratchpadTransformsBar *>()));
        const auto unavailableText = [&bar] {
            auto *label = bar->findChild<QLabel *>(QStringLiteral("unavailableText"));
            return label ? label->text() : QString();
        };
        QVERIFY(!bar->field());
        QVERIFY(unavailableText().contains(QStringLiteral("Sign in to enable")));

        QVERIFY(QCoro::waitFor(m_services->accessTokens()->setToken(QStringLiteral("token-1"))));
        QTRY_COMPARE(availability->state(), AiAvailability::State::available);
        QTRY_VERIFY(bar->field());
        QVERIFY(unavailableText().isEmpty());

        QVERIFY(QCoro::waitFor(m_services->accessTokens()->removeToken()));
        QTRY_COMPARE(availability->state(), AiAvailability::State::signedOut);
        QTRY_VERIFY(!bar->field());
        QVERIFY(unavailableText().contains(QStringLiteral("Sign in to enable")));
    }

    // A keyring that starts after the application, holding the token stored before: AI turns
    // on when its Secret Service takes the name on the session bus, without a page opened.
    void aKeyringThatStartsLaterTurnsAiOn()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the session bus of scripts/test-env");
        AiAvailability *availability = m_services->enhancementService()->availability();
        m_keyring->token = QStringLiteral("token-1");
        m_keyring->running = false;
        const auto restart = qScopeGuard([this] {
            m_keyring->running = true;
            m_keyring->token.reset();
        });
        availability->refresh();
        QTRY_COMPARE(availability->state(), AiAvailability::State::noSecretService);

        m_keyring->running = true;
        const QString connection = QStringLiteral("stand-in-secret-service");
        QDBusConnection secrets = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        const auto leave = qScopeGuard([connection] { QDBusConnection::disconnectFromBus(connection); });
        QVERIFY(secrets.registerService(QStringLiteral("org.freedesktop.secrets")));
        QTRY_COMPARE(availability->state(), AiAvailability::State::available);
        QCOMPARE(QCoro::waitFor(m_services->accessTokens()->currentAuthorization()).value_or(QString()), QStringLiteral("Bearer token-1"));
    }
};

QTEST_MAIN(tst_AiAvailabilityAppServices)
#include "tst_AiAvailabilityAppServices.moc"
