/*
 * Runs a skill catalog against a real JSON file in a temporary directory and checks what it keeps
 * in memory, what it writes and which errors it gives. Each test builds its own Fixture, so no
 * state passes between tests or data rows. Files are either written by the catalog through save()
 * and remove(), or put in place as bytes by write() and then picked up with reload(). The
 * catalog's calls are coroutines, and the fixture blocks on them so that the tests read as plain
 * sequential code.
 */
#include "meetings/questions/MeetingSkillCatalog.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "meetings/records/MeetingJson.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using json::Json;

namespace {

// QCoro::waitFor() wants a default-constructible result.
template<typename T>
T wait(QCoro::Task<T> task)
{
    // An optional can start empty whatever T is, so the coroutine handed to waitFor() returns void
    // and T needs no default constructor.
    std::optional<T> out;
    // The lambda captures nothing because a coroutine's parameters are copied into its frame,
    // while captures would stay behind in the closure object. Both pointers refer to locals of
    // wait(), which stay alive because waitFor() blocks until the task has finished.
    auto run = [](QCoro::Task<T> *t, std::optional<T> *into) -> QCoro::Task<void> { into->emplace(co_await std::move(*t)); };
    QCoro::waitFor(run(&task, &out));
    return std::move(*out);
}

// Gives one built-in per scope, with different commands. Tests that expect a clash use exactly
// these two words, "recap-week" and "summary".
std::vector<MeetingAskSkill> builtIns(MeetingSkillScope scope)
{
    MeetingAskSkill skill;
    skill.scope = scope;
    skill.command = scope == MeetingSkillScope::Library ? QStringLiteral("recap-week") : QStringLiteral("summary");
    skill.name = skill.command;
    return {skill};
}

// The command also goes into the name and the instructions, so drafts with different commands
// differ in all three: "recap" gives "Skill recap" and "Do recap."
MeetingSkillDraft draft(const QString &command, MeetingSkillScope scope = MeetingSkillScope::Library)
{
    MeetingSkillDraft d = MeetingSkillDraft::forNew(scope);
    d.name = QStringLiteral("Skill ") + command;
    d.command = command;
    d.instructions = QStringLiteral("Do %1.").arg(command);
    return d;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The member order matters: path is built from root and catalog from path. Destruction runs the
// other way, so the catalog is gone before the directory is deleted.
struct Fixture {
    QTemporaryDir root;
    // The "Support" folder does not exist yet, so in a test that does not call write() the first
    // save has to create it.
    QString path = root.filePath(QStringLiteral("Support/MeetingSkills.json"));
    MeetingSkillCatalog catalog{path, builtIns};

    void reload() { QCoro::waitFor(catalog.reload()); }
    Result<MeetingPersonalSkill> save(const MeetingSkillDraft &d) { return wait(catalog.save(d)); }
    Status remove(const MeetingPersonalSkill &s) { return wait(catalog.remove(s)); }
    // Reads the version from disk on each call, not from the catalog, so it shows what was really
    // saved.
    qint64 fileVersion() const { return Json::parse(contents(path).toStdString()).at("version").get<qint64>(); }
    // Replaces the file behind the catalog's back; the catalog notices at the next reload(). A
    // failed QVERIFY returns from this function alone, not from the test that called it.
    void write(const QByteArray &bytes)
    {
        QVERIFY(createPrivateDirectory(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are flushed when the QFile goes out of scope at the end of write(), so a
        // reload() right after it sees the whole file.
        file.write(bytes);
    }
};

// The version is written as given and not derived from the skills, which lets tests build files
// whose version is too low or higher than the content needs.
QByteArray skillsFile(std::vector<MeetingPersonalSkill> skills, int version = 1)
{
    Json list = Json::array();
    for (const auto &s : skills)
        list.push_back(s.toJson());
    return *meetingjson::encode(Json{{"skills", list}, {"version", version}});
}

// Validates against an empty set of taken commands, so even a built-in's command or one used
// before gets through. Each call makes a new id; the version is set afterwards because a new skill
// starts at 1.
MeetingPersonalSkill stored(const QString &command, qint64 version = 1)
{
    MeetingPersonalSkill s = *draft(command).validated({});
    s.version = version;
    return s;
}

} // namespace

class tst_MeetingSkillCatalog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one file through saves and a delete. Its version depends on the content: 1 for plain
    // skills, 2 while a Library skill with an overview period is stored, and 1 again once that
    // skill is removed.
    void savesAndDeletes()
    {
        // The skills file sits beside the meetings folder, not in it, and the trailing slash must
        // not count as another path component.
        QCOMPARE(MeetingSkillCatalog::fileFor(QStringLiteral("/home/a/.local/share/quillhaven/Meetings/")),
                 QStringLiteral("/home/a/.local/share/quillhaven/MeetingSkills.json"));
        Fixture f;
        f.reload();
        // No file exists at this point: that means an empty catalog, not a load error.
        QVERIFY(f.catalog.personal().empty());
        QCOMPARE(f.catalog.loadError(), std::nullopt);

        const auto first = f.save(draft(QStringLiteral("recap")));
        QVERIFY(first);
        QCOMPARE(first->version, 1);
        QCOMPARE(f.fileVersion(), 1);
        // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else, so a result of
        // zero means that neither has access. The folder made by the save is held to the same
        // rule.
        QCOMPARE(QFileInfo(f.path).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(f.path).path()).permissions() & 0x0077, QFileDevice::Permissions());

        MeetingSkillDraft weekly = draft(QStringLiteral("weekly"));
        weekly.overviewPeriod = MeetingSkillOverviewPeriod::Week;
        const auto second = f.save(weekly);
        QCOMPARE(f.fileVersion(), 2);
        QCOMPARE(f.catalog.personal().size(), size_t(2));
        QVERIFY(f.remove(*second));
        QCOMPARE(f.fileVersion(), 1);

        // Built-in and other personal commands are taken; a skill keeps its own.
        QCOMPARE(f.save(draft(QStringLiteral("recap-week"))).error().code, meetingSkillError(MeetingSkillError::Duplicate).code);
        QCOMPARE(f.catalog.validate(draft(QStringLiteral("recap"))), std::optional(MeetingSkillError::Duplicate));
        QCOMPARE(f.catalog.validate(MeetingSkillDraft::editing(*first)), std::nullopt);

        // Offered: built-ins of the scope first, then that scope's personal skills.
        MeetingSkillDraft fortnight = draft(QStringLiteral("fortnight"));
        fortnight.overviewPeriod = MeetingSkillOverviewPeriod::Fortnight;
        QVERIFY(f.save(fortnight));
        QVERIFY(f.save(draft(QStringLiteral("minutes"), MeetingSkillScope::Meeting)));
        // One built-in plus "recap" and "fortnight" makes three; the newest personal skill comes
        // last, at index 2. "minutes" belongs to the other scope and is not counted.
        const auto library = f.catalog.skills(MeetingSkillScope::Library);
        QCOMPARE(library.size(), size_t(3));
        QCOMPARE(library.at(0).command, QStringLiteral("recap-week"));
        QCOMPARE(library.at(2).overviewPeriod, std::optional(MeetingSkillOverviewPeriod::Fortnight));
        const auto meeting = f.catalog.skills(MeetingSkillScope::Meeting);
        QCOMPARE(meeting.size(), size_t(2));
        QCOMPARE(meeting.at(1).command, QStringLiteral("minutes"));
        QVERIFY(meeting.at(1).personal);
    }

    void editsKeepTheirPlaceAndNoticeCrossedEdits()
    {
        Fixture f;
        std::vector<MeetingPersonalSkill> five;
        for (const char *c : {"a", "b", "c", "d", "e"})
            five.push_back(stored(QLatin1String(c)));
        f.write(skillsFile(five));
        f.reload();
        QCOMPARE(f.catalog.personal(), five);

        // Both drafts start from version 1 of "c". The first save raises it to 2, so the second
        // draft is stale, and so is the removal below, which still holds the copy from before the
        // edit.
        MeetingSkillDraft windowOne = MeetingSkillDraft::editing(five.at(2));
        MeetingSkillDraft windowTwo = windowOne;
        windowOne.instructions = QStringLiteral("First window.");
        windowTwo.instructions = QStringLiteral("Second window.");
        QCOMPARE(f.save(windowOne)->version, 2);
        QCOMPARE(f.save(windowTwo).error().code, meetingSkillError(MeetingSkillError::Stale).code);
        QCOMPARE(f.catalog.personal().at(2).instructions, QStringLiteral("First window."));
        QCOMPARE(f.remove(five.at(2)).error().code, meetingSkillError(MeetingSkillError::Stale).code);
        // A new skill goes to the end, index 5, while the edited one stays at index 2 under its
        // old id.
        QVERIFY(f.save(draft(QStringLiteral("f"))));
        QCOMPARE(f.catalog.personal().at(5).command, QStringLiteral("f"));
        QCOMPARE(f.catalog.personal().at(2).id, five.at(2).id);
    }

    void filesThatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        const int unreadable = int(MeetingSkillError::Unreadable);
        const auto a = stored(QStringLiteral("a"));
        auto sameID = stored(QStringLiteral("b"));
        sameID.id = a.id;
        auto longName = stored(QStringLiteral("c"));
        longName.name = QString(81, QLatin1Char('n'));
        // The skills are no list here, yet the error is Newer: the version is judged before the
        // rest of the file. Version 2 still loads, so 3 is the first one too new.
        QTest::newRow("newer") << QByteArray(R"({"version":3,"skills":"anything"})") << int(MeetingSkillError::Newer);
        QTest::newRow("version 0") << skillsFile({a}, 0) << unreadable;
        QTest::newRow("version as text") << QByteArray(R"({"version":"1","skills":[]})") << unreadable;
        QTest::newRow("not JSON") << QByteArray("{") << unreadable;
        // The commands are "a" and "b", so the shared id is the one thing wrong. In the next row
        // it is the reverse: fresh ids, same command.
        QTest::newRow("one id twice") << skillsFile({a, sameID}) << unreadable;
        QTest::newRow("one command twice") << skillsFile({a, stored(QStringLiteral("a"))}) << unreadable;
        // The stored skill has Library scope while "summary" is the Meeting built-in, so commands
        // have to be unique across both scopes.
        QTest::newRow("a built-in command") << skillsFile({stored(QStringLiteral("summary"))}) << unreadable;
        QTest::newRow("skill version 0") << skillsFile({stored(QStringLiteral("a"), 0)}) << unreadable;
        QTest::newRow("name of 81") << skillsFile({longName}) << unreadable;
    }
    // A good file is loaded first and then replaced by a bad one. The skills already loaded must
    // survive, and saving must fail with the load error and leave the file's bytes alone, or the
    // user's unread skills would be overwritten.
    void filesThatCannotBeRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        Fixture f;
        f.write(skillsFile({stored(QStringLiteral("kept"))}));
        f.reload();
        QCOMPARE(f.catalog.personal().size(), size_t(1));
        f.write(bytes);
        f.reload();
        QCOMPARE(f.catalog.loadError(), std::optional(MeetingSkillError(error)));
        QCOMPARE(f.catalog.personal().size(), size_t(1)); // what was shown stays
        QCOMPARE(f.save(draft(QStringLiteral("new"))).error().code, meetingSkillError(MeetingSkillError(error)).code);
        QCOMPARE(contents(f.path), bytes);
        if (error == int(MeetingSkillError::Newer))
            QCOMPARE(meetingSkillError(MeetingSkillError::Newer).message, QStringLiteral("Your skills were saved by a newer version of Quillhaven."));
    }

    // A Meeting skill has no use for a period, but a file may hold one. It loads without error and
    // is offered without the period, while the stored value remains until that skill itself is
    // saved.
    void aMeetingSkillWithAPeriodIsKeptAsRead()
    {
        Fixture f;
        MeetingPersonalSkill meeting = stored(QStringLiteral("m"));
        meeting.scope = MeetingSkillScope::Meeting;
        meeting.overviewPeriod = MeetingSkillOverviewPeriod::Week;
        f.write(skillsFile({meeting}, 2));
        f.reload();
        QCOMPARE(f.catalog.loadError(), std::nullopt);
        QCOMPARE(f.catalog.skills(MeetingSkillScope::Meeting).back().overviewPeriod, std::nullopt);
        // Saving another skill must not strip the period from this one, so the file stays at
        // version 2.
        QVERIFY(f.save(draft(QStringLiteral("other"))));
        QCOMPARE(f.fileVersion(), 2);
        // The draft is still current because the save before it did not touch this skill.
        // Validation drops the period, nothing in the file needs version 2 any more, and it falls
        // back to 1.
        QVERIFY(f.save(MeetingSkillDraft::editing(meeting)));
        QCOMPARE(f.fileVersion(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSkillCatalog)
#include "tst_MeetingSkillCatalog.moc"
