// AI on the user's own OpenAI-compatible server as the service root wires it when no AI service
// address is set: the AI pane's choice, address, model list, key and Test; plain http to another
// computer refused until confirmed; and an enhancement through the application's own service
// (the real quillhaven-ai) to the server.
#include "ai/AiAvailability.h"
#include "ai/AiCertificateTrust.h"
#include "ai/AiServerKeys.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "ai/TokenStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/main/settings/DataPrivacySettingsPane.h"
#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "shell/ShellServices.h"

#include "AiSettingsTestSupport.h"
#include "aiservice/StandInOpenAi.h"
#include "aiservice/TestCertificates.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

const QString kKey = QStringLiteral("sk-test-3f9a1c77d2");

} // namespace

class tst_ServerAiAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock;
    ManualClock m_boot; // goes on while the machine sleeps; m_clock stands still
    std::shared_ptr<test::Keyring> m_serverKeyring = std::make_shared<test::Keyring>();
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    test::StandInAiService m_server;
    std::unique_ptr<test::StandInOpenAi> m_openAi;

    QString defaultsPath() const { return m_home.filePath(QStringLiteral("defaults.conf")); }

    AiAvailability *availability() const { return m_services->enhancementService()->availability(); }

    // The address typed into the pane's field and committed as leaving the field does.
    // Whether a start of the application's own service succeeds now.
    bool serviceStarts() const
    {
        bool started = false;
        QCoro::waitFor([](AiServiceSupervisor *service, bool &out) -> QCoro::Task<void> {
            auto starting = service->ensureRunning();
            out = (co_await std::move(starting)).ok();
        }(m_services->localAi(), started));
        return started;
    }

    // The keyring's account for the key of the server at `url`.
    static QString accountOf(const QUrl &url) { return AiServerKeys::accountFor(AiServerSettings::originOf(url)); }

    // A dictation enhanced through the application's own service, to whichever server is set.
    bool enhanced()
    {
        std::optional<Result<EnhancementRunResult, EnhancementError>> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            auto enhancing = m_services->enhancementService()->enhance(QStringLiteral("hello there ada"), std::nullopt, std::nullopt, {},
                                                                       QUuid::createUuid());
            result = co_await std::move(enhancing);
        }());
        return result && result->ok();
    }

    static void typeAddress(AIEnhancementSettingsPane *ai, const QString &text)
    {
        ai->serverAddressField()->setText(text);
        ai->commitServerAddress();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(test::useHomeWithoutServiceAddress(m_home));
        QVERIFY(m_server.start());
        m_openAi = std::make_unique<test::StandInOpenAi>(m_server);
        m_openAi->models = {QStringLiteral("tiny"), QStringLiteral("bigger")};
        m_openAi->answers = {QStringLiteral("{\"text\":\"Hello there, Ada.\"}")};
        m_defaults = std::make_unique<AppDefaults>(defaultsPath(), QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.bootClock = &m_boot;
        platform.makeServerKeyStore = [keyring = m_serverKeyring](const QString &account, const QString &) {
            return std::make_unique<test::KeyringStore>(keyring, account);
        };
        platform.aiServiceProgram = QStringLiteral(QUILLHAVEN_AI_PROGRAM);
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
    }

    // Choose your server, give its address, pick a model it lists, store a key: Test says it
    // answered, with the key sent to it and kept out of the settings.
    void theAiPaneSetsUpYourServer()
    {
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai && ai->whereSelect());
        QVERIFY(ai->localModelRow()->isVisibleTo(ai));
        QVERIFY(!ai->serverRow()->isVisibleTo(ai));

        Q_EMIT ai->whereSelect()->selectionChosen(QStringLiteral("server"));
        QVERIFY(m_services->aiServer()->usesServer());
        QVERIFY(ai->serverRow()->isVisibleTo(ai));
        QVERIFY(!ai->localModelRow()->isVisibleTo(ai));
        QCOMPARE(availability()->state(), AiAvailability::State::serverNotSet);
        QVERIFY(!m_services->enhancementService()->isAvailable());
        QVERIFY(!ai->testServerButton()->isEnabled());

        QSignalSpy listed(ai, &AIEnhancementSettingsPane::serverModelsListed);
        typeAddress(ai, m_openAi->baseUrl().toString());
        QTRY_COMPARE(listed.count(), 1);
        QStringList offered;
        for (const QHMenuSelect::Option &option : ai->serverModelList()->options())
            offered.append(option.value.toString());
        QCOMPARE(offered, m_openAi->models);
        QVERIFY(!ai->insecureRow()->isVisibleTo(ai)); // http to this computer needs no permission

        Q_EMIT ai->serverModelList()->selectionChosen(QStringLiteral("tiny"));
        QCOMPARE(m_services->aiServer()->model(), QStringLiteral("tiny"));
        QCOMPARE(ai->serverModelField()->text(), QStringLiteral("tiny"));
        QCOMPARE(availability()->state(), AiAvailability::State::available);

        QSignalSpy keyed(ai, &AIEnhancementSettingsPane::serverKeyChanged);
        ai->storeServerKey(kKey);
        QTRY_VERIFY(keyed.count() >= 1 && ai->removeServerKeyButton()->isVisibleTo(ai));
        QCOMPARE(m_serverKeyring->accounts.value(accountOf(m_openAi->baseUrl())), kKey);
        QVERIFY(m_services->aiServer()->keyGiven());

        m_server.clearRequests();
        QSignalSpy tested(ai, &AIEnhancementSettingsPane::serverTestFinished);
        QVERIFY(ai->testServerButton()->isEnabled());
        ai->testServerButton()->click();
        QTRY_COMPARE(tested.count(), 1);
        const QString outcome = ai->serverTestRow()->detail().value_or(QString());
        QVERIFY2(outcome.contains(QLatin1String("answered with tiny")), qPrintable(outcome));
        const auto completions = m_server.requests("POST", QStringLiteral("/v1/chat/completions"));
        QVERIFY(!completions.isEmpty());
        QCOMPARE(completions.first().header("Authorization"), QByteArray("Bearer ") + kKey.toUtf8());
        QCOMPARE(m_openAi->completions().constLast().value(QLatin1String("model")).toString(), QStringLiteral("tiny"));

        m_defaults->sync();
        QFile settings(defaultsPath());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains(kKey.toUtf8()));
    }

    // What Test says when the server refuses the key, and when the model is not one it serves.
    void theTestSaysWhatWentWrong_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("refuseKey");
        QTest::addColumn<QString>("said");
        QTest::newRow("key refused") << QStringLiteral("tiny") << true << QStringLiteral("refused the key (401)");
        QTest::newRow("unknown model") << QStringLiteral("nope") << false << QStringLiteral("has no model “nope”");
    }
    void theTestSaysWhatWentWrong()
    {
        QFETCH(QString, model);
        QFETCH(bool, refuseKey);
        QFETCH(QString, said);
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        m_openAi->fault = refuseKey ? test::StandInOpenAi::Fault::Unauthorized : test::StandInOpenAi::Fault::None;
        ai->serverModelField()->setText(model);
        ai->commitServerModel();
        QSignalSpy tested(ai, &AIEnhancementSettingsPane::serverTestFinished);
        ai->testServer();
        QTRY_COMPARE(tested.count(), 1);
        const QString outcome = ai->serverTestRow()->detail().value_or(QString());
        QVERIFY2(outcome.contains(said), qPrintable(outcome));
        // A key refused is set again in Settings: the pages that fail for it send the user there.
        QCOMPARE(availability()->isMendedInSettings(), refuseKey);
        m_openAi->fault = test::StandInOpenAi::Fault::None;
        m_services->aiServer()->setModel(QStringLiteral("tiny"));
    }

    // What Test found is what the pane's head and the enhancement row go by: a server that
    // answered reads as reached; one that cannot be reached makes AI unavailable, saying why.
    void theHeadSaysWhatTheTestFound_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("answered") << true;
        QTest::newRow("can't be reached") << false;
    }
    void theHeadSaysWhatTheTestFound()
    {
        QFETCH(bool, reachable);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort());
        closed.close();
        m_services->localAi()->stop();
        m_services->aiServer()->setBaseUrl(reachable ? m_openAi->baseUrl().toString() : nowhere);
        m_services->aiServer()->setModel(QStringLiteral("tiny"));
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        QVERIFY(!availability()->serverReached());
        QSignalSpy tested(ai, &AIEnhancementSettingsPane::serverTestFinished);
        ai->testServer();
        QTRY_COMPARE(tested.count(), 1);
        const QString head = ai->unavailableRow()->detail().value_or(QString());
        const QString enhancement = ai->enhancementRow()->detail().value_or(QString());
        QVERIFY(ai->unavailableRow()->isVisibleTo(ai));
        if (reachable) {
            QVERIFY(availability()->serverReached());
            QCOMPARE(ai->unavailableRow()->title(), QStringLiteral("AI runs on your server"));
            QVERIFY2(head.contains(QLatin1String("which answered")), qPrintable(head));
            QVERIFY(m_services->enhancementService()->isAvailable());
        } else {
            QCOMPARE(ai->unavailableRow()->title(), QStringLiteral("AI features are unavailable"));
            QVERIFY2(head.contains(QStringLiteral("Your server 127.0.0.1 can’t be reached")), qPrintable(head));
            QVERIFY2(enhancement.contains(QLatin1String("once it can be used")), qPrintable(enhancement));
            QVERIFY(!m_services->enhancementService()->isAvailable());
        }
        m_services->aiServer()->setBaseUrl(m_openAi->baseUrl().toString());
        QCOMPARE(availability()->state(), AiAvailability::State::available);
    }

    // The model is picked from the server's list when it gives one and typed only when it gives
    // none, or when the name kept is not among them; the count is said in words.
    void theServersModelIsShownOnce_data()
    {
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("field");
        QTest::addColumn<QString>("said");
        QTest::newRow("two listed") << QStringList{"tiny", "bigger"} << "tiny" << true << false << "One of the server’s 2 models.";
        QTest::newRow("one listed") << QStringList{"tiny"} << "tiny" << true << false << "The one model the server serves.";
        QTest::newRow("a long name listed") << QStringList{"qwen2.5:7b-instruct-q4_K_M", "tiny"} << "qwen2.5:7b-instruct-q4_K_M"
                                            << true << false << "One of the server’s 2 models.";
        QTest::newRow("none chosen") << QStringList{"tiny", "bigger"} << "" << true << false << "Pick one of the server’s 2 models.";
        QTest::newRow("one listed, none chosen") << QStringList{"tiny"} << "" << true << false << "Pick the one model the server serves.";
        QTest::newRow("none listed") << QStringList{} << "tiny" << false << true << "The server lists no models";
        QTest::newRow("the one kept not listed") << QStringList{"tiny", "bigger"} << "custom" << true << true
                                                 << "“custom” isn’t among the server’s models";
    }
    void theServersModelIsShownOnce()
    {
        QFETCH(QStringList, models);
        QFETCH(QString, chosen);
        QFETCH(bool, menu);
        QFETCH(bool, field);
        QFETCH(QString, said);
        m_openAi->models = models;
        m_services->aiServer()->setModel(chosen);
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        QSignalSpy listed(ai, &AIEnhancementSettingsPane::serverModelsListed);
        QTRY_VERIFY(listed.count() >= 1);
        QCOMPARE(ai->serverModelList()->isVisibleTo(ai), menu);
        QCOMPARE(ai->serverModelField()->isVisibleTo(ai), field);
        const QString detail = ai->serverModelRow()->detail().value_or(QString());
        QVERIFY2(detail.contains(said), qPrintable(detail));
        if (menu && !field && !chosen.isEmpty()) {
            // The menu names the model whole, and the sentence beside it does not again.
            QVERIFY2(!detail.contains(chosen), qPrintable(detail));
            column->resize(960, 640);
            column->show();
            QVERIFY(QTest::qWaitForWindowExposed(column.get()));
            QCOMPARE(ai->serverModelList()->currentOption()->title, chosen);
            QVERIFY(!ai->serverModelList()->isTitleElided());
        }
        m_openAi->models = {QStringLiteral("tiny"), QStringLiteral("bigger")};
        m_services->aiServer()->setModel(QStringLiteral("tiny"));
    }

    // Without a key, a server on this computer usually needs none; one elsewhere is asked for
    // its own when it wants one. A Save with nothing typed says it stored nothing.
    void theKeyRowSaysWhatAKeyIsFor()
    {
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        const auto keyDetail = [ai] { return ai->serverKeyRow()->detail().value_or(QString()); };
        QSignalSpy keyed(ai, &AIEnhancementSettingsPane::serverKeyChanged);
        typeAddress(ai, QStringLiteral("https://ai.example.org/v1"));
        QTRY_VERIFY2(keyDetail().contains(QLatin1String("No key for https://ai.example.org")), qPrintable(keyDetail()));
        QVERIFY2(keyDetail().contains(QLatin1String("Set one if the server asks for it.")), qPrintable(keyDetail()));
        QVERIFY(!keyDetail().contains(QLatin1String("your own computer")));

        ai->askForServerKey();
        QVERIFY(dialogs.current());
        dialogs.performDefaultAction(); // Save, with the field left empty
        QTRY_VERIFY2(keyDetail().contains(QLatin1String("Nothing was typed, so no key was stored.")), qPrintable(keyDetail()));
        QVERIFY(!m_services->aiServer()->keyGiven());

        // Another origin, on this computer: the failure of the other's Save is not its own.
        typeAddress(ai, QStringLiteral("http://127.0.0.1:1/v1"));
        QTRY_VERIFY2(keyDetail().contains(QLatin1String("No key for http://127.0.0.1:1. Servers on your own computer usually need none.")),
                     qPrintable(keyDetail()));
        typeAddress(ai, m_openAi->baseUrl().toString());
    }

    // A dictation enhanced through the application's own service, which the supervisor started
    // with the server, its model and the key read from the keyring; the server did the work.
    void anEnhancementGoesThroughYourServer()
    {
        QVERIFY(m_services->aiServer()->server());
        EnhancementService *enhancement = m_services->enhancementService();
        QCOMPARE(enhancement->target(), static_cast<AiServiceTarget *>(m_services->localAi()));
        QVERIFY(enhancement->isAvailable());
        m_server.clearRequests();
        std::optional<Result<EnhancementRunResult, EnhancementError>> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            auto enhancing = enhancement->enhance(QStringLiteral("hello there ada"), std::nullopt, std::nullopt, {}, QUuid::createUuid());
            result = co_await std::move(enhancing);
        }());
        QVERIFY(result);
        QVERIFY2(result->ok(), result->ok() ? "" : qPrintable(result->error().errorDescription()));
        QCOMPARE((*result)->text, QStringLiteral("Hello there, Ada."));
        QCOMPARE(m_services->localAi()->state(), AiServiceSupervisor::State::ready);
        QCOMPARE(m_services->localAi()->modelName(), QStringLiteral("tiny"));
        const auto completions = m_server.requests("POST", QStringLiteral("/v1/chat/completions"));
        QVERIFY(!completions.isEmpty());
        QCOMPARE(completions.constLast().header("Authorization"), QByteArray("Bearer ") + kKey.toUtf8());
        QVERIFY(m_openAi->completions().constLast().value(QLatin1String("messages")).toArray().size() >= 1);
    }

    // The service left idle as the lid closes is stopped at the wake once its idle time has
    // passed in the sleep, not that long after the wake; the next request starts it again.
    void aServiceLeftIdleThroughASleepIsStoppedAtTheWake()
    {
        QVERIFY(enhanced());
        AiServiceSupervisor *service = m_services->localAi();
        QCOMPARE(service->state(), AiServiceSupervisor::State::ready);
        m_boot.advance(AiServiceSupervisor::Options{}.idleStop + std::chrono::seconds(1));
        QCOMPARE(service->state(), AiServiceSupervisor::State::stopped);
        QVERIFY(enhanced());
    }

    // The key goes only to the server it was given for: a new address (here the same host at
    // another port) gets no key, neither from the pane's list and Test nor from the service, and
    // asks for its own; each server then gets its own key.
    void aKeyGoesOnlyToItsOwnServer()
    {
        test::StandInAiService other;
        QVERIFY(other.start());
        test::StandInOpenAi otherAi(other);
        otherAi.answers = {QStringLiteral("{\"text\":\"Hello there, Ada.\"}")};
        const QUrl first = m_openAi->baseUrl();
        const QUrl second = otherAi.baseUrl();
        QCOMPARE(first.host(), second.host());
        QVERIFY(first.port() != second.port());

        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        QSignalSpy listed(ai, &AIEnhancementSettingsPane::serverModelsListed);
        QSignalSpy keyed(ai, &AIEnhancementSettingsPane::serverKeyChanged);
        if (m_services->aiServer()->baseUrl() != first) {
            typeAddress(ai, first.toString());
            QTRY_VERIFY(listed.count() >= 1);
        }
        ai->storeServerKey(kKey);
        QTRY_VERIFY(m_services->aiServer()->keyGiven() && ai->removeServerKeyButton()->isVisibleTo(ai));
        QVERIFY(enhanced());
        QCOMPARE(m_server.requests("POST", QStringLiteral("/v1/chat/completions")).constLast().header("Authorization"),
                 QByteArray("Bearer ") + kKey.toUtf8());

        listed.clear();
        keyed.clear();
        typeAddress(ai, second.toString());
        QTRY_VERIFY(listed.count() >= 1 && keyed.count() >= 1);
        QVERIFY(!m_services->aiServer()->keyGiven());
        QVERIFY(!ai->removeServerKeyButton()->isVisibleTo(ai));
        const QString detail = ai->serverKeyRow()->detail().value_or(QString());
        QVERIFY2(detail.contains(QStringLiteral("No key for http://127.0.0.1:%1").arg(second.port())), qPrintable(detail));
        ai->askForServerKey();
        QVERIFY(dialogs.current());
        QVERIFY2(dialogs.current()->message.value_or(QString()).contains(QStringLiteral(":%1").arg(second.port())),
                 qPrintable(dialogs.current()->message.value_or(QString())));
        dialogs.cancel();
        QSignalSpy tested(ai, &AIEnhancementSettingsPane::serverTestFinished);
        ai->testServer();
        QTRY_COMPARE(tested.count(), 1);
        QVERIFY(enhanced());
        const QList<test::StandInRequest> reached = other.requests();
        QVERIFY(reached.size() >= 3); // the list, the check and the service's start and answer
        for (const test::StandInRequest &request : reached)
            QVERIFY2(!request.hasHeader("Authorization"), qPrintable(request.path));

        // The second server's own key, for it alone; the first keeps its own.
        const QString otherKey = QStringLiteral("sk-other-5521");
        other.clearRequests();
        ai->storeServerKey(otherKey);
        QTRY_VERIFY(m_services->aiServer()->keyGiven());
        QVERIFY(enhanced());
        QCOMPARE(other.requests("POST", QStringLiteral("/v1/chat/completions")).constLast().header("Authorization"),
                 QByteArray("Bearer ") + otherKey.toUtf8());
        QCOMPARE(m_serverKeyring->accounts.value(accountOf(first)), kKey);
        m_server.clearRequests();
        typeAddress(ai, first.toString());
        QVERIFY(enhanced());
        QCOMPARE(m_server.requests("POST", QStringLiteral("/v1/chat/completions")).constLast().header("Authorization"),
                 QByteArray("Bearer ") + kKey.toUtf8());
    }

    // A keyring started while the pane is open is looked for again on Set Key…, and used: no
    // restart, no stale "couldn't store".
    void aKeyringStartedLaterIsUsed()
    {
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        m_serverKeyring->running = false;
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        const auto keyDetail = [ai] { return ai->serverKeyRow()->detail().value_or(QString()); };
        QTRY_VERIFY2(keyDetail().contains(QLatin1String("No keyring is running")), qPrintable(keyDetail()));
        ai->storeServerKey(QStringLiteral("sk-while-none"));
        QTRY_VERIFY2(keyDetail().contains(QLatin1String("No keyring is running")), qPrintable(keyDetail()));

        m_serverKeyring->running = true; // the desktop's keyring starts
        QVERIFY(ai->setServerKeyButton()->isEnabled());
        ai->setServerKeyButton()->click();
        QVERIFY(dialogs.current());
        dialogs.cancel();
        QSignalSpy keyed(ai, &AIEnhancementSettingsPane::serverKeyChanged);
        ai->storeServerKey(kKey);
        QTRY_VERIFY(keyed.count() >= 1 && ai->removeServerKeyButton()->isVisibleTo(ai));
        QVERIFY2(keyDetail().contains(QLatin1String("is stored in your keyring")), qPrintable(keyDetail()));
        QCOMPARE(m_serverKeyring->accounts.value(accountOf(m_services->aiServer()->baseUrl())), kKey);
    }

    // A key that was given but cannot be read is said as such, and nothing starts without it.
    void aKeyTheKeyringLostIsSaid()
    {
        m_services->localAi()->stop();
        const QString account = accountOf(m_services->aiServer()->baseUrl());
        m_serverKeyring->accounts.remove(account);
        QVERIFY(m_services->aiServer()->keyGiven());
        QVERIFY(!serviceStarts());
        QCOMPARE(availability()->state(), AiAvailability::State::keyMissing);
        QVERIFY(availability()->reason().contains(QLatin1String("keyring")));
        QVERIFY(!m_services->enhancementService()->isAvailable());
        m_serverKeyring->accounts.insert(account, kKey);
        availability()->refresh();
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
    }

    // A keyring that starts after the application: until it does, a server a key was given for
    // is said to need it and nothing goes there without the key; when its Secret Service takes
    // the name on the session bus, the key is read and the pane lists the models with it.
    void aKeyringThatStartsLaterIsNoticed()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the session bus of scripts/test-env");
        m_services->localAi()->stop();
        m_services->aiServer()->setWhere(AiServerSettings::Where::server);
        m_services->aiServer()->setBaseUrl(m_openAi->baseUrl().toString());
        m_services->aiServer()->setModel(QStringLiteral("tiny"));
        QVERIFY(QCoro::waitFor(m_services->aiServerKeys()->setKey(m_services->aiServer()->origin(), kKey)));
        QVERIFY(m_services->aiServer()->keyGiven());
        m_serverKeyring->running = false;
        const auto restart = qScopeGuard([this] { m_serverKeyring->running = true; });
        availability()->refresh();
        QCOMPARE(availability()->state(), AiAvailability::State::keyMissing);
        QVERIFY2(availability()->reason().contains(QLatin1String("unlock or start your keyring")), qPrintable(availability()->reason()));
        QVERIFY(!m_services->enhancementService()->isAvailable());

        m_server.clearRequests();
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        const auto modelDetail = [ai] { return ai->serverModelRow()->detail().value_or(QString()); };
        QTRY_VERIFY2(modelDetail().contains(QStringLiteral("can’t be read from your keyring")), qPrintable(modelDetail()));
        QVERIFY(m_server.requests().isEmpty());
        QSignalSpy listed(ai, &AIEnhancementSettingsPane::serverModelsListed);

        // The keyring starts: its service takes its name on the bus.
        m_serverKeyring->running = true;
        const QString connection = QStringLiteral("stand-in-secret-service");
        QDBusConnection secrets = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        const auto leave = qScopeGuard([connection] { QDBusConnection::disconnectFromBus(connection); });
        QVERIFY(secrets.registerService(QStringLiteral("org.freedesktop.secrets")));
        QTRY_VERIFY(listed.count() >= 1);
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        QStringList offered;
        for (const QHMenuSelect::Option &option : ai->serverModelList()->options())
            offered.append(option.value.toString());
        QCOMPARE(offered, m_openAi->models);
        const auto lists = m_server.requests("GET", QStringLiteral("/v1/models"));
        QVERIFY(!lists.isEmpty());
        for (const test::StandInRequest &request : lists)
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + kKey.toUtf8());
        QVERIFY(enhanced());
        QCOMPARE(m_server.requests("POST", QStringLiteral("/v1/chat/completions")).constLast().header("Authorization"),
                 QByteArray("Bearer ") + kKey.toUtf8());
    }

    // Before anything failed the pane says where the text goes and whether that server has
    // answered yet; "on this computer" only with the server's name beside it.
    void thePaneSaysWhereTextGoesAndWhetherTheServerAnswered()
    {
        // Nothing known of the server yet: another address was set since it last answered.
        m_services->aiServer()->setBaseUrl(QStringLiteral("https://ai.example.org/v1"));
        m_services->aiServer()->setBaseUrl(m_openAi->baseUrl().toString());
        m_services->aiServer()->setModel(QStringLiteral("bigger"));
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        const QString host = m_openAi->baseUrl().host();
        QCOMPARE(availability()->state(), AiAvailability::State::available);
        QVERIFY(!availability()->serverReached());
        QVERIFY(ai->unavailableRow()->isVisibleTo(ai));
        QCOMPARE(ai->unavailableRow()->title(), QStringLiteral("AI runs on your server"));
        QString status = ai->unavailableRow()->detail().value_or(QString());
        QVERIFY2(status.contains(host) && status.contains(QStringLiteral("hasn’t been reached yet")),
                 qPrintable(status));
        const QString enhancement = ai->enhancementRow()->detail().value_or(QString());
        QVERIFY2(enhancement.contains(QStringLiteral("with your server at %1").arg(host)), qPrintable(enhancement));

        QVERIFY(serviceStarts());
        QVERIFY(availability()->serverReached());
        status = ai->unavailableRow()->detail().value_or(QString());
        QVERIFY2(status.contains(host) && status.contains(QLatin1String("which answered")), qPrintable(status));
        // A model the server did not list: not known to answer until it has.
        m_services->aiServer()->setModel(QStringLiteral("custom"));
        QVERIFY(!availability()->serverReached());
        QVERIFY(ai->unavailableRow()->detail().value_or(QString()).contains(QStringLiteral("hasn’t been reached yet")));
        m_services->aiServer()->setModel(QStringLiteral("tiny"));
    }

    // The models the server lists are its answer: beside them the pane says the server answered,
    // not that it hasn't been reached yet.
    void aListOfModelsIsTheServersAnswer()
    {
        m_services->aiServer()->setBaseUrl(QStringLiteral("https://ai.example.org/v1"));
        m_services->aiServer()->setBaseUrl(m_openAi->baseUrl().toString());
        m_services->aiServer()->setModel(QStringLiteral("bigger"));
        QVERIFY(!availability()->serverReached());
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        QSignalSpy listed(ai, &AIEnhancementSettingsPane::serverModelsListed);
        QTRY_VERIFY(listed.count() >= 1);
        QVERIFY(ai->serverModelList()->isVisibleTo(ai));
        QVERIFY(availability()->serverReached());
        QString status = ai->unavailableRow()->detail().value_or(QString());
        QVERIFY2(status.contains(QLatin1String("which answered")), qPrintable(status));
        // Another of the models it listed, picked from the menu, is one it answered with.
        bool picked = false;
        for (const QHMenuItem &item : ai->serverModelList()->menuItems())
            if (const auto *choice = std::get_if<QHMenuItem::Choice>(&item.row); choice && choice->title == QLatin1String("tiny")) {
                choice->perform();
                picked = true;
            }
        QVERIFY(picked);
        QCOMPARE(m_services->aiServer()->model(), QStringLiteral("tiny"));
        QVERIFY(availability()->serverReached());
        status = ai->unavailableRow()->detail().value_or(QString());
        QVERIFY2(status.contains(QLatin1String("which answered")), qPrintable(status));
    }

    // A server that does not answer: the service cannot start, and every screen says why, of
    // the server rather than of the service.
    void anUnreachableServerIsSaid()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        m_services->aiServer()->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port));
        QCOMPARE(availability()->state(), AiAvailability::State::available);
        QVERIFY(!serviceStarts());
        QCOMPARE(availability()->state(), AiAvailability::State::failed);
        const QString reason = availability()->reason();
        QVERIFY2(reason.contains(QStringLiteral("Your server 127.0.0.1 can’t be reached")), qPrintable(reason));
        QVERIFY2(!reason.contains(QLatin1String("could not start")), qPrintable(reason));
        QVERIFY(!m_services->enhancementService()->isAvailable());
        {
            QHDialogCenter dialogs;
            SettingsWiring wiring(*m_services, nullptr, {});
            AIEnhancementSettingsPane *ai = nullptr;
            auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
            QVERIFY(ai);
            // The pane tries a failed start again as it opens; that one fails the same way.
            QTRY_COMPARE(ai->unavailableRow()->title(), QStringLiteral("AI features are unavailable"));
            QCOMPARE(ai->unavailableRow()->detail().value_or(QString()), reason);
        }
        // Given the right address again, the old failure is gone.
        m_services->aiServer()->setBaseUrl(m_openAi->baseUrl().toString());
        QCOMPARE(availability()->state(), AiAvailability::State::available);
    }

    // Plain http to another computer: a clear line, nothing listed, tested or sent there, and
    // every feature off with that reason, until the user confirms it; Cancel keeps it so.
    void plainHttpElsewhereWaitsForConfirmation()
    {
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        m_server.clearRequests();
        QSignalSpy listed(ai, &AIEnhancementSettingsPane::serverModelsListed);
        typeAddress(ai, QStringLiteral("http://10.20.30.40:11434/v1"));
        QVERIFY(m_services->aiServer()->needsConfirmation());
        QVERIFY(ai->insecureRow()->isVisibleTo(ai));
        QVERIFY(ai->insecureRow()->detail()->contains(QLatin1String("10.20.30.40 unencrypted")));
        QVERIFY(ai->confirmInsecureButton()->isVisibleTo(ai));
        QVERIFY(!ai->testServerButton()->isEnabled());
        QCOMPARE(availability()->state(), AiAvailability::State::serverUnconfirmed);
        QVERIFY(availability()->reason().contains(QLatin1String("10.20.30.40")));
        QVERIFY(!m_services->enhancementService()->isAvailable());
        QVERIFY(!m_services->aiServer()->server());
        QVERIFY(!serviceStarts());
        QCOMPARE(m_services->localAi()->processId(), 0);

        ai->confirmInsecureButton()->click();
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->actions.size(), 2);
        QVERIFY(dialogs.current()->message.value_or(QString()).contains(QLatin1String("10.20.30.40")));
        dialogs.cancel();
        QVERIFY(m_services->aiServer()->needsConfirmation());
        QCOMPARE(listed.count(), 0);
        QVERIFY(m_server.requests().isEmpty());
    }

    // Your server over https with a certificate this computer's authorities do not sign: the
    // pane's list is refused with nothing sent and the certificate row shows the fingerprint;
    // once the team's CA file is chosen there, or the certificate trusted, the list, the Test
    // and an enhancement through the application's own service (which quillhaven-ai sends over
    // its own connections) reach the server in the same run.
    void aServerWithAPrivateCertificateIsTrustedThroughThePane_data()
    {
        QTest::addColumn<bool>("authority");
        QTest::newRow("the team's CA file") << true;
        QTest::newRow("its own certificate trusted") << false;
    }
    void aServerWithAPrivateCertificateIsTrustedThroughThePane()
    {
        QFETCH(bool, authority);
        test::TestCertificates certificates(m_home.path());
        const QString stem = authority ? QStringLiteral("signed") : QStringLiteral("own");
        QVERIFY(authority ? certificates.makeAuthoritySigned(stem, QStringLiteral("127.0.0.1"))
                          : certificates.makeSelfSigned(stem, QStringLiteral("127.0.0.1")));
        test::StandInAiService tls;
        QVERIFY(tls.start(certificates.server(stem)));
        test::StandInOpenAi openAi(tls);
        openAi.answers = {QStringLiteral("{\"text\":\"Hello there, Ada.\"}")};
        const QString fingerprint = AiCertificateTrust::fingerprintText(AiCertificateTrust::fingerprint(certificates.certificate(stem)));

        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai && ai->certificateRow());
        QSignalSpy listed(ai, &AIEnhancementSettingsPane::serverModelsListed);
        typeAddress(ai, openAi.baseUrl().toString());
        QTRY_VERIFY(listed.count() >= 1);
        QVERIFY(tls.requests().isEmpty());
        QVERIFY(ai->certificateRow()->isVisibleTo(ai));
        QVERIFY(ai->certificateRow()->icon());
        // Shown once in the pane, on lines of its own; the sentences name the certificate.
        // The model row, under the certificate row, points up to it.
        const QString listing = ai->serverModelRow()->detail().value_or(QString());
        QVERIFY2(listing.contains(QLatin1String("see Server certificate above")), qPrintable(listing));
        column->resize(960, 2000);
        column->show();
        QVERIFY(QTest::qWaitForWindowExposed(column.get()));
        QVERIFY(ai->certificateRow()->mapTo(ai, QPoint()).y() < ai->serverModelRow()->mapTo(ai, QPoint()).y());
        QCOMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);
        QCOMPARE(test::fingerprintShown(*ai, fingerprint), QStringList{QStringLiteral("lines")});
        QVERIFY(!availability()->reason().contains(fingerprint.left(11)));
        QVERIFY(!m_services->enhancementService()->isAvailable());

        listed.clear();
        if (authority) {
            ai->useAuthorityFile(certificates.path(QStringLiteral("ca"), "pem"));
        } else {
            ai->trustCertificateButton()->click();
            QVERIFY(dialogs.current());
            dialogs.performDefaultAction();
        }
        QTRY_VERIFY(listed.count() >= 1);
        QCOMPARE(ai->serverModelList()->options().size(), 1);
        QCOMPARE(availability()->state(), AiAvailability::State::available);
        QVERIFY(!ai->certificateRow()->icon());
        m_services->aiServer()->setModel(QStringLiteral("tiny"));
        QSignalSpy tested(ai, &AIEnhancementSettingsPane::serverTestFinished);
        ai->testServer();
        // The check's handshake and answer over TLS can take past five seconds instrumented on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(tested.count(), 1, 20000);
        const QString outcome = ai->serverTestRow()->detail().value_or(QString());
        QVERIFY2(outcome.contains(QLatin1String("answered with tiny")), qPrintable(outcome));
        tls.clearRequests();
        QVERIFY(enhanced());
        QVERIFY(!tls.requests("POST", QStringLiteral("/v1/chat/completions")).isEmpty());

        m_services->certificateTrust()->clearAuthorityFile();
        m_services->aiServer()->setBaseUrl(m_openAi->baseUrl().toString());
    }

    // Data & Privacy and Settings › Meetings name the server that text goes to.
    void thePrivacyTextsNameTheServer()
    {
        m_services->aiServer()->setBaseUrl(QStringLiteral("https://ai.example.org/v1"));
        QCOMPARE(availability()->serverHost(), QStringLiteral("ai.example.org"));
        QVERIFY(!availability()->isOnThisComputer());
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        DataPrivacySettingsPane *privacy = nullptr;
        auto privacyColumn = test::settingsPane(SettingsTab::DataPrivacy, wiring, dialogs, privacy);
        QVERIFY(privacy);
        const QString enhancement = privacy->enhancementRow()->detail().value_or(QString());
        QVERIFY2(enhancement.contains(QLatin1String("your AI server at ai.example.org")), qPrintable(enhancement));
        MeetingsSettingsPane *meetings = nullptr;
        auto meetingsColumn = test::settingsPane(SettingsTab::Meetings, wiring, dialogs, meetings);
        QVERIFY(meetings);
        bool named = false;
        for (const SettingsRow *row : meetings->findChildren<SettingsRow *>())
            named = named || row->detail().value_or(QString()).contains(QLatin1String("your AI server at ai.example.org"));
        QVERIFY(named);
    }
};

QTEST_MAIN(tst_ServerAiAppServices)
#include "tst_ServerAiAppServices.moc"
