/*
 * Checks which files count as recordings the janitor manages, and that it deletes nothing else.
 * Path rules are tested on text alone, then deletion on real files in a temporary folder. To reach
 * failures that are hard to cause on a real disk, some tests pass their own removal function,
 * which returns an errno value instead of deleting.
 */
#include "core/RecordingArtifactJanitor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using Janitor = qh::RecordingArtifactJanitor;
using Deletion = qh::RecordingArtifactJanitor::Deletion;

namespace {

// In upper case; the lower-case row derives its name from this one, so both spellings are covered.
const QString uuidName = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// The QFile closes when it goes out of scope, so the content is written out by the time this
// returns.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

// Counts every message logged while it lives.
struct MessageCounter {
    // The handler is a lambda without captures, as Qt needs a plain function pointer, so the count
    // is static. It starts again at 0 here, which means two counters alive at once would share it.
    MessageCounter()
    {
        count = 0;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { ++count; });
    }
    ~MessageCounter() { qInstallMessageHandler(previous); }
    static inline int count = 0;
    QtMessageHandler previous;
};

} // namespace

class tst_RecordingArtifactJanitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recognisesManagedArtifacts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("managed");
        // No test creates this folder or the files named in the rows, so the answers come from the
        // paths.
        const QString rec = QStringLiteral("/data/Recordings");
        QTest::newRow("uuid wav") << rec + "/" + uuidName + ".wav" << rec << true;
        QTest::newRow("upper-case WAV") << rec + "/" + uuidName + ".WAV" << rec << true;
        QTest::newRow("lower-case uuid") << rec + "/" + uuidName.toLower() + ".wav" << rec << true;
        QTest::newRow("folder with slash") << rec + "/" + uuidName + ".wav" << rec + "/" << true;
        // The path has to be tidied before its folder is compared:
        // "/data/Recordings/../Recordings/./" is the same folder as "/data/Recordings".
        QTest::newRow("dot segments") << rec + "/../Recordings/./" + uuidName + ".wav" << rec << true;
        QTest::newRow("sub-folder") << rec + "/old/" + uuidName + ".wav" << rec << false;
        QTest::newRow("other folder") << "/data/Other/" + uuidName + ".wav" << rec << false;
        QTest::newRow("parent of folder") << "/data/" + uuidName + ".wav" << rec << false;
        QTest::newRow("other extension") << rec + "/" + uuidName + ".m4a" << rec << false;
        QTest::newRow("no extension") << rec + "/" + uuidName << rec << false;
        QTest::newRow("name not a uuid") << rec + "/recording.wav" << rec << false;
        // QUuid also reads the form with braces, so being readable as a UUID is not enough: the
        // name must be the bare form.
        QTest::newRow("braced uuid") << rec + "/{" + uuidName + "}.wav" << rec << false;
        // Up to the first dot this name is a UUID, but everything before the last extension has to
        // be one, and "….tmp" is not.
        QTest::newRow("double extension") << rec + "/" + uuidName + ".tmp.wav" << rec << false;
        QTest::newRow("uuid then suffix") << rec + "/" + uuidName + ".wav.bak" << rec << false;
    }
    void recognisesManagedArtifacts()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(bool, managed);
        QCOMPARE(Janitor::isManagedArtifact(file, folder), managed);
    }

    void deletesOnlyPlainManagedFiles_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Deletion>("expected");
        QTest::addColumn<bool>("stillThere");
        QTest::newRow("plain file") << "file" << uuidName + ".wav" << Deletion::Deleted << false;
        QTest::newRow("upper-case extension") << "file" << uuidName + ".WAV" << Deletion::Deleted << false;
        QTest::newRow("missing") << "none" << uuidName + ".wav" << Deletion::Missing << false;
        // The link has a valid name in the right folder and is still refused, and it stays in
        // place.
        QTest::newRow("symbolic link") << "link" << uuidName + ".wav" << Deletion::Refused << true;
        QTest::newRow("folder") << "folder" << uuidName + ".wav" << Deletion::Refused << true;
        QTest::newRow("wrong extension") << "file" << uuidName + ".txt" << Deletion::Refused << true;
        QTest::newRow("not a uuid") << "file" << QStringLiteral("notes.wav") << Deletion::Refused << true;
        // The name is judged before existence: a missing file with a managed name gives Missing,
        // this one Refused.
        QTest::newRow("not managed and missing") << "none" << QStringLiteral("notes.wav") << Deletion::Refused << false;
    }
    void deletesOnlyPlainManagedFiles()
    {
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(Deletion, expected);
        QFETCH(bool, stillThere);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Recordings"));
        QVERIFY(QDir().mkpath(folder));
        // Lies outside the Recordings folder and is created for every row, so the last check also
        // holds where no link is made.
        const QString target = dir.filePath(QStringLiteral("target.wav"));
        touch(target);
        const QString path = folder + QLatin1Char('/') + name;
        if (setup == QLatin1String("file"))
            touch(path);
        else if (setup == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
        else if (setup == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));

        // Asked before the deletion, while the file still exists. Of the rows that set up a plain
        // file, only those with a managed name may answer true.
        QCOMPARE(Janitor::isDeletableArtifact(path, folder), setup == QLatin1String("file") && expected == Deletion::Deleted);
        QCOMPARE(Janitor::deleteArtifact(path, folder), expected);
        // exists() follows a link and is false once its target is gone, so isSymLink() is asked as
        // well to see the link itself.
        QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), stillThere);
        QVERIFY(QFile::exists(target)); // a link's target is never touched
    }

    void fileRemovedMeanwhileIsMissingWithoutLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(uuidName + ".wav");
        // The file has to exist, or Missing could come from an earlier check and the ENOENT answer
        // would go untested.
        touch(path);
        MessageCounter messages;
        // ENOENT from the removal means someone else deleted the file first. The file is gone as
        // wanted, so this is neither a failure nor worth a message.
        const auto result = Janitor::deleteArtifact(path, dir.path(), [](const QString &) { return ENOENT; });
        QCOMPARE(result, Deletion::Missing);
        QCOMPARE(MessageCounter::count, 0);
    }

    void failedRemovalIsLogged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(uuidName + ".wav");
        touch(path);
        // The type and text must match exactly, and Qt Test fails the test if the message never
        // comes. The text names the file without its folder.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Failed to delete managed recording artifact ")
                                                       + uuidName + QStringLiteral(".wav: Permission denied")));
        QCOMPARE(Janitor::deleteArtifact(path, dir.path(), [](const QString &) { return EACCES; }), Deletion::Failed);
        QVERIFY(QFile::exists(path));
    }

    // The failure is an error under the janitor's own category, so it can be told from the
    // rest of the core's log.
    void failedRemovalIsLoggedUnderTheJanitorsCategory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(uuidName + ".wav");
        touch(path);
        // Static so that the handler below can reach it without a capture; cleared because it
        // outlives the call.
        static QStringList seen;
        seen.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &) {
            // ignoreMessage() compares type and text but not the category, so this test records
            // type and category itself.
            seen << QStringLiteral("%1 %2").arg(int(type)).arg(QString::fromLatin1(context.category));
        });
        const auto result = Janitor::deleteArtifact(path, dir.path(), [](const QString &) { return EACCES; });
        qInstallMessageHandler(previous);
        QCOMPARE(result, Deletion::Failed);
        QCOMPARE(seen, QStringList{QStringLiteral("%1 quillhaven.core.recordingartifactjanitor").arg(int(QtCriticalMsg))});
    }

    void printsReadably()
    {
        QCOMPARE(qh::deletionName(Deletion::Refused), QStringLiteral("refused"));
    }
};

QTEST_GUILESS_MAIN(tst_RecordingArtifactJanitor)
#include "tst_RecordingArtifactJanitor.moc"
