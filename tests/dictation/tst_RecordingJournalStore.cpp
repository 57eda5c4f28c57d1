/*
 * Checks a store that keeps a JSON journal per recording beside its WAVE file, working in
 * temporary folders. The store queues its work, so a test makes its calls and then waits on
 * flush() or journal() before it looks at the disk. Outcomes are read back both from the files and
 * from the journal the store holds in memory, because the two can differ when a write fails.
 */
#include "dictation/recovery/RecordingJournalStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

#include <thread>

using namespace qh;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing journal shows up as a failed
// decode or comparison in the caller.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here returns from the helper only; the calling test goes on, already marked as
// failed.
void touch(const QString &path, qsizetype bytes = 100)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, '\0'));
}

// The spelling expected of the store's own file names: upper case, with hyphens and without
// braces.
QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A task with its answer ready, handed to remove() as the outcome it has to wait for.
QCoro::Task<bool> yields(bool value)
{
    co_return value;
}

} // namespace

class tst_RecordingJournalStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void beginThenRaiseWritesPrivateFileInNewFolder()
    {
        QTemporaryDir root;
        // The folder does not exist yet, so the store has to create it as well as the file.
        const QString dir = root.filePath(QStringLiteral("Recordings"));
        RecordingJournalStore store(dir);
        const QUuid id = QUuid::createUuid();
        store.begin(id, QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
        store.update(id, [](RecordingJournal &j) { j.raisePrivacy(RecordingPrivacy::Recoverable); });
        // The calls above only queue work; without this wait the file might not be there to read.
        QCoro::waitFor(store.flush());

        const QString path = dir + QLatin1Char('/') + upper(id) + QStringLiteral(".json");
        const auto journal = RecordingJournal::decode(readAll(path));
        QVERIFY(journal);
        QCOMPARE(journal->privacy, RecordingPrivacy::Recoverable);
        QCOMPARE(journal->stage, RecordingStage::Recording);
        // In QFileDevice's flags the last two hex digits are group and other, so nothing may be
        // left under the mask 0x0077.
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        struct stat st;
        // The exact mode bits also prove that the owner's own access is there, which the mask
        // above does not.
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void updateBeforeAdoptChangesNothing()
    {
        QTemporaryDir dir;
        RecordingJournalStore store(dir.path());
        auto journal = RecordingJournal::begin(QUuid::createUuid(), QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
        const QString path = dir.filePath(upper(journal.id) + QStringLiteral(".json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*journal.encode());
        // Closing writes the buffer out, so the snapshot taken next holds the whole journal.
        file.close();
        const QByteArray before = readAll(path);

        // The journal is on disk but the store has not been told of it: the update must neither
        // change the bytes nor load the journal.
        store.update(journal.id, [](RecordingJournal &j) { j.countAutomaticAttempt(); });
        QCoro::waitFor(store.flush());
        QCOMPARE(readAll(path), before);
        QVERIFY(!QCoro::waitFor(store.journal(journal.id)));

        store.adopt(journal);
        store.update(journal.id, [](RecordingJournal &j) { j.countAutomaticAttempt(); });
        QCoro::waitFor(store.flush());
        // One and not two: the update made before adopt() was dropped, not saved up for later.
        QCOMPARE(RecordingJournal::decode(readAll(path))->automaticAttempts, 1);
        QCOMPARE(QCoro::waitFor(store.journal(journal.id))->automaticAttempts, 1);
    }

    void removeDeletesBothFilesInAnyLetterCase_data()
    {
        QTest::addColumn<bool>("lowerCase");
        QTest::newRow("canonical") << false;
        QTest::newRow("lower case names") << true;
    }

    void removeDeletesBothFilesInAnyLetterCase()
    {
        QFETCH(bool, lowerCase);
        QTemporaryDir dir;
        RecordingJournalStore store(dir.path());
        const QUuid id = QUuid::createUuid();
        store.begin(id, QDateTime::currentDateTimeUtc());
        // The rename below needs the journal to be on disk already.
        QCoro::waitFor(store.flush());
        QString name = upper(id);
        if (lowerCase) {
            QVERIFY(QFile::rename(dir.filePath(name + QStringLiteral(".json")),
                                  dir.filePath(name.toLower() + QStringLiteral(".JSON"))));
            name = name.toLower();
        }
        touch(dir.filePath(name + QStringLiteral(".wav")));
        // Called from another thread: the queue still orders it after the begin.
        std::thread([&] { store.remove(id); }).join();
        // Waiting for this answer also waits for the removal queued before it, which the folder
        // listing below relies on.
        QVERIFY(!QCoro::waitFor(store.journal(id)));
        // Hidden files are listed too, so a temporary file left behind would fail the test.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void removeLeavesASymbolicLink()
    {
        QTemporaryDir dir;
        RecordingJournalStore store(dir.path());
        const QUuid id = QUuid::createUuid();
        store.begin(id, QDateTime::currentDateTimeUtc());
        touch(dir.filePath(QStringLiteral("target.bin")));
        const QString link = dir.filePath(upper(id) + QStringLiteral(".wav"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target.bin")), link));
        store.remove(id);
        QCoro::waitFor(store.flush());
        // isSymLink() looks at the link itself; the journal beside it is still removed.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(dir.filePath(upper(id) + QStringLiteral(".json"))));
    }

    void removeAfterWaitsForTheHistory_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("not stored") << false;
    }

    void removeAfterWaitsForTheHistory()
    {
        QFETCH(bool, stored);
        QTemporaryDir dir;
        RecordingJournalStore store(dir.path());
        const QUuid id = QUuid::createUuid();
        store.begin(id, QDateTime::currentDateTimeUtc());
        touch(dir.filePath(upper(id) + QStringLiteral(".wav")));
        // The removal depends on the task's result: true deletes both files and the cached
        // journal, false leaves all three in place.
        store.remove(id, yields(stored));
        QCoro::waitFor(store.flush());
        QCOMPARE(QFileInfo::exists(dir.filePath(upper(id) + QStringLiteral(".wav"))), !stored);
        QCOMPARE(QFileInfo::exists(dir.filePath(upper(id) + QStringLiteral(".json"))), !stored);
        QCOMPARE(bool(QCoro::waitFor(store.journal(id))), !stored);
    }

    void recordingIDMatching_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper extension, lower name") << "e621e1f8-c36c-495a-93fc-0c247a3e6e5f.WAV" << true;
        QTest::newRow("canonical") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.wav" << true;
        QTest::newRow("dot components") << "sub/../E621E1F8-C36C-495A-93FC-0C247A3E6E5F.wav" << true;
        QTest::newRow("subfolder") << "sub/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.wav" << false;
        QTest::newRow("other extension") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a" << false;
        QTest::newRow("not a uuid") << "recording.wav" << false;
    }

    void recordingIDMatching()
    {
        QFETCH(QString, relative);
        QFETCH(bool, accepted);
        // The folder need not exist, as matching works on the path alone.
        RecordingJournalStore store(QStringLiteral("/tmp/rec"));
        // Both spellings of the name must give the same id, and "sub/.." has to cancel out before
        // the folder is compared.
        const auto id = store.recordingID(QStringLiteral("/tmp/rec/") + relative);
        QCOMPARE(bool(id), accepted);
        if (id)
            QCOMPARE(*id, QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    }

    void failedWriteKeepsTheCachedJournal()
    {
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("file-not-folder"));
        // A plain file where the folder should be makes the journal's write fail.
        touch(blocked);
        RecordingJournalStore store(blocked);
        const QUuid id = QUuid::createUuid();
        store.begin(id, QDateTime::currentDateTimeUtc());
        // The journal comes from memory here, as nothing could be stored under that path.
        QVERIFY(QCoro::waitFor(store.journal(id)));
    }
};

QTEST_GUILESS_MAIN(tst_RecordingJournalStore)
#include "tst_RecordingJournalStore.moc"
