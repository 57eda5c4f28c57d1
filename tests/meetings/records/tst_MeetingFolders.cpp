/*
 * Checks how the folders file is read from JSON and written back: the folders, which meetings
 * belong to them, and the rules for series. Reading is forgiving in steps. A missing or unknown
 * detail gets a default, a broken entry empties the list or map it is in, and a wrong top level
 * fails the file. The tests feed small JSON texts through read() and look at what is left.
 */
#include "meetings/records/MeetingFolders.h"
#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using meetingjson::Json;

namespace {

// Written in upper case because the encoded output is compared byte for byte and ids come out in
// that form.
const char *kA = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const char *kB = "0A0B0C0D-0000-4000-8000-000000000001";

// A file that fails as a whole comes back with version -1 and no content, so the version tells it
// apart from an empty file, which has version 1.
MeetingFoldersFile read(const QString &text)
{
    auto file = MeetingFoldersFile::fromJson(Json::parse(text.toStdString()));
    return file.ok() ? *file : MeetingFoldersFile{-1, {}, {}, {}};
}

} // namespace

class tst_MeetingFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyAndForgivingFolders()
    {
        const auto empty = read(QStringLiteral("{}"));
        QCOMPARE(empty.version, 1);
        QVERIFY(empty.folders.empty() && empty.memberships.isEmpty() && empty.seriesRules.empty());
        // The top level has to be an object; an array is an error, not an empty file.
        QVERIFY(!MeetingFoldersFile::fromJson(Json::parse("[]")).ok());

        // The first folder has nothing but its id, which is enough. The second has an icon and a
        // colour whose names are not recognised.
        const auto file = read(QStringLiteral(R"({"version":2,"folders":[{"id":"%1"},{"id":"%2","updatedAt":5,"icon":"Folder","color":"teal"}]})")
                                   .arg(QLatin1String(kA), QLatin1String(kB)));
        QCOMPARE(file.version, 2);
        QCOMPARE(file.folders.size(), size_t(2));
        const MeetingFolder &bare = file.folders[0];
        QVERIFY(bare.name.isEmpty() && !bare.icon && !bare.color);
        // A missing creation date becomes this fixed value, not the current time, so reading the
        // same file twice gives the same folder. The missing update date ends up equal to it.
        QCOMPARE(json::toReferenceSeconds(bare.createdAt), -63114076800.0);
        QCOMPARE(bare.updatedAt, bare.createdAt);
        QCOMPARE(json::toReferenceSeconds(file.folders[1].updatedAt), 5.0);
        QCOMPARE(json::toReferenceSeconds(file.folders[1].createdAt), -63114076800.0);
        // The unrecognised icon and colour are gone from the output, while the filled-in dates and
        // empty texts are written out. Whole seconds appear without a decimal point.
        QCOMPARE(*meetingjson::encode(file.toJson()),
                 QStringLiteral(R"({"folders":[{"createdAt":-63114076800,"details":"","id":"%1","name":"","updatedAt":-63114076800},)"
                                R"({"createdAt":-63114076800,"details":"","id":"%2","name":"","updatedAt":5}],)"
                                R"("memberships":{},"seriesRules":[],"version":2})")
                     .arg(QLatin1String(kA), QLatin1String(kB)).toUtf8());
        // One folder without an id empties the list.
        QVERIFY(read(QStringLiteral(R"({"folders":[{"id":"%1"},{"name":"x"}]})").arg(QLatin1String(kA))).folders.empty());
    }

    // A folder without icon and colour looks the same as one that stores Folder and Ink
    // explicitly, so these two are the defaults.
    void appearance()
    {
        MeetingFolder stored{QUuid::createUuid(), {}, {}, FolderIcon::Folder, FolderColor::Ink, {}, {}};
        MeetingFolder none = stored;
        none.icon.reset();
        none.color.reset();
        QCOMPARE(stored.appearance(), none.appearance());
        QCOMPARE(stored.appearance(), FolderAppearance());
        // Adding or removing an icon or colour means changing these counts too.
        QCOMPARE(allFolderIcons().size(), size_t(32));
        QCOMPARE(allFolderColors().size(), size_t(8));
    }

    // A membership counts as made by a series if the kind is exactly "series" and a rule is given.
    // Other objects fall back to the user, but a value that is no object costs the whole map.
    void membershipsVia_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<int>("result"); // 0 user, 1 series, -1 map emptied
        QTest::newRow("capital Series") << R"({"kind":"Series","rule":"%2"})" << 0;
        QTest::newRow("series without rule") << R"({"kind":"series"})" << 0;
        QTest::newRow("empty") << R"({})" << 0;
        QTest::newRow("series") << R"({"kind":"series","rule":"%2"})" << 1;
        QTest::newRow("string") << R"("user")" << -1;
    }
    void membershipsVia()
    {
        QFETCH(QString, via);
        QFETCH(int, result);
        // via is joined on before arg() runs, so that the %2 inside it is filled in by the same
        // call.
        const QString text = QStringLiteral(R"({"memberships":{"%1":[{"folderID":"%1","addedAt":1,"via":)") + via + QStringLiteral("}]}}");
        const auto file = read(text.arg(QLatin1String(kA), QLatin1String(kB)));
        if (result < 0) {
            QVERIFY(file.memberships.isEmpty());
            return;
        }
        const auto &list = file.memberships.value(QUuid::fromString(QLatin1String(kA)));
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].via.seriesRule.has_value(), result == 1);
    }

    void seriesRules()
    {
        const auto file = read(QStringLiteral(R"({"seriesRules":[{"id":"%1","folderID":"%2","series":{},"createdAt":3}]})")
                                   .arg(QLatin1String(kA), QLatin1String(kB)));
        QCOMPARE(file.seriesRules.size(), size_t(1));
        const QByteArray bytes = *meetingjson::encode(file.toJson());
        // A series without a title stays an empty object, and a backfill date that was not set is
        // not written.
        QVERIFY(bytes.contains(R"("series":{})"));
        QVERIFY(!bytes.contains("backfilledAt"));
        // A title of the wrong type empties the list of rules, whereas a missing title was
        // accepted above.
        QVERIFY(read(QStringLiteral(R"({"seriesRules":[{"id":"%1","folderID":"%2","series":{"title":3},"createdAt":3}]})")
                         .arg(QLatin1String(kA), QLatin1String(kB))).seriesRules.empty());
        // One key has no title, the other has an empty one. They must stay different keys, and the
        // test asks for different hashes as well.
        MeetingSeriesKey absent, empty;
        empty.title = QString();
        QVERIFY(!(absent == empty));
        QVERIFY(qHash(absent) != qHash(empty));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingFolders)
#include "tst_MeetingFolders.moc"
