/*
 * Exercises the ways in which the meeting store gives data up: trashing with restore and timed
 * purge, removal of one meeting or of the whole library, and deletion of audio. Each test builds
 * its own StoreFixture, runs the store through f.call, and checks the outcome both in the store's
 * answers and in the files under f.root(). Files are often written straight into a meeting's
 * folder first, to set up a state before the call under test. The purge test moves the fixture's
 * clock by hand, so its ages are exact to the second.
 */
#include "StoreFixture.h"

#include "meetings/records/MeetingJson.h"

using namespace qh;
using namespace qh::test;
using meetingjson::Json;

class tst_MeetingStoreTrash : public QObject {
    Q_OBJECT
private:
    // A trashed meeting lies in the hidden .trash folder of the library root, under the same id
    // text.
    QString trashed(StoreFixture &f, const QUuid &id) { return f.root() + QStringLiteral("/.trash/") + json::uuidText(id); }

private Q_SLOTS:
    void trashAndRestore()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // A second file beside the record. It does not come back: after the restore the folder
        // holds meeting.json alone.
        QVERIFY(writeBytes(f.path(id, QStringLiteral("speaker-evidence.json")), "{}"));
        // Raw bytes are kept, so the comparison after the restore shows that the record was not
        // even rewritten, not merely that it still parses to equal values.
        const QByteArray record = readBytes(f.path(id, QStringLiteral("meeting.json")));
        QVERIFY(f.call([&](MeetingStore &s) { return s.moveToTrash(id); }).ok());
        QVERIFY(QFileInfo(trashed(f, id)).isDir());
        // The index has to follow the folder both ways: the id is gone after trashing and listed
        // again after the restore.
        QVERIFY(!f.call([](MeetingStore &s) { return s.loadIndex(); })->contains(id));
        QVERIFY(f.call([&](MeetingStore &s) { return s.restoreFromTrash(id); }).ok());
        QCOMPARE(filesIn(f.store->meetingFolder(id)), QStringList{QStringLiteral("meeting.json")});
        QCOMPARE(readBytes(f.path(id, QStringLiteral("meeting.json"))), record);
        QVERIFY(f.call([](MeetingStore &s) { return s.loadIndex(); })->contains(id));

        // An id that was never trashed gives NotFound, not a silent success.
        auto missing = f.call([&](MeetingStore &s) { return s.restoreFromTrash(QUuid::createUuid()); });
        QVERIFY(!missing.ok() && MeetingStore::is(missing.error(), MeetingStore::StoreError::NotFound));
    }

    void trashingAgainReplacesTheOlderCopy()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // A marker that only the first copy has. If the second trashing merged into the folder
        // already in .trash, old.txt would turn up in the final listing.
        QVERIFY(writeBytes(f.path(id, QStringLiteral("old.txt")), "old"));
        QVERIFY(f.call([&](MeetingStore &s) { return s.moveToTrash(id); }).ok());
        // The same id is created again, so both trashings aim at the same folder in .trash.
        QVERIFY(f.call([&](MeetingStore &s) { return s.createMeeting(id, QDateTime::currentDateTimeUtc(), std::nullopt); }).ok());
        QVERIFY(f.call([&](MeetingStore &s) { return s.moveToTrash(id); }).ok());
        QCOMPARE(filesIn(trashed(f, id)), QStringList{QStringLiteral("meeting.json")});
    }

    void purgeAgesByTheTrashTime_data()
    {
        QTest::addColumn<bool>("stampFails");
        QTest::newRow("stamped") << false;
        // The folder keeps its old date; the trash time of this run still protects the undo.
        QTest::newRow("stamp failed") << true;
    }
    void purgeAgesByTheTrashTime()
    {
        QFETCH(bool, stampFails);
        // The ports go into the fixture's constructor, so the failing one has to be in place
        // before the fixture is built.
        MeetingStore::Ports ports;
        if (stampFails)
            ports.setModificationDate = [](const QString &, const QDateTime &) { return false; };
        StoreFixture f(ports);
        const QUuid id = f.create();
        QFile folder(f.store->meetingFolder(id));
        // Made long ago, as a real meeting would be.
        QVERIFY(QFile(f.path(id, QStringLiteral("meeting.json"))).exists());
        // Thirty days pass before the trashing. An age counted from the meeting's creation would
        // be far beyond the limit, and the first purge would already delete it.
        f.clock.advance(std::chrono::hours(24 * 30));
        // An expected message that never arrives fails the test in Qt Test, so this also checks
        // that the failed stamp is logged.
        if (stampFails)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("trash_date_not_set")));
        QVERIFY(f.call([&](MeetingStore &s) { return s.moveToTrash(id); }).ok());
        // The limit is 8 seconds from the trashing, bound included: at age 0 and age 7 the folder
        // stays, at 7 + 1 = 8 it goes.
        f.call([](MeetingStore &s) { s.purgeTrash(8); });
        QVERIFY(QFileInfo(trashed(f, id)).isDir());
        f.clock.advance(std::chrono::seconds(7));
        f.call([](MeetingStore &s) { s.purgeTrash(8); });
        QVERIFY(QFileInfo(trashed(f, id)).isDir());
        f.clock.advance(std::chrono::seconds(1));
        f.call([](MeetingStore &s) { s.purgeTrash(8); });
        QVERIFY(!QFileInfo::exists(trashed(f, id)));
    }

    void deleteForGood()
    {
        StoreFixture f;
        const QUuid id = f.create();
        // Edits of version 3 leave the meeting read-only once the store has read them. Removal has
        // to work on such a meeting too.
        QVERIFY(writeBytes(f.path(id, QStringLiteral("edits.json")), R"({"version":3})"));
        (void)f.call([&](MeetingStore &s) { return s.edits(id); });
        QVERIFY(f.call([&](MeetingStore &s) { return s.isReadOnly(id); }));
        f.call([&](MeetingStore &s) { s.remove(id); });
        QVERIFY(!QFileInfo::exists(f.store->meetingFolder(id)));
        // The read-only mark goes with the meeting; a leftover one would still answer true for an
        // id that has no folder.
        QVERIFY(!f.call([&](MeetingStore &s) { return s.isReadOnly(id); }));
        f.call([&](MeetingStore &s) { s.remove(QUuid::createUuid()); });
        QCOMPARE(QString::fromUtf8(readBytes(f.root() + QStringLiteral("/index.json"))), QStringLiteral(R"({"meetings":[],"version":1})"));
    }

    void deleteAllMeetings()
    {
        StoreFixture f;
        f.create();
        QVERIFY(writeBytes(f.root() + QStringLiteral("/people.json"), "[]"));
        QVERIFY(f.call([](MeetingStore &s) { return s.deleteAllMeetings(); }).ok());
        // Hidden entries are listed as well, so a leftover .trash folder would fail the
        // comparison. people.json is not part of a meeting and has to survive.
        QCOMPARE(QDir(f.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("index.json"), QStringLiteral("people.json")}));
        QCOMPARE(QString::fromUtf8(readBytes(f.root() + QStringLiteral("/index.json"))), QStringLiteral(R"({"meetings":[],"version":1})"));
    }

    void audioDeletion()
    {
        StoreFixture f;
        const QUuid expired = f.create();
        const QUuid uncompressed = f.create();
        const QUuid newer = f.create();
        // The three meetings share one expiry and differ in a single trait each: the first is
        // compressed at version 1, the second uncompressed, the third at version 2. The sweep may
        // report the first alone.
        for (const QUuid &id : {expired, uncompressed, newer}) {
            MeetingRecord r = *MeetingRecord::fromJson(Json::parse(readBytes(f.path(id, QStringLiteral("meeting.json"))).toStdString()));
            r.audio = id == uncompressed ? MeetingAudioState::Uncompressed : MeetingAudioState::Compressed;
            // The expiry is this very moment on the fixture's clock: a time equal to now already
            // counts as expired.
            r.audioExpiresAt = f.clock.wallNow();
            r.version = id == newer ? 2 : 1;
            QVERIFY(writeBytes(f.path(id, QStringLiteral("meeting.json")), *meetingjson::encode(*r.toJson())));
            QVERIFY(writeBytes(f.path(id, QStringLiteral("audio.m4a")), "audio"));
        }
        QCOMPARE(f.call([](MeetingStore &s) { return s.deleteExpiredAudio(); }), std::vector<QUuid>{expired});
        QVERIFY(!QFileInfo::exists(f.path(expired, QStringLiteral("audio.m4a"))));
        // The record changes along with the file: the state becomes Deleted and the expiry is
        // cleared.
        auto r = f.call([&](MeetingStore &s) { return s.record(expired); });
        QCOMPARE(r->audio, MeetingAudioState::Deleted);
        QVERIFY(!r->audioExpiresAt);
        QVERIFY(QFileInfo::exists(f.path(uncompressed, QStringLiteral("audio.m4a"))));
        // A meeting this release may not change loses its audio all the same; only its record,
        // which stays as the newer release wrote it, is refused.
        const QByteArray newerRecord = readBytes(f.path(newer, QStringLiteral("meeting.json")));
        auto refused = f.call([&](MeetingStore &s) { return s.deleteAudio(newer); });
        QVERIFY(!refused.ok() && MeetingStore::is(refused.error(), MeetingStore::StoreError::ReadOnly));
        QVERIFY(!QFileInfo::exists(f.path(newer, QStringLiteral("audio.m4a"))));
        QCOMPARE(readBytes(f.path(newer, QStringLiteral("meeting.json"))), newerRecord);
        // The record still says Compressed although the file is gone, so for such a meeting the
        // state is no proof that there is audio.
        QCOMPARE(f.call([&](MeetingStore &s) { return s.record(newer); })->audio, MeetingAudioState::Compressed);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingStoreTrash)
#include "tst_MeetingStoreTrash.moc"
