/*
 * Drives TranscriptHistoryStore against real files in a temporary folder, with a clock that moves
 * only when a test advances it. A test typically seeds the history file or the list, changes the
 * store, waits for its writes, and then reads the files back or opens a second store on them to
 * play a relaunch. Two files matter: the history with its transcripts, and the metrics archive
 * that keeps the word counts of transcripts that have left the list. Many tests check that a word
 * is counted once across the two.
 */
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "vocabulary/history/HistoryMetrics.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// This moment is 08:00 UTC, so shifts of a few minutes or an hour stay on the same day, and a
// shift of 86400 seconds lands on the neighbouring one.
const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Each call makes a new id, so two calls with the same text give two different transcripts. To
// test a duplicate, the same object has to be passed twice.
HistoryTranscript transcript(const QString &text, const QDateTime &at, double seconds = 60)
{
    HistoryTranscript t;
    t.id = QUuid::createUuid();
    t.rawText = text;
    t.capturedAt = at;
    t.audioDuration = seconds;
    return t;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The file is closed when f goes out of scope, so a store opened on the caller's next line reads
// all the bytes.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Expects a file that is there and parses. Callers first wait for the write or let the store go.
json::Json fileJson(const QString &path) { return json::readFile(path).value(); }

} // namespace

class tst_TranscriptHistoryStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    // The store goes on reading this clock after it is made. Stores are locals of their tests, so
    // they are gone before init() replaces the clock.
    std::unique_ptr<ManualClock> m_clock;

    QString path() const { return m_dir.filePath(QStringLiteral("TranscriptHistory.json")); }
    // The store is never given this path. It keeps its metrics beside the history file under this
    // fixed name, so both names must match what the store uses.
    QString metricsPath() const { return m_dir.filePath(QStringLiteral("HistoryMetrics.json")); }
    // Called again on the same folder and defaults, this acts as a relaunch. The calendar is set
    // to UTC so that day groups and streaks do not depend on the time zone of the machine.
    std::unique_ptr<TranscriptHistoryStore> makeStore(const QString &file = {})
    {
        auto store = std::make_unique<TranscriptHistoryStore>(file.isEmpty() ? path() : file, *m_defaults, *m_clock);
        store->setCalendar({QTimeZone::utc()});
        return store;
    }
    // Blocks until the store's work is done, so a test can read the file on its next line.
    static bool result(QFuture<bool> f)
    {
        f.waitForFinished();
        return f.result();
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The folder lives as long as the test
    // object, so what the last test left is removed and the folder made again at the same path.
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        // The store saves its retention in these defaults. A new file name each time keeps a
        // setting such as none from reaching the next test.
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")), QStringLiteral("T"));
        m_clock = std::make_unique<ManualClock>(start);
    }

    void missingFileThenAdd()
    {
        auto store = makeStore();
        QVERIFY(store->transcripts().empty());
        // Opening a store on an empty folder creates no file; the first add does.
        QVERIFY(!QFile::exists(path()));
        const HistoryTranscript t = transcript("hello there", start);
        QVERIFY(result(store->add(t)));
        const json::Json root = fileJson(path());
        QCOMPARE(root.at("version").get<int>(), 3);
        QCOMPARE(root.at("transcripts").size(), size_t(1));
        // A duplicate add yields true and writes nothing.
        const QByteArray before = readAll(path());
        QVERIFY(result(store->add(t)));
        // A write queued by mistake would land late, so the bytes are compared only after the
        // queue is empty.
        store->waitForWrites();
        QCOMPARE(readAll(path()), before);
        QCOMPARE(store->transcripts().size(), size_t(1));
    }

    // Every add is marked for the performance tools, a duplicate too: the mark comes first.
    void addsAreMarked()
    {
        auto store = makeStore();
        const HistoryTranscript t = transcript("hello there", start);
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        // An expected message that never arrives fails the test, so these lines require two marks,
        // one for each add, and one duplicate report.
        QTest::ignoreMessage(QtDebugMsg, "event name=\"History add\"");
        QTest::ignoreMessage(QtDebugMsg, "event name=\"History add\"");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^history_duplicate_add")));
        QVERIFY(result(store->add(t)));
        QVERIFY(result(store->add(t)));
        // Filter rules hold for the whole process, so they are cleared again for the tests that
        // follow.
        QLoggingCategory::setFilterRules(QString());
        store->waitForWrites();
    }

    void loadForms()
    {
        const HistoryTranscript a = transcript("one", start);
        const HistoryTranscript b = transcript("two", start.addSecs(-10));
        json::Json extra = a.toJson();
        extra["modelDisplayName"] = "Base";
        // Legacy bare array with a duplicate: read, deduplicated and rewritten as version 3.
        json::Json legacy = json::Json::array({extra, b.toJson(), a.toJson()});
        writeAll(path(), json::encode(legacy).value());
        {
            auto store = makeStore();
            QCOMPARE(store->transcripts().size(), size_t(2));
            store->waitForWrites();
        }
        const json::Json root = fileJson(path());
        QCOMPARE(root.at("version").get<int>(), 3);
        QCOMPARE(root.at("transcripts").size(), size_t(2));
        // Only the first of the two copies of this transcript carried the name, so finding it
        // shows that the first copy was kept and its unread field written back.
        QCOMPARE(root.at("transcripts")[0].at("modelDisplayName").get<std::string>(), std::string("Base"));

        // The current form with a duplicate: the first of each id kept, in order, and rewritten.
        json::Json current = json::Json::object();
        current["version"] = 3;
        // b is ten seconds older than the other transcript but stands first, and the checks below
        // expect it to stay there: loading keeps the file's order and does not sort by time.
        current["transcripts"] = json::Json::array({b.toJson(), extra, b.toJson()});
        writeAll(path(), json::encode(current).value());
        // The message is logged while the store loads, so it has to be announced before
        // makeStore().
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^history_duplicates_removed count=1")));
        {
            auto store = makeStore();
            QCOMPARE(store->transcripts().size(), size_t(2));
            QCOMPARE(store->transcripts()[0].rawText, b.rawText);
            QCOMPARE(store->transcripts()[1].rawText, a.rawText);
            store->waitForWrites();
        }
        QCOMPARE(fileJson(path()).at("transcripts").size(), size_t(2));
    }

    // The views hold the store's own record of each transcript, not a copy of it; a copy that
    // changes its record, or gives it up on its way to a file, leaves every other copy as it was,
    // and a row's copy written back after a delete keeps the fields this build does not read.
    void recordsAreSharedUntilChanged()
    {
        HistoryTranscript a = transcript("one", start);
        json::Json extra = a.toJson();
        extra["modelDisplayName"] = "Base";
        a = *HistoryTranscript::fromJson(extra);
        auto store = makeStore();
        store->setTranscripts({a});
        // A reference into the store's own list, good only while the list is unchanged. Its last
        // use comes before the delete below.
        const HistoryTranscript &kept = store->transcripts()[0];
        const auto &views = store->derivedViews(start);
        QVERIFY(views.groups[0].transcripts[0].stored.sharesWith(kept.stored));
        QVERIFY(views.groupsExcludingPinned[0].transcripts[0].stored.sharesWith(kept.stored));

        // A copy, so the write to its record on the next line makes the row take a record of its
        // own, and the store's one keeps Base.
        HistoryTranscript row = views.groups[0].transcripts[0];
        row.stored["modelDisplayName"] = "Changed";
        QVERIFY(!row.stored.sharesWith(kept.stored));
        QCOMPARE(kept.stored->at("modelDisplayName").get<std::string>(), std::string("Base"));
        // toJson() on a moved transcript may give up its record instead of copying it. kept still
        // shares that record, so it must come out whole.
        HistoryTranscript taken = kept;
        const json::Json written = std::move(taken).toJson();
        QCOMPARE(written.at("modelDisplayName").get<std::string>(), std::string("Base"));
        QCOMPARE(kept.stored->at("modelDisplayName").get<std::string>(), std::string("Base"));
        QVERIFY(kept.toJson() == written);

        // Held by value, because the delete changes the list that the views are built from.
        const HistoryTranscript undo = store->derivedViews(start).groups[0].transcripts[0];
        store->deleteTranscript(a.id);
        QVERIFY(store->transcripts().empty());
        QCOMPARE(undo.stored->at("modelDisplayName").get<std::string>(), std::string("Base"));
        store->restore(undo);
        store->waitForWrites();
        const json::Json root = fileJson(path());
        QCOMPARE(root.at("transcripts").size(), size_t(1));
        QCOMPARE(root.at("transcripts")[0].at("modelDisplayName").get<std::string>(), std::string("Base"));
        QCOMPARE(root.at("transcripts")[0].at("rawText").get<std::string>(), std::string("one"));
    }

    // A record read keeps its texts once, in the transcript's fields, and is written back as it
    // came, key for key and in its order, with what this build does not read.
    void aRecordHoldsItsTextsOnce()
    {
        HistoryTranscript a = transcript("the raw words", start);
        a.enhancedText = QStringLiteral("The enhanced words.");
        a.localCleanText = QStringLiteral("the clean words");
        // One unread key goes before the known ones and one after them, so a writer that put its
        // own fields first or last would change the order.
        json::Json record = json::Json::object();
        record["modelDisplayName"] = "Base";
        const json::Json fields = a.toJson();
        for (const auto &[key, value] : fields.items())
            record[key] = value;
        record["recoveredAt"] = 1000.5;
        const HistoryTranscript read = *HistoryTranscript::fromJson(record);
        // The key stays in the stored record but no longer holds the text. It marks the place
        // where toJson() puts the field's value back.
        for (const char *key : {"id", "rawText", "enhancedText", "localCleanText"})
            QVERIFY2(!read.stored->at(key).is_string(), key);
        QCOMPARE(read.enhancedText, a.enhancedText);
        QVERIFY(read.toJson() == record);
        // Comparing the encoded bytes checks the order of the keys as well as their values.
        QCOMPARE(json::encode(read.toJson()).value(), json::encode(record).value());
    }

    // A file of a newer version is read as far as this build understands it, copied aside once
    // under a name that says its version, then written in this build's version.
    void newerVersionIsCopiedAsideOnce_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("7") << 7;
        QTest::newRow("999") << 999;
    }

    void newerVersionIsCopiedAsideOnce()
    {
        QFETCH(int, version);
        const QString copy = m_dir.filePath(QStringLiteral("TranscriptHistory.version-%1.json").arg(version));
        json::Json one = transcript("one", start).toJson();
        one["speaker"] = "Ada"; // a field of the newer version
        json::Json root = json::Json::object();
        root["version"] = version;
        // The second element has no id and cannot be read as a transcript, so one of the two is
        // loaded.
        root["transcripts"] = json::Json::array({one, json::Json::object({{"text", "no id"}})});
        root["future"] = true;
        const QByteArray bytes = json::encode(root).value();
        writeAll(path(), bytes);
        {
            auto store = makeStore();
            QVERIFY(store->isNewerFormat());
            QVERIFY(!store->savesBlocked());
            QCOMPARE(store->transcripts().size(), size_t(1)); // the transcript it cannot read is skipped
            // Reading alone makes no copy. The copy appears with the first write, which is what
            // would replace the newer file, and the second add leaves it alone.
            QVERIFY(!QFile::exists(copy));
            QVERIFY(result(store->add(transcript("two", start.addSecs(5)))));
            QCOMPARE(readAll(copy), bytes);
            QVERIFY(result(store->add(transcript("three", start.addSecs(9)))));
            QCOMPARE(readAll(copy), bytes);
        }
        const json::Json saved = fileJson(path());
        QCOMPARE(saved.at("version").get<int>(), 3);
        QCOMPARE(saved.at("transcripts").size(), size_t(3));
        // New transcripts go to the front, so the list is three, two, one, and the unread speaker
        // field of the oldest survives the rewrite.
        QCOMPARE(saved.at("transcripts")[2].at("speaker").get<std::string>(), std::string("Ada"));
        QVERIFY(!makeStore()->isNewerFormat());
        QCOMPARE(QDir(m_dir.path()).entryList({"TranscriptHistory.version-*"}, QDir::Files).size(), 1);

        // Written by the newer version again with other bytes: the first copy stays as it was.
        root["transcripts"] = json::Json::array({one});
        const QByteArray again = json::encode(root).value();
        writeAll(path(), again);
        {
            auto store = makeStore();
            QVERIFY(result(store->add(transcript("four", start.addSecs(20)))));
        }
        QCOMPARE(readAll(copy), bytes);
        // The name is taken by a copy with other bytes, so the new one gets a number: for version
        // 7, TranscriptHistory.version-7-2.json.
        QCOMPARE(readAll(m_dir.filePath(QStringLiteral("TranscriptHistory.version-%1-2.json").arg(version))), again);
    }

    void unreadableFiles()
    {
        // Not JSON at all. The file is moved aside under a new name, which leaves the path free,
        // so the store starts empty and can still save.
        writeAll(path(), "{broken");
        {
            auto store = makeStore();
            QVERIFY(store->transcripts().empty());
            QVERIFY(!store->savesBlocked());
            QCOMPARE(QDir(m_dir.path()).entryList({"TranscriptHistory.unreadable-*.json"}).size(), 1);
            QVERIFY(result(store->add(transcript("x", start))));
        }
        // On Linux this file can be read but is not JSON, and it cannot be moved aside either. The
        // store then blocks saving, and add() reports false.
        auto blocked = makeStore(QStringLiteral("/proc/self/status"));
        QVERIFY(blocked->savesBlocked());
        QVERIFY(!result(blocked->add(transcript("x", start))));
    }

    void unreadableMetricsAreMovedAside()
    {
        // Valid JSON whose count has the wrong type is moved aside just like a broken file. The
        // archive starts again from zero, so the three words added below give exactly 3.
        writeAll(metricsPath(), "{\"wordCount\":\"lots\"}");
        auto store = makeStore();
        QCOMPARE(QDir(m_dir.path()).entryList({"HistoryMetrics.unreadable-*.json"}).size(), 1);
        store->setRetention(HistoryRetention::None);
        (void)store->add(transcript("three words here", start));
        store->waitForWrites();
        QCOMPARE(HistoryMetricsArchive::fromJson(fileJson(metricsPath()))->wordCount, 3);
    }

    void pruningSkipsPinned()
    {
        auto store = makeStore();
        std::vector<HistoryTranscript> list;
        for (int i = 0; i < 1000; ++i)
            list.push_back(transcript("word", start.addSecs(-i)));
        // The oldest transcript is pinned, so pruning has to pass over it and take the next
        // oldest, index 998.
        list.back().pinned = true;
        store->setTranscripts(list);
        const QUuid victim = list[998].id;
        QVERIFY(result(store->add(transcript("new", start.addSecs(5)))));
        QCOMPARE(store->transcripts().size(), size_t(1000));
        QVERIFY(!store->contains(victim));
        QVERIFY(store->contains(list.back().id));
        // The one word of the pruned transcript moved into the archive.
        QCOMPARE(store->metricsArchive().wordCount, 1);

        for (auto &t : list)
            t.pinned = true;
        store->setTranscripts(list);
        // With every transcript pinned, the new one included, nothing may be pruned, and the list
        // grows to 1001 past its limit.
        HistoryTranscript pinned = transcript("new", start.addSecs(6));
        pinned.pinned = true;
        (void)store->add(pinned);
        QCOMPARE(store->transcripts().size(), size_t(1001));
    }

    void dayRetention()
    {
        auto store = makeStore();
        // The limit is inclusive: an age of exactly 86400 seconds stays, one second more goes.
        // Under day retention a pin does not protect a transcript.
        HistoryTranscript exact = transcript("exact", start.addSecs(-86400));
        HistoryTranscript older = transcript("older", start.addSecs(-86401));
        older.pinned = true;
        store->setTranscripts({exact, older});
        store->setRetention(HistoryRetention::Day);
        QCOMPARE(m_defaults->stringValue(TranscriptHistoryStore::retentionKey), QStringLiteral("day"));
        QCOMPARE(store->transcripts().size(), size_t(1));
        QVERIFY(store->contains(exact.id));
        // The transcript called exact is now 87300 seconds old and leaves with no change made
        // through the store. Each of the two left one word in the archive.
        m_clock->advance(std::chrono::seconds(900));
        QVERIFY(store->transcripts().empty());
        QCOMPARE(store->metricsArchive().wordCount, 2);
    }

    void noneRetention()
    {
        auto store = makeStore();
        QVERIFY(result(store->add(transcript("one two", start))));
        // The file goes on the writer, after the writes queued before; the change reports it gone.
        QVERIFY(result(store->setRetention(HistoryRetention::None)));
        QVERIFY(!QFile::exists(path()));
        QVERIFY(store->transcripts().empty());
        QCOMPARE(store->overallMetrics().totalWordCount, 2);

        const HistoryTranscript live = transcript("three four five", start);
        // add() reports true under none although no history file is written. The words are
        // archived at once, which is why the delete below does not lower the total.
        QVERIFY(result(store->add(live)));
        QVERIFY(!QFile::exists(path()));
        QCOMPARE(store->overallMetrics().totalWordCount, 5);
        store->deleteTranscript(live.id);
        QCOMPARE(store->overallMetrics().totalWordCount, 5);

        // Back to keep: the list as it stands is written, its words still counted once.
        const HistoryTranscript another = transcript("six", start);
        (void)store->add(another);
        QVERIFY(result(store->setRetention(HistoryRetention::Keep)));
        // 2 + 3 + 1 words: the first transcript, the deleted one and the one still in the list,
        // which is now both in the archive and in the file.
        QCOMPARE(store->overallMetrics().totalWordCount, 6);
        QCOMPARE(fileJson(path()).at("transcripts").size(), size_t(1));
        QVERIFY(result(store->add(transcript("seven", start))));
        QCOMPARE(store->overallMetrics().totalWordCount, 7);
        QCOMPARE(fileJson(path()).at("transcripts").size(), size_t(2));
        QVERIFY(result(store->clearHistory()));
        QCOMPARE(store->overallMetrics().totalWordCount, 7);
        // The first store is closed before another opens the same files, so the new total can come
        // only from disk.
        store.reset();
        QCOMPARE(makeStore()->overallMetrics().totalWordCount, 7);

        // What is dictated under none is gone after a relaunch.
        store = makeStore();
        store->setRetention(HistoryRetention::None);
        (void)store->add(transcript("eight", start));
        store.reset();
        store = makeStore();
        QVERIFY(store->transcripts().empty());
        QCOMPARE(store->overallMetrics().totalWordCount, 8);
    }

    // A transcript dictated under none is archived at once; written to disk after the switch to
    // keep, it must count once through a relaunch and however it later leaves the list.
    void archivedWhileLiveCountsOnce_data()
    {
        QTest::addColumn<QString>("leaving");
        QTest::newRow("deleted") << "delete";
        QTest::newRow("expired") << "expire";
        QTest::newRow("cleared") << "clear";
        QTest::newRow("pruned") << "prune";
    }

    // Starts from 2 words archived by the switch to none and 3 archived while live, so the total
    // is 5. Counting the live transcript from both the list and the archive would give 8.
    void archivedWhileLiveCountsOnce()
    {
        QFETCH(QString, leaving);
        auto store = makeStore();
        (void)store->add(transcript("one two", start.addSecs(-10)));
        store->setRetention(HistoryRetention::None);
        const HistoryTranscript live = transcript("three four five", start);
        (void)store->add(live);
        QVERIFY(result(store->setRetention(HistoryRetention::Keep)));
        QCOMPARE(store->overallMetrics().totalWordCount, 5);
        store.reset();

        store = makeStore();
        // The relaunched store finds the transcript in the history file and its words in the
        // archive, so it must learn from disk that they are already counted.
        QVERIFY(store->contains(live.id));
        QCOMPARE(store->overallMetrics().totalWordCount, 5);
        // The archive stays readable without the identifiers beside it.
        QCOMPARE(HistoryMetricsArchive::fromJson(fileJson(metricsPath()))->wordCount, 5);

        qint64 expected = 5;
        if (leaving == QLatin1String("delete")) {
            store->deleteTranscript(live.id);
        } else if (leaving == QLatin1String("expire")) {
            store->setRetention(HistoryRetention::Day);
            m_clock->advance(std::chrono::seconds(86400 + 900));
        } else if (leaving == QLatin1String("clear")) {
            (void)store->clearHistory();
        } else {
            // The list holds only the live transcript here. 999 newer fillers bring it to 1000,
            // and one more add pushes out the oldest, which is the live one.
            std::vector<HistoryTranscript> full = store->transcripts();
            for (int i = 1; full.size() < size_t(TranscriptHistoryStore::historyLimit); ++i)
                full.insert(full.begin(), transcript("word", start.addSecs(i)));
            store->setTranscripts(full);
            (void)store->add(transcript("new", start.addSecs(5000)));
            // 999 fillers and the new transcript have one word each, so the total becomes 5 + 1000
            // = 1005.
            expected += TranscriptHistoryStore::historyLimit; // the fillers and the new one
        }
        QVERIFY(!store->contains(live.id));
        QCOMPARE(store->overallMetrics().totalWordCount, expected);
        store.reset();
        QCOMPARE(makeStore()->overallMetrics().totalWordCount, expected);
    }

    void restoredUnderNoneCountsOnce()
    {
        auto store = makeStore();
        const HistoryTranscript t = transcript("one two", start);
        (void)store->add(t);
        store->setRetention(HistoryRetention::None);
        QCOMPARE(store->overallMetrics().totalWordCount, 2);
        // The words of t were archived by the switch to none. Counting them again on restore would
        // give 4.
        store->restore(t);
        QCOMPARE(store->overallMetrics().totalWordCount, 2);
    }

    void marks()
    {
        auto store = makeStore();
        std::vector<HistoryTranscript> list;
        for (int i = 0; i < 4; ++i)
            list.push_back(transcript(QStringLiteral("t%1").arg(i), start.addSecs(-i)));
        store->setTranscripts(list);
        // At most three transcripts can be pinned, so the fourth call changes nothing.
        for (int i = 0; i < 4; ++i)
            store->pin(list[i].id);
        QCOMPARE(store->derivedViews(start).pinnedCount, 3);
        QVERIFY(!store->transcripts()[3].pinned);
        // Dismissing also removes the pin, which frees a place for the transcript refused before.
        store->dismiss(list[0].id);
        QVERIFY(store->transcripts()[0].dismissed && !store->transcripts()[0].pinned);
        store->pin(list[3].id);
        QCOMPARE(store->derivedViews(start).pinnedCount, 3);
        store->undismiss(list[0].id);
        QVERIFY(!store->transcripts()[0].dismissed);

        store->deleteTranscript(QUuid::createUuid());
        store->waitForWrites();
        QVERIFY(QFile::exists(path()));
        const QByteArray before = readAll(path());
        // This copy is from before the pins, while the store's own is pinned. An id already in the
        // list is left as it is, so the pin stays and the file does not change.
        store->restore(list[1]);
        store->waitForWrites();
        QCOMPARE(readAll(path()), before);
        store->deleteTranscript(list[2].id);
        store->restore(list[2]);
        // A restored transcript goes back to its place by time, between t1 and t3, and not to the
        // front.
        QCOMPARE(store->transcripts()[2].id, list[2].id);
    }

    void totalsAndViews()
    {
        auto store = makeStore();
        QCOMPARE(store->overallMetrics(), (TranscriptHistoryStore::OverallMetrics{0, 0}));
        QCOMPARE(store->derivedViews(start).streakDays, 0);
        // 150 words in 90 seconds are 100 words a minute. The two words of b have no duration, so
        // they count in the total of 152 but not in the speed, and the dismissed transcript counts
        // in neither.
        HistoryTranscript a = transcript(QString("w ").repeated(150), start, 90);
        HistoryTranscript b = transcript("untimed words", start.addSecs(-86400), 0);
        HistoryTranscript c = transcript("hidden", start.addSecs(-2 * 86400));
        c.dismissed = true;
        a.pinned = true;
        store->setTranscripts({a, b, c});
        QCOMPARE(store->overallMetrics(), (TranscriptHistoryStore::OverallMetrics{152, 100}));
        const auto &views = store->derivedViews(start);
        // The dismissed transcript still fills a group here, yet its day adds nothing to the
        // streak, which is 2.
        QCOMPARE(views.groups.size(), size_t(3));
        QCOMPARE(views.groupsExcludingPinned.size(), size_t(2));
        QCOMPARE(views.pinned.size(), size_t(1));
        QCOMPARE(views.streakDays, 2);
        // The same address means that the views are kept and not rebuilt for a later moment of the
        // same day.
        QCOMPARE(&store->derivedViews(start.addSecs(60)), &views);
        // One day later nothing has been dictated on the current day, so the streak is 0 although
        // the day before was active.
        QCOMPARE(store->derivedViews(start.addSecs(86400)).streakDays, 0);
        QCOMPARE(*store->lastActiveDay(), QDateTime(start.date(), QTime(0, 0), Qt::UTC));
        QVERIFY(store->hasVisibleTranscript());
        store->clearHistory();
        QCOMPARE(store->overallMetrics().totalWordCount, 152);
        QCOMPARE(store->metricsArchive().days.size(), 2);
    }

    // The archive remembers at most 400 active days; the oldest go first, so the streak and the
    // last active day, which read the newest, never lose a day.
    void archiveKeepsTheNewestFourHundredDays()
    {
        auto store = makeStore();
        std::vector<HistoryTranscript> list;
        // Days 0 to 400 before the start make 401 active days, one more than the archive keeps, so
        // the day 400 back is dropped.
        for (int day = 0; day < 401; ++day)
            list.push_back(transcript(QStringLiteral("day %1").arg(day), start.addSecs(-qint64(day) * 86400)));
        store->setTranscripts(list);
        store->clearHistory();
        const QStringList days = store->metricsArchive().days;
        QCOMPARE(days.size(), 400);
        const HistoryCalendar calendar = store->calendar();
        QCOMPARE(days.front(), dayKey(start, calendar));
        QCOMPARE(days.back(), dayKey(start.addSecs(-399 * 86400), calendar));
        // Each text has two words, so 401 x 2 = 802.
        QCOMPARE(store->overallMetrics().totalWordCount, 802); // the words of the dropped day stay
        QCOMPARE(store->derivedViews(start).streakDays, 400);
    }

    void persistenceKeepsNewestSnapshot()
    {
        TranscriptHistoryPersistence persistence;
        const std::vector<HistoryTranscript> two{transcript("a", start), transcript("b", start)};
        QVERIFY(result(persistence.write(two, 3, path(), 2, std::nullopt)));
        // Snapshot 1 comes after snapshot 2 was stored, so it is skipped. It still reports true,
        // because the file already holds something newer.
        QVERIFY(result(persistence.write({}, 3, path(), 1, std::nullopt)));
        QCOMPARE(fileJson(path()).at("transcripts").size(), size_t(2));

        // A new object, since the number of the last stored snapshot belongs to the one above. On
        // Linux no file can be created at this path, so snapshot 2 is never stored, and the older
        // one must not report success on its account.
        TranscriptHistoryPersistence failing;
        QVERIFY(!result(failing.write(two, 3, QStringLiteral("/proc/self/x.json"), 2, std::nullopt)));
        QVERIFY(!result(failing.write(two, 3, QStringLiteral("/proc/self/x.json"), 1, std::nullopt)));
    }
};

// The tests need no windows, so they run under a QCoreApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_TranscriptHistoryStore)
#include "tst_TranscriptHistoryStore.moc"
