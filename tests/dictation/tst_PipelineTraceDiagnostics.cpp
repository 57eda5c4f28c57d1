#include "dictation/recovery/PipelineTraceDiagnostics.h"
#include "dictation/recovery/PipelineTraceRecords.h"

#include "core/StoredJson.h"
#include "../meetings/SmallFilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PipelineTraceRecord sample(QMap<QString, QString> fields)
{
    PipelineTraceRecord record;
    record.recordedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);
    record.operationID = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    record.phase = PipelineTracePhase::AsrCompleted;
    record.appVersion = QStringLiteral("0.1.0");
    record.workerVersion = QStringLiteral("missing");
    record.workerCommit = QStringLiteral("missing");
    record.fields = std::move(fields);
    return record;
}

} // namespace

// Runs with QUILLHAVEN_PIPELINE_TRACE=1 in its environment (see CMakeLists.txt; set here too, before
// the trace first reads it, so the test also runs on its own).
class tst_PipelineTraceDiagnostics : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("QUILLHAVEN_PIPELINE_TRACE"))
            qputenv("QUILLHAVEN_PIPELINE_TRACE", "1");
        // The store's file goes to the application's folder.
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_data.path()));
    }

    void environmentSwitchesTracingOnAndEveryPhaseIsKept()
    {
        QVERIFY(PipelineTrace::isActive());
        auto &store = PipelineTraceDiagnosticRecordStore::shared();
        const qsizetype before = store.records().size();
        const QUuid run = QUuid::createUuid();
        const QList<PipelineTracePhase> phases{
            PipelineTracePhase::DictationOperationStarted, PipelineTracePhase::RecordingStopped,
            PipelineTracePhase::AsrStarted, PipelineTracePhase::AsrCompleted,
            PipelineTracePhase::EnhancementPolicySelected, PipelineTracePhase::EnhancementRequestSent,
            PipelineTracePhase::EnhancementTransportCompleted, PipelineTracePhase::EnhancementResponseReceived,
            PipelineTracePhase::FinalInsertStarted, PipelineTracePhase::FinalInsertCompleted,
            PipelineTracePhase::EnhancementFailedOrTimeout, PipelineTracePhase::LiveSessionCompleted,
            PipelineTracePhase::TranscriberCompleted};
        for (PipelineTracePhase phase : phases)
            PipelineTrace::record(phase, run, {{QStringLiteral("k"), QStringLiteral("v")}});
        PipelineTrace::detail(run, QStringLiteral("asr"), QStringLiteral("private words"));
        PipelineTrace::completed(run, QStringLiteral("asr"), std::chrono::milliseconds(12));
        PipelineTrace::recordRecordingStopped(run, std::nullopt);

        const auto records = store.records();
        QCOMPARE(records.size(), before + phases.size() + 1);
        for (qsizetype i = 0; i < phases.size(); ++i) {
            QCOMPARE(records[before + i].phase, phases[i]);
            QCOMPARE(records[before + i].operationID, run);
            QCOMPARE(records[before + i].schemaVersion, 1);
        }
        QCOMPARE(records.last().fields.value(QStringLiteral("audioDurationMs")), QStringLiteral("missing"));

        QTemporaryDir dir;
        const auto exported = PipelineTraceDiagnosticExport::write(records, dir.filePath(QStringLiteral("Diagnostics")));
        QVERIFY(exported.ok());
        QCOMPARE(exported->recordCount, records.size());
        QVERIFY(QFileInfo(exported->jsonPath).fileName().startsWith(QStringLiteral("PipelineTrace-")));
        QVERIFY(exported->csvPath.endsWith(QStringLiteral("Z.csv")));
        QCOMPARE(int(QFileInfo(exported->jsonPath).permissions() & 0x0077), 0);
        const auto document = json::decode(readAll(exported->jsonPath));
        QVERIFY(document.ok());
        QCOMPARE(qsizetype((*document)["records"].size()), records.size());
        QCOMPARE(readAll(exported->csvPath).count('\n'), records.size() + 1);
    }

    void offConfigurationRecordsNothing()
    {
        auto &store = PipelineTraceDiagnosticRecordStore::shared();
        const qsizetype before = store.records().size();
        PipelineTrace::record(PipelineTraceConfiguration{}, PipelineTracePhase::AsrStarted, QUuid::createUuid(), {},
                              QStringLiteral("missing"), QStringLiteral("missing"));
        QCOMPARE(store.records().size(), before);
    }

    void emptyExport()
    {
        QTemporaryDir dir;
        const QDateTime now(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);
        const auto exported = PipelineTraceDiagnosticExport::write({}, dir.path(), std::nullopt, now);
        QVERIFY(exported.ok());
        QCOMPARE(exported->jsonPath, dir.filePath(QStringLiteral("PipelineTrace-2026-03-14T09:26:53.589Z.json")));
        QCOMPARE(exported->recordCount, 0);
        QCOMPARE(readAll(exported->csvPath),
                 QByteArray("schemaVersion,recordedAt,operationID,phase,appVersion,workerVersion,workerCommit,fields\n"));
        const auto document = json::decode(readAll(exported->jsonPath));
        QVERIFY(document.ok());
        QVERIFY((*document)["records"].is_array() && (*document)["records"].empty());
        QCOMPARE(QString::fromStdString((*document)["exportedAt"].get<std::string>()),
                 QStringLiteral("2026-03-14T09:26:53Z"));
    }

    void csvAndJsonColumns()
    {
        const QList<PipelineTraceRecord> records{
            sample({{QStringLiteral("k"), QStringLiteral("a,b")}, {QStringLiteral("a"), QStringLiteral("1")}}),
            sample({{QStringLiteral("q"), QStringLiteral("say \"hi\"")}}),
            sample({})};
        QCOMPARE(PipelineTraceDiagnosticExport::csvText(records),
                 QByteArray("schemaVersion,recordedAt,operationID,phase,appVersion,workerVersion,workerCommit,fields\n"
                            "1,2026-03-14T09:26:53.589Z,E621E1F8-C36C-495A-93FC-0C247A3E6E5F,asr_completed,0.1.0,"
                            "missing,missing,\"a=1;k=a,b\"\n"
                            "1,2026-03-14T09:26:53.589Z,E621E1F8-C36C-495A-93FC-0C247A3E6E5F,asr_completed,0.1.0,"
                            "missing,missing,\"q=say \"\"hi\"\"\"\n"
                            "1,2026-03-14T09:26:53.589Z,E621E1F8-C36C-495A-93FC-0C247A3E6E5F,asr_completed,0.1.0,"
                            "missing,missing,\n"));

        const QByteArray json = PipelineTraceDiagnosticExport::jsonDocument(records.mid(0, 1),
                                                                            records[0].recordedAt);
        const QList<QByteArray> order{"\"appVersion\"", "\"fields\"", "\"operationID\"", "\"phase\"",
                                      "\"recordedAt\"", "\"schemaVersion\"", "\"workerCommit\"", "\"workerVersion\""};
        qsizetype at = json.indexOf("\"records\"");
        for (const QByteArray &key : order) {
            const qsizetype next = json.indexOf(key, at);
            QVERIFY2(next > at, key.constData());
            at = next;
        }
        QVERIFY(json.indexOf("\"exportedAt\"") < json.indexOf("\"records\""));
        QVERIFY(json.contains("\"recordedAt\" : \"2026-03-14T09:26:53Z\"") || json.contains("\"recordedAt\": \"2026-03-14T09:26:53Z\""));
        QVERIFY(json.contains('\n'));
    }

    void givenBaseNameAndReplacement()
    {
        QTemporaryDir dir;
        QVERIFY(PipelineTraceDiagnosticExport::write({sample({})}, dir.path(), QStringLiteral("trace")).ok());
        const auto second = PipelineTraceDiagnosticExport::write({}, dir.path(), QStringLiteral("trace"));
        QVERIFY(second.ok());
        QCOMPARE(second->csvPath, dir.filePath(QStringLiteral("trace.csv")));
        QCOMPARE(readAll(second->csvPath).count('\n'), 1);
    }

    // Every record since launch, well past what the store once kept, comes back whole and in
    // order, as often as it is read; the store's file has no name in its folder.
    void everyRecordSinceLaunchIsKept()
    {
        QTemporaryDir dir;
        QList<PipelineTraceRecord> appended;
        {
            PipelineTraceDiagnosticRecordStore store(dir.path());
            for (int i = 0; i < 6'000; ++i) {
                PipelineTraceRecord record = sample({{QStringLiteral("i"), QString::number(i)}, {QStringLiteral("k"), QStringLiteral("a,\"b\"")}});
                record.recordedAt = record.recordedAt.addMSecs(i);
                record.operationID = QUuid::createUuid();
                record.phase = PipelineTracePhase(i % 5);
                appended.append(record);
                store.append(record);
            }
            QCOMPARE(store.records(), appended); // some still on their way to the file
            store.waitForIdle();
            QCOMPARE(store.records(), appended);
            QCOMPARE(store.records(), appended);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        // Without a folder: "Diagnostics" in the application's folder.
        PipelineTraceDiagnosticRecordStore inAppFolder;
        inAppFolder.append(appended.first());
        QCOMPARE(inAppFolder.records(), appended.mid(0, 1));
        inAppFolder.waitForIdle();
        QVERIFY(QFileInfo(QDir(m_data.path()).filePath(QStringLiteral("Diagnostics"))).isDir());
        QCOMPARE(inAppFolder.records(), appended.mid(0, 1));
    }

    // The disk fills under a traced session: the records it refuses wait, none half written,
    // and once there is room the store holds every one, in order.
    void aFullDiskLosesNoRecord()
    {
        test::SmallFilesystem disk(256 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small tmpfs needs root");
        PipelineTraceDiagnosticRecordStore store(disk.path());
        QList<PipelineTraceRecord> appended;
        const auto add = [&](int i) {
            PipelineTraceRecord record = sample({{QStringLiteral("i"), QString::number(i)}, {QStringLiteral("pad"), QString(200, u'x')}});
            appended.append(record);
            store.append(record);
        };
        add(0);
        store.waitForIdle();
        QVERIFY(disk.fill());
        for (int i = 1; i < 200; ++i)
            add(i);
        store.waitForIdle();
        QCOMPARE(store.records(), appended);
        disk.free();
        const qint64 room = QStorageInfo(disk.path()).bytesAvailable();
        add(200);
        store.waitForIdle();
        QCOMPARE(store.records(), appended);
        // What waited is on file now.
        QVERIFY(QStorageInfo(disk.path()).bytesAvailable() < room - 50 * 1024);
    }

    void exportIntoAFileFails()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("Diagnostics")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!PipelineTraceDiagnosticExport::write({}, blocker.fileName()).ok());
    }
};

QTEST_GUILESS_MAIN(tst_PipelineTraceDiagnostics)
#include "tst_PipelineTraceDiagnostics.moc"
