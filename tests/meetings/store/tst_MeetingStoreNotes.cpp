/*
 * Checks how the store reads, writes and recovers the files beside a meeting's record: generated
 * notes, edits, Ask chats and the user's own notes. Tests plant bytes directly in the meeting
 * folder, run one store request and then compare both the answer and the bytes left on disk. Three
 * outcomes recur for a file that cannot be used: it is moved aside under an "unreadable" name,
 * left in place because a newer version wrote it, or refused with an error. Reading can change
 * state, since it may complete a pending notes write or mark the meeting read-only, so the order
 * of calls within a test matters. Ports passed to the fixture stand in for carrying over edits and
 * merging user notes.
 */
#include "StoreFixture.h"

#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingTranscript.h"

#include "../SmallFilesystem.h"

using namespace qh;
using namespace qh::test;
using meetingjson::Json;

namespace {

const QUuid kJob = QUuid::fromString(QLatin1String("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

// The notes of the job kJob.
Json jobNotes(const QString &title = QStringLiteral("Launch plan"))
{
    // The generation is the job's UUID as text, upper case as uuidText() writes it;
    // completeNotesJob() matches notes to their job by it.
    return test::notesDocument(title, json::uuidText(kJob));
}

// Reads meeting.json from disk, past anything the store holds in memory. The decoded record is
// dereferenced unchecked, so call it only where the file is known to be valid.
MeetingRecord recordFile(StoreFixture &f, const QUuid &id)
{
    return *MeetingRecord::fromJson(Json::parse(readBytes(f.path(id, QStringLiteral("meeting.json"))).toStdString()));
}

// A turn with nothing but its id, which is enough for the store to keep, order and match turns.
Json turn(const char *id)
{
    Json t = Json::object();
    t["id"] = id;
    return t;
}

const QUuid kNote = QUuid::fromString(QLatin1String("0D6C8E0A-3B7E-4F2C-9E51-6A1F2B3C4D5E"));

// A note with the parts its readers require: id, time and text. All notes made here share the id
// kNote, so a test that needs two distinct notes has to replace one.
Json note(std::initializer_list<MeetingMentionTarget> targets)
{
    Json n = Json::object();
    n["id"] = json::uuidText(kNote).toStdString();
    n["at"] = 12.5;
    n["text"] = "x";
    n["mentions"] = Json::array();
    for (const auto &target : targets)
        n["mentions"].push_back(MeetingMentionSpan{0, QStringLiteral("x"), target, true}.toJson());
    return n;
}

} // namespace

class tst_MeetingStoreNotes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveNotesWritesEverythingTogether()
    {
        MeetingStore::Ports ports;
        // Receives the third argument of saveNotes() as `a` and turns it into a user task. The
        // edits are changed through the reference and stored along with the notes; the returned
        // value becomes the result of saveNotes().
        ports.carryOver = [](const std::optional<Json> &, const Json &, const Json &a, const Json &, MeetingEdits &edits) {
            edits.userTasks.push_back(*MeetingUserTask::make(QString::fromStdString(a.get<std::string>()), QDateTime::currentDateTimeUtc()));
            return Json::parse(R"({"carried":1})");
        };
        StoreFixture f(ports);
        const QUuid id = f.create();
        // saveNotes() is given kJob below and refuses notes whose job file is missing or names
        // another job, so this file has to exist first.
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes-job.json")), QStringLiteral(R"({"id":"%1"})").arg(json::uuidText(kJob)).toUtf8()));
        auto saved = f.call([&](MeetingStore &s) { return s.saveNotes(jobNotes(), id, Json("Follow up"), Json(), kJob); });
        QVERIFY(saved.ok());
        QVERIFY((*saved)["carried"] == 1);
        // The write-ahead file exists only while a save is under way; a finished save leaves none
        // behind.
        QVERIFY(!QFileInfo::exists(f.path(id, QStringLiteral("notes-write.json"))));
        QVERIFY(meetingjson::sameJson(Json::parse(readBytes(f.path(id, QStringLiteral("notes.json"))).toStdString()), jobNotes()));
        const MeetingRecord r = recordFile(f, id);
        QCOMPARE(r.notes, MeetingNotesState::Ready);
        // The new meeting had no title, so it takes the one from the notes.
        QCOMPARE(r.title, QStringLiteral("Launch plan"));
        auto edits = f.call([&](MeetingStore &s) { return s.edits(id); });
        QCOMPARE(edits->userTasks.size(), size_t(1));
        // The index entry follows the save without a reload from a fresh store.
        QCOMPARE(f.call([](MeetingStore &s) { return s.loadIndex(); })->value(id).notes, MeetingNotesState::Ready);

        // The job file goes only for the exact job id.
        auto lower = jobNotes();
        // The same UUID in lower case. The comparison is on the text, so these notes do not count
        // as the job's result.
        lower["generation"] = json::uuidText(kJob).toLower().toStdString();
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), *meetingjson::encode(lower)));
        // Not an error: the call succeeds with an empty optional, and the job file stays for the
        // notes still to come.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.completeNotesJob(id, kJob); })->has_value());
        QVERIFY(QFileInfo::exists(f.path(id, QStringLiteral("notes-job.json"))));
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), *meetingjson::encode(jobNotes())));
        QVERIFY(f.call([&](MeetingStore &s) { return s.completeNotesJob(id, kJob); })->has_value());
        QVERIFY(!QFileInfo::exists(f.path(id, QStringLiteral("notes-job.json"))));
    }

    void notesOfAReplacedJobAreRefused_data()
    {
        QTest::addColumn<QByteArray>("job");
        // An empty value means that no job file is written at all.
        QTest::newRow("no job file") << QByteArray();
        QTest::newRow("another job") << QByteArray(R"({"id":"0A0B0C0D-0000-4000-8000-000000000001"})");
    }
    void notesOfAReplacedJobAreRefused()
    {
        QFETCH(QByteArray, job);
        StoreFixture f;
        const QUuid id = f.create();
        if (!job.isEmpty())
            QVERIFY(writeBytes(f.path(id, QStringLiteral("notes-job.json")), job));
        // Taken before the call, so the comparison below would catch a write-ahead file or a moved
        // file as well as new notes.
        const QStringList before = filesIn(f.store->meetingFolder(id));
        const QByteArray record = readBytes(f.path(id, QStringLiteral("meeting.json")));
        auto saved = f.call([&](MeetingStore &s) { return s.saveNotes(jobNotes(), id, {}, {}, kJob); });
        // Reported as a cancellation, which a caller can tell apart from a failed save.
        QVERIFY(!saved.ok() && MeetingStore::isCancelled(saved.error()));
        QCOMPARE(filesIn(f.store->meetingFolder(id)), before);
        QCOMPARE(readBytes(f.path(id, QStringLiteral("meeting.json"))), record);
    }

    void leftoverNotesWriteIsCompletedByTheNextRead()
    {
        StoreFixture f;
        const QUuid id = f.create();
        MeetingEdits edits;
        edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Ann"));
        // The state left when a save stops after its write-ahead file: notes and edits wait
        // together in one file, and neither notes.json nor meeting.json knows of them yet.
        Json write = Json::object();
        write["notes"] = jobNotes();
        write["edits"] = edits.toJson();
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes-write.json")), *meetingjson::encode(write)));
        f.reopen();
        // Asking for the record completes the pending write first, so the answer already says
        // Ready although meeting.json did not when it was read from disk.
        auto r = f.call([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(r.ok());
        QCOMPARE(r->notes, MeetingNotesState::Ready);
        QVERIFY(!QFileInfo::exists(f.path(id, QStringLiteral("notes-write.json"))));
        QVERIFY(QFileInfo::exists(f.path(id, QStringLiteral("notes.json"))));
        // The edits half is applied too; had only the notes arrived, the speaker's name would be
        // lost with the removed file.
        QCOMPARE(f.call([&](MeetingStore &s) { return s.edits(id); })->speakerNames.value(QStringLiteral("S1")), QStringLiteral("Ann"));
    }

    void newerLeftoverNotesWriteStays()
    {
        StoreFixture f;
        const QUuid id = f.create();
        Json write = Json::object();
        write["notes"] = jobNotes();
        // One version beyond what this build writes, so applying the file could drop fields that
        // it does not know.
        write["notes"]["version"] = 3;
        write["edits"] = Json::object();
        const QByteArray bytes = *meetingjson::encode(write);
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes-write.json")), bytes));
        auto r = f.call([&](MeetingStore &s) { return s.record(id); });
        // The read fails as a whole. Returning the record as it stands would hide that notes are
        // waiting beside it.
        QVERIFY(!r.ok() && MeetingStore::is(r.error(), MeetingStore::StoreError::ReadOnly));
        QCOMPARE(readBytes(f.path(id, QStringLiteral("notes-write.json"))), bytes);
        // Nothing is applied in part: the pending file keeps its bytes and no notes.json appears.
        QVERIFY(!QFileInfo::exists(f.path(id, QStringLiteral("notes.json"))));
    }

    void readingEdits_data()
    {
        QTest::addColumn<QByteArray>("file"); // "-": the meeting folder is missing
        QTest::addColumn<QString>("outcome");  // empty, notFound, readOnly, movedAside
        QTest::newRow("missing file") << QByteArray() << "empty";
        QTest::newRow("missing folder") << QByteArray("-") << "notFound";
        QTest::newRow("newer version") << QByteArray(R"({"version":3})") << "readOnly";
        QTest::newRow("not json") << QByteArray("{{") << "movedAside";
    }
    void readingEdits()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, outcome);
        StoreFixture f;
        QUuid id = f.create();
        // A fresh id has no folder, which sets a missing meeting apart from a meeting without
        // edits.
        if (file == "-")
            id = QUuid::createUuid();
        else if (!file.isEmpty())
            QVERIFY(writeBytes(f.path(id, QStringLiteral("edits.json")), file));
        // Has to be announced before the call that logs it; an announced message that never comes
        // fails the test.
        if (outcome == QLatin1String("movedAside"))
            QTest::ignoreMessage(QtCriticalMsg, "edits.json unreadable; moving it aside");
        auto edits = f.call([&](MeetingStore &s) { return s.edits(id); });
        if (outcome == QLatin1String("notFound")) {
            QVERIFY(!edits.ok() && MeetingStore::is(edits.error(), MeetingStore::StoreError::NotFound));
            return;
        }
        // Missing, newer and broken files all give usable edits. Only a missing folder is an
        // error.
        QVERIFY(edits.ok());
        QCOMPARE(f.call([&](MeetingStore &s) { return s.isReadOnly(id); }), outcome == QLatin1String("readOnly"));
        QCOMPARE(QDir(f.store->meetingFolder(id)).entryList({QStringLiteral("edits.unreadable-*")}).size(),
                 outcome == QLatin1String("movedAside") ? 1 : 0);
        if (outcome == QLatin1String("readOnly")) {
            // The newer version number survives in the answer, and the file keeps its bytes.
            QCOMPARE(edits->version, 3);
            QCOMPARE(readBytes(f.path(id, QStringLiteral("edits.json"))), file);
        }
    }

    void genericReaderMovesAsideUnlessNewerAndKeepsANewerFileBeforeWriting()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // Valid JSON, but no transcript: decoding it as MeetingTranscript fails, so it is moved
        // aside like a file that does not parse.
        QVERIFY(writeBytes(f.path(id, QStringLiteral("transcript.json")), R"({"version":1})"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("A meeting file is unreadable; moving it aside")));
        QVERIFY(!f.call([&](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id); }));
        QCOMPARE(QDir(f.store->meetingFolder(id)).entryList({QStringLiteral("transcript.unreadable-*")}).size(), 1);
        const QByteArray newer = R"({"version":3})";
        QVERIFY(writeBytes(f.path(id, QStringLiteral("transcript.json")), newer));
        // Also gives nothing, but a higher version is no damage, so the file stays where it is and
        // no message is announced.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id); }));
        QCOMPARE(readBytes(f.path(id, QStringLiteral("transcript.json"))), newer);
        // This build's next write keeps the newer version's file beside it first, once.
        const Json own = Json::object({{"version", 1}});
        QVERIFY(f.call([&](MeetingStore &s) { return s.writeFile(own, QStringLiteral("transcript.json"), id); }).ok());
        // By the second write the file on disk is this build's version 1, so there is nothing more
        // to keep; the count below stays at one.
        QVERIFY(f.call([&](MeetingStore &s) { return s.writeFile(own, QStringLiteral("transcript.json"), id); }).ok());
        QCOMPARE(readBytes(f.path(id, QStringLiteral("transcript.version-3.json"))), newer);
        QCOMPARE(QDir(f.store->meetingFolder(id)).entryList({QStringLiteral("transcript.version-*")}).size(), 1);
        QCOMPARE(readBytes(f.path(id, QStringLiteral("transcript.json"))), QByteArray(R"({"version":1})"));
        // Writing to a meeting without a folder is refused with NotFound.
        auto written = f.call([&](MeetingStore &s) { return s.writeFile(Json::object(), QStringLiteral("x.json"), QUuid::createUuid()); });
        QVERIFY(!written.ok() && MeetingStore::is(written.error(), MeetingStore::StoreError::NotFound));
    }

    // An unreadable file that could not be moved aside (every name beside it taken here; a
    // full folder or a failing disk elsewhere) is not written over: the next write copies it
    // aside first, and is refused while that copy cannot be made.
    void unreadableFileTheMoveLeftInPlaceIsKeptBeforeAWrite()
    {
        // In memory: ten thousand folders made and removed on a real disk take their time.
        SmallFilesystem disk(4 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("needs a tmpfs (root)");
        // The fixture's root lies on the small disk, so the folders made below never reach a real
        // one.
        StoreFixture f(disk.path());
        const QUuid id = f.create();
        const QString path = f.path(id, QStringLiteral("user-notes.json"));
        // Cut off in the middle of an object, so it cannot parse, yet it holds words that exist
        // nowhere else.
        const QByteArray typed = R"([{"text":"the words the user typed", "mentions":)";
        QVERIFY(writeBytes(path, typed));
        const QDir folder(f.store->meetingFolder(id));
        // Predicts the name the store will choose. The manual clock stands still between this line
        // and the move, so the time in the name matches to the second.
        const QString stem = QStringLiteral("user-notes.unreadable-") + f.clock.wallNow().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QStringList taken;
        // Covers the plain name and its numbered variants: n = 1 gives the stem alone, n = 2 gives
        // "-2", and so on to "-9999".
        for (int n = 1; n < 10000; ++n)
            taken << (n == 1 ? stem : stem + u'-' + QString::number(n)) + QStringLiteral(".json");
        // Folders serve as obstacles: a file cannot take the name of an existing folder.
        for (const QString &name : std::as_const(taken))
            QVERIFY(folder.mkpath(name));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("A meeting file is unreadable; moving it aside")));
        QVERIFY(!f.call([&](MeetingStore &s) { return s.readFile(QStringLiteral("user-notes.json"), id); }));
        const Json notes = Json::array({note({})});
        const auto update = [&] { return f.call([&](MeetingStore &s) { return s.updateUserNotes(id, Json::array(), notes); }); };
        // Refused, because writing now would destroy the only copy of the old bytes.
        QVERIFY(!update());
        QCOMPARE(readBytes(path), typed);

        for (const QString &name : std::as_const(taken))
            QVERIFY(QDir(folder.filePath(name)).removeRecursively());
        // With the names free again, the same update succeeds, and the old bytes are copied before
        // the new notes replace them.
        QVERIFY(update());
        // Files only, so that a folder left from the loop above could not pass for the copy.
        const QStringList copies = folder.entryList({QStringLiteral("user-notes.unreadable-*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readBytes(folder.filePath(copies.constFirst())), typed);
        QVERIFY(meetingjson::sameJson(*f.call([&](MeetingStore &s) { return s.readFile(QStringLiteral("user-notes.json"), id); }), notes));
    }

    // A notes file is readable to the store only as the notes' own readers decode it. One that
    // is JSON with notes in it but no such document: the notes with their edits fail with the
    // decoding error and leave it in place; a write-ahead file holding it is not applied (the
    // read fails, nothing is written); the generic reader moves it aside, so the save that
    // follows keeps what was there.
    void undecodableNotesAreUnreadableToEveryReader_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("notes");
        // Each variant starts from a valid document and breaks one field, so a failure points to
        // that field's decoding.
        Json noDate = jobNotes();
        noDate.erase("generatedAt");
        Json textDate = jobNotes();
        textDate["generatedAt"] = "yesterday";
        Json numbered = jobNotes();
        numbered["notes"]["overview"] = 42;
        const std::pair<const char *, QByteArray> documents[] = {
            {"only notes", QByteArray(R"({"version":2,"notes":{"title":"Budget review"}})")},
            {"no generatedAt", *meetingjson::encode(noDate)},
            {"generatedAt as text", *meetingjson::encode(textDate)},
            {"overview a number", *meetingjson::encode(numbered)},
        };
        // Crosses three readers with four documents into twelve rows named like "pending write, no
        // generatedAt".
        for (const QString reader : {QStringLiteral("notes and edits"), QStringLiteral("pending write"), QStringLiteral("generic reader")})
            for (const auto &[name, bytes] : documents)
                QTest::addRow("%s, %s", qPrintable(reader), name) << reader << bytes;
    }
    void undecodableNotesAreUnreadableToEveryReader()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, notes);
        StoreFixture f;
        const QUuid id = f.create();
        if (reader == QLatin1String("notes and edits")) {
            QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), notes));
            // This reader reports the decoding error to its caller and moves nothing, so no log
            // message is announced in this branch.
            const auto read = f.call([&](MeetingStore &s) { return s.notesAndEdits(id); });
            QVERIFY(!read.ok());
            QVERIFY(json::isDecodeError(read.error()));
            QCOMPARE(readBytes(f.path(id, QStringLiteral("notes.json"))), notes);
        } else if (reader == QLatin1String("pending write")) {
            Json write = Json::object();
            write["notes"] = Json::parse(notes.toStdString());
            write["edits"] = MeetingEdits().toJson();
            const QByteArray bytes = *meetingjson::encode(write);
            QVERIFY(writeBytes(f.path(id, QStringLiteral("notes-write.json")), bytes));
            const QByteArray record = readBytes(f.path(id, QStringLiteral("meeting.json")));
            // Both requests must complete the pending write before they can answer, and both fail
            // because its notes cannot be decoded.
            QVERIFY(!f.call([&](MeetingStore &s) { return s.record(id); }).ok());
            QVERIFY(!f.call([&](MeetingStore &s) { return s.edits(id); }).ok());
            QCOMPARE(readBytes(f.path(id, QStringLiteral("notes-write.json"))), bytes);
            QCOMPARE(readBytes(f.path(id, QStringLiteral("meeting.json"))), record);
            // Together with the unchanged record and pending file, this shows that the notes are
            // decoded before anything is written.
            QVERIFY(!QFileInfo::exists(f.path(id, QStringLiteral("notes.json"))));
        } else {
            QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), notes));
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("A meeting file is unreadable; moving it aside")));
            QVERIFY(!f.call([&](MeetingStore &s) { return s.readFile(QStringLiteral("notes.json"), id); }));
            // The read before has already moved the bad file, so this write finds the name free
            // and makes no second copy.
            QVERIFY(f.call([&](MeetingStore &s) { return s.writeFile(jobNotes(), QStringLiteral("notes.json"), id); }).ok());
            const QDir folder(f.store->meetingFolder(id));
            const QStringList copies = folder.entryList({QStringLiteral("notes.unreadable-*.json")}, QDir::Files);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(readBytes(folder.filePath(copies.constFirst())), notes);
            QVERIFY(meetingjson::sameJson(*f.call([&](MeetingStore &s) { return s.readFile(QStringLiteral("notes.json"), id); }),
                                          jobNotes()));
        }
    }

    // Once a newer version's notes make a meeting read-only, none of its files is moved aside:
    // what this build cannot read may be what the newer one wrote.
    void readOnlyMeetingKeepsItsUnreadableFilesInPlace()
    {
        StoreFixture f;
        const QUuid id = f.create();
        Json newer = jobNotes();
        newer["version"] = 3;
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), *meetingjson::encode(newer)));
        // This read sets the read-only state. Had the broken transcript been read first, it would
        // have been moved aside as usual.
        QVERIFY(f.call([&](MeetingStore &s) { return s.readFile(QStringLiteral("notes.json"), id); }));
        QVERIFY(f.call([&](MeetingStore &s) { return s.isReadOnly(id); }));
        const QByteArray broken = "{{";
        QVERIFY(writeBytes(f.path(id, QStringLiteral("transcript.json")), broken));
        // The transcript names no version of its own; it stays in place only because the whole
        // meeting is read-only by now.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id); }));
        QCOMPARE(readBytes(f.path(id, QStringLiteral("transcript.json"))), broken);
        QVERIFY(QDir(f.store->meetingFolder(id)).entryList({QStringLiteral("*.unreadable-*")}).isEmpty());
    }

    void askTurns()
    {
        StoreFixture f;
        const QUuid id = f.create();
        const QString ask = QStringLiteral("ask.json");
        // An empty list makes no file, so a chat without turns looks the same as one that was
        // never begun.
        QVERIFY(f.call([&](MeetingStore &s) { return s.saveAskTurns(Json::array(), ask, id); }).ok());
        QVERIFY(!QFileInfo::exists(f.path(id, ask)));
        auto appended = f.call([&](MeetingStore &s) { return s.appendAskTurns(Json::array({turn("a")}), QStringLiteral("First"), ask, id); });
        QVERIFY(appended.ok());
        // Turn "a" is stored already and is not added again; "b" goes before it. The first title
        // stays, so "Second" is ignored.
        appended = f.call([&](MeetingStore &s) { return s.appendAskTurns(Json::array({turn("a"), turn("b")}), QStringLiteral("Second"), ask, id); });
        QCOMPARE(QString::fromUtf8(readBytes(f.path(id, ask))),
                 QStringLiteral(R"({"title":"First","turns":[{"id":"b"},{"id":"a"}],"version":2})"));
        // Saving replaces the whole list but takes the title over from the file.
        QVERIFY(f.call([&](MeetingStore &s) { return s.saveAskTurns(Json::array({turn("c")}), ask, id); }).ok());
        QCOMPARE(QString::fromUtf8(readBytes(f.path(id, ask))), QStringLiteral(R"({"title":"First","turns":[{"id":"c"}],"version":2})"));
        // Saving no turns removes the file, and the title goes with it.
        QVERIFY(f.call([&](MeetingStore &s) { return s.saveAskTurns(Json::array(), ask, id); }).ok());
        QVERIFY(!QFileInfo::exists(f.path(id, ask)));

        QVERIFY(writeBytes(f.path(id, ask), R"({"version":3,"turns":[]})"));
        auto refused = f.call([&](MeetingStore &s) { return s.readAskFile(ask, id); });
        QVERIFY(!refused.ok() && MeetingStore::is(refused.error(), MeetingStore::StoreError::ReadOnly));
        // A newer chat file blocks only itself. The meeting stays writable, unlike one whose notes
        // have a newer version.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.isReadOnly(id); }));
    }

    // A deleted chat brought back after new questions: its turns go before the ones asked since,
    // and the file keeps the last 50 turns, as the open chat does.
    void restoredTurnsGoFirst_data()
    {
        QTest::addColumn<int>("onDisk");    // turns "d0"… in the file
        QTest::addColumn<int>("restored");  // turns "r0"… brought back
        QTest::addColumn<QStringList>("first"); // the ids the file then starts with
        QTest::addColumn<int>("count");
        QTest::newRow("asked again since") << 1 << 2 << QStringList{"r0", "r1", "d0"} << 3;
        // 30 restored and 30 stored turns make 60, and the last 50 stay. The first ten restored
        // ones fall away, so the file starts at r10 and still ends with d29.
        QTest::newRow("over the limit") << 30 << 30 << QStringList{"r10", "r11"} << 50;
        QTest::newRow("nothing asked since") << 0 << 2 << QStringList{"r0", "r1"} << 2;
    }
    void restoredTurnsGoFirst()
    {
        QFETCH(int, onDisk);
        QFETCH(int, restored);
        QFETCH(QStringList, first);
        QFETCH(int, count);
        StoreFixture f;
        const QUuid id = f.create();
        const QString ask = QStringLiteral("ask.json");
        // Numbers the ids from zero: the prefix "r" and n = 2 give "r0" and "r1".
        const auto turns = [](const char *prefix, int n) {
            Json list = Json::array();
            for (int i = 0; i < n; ++i)
                list.push_back(turn(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i).toUtf8().constData()));
            return list;
        };
        if (onDisk > 0)
            QVERIFY(f.call([&](MeetingStore &s) { return s.saveAskTurns(turns("d", onDisk), ask, id); }).ok());
        // No title is given and none is stored, which decides the form of the file checked below.
        const auto written = f.call([&](MeetingStore &s) { return s.appendAskTurns(turns("r", restored), std::nullopt, ask, id); });
        QVERIFY(written.ok());
        // Untitled, the chat is the bare list of its turns.
        const Json file = Json::parse(readBytes(f.path(id, ask)).toStdString());
        QVERIFY(file.is_array());
        QCOMPARE(int(file.size()), count);
        for (qsizetype i = 0; i < first.size(); ++i)
            QCOMPARE(json::string(file[size_t(i)], "id").value_or(QString()), first[i]);
        // The newest question on disk has to stay last, whatever was put in front or cut off.
        if (onDisk > 0)
            QCOMPARE(json::string(file.back(), "id").value_or(QString()), QStringLiteral("d%1").arg(onDisk - 1));
    }

    // Every stored form of a meeting's chat is read, saved over and taken, not only the one this
    // store writes.
    void askFileForms_data()
    {
        // "read" is what readAskFile() returns, always an object with turns and a version; "saved"
        // is the exact text after saving the single turn "c" over it.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QByteArray>("saved");
        // A bare list reads as version 1. Having no title, it is saved as a bare list again.
        QTest::newRow("bare list") << QByteArray(R"([{"id":"a"}])") << QByteArray(R"({"turns":[{"id":"a"}],"version":1})")
                                   << QByteArray(R"([{"id":"c"}])");
        // An object without a version reads as version 2, and its title keeps it in object form
        // when saved.
        QTest::newRow("no version") << QByteArray(R"({"title":"T","turns":[{"id":"a"}]})")
                                    << QByteArray(R"({"title":"T","turns":[{"id":"a"}],"version":2})")
                                    << QByteArray(R"({"title":"T","turns":[{"id":"c"}],"version":2})");
        // Missing turns read as an empty list. Without a title, the next save turns the object
        // into a bare list.
        QTest::newRow("no turns") << QByteArray(R"({"version":2})") << QByteArray(R"({"turns":[],"version":2})")
                                  << QByteArray(R"([{"id":"c"}])");
    }

    void askFileForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, read);
        QFETCH(QByteArray, saved);
        StoreFixture f;
        const QUuid id = f.create();
        const QString ask = QStringLiteral("ask.json");
        QVERIFY(writeBytes(f.path(id, ask), stored));
        const auto current = f.call([&](MeetingStore &s) { return s.readAskFile(ask, id); });
        // Two layers: the request succeeded, and it found a file. A missing file would not be an
        // error but an empty optional.
        QVERIFY(current.ok() && *current);
        QVERIFY(meetingjson::sameJson(**current, Json::parse(read.toStdString())));
        QVERIFY(f.call([&](MeetingStore &s) { return s.saveAskTurns(Json::array({turn("c")}), ask, id); }).ok());
        QCOMPARE(readBytes(f.path(id, ask)), saved);

        // Planted again, because the save above has replaced the older form that removal has to
        // accept as well.
        QVERIFY(writeBytes(f.path(id, ask), stored));
        const auto taken = f.call([&](MeetingStore &s) { return s.removeAskFile(ask, id); });
        // Removal hands back what the file held, so a deleted chat can be restored later.
        QVERIFY(taken.ok() && *taken);
        QVERIFY(!QFileInfo::exists(f.path(id, ask)));
    }

    void userNotesAndMentionedSpeakers()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // One speaker and one contact in the first note, another speaker in the second. The
        // contact must not turn up among the speakers.
        const Json notes = Json::array({note({MeetingMentionTarget::forSpeaker(QStringLiteral("S2")),
                                              MeetingMentionTarget::forContact(QUuid::createUuid())}),
                                        note({MeetingMentionTarget::forSpeaker(QStringLiteral("S5"))})});
        auto stored = f.call([&](MeetingStore &s) { return s.updateUserNotes(id, Json::array(), notes); });
        QVERIFY(stored.ok());
        QVERIFY(meetingjson::sameJson(*stored, notes));
        QCOMPARE(*f.call([&](MeetingStore &s) { return s.mentionedSpeakers(id); }), (QSet<QString>{QStringLiteral("S2"), QStringLiteral("S5")}));
        // The user's notes are the only document so far, so both questions have the same answer.
        QCOMPARE(*f.call([&](MeetingStore &s) { return s.speakerLabelsInDocuments(id); }), (QSet<QString>{QStringLiteral("S2"), QStringLiteral("S5")}));

        // Emptying the notes removes the file.
        QVERIFY(f.call([&](MeetingStore &s) { return s.updateUserNotes(id, notes, Json::array()); }).ok());
        QVERIFY(!QFileInfo::exists(f.path(id, QStringLiteral("user-notes.json"))));

        // Generated notes come from a transcript, so the labels could belong to one that is gone.
        // The store refuses to answer from the user's notes alone.
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), *meetingjson::encode(jobNotes())));
        auto after = f.call([&](MeetingStore &s) { return s.mentionedSpeakers(id); });
        QVERIFY(!after.ok() && MeetingStore::is(after.error(), MeetingStore::StoreError::PreviousTranscriptMissing));
    }

    // A list with one note its readers cannot take is unreadable as a whole: the speakers it
    // mentions are not guessed from it, and an update moves it aside before writing its own.
    void userNotesWithOneUnreadableNote_data()
    {
        QTest::addColumn<QByteArray>("broken");
        // Each row spoils one required part: the time is missing, the id is missing, the id is no
        // UUID, or the text is a number.
        QTest::newRow("no time") << QByteArray(R"({"id":"5F1B7C2E-8D4A-4E3B-9C6D-1A2B3C4D5E6F","text":"Call Anna"})");
        QTest::newRow("no identifier") << QByteArray(R"({"at":3,"text":"Call Anna"})");
        QTest::newRow("identifier not a UUID") << QByteArray(R"({"id":"line-2","at":3,"text":"Call Anna"})");
        QTest::newRow("text not a text") << QByteArray(R"({"id":"5F1B7C2E-8D4A-4E3B-9C6D-1A2B3C4D5E6F","at":3,"text":7})");
    }
    void userNotesWithOneUnreadableNote()
    {
        QFETCH(QByteArray, broken);
        StoreFixture f;
        const QUuid id = f.create();
        const QString path = f.path(id, QStringLiteral("user-notes.json"));
        // Joined as text, with a good note before the broken one, so a reader that merely skipped
        // bad notes would still report S2.
        const QByteArray stored = "[" + *meetingjson::encode(note({MeetingMentionTarget::forSpeaker(QStringLiteral("S2"))})) + "," + broken + "]";
        QVERIFY(writeBytes(path, stored));
        const auto speakers = f.call([&](MeetingStore &s) { return s.mentionedSpeakers(id); });
        QVERIFY(!speakers.ok());
        // The error has to tell an unreadable list from a transcript that is missing, since only
        // the latter concerns the meeting's stage.
        QVERIFY(!MeetingStore::is(speakers.error(), MeetingStore::StoreError::PreviousTranscriptMissing));

        const Json mine = Json::array({note({})});
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("A meeting file is unreadable; moving it aside")));
        // The question above left the file in place; the update is what moves it aside, and the
        // announced message belongs to this call.
        const auto updated = f.call([&](MeetingStore &s) { return s.updateUserNotes(id, Json::array(), mine); });
        QVERIFY(updated.ok());
        QVERIFY(meetingjson::sameJson(*updated, mine));
        const QDir folder(f.store->meetingFolder(id));
        const QStringList copies = folder.entryList({QStringLiteral("user-notes.unreadable-*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        // The copy holds the whole list, the good note included, byte for byte.
        QCOMPARE(readBytes(folder.filePath(copies.constFirst())), stored);
        QVERIFY(meetingjson::sameJson(Json::parse(readBytes(path).toStdString()), mine));
    }

    // Saved before, then unreadable: the next update writes its list whole, with the lines saved
    // before, and keeps the unreadable file beside it. Only a file that is gone counts their absence.
    void userNotesOverAnUnreadableFileAreNotMerged_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<bool>("merged");
        QTest::newRow("cut short") << QByteArray("[{\"id\":\"0D6C8E0A-3B7E") << false;
        QTest::newRow("a note without its time") << QByteArray(R"([{"id":"0D6C8E0A-3B7E-4F2C-9E51-6A1F2B3C4D5E","text":"x"}])")
                                                 << false;
        QTest::newRow("gone") << QByteArray() << true;
    }
    void userNotesOverAnUnreadableFileAreNotMerged()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, merged);
        int merges = 0;
        MeetingStore::Ports ports;
        // Counts its calls and returns the caller's notes. The text stored is therefore the same
        // with or without a merge, and only the count and the copies tell the two apart.
        ports.mergeUserNotes = [&merges](const Json &, const Json &mine, const Json &) {
            ++merges;
            return mine;
        };
        StoreFixture f(ports);
        const QUuid id = f.create();
        const QString path = f.path(id, QStringLiteral("user-notes.json"));
        const Json first = Json::array({note({})});
        // Gives the store a saved list that the later update can name as its base.
        QVERIFY(f.call([&](MeetingStore &s) { return s.updateUserNotes(id, Json::array(), first); }).ok());
        // An empty value stands for a file that is gone, not for an empty file.
        if (onDisk.isEmpty())
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(writeBytes(path, onDisk));
        Json later = note({});
        // note() gives each note the same id, so the second line needs one of its own to count as
        // new.
        later["id"] = "6B2E4C1D-7F3A-4E5B-8C9D-0A1B2C3D4E5F";
        const Json both = Json::array({note({}), later});
        if (!merged)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("A meeting file is unreadable; moving it aside")));
        // The caller began with `first` and sends the whole list. With the file gone, the stored
        // state differs from that base and the merge decides; with an unreadable file there is no
        // state to compare.
        const auto updated = f.call([&](MeetingStore &s) { return s.updateUserNotes(id, first, both); });
        QVERIFY(updated.ok());
        QCOMPARE(merges, merged ? 1 : 0);
        QVERIFY(meetingjson::sameJson(Json::parse(readBytes(path).toStdString()), both));
        const QStringList copies = QDir(f.store->meetingFolder(id)).entryList({QStringLiteral("user-notes.unreadable-*.json")}, QDir::Files);
        // Only an unreadable file leaves a copy; one that is gone has nothing to keep.
        QCOMPARE(copies.size(), merged ? 0 : 1);
    }

    // Saved notes title a meeting whose title was only detected; a title the user gave stays.
    void savedNotesTitleTheMeeting_data()
    {
        // The enum travels as an int, which the test data can hold without a registered type, and
        // is cast back in the test.
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("expectedSource");
        QTest::addColumn<QString>("expectedTitle");
        using S = MeetingTitleSource;
        // A detected title gives way to the one in the notes, and its source changes with it, so
        // the record tells where the title came from.
        QTest::newRow("detected") << int(S::Detected) << QStringLiteral("Zoom Meeting") << int(S::Notes) << QStringLiteral("Launch plan");
        QTest::newRow("user") << int(S::User) << QStringLiteral("Board call") << int(S::User) << QStringLiteral("Board call");
    }
    void savedNotesTitleTheMeeting()
    {
        QFETCH(int, source);
        QFETCH(QString, title);
        QFETCH(int, expectedSource);
        QFETCH(QString, expectedTitle);
        StoreFixture f;
        const QUuid id = f.create();
        MeetingRecord r = recordFile(f, id);
        r.title = title;
        r.titleSource = MeetingTitleSource(source);
        // Written through the store, so the save that follows starts from this title and not from
        // an older copy of the record.
        QVERIFY(f.call([&](MeetingStore &s) { return s.writeRecord(id, r); }).ok());
        // No job id is passed, so the save goes through without a job file.
        QVERIFY(f.call([&](MeetingStore &s) { return s.saveNotes(jobNotes(), id, Json(), Json(), std::nullopt); }).ok());
        const MeetingRecord saved = recordFile(f, id);
        QCOMPARE(int(saved.titleSource), expectedSource);
        // The record's title is optional, so the expected text is wrapped to give QCOMPARE two
        // operands of one type.
        QCOMPARE(saved.title, std::optional(expectedTitle));
    }

    // Notes of a newer format are read as far as they go, and the meeting is no more written.
    void newerNotesMakeTheMeetingReadOnly()
    {
        StoreFixture f;
        const QUuid id = f.create();
        Json notes = jobNotes();
        notes["version"] = 3;
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), *meetingjson::encode(notes)));
        // The file on disk changes nothing by itself: the state is set when the notes are read, so
        // this check has to come before the read.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.isReadOnly(id); }));
        const auto read = f.call([&](MeetingStore &s) { return s.notesAndEdits(id); });
        // Read-only is no failure here: the document is still returned for display.
        QVERIFY(read.ok() && read->first);
        QVERIFY(f.call([&](MeetingStore &s) { return s.isReadOnly(id); }));
    }

    // A notes document's version and generation are lenient: a document of the first version
    // (no version at all) and one whose version or generation has the wrong type are read with
    // their edits, as the meeting page and the library read them.
    void notesOfTheFirstVersionAreRead_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        // An empty value means that the key is left out; the other rows put a value of the wrong
        // kind in its place.
        QTest::newRow("no version") << QByteArray("version") << QByteArray();
        QTest::newRow("version as text") << QByteArray("version") << QByteArray(R"("2")");
        QTest::newRow("version not whole") << QByteArray("version") << QByteArray("2.5");
        QTest::newRow("generation a number") << QByteArray("generation") << QByteArray("7");
    }
    void notesOfTheFirstVersionAreRead()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        StoreFixture f;
        const QUuid id = f.create();
        Json notes = jobNotes();
        // A whole number is accepted as the date, as well as one with a fraction.
        notes["generatedAt"] = 721692800;
        // Erased in each row, then set again when there is a value, so no trace of the valid one
        // is left.
        notes.erase(key.toStdString());
        if (!value.isEmpty())
            notes[key.toStdString()] = Json::parse(value.toStdString());
        QVERIFY(writeBytes(f.path(id, QStringLiteral("notes.json")), *meetingjson::encode(notes)));
        MeetingEdits edits;
        edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Anna"));
        QVERIFY(writeBytes(f.path(id, QStringLiteral("edits.json")), *meetingjson::encode(edits.toJson())));
        const auto read = f.call([&](MeetingStore &s) { return s.notesAndEdits(id); });
        QVERIFY(read.ok());
        // The document comes back as stored: the reader tolerates the odd field but neither
        // repairs nor removes it.
        QVERIFY(read->first && meetingjson::sameJson(*read->first, notes));
        QCOMPARE(read->second.speakerNames.value(QStringLiteral("S1")), QStringLiteral("Anna"));
        // A version that cannot be read as a number must not pass for a newer one, or old notes
        // would lock their meeting.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.isReadOnly(id); }));
    }

    // The user's notes are updated three ways: from the notes the caller began with when those
    // are still what is stored, else through the merge with what another writer stored meanwhile.
    void userNotesMergeWithAnotherWritersChange()
    {
        int merges = 0;
        MeetingStore::Ports ports;
        // Returns a list naming S9, which neither side contains, so a stored S9 proves that the
        // merge's own result was written.
        ports.mergeUserNotes = [&merges](const Json &, const Json &, const Json &) {
            ++merges;
            return Json::array({note({MeetingMentionTarget::forSpeaker(QStringLiteral("S9"))})});
        };
        StoreFixture f(ports);
        const QUuid id = f.create();
        const Json first = Json::array({note({MeetingMentionTarget::forSpeaker(QStringLiteral("S1"))})});
        const Json second = Json::array({note({MeetingMentionTarget::forSpeaker(QStringLiteral("S2"))})});
        // The base is empty and nothing is stored, so the two agree and the new list is written as
        // it is.
        QVERIFY(meetingjson::sameJson(*f.call([&](MeetingStore &s) { return s.updateUserNotes(id, Json::array(), first); }), first));
        QCOMPARE(merges, 0);
        // Begun from nothing while `first` is stored: merged.
        const auto merged = f.call([&](MeetingStore &s) { return s.updateUserNotes(id, Json::array(), second); });
        QCOMPARE(merges, 1);
        QVERIFY(meetingjson::sameJson(*merged, Json::array({note({MeetingMentionTarget::forSpeaker(QStringLiteral("S9"))})})));
        // Read back from the file, so the merged list was stored and not merely returned.
        QCOMPARE(*f.call([&](MeetingStore &s) { return s.mentionedSpeakers(id); }), QSet<QString>{QStringLiteral("S9")});
    }

    // The speakers the user's notes mention are asked for only before any transcript exists: an
    // Ask turn comes from a transcript, an Ask file without turns does not.
    void mentionedSpeakersBeforeAnyAskTurn_data()
    {
        QTest::addColumn<QByteArray>("ask");
        QTest::addColumn<bool>("refused");
        // An empty value means no file, while "[]" below is a file that exists without turns; both
        // leave the question open to an answer.
        QTest::newRow("no Ask file") << QByteArray() << false;
        QTest::newRow("an Ask file without turns") << QByteArray("[]") << false;
        QTest::newRow("a titled Ask file without turns") << QByteArray(R"({"title":"Q","turns":[],"version":2})") << false;
        QTest::newRow("an Ask turn") << QByteArray(R"([{"id":"T1","question":"Who?"}])") << true;
    }
    void mentionedSpeakersBeforeAnyAskTurn()
    {
        QFETCH(QByteArray, ask);
        QFETCH(bool, refused);
        StoreFixture f;
        const QUuid id = f.create();
        const Json notes = Json::array({note({MeetingMentionTarget::forSpeaker(QStringLiteral("S1"))})});
        // The mention is stored first, so a refusal cannot be mistaken for a meeting without any
        // notes.
        QVERIFY(f.call([&](MeetingStore &s) { return s.updateUserNotes(id, Json::array(), notes); }).ok());
        if (!ask.isEmpty())
            QVERIFY(writeBytes(f.path(id, QStringLiteral("ask.json")), ask));
        const auto speakers = f.call([&](MeetingStore &s) { return s.mentionedSpeakers(id); });
        if (refused) {
            // A single turn is enough to show that a transcript existed, although no transcript
            // file is there.
            QVERIFY(!speakers.ok() && MeetingStore::is(speakers.error(), MeetingStore::StoreError::PreviousTranscriptMissing));
        } else {
            QVERIFY(speakers.ok());
            QCOMPARE(*speakers, QSet<QString>{QStringLiteral("S1")});
        }
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication, so the tests run without a display.
// The .moc include below brings in the code generated for the Q_OBJECT class defined in this
// source file.
QTEST_GUILESS_MAIN(tst_MeetingStoreNotes)
#include "tst_MeetingStoreNotes.moc"
