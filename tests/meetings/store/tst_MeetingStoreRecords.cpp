/*
 * Exercises how MeetingStore reads, rebuilds, repairs and refuses the meeting.json records in its
 * folders. A test typically creates a meeting through StoreFixture, edits the files on disk behind
 * the store's back, calls the store through f.call, and then compares the returned record with the
 * bytes or the record left on disk. The helpers at the top read and write those files directly, so
 * that expectations do not pass through the store under test. Each test function builds its own
 * fixture, so no test relies on what another one left behind.
 */
#include "StoreFixture.h"

#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingNotesDocument.h"

using namespace qh;
using namespace qh::test;
using meetingjson::Json;

namespace {

// Use this only where the file must hold a decodable record, because the result of fromJson is
// dereferenced without a check.
MeetingRecord readRecordFile(StoreFixture &f, const QUuid &id)
{
    return *MeetingRecord::fromJson(Json::parse(readBytes(f.path(id, QStringLiteral("meeting.json"))).toStdString()));
}

// The folder defaults to the record's own id. Passing another id puts a record into a folder it
// does not belong to, which the foreign record test needs.
void writeRecordFile(StoreFixture &f, const MeetingRecord &r, std::optional<QUuid> folder = {})
{
    QVERIFY(writeBytes(f.path(folder.value_or(r.id), QStringLiteral("meeting.json")), *meetingjson::encode(*r.toJson())));
}

QByteArray encoded(const Json &value)
{
    return *meetingjson::encode(value);
}

// Notes files that are JSON but no notes document the notes' own readers take.
void undecodableNotesRows()
{
    QTest::addColumn<QByteArray>("notes");
    QTest::newRow("not JSON") << QByteArray("{not json");
    // The title can be read here, but the rest of the document is absent, so a reader that only
    // looked for a title would wrongly accept it.
    QTest::newRow("only a notes title") << QByteArray(R"({"version":2,"notes":{"title":"Budget review"}})");
    // This row and the ones below start from a fresh complete document and damage one field, so
    // that field alone must be enough for the refusal.
    Json noDate = notesDocument(QStringLiteral("Budget review"));
    noDate.erase("generatedAt");
    QTest::newRow("no generatedAt") << encoded(noDate);
    Json textDate = notesDocument(QStringLiteral("Budget review"));
    textDate["generatedAt"] = "yesterday";
    QTest::newRow("generatedAt of the wrong type") << encoded(textDate);
    Json numberedTitle = notesDocument(QStringLiteral("Budget review"));
    // The title stays the valid string "Budget review". Only the overview becomes a number, so a
    // sound title must not be taken from notes that are broken elsewhere.
    numberedTitle["notes"]["overview"] = 42;
    QTest::newRow("overview of the wrong type") << encoded(numberedTitle);
    Json noSections = notesDocument(QStringLiteral("Budget review"));
    noSections["notes"].erase("sections");
    QTest::newRow("notes without their sections") << encoded(noSections);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the slot of the same name without that ending, so the two must be renamed together.
class tst_MeetingStoreRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createReplacesTheRecordOfAnExistingFolder()
    {
        StoreFixture f;
        const QUuid id = f.create(100);
        // A file the store did not write shows whether creating the meeting again replaces the
        // record only or the whole folder.
        QVERIFY(writeBytes(f.path(id, QStringLiteral("other.txt")), "kept"));
        const MeetingApp app{QStringLiteral("zoom"), QStringLiteral("Zoom"), QStringLiteral("zoom")};
        auto made = f.call([&](MeetingStore &s) { return s.createMeeting(id, json::fromReferenceSeconds(200), app); });
        QVERIFY(made.ok());
        QCOMPARE(made->phase, MeetingPhase::Recording);
        QCOMPARE(readRecordFile(f, id), *made);
        QVERIFY(QFileInfo::exists(f.path(id, QStringLiteral("other.txt"))));
        // Qt reports the owner's rights twice, as Owner and as User bits, so a folder open to its
        // owner alone yields both sets. The hexadecimal mask also keeps the group and other
        // digits, which must be zero.
        QCOMPARE(QFileInfo(f.store->meetingFolder(id)).permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }

    // A read of a record that someone changed on disk brings the loaded index up to date.
    void readingARecordRefreshesItsIndexEntry()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // The index has to be loaded before the file changes. Otherwise the last check could be
        // met by an index first built from the new title, not by the refresh.
        QVERIFY(f.call([](MeetingStore &s) { return s.loadIndex(); }).ok());
        MeetingRecord changed = readRecordFile(f, id);
        changed.title = QStringLiteral("Quarterly review");
        changed.titleSource = MeetingTitleSource::User;
        QVERIFY(writeBytes(f.path(id, QStringLiteral("meeting.json")), *meetingjson::encode(*changed.toJson())));
        QVERIFY(f.call([&](MeetingStore &s) { return s.record(id); }).ok());
        QCOMPARE(f.call([](MeetingStore &s) { return s.loadIndex(); })->value(id).title, std::optional(QStringLiteral("Quarterly review")));
    }

    void missingRecordIsRebuilt_data()
    {
        QTest::addColumn<QByteArray>("capture");
        QTest::addColumn<bool>("fromJournal"); // the times are the journal's, else the folder's
        QTest::addColumn<QString>("entryPhase");
        QTest::addColumn<int>("entryRevision"); // -1: none
        QTest::addColumn<int>("revision");
        // A complete journal running from 500 to 560, which are the start and end the rebuilt
        // record must carry.
        const QByteArray journal =
            R"({"capturesSystemAudio":false,"health":{"droppedInputFrames":0,"microphoneRestarts":0,)"
            R"("systemAudioConfirmed":false,"systemSilentWhilePlayingSeconds":0,"systemTapRebuilds":0},)"
            R"("masks":[],"segments":[],"stage":"stopped","startedAt":500,"stopReason":"user","stoppedAt":560,"version":1})";
        QTest::newRow("bare folder") << QByteArray() << false << QString() << -1 << 0;
        QTest::newRow("capture journal") << journal << true << QString() << -1 << 0;
        // Every other reader takes such a journal for none: the times must not come from it.
        QTest::newRow("journal that does not decode") << QByteArray(R"({"startedAt":500,"stoppedAt":560})") << false
                                                      << QString() << -1 << 0;
        // The quotes are part of the search text, so the stage value changes while the key
        // "stoppedAt" stays intact. The times are still there, and only the stage makes the
        // journal unusable.
        QTest::newRow("journal of an unknown stage")
            << QByteArray(journal).replace(R"("stopped")", R"("finished")") << false << QString() << -1 << 0;
        // The entry has no revision, yet a ready phase leads to revision 1. In the next row the
        // entry's own revision, 4, is taken over.
        QTest::newRow("ready entry") << QByteArray() << false << "ready" << -1 << 1;
        QTest::newRow("processing entry") << QByteArray() << false << "processing" << 4 << 4;
    }
    void missingRecordIsRebuilt()
    {
        QFETCH(QByteArray, capture);
        QFETCH(bool, fromJournal);
        QFETCH(QString, entryPhase);
        QFETCH(int, entryRevision);
        QFETCH(int, revision);
        StoreFixture f;
        const QUuid id = f.create(100);
        // An empty phase leaves the index as create wrote it. Otherwise the first entry, the only
        // meeting in this fixture, is edited.
        if (!entryPhase.isEmpty()) {
            Json index = Json::parse(readBytes(f.root() + QStringLiteral("/index.json")).toStdString());
            index["meetings"][0]["phase"] = entryPhase.toStdString();
            // Erased first, so that a row with -1 really has no revision in its entry.
            index["meetings"][0].erase("transcriptRevision");
            if (entryRevision >= 0)
                index["meetings"][0]["transcriptRevision"] = entryRevision;
            QVERIFY(writeBytes(f.root() + QStringLiteral("/index.json"), *meetingjson::encode(index)));
        }
        QFile::remove(f.path(id, QStringLiteral("meeting.json")));
        if (!capture.isEmpty())
            QVERIFY(writeBytes(f.path(id, QStringLiteral("capture.json")), capture));
        // Index, record and journal are all prepared before this, so the reopened store meets them
        // as they are on disk.
        f.reopen();
        auto r = f.call([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(r.ok());
        QCOMPARE(r->phase, MeetingPhase::Interrupted);
        QCOMPARE(r->notes, MeetingNotesState::Pending);
        QCOMPARE(r->transcriptRevision, revision);
        if (!fromJournal) {
            // Without a usable journal the start comes from the folder's birth time, with a second
            // allowed for rounding, and no end is made up.
            QVERIFY(qAbs(r->startedAt.secsTo(QFileInfo(f.store->meetingFolder(id)).birthTime())) <= 1);
            QVERIFY(!r->endedAt);
        } else {
            QCOMPARE(json::toReferenceSeconds(r->startedAt), 500.0);
            QCOMPARE(json::toReferenceSeconds(*r->endedAt), 560.0);
        }
        // The rebuilt record must also have been written back, not just returned.
        QCOMPARE(readRecordFile(f, id), *r);
    }

    void undecodableOrForeignRecordIsMovedAside()
    {
        StoreFixture f;
        const QUuid id = f.create();
        MeetingRecord foreign = readRecordFile(f, id);
        foreign.id = QUuid::createUuid();
        // The record decodes, but its id is not the folder's. The folder has to be given, since by
        // default the file would go to the new id.
        writeRecordFile(f, foreign, id);
        auto r = f.call([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(r.ok());
        QCOMPARE(r->id, id);
        QCOMPARE(r->phase, MeetingPhase::Interrupted);
        // The rejected file is kept under a new name beside the rebuilt record.
        QCOMPARE(QDir(f.store->meetingFolder(id)).entryList({QStringLiteral("meeting.unreadable-*.json")}).size(), 1);
    }

    void newerRecordMakesTheMeetingReadOnly()
    {
        StoreFixture f;
        const QUuid id = f.create();
        MeetingRecord r = readRecordFile(f, id);
        r.version = 2;
        writeRecordFile(f, r);
        // Taken after the version was raised, so the comparison below shows that neither the read
        // nor the refused title change touched the file.
        const QByteArray before = readBytes(f.path(id, QStringLiteral("meeting.json")));
        auto read = f.call([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(read.ok());
        QCOMPARE(read->version, 2);
        auto titled = f.call([&](MeetingStore &s) { return s.setTitle(QStringLiteral("New"), id); });
        QVERIFY(!titled.ok() && MeetingStore::is(titled.error(), MeetingStore::StoreError::ReadOnly));
        QCOMPARE(readBytes(f.path(id, QStringLiteral("meeting.json"))), before);

        // A newer record that does not decode at all is refused and left where it is.
        const QUuid other = f.create();
        // The version can be read although startedAt has the wrong type. That must win over the
        // decoding failure, or the file would be moved aside like a damaged one.
        const QByteArray undecodable = R"({"version":3,"startedAt":"soon"})";
        QVERIFY(writeBytes(f.path(other, QStringLiteral("meeting.json")), undecodable));
        auto refused = f.call([&](MeetingStore &s) { return s.record(other); });
        QVERIFY(!refused.ok() && MeetingStore::is(refused.error(), MeetingStore::StoreError::ReadOnly));
        QCOMPARE(readBytes(f.path(other, QStringLiteral("meeting.json"))), undecodable);
        // With meeting.json as the sole file, no renamed copy was made and nothing was rebuilt.
        QCOMPARE(filesIn(f.store->meetingFolder(other)), QStringList{QStringLiteral("meeting.json")});
    }

    void readyNotesRepairAMissingTitle()
    {
        StoreFixture f;
        const QUuid id = f.create();
        MeetingRecord r = readRecordFile(f, id);
        r.notes = MeetingNotesState::Ready;
        writeRecordFile(f, r);
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), "{not json"));
        // Unreadable notes must not fail the read. The record comes back without a title, and the
        // later read in the same store still has to pick up the good notes.
        auto unchanged = f.call([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(unchanged.ok() && !unchanged->title);
        QVERIFY(!readRecordFile(f, id).title);

        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), encoded(notesDocument(QStringLiteral("Budget review")))));
        auto repaired = f.call([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(repaired.ok());
        QCOMPARE(repaired->title, QStringLiteral("Budget review"));
        QCOMPARE(repaired->titleSource, MeetingTitleSource::Notes);
        QCOMPARE(readRecordFile(f, id).title, QStringLiteral("Budget review"));
    }

    // A notes file the notes' readers cannot show names no meeting: the read returns the record
    // as it was and writes nothing, and clearing the title fails rather than dropping it.
    void undecodableNotesGiveNoTitle_data() { undecodableNotesRows(); }
    void undecodableNotesGiveNoTitle()
    {
        QFETCH(QByteArray, notes);
        StoreFixture f;
        const QUuid id = f.create();
        MeetingRecord r = readRecordFile(f, id);
        r.notes = MeetingNotesState::Ready;
        writeRecordFile(f, r);
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), notes));
        const QByteArray before = readBytes(f.path(id, QStringLiteral("meeting.json")));

        auto read = f.call([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(read.ok());
        QCOMPARE(*read, r);
        QCOMPARE(readBytes(f.path(id, QStringLiteral("meeting.json"))), before);

        // Without a title of its own, the record would have to take one from the notes, so here
        // their decoding error reaches the caller.
        auto cleared = f.call([&](MeetingStore &s) { return s.setTitle(std::nullopt, id); });
        QVERIFY(!cleared.ok());
        QVERIFY(meetingjson::isDecodeError(cleared.error()));
        QCOMPARE(readBytes(f.path(id, QStringLiteral("meeting.json"))), before);
        QCOMPARE(readBytes(f.path(id, QStringLiteral("notes.json"))), notes);
    }

    // Clearing a title falls back on the stored notes' title.
    void clearedTitleFallsBackOnTheNotes()
    {
        StoreFixture f;
        const QUuid id = f.create();
        MeetingRecord r = readRecordFile(f, id);
        r.notes = MeetingNotesState::Ready;
        r.title = QStringLiteral("Mine");
        r.titleSource = MeetingTitleSource::User;
        writeRecordFile(f, r);
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), encoded(notesDocument(QStringLiteral("Budget review")))));
        // A title of blanks counts as none, so "Mine" gives way to the notes' title and the source
        // changes from User to Notes.
        auto cleared = f.call([&](MeetingStore &s) { return s.setTitle(QStringLiteral(" "), id); });
        QVERIFY(cleared.ok());
        QCOMPARE(cleared->title, std::optional(QStringLiteral("Budget review")));
        QCOMPARE(cleared->titleSource, MeetingTitleSource::Notes);
        QCOMPARE(readRecordFile(f, id), *cleared);
    }

    void setTitle_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("source");
        // The ends are trimmed and the line breaks, with the empty line between them, become one
        // space. The double space inside the second line is kept.
        QTest::newRow("lines joined") << "  Quarterly\n\nplan  x " << "" << "Quarterly plan  x" << int(MeetingTitleSource::User);
        // The given text is blank once trimmed, so the calendar title is used, trimmed as well.
        QTest::newRow("calendar fallback") << " \n " << "  Standup  " << "Standup" << int(MeetingTitleSource::Calendar);
        QTest::newRow("cleared") << "" << "" << "" << int(MeetingTitleSource::None);
    }
    void setTitle()
    {
        QFETCH(QString, given);
        QFETCH(QString, calendar);
        QFETCH(QString, title);
        QFETCH(int, source);
        StoreFixture f;
        const QUuid id = f.create();
        MeetingRecord r = readRecordFile(f, id);
        if (!calendar.isEmpty())
            r.calendarTitle = calendar;
        writeRecordFile(f, r);
        auto set = f.call([&](MeetingStore &s) { return s.setTitle(given, id); });
        QVERIFY(set.ok());
        // An absent title compares as an empty string, which lets the "cleared" row expect "".
        QCOMPARE(set->title.value_or(QString()), title);
        QCOMPARE(int(set->titleSource), source);
        QCOMPARE(readRecordFile(f, id), *set);
        // The loaded index must show the new title too, not only the record.
        auto entry = f.call([&](MeetingStore &s) { return s.loadIndex(); })->value(id);
        QCOMPARE(entry.title.value_or(QString()), title);
    }

    void checkFileVersions_data()
    {
        QTest::addColumn<QByteArray>("edits");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("readOnly");
        // Version 2 of this file is still accepted in full, whereas a meeting.json of version 2
        // already makes the meeting read-only.
        QTest::newRow("version 2") << QByteArray(R"({"version":2})") << true << false;
        // A newer version is no error: the check succeeds and the meeting becomes read-only. A
        // version of the wrong type is the reverse, a failed check without the read-only state.
        QTest::newRow("version 3") << QByteArray(R"({"version":3})") << true << true;
        QTest::newRow("text version") << QByteArray(R"({"version":"3"})") << false << false;
    }
    void checkFileVersions()
    {
        QFETCH(QByteArray, edits);
        QFETCH(bool, ok);
        QFETCH(bool, readOnly);
        StoreFixture f;
        const QUuid id = f.create();
        QVERIFY(writeBytes(f.path(id, QStringLiteral("edits.json")), edits));
        QCOMPARE(f.call([&](MeetingStore &s) { return s.checkFileVersions(id); }).ok(), ok);
        QCOMPARE(f.call([&](MeetingStore &s) { return s.isReadOnly(id); }), readOnly);
        // A random id has no meeting folder, and the check must fail for it.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.checkFileVersions(QUuid::createUuid()); }).ok());
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_MeetingStoreRecords)
#include "tst_MeetingStoreRecords.moc"
