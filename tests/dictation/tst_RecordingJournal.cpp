#include "dictation/recovery/RecordingJournal.h"

#include <QTest>

using namespace qh;

class tst_RecordingJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void minimalFileReadsWithDefaults()
    {
        const auto journal = RecordingJournal::decode(
            R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","createdAt":"2025-03-01T09:15:42Z"})");
        QVERIFY(journal);
        QCOMPARE(journal->version, 1);
        QCOMPARE(journal->id, QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
        QCOMPARE(journal->createdAt, QDateTime(QDate(2025, 3, 1), QTime(9, 15, 42), Qt::UTC));
        QCOMPARE(journal->stage, RecordingStage::Stopped);
        QCOMPARE(journal->privacy, RecordingPrivacy::Unknown);
        QVERIFY(!journal->stoppedAt && !journal->audioDuration && !journal->failure);
        QCOMPARE(journal->automaticAttempts, 0);
    }

    void lenientAndStrictKeys_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("expect");
        QTest::newRow("privacy other case") << QByteArray(R"("privacy":"Recoverable")") << true << "privacy=unknown";
        QTest::newRow("privacy secret") << QByteArray(R"("privacy":"secret")") << true << "privacy=secret";
        QTest::newRow("privacy number") << QByteArray(R"("privacy":1)") << true << "privacy=unknown";
        QTest::newRow("stage unknown") << QByteArray(R"("stage":"done")") << true << "stage=stopped";
        QTest::newRow("stage failed") << QByteArray(R"("stage":"failed")") << true << "stage=failed";
        QTest::newRow("failure unknown") << QByteArray(R"("failure":"exploded")") << true << "failure=none";
        QTest::newRow("version string") << QByteArray(R"("version":"1")") << false << "";
        QTest::newRow("version null") << QByteArray(R"("version":null)") << true << "version=1";
        QTest::newRow("version 3") << QByteArray(R"("version":3)") << true << "version=3";
        QTest::newRow("stoppedAt number") << QByteArray(R"("stoppedAt":12)") << true << "stoppedAt=none";
        QTest::newRow("attempts string") << QByteArray(R"("automaticAttempts":"2")") << true << "attempts=0";
        QTest::newRow("duration string") << QByteArray(R"("audioDuration":"2")") << true << "duration=none";
    }

    void lenientAndStrictKeys()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, readable);
        QFETCH(QString, expect);
        const QByteArray bytes =
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","createdAt":"2025-03-01T09:15:42Z",)" + extra + "}";
        const auto journal = RecordingJournal::decode(bytes);
        QCOMPARE(bool(journal), readable);
        if (!journal)
            return;
        QString actual;
        const QString key = expect.section(QLatin1Char('='), 0, 0);
        if (key == QLatin1String("privacy"))
            actual = rawValue(journal->privacy);
        else if (key == QLatin1String("stage"))
            actual = rawValue(journal->stage);
        else if (key == QLatin1String("failure"))
            actual = journal->failure ? rawValue(*journal->failure) : QStringLiteral("none");
        else if (key == QLatin1String("version"))
            actual = QString::number(journal->version);
        else if (key == QLatin1String("stoppedAt"))
            actual = journal->stoppedAt ? QStringLiteral("some") : QStringLiteral("none");
        else if (key == QLatin1String("attempts"))
            actual = QString::number(journal->automaticAttempts);
        else if (key == QLatin1String("duration"))
            actual = journal->audioDuration ? QStringLiteral("some") : QStringLiteral("none");
        QCOMPARE(key + QLatin1Char('=') + actual, expect);
    }

    void createdAtMustBeADate()
    {
        QVERIFY(!RecordingJournal::decode(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","createdAt":12})"));
        QVERIFY(!RecordingJournal::decode(R"({"id":"nope","createdAt":"2025-03-01T09:15:42Z"})"));
        QVERIFY(!RecordingJournal::decode(R"({"createdAt":"2025-03-01T09:15:42Z"})"));
        QVERIFY(!RecordingJournal::decode("not json"));
    }

    void encodesSortedCompactAndRoundTrips()
    {
        auto journal = RecordingJournal::begin(QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")),
                                               QDateTime(QDate(2025, 3, 1), QTime(9, 15, 42), Qt::UTC));
        const auto minimal = journal.encode();
        QVERIFY(minimal.ok());
        QCOMPARE(*minimal, QByteArray(R"({"automaticAttempts":0,"createdAt":"2025-03-01T09:15:42Z",)"
                                      R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","privacy":"unknown",)"
                                      R"("stage":"recording","version":1})"));
        QCOMPARE(*RecordingJournal::decode(*minimal), journal);

        journal.markStopped(QDateTime(QDate(2025, 3, 1), QTime(9, 16, 0), Qt::UTC), 12.5);
        journal.markFailed(RecordingFailure::TimedOut);
        journal.raisePrivacy(RecordingPrivacy::Recoverable);
        const auto full = journal.encode();
        QVERIFY(full.ok());
        QVERIFY(full->startsWith(R"({"audioDuration":12.5,"automaticAttempts":0,)"));
        QVERIFY(full->contains(R"("failure":"timedOut","id":)"));
        QVERIFY(full->endsWith(R"("stage":"failed","stoppedAt":"2025-03-01T09:16:00Z","version":1})"));
        QCOMPARE(*RecordingJournal::decode(*full), journal);
    }

    void nonFiniteDurationFailsToEncode()
    {
        auto journal = RecordingJournal::begin(QUuid::createUuid(), QDateTime::currentDateTimeUtc());
        journal.markStopped(QDateTime::currentDateTimeUtc(), std::nan(""));
        QVERIFY(!journal.encode().ok());
    }

    void namedChanges()
    {
        auto journal = RecordingJournal::begin(QUuid::createUuid(), QDateTime::currentDateTimeUtc());
        journal.raisePrivacy(RecordingPrivacy::Secret);
        journal.raisePrivacy(RecordingPrivacy::Recoverable);
        QCOMPARE(journal.privacy, RecordingPrivacy::Secret);

        const QDateTime stopped(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        journal.markStopped(stopped, 3.0);
        journal.markCancelled(4.0, stopped.addSecs(60));
        QCOMPARE(journal.stage, RecordingStage::Cancelled);
        QCOMPARE(journal.stoppedAt, stopped);
        QCOMPARE(journal.audioDuration, 4.0);
        journal.resetToStopped();
        QCOMPARE(journal.stage, RecordingStage::Stopped);
        journal.markStopped(stopped, std::nullopt);
        QVERIFY(!journal.audioDuration);

        for (auto [from, to] : {std::pair<qint64, qint64>{0, 0}, {1, 0}, {3, 2}}) {
            journal.automaticAttempts = from;
            journal.refundAutomaticAttempt();
            QCOMPARE(journal.automaticAttempts, to);
        }
    }
};

QTEST_GUILESS_MAIN(tst_RecordingJournal)
#include "tst_RecordingJournal.moc"
