#include "meetings/notes/MeetingNotesJob.h"

#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using meetingjson::Json;

// "notes-job.json": what each key reads as when it is missing, null or odd, and the bytes a
// job is written as. Only "requestedAt" is required; every other key has its default.
class TestMeetingNotesJob : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<qint64>("attempts");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<QString>("code");
        QTest::addRow("only requestedAt") << QByteArray(R"({"requestedAt":1.5})") << true << qint64(1) << qint64(0) << false << false
                                          << QString();
        QTest::addRow("nulls read as missing")
            << QByteArray(R"({"requestedAt":1.5,"version":null,"id":null,"attempts":null,"nextAttemptAt":null,"lastErrorCode":null,"manual":null})")
            << true << qint64(1) << qint64(0) << false << false << QString();
        QTest::addRow("every key, a later version, extra keys")
            << QByteArray(R"({"requestedAt":1.5,"version":2,"id":"5C7E3C1A-0B8D-4F3E-9A51-3D2B8C6E7F10","attempts":3,)"
                          R"("nextAttemptAt":90.25,"lastErrorCode":"network","manual":true,"owner":"other build"})")
            << true << qint64(2) << qint64(3) << true << true << QStringLiteral("network");
        QTest::addRow("no requestedAt") << QByteArray(R"({"version":1,"attempts":0})") << false << qint64(0) << qint64(0) << false
                                        << false << QString();
        QTest::addRow("requestedAt null") << QByteArray(R"({"requestedAt":null})") << false << qint64(0) << qint64(0) << false
                                          << false << QString();
        QTest::addRow("requestedAt as text") << QByteArray(R"({"requestedAt":"1.5"})") << false << qint64(0) << qint64(0) << false
                                             << false << QString();
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto job = MeetingNotesJob::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(bool(job), decodes);
        if (!decodes)
            return;
        QFETCH(qint64, version);
        QFETCH(qint64, attempts);
        QFETCH(bool, manual);
        QFETCH(bool, hasNext);
        QFETCH(QString, code);
        QCOMPARE(job->version, version);
        QCOMPARE(job->attempts, attempts);
        QCOMPARE(job->manual, manual);
        QCOMPARE(job->nextAttemptAt.has_value(), hasNext);
        QCOMPARE(job->lastErrorCode.value_or(QString()), code);
        QCOMPARE(json::toReferenceSeconds(job->requestedAt), 1.5);
        QVERIFY(!job->id.isNull());
    }

    // Without an "id" every read draws a new one, so such a job never matches notes written
    // before, and runs again.
    void aMissingIdIsNewAtEveryRead()
    {
        const Json file = Json::parse(R"({"requestedAt":1.5})");
        const auto first = MeetingNotesJob::fromJson(file), second = MeetingNotesJob::fromJson(file);
        QVERIFY(first && second);
        QVERIFY(first->id != second->id);
    }

    // A new job is written with exactly five keys; the two optional ones appear only with a
    // value, never as null; the version read is written back as it was.
    void storedForm()
    {
        MeetingNotesJob job = MeetingNotesJob::make(json::fromReferenceSeconds(1.5));
        job.id = QUuid(QStringLiteral("5c7e3c1a-0b8d-4f3e-9a51-3d2b8c6e7f10"));
        QCOMPARE(*meetingjson::encode(job.toJson()),
                 QByteArray(R"({"attempts":0,"id":"5C7E3C1A-0B8D-4F3E-9A51-3D2B8C6E7F10","manual":false,"requestedAt":1.5,"version":1})"));
        QCOMPARE(*MeetingNotesJob::fromJson(job.toJson()), job);

        job.version = 2;
        job.attempts = 4;
        job.nextAttemptAt = json::fromReferenceSeconds(90.25);
        job.lastErrorCode = QStringLiteral("rate_limited");
        job.manual = true;
        QCOMPARE(*meetingjson::encode(job.toJson()),
                 QByteArray(R"({"attempts":4,"id":"5C7E3C1A-0B8D-4F3E-9A51-3D2B8C6E7F10","lastErrorCode":"rate_limited","manual":true,)"
                            R"("nextAttemptAt":90.25,"requestedAt":1.5,"version":2})"));
        QCOMPARE(*MeetingNotesJob::fromJson(job.toJson()), job);
    }
};

QTEST_GUILESS_MAIN(TestMeetingNotesJob)
#include "tst_MeetingNotesJob.moc"
