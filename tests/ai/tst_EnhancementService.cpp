#include "AwaitTask.h"
#include "FakeAccessTokenProvider.h"
#include "FakePipelineTrace.h"
#include "aiservice/StandInAiService.h"

#include "ai/AiServiceTarget.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;
using RunResult = Result<EnhancementRunResult, EnhancementError>;

namespace {
// Builds a success body whose metadata is fully filled in, so that a rejected answer in
// failedAnswers() is rejected for its text or its status and not for a missing field.
QByteArray answerWithText(const char *text)
{
    const QJsonObject metadata{{"model", "m"}, {"reasoningEffort", "r"}, {"promptPolicyVersion", "p"},
                               {"finishReason", "stop"}, {"requestedServiceTier", "auto"}, {"cacheStatus", "miss"},
                               {"retryCount", 0}};
    return QJsonDocument(QJsonObject{{"text", QString::fromUtf8(text)}, {"metadata", metadata}}).toJson();
}
} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of a
// data-driven one. The members are pointers so that init() can replace them and cleanup() can
// release some of them in a chosen order.
class tst_EnhancementService : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Backed by a file inside dir, so the directory has to exist before this is built and has to
    // outlive it.
    std::unique_ptr<AppDefaults> defaults;
    std::unique_ptr<StandInAiService> stand;
    std::unique_ptr<QNetworkAccessManager> session;
    // Moves only when a test advances it, which lets tests compare activity times exactly instead
    // of within a tolerance.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<FakePipelineTrace> trace;
    // Handed to a service only by the tests that call setAuthorization(); in the others the
    // service has no token source at all.
    std::unique_ptr<FakeAccessTokenProvider> tokens;

    std::unique_ptr<EnhancementService> makeService(std::optional<QUrl> url = {})
    {
        EnhancementService::Options options;
        options.proxyUrl = url ? *url : stand->baseUrl();
        options.preferredLanguages = QStringList{"en-GB", "xx-YY"};
        // Reduces each identifier to the part before its first hyphen and keeps only three known
        // codes. The preferred languages above, "en-GB" and "xx-YY", become "en" and "xx", and
        // "xx" is dropped, which leaves "en" as the default selection.
        options.supportedLanguageCodes = [](const QStringList &ids) {
            QSet<QString> codes;
            for (const QString &id : ids) {
                const QString code = id.section(QLatin1Char('-'), 0, 0);
                if (code == QLatin1String("en") || code == QLatin1String("es") || code == QLatin1String("fr"))
                    codes.insert(code);
            }
            return codes;
        };
        return std::make_unique<EnhancementService>(*defaults, *clock, *trace, *session, options);
    }

    // Runs one enhancement to its end and returns its result. The transcript is fixed at 11
    // characters, a number that preparationLine() relies on, and each run gets a fresh identifier.
    RunResult enhance(EnhancementService &service, const QList<EnhancementTermHint> &hints = {},
                      std::optional<EnhancementDestination> destination = {},
                      std::optional<vocabulary::EnhancementVocabulary> vocabulary = {})
    {
        return awaitTask(service.enhance(QStringLiteral("hello there"), vocabulary, destination, hints, QUuid::createUuid()));
    }

    // Reads the contract version out of each POST in the order the server lists them, so a
    // fallback shows up as a sequence such as v6, v5, v4. The HEAD requests of a prewarm are left
    // out because they carry no contract.
    QStringList sentVersions() const
    {
        QStringList versions;
        for (const StandInRequest &r : stand->requests("POST", QStringLiteral("/")))
            versions.append(r.json().value("requestVersion").toString());
        return versions;
    }

private Q_SLOTS:
    // The order matters: the directory comes before the settings file placed in it, and the server
    // must be listening before makeService() asks for its address.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        defaults = std::make_unique<AppDefaults>(dir->filePath("test.conf"), QStringLiteral("test"));
        stand = std::make_unique<StandInAiService>();
        QVERIFY(stand->start());
        session = std::make_unique<QNetworkAccessManager>();
        // Requests must go straight to the loopback server; a proxy set up on the machine could
        // otherwise receive them and make the results depend on the environment.
        session->setProxy(QNetworkProxy::NoProxy);
        clock = std::make_unique<ManualClock>();
        trace = std::make_unique<FakePipelineTrace>();
        tokens = std::make_unique<FakeAccessTokenProvider>();
    }
    void cleanup()
    {
        // The client side goes before the server it talks to. The settings go here too, so that
        // when the next init() replaces dir and thereby deletes the old directory, no settings
        // object is still using a file in it.
        session.reset();
        stand.reset();
        defaults.reset();
    }

    // --- settings ------------------------------------------------------------------------------

    void freshInstallation()
    {
        auto service = makeService();
        QVERIFY(service->isEnabled());
        QVERIFY(!service->instantDictationEnabled());
        QCOMPARE(service->writingStyle(), WritingStyle::Casual);
        // Nothing is stored yet, so the selection is derived from the preferred languages that
        // makeService() passes in.
        QCOMPARE(service->selectedLanguages(), QSet<QString>{"en"});
        QVERIFY(service->isAvailable());
    }

    void switchesAndLanguagesAreStored()
    {
        {
            // The inner block ends this service's life before the second one is built, so the
            // values read back further down can only have come from the stored settings.
            auto service = makeService();
            QSignalSpy enabled(service.get(), &EnhancementService::enabledChanged);
            service->setEnabled(false);
            // Setting the value it already has must not emit the signal again, hence a count of
            // one after two calls.
            service->setEnabled(false);
            QCOMPARE(enabled.size(), 1);
            QVERIFY(!service->isAvailable());
            service->setInstantDictationEnabled(true);
            // "de" is not among the codes supportedLanguageCodes accepts, yet it is kept: that
            // filter shapes the default selection, not an explicit choice. The set has no order of
            // its own, so the codes are sorted before storing, which keeps the stored bytes
            // stable.
            service->setSelectedLanguages({"fr", "de"});
            QCOMPARE(defaults->dataValue(EnhancementService::selectedLanguagesKey), QByteArray(R"(["de","fr"])"));
        }
        auto reloaded = makeService();
        QVERIFY(!reloaded->isEnabled());
        QVERIFY(reloaded->instantDictationEnabled());
        QCOMPARE(reloaded->selectedLanguages(), (QSet<QString>{"de", "fr"}));
    }

    void undecodableLanguagesGiveEmptySet()
    {
        // Valid JSON but an object where an array is expected. The result is the empty set and not
        // the default "en", and reading must leave the stored bytes as they were.
        defaults->setValue(EnhancementService::selectedLanguagesKey, QByteArray(R"({"en":true})"));
        QVERIFY(makeService()->selectedLanguages().isEmpty());
        QCOMPARE(defaults->dataValue(EnhancementService::selectedLanguagesKey), QByteArray(R"({"en":true})"));
    }

    void writingStyle_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<WritingStyle>("style");
        QTest::newRow("formal") << "formal" << WritingStyle::Formal;
        QTest::newRow("veryCasual") << "veryCasual" << WritingStyle::VeryCasual;
        // The stored spelling is "veryCasual"; the underscore spelling is not accepted from
        // settings and falls back to Casual, as does a known name in the wrong case.
        QTest::newRow("wire form") << "very_casual" << WritingStyle::Casual;
        QTest::newRow("capital F") << "Formal" << WritingStyle::Casual;
    }
    void writingStyle()
    {
        QFETCH(QString, stored);
        defaults->setValue(EnhancementService::styleKey, stored);
        QTEST(makeService()->writingStyle(), "style");
    }

    void safetyIdentifier()
    {
        // The hash is taken over the text exactly as stored. Lowering the case of an identifier
        // that is already there would change its hash, and with it the identity the service sees
        // for this installation.
        const QString upper = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        defaults->setValue(EnhancementService::safetyIdentifierKey, upper);
        const QString expected = QString::fromLatin1(QCryptographicHash::hash(upper.toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(EnhancementService::safetyIdentifier(*defaults), expected);

        // An unusable value is replaced by a new lower-case UUID that is written back. Storing it
        // is what makes the second call return the same hash as the first; without that, each call
        // would produce another identity.
        defaults->setValue(EnhancementService::safetyIdentifierKey, QStringLiteral("not a uuid"));
        const QString first = EnhancementService::safetyIdentifier(*defaults);
        const QString stored = defaults->stringValue(EnhancementService::safetyIdentifierKey);
        QVERIFY(!QUuid::fromString(stored).isNull());
        QCOMPARE(stored, stored.toLower());
        // SHA-256 gives 32 bytes, which are 64 hexadecimal digits.
        QCOMPARE(first.size(), 64);
        QCOMPARE(EnhancementService::safetyIdentifier(*defaults), first);
    }

    // Only the 36-character hyphenated form is an identifier worth keeping: a braced form or one
    // with text after it is something else and is replaced; the all-zero identifier is one.
    void storedIdentifierKeptOnlyInItsOwnForm_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("lower case") << QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f") << true;
        QTest::newRow("all zero") << QStringLiteral("00000000-0000-0000-0000-000000000000") << true;
        QTest::newRow("braced") << QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}") << false;
        QTest::newRow("text after it") << QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f-old") << false;
        // Here the first 36 characters are a well-formed identifier and two digits follow, 38 in
        // all, so a check that looked only at the start of the text would wrongly keep it.
        QTest::newRow("digits after it") << QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f00") << false;
        QTest::newRow("no hyphens") << QStringLiteral("e621e1f8c36c495a93fc0c247a3e6e5f") << false;
        QTest::newRow("space before it") << QStringLiteral(" e621e1f8-c36c-495a-93fc-0c247a3e6e5f") << false;
    }
    void storedIdentifierKeptOnlyInItsOwnForm()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        defaults->setValue(EnhancementService::safetyIdentifierKey, stored);
        const QString hashed = EnhancementService::safetyIdentifier(*defaults);
        const QString now = defaults->stringValue(EnhancementService::safetyIdentifierKey);
        // Both outcomes go through one comparison: a kept value is unchanged in the settings, a
        // replaced one differs from what was put there.
        QCOMPARE(now == stored, kept);
        if (!kept) {
            // A replacement is written in the accepted form itself, 32 digits and 4 hyphens
            // without braces; otherwise the next call would replace it again.
            QCOMPARE(now.size(), 36);
            QCOMPARE(now, now.toLower());
        }
        // Whichever value ends up in the settings is the one that was hashed, so the returned hash
        // can be reproduced from the store.
        QCOMPARE(hashed, QString::fromLatin1(QCryptographicHash::hash(now.toUtf8(), QCryptographicHash::Sha256).toHex()));
    }

    void proxyUrl_data()
    {
        // An empty expected URL stands for "no address": proxyUrl() turns a missing result into an
        // empty string before comparing.
        QTest::addColumn<QString>("compiled");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<bool>("testHost");
        QTest::addColumn<QString>("url");
        QTest::newRow("https") << "https://proxy.example/v1" << QByteArray() << false << "https://proxy.example/v1";
        QTest::newRow("empty") << "" << QByteArray() << false << QString();
        // A build setting that was never substituted arrives as its literal placeholder and has to
        // count as not configured, not as an odd address.
        QTest::newRow("unexpanded setting") << "$(ENHANCEMENT_PROXY_URL)" << QByteArray() << false << QString();
        QTest::newRow("plain http off the machine") << "http://proxy.example/" << QByteArray() << false << QString();
        QTest::newRow("user information") << "https://user:pw@proxy.example/" << QByteArray() << false << QString();
        // Plain http is refused for another host but accepted for the loopback address, and the
        // environment value wins even though the compiled one is usable.
        QTest::newRow("environment overrides") << "https://proxy.example/" << QByteArray("http://127.0.0.1:8080/") << false
                                               << "http://127.0.0.1:8080/";
        QTest::newRow("loopback name") << "" << QByteArray("http://localhost:9/") << false << "http://localhost:9/";
        // The compiled address would be accepted on its own, as in the first row; the test-host
        // flag alone suppresses it, which keeps a test run from reaching the real proxy.
        QTest::newRow("test-runner host") << "https://proxy.example/" << QByteArray() << true << QString();
    }
    void proxyUrl()
    {
        QFETCH(QString, compiled);
        QFETCH(QByteArray, environment);
        QFETCH(bool, testHost);
        const auto url = EnhancementProxyUrl::resolve(compiled, environment, testHost);
        QTEST(url ? url->toString() : QString(), "url");
    }

    // The recording start takes its time as an argument. The start at 130 is 30 seconds after the
    // one at 100 and sends nothing; the start at 146 is 46 seconds after it and probes again.
    // Since 146 is only 16 seconds after 130, a skipped start does not extend the window.
    void prewarmWindow()
    {
        auto service = makeService();
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(100));
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(130));
        QTRY_COMPARE(stand->requests("HEAD", QStringLiteral("/health")).size(), 1);
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(146));
        QTRY_COMPARE(stand->requests("HEAD", QStringLiteral("/health")).size(), 2);
        // Both probes have to be finished before the clock moves, or a late completion could mix
        // with the activity recorded by the enhancement below.
        QTRY_COMPARE(trace->recordsOf(tracephase::enhancementTransportCompleted).size(), 2);

        // A completed enhancement counts as recent activity.
        clock->advance(std::chrono::seconds(500));
        // The run leaves its activity time at the clock's present value, so the next start is
        // placed relative to clock->now(). Ten seconds later lies inside the window and the number
        // of probes stays at two.
        QVERIFY(enhance(*service).ok());
        service->recordingStarted(QUuid::createUuid(), clock->now() + std::chrono::seconds(10));
        // The absence of a request cannot be waited for, so the event loop gets a short time in
        // which an unwanted probe would turn up.
        QTest::qWait(20);
        QCOMPARE(stand->requests("HEAD", QStringLiteral("/health")).size(), 2);
    }

    // The service this application runs is started when a recording starts, within the same
    // window, rather than by the enhancement inside its deadline.
    void recordingStartStartsTheLocalService()
    {
        // Counts how often it is asked to resolve. It is declared before the service because
        // setTarget() takes a plain pointer: locals are destroyed in reverse order, so the target
        // outlives its user.
        struct Local final : AiServiceTarget {
            int resolves = 0;
            QCoro::Task<Result<Resolved>> resolve() override
            {
                ++resolves;
                co_return Resolved{QUrl(QStringLiteral("http://127.0.0.1:9/")), std::nullopt, nullptr};
            }
            QCoro::Task<std::optional<QString>> refreshedAuthorization() override { co_return std::nullopt; }
        } local;
        auto service = makeService();
        service->setTarget(&local);
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(100));
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(130));
        // The count can be read without waiting, because a QCoro task runs up to its first
        // suspension as soon as it is called.
        QCOMPARE(local.resolves, 1);
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(146));
        QCOMPARE(local.resolves, 2);
        service->setEnabled(false);
        // At 300 the last resolve is 154 seconds back, far outside the window, so only the switch
        // being off explains the unchanged count.
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(300));
        QCOMPARE(local.resolves, 2);
    }

    void prewarmNeedsEnhancementOn()
    {
        auto service = makeService();
        service->setEnabled(false);
        service->recordingStarted(QUuid::createUuid(), std::chrono::seconds(1));
        // The activity time must stay unset as well. If a suppressed prewarm were recorded as
        // contact, it would hold back the first real one after enhancement is switched on.
        QCOMPARE(service->lastWorkerConnectionActivity(), std::nullopt);
        QTest::qWait(20);
        QVERIFY(stand->requests().isEmpty());
    }

    // --- the run -------------------------------------------------------------------------------

    void notConfigured()
    {
        // Plain http to another host is not accepted as a proxy address, so this service behaves
        // as if it had been given none.
        auto service = makeService(QUrl(QStringLiteral("http://proxy.example/")));
        QVERIFY(!service->isAvailable());
        const auto result = enhance(*service);
        QCOMPARE(result.error(), EnhancementError::proxyNotConfigured());
        QCOMPARE(result.error().userMessage(), QStringLiteral("AI Enhancement is not available."));
        // The run ends before it is prepared: not even the preparation line that a normal run
        // writes is traced.
        QVERIFY(trace->details.isEmpty());
    }

    // Without a configured address the log says where enhancement goes: nowhere, or to the AI
    // service this application runs, which the composition root hands over after construction.
    void unconfiguredAddressIsLoggedAsItIs_data()
    {
        QTest::addColumn<bool>("ownService");
        QTest::addColumn<QString>("line");
        QTest::newRow("no service") << false << QStringLiteral("Enhancement proxy not configured — enhancement unavailable");
        QTest::newRow("the application's own service")
            << true << QStringLiteral("Enhancement proxy not configured — enhancement through the AI service this application runs");
    }
    void unconfiguredAddressIsLoggedAsItIs()
    {
        QFETCH(bool, ownService);
        QFETCH(QString, line);
        struct Local final : AiServiceTarget {
            // Resolving would fail here, but that does not matter: having a target is enough to
            // choose the wording.
            QCoro::Task<Result<Resolved>> resolve() override { co_return Error{QStringLiteral("x"), QStringLiteral("x"), {}}; }
            QCoro::Task<std::optional<QString>> refreshedAuthorization() override { co_return std::nullopt; }
        } local;
        // This is the actual assertion. Qt Test fails the test when an announced message does not
        // arrive, so both the text and the info level are checked. It has to be registered before
        // the message is logged.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(line));
        auto service = makeService(QUrl(QStringLiteral("http://proxy.example/")));
        if (ownService)
            service->setTarget(&local);
        // The line is written from an event posted to the service, not during construction, which
        // gives setTarget() the chance to be called first. Delivering the event by hand makes the
        // message appear before the test ends.
        QCoreApplication::sendPostedEvents(service.get());
    }

    void successfulRun()
    {
        defaults->setValue(EnhancementService::styleKey, QStringLiteral("formal"));
        // The white space around the text is there to be removed: the run must return "Hello
        // there." without the leading space and the newline.
        stand->enhancement().rewrite = [](const QString &) { return QStringLiteral(" Hello there.\n"); };
        auto service = makeService();
        // Given as es, en and expected in the request as en, es, since the codes are sorted on
        // their way out of an unordered set.
        service->setSelectedLanguages({"es", "en"});
        EnhancementDestination destination{"email", true, {}, QStringLiteral("Dear Ann,"), {}, {}};
        vocabulary::EnhancementVocabulary vocabulary;
        vocabulary.terms = {"Quillhaven"};
        // The counts describe the list before it was cut: five terms known, one included. The
        // telemetry must report these figures and not the length of the terms it was given.
        vocabulary.totalTerms = 5;
        vocabulary.includedTerms = 1;
        vocabulary.truncatedByEntryCount = true;
        const auto result = enhance(*service, {}, destination, vocabulary);
        QVERIFY(result.ok());
        QCOMPARE(result->text, QStringLiteral("Hello there."));
        QVERIFY(result->sentNearbyText);
        QCOMPARE(result->telemetry.model, QStringLiteral("stand-in-model"));
        QCOMPARE(result->telemetry.workerVersion, QStringLiteral("1.2.3"));
        QCOMPARE(result->telemetry.vocabularyTermsTotal, 5);
        QVERIFY(result->telemetry.vocabularyWasTruncated);
        QCOMPARE(trace->metrics.size(), 1);
        QVERIFY(service->lastWorkerConnectionActivity().has_value());

        // No recording start came before this run, so the first recorded request is the
        // enhancement itself and not a HEAD probe.
        const QJsonObject body = stand->requests().first().json();
        QCOMPARE(body.value("languageHints").toArray(), QJsonArray({"en", "es"}));
        QCOMPARE(body.value("style").toString(), QStringLiteral("formal"));
        QCOMPARE(body.value("vocabulary").toArray(), QJsonArray({"Quillhaven"}));
        QCOMPARE(body.value("safetyIdentifier").toString(), EnhancementService::safetyIdentifier(*defaults));
    }

    void preparationLine()
    {
        auto service = makeService();
        const QList<EnhancementTermHint> hints{{"cooper netties", "Kubernetes"}, {"jason", "JSON"}};
        EnhancementDestination destination{"chat", false, {}, {}, {}, {}};
        QVERIFY(enhance(*service, hints, destination).ok());
        // Each figure follows from the input: "hello there" has 11 characters, the default
        // selection is the single code "en", there are two hints, and hints are what raise the
        // contract from v5 to v6. The line holds counts and flags but none of the dictated text.
        QCOMPARE(trace->detailsOf("enhancement_prepare"),
                 QStringList{"contract=v6 transcriptChars=11 languageHints=1 vocabularyTerms=0 destination=chat "
                             "contextSent=false termHints=2"});
    }

    void contractFallback_data()
    {
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<bool>("withHints");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<EnhancementContract>("remembered");
        // The server takes only v4, so v6 and then v5 are refused, and the third request succeeds.
        QTest::newRow("v6 with hints steps down twice") << QStringList{"v4"} << true << QStringList{"v6", "v5", "v4"} << true << EnhancementContract::V4;
        QTest::newRow("v6 with hints to v5") << QStringList{"v5"} << true << QStringList{"v6", "v5"} << true << EnhancementContract::V5;
        // Without hints the first request is already v5, so a single step reaches v4.
        QTest::newRow("v6 without hints goes straight to v4") << QStringList{"v4"} << false << QStringList{"v5", "v4"} << true << EnhancementContract::V4;
        // There is nothing below v4, so its refusal becomes the result of the run. The lowered
        // contract is remembered even though the run failed.
        QTest::newRow("refused at v4") << QStringList{} << true << QStringList{"v6", "v5", "v4"} << false << EnhancementContract::V4;
    }
    void contractFallback()
    {
        QFETCH(QStringList, accepted);
        QFETCH(bool, withHints);
        QFETCH(bool, succeeds);
        stand->enhancement().acceptedContracts = accepted;
        auto service = makeService();
        const QList<EnhancementTermHint> hints =
            withHints ? QList<EnhancementTermHint>{{"cooper netties", "Kubernetes"}} : QList<EnhancementTermHint>{};
        const auto result = enhance(*service, hints);
        QTEST(sentVersions(), "sent");
        QCOMPARE(result.ok(), succeeds);
        if (!succeeds) {
            QCOMPARE(result.error().kind(), EnhancementError::Kind::HttpError);
            QCOMPARE(result.error().httpStatus(), 400);
        }
        QTEST(service->contract(), "remembered");

        // Later runs start at the lowered contract.
        stand->clearRequests();
        (void)enhance(*service, hints);
        // Only the first version is compared, because the second run may be refused again in the
        // last row. With the server accepting v5, for example, a run with hints now opens with v5
        // where the first run opened with v6.
        QCOMPARE(sentVersions().first(), contractRawValue(service->contract()));
    }

    // The server demands "Bearer fresh" while the first request carries "Bearer stale", so the
    // first answer is a refusal in each row. The rows differ in what the token source then offers
    // and in the status of that refusal.
    void tokenRetry_data()
    {
        QTest::addColumn<QString>("refreshed"); // empty: the source has none
        QTest::addColumn<int>("status");        // of the refusal that names the token
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("fresh token") << "Bearer fresh" << 401 << 2 << true << 1;
        // One renewal per run: when the second token is refused too, the run ends with that 401
        // instead of asking again, which would loop for as long as the server refused.
        QTest::newRow("refreshed token refused too") << "Bearer other" << 401 << 2 << false << 1;
        // The source is asked once and has nothing to give, so the request is not repeated with
        // the token that was just refused.
        QTest::newRow("no refreshed token") << "" << 401 << 1 << false << 1;
        // Only a 401 asks for a new token: the same code under another status is an error answer.
        QTest::newRow("token code under 403") << "Bearer fresh" << 403 << 1 << false << 0;
        QTest::newRow("token code under 400") << "Bearer fresh" << 400 << 1 << false << 0;
    }
    void tokenRetry()
    {
        QFETCH(QString, refreshed);
        QFETCH(int, status);
        stand->enhancement().requiredAuthorization = QByteArray("Bearer fresh");
        stand->enhancement().expiredTokenStatus = status;
        tokens->current = QStringLiteral("Bearer stale");
        if (!refreshed.isEmpty())
            tokens->refreshed = refreshed;
        auto service = makeService();
        service->setAuthorization(tokens.get());
        const auto result = enhance(*service);
        QTEST(int(stand->requests("POST", QStringLiteral("/")).size()), "requests");
        QTEST(result.ok(), "succeeds");
        QTEST(tokens->refreshedCalls, "refreshes");
        if (!result.ok())
            QCOMPARE(result.error().httpStatus(), status);
    }

    // The service this application runs: its address and token at every run; one that cannot
    // start is a service that cannot be reached, with nothing sent.
    void localTarget()
    {
        // Resolves to whatever url holds at the moment of the call, which lets one service first
        // meet a target that cannot start and later one that can.
        struct Local final : AiServiceTarget {
            std::optional<QUrl> url;
            QCoro::Task<Result<Resolved>> resolve() override
            {
                if (!url)
                    co_return Error{QStringLiteral("ai_service_start"), QStringLiteral("The AI service did not start."), {}};
                co_return Resolved{*url, QStringLiteral("Bearer local"), nullptr};
            }
            QCoro::Task<std::optional<QString>> refreshedAuthorization() override { co_return std::nullopt; }
        } local;
        auto service = makeService(QUrl(QStringLiteral("http://proxy.example/")));
        service->setAuthorization(tokens.get());
        service->setTarget(&local);
        QCOMPARE(service->serviceTarget(), static_cast<AiServiceTarget *>(&local));

        const auto failed = enhance(*service);
        QCOMPARE(failed.error().kind(), EnhancementError::Kind::NetworkError);
        QCOMPARE(failed.error().network().kind, NetworkFailure::Kind::Other);
        QCOMPARE(failed.error().errorDescription(), QStringLiteral("Network error: The AI service did not start."));
        QVERIFY(stand->requests().isEmpty());

        // The same service is used again: a failed start is not remembered, and the address is
        // asked for anew on the next run.
        local.url = stand->baseUrl();
        QVERIFY(enhance(*service).ok());
        // A token source is set as well, but the authorization that came with the resolved address
        // is the one sent.
        QCOMPARE(stand->requests("POST", QStringLiteral("/")).first().header("Authorization"), QByteArray("Bearer local"));
    }

    // The service this application runs ended under the request, or had ended under it twice
    // before and refuses it: the enhancement says the service stopped, not that a connection
    // failed.
    void aServiceThatStoppedUnderTheRequestSaysSo()
    {
        // Covers two ways to the same outcome. With refuse off, the request goes to a dead port
        // and lost() turns the connection failure into a stopped service. With refuse on,
        // resolveRequest() returns the error code that means the same, and no address is handed
        // out.
        struct Stopping final : AiServiceTarget {
            QUrl url;
            bool refuse = false;
            QCoro::Task<Result<Resolved>> resolve() override { co_return Resolved{url, QStringLiteral("Bearer local"), nullptr}; }
            QCoro::Task<Result<Resolved>> resolveRequest(QByteArray) override
            {
                if (refuse)
                    co_return Error{QLatin1String(kRequestStoppedTheService), QStringLiteral("Stopped twice under it."), {}};
                co_return Resolved{url, QStringLiteral("Bearer local"), nullptr};
            }
            QCoro::Task<std::optional<AiServiceFailure>> lost(Resolved) override { co_return serviceStopped(); }
            QCoro::Task<std::optional<QString>> refreshedAuthorization() override { co_return std::nullopt; }
        } stopping;
        // A port nothing listens on: the connection fails at once.
        stopping.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        auto service = makeService(QUrl(QStringLiteral("http://proxy.example/")));
        service->setAuthorization(tokens.get());
        service->setTarget(&stopping);
        const QString said = QStringLiteral("AI Enhancement was skipped: the AI service stopped while it worked on the text. The raw "
                                            "transcript was preserved.");
        for (const bool refuse : {false, true}) {
            stopping.refuse = refuse;
            const auto failed = enhance(*service);
            QVERIFY(!failed.ok());
            QCOMPARE(failed.error().kind(), EnhancementError::Kind::NetworkError);
            // The outer kind is still NetworkError, as in localTarget(); this inner kind is what
            // separates a stopped service from one that did not start and selects the message
            // shown to the user.
            QCOMPARE(failed.error().network().kind, NetworkFailure::Kind::ServiceStopped);
            QCOMPARE(failed.error().userMessage(), said);
        }
    }

    // With no token source the request goes out without an Authorization header, and a refusal has
    // nothing to be retried with, so it ends the run as an ordinary HTTP error after one request.
    void invalidTokenWithoutSourceIsNotRetried()
    {
        stand->enhancement().requiredAuthorization = QByteArray("Bearer fresh");
        stand->enhancement().expiredTokenCode = QStringLiteral("invalid_token");
        auto service = makeService();
        const auto result = enhance(*service);
        QCOMPARE(stand->requests().size(), 1);
        QVERIFY(!stand->requests().first().hasHeader("Authorization"));
        QCOMPARE(result.error().httpStatus(), 401);
        QCOMPARE(result.error().userMessage(), QStringLiteral("AI Enhancement encountered an error. Try again."));
    }

    // A fallback's answer is never answered with a new token: its refusal of the token ends the
    // run after two requests.
    void aFallbackAnswerRefusingTheTokenEndsTheRun()
    {
        // Queued replies are used up in order: the first answers the v5 request and causes the
        // step down, the second answers the v4 request that follows.
        stand->enqueue("POST", QStringLiteral("/"), StandInReply::errorCode(400, QStringLiteral("unsupported_contract")));
        stand->enqueue("POST", QStringLiteral("/"), StandInReply::errorCode(401, QStringLiteral("token_expired")));
        // A fresh token is available, so the zero refreshes checked below come from the rule and
        // not from an empty source.
        tokens->current = QStringLiteral("Bearer stale");
        tokens->refreshed = QStringLiteral("Bearer fresh");
        auto service = makeService();
        service->setAuthorization(tokens.get());
        const auto result = enhance(*service);
        QCOMPARE(sentVersions(), (QStringList{"v5", "v4"}));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), EnhancementError::Kind::HttpError);
        QCOMPARE(result.error().httpStatus(), 401);
        QCOMPARE(tokens->refreshedCalls, 0);
        QCOMPARE(service->contract(), EnhancementContract::V4);
    }

    // The service was reached when the first answer came, whatever its status: not later, after
    // a resend with a new token, and also when that resend gets no answer. An exchange without
    // any answer reached nothing.
    void theServiceIsReachedAtItsFirstAnswer_data()
    {
        QTest::addColumn<QList<StandInReply>>("replies");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("reached");
        const StandInReply expired = StandInReply::errorCode(401, QStringLiteral("token_expired"));
        // The network layer sends a request again, once, on a connection that closed unanswered.
        const StandInReply dropped = StandInReply::dropConnection();
        // Only the refusal is queued. The resend gets the server's normal answer, which makes two
        // requests.
        QTest::newRow("refused token, resend answered") << QList<StandInReply>{expired} << 2 << true;
        // One refused request, then a resend that is dropped and repeated by the network layer and
        // dropped again: three in all. The refusal still counts as having reached the service.
        QTest::newRow("refused token, resend unanswered") << QList<StandInReply>{expired, dropped, dropped} << 3 << true;
        QTest::newRow("error answer") << QList<StandInReply>{StandInReply::errorCode(503, QStringLiteral("busy"))} << 1 << true;
        QTest::newRow("no answer") << QList<StandInReply>{dropped, dropped} << 2 << false;
    }
    void theServiceIsReachedAtItsFirstAnswer()
    {
        QFETCH(QList<StandInReply>, replies);
        for (const StandInReply &reply : replies)
            stand->enqueue("POST", QStringLiteral("/"), reply);
        tokens->current = QStringLiteral("Bearer stale");
        tokens->refreshed = QStringLiteral("Bearer fresh");
        // Moves the clock ten seconds between the first answer and the resend. A service that
        // noted the time at the resend would be ten seconds late, and the comparison at the end
        // would fail.
        tokens->whileRefreshing = [this] { clock->advance(std::chrono::seconds(10)); };
        auto service = makeService();
        service->setAuthorization(tokens.get());
        // Read before the run, yet equal to the time of the first answer, because the manual clock
        // stands still until the token is refreshed.
        const Duration firstAnswer = clock->now();
        (void)enhance(*service);
        QTEST(int(stand->requests("POST", QStringLiteral("/")).size()), "requests");
        QFETCH(bool, reached);
        QCOMPARE(service->lastWorkerConnectionActivity(), reached ? std::optional<Duration>(firstAnswer) : std::nullopt);
    }

    // A successful answer can ask for a new token through a header. The run does not wait for that
    // refresh, so the test has to poll for it after the result is in.
    void backgroundRefreshOnWorkerHint()
    {
        stand->enhancement().extraHeaders = {{"X-Quill-Token", "refresh"}};
        auto service = makeService();
        service->setAuthorization(tokens.get());
        QVERIFY(enhance(*service).ok());
        QTRY_COMPARE(tokens->refreshReasons, QStringList{"worker_hint"});
    }

    void failedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("busy") << 429 << QByteArray("slow down") << int(EnhancementError::Kind::HttpError)
                              << "AI Enhancement is temporarily busy. Please wait a moment and try again.";
        QTest::newRow("unavailable") << 503 << QByteArray() << int(EnhancementError::Kind::HttpError)
                                     << "The AI Enhancement service is temporarily unavailable. Try again later.";
        QTest::newRow("teapot") << 418 << QByteArray("x") << int(EnhancementError::Kind::HttpError)
                                << "AI Enhancement encountered an error. Try again.";
        // The error code in the body outweighs the status: a 502 carrying this code is reported as
        // an invalid response and not as an HTTP error.
        QTest::newRow("provider output") << 502 << QByteArray(R"({"error":{"code":"invalid_provider_output"}})")
                                         << int(EnhancementError::Kind::InvalidResponse)
                                         << "AI Enhancement received an unexpected response. Try again.";
        // The text is trimmed before it is judged, so white space alone is as empty as the empty
        // string in the next row.
        QTest::newRow("white space only") << 200 << answerWithText(" \n\t ") << int(EnhancementError::Kind::EmptyResponse)
                                          << "AI Enhancement returned no result. Try again.";
        QTest::newRow("empty text") << 200 << answerWithText("") << int(EnhancementError::Kind::EmptyResponse)
                                    << "AI Enhancement returned no result. Try again.";
        // Whatever service answered, a clean-up that throws the dictation away is not pasted.
        QTest::newRow("a lone mark") << 200 << answerWithText(":") << int(EnhancementError::Kind::InvalidResponse)
                                     << "AI Enhancement received an unexpected response. Try again.";
        QTest::newRow("a refusal") << 200 << answerWithText("I'm sorry, but I can't help with that.")
                                   << int(EnhancementError::Kind::InvalidResponse)
                                   << "AI Enhancement received an unexpected response. Try again.";
        QTest::newRow("malformed") << 200 << QByteArray("{") << int(EnhancementError::Kind::InvalidResponse)
                                   << "AI Enhancement received an unexpected response. Try again.";
        // The body would pass under a 200, so the row shows that no other success status is read
        // as an answer.
        QTest::newRow("201 is an error answer") << 201 << answerWithText("fine") << int(EnhancementError::Kind::HttpError)
                                                << "AI Enhancement encountered an error. Try again.";
    }
    void failedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The queued reply replaces what the server would have composed itself, so the exact
        // status and bytes of the row reach the service.
        stand->enqueue("POST", QStringLiteral("/"), StandInReply::raw(status, body));
        auto service = makeService();
        const auto result = enhance(*service);
        QVERIFY(!result.ok());
        QTEST(int(result.error().kind()), "kind");
        QTEST(result.error().userMessage(), "message");
        if (result.error().kind() == EnhancementError::Kind::HttpError)
            QCOMPARE(result.error().httpStatus(), status);
        // Metrics are recorded for a run that yields text; successfulRun() expects one entry, a
        // failed answer none.
        QVERIFY(trace->metrics.isEmpty());
    }

    void errorBodyIsNotLoggedInTheClear()
    {
        // The marker stands at the very start of the body, where a description that quoted merely
        // a shortened beginning would still reveal it.
        const QString body = QStringLiteral("secret transcript echoed ") + QString(1000, QLatin1Char('x'));
        const EnhancementError error = EnhancementError::httpError(500, body);
        QVERIFY(error.errorDescription().startsWith(QStringLiteral("API error (500): ")));
        QVERIFY(!error.errorDescription().contains(QLatin1String("secret transcript")));
        QCOMPARE(error.errorBody(), body); // the caller still has the whole body
    }
};

// Supplies a main() with a core application only. Its event loop is needed for the network
// requests and the waiting macros, while no display is required. The generated moc source is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_EnhancementService)
#include "tst_EnhancementService.moc"
