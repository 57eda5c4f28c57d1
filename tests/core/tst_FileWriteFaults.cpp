// The core's file writing refused at each write it makes, under the write-fault interposer: a
// disk that fills (ENOSPC) or fails (EIO) at that write and stays so until it is given back. A
// save that met a refusal says so, what was on disk before is still there whole, nothing of the
// attempt is left beside it, and once the disk is back the same save goes through.
#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/StoredJson.h"

#include "writefaults/WriteFaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using qh::test::WriteFaults;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).filter(QStringLiteral(".tmp"));
}

} // namespace

class tst_FileWriteFaults : public QObject {
    Q_OBJECT

    WriteFaults m_faults;
    QTemporaryDir m_dir;
    int m_run = 0;

    // A folder of its own for each run of a road, so that every run starts from the same disk.
    QString freshFolder()
    {
        const QString folder = m_dir.filePath(QStringLiteral("run-%1").arg(++m_run));
        QDir().mkpath(folder);
        m_faults.setFolders({{QStringLiteral("data"), folder}});
        return folder;
    }

    // An atomic file written where its folder is missing, then replaced.
    static void atomicRoad(const QString &folder, Status &first, Status &second)
    {
        const QString path = QDir(folder).filePath(QStringLiteral("notes/note.json"));
        first = writeFileAtomically("{\"text\":\"first\"}", path);
        second = writeFileAtomically("{\"text\":\"second\"}", path);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_faults.isValid(), "the interposer is not loaded"); }

    // A long walk runs as shares side by side, each told "index/count": a row's share follows
    // from its name alone, the same in every process (pinned here: a seeded hash would pass within
    // one process and scatter the rows across the entries), and every row is in one of them.
    void walkSharesFollowTheRowNames()
    {
        const QString notesAtStop = QStringLiteral("EIO stopping rename meetings/<id>/user-notes.json #1");
        const QString firstTrack = QStringLiteral("ENOSPC recording create meetings/<id>/microphone-0001.wav #1");
        QCOMPARE((QList<int>{WriteFaults::shareOf(notesAtStop, 1), WriteFaults::shareOf(notesAtStop, 3),
                             WriteFaults::shareOf(notesAtStop, 4)}),
                 (QList<int>{1, 1, 3}));
        QCOMPARE((QList<int>{WriteFaults::shareOf(firstTrack, 2), WriteFaults::shareOf(firstTrack, 3)}),
                 (QList<int>{2, 2}));
        for (int count = 1; count <= 4; ++count) {
            for (int n = 0; n < 200; ++n) {
                const int share =
                    WriteFaults::shareOf(QStringLiteral("EIO recording write meetings/<id>/x.wav #%1").arg(n), count);
                QVERIFY2(share >= 1 && share <= count,
                         qPrintable(QStringLiteral("share %1 of %2").arg(share).arg(count)));
            }
        }
        // A share that cannot be read stops the walk rather than run none of its rows, or all.
        const auto share = [](const char *text) {
            const auto parsed = WriteFaults::parseShare(QString::fromLatin1(text));
            return parsed ? QStringLiteral("%1/%2").arg(parsed->index).arg(parsed->count) : QStringLiteral("malformed");
        };
        QCOMPARE(share("1/1"), QStringLiteral("1/1"));
        QCOMPARE(share("3/3"), QStringLiteral("3/3"));
        for (const char *malformed : {"", "3", "0/3", "4/3", "1/0", "-1/3", "a/3", "1/3/5"})
            QVERIFY2(share(malformed) == QStringLiteral("malformed"), malformed);
    }

    void atomicFileKeepsTheOldOrTheNew_data()
    {
        const auto units = m_faults.addRows([this] {
            Status first, second;
            atomicRoad(freshFolder(), first, second);
        });
        // The folder, then for each save: the temporary file, its data, its sync and the rename.
        QCOMPARE(units.size(), 9);
    }
    void atomicFileKeepsTheOldOrTheNew()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        const QString folder = freshFolder();
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        m_faults.arm(unit, error);
        Status first, second;
        atomicRoad(folder, first, second);
        QVERIFY(m_faults.fired());
        const QString path = QDir(folder).filePath(QStringLiteral("notes/note.json"));
        // Every save from the refused one on failed, and said so, with the refusal's errno; the
        // file is the last that went.
        QVERIFY(!second.ok());
        QCOMPARE(second.error().systemError, error);
        QCOMPARE(contents(path), first.ok() ? QByteArray("{\"text\":\"first\"}") : QByteArray());
        QCOMPARE(QFileInfo::exists(path), first.ok());
        QCOMPARE(leftovers(QFileInfo(path).path()), QStringList());

        m_faults.release();
        QVERIFY(writeFileAtomically("{\"text\":\"second\"}", path).ok());
        QCOMPARE(contents(path), QByteArray("{\"text\":\"second\"}"));
        QCOMPARE(leftovers(QFileInfo(path).path()), QStringList());
    }

    void settingsSavedOnceTheDiskIsBack_data()
    {
        m_faults.addRows([this] {
            const QString folder = freshFolder();
            AppDefaults defaults(QDir(folder).filePath(QStringLiteral("settings.conf")), QStringLiteral("org.quillhaven.Tests"));
            defaults.setValue(QStringLiteral("Quillhaven.First"), true);
            QVERIFY(defaults.sync());
            defaults.setValue(QStringLiteral("Quillhaven.Second"), QStringLiteral("kept"));
            QVERIFY(defaults.sync());
        });
    }
    // A settings save the disk refused reports false and keeps the change in memory; the next
    // save once the disk is back writes every change, and the file reads back whole.
    void settingsSavedOnceTheDiskIsBack()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        const QString folder = freshFolder();
        const QString file = QDir(folder).filePath(QStringLiteral("settings.conf"));
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        m_faults.arm(unit, error);
        {
            AppDefaults defaults(file, QStringLiteral("org.quillhaven.Tests"));
            defaults.setValue(QStringLiteral("Quillhaven.First"), true);
            const bool firstSaved = defaults.sync();
            defaults.setValue(QStringLiteral("Quillhaven.Second"), QStringLiteral("kept"));
            const bool secondSaved = defaults.sync();
            QVERIFY(m_faults.fired());
            QVERIFY(!secondSaved);
            if (firstSaved)
                QVERIFY(AppDefaults(file, QStringLiteral("org.quillhaven.Tests")).boolValue(QStringLiteral("Quillhaven.First")));
            QCOMPARE(defaults.stringValue(QStringLiteral("Quillhaven.Second")), QStringLiteral("kept"));

            m_faults.release();
            QVERIFY(defaults.sync());
        }
        AppDefaults reread(file, QStringLiteral("org.quillhaven.Tests"));
        QVERIFY(reread.boolValue(QStringLiteral("Quillhaven.First")));
        QCOMPARE(reread.stringValue(QStringLiteral("Quillhaven.Second")), QStringLiteral("kept"));
        QCOMPARE(leftovers(folder), QStringList());
    }
};

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_FileWriteFaults", argc, argv);
    QCoreApplication app(argc, argv);
    tst_FileWriteFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FileWriteFaults.moc"
