/*
 * Checks the record of unfinished downloads at three levels: its JSON text, the rule that picks
 * which entries survive a launch, and the files the store keeps. Times are offsets from one fixed
 * instant, so the expected text and ages don't depend on the clock. The store test is a sequence
 * in which each step relies on the files left by the one before.
 */
#include "speech/models/ModelDownloadJournal.h"

#include "SpeechTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class ModelDownloadJournalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodesSortedKeysAndIsoDates();
    void decodesOptionalAndRequiredKeys_data();
    void decodesOptionalAndRequiredKeys();
    void launchRule_data();
    void launchRule();
    void storeWritesAndDeletesFiles();
};

// 1,800,000,000 seconds after the epoch is 2027-01-15T08:00:00Z, the date spelled out in the
// expected JSON.
static const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

void ModelDownloadJournalTest::encodesSortedKeysAndIsoDates()
{
    ModelDownloadJournal j;
    // The two instants differ by five seconds, so swapped start and update times would show up in
    // the text.
    j.entries.push_back({QStringLiteral("ggml-base"), t0, t0.addSecs(5), true, 2, 100, 1000});
    // The comparison is byte for byte: compact output, keys in alphabetical order, UTC dates with
    // a "Z".
    QCOMPARE(j.encode(),
             QByteArray(R"({"entries":[{"bytesExpected":1000,"bytesReceived":100,"launchAttempts":2,"modelName":"ggml-base",)"
                        R"("selectsWhenDone":true,"startedAt":"2027-01-15T08:00:00Z","updatedAt":"2027-01-15T08:00:05Z"}],"version":1})"));
    QCOMPARE(ModelDownloadJournal::decode(j.encode()), std::optional(j));
}

void ModelDownloadJournalTest::decodesOptionalAndRequiredKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    // Besides leaving out bytesExpected, this text has an unknown key, "extra", which decoding
    // must tolerate.
    const QByteArray base = R"({"entries":[{"bytesReceived":1,"launchAttempts":0,"modelName":"m","selectsWhenDone":false,"startedAt":"2027-01-15T08:00:00Z","updatedAt":"2027-01-15T08:00:00Z","extra":1}],"version":1})";
    QTest::newRow("no bytesExpected") << base << true;
    QByteArray noReceived = base;
    // The trailing comma goes with the key, so the text remains valid JSON and only the missing
    // key can make it unreadable.
    noReceived.replace(R"("bytesReceived":1,)", "");
    QTest::newRow("no bytesReceived") << noReceived << false;
    QTest::newRow("garbage") << QByteArray("{") << false;
}

void ModelDownloadJournalTest::decodesOptionalAndRequiredKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    const auto j = ModelDownloadJournal::decode(json);
    QCOMPARE(j.has_value(), readable);
    if (j)
        QVERIFY(!j->entries.front().bytesExpected.has_value());
}

void ModelDownloadJournalTest::launchRule_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("kept");
    // 518,400 + 82,800 = 601,200 seconds, under the limit of 604,800; four attempts are still
    // accepted and become five.
    QTest::newRow("6d23h, 4 attempts") << qint64(6 * 86400 + 23 * 3600) << 4 << true;
    // The age limit is exclusive: at 604,800 seconds the entry is dropped, at 604,799 it is kept.
    QTest::newRow("exactly 7 days") << qint64(604800) << 0 << false;
    QTest::newRow("a second younger") << qint64(604799) << 0 << true;
    QTest::newRow("5 attempts") << qint64(10) << 5 << false;
}

void ModelDownloadJournalTest::launchRule()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(int, attempts);
    QFETCH(bool, kept);
    const QDateTime now = t0.addSecs(ageSeconds);
    const auto out = ModelDownloadJournal::launchEntries({{QStringLiteral("m"), t0, t0, false, attempts, 0, std::nullopt}}, now);
    QCOMPARE(out.size(), size_t(kept ? 1 : 0));
    if (kept) {
        // Keeping an entry counts the launch as one more attempt and moves its update time to now.
        QCOMPARE(out.front().launchAttempts, attempts + 1);
        QCOMPARE(out.front().updatedAt, now);
    }
}

void ModelDownloadJournalTest::storeWritesAndDeletesFiles()
{
    QTemporaryDir dir;
    ModelDownloadJournalStore store(dir.filePath(QStringLiteral("Downloads")));
    // The slash is replaced, so a model name can't turn into a subfolder of the store's directory.
    QCOMPARE(QFileInfo(store.resumeDataPath(QStringLiteral("a/b"))).fileName(), QStringLiteral("a_b.resume"));
    ModelDownloadJournal j;
    j.entries.push_back({QStringLiteral("m"), t0, t0, false, 0, 5, std::nullopt});
    test::wait(store.save(j).then([] { return true; }));
    QVERIFY(QFile::exists(store.journalPath()));
    QCOMPARE(test::wait(store.load()), j);
    test::wait(store.saveResumeData(QByteArray("blob"), QStringLiteral("m")).then([] { return true; }));
    QCOMPARE(test::wait(store.loadResumeData(QStringLiteral("m"))), std::optional<QByteArray>("blob"));
    // Saving an empty optional removes the stored resume data.
    test::wait(store.saveResumeData(std::nullopt, QStringLiteral("m")).then([] { return true; }));
    QVERIFY(!test::wait(store.loadResumeData(QStringLiteral("m"))).has_value());
    // A journal without entries is stored as no file at all, and loading then yields an empty
    // journal rather than an error.
    test::wait(store.save(ModelDownloadJournal{}).then([] { return true; }));
    QVERIFY(!QFile::exists(store.journalPath()));
    QCOMPARE(test::wait(store.load()), ModelDownloadJournal{});
}

QTEST_GUILESS_MAIN(ModelDownloadJournalTest)
#include "tst_ModelDownloadJournal.moc"
