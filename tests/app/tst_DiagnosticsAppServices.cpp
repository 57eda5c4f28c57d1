// The diagnostics as the service root wires them, with tracing switched on in the environment:
// an enhancement answered by the stand-in AI service leaves its transport and response records
// in the timing diagnostics the settings export, beside the dictation's own; the history's write
// of a run's transcript is traced under that run; the settings' reads of the input permissions
// are marked for the performance tools.
#include "ai/EnhancementService.h"
#include "ai/TokenStore.h"
#include "app/AppServices.h"
#include "app/SettingsWiring.h"
#include "ui/main/settings/SettingsPermissions.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "dictation/recovery/PipelineTrace.h"
#include "dictation/recovery/PipelineTraceDiagnostics.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include "aiservice/StandInAiService.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

// Stands in for a signed-in account. The three calls complete without suspending, and nothing is
// stored: a read still gives the token after a write or a clear.
class SignedInStore final : public TokenStore {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(QStringLiteral("token")); }
    QCoro::Task<bool> write(QString) override { co_return true; }
    QCoro::Task<bool> clear() override { co_return true; }
};

} // namespace

class tst_DiagnosticsAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Members are destroyed in reverse order, so the services go before the defaults and the clock
    // they were handed by reference and by pointer.
    StandInAiService m_ai;
    ManualClock m_clock;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    // The record store is shared by the whole process, so it may hold records of other runs;
    // filtering by the run's id lets a test see its own only. The phases keep the order in which
    // the store lists them.
    static QStringList phasesOf(const QUuid &run)
    {
        QStringList phases;
        for (const PipelineTraceRecord &record : PipelineTraceDiagnosticRecordStore::shared().records()) {
            if (record.operationID == run)
                phases.append(rawValue(record.phase));
        }
        return phases;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started first, because its base URL goes into the environment below.
        QVERIFY(m_ai.start());
        qputenv("QUILLHAVEN_PIPELINE_TRACE", "1");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", m_ai.baseUrl().toString().toUtf8());
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.makeTokenStore = [] { return std::make_unique<SignedInStore>(); };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(PipelineTrace::isActive());
    }

    void cleanupTestCase()
    {
        // The services were built on a reference to the defaults, so they are dropped first.
        m_services.reset();
        m_defaults.reset();
    }

    // The enhancement client's records reach the same trace as the rest of the run.
    void enhancementTimingsReachTheDiagnostics()
    {
        const QUuid run = QUuid::createUuid();
        EnhancementService *enhancement = m_services->enhancementService();
        // Stays empty until the coroutine has assigned it, which is why the check below tests it
        // before asking for ok().
        std::optional<Result<EnhancementRunResult, EnhancementError>> result;
        // The captures live in the lambda object, not in the coroutine's frame. The temporary
        // lasts until the end of this full expression, and waitFor returns only once the task is
        // done, so the references stay valid throughout.
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            auto enhancing = enhancement->enhance(QStringLiteral("hello there"), std::nullopt, std::nullopt, {}, run);
            result = co_await std::move(enhancing);
        }());
        QVERIFY(result && result->ok());
        QCOMPARE((*result)->text, QStringLiteral("hello there"));
        const QStringList phases = phasesOf(run);
        QVERIFY2(phases.contains(QStringLiteral("enhancement_transport_completed")), qPrintable(phases.join(u' ')));
        QVERIFY2(phases.contains(QStringLiteral("enhancement_response_received")), qPrintable(phases.join(u' ')));
    }

    // The writer of "TranscriptHistory.json" records its start and end under the run it saves.
    void historyWriteIsTracedUnderItsRun()
    {
        TranscriptHistoryStore *history = m_services->historyStore();
        QVERIFY(history);
        HistoryTranscript transcript;
        transcript.id = QUuid::createUuid();
        transcript.rawText = QStringLiteral("traced words");
        transcript.capturedAt = QDateTime::currentDateTimeUtc();
        transcript.audioDuration = 1.5;
        // A different id from the transcript's own, so lines traced under the transcript's id
        // would not match the prefix below.
        const QUuid run = QUuid::createUuid();
        // The writer records from its own thread: the lines are gathered under a lock.
        static QMutex mutex;
        // Static because a message handler is a plain function pointer: the lambda can capture
        // nothing and reaches only static storage.
        static QStringList lines;
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.dictation.trace.debug=true"));
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
                // Takes messages of every category and passes none on, so the lines are narrowed
                // by prefix afterwards.
                const QMutexLocker lock(&mutex);
                lines.append(message);
            });
        bool written = false;
        QCoro::waitFor([&]() -> QCoro::Task<void> { written = co_await history->add(transcript, run); }());
        // Handler and filter are put back before the first check, since a failing QVERIFY returns
        // from the function at once.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(written);
        const QMutexLocker lock(&mutex);
        const QString prefix = QStringLiteral("run=%1 phase=history_persist detail=").arg(json::uuidText(run));
        // The prefix stops at "detail=", so it matches whatever detail follows, and both the start
        // and the end line count.
        const QStringList traced = lines.filter(prefix);
        QVERIFY2(traced.size() == 2, qPrintable(lines.join(u'\n')));
    }

    void settingsPermissionReadsAreMarked()
    {
        SettingsWiring settings(*m_services, nullptr, {});
        QVERIFY(settings.services().permissions);
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        // Expectations must be registered before the refresh: Qt Test fails the function if an
        // expected message never arrives. The pattern takes any number as id, such as id=7.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^begin name=\"Settings permissions\" id=\\d+$")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^end name=\"Settings permissions\" id=\\d+ durationMs=[0-9.]+$")));
        settings.services().permissions->refresh();
        // Reset only after the refresh, as both marks must be logged while the category is
        // enabled.
        QLoggingCategory::setFilterRules(QString());
    }
};

QTEST_MAIN(tst_DiagnosticsAppServices)
#include "tst_DiagnosticsAppServices.moc"
