/*
 * Checks how the store's index agrees with the meeting folders on disk. The usual path is to
 * create a meeting, change files or their times behind the store's back, reopen the fixture, call
 * loadIndex() and compare its answer with index.json. File times matter as much as contents,
 * because a record at least as new as the index is read again. Order therefore counts in the
 * tests: a write gives a file a new time, so times are set after the writes they must outlast.
 */
#include "StoreFixture.h"

#include "meetings/records/MeetingJson.h"

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qh;
using namespace qh::test;
using meetingjson::Json;

namespace {

void setMTime(const QString &path, const QDateTime &date)
{
    QFile file(path);
    // ReadWrite keeps the contents, where WriteOnly would truncate them, and setFileTime needs an
    // open file. It would also create a missing file, so settle() checks that the record exists
    // first.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(date, QFileDevice::FileModificationTime));
}

// Makes every meeting.json older than index.json, as after a quiet run.
void settle(StoreFixture &f)
{
    // An hour is far beyond the granularity of file times, so an index.json written just now ends
    // up strictly newer than the records.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QString &name : QDir(f.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString record = f.root() + QLatin1Char('/') + name + QStringLiteral("/meeting.json");
        if (QFileInfo::exists(record))
            setMTime(record, past);
    }
}

// Reads the disk on each call instead of asking the store, so a test sees what was written and not
// what the store holds in memory.
Json indexFile(StoreFixture &f)
{
    return Json::parse(readBytes(f.root() + QStringLiteral("/index.json")).toStdString());
}

} // namespace

// The slots share no state: those that need a store build a fixture with its own temporary root,
// so each can run alone.
class tst_MeetingStoreIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLoadCreatesTheRoot()
    {
        StoreFixture f;
        // As the application calls it: a coroutine that resumes once the store has answered.
        const bool empty = QCoro::waitFor([&]() -> QCoro::Task<bool> {
            // The lambda captures `f` by reference and is itself a temporary. Both outlive the
            // coroutine, because waitFor() returns only once it has finished, still within the
            // full expression.
            const auto index = co_await f.store->run([](MeetingStore &s) { return s.loadIndex(); });
            co_return index.ok() && index->isEmpty();
        }());
        QVERIFY(empty);
        // Qt reports the owner's bits a second time as those of the current user, so mode 0700
        // shows as both sets. The mask keeps the group and other bits too, so access for anyone
        // else fails the comparison.
        QCOMPARE(QFileInfo(f.root()).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                               | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        QVERIFY(!QFileInfo::exists(f.root() + QStringLiteral("/index.json")));
    }

    void indexFileGoldenBytesAndOrder()
    {
        StoreFixture f;
        const QUuid older = f.create(100);
        const QUuid newer = f.create(200);
        const Json file = indexFile(f);
        QCOMPARE(file["meetings"].size(), size_t(2));
        // Newest start first: the meetings are created with 100 and then 200, and come back as
        // 200, 100.
        QCOMPARE(json::uuid(file["meetings"][0], "id"), newer);
        QCOMPARE(json::uuid(file["meetings"][1], "id"), older);
        // Parsed and dumped again, this pins keys, values and number form but not the file's
        // whitespace. A value that is not set, such as the title, has no key at all, and the start
        // is written as 100, not 100.0.
        QCOMPARE(QString::fromStdString(file["meetings"][1].dump()),
                 QStringLiteral(R"({"audio":"uncompressed","durationSeconds":0,"id":"%1","notes":"pending","phase":"recording","startedAt":100,"transcriptRevision":0})")
                     .arg(json::uuidText(older)));
        QCOMPARE(QFileInfo(f.root() + QStringLiteral("/index.json")).permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void rebuildRules_data()
    {
        QTest::addColumn<QString>("change");
        // True when loadIndex() must take the entry from meeting.json again, false when the entry
        // in index.json is good enough.
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("unchanged") << "none" << false;
        QTest::newRow("record newer than index") << "touch" << true;
        // Equal times count as stale: a record written in the same tick as the index cannot be
        // told from one written after it.
        QTest::newRow("record as new as the index") << "sameTime" << true;
        QTest::newRow("entry without app id") << "appName" << true;
        QTest::newRow("pending notes write") << "notesWrite" << true;
        QTest::newRow("no entry") << "dropEntry" << true;
    }
    void rebuildRules()
    {
        QFETCH(QString, change);
        QFETCH(bool, refreshed);
        StoreFixture f;
        const QUuid id = f.create();
        // The record on disk says something the index does not, so a refresh shows.
        MeetingRecord r = *MeetingRecord::fromJson(Json::parse(readBytes(f.path(id, QStringLiteral("meeting.json"))).toStdString()));
        r.title = QStringLiteral("Changed by hand");
        QVERIFY(writeBytes(f.path(id, QStringLiteral("meeting.json")), *meetingjson::encode(*r.toJson())));
        // Has to follow the hand-made write, which gave the record a new time; otherwise the
        // "unchanged" row would look touched as well.
        settle(f);
        Json file = indexFile(f);
        // A minute ahead, so the record stays newer than the index file that is written again
        // below.
        if (change == QLatin1String("touch"))
            setMTime(f.path(id, QStringLiteral("meeting.json")), QDateTime::currentDateTimeUtc().addSecs(60));
        if (change == QLatin1String("appName"))
            file["meetings"][0]["appName"] = "Zoom";
        if (change == QLatin1String("dropEntry"))
            file["meetings"] = Json::array();
        if (change == QLatin1String("notesWrite")) {
            // The write-ahead form holds notes and edits side by side. A document without a
            // version is still applied, as the checks at the end of this test show.
            Json write = Json::object();
            write["notes"] = notesDocument(QStringLiteral("From the notes"));
            write["notes"].erase("version");
            write["edits"] = Json::object();
            QVERIFY(writeBytes(f.path(id, QStringLiteral("notes-write.json")), *meetingjson::encode(write)));
        }
        // Written in every row, changed or not, so that the rows differ in nothing but their
        // change.
        QVERIFY(writeBytes(f.root() + QStringLiteral("/index.json"), *meetingjson::encode(file)));
        if (change == QLatin1String("sameTime")) {
            // Set after the index is written, since that write would replace its time. One stamp
            // serves both files, because two readings of the clock could differ.
            const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(60);
            setMTime(f.root() + QStringLiteral("/index.json"), stamp);
            setMTime(f.path(id, QStringLiteral("meeting.json")), stamp);
        }
        f.reopen();
        auto index = f.call([](MeetingStore &s) { return s.loadIndex(); });
        QVERIFY(index.ok());
        QCOMPARE(index->contains(id), change != QLatin1String("dropEntry") || refreshed);
        if (!refreshed) {
            // The title written by hand is absent, so the entry came from index.json and the
            // record was not read again.
            QVERIFY(!index->value(id).title);
            return;
        }
        const QString expected = change == QLatin1String("notesWrite") ? QStringLiteral("Changed by hand") : QStringLiteral("Changed by hand");
        QCOMPARE(index->value(id).title, expected);
        if (change == QLatin1String("notesWrite")) {
            // Loading the index also completes the pending write: its file is gone and the entry
            // already shows the notes as ready.
            QVERIFY(!QFileInfo::exists(f.path(id, QStringLiteral("notes-write.json"))));
            QCOMPARE(index->value(id).notes, MeetingNotesState::Ready);
        }
        // The refreshed entry was written.
        QCOMPARE(json::string(indexFile(f)["meetings"][0], "title"), expected);
    }

    void foldersDecideWhatIsAMeeting()
    {
        StoreFixture f;
        const QUuid id = f.create();
        const QUuid gone = f.create();
        // Removed without telling the store, so index.json still lists this meeting and the load
        // has to drop it.
        QDir(f.store->meetingFolder(gone)).removeRecursively();
        QDir().mkpath(f.root() + QStringLiteral("/not-a-meeting"));
        QVERIFY(writeBytes(f.root() + QLatin1Char('/') + json::uuidText(QUuid::createUuid()), "a file"));
        const QUuid trashed = QUuid::createUuid();
        QDir().mkpath(f.root() + QStringLiteral("/.trash/") + json::uuidText(trashed));
        // A folder named by a UUID in lower case: on a case-sensitive disk the store's paths
        // (upper case) never reach it, so it is no meeting and must not keep the index unsettled.
        const QUuid lower = QUuid::createUuid();
        const QString lowerFolder = f.root() + QLatin1Char('/') + json::uuidText(lower).toLower();
        // The copied record carries the new id, so its contents fit the folder; only the case of
        // the folder's name keeps it out.
        QVERIFY(writeBytes(lowerFolder + QStringLiteral("/meeting.json"),
                           readBytes(f.path(id, QStringLiteral("meeting.json"))).replace(json::uuidText(id).toLatin1(), json::uuidText(lower).toLatin1())));
        f.reopen();
        auto index = f.call([](MeetingStore &s) { return s.loadIndex(); });
        QVERIFY(index.ok());
        QCOMPARE(index->keys(), QList<QUuid>{id});
        // index() has a value only once a load has been adopted, so none of the stray names may
        // hold that back.
        QVERIFY(f.call([](MeetingStore &s) { return s.index().has_value(); }));
        QCOMPARE(indexFile(f)["meetings"].size(), size_t(1));
        // Trashed meetings count here although the index leaves them out.
        QCOMPARE(f.call([](MeetingStore &s) { return s.allMeetingIDs(); }).value(), (QSet<QUuid>{id, trashed}));
        QVERIFY(f.call([](MeetingStore &s) { return s.deleteAllMeetings(); }).ok());
        // Deleting everything leaves a folder alone that the store does not regard as a meeting.
        QVERIFY(QFileInfo(lowerFolder).isDir());
    }

    // A root that cannot be listed (here: no file descriptor left, as in a process that ran out)
    // is a failure, never an empty library: the folders and chats are pruned to what the listing
    // returns, and deleting everything must not report success over meetings that are still there.
    void unlistableRootIsAFailure()
    {
#if defined(QUILLHAVEN_SANITIZE)
        // The undefined-behaviour sanitizer opens a pipe to check each type it has not met yet;
        // without a descriptor it reports every such object as a bad one.
        QSKIP("the sanitizer's type checks need descriptors of their own");
#endif
        StoreFixture f;
        const QUuid id = f.create();
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &old) == 0);
        // open() returns the lowest free number, so all those below it are taken. If it is 9, a
        // limit of 9 allows 0 to 8 and leaves none to open.
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
        // without privileges.
        rlimit tight = old;
        tight.rlim_cur = rlim_t(lowestFree);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
        const auto ids = f.call([](MeetingStore &s) { return s.allMeetingIDs(); });
        const Status deleted = f.call([](MeetingStore &s) { return s.deleteAllMeetings(); });
        // Restored before the results are checked, because a failing QVERIFY returns at once and
        // would leave the rest of the run without descriptors.
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &old) == 0);
        QVERIFY(!ids.ok());
        QVERIFY(!deleted.ok());
        QVERIFY(QFileInfo(f.store->meetingFolder(id)).isDir());
    }

    void undecodableIndexIsMovedAsideAndRebuilt()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // Valid JSON with a number where the id belongs: parsing succeeds and decoding fails.
        QVERIFY(writeBytes(f.root() + QStringLiteral("/index.json"), R"({"version":1,"meetings":[{"id":3}]})"));
        f.reopen();
        auto index = f.call([](MeetingStore &s) { return s.loadIndex(); });
        QVERIFY(index.ok() && index->contains(id));
        QCOMPARE(QDir(f.root()).entryList({QStringLiteral("index.unreadable-*.json")}).size(), 1);
        QCOMPARE(indexFile(f)["meetings"].size(), size_t(1));
        // A newer index version is read as usual.
        Json file = indexFile(f);
        file["version"] = 7;
        QVERIFY(writeBytes(f.root() + QStringLiteral("/index.json"), *meetingjson::encode(file)));
        // Makes the record older than the index, so the entry can come from the version 7 file
        // itself.
        settle(f);
        f.reopen();
        QVERIFY(f.call([](MeetingStore &s) { return s.loadIndex(); })->contains(id));
        // Still the one copy from the first half, so the version 7 file was not moved aside.
        QCOMPARE(QDir(f.root()).entryList({QStringLiteral("index.unreadable-*.json")}).size(), 1);
    }

    void unloadableRecordKeepsTheOldEntryAndIsNotAdopted()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // A newer record that this release cannot decode cannot be rebuilt either.
        const QByteArray newer = R"({"version":3,"id":"x"})";
        QVERIFY(writeBytes(f.path(id, QStringLiteral("meeting.json")), newer));
        // Newer than the index, so the store has to try the record instead of relying on its
        // entry.
        setMTime(f.path(id, QStringLiteral("meeting.json")), QDateTime::currentDateTimeUtc().addSecs(60));
        f.reopen();
        auto index = f.call([](MeetingStore &s) { return s.loadIndex(); });
        QVERIFY(index.ok());
        QVERIFY(index->contains(id)); // the entry of the old file
        // loadIndex() still answers, but the result is not adopted while a record could not be
        // read.
        QVERIFY(!f.call([](MeetingStore &s) { return s.index().has_value(); }));
        QCOMPARE(readBytes(f.path(id, QStringLiteral("meeting.json"))), newer);
    }

    void updateIndexRemovesAnEntry()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // An empty optional removes the entry, and index.json is rewritten by the same call.
        f.call([&](MeetingStore &s) { s.updateIndex(id, std::nullopt); });
        QCOMPARE(indexFile(f)["meetings"].size(), size_t(0));
    }

    void entryApp()
    {
        MeetingStore::IndexEntry e;
        QVERIFY(!e.app() && !e.appDisplayName());
        e.providerID = QStringLiteral("zoom");
        // A provider id alone is enough for an app: the bundle id stays empty and the name comes
        // from the provider, "zoom" giving "Zoom".
        QCOMPARE(e.app()->bundleID, QString());
        QCOMPARE(e.appDisplayName(), QStringLiteral("Zoom"));
    }
};

// Gives the tests a QCoreApplication, whose event loop waitFor() needs, without a display. The
// .moc include follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_MeetingStoreIndex)
#include "tst_MeetingStoreIndex.moc"
