#include "meetings/library/MeetingFolderLibrary.h"

#include "core/Clock.h"
#include "core/StoredJson.h"

#include "../SmallFilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using FolderError = MeetingFolderStore::FolderError;

namespace {

struct Fixture {
    QTemporaryDir dir;
    ManualClock clock;
    QString path = dir.path() + QStringLiteral("/Meetings/folders.json");
    std::unique_ptr<MeetingFolderStore> store = std::make_unique<MeetingFolderStore>(path, clock);

    template<typename Fn>
    auto call(Fn fn)
    {
        return store->sync(std::move(fn));
    }
    MeetingFolder folder(const QString &name)
    {
        auto made = call([&](MeetingFolderStore &s) { return s.createFolder(name, QString(), {}); });
        if (!made)
            qFatal("createFolder failed: %s", qPrintable(made.error().code));
        return *made;
    }
    MeetingFoldersFile file()
    {
        return call([](MeetingFolderStore &s) { return s.currentFile(); });
    }
    void reopen() { store = std::make_unique<MeetingFolderStore>(path, clock); }
};

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

MeetingSeriesCandidate candidate(const MeetingSeriesKey &key, std::optional<bool> recurring = true, double startedAt = 800000000)
{
    return MeetingSeriesCandidate{QUuid::createUuid(), key, recurring, json::fromReferenceSeconds(startedAt)};
}

// QCoro's waitFor needs a default-constructible result; Result has none.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    std::optional<T> out;
    auto wrapper = [](QCoro::Task<T> *inner, std::optional<T> *result) -> QCoro::Task<void> { result->emplace(co_await *inner); };
    QCoro::waitFor(wrapper(&task, &out));
    return std::move(*out);
}

template<typename T>
bool failsWith(const T &result, FolderError which)
{
    return !result && MeetingFolderStore::is(result.error(), which);
}

} // namespace

class tst_MeetingFolderStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("failure"); // -1: accepted
        QTest::newRow("200 characters") << QString(200, QLatin1Char('n')) << -1;
        QTest::newRow("200 with white space around") << QStringLiteral(" \n") + QString(200, QLatin1Char('n')) + QStringLiteral("\t") << -1;
        QTest::newRow("201 characters") << QString(201, QLatin1Char('n')) << int(FolderError::NameTooLong);
        QTest::newRow("white space only") << QStringLiteral(" \n ") << int(FolderError::EmptyName);
        QTest::newRow("other case") << QStringLiteral("PROJECTS") << int(FolderError::DuplicateName);
        QTest::newRow("accents and spaces") << QStringLiteral("  Projécts ") << int(FolderError::DuplicateName);
        // Only case and accents fold: the same word in full-width letters is another name.
        QTest::newRow("full-width letters") << QStringLiteral("ＰＲＯＪＥＣＴＳ") << -1;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, failure);
        Fixture f;
        f.folder(QStringLiteral("Projects"));
        auto made = f.call([&](MeetingFolderStore &s) { return s.createFolder(name, QString(), {}); });
        if (failure >= 0) {
            QVERIFY(failsWith(made, FolderError(failure)));
            QCOMPARE(f.file().folders.size(), size_t(1));
        } else {
            QVERIFY(made);
            QCOMPARE(made->name, name.trimmed());
        }
    }

    void foldersAndLimits()
    {
        Fixture f;
        const MeetingFolder projects = f.folder(QStringLiteral("Projects"));
        // A folder may take another case of its own name; details are cut, not refused.
        auto renamed = f.call([&](MeetingFolderStore &s) {
            return s.updateFolder(projects.id, QStringLiteral("projects"), QString(2500, QLatin1Char('d')), std::nullopt);
        });
        QVERIFY(renamed);
        QCOMPARE(renamed->name, QStringLiteral("projects"));
        QCOMPARE(renamed->details.size(), 2000);

        for (int i = 1; i < 500; ++i)
            f.folder(QStringLiteral("F%1").arg(i));
        auto tooMany = f.call([](MeetingFolderStore &s) { return s.createFolder(QString(), QString(), {}); });
        QVERIFY(failsWith(tooMany, FolderError::TooManyFolders));
        f.reopen();
        QCOMPARE(f.file().folders.size(), size_t(500));
    }

    void membershipsOfAMeeting()
    {
        Fixture f;
        const QUuid meeting = QUuid::createUuid();
        std::vector<MeetingFolder> folders;
        for (int i = 0; i < 21; ++i)
            folders.push_back(f.folder(QStringLiteral("F%1").arg(i)));
        for (int i = 0; i < 20; ++i)
            QVERIFY(f.call([&](MeetingFolderStore &s) { return s.setMeeting(meeting, folders[size_t(i)].id, true); }));
        QVERIFY(failsWith(f.call([&](MeetingFolderStore &s) { return s.setMeeting(meeting, folders[20].id, true); }),
                          FolderError::TooManyFoldersForMeeting));
        QVERIFY(failsWith(f.call([&](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("New"), QString(), {}, meeting); }),
                          FolderError::TooManyFoldersForMeeting));
        QCOMPARE(f.file().folders.size(), size_t(21));
        // Asking again for a folder it is in keeps the membership as it was.
        const auto before = f.file().memberships.value(meeting).front();
        f.clock.advance(5s);
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.setMeeting(meeting, folders[0].id, true); }));
        QCOMPARE(f.file().memberships.value(meeting).front(), before);

        // Deleting a folder takes its memberships and rules, not the meeting's others.
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.addSeriesRule(folders[0].id, MeetingSeriesKey{QStringLiteral("x"), {}, {}, {}}); }));
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.deleteFolder(folders[0].id); }));
        QCOMPARE(f.file().memberships.value(meeting).size(), size_t(19));
        QVERIFY(f.file().seriesRules.empty());

        const QUuid single = QUuid::createUuid();
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.setMeeting(single, folders[1].id, true); }));
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.setMeeting(single, folders[1].id, false); }));
        QVERIFY(!f.file().memberships.contains(single));
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.pruneMemberships({}); }));
        QVERIFY(f.file().memberships.isEmpty());
        f.reopen();
        QVERIFY(f.file().memberships.isEmpty());
    }

    void seriesMatch_data()
    {
        QTest::addColumn<MeetingSeriesKey>("series");
        QTest::addColumn<MeetingSeriesKey>("other");
        QTest::addColumn<int>("recurring"); // -1 absent
        QTest::addColumn<bool>("matches");
        const auto key = [](std::optional<QString> ext, std::optional<QString> item, std::optional<QString> cal, std::optional<QString> title) {
            return MeetingSeriesKey{ext, item, cal, title};
        };
        QTest::newRow("not recurring, equal external") << key("e", {}, {}, {}) << key("e", {}, {}, {}) << 0 << false;
        QTest::newRow("external equal") << key("e", {}, {}, {}) << key("e", {}, {}, {}) << -1 << true;
        QTest::newRow("external differs, rest equal") << key("e", "i", "c", "T") << key("f", "i", "c", "T") << 1 << false;
        QTest::newRow("item equal, recurring absent") << key({}, "i", {}, {}) << key({}, "i", {}, {}) << -1 << true;
        QTest::newRow("title folded, same calendar") << key({}, {}, "c", "Weekly Sync") << key({}, "j", "c", "  weekly sync\n") << 1 << true;
        QTest::newRow("title, recurring absent") << key({}, {}, "c", "Weekly") << key({}, {}, "c", "Weekly") << -1 << false;
        QTest::newRow("title, other calendar") << key({}, {}, "c", "Weekly") << key({}, {}, "d", "Weekly") << 1 << false;
        QTest::newRow("blank titles") << key({}, {}, "c", " ") << key({}, {}, "c", " ") << 1 << false;
        QTest::newRow("title in full-width letters") << key({}, {}, "c", "Weekly") << key({}, {}, "c", QStringLiteral("Ｗｅｅｋｌｙ")) << 1 << false;
    }
    void seriesMatch()
    {
        QFETCH(MeetingSeriesKey, series);
        QFETCH(MeetingSeriesKey, other);
        QFETCH(int, recurring);
        QFETCH(bool, matches);
        QCOMPARE(seriesMatches(series, other, recurring < 0 ? std::nullopt : std::optional<bool>(recurring == 1)), matches);
    }

    // Picking the look a folder already has changes nothing and saves nothing, so it cannot
    // fail, even on folders a newer version wrote; a stored folder icon reads as no icon.
    void appearanceSavesOnlyAChange()
    {
        Fixture f;
        auto made = f.call([](MeetingFolderStore &s) {
            return s.createFolder(QStringLiteral("Clients"), QString(), FolderAppearance{FolderIcon::Folder, FolderColor::Blue});
        });
        QVERIFY(made);
        QVERIFY(failsWith(f.call([](MeetingFolderStore &s) { return s.setAppearance({}, QUuid::createUuid()); }), FolderError::NotFound));

        f.clock.advance(1s);
        auto changed = f.call([&](MeetingFolderStore &s) { return s.setAppearance({FolderIcon::Star, FolderColor::Blue}, made->id); });
        QVERIFY(changed);
        QCOMPARE(changed->icon, std::optional(FolderIcon::Star));
        QCOMPARE(changed->updatedAt, f.clock.wallNow());
        f.reopen();
        QCOMPARE(f.file().folders.front().icon, std::optional(FolderIcon::Star));

        // The same folder in a file of a newer version: the store only reads it.
        QByteArray bytes = readBytes(f.path);
        QVERIFY(bytes.contains("\"version\":1"));
        bytes.replace("\"version\":1", "\"version\":2");
        QVERIFY(writeBytes(f.path, bytes));
        f.reopen();
        f.clock.advance(1s);
        auto same = f.call([&](MeetingFolderStore &s) { return s.setAppearance({FolderIcon::Star, FolderColor::Blue}, made->id); });
        QVERIFY(same);
        QCOMPARE(same->updatedAt, changed->updatedAt);
        QVERIFY(failsWith(f.call([&](MeetingFolderStore &s) { return s.setAppearance({FolderIcon::Star, {}}, made->id); }),
                          FolderError::ReadOnly));
        QCOMPARE(readBytes(f.path), bytes);
    }

    // The second value tells the user that older meetings were not added: it counts only the
    // meetings of the series, and exactly as many as the limit leave none out.
    void backfillSaysWhenMoreMatched_data()
    {
        QTest::addColumn<int>("matching");
        QTest::addColumn<int>("others"); // candidates of no series of the rule's
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("more");
        QTest::newRow("more than the limit") << 101 << 0 << 100 << 100 << true;
        QTest::newRow("exactly the limit") << 100 << 0 << 100 << 100 << false;
        QTest::newRow("others do not count") << 100 << 5 << 100 << 100 << false;
        QTest::newRow("fewer") << 3 << 0 << 100 << 3 << false;
        QTest::newRow("none") << 0 << 4 << 100 << 0 << false;
        QTest::newRow("limit 0") << 2 << 0 << 0 << 0 << true;
    }
    void backfillSaysWhenMoreMatched()
    {
        QFETCH(int, matching);
        QFETCH(int, others);
        QFETCH(int, limit);
        QFETCH(int, added);
        QFETCH(bool, more);
        Fixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        const MeetingSeriesKey weekly{QStringLiteral("series-1"), {}, {}, {}};
        auto rule = f.call([&](MeetingFolderStore &s) { return s.addSeriesRule(folder.id, weekly); });
        QVERIFY(rule);
        std::vector<MeetingSeriesCandidate> past;
        for (int i = 0; i < matching; ++i)
            past.push_back(candidate(weekly, true, 700000000 + i * 1000.0));
        for (int i = 0; i < others; ++i)
            past.push_back(candidate(MeetingSeriesKey{QStringLiteral("series-2"), {}, {}, {}}));
        auto filled = f.call([&](MeetingFolderStore &s) { return s.backfill(rule->id, past, limit); });
        QCOMPARE(filled.value(), std::make_pair(added, more));
    }

    void seriesRules()
    {
        Fixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        const MeetingSeriesKey weekly{QStringLiteral("series-1"), {}, {}, {}};
        auto rule = f.call([&](MeetingFolderStore &s) { return s.addSeriesRule(folder.id, weekly); });
        QVERIFY(rule);

        // Filing a new meeting; one that does not recur is never filed; no match writes nothing.
        const auto match = candidate(weekly);
        QCOMPARE(f.call([&](MeetingFolderStore &s) { return s.fileMeeting(match); }).value(), std::vector<QUuid>{folder.id});
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.fileMeeting(candidate(weekly, false)); })->empty());
        const QByteArray before = readBytes(f.path);
        f.clock.advance(1s);
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.fileMeeting(candidate(MeetingSeriesKey{})); })->empty());
        QCOMPARE(readBytes(f.path), before);

        // Backfill looks at the latest 100 of 150 and stamps the rule even when nothing is new.
        std::vector<MeetingSeriesCandidate> past;
        for (int i = 0; i < 150; ++i)
            past.push_back(candidate(weekly, true, 700000000 + i * 1000.0));
        auto filled = f.call([&](MeetingFolderStore &s) { return s.backfill(rule->id, past, 100); });
        QCOMPARE(filled.value(), std::make_pair(100, true));
        QVERIFY(f.file().memberships.contains(past.back().id));
        QVERIFY(!f.file().memberships.contains(past.front().id));
        f.clock.advance(1s);
        filled = f.call([&](MeetingFolderStore &s) { return s.backfill(rule->id, past, 100); });
        QCOMPARE(filled.value(), std::make_pair(0, true));
        QCOMPARE(f.file().seriesRules.front().backfilledAt, f.clock.wallNow());

        // The rule's meetings stay, now as if filed by hand.
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.removeSeriesRule(rule->id); }));
        const auto membership = f.file().memberships.value(match.id).front();
        QVERIFY(!membership.via.seriesRule);
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.removeSeriesRule(QUuid::createUuid()); }));

        for (int i = 0; i < 100; ++i)
            QVERIFY(f.call([&](MeetingFolderStore &s) { return s.addSeriesRule(folder.id, MeetingSeriesKey{QString::number(i), {}, {}, {}}); }));
        QCOMPARE(f.call([&](MeetingFolderStore &s) { return s.addSeriesRule(folder.id, MeetingSeriesKey{QStringLiteral("7"), {}, {}, {}}); })->series.externalID,
                 QStringLiteral("7"));
        QVERIFY(failsWith(f.call([&](MeetingFolderStore &s) { return s.addSeriesRule(folder.id, weekly); }), FolderError::TooManyRules));
    }

    void filesOfOtherForms()
    {
        {
            // A newer version is shown but never changed.
            Fixture f;
            const QByteArray newer = "{\"folders\":[],\"memberships\":{},\"seriesRules\":[],\"version\":2}";
            QVERIFY(writeBytes(f.path, newer));
            QVERIFY(f.call([](MeetingFolderStore &s) { return s.currentFile().version; }) == 2);
            QVERIFY(failsWith(f.call([](MeetingFolderStore &s) { return s.createFolder(QString(), QString(), {}); }), FolderError::EmptyName));
            QVERIFY(failsWith(f.call([](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("A"), QString(), {}); }), FolderError::ReadOnly));
            QVERIFY(failsWith(f.call([](MeetingFolderStore &s) { return s.removeAll(); }), FolderError::ReadOnly));
            QCOMPARE(readBytes(f.path), newer);
        }
        {
            // Erasing everything as a run's first folder operation reads the file first, so a newer
            // release's folders are refused, not deleted unseen.
            Fixture f;
            const QByteArray newer = "{\"folders\":[],\"memberships\":{},\"seriesRules\":[],\"version\":2}";
            QVERIFY(writeBytes(f.path, newer));
            QVERIFY(failsWith(f.call([](MeetingFolderStore &s) { return s.removeAll(); }), FolderError::ReadOnly));
            QCOMPARE(readBytes(f.path), newer);
        }
        {
            // Not JSON: kept aside, a fresh file on the next change.
            Fixture f;
            QVERIFY(writeBytes(f.path, "{broken"));
            QVERIFY(f.file().folders.empty());
            QVERIFY(!QFile::exists(f.path));
            QCOMPARE(QDir(QFileInfo(f.path).absolutePath()).entryList({QStringLiteral("folders.unreadable-*.json")}).size(), 1);
            f.folder(QStringLiteral("A"));
            QVERIFY(readBytes(f.path).endsWith("\"version\":1}"));
        }
        {
            // A file that exists but cannot be read is never saved over.
            Fixture f;
            QVERIFY(QDir().mkpath(f.path));
            QVERIFY(failsWith(f.call([](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("A"), QString(), {}); }), FolderError::ReadOnly));
            QVERIFY(QFileInfo(f.path).isDir());
        }
        {
            // Nothing is written before the first change; a key that names no meeting is dropped.
            Fixture f;
            QVERIFY(f.file().folders.empty());
            QVERIFY(!QFile::exists(f.path));
            const QUuid folder = QUuid::createUuid();
            const QUuid filed = QUuid::createUuid();
            const QString folderText = json::uuidText(folder);
            const QByteArray bytes = "{\"folders\":[{\"createdAt\":1,\"details\":\"\",\"id\":\"" + folderText.toLatin1()
                                     + "\",\"name\":\"A\",\"updatedAt\":1}],\"memberships\":{\"nonsense\":[{\"addedAt\":1,\"folderID\":\""
                                     + folderText.toLatin1() + "\",\"via\":{\"kind\":\"user\"}}],\"" + json::uuidText(filed).toLower().toLatin1()
                                     + "\":[{\"addedAt\":2,\"folderID\":\"" + folderText.toLatin1()
                                     + "\",\"via\":{\"kind\":\"user\"}}]},\"seriesRules\":[],\"version\":1}";
            QVERIFY(writeBytes(f.path, bytes));
            f.reopen();
            QCOMPARE(f.file().folders.size(), size_t(1));
            // The meeting filed beside the bad key keeps its folder, and the file stays in place.
            QCOMPARE(f.file().memberships.keys(), QList<QUuid>{filed});
            QVERIFY(QFile::exists(f.path));
            // A key that names no meeting holds nothing to keep: no copy is made for it.
            QVERIFY(QDir(QFileInfo(f.path).absolutePath()).entryList({QStringLiteral("folders.unreadable-*.json")}).isEmpty());
        }
    }

    // One entry this build cannot read costs only that entry: the folders, filings and rules
    // beside it stay, in place.
    void oneUnreadableEntryCostsOnlyItself_data()
    {
        QTest::addColumn<QString>("folderExtra");
        QTest::addColumn<QString>("membershipExtra");
        QTest::addColumn<QString>("ruleExtra");
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("filings");
        QTest::addColumn<int>("rules");
        QTest::addColumn<bool>("copied"); // what was left out is kept beside the file
        const QString noAdded = QStringLiteral(R"({"folderID":"%F","via":{"kind":"user"}})");
        QTest::newRow("filing without addedAt, own meeting") << QString() << QString(QStringLiteral(R"(,"%O":[)") + noAdded + u']') << QString() << 2 << 1 << 1 << true;
        QTest::newRow("filing without addedAt, beside a good one") << QString() << QString(u',' + noAdded) << QString() << 2 << 1 << 1 << true;
        QTest::newRow("via as text") << QString() << QStringLiteral(R"(,{"addedAt":3,"folderID":"%F","via":"user"})") << QString() << 2 << 1 << 1 << true;
        QTest::newRow("list that is no list") << QString() << QStringLiteral(R"(,"%O":{})") << QString() << 2 << 1 << 1 << true;
        QTest::newRow("the same meeting spelt in lower case") << QString()
                                                             << QStringLiteral(R"(,"%m":[{"addedAt":3,"folderID":"%R","via":{"kind":"user"}}])")
                                                             << QString() << 2 << 2 << 1 << false;
        QTest::newRow("folder without id") << QStringLiteral(R"(,{"name":"B"})") << QString() << QString() << 2 << 1 << 1 << true;
        QTest::newRow("rule with a number for a title") << QString() << QString()
                                                        << QStringLiteral(R"(,{"createdAt":1,"folderID":"%F","id":"%O","series":{"title":3}})") << 2 << 1 << 1 << true;
    }

    void oneUnreadableEntryCostsOnlyItself()
    {
        QFETCH(QString, folderExtra);
        QFETCH(QString, membershipExtra);
        QFETCH(QString, ruleExtra);
        QFETCH(int, folders);
        QFETCH(int, filings);
        QFETCH(int, rules);
        QFETCH(bool, copied);
        Fixture f;
        const QString folder = json::uuidText(QUuid::createUuid()), meeting = json::uuidText(QUuid::createUuid()),
                      other = json::uuidText(QUuid::createUuid()), rule = json::uuidText(QUuid::createUuid());
        const QString list = membershipExtra.startsWith(QStringLiteral(",\"")) ? QString(u']' + membershipExtra)
                                                                                 : QString(membershipExtra + u']');
        QString text = QStringLiteral(R"({"folders":[{"id":"%F","name":"A"},{"id":"%R","name":"C"})") + folderExtra
                       + QStringLiteral(R"(],"memberships":{"%M":[{"addedAt":2,"folderID":"%F","via":{"kind":"user"}})") + list
                       + QStringLiteral(R"(},"seriesRules":[{"createdAt":1,"folderID":"%F","id":"%R","series":{}})") + ruleExtra
                       + QStringLiteral("],\"version\":1}");
        text.replace(QStringLiteral("%F"), folder).replace(QStringLiteral("%M"), meeting).replace(QStringLiteral("%m"), meeting.toLower()).replace(QStringLiteral("%O"), other)
            .replace(QStringLiteral("%R"), rule);
        QVERIFY(writeBytes(f.path, text.toUtf8()));
        const MeetingFoldersFile read = f.file();
        QCOMPARE(int(read.folders.size()), folders);
        QCOMPARE(int(read.memberships.value(QUuid::fromString(meeting)).size()), filings);
        QCOMPARE(int(read.seriesRules.size()), rules);
        QVERIFY(QFile::exists(f.path));
        const QDir beside(QFileInfo(f.path).absolutePath());
        const auto copies = [&] { return beside.entryList({QStringLiteral("folders.unreadable-*.json")}); };
        QCOMPARE(copies().size(), copied ? 1 : 0);
        // Read again before any change (the next launch): the copy already kept stays the one.
        f.reopen();
        QCOMPARE(int(f.file().folders.size()), folders);
        QCOMPARE(copies().size(), copied ? 1 : 0);
        // The next change saves what was read, and it reads back the same.
        f.folder(QStringLiteral("D"));
        f.reopen();
        QCOMPARE(int(f.file().folders.size()), folders + 1);
        QCOMPARE(int(f.file().memberships.value(QUuid::fromString(meeting)).size()), filings);
        // The entry left out is still in the copy, as the file held it.
        if (copied)
            QCOMPARE(readBytes(beside.filePath(copies().constFirst())), text.toUtf8());
        QCOMPARE(copies().size(), copied ? 1 : 0);
    }

    // A file that holds more than was read is kept beside itself before any change is saved
    // over it: a change the keeping was refused for is refused too, and the next one, once the
    // keeping can be done, keeps the file as it was and saves.
    void nothingIsSavedOverWhatWasNotKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("namesTaken"); // every aside name beside the file is in use; else the disk is full
        QTest::addColumn<int>("folders");
        const QByteArray folder = json::uuidText(QUuid::createUuid()).toLatin1();
        QTest::newRow("an entry left out, on a full disk")
            << QByteArray(R"({"folders":[{"id":")" + folder + R"(","name":"A"},{"name":"B"}],"memberships":{},"seriesRules":[],"version":1})")
            << false << 2;
        QTest::newRow("not JSON, no name beside it free") << QByteArray("{broken") << true << 1;
    }
    void nothingIsSavedOverWhatWasNotKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, namesTaken);
        QFETCH(int, folders);
        qh::test::SmallFilesystem disk(1024 * 1024);
        if (!disk.mounted())
            QSKIP("needs a tmpfs (root)");
        ManualClock clock;
        const QString path = disk.path() + QStringLiteral("/Meetings/folders.json");
        QVERIFY(writeBytes(path, bytes));
        const QDir beside(QFileInfo(path).absolutePath());
        const QString stem = QStringLiteral("folders.unreadable-") + clock.wallNow().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QStringList taken;
        if (namesTaken) {
            for (int n = 1; n < 10000; ++n)
                taken << (n == 1 ? stem : stem + u'-' + QString::number(n)) + QStringLiteral(".json");
            for (const QString &name : std::as_const(taken))
                QVERIFY(QDir().mkpath(beside.filePath(name)));
        } else {
            QVERIFY(disk.fill());
        }
        auto store = std::make_unique<MeetingFolderStore>(path, clock);
        const auto create = [&] { return store->sync([](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("D"), QString(), {}); }); };
        QVERIFY(!create());
        QCOMPARE(readBytes(path), bytes);

        if (namesTaken) {
            for (const QString &name : std::as_const(taken))
                QVERIFY(QDir(beside.filePath(name)).removeRecursively());
        } else {
            disk.free();
        }
        QVERIFY(create());
        const QStringList copies = beside.entryList({QStringLiteral("folders.unreadable-*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readBytes(beside.filePath(copies.constFirst())), bytes);
        store = std::make_unique<MeetingFolderStore>(path, clock);
        QCOMPARE(int(store->sync([](MeetingFolderStore &s) { return s.currentFile(); }).folders.size()), folders);
    }

    void libraryMirrorsTheFile()
    {
        Fixture f;
        MeetingFolderLibrary library(*f.store);
        QVERIFY(!library.hasLoaded() && library.folders(QUuid::createUuid()).empty());
        QCoro::waitFor(library.load());
        QVERIFY(library.hasLoaded() && library.folders().empty());

        const MeetingFolder ten = f.folder(QStringLiteral("Team 10"));
        const MeetingFolder nine = f.folder(QStringLiteral("team 9"));
        const MeetingFolder gone = f.folder(QStringLiteral("Gone"));
        const QUuid meeting = QUuid::createUuid();
        for (const auto &folder : {ten, gone})
            QVERIFY(f.call([&](MeetingFolderStore &s) { return s.setMeeting(meeting, folder.id, true); }));
        QCoro::waitFor(library.load());
        QCOMPARE(library.folders().front().id, gone.id);
        QCOMPARE(library.folders()[1].id, nine.id);
        QCOMPARE(library.folders()[2].id, ten.id);

        // A membership whose folder went away stays in the maps but not in the look-up.
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.deleteFolder(gone.id); }));
        QCoro::waitFor(library.load());
        QCOMPARE(library.folders(meeting).size(), size_t(1));

        MeetingStore::IndexEntry in, out;
        in.id = meeting;
        out.id = QUuid::createUuid();
        QCOMPARE(library.meetings(ten.id, {out, in}).size(), size_t(1));
        QVERIFY(library.meetings(nine.id, {out, in}).empty());

        const MeetingSeriesKey key{QStringLiteral("s"), {}, {}, {}};
        auto none = await(library.syncSeries(nine.id, key, std::nullopt));
        QVERIFY(none && !*none);
        auto filled = await(library.syncSeries(nine.id, key, std::vector<MeetingSeriesCandidate>{candidate(key)}));
        QCOMPARE(filled.value(), (std::optional<std::pair<int, bool>>(std::make_pair(1, false))));
        QCOMPARE(library.rules(nine.id).size(), size_t(1));
        QCOMPARE(library.meetingsByFolder().value(nine.id).size(), 1);
    }

    // The rule is stored before the past meetings are added: when adding them cannot be saved,
    // the error goes to the caller and the folder still shows that it syncs, not the rules from
    // before the rule was stored.
    void aFailedBackfillStillShowsTheRule()
    {
        Fixture f;
        MeetingFolderLibrary library(*f.store);
        const MeetingFolder folder = f.folder(QStringLiteral("Standup"));
        QCoro::waitFor(library.load());
        const MeetingSeriesKey key{QStringLiteral("standup"), {}, {}, {}};
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.addSeriesRule(folder.id, key); }));
        QVERIFY(library.rules(folder.id).empty());
        // The file's place taken by a folder: the next save of the file fails.
        QVERIFY(QFile::remove(f.path));
        QVERIFY(QDir().mkdir(f.path));
        auto failed = await(library.syncSeries(folder.id, key, std::vector<MeetingSeriesCandidate>{candidate(key)}));
        QVERIFY(!failed);
        QCOMPARE(library.rules(folder.id).size(), size_t(1));
        QVERIFY(library.meetingsByFolder().value(folder.id).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingFolderStore)
#include "tst_MeetingFolderStore.moc"
