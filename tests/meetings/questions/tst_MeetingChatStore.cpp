/*
 * Exercises a store that keeps one JSON file per chat in a folder, by comparing what its methods
 * report with what lies on disk. Work on the store goes through sync, which runs a callback with
 * the store and returns its result. Some tests write files directly, past the store, to control
 * exactly what it finds. A manual clock makes stamps and ages exact, and a second store over the
 * same folder shows what really reached the disk.
 */
#include "meetings/questions/MeetingChatStore.h"
#include "core/StoredJson.h"

#include "core/Clock.h"
#include "meetings/records/MeetingJson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using json::Json;
using SaveError = MeetingChatStore::SaveError;

namespace {

MeetingChat makeChat(const QDateTime &at, const QString &question = QStringLiteral("What changed?"))
{
    MeetingChat chat;
    chat.id = QUuid::createUuid();
    chat.createdAt = chat.updatedAt = at;
    MeetingAskTurn turn;
    turn.askedAt = at;
    turn.question = question;
    turn.state = {MeetingAskTurn::State::Kind::Done, {}};
    chat.turns = {turn};
    return chat;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folder first, because the store may not have created it yet. A failed QVERIFY here
// marks the test as failed but returns only from this helper.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Fixture {
    QTemporaryDir root;
    ManualClock clock{QDateTime(QDate(2026, 4, 1), QTime(10, 0), QTimeZone::utc())};
    std::unique_ptr<MeetingChatStore> store = std::make_unique<MeetingChatStore>(root.filePath(QStringLiteral("Chats")), clock);

    // A second store over the same folder sees only what is on disk.
    QList<QUuid> listedOnDisk()
    {
        MeetingChatStore fresh(store->directory(), clock);
        return fresh.sync([](MeetingChatStore &s) { return s.summaries().keys(); });
    }
};

} // namespace

class tst_MeetingChatStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savesListsAndReads()
    {
        Fixture f;
        MeetingChat chat = makeChat(f.clock.wallNow().addDays(-1));
        f.clock.advance(std::chrono::seconds(5));
        const auto saved = f.store->sync([&](MeetingChatStore &s) { return s.save(chat); });
        QVERIFY(saved);
        // Saving stamps the chat with the store's clock, five seconds on, and not with the day-old
        // time it arrived with.
        QCOMPARE(saved->updatedAt, f.clock.wallNow());
        // The mask covers the group and other bits of QFileDevice permissions, so neither may have
        // access to a chat or its folder.
        QCOMPARE(QFileInfo(f.store->path(chat.id)).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(f.store->directory()).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(f.store->path(chat.id).endsWith(json::uuidText(chat.id) + QStringLiteral(".json")));
        MeetingChatStore other(f.store->directory(), f.clock);
        QCOMPARE(other.sync([&](MeetingChatStore &s) { return s.chat(chat.id); }), std::optional(*saved));
        QCOMPARE(other.sync([](MeetingChatStore &s) { return s.summaries(); }).value(chat.id).title, QStringLiteral("What changed?"));

        // A title given in the store stays when a session saves its copy without one.
        f.store->sync([&](MeetingChatStore &s) { s.rename(chat.id, QStringLiteral("Roadmap")); });
        // The local chat knows nothing of the rename and has no title of its own, so the stored
        // one survives; below, a title in the saved copy replaces it.
        QCOMPARE(f.store->sync([&](MeetingChatStore &s) { return s.save(chat); })->customTitle, std::optional<QString>(QStringLiteral("Roadmap")));
        chat.customTitle = QStringLiteral("Mine");
        QCOMPARE(f.store->sync([&](MeetingChatStore &s) { return s.save(chat); })->customTitle, std::optional<QString>(QStringLiteral("Mine")));
    }

    void filesThatAreNotChats()
    {
        Fixture f;
        const QDir dir(f.store->directory());
        const MeetingChat good = makeChat(f.clock.wallNow());
        QVERIFY(meetingjson::writeMeetingFile(f.store->path(good.id), good.toJson()));
        // Another chat's content under this name, and a broken chat of this format: moved aside.
        const QUuid misnamed = QUuid::createUuid();
        QVERIFY(meetingjson::writeMeetingFile(f.store->path(misnamed), makeChat(f.clock.wallNow()).toJson()));
        const QUuid broken = QUuid::createUuid();
        put(f.store->path(broken), R"({"version":2,"id":"x"})");
        // A later format that still reads is listed read-only; one that does not read stays put.
        MeetingChat later = makeChat(f.clock.wallNow());
        later.version = 3;
        QVERIFY(meetingjson::writeMeetingFile(f.store->path(later.id), later.toJson()));
        const QByteArray laterBytes = contents(f.store->path(later.id));
        const QUuid future = QUuid::createUuid();
        // Unreadable at version 2 means damaged, but unreadable at version 3 may just mean newer,
        // so this file keeps its name while the broken one above is moved aside.
        put(f.store->path(future), R"({"version":3,"shape":"new"})");
        put(dir.filePath(QStringLiteral("notes.txt")), "x");
        put(dir.filePath(QStringLiteral("not-a-uuid.json")), "{}");

        const auto listed = f.store->sync([](MeetingChatStore &s) { return s.summaries(); });
        QCOMPARE(QSet<QUuid>(listed.keyBegin(), listed.keyEnd()), (QSet<QUuid>{good.id, later.id}));
        QVERIFY(!QFile::exists(f.store->path(misnamed)));
        QVERIFY(!QFile::exists(f.store->path(broken)));
        QVERIFY(QFile::exists(f.store->path(future)));
        // The misnamed and the broken file make two. The unreadable version 3 file and the JSON
        // file whose name is no UUID are left out of the list but not renamed.
        QCOMPARE(dir.entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).size(), 2);
        // The moved-aside files are never listed again.
        const QList<QUuid> again = f.listedOnDisk();
        QCOMPARE(QSet<QUuid>(again.begin(), again.end()), (QSet<QUuid>{good.id, later.id}));

        QVERIFY(f.store->sync([&](MeetingChatStore &s) { return s.chat(later.id); }));
        // Five ways of changing a chat are tried on the version 3 file: save and restore report
        // ReadOnly, remove returns false, rename and purge leave it alone. The byte comparison
        // afterwards shows that nothing rewrote it, which could lose fields this format doesn't
        // know.
        f.store->sync([&](MeetingChatStore &s) {
            QVERIFY(MeetingChatStore::is(s.save(later).error(), SaveError::ReadOnly));
            QVERIFY(MeetingChatStore::is(s.restore(later).error(), SaveError::ReadOnly));
            s.rename(later.id, QStringLiteral("New"));
            QVERIFY(!s.remove(later.id));
            s.purge({}, {});
        });
        QCOMPARE(contents(f.store->path(later.id)), laterBytes);
    }

    void deleteAndRestore()
    {
        Fixture f;
        const MeetingChat chat = makeChat(f.clock.wallNow());
        f.store->sync([&](MeetingChatStore &s) {
            QVERIFY(s.save(chat));
            QVERIFY(s.remove(chat.id));
            QVERIFY(!QFile::exists(s.path(chat.id)));
            // A deletion is remembered, so a session still holding the chat can't bring the file
            // back by saving. restore lifts that mark, after which save works again.
            QVERIFY(MeetingChatStore::is(s.save(chat).error(), SaveError::Deleted));
            QVERIFY(s.restore(chat));
            QVERIFY(s.save(chat));
            // Already gone from disk: still a deletion.
            const QUuid gone = QUuid::createUuid();
            QVERIFY(s.remove(gone));
        });

        Fixture empty;
        empty.store->sync([&](MeetingChatStore &s) {
            s.removeAll(); // no folder yet
            QVERIFY(s.summaries().isEmpty());
        });
        f.store->sync([&](MeetingChatStore &s) {
            s.removeAll();
            QVERIFY(!QDir(s.directory()).exists());
            QVERIFY(MeetingChatStore::is(s.save(chat).error(), SaveError::Deleted));
        });
    }

    void keepsTheNewest500ButNeverTheChatBeingWritten()
    {
        Fixture f;
        const QDateTime base = f.clock.wallNow();
        // Chat i was saved i minutes after `base`; chat 0 is the oldest.
        std::vector<MeetingChat> chats;
        for (int i = 0; i < MeetingChatStore::kMaxChats; ++i) {
            MeetingChat chat = makeChat(base.addSecs(60 * i));
            put(f.store->path(chat.id), *meetingjson::encode(chat.toJson())); // unsynced: quicker than the store's writes
            chats.push_back(chat);
        }
        f.store->sync([&](MeetingChatStore &s) {
            QCOMPARE(s.summaries().size(), MeetingChatStore::kMaxChats);
            // Writing a listed chat removes nothing.
            QVERIFY(s.restore(chats.at(3)));
            QCOMPARE(s.summaries().size(), MeetingChatStore::kMaxChats);
            // An old chat deleted and brought back stays; the oldest other chat makes room.
            QVERIFY(s.remove(chats.at(0).id));
            f.clock.advance(std::chrono::hours(24));
            // The count went from 500 to 499 with the removal and is 500 again with this new chat.
            // Bringing chat 0 back makes 501; it is the oldest but also the one being written, so
            // chat 1 is dropped instead. The clock moved 24 hours because chat 499 is dated 499
            // minutes, about 8.3 hours, after base, and the new chat must be later than that.
            QVERIFY(s.save(makeChat(base)));
            QVERIFY(s.restore(chats.at(0)));
            QVERIFY(s.summaries().contains(chats.at(0).id));
            QVERIFY(QFile::exists(s.path(chats.at(0).id)));
            QVERIFY(!s.summaries().contains(chats.at(1).id));
            QVERIFY(!QFile::exists(s.path(chats.at(1).id)));
            QCOMPARE(s.summaries().size(), MeetingChatStore::kMaxChats);
        });
        QCOMPARE(f.listedOnDisk().size(), MeetingChatStore::kMaxChats);
    }

    void purgesReferencesToRemovedMeetings()
    {
        Fixture f;
        const QUuid kept = QUuid::createUuid();
        const QUuid gone = QUuid::createUuid();
        MeetingChat chat = makeChat(f.clock.wallNow());
        MeetingAskTurn &turn = chat.turns.front();
        // The meeting to be removed is referred to in three places, a citation in the answer, a
        // speaker and a cited entry, so stripping the segments alone would leave traces.
        turn.segments = {{QStringLiteral("Answer"), {{kept, "u1"}, {gone, "u2"}}}};
        turn.speakers = {{QStringLiteral("S1"), {gone, QStringLiteral("spk")}}};
        turn.cited = {{MeetingAskTurn::citedKey({kept, "u1"}), {}}, {MeetingAskTurn::citedKey({gone, "u2"}), {}}};
        const auto saved = f.store->sync([&](MeetingChatStore &s) { return s.save(chat); });
        QVERIFY(saved);

        const QByteArray before = contents(f.store->path(chat.id));
        // The first argument lists the meetings that still exist. With both present there is
        // nothing to strip, and the file's bytes stay the same.
        f.store->sync([&](MeetingChatStore &s) { s.purge({kept, gone}, {}); });
        QCOMPARE(contents(f.store->path(chat.id)), before);

        f.store->sync([&](MeetingChatStore &s) { s.purge({kept}, {}); });
        const auto purged = f.store->sync([&](MeetingChatStore &s) { return s.chat(chat.id); });
        QCOMPARE(purged->turns.front().sourceMeetings(), QSet<QUuid>{kept});
        // Purging doesn't count as an update: the old time stays, so the chat doesn't look newer
        // than it is.
        QCOMPARE(purged->updatedAt, saved->updatedAt);
        // A session's older copy is stripped the same way when it saves.
        const auto resaved = f.store->sync([&](MeetingChatStore &s) { return s.save(chat); });
        // The local copy still refers to both meetings; saving it may not bring the removed one
        // back, yet the answer's text stays.
        QCOMPARE(resaved->turns.front().sourceMeetings(), QSet<QUuid>{kept});
        QCOMPARE(resaved->turns.front().segments.front().text, QStringLiteral("Answer"));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingChatStore)
#include "tst_MeetingChatStore.moc"
