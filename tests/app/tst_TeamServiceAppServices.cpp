// A team's AI service over https with a certificate of a private authority (made in the test), as
// the service root wires it: the first request is refused with nothing sent, the pages say that
// the certificate is not trusted, Settings alone shows its fingerprint, and Trust… or CA File… in Settings ›
// AI Enhancement lets the next request of the same run through, a meeting's notes waiting for
// it too.
#include "ai/AiAvailability.h"
#include "ai/AiCertificateTrust.h"
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/notes/MeetingNotesJob.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include "../meetings/library/LibraryFixture.h"
#include "AiSettingsTestSupport.h"
#include "aiservice/StandInAiService.h"
#include "aiservice/TestCertificates.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

class tst_TeamServiceAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock;
    std::unique_ptr<test::TestCertificates> m_certificates;
    test::StandInAiService m_service;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    AiAvailability *availability() const { return m_services->enhancementService()->availability(); }

    bool enhanced()
    {
        std::optional<Result<EnhancementRunResult, EnhancementError>> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            auto enhancing = m_services->enhancementService()->enhance(QStringLiteral("hello there ada"), std::nullopt,
                                                                       std::nullopt, {}, QUuid::createUuid());
            result = co_await std::move(enhancing);
        }());
        return result && result->ok();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificates = std::make_unique<test::TestCertificates>(m_home.path());
        QVERIFY(m_certificates->makeAuthoritySigned(QStringLiteral("team"), QStringLiteral("127.0.0.1")));
        QVERIFY(m_service.start(m_certificates->server(QStringLiteral("team"))));
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", m_service.baseUrl().toEncoded());
        qunsetenv("SSL_CERT_FILE");
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.makeTokenStore = [keyring = std::make_shared<test::Keyring>()] {
            return std::make_unique<test::KeyringStore>(keyring);
        };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
    }

    void aCertificateOfItsOwnIsSaidAndTrustedOnlyWhenAsked()
    {
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        QVERIFY(!enhanced());
        QVERIFY(m_service.requests().isEmpty());
        QTRY_COMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);
        const QString fingerprint = AiCertificateTrust::fingerprintText(
            AiCertificateTrust::fingerprint(m_certificates->certificate(QStringLiteral("team"))));
        // Elsewhere the certificate is named and the way to Settings given; the fingerprint is
        // shown there only.
        const QString reason = availability()->reason();
        QVERIFY2(reason.contains(QStringLiteral("certificate")) && reason.contains(QStringLiteral("Settings › AI Enhancement")),
                 qPrintable(reason));
        QVERIFY2(!reason.contains(fingerprint.left(11)), qPrintable(reason));
        QVERIFY(!m_services->enhancementService()->isAvailable());

        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai && ai->certificateRow());
        QVERIFY(ai->certificateRow()->isVisibleTo(ai));
        // Once in the pane, on lines of its own.
        QCOMPARE(test::fingerprintShown(*ai, fingerprint), QStringList{QStringLiteral("lines")});
        QVERIFY(ai->trustCertificateButton()->isVisibleTo(ai));
        // Cancel trusts nothing.
        ai->trustCertificateButton()->click();
        QVERIFY(dialogs.current());
        // The confirmation shows it under its question, not in it.
        QVERIFY(!dialogs.current()->message.value_or(QString()).contains(fingerprint.left(11)));
        QVERIFY(dialogs.current()->content);
        QWidget confirmation;
        QVERIFY(dialogs.current()->content(&confirmation));
        QCOMPARE(test::fingerprintShown(confirmation, fingerprint), QStringList{QStringLiteral("lines")});
        dialogs.cancel();
        QCOMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);

        ai->trustCertificateButton()->click();
        QVERIFY(dialogs.current());
        dialogs.performDefaultAction();
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        // The row stays, without its warning, to say what certificates are checked against.
        QVERIFY(ai->certificateRow()->isVisibleTo(ai));
        QVERIFY(!ai->certificateRow()->icon());
        QVERIFY(!ai->trustCertificateButton()->isVisibleTo(ai));
        QVERIFY(enhanced());
        QCOMPARE(m_service.requests("POST", QStringLiteral("/")).size(), 1);
    }

    // The same service as a new user meets it (nothing trusted yet): refused, then the team's CA
    // file chosen in the pane (after a refusal, as one is handed over then) lets the very next
    // enhancement of this run reach the service, over the session that was refused before.
    void aCaFileChosenInThePaneLetsTheNextRequestIn()
    {
        m_services.reset();
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("newcomer.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.makeTokenStore = [keyring = std::make_shared<test::Keyring>()] {
            return std::make_unique<test::KeyringStore>(keyring);
        };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        m_service.clearRequests();

        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai && ai->certificateRow());
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        // Before any refusal the row is there to take a CA file, with no warning of its own.
        QVERIFY(ai->certificateRow()->isVisibleTo(ai));
        QVERIFY(!ai->certificateRow()->icon());
        QVERIFY(ai->chooseAuthorityButton()->isVisibleTo(ai));
        QVERIFY(!ai->trustCertificateButton()->isVisibleTo(ai));
        QVERIFY(!enhanced());
        QVERIFY(m_service.requests().isEmpty());
        QTRY_COMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);
        QVERIFY(ai->certificateRow()->icon());

        const QString authority = m_certificates->path(QStringLiteral("ca"), "pem");
        ai->useAuthorityFile(authority);
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        const QString detail = ai->certificateRow()->detail().value_or(QString());
        QVERIFY2(detail.contains(authority), qPrintable(detail));
        QVERIFY(!ai->certificateRow()->icon());
        QVERIFY(ai->clearAuthorityButton()->isVisibleTo(ai));
        QVERIFY(enhanced());
        QCOMPARE(m_service.requests("POST", QStringLiteral("/")).size(), 1);

        // Removed again: the next request is refused, not sent over the connection kept open.
        ai->clearAuthorityButton()->click();
        QVERIFY(!enhanced());
        QCOMPARE(m_service.requests("POST", QStringLiteral("/")).size(), 1);
    }

    // A meeting whose notes were given up on the team's certificate in an earlier launch: its
    // card says why and offers Try Again; tried again, the request is refused with nothing sent
    // and the notes wait for AI, the card saying which certificate, a further Try Again sending
    // nothing either. The team's CA file chosen in the pane then starts them at once, and they
    // are written in the same run.
    void notesRefusedForTheCertificateAreWrittenOnceItIsTrusted()
    {
        m_services.reset();
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("notes.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        QVERIFY(QDir().mkpath(QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Meetings"))));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.makeTokenStore = [keyring = std::make_shared<test::Keyring>()] {
            return std::make_unique<test::KeyringStore>(keyring);
        };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        m_service.clearRequests();
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);

        MeetingFeature *feature = m_services->meetingsWiring()->feature();
        MeetingStore *store = feature->store();
        MeetingRecord record = test::readyRecord(QStringLiteral("Planning"), 800050000);
        record.notes = MeetingNotesState::Failed;
        MeetingNotesJob given = MeetingNotesJob::make(m_clock.wallNow());
        given.manual = true;
        given.attempts = 1;
        given.lastErrorCode = QStringLiteral("untrusted_certificate");
        // Enough said to write notes of.
        const auto lines = std::vector<std::pair<QString, QString>>{
            {QStringLiteral("S0"), QStringLiteral("We agreed to ship the release on Friday and to ask design for icons.")},
            {QStringLiteral("S1"), QStringLiteral("Then everyone can test it before the review next week, I think.")},
            {QStringLiteral("S0"), QStringLiteral("Maria writes the release notes and Tom books the room for the review.")}};
        QCoro::waitFor(store->run([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(test::transcriptJson(lines), QStringLiteral("transcript.json"), record.id);
            (void)s.writeFile(given.toJson(), MeetingNotesJob::fileName, record.id);
            s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
        }));
        const auto card = [&] {
            MeetingProcessingStatus status;
            status.record = QCoro::waitFor(store->run([id = record.id](MeetingStore &s) { return *s.record(id); }));
            const auto found = feature->notes()->activity().constFind(record.id);
            if (found != feature->notes()->activity().cend())
                status.activity = *found;
            status.aiUnavailable = feature->aiUnavailableReason();
            return status;
        };
        const auto notesSent = [&] { return m_service.requests("POST", QStringLiteral("/meetings/v1/notes")).size(); };
        MeetingNotesService *notes = feature->notes();
        QCoro::waitFor(notes->restoreJobs());
        MeetingProcessingStatus shown = card();
        QCOMPARE(shown.title(), QStringLiteral("The notes couldn’t be written"));
        QCOMPARE(shown.failureReason(), QStringLiteral("The AI service’s certificate isn’t trusted: see Settings › AI Enhancement."));
        // No Try Again on the card: it would meet the same refusal; the card sends to Settings.
        QVERIFY(!shown.showsRetry());

        // Written again from the page's menu: refused at the handshake, nothing sent; the notes
        // wait, saying for what.
        QCoro::waitFor(notes->retry(record.id));
        QTRY_COMPARE(notes->activity().value(record.id).kind, MeetingNotesService::Activity::Kind::WaitingForAI);
        QCOMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);
        QCOMPARE(notesSent(), 0);
        const QString fingerprint = AiCertificateTrust::fingerprintText(
            AiCertificateTrust::fingerprint(m_certificates->certificate(QStringLiteral("team"))));
        shown = card();
        QCOMPARE(shown.title(), QStringLiteral("Waiting for AI"));
        QVERIFY2(shown.waitReason().contains(QStringLiteral("Settings › AI Enhancement")), qPrintable(shown.waitReason()));
        QVERIFY2(!shown.waitReason().contains(fingerprint.left(11)), qPrintable(shown.waitReason()));
        QVERIFY(!shown.showsRetry());
        // Queued again, then refused at the handshake once more (at its own pace on a busy machine).
        QCoro::waitFor(notes->retry(record.id));
        QTRY_COMPARE(notes->activity().value(record.id).kind, MeetingNotesService::Activity::Kind::WaitingForAI);
        QCOMPARE(notesSent(), 0);

        QSignalSpy written(notes, &MeetingNotesService::notesWritten);
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        ai->useAuthorityFile(m_certificates->path(QStringLiteral("ca"), "pem"));
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 20000);
        QCOMPARE(notesSent(), 1);
        QCOMPARE(QCoro::waitFor(store->run([id = record.id](MeetingStore &s) { return s.record(id)->notes; })),
                 MeetingNotesState::Ready);
        QVERIFY(!notes->activity().contains(record.id));
    }
};

QTEST_MAIN(tst_TeamServiceAppServices)
#include "tst_TeamServiceAppServices.moc"
