/*
 * Checks whole-file replacement, owner-only folder creation and the setting aside or copying of
 * unreadable files, against real files in a fresh temporary folder per test. A test prepares the
 * folder, runs the operation, then compares bytes, permission bits and often the complete folder
 * listing, so a stray temporary file fails it as surely as wrong content does. Failures are
 * provoked through the system itself: a folder where the file should go, a file where a folder
 * should be, withdrawn write permission, a file-size limit. Umask, resource limit, signal handling
 * and default locale belong to the whole process, so tests that change them restore them for the
 * tests that follow.
 */
#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <optional>

namespace {

// The mask keeps the set-id and sticky bits as well as the rwx bits. lstat does not follow a
// symbolic link, so a link at the path would show its own mode. A failed lstat gives 0, which
// matches neither 0600 nor 0700, so a missing path fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A file that cannot be opened gives a marker instead of empty bytes; otherwise the "empty" row
// would pass with no file there at all.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries are listed too, so a leftover whose name starts with a dot still shows
// up. Sorting by name makes the list comparable as it stands.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The bytes are flushed when QFile's destructor closes the file, so they are in place once this
// returns. A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test
// runs on.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Restores the process umask when a test ends, passed or not.
struct UmaskGuard {
    // umask sets the new mask and returns the one it replaces, so this one call both applies and
    // remembers.
    explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old); }
    mode_t old;
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class tst_AtomicFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replacesContentAndLeavesNoTemporaryFile_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("text") << QByteArray("{\"a\":1}");
        // A null array equals the empty one read back, so this row expects "old content" to be
        // replaced by a file of length zero.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("large") << QByteArray(3 * 1024 * 1024, 'x');
    }
    void replacesContentAndLeavesNoTemporaryFile()
    {
        QFETCH(QByteArray, data);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("index.json"));
        writeText(path, "old content");

        const qh::Status status = qh::writeFileAtomically(data, path);
        QVERIFY(status.ok());
        QCOMPARE(contents(path), data);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("index.json")});
    }

    void createsMissingFoldersPrivately()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a/b/c/state.json"));
        QVERIFY(qh::writeFileAtomically("x", path).ok());
        QCOMPARE(contents(path), QByteArray("x"));
        // Three folders are missing. Checking the outermost as well as the innermost catches a
        // mode applied to the last one alone, which would leave "a" with whatever the umask
        // allows.
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("a"))), mode_t(0700));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("a/b/c"))), mode_t(0700));
    }

    // The file is owner-only from its creation, whatever the umask, and a replaced file's wider
    // permissions are not carried over.
    void fileIsOwnerOnly_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 0") << 0;
        QTest::newRow("umask 022") << 022;
        // A file created with 0600 under this mask would end up 0400 (0600 & ~0277), so the
        // expected 0600 needs the mode to be set explicitly and not just passed at creation.
        QTest::newRow("umask 0277") << 0277;
    }
    void fileIsOwnerOnly()
    {
        QFETCH(int, mask);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.json"));
        writeText(path, "old");
        // QFileDevice keeps one hexadecimal digit per class, so 0x7777 means rwx for owner, user,
        // group and other: 0777 on disk.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));
        {
            UmaskGuard guard{static_cast<mode_t>(mask)};
            QVERIFY(qh::writeFileAtomically("secret", path).ok());
        }
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(contents(path), QByteArray("secret"));
    }

    void failsWhenTargetIsAFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(path));
        const qh::Status status = qh::writeFileAtomically("data", path);
        QVERIFY(!status.ok());
        QCOMPARE(status.error().code, QStringLiteral("file_write"));
        // The folder is still the sole entry, so a temporary file made before the failure has to
        // be gone again.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("target")});
        QVERIFY(QFileInfo(path).isDir());
    }

    void failsWhenParentIsAFile()
    {
        QTemporaryDir dir;
        // "plain" is a regular file, so the folder that "plain/inner.json" needs can be neither
        // entered nor created.
        writeText(dir.filePath(QStringLiteral("plain")), "x");
        const qh::Status status = qh::writeFileAtomically("data", dir.filePath(QStringLiteral("plain/inner.json")));
        QVERIFY(!status.ok());
        QCOMPARE(status.error().code, QStringLiteral("file_write"));
    }

    void failsInAReadOnlyFolderAndKeepsTarget()
    {
        if (::geteuid() == 0)
            QSKIP("root ignores folder permissions");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/file.json");
        writeText(path, "old");
        // Without write permission no name can be added, replaced or removed in the folder, though
        // it can still be entered and listed. The file itself stays writable, so overwriting it in
        // place would succeed and fail this test.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const qh::Status status = qh::writeFileAtomically("new", path);
        // Permissions come back before the first check: a failed check returns at once, and the
        // temporary folder could not then delete what is inside the locked one.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!status.ok());
        QCOMPARE(status.error().code, QStringLiteral("file_write"));
        QCOMPARE(contents(path), QByteArray("old"));
        QCOMPARE(entries(folder), QStringList{QStringLiteral("file.json")});
    }

    // A write that fails half-way (here: over the file-size limit, which also binds root)
    // leaves the old target and no temporary file.
    void failedWriteKeepsTargetAndRemovesTemporaryFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.json"));
        writeText(path, "old");

        rlimit previous{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write return an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        // Only the soft limit drops. An unprivileged process may raise it again up to the hard
        // limit, but could not undo a lowered hard limit. The 65,536 bytes written below exceed
        // 1,024 well before the end.
        small.rlim_cur = 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const qh::Status status = qh::writeFileAtomically(QByteArray(64 * 1024, 'x'), path);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        // Limit and handler are both back before the outcome is checked, since the limit would
        // bind every file this process writes.
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!status.ok());
        QCOMPARE(status.error().code, QStringLiteral("file_write"));
        QCOMPARE(contents(path), QByteArray("old"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("journal.json")});
    }

    void createPrivateDirectory()
    {
        QTemporaryDir dir;
        // With no mask, a folder created with wider bits shows them; a usual umask could hide part
        // of the difference.
        UmaskGuard guard(0);
        const QString path = dir.filePath(QStringLiteral("x/y"));
        QVERIFY(qh::createPrivateDirectory(path).ok());
        QCOMPARE(modeOf(path), mode_t(0700));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("x"))), mode_t(0700));
        QVERIFY(qh::createPrivateDirectory(path).ok()); // existing folder is fine
        writeText(dir.filePath(QStringLiteral("file")), "x");
        // Something already at the path is accepted only if it is a folder.
        QVERIFY(!qh::createPrivateDirectory(dir.filePath(QStringLiteral("file"))).ok());
    }

    // Rows hold the file's name, the names already taken and the name expected. The stamp goes
    // before the last extension; a taken name gets a counter that starts at 2 and rises until a
    // name is free, so with the plain name and -2 present the result ends in -3.
    void movesUnreadableFileAside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        QTest::newRow("first candidate") << "TranscriptHistory.json" << none
                                         << "TranscriptHistory.unreadable-20261216-010203.json";
        QTest::newRow("counter 2") << "TranscriptHistory.json"
                                   << QStringList{QStringLiteral("TranscriptHistory.unreadable-20261216-010203.json")}
                                   << "TranscriptHistory.unreadable-20261216-010203-2.json";
        QTest::newRow("counter 3") << "TranscriptHistory.json"
                                   << QStringList{QStringLiteral("TranscriptHistory.unreadable-20261216-010203.json"),
                                                  QStringLiteral("TranscriptHistory.unreadable-20261216-010203-2.json")}
                                   << "TranscriptHistory.unreadable-20261216-010203-3.json";
        QTest::newRow("last extension only") << "notes.backup.json" << none
                                             << "notes.backup.unreadable-20261216-010203.json";
        QTest::newRow("no extension") << "journal" << none << "journal.unreadable-20261216-010203";
        // The leading dot does not start an extension: the stamp follows ".state" instead of being
        // put in front of it.
        QTest::newRow("hidden file") << ".state" << none << ".state.unreadable-20261216-010203";
    }
    void movesUnreadableFileAside()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        writeText(dir.filePath(name), "broken");
        for (const QString &other : existing)
            writeText(dir.filePath(other), "earlier");

        // Passing a fixed time makes the name predictable: 16 December 2026, 01:02:03 UTC gives
        // 20261216-010203.
        const QDateTime when(QDate(2026, 12, 16), QTime(1, 2, 3), Qt::UTC);
        QVERIFY(qh::moveUnreadableFileAside(dir.filePath(name), when));
        QVERIFY(!QFile::exists(dir.filePath(name)));
        QCOMPARE(contents(dir.filePath(expected)), QByteArray("broken"));
        for (const QString &other : existing)
            QCOMPARE(contents(dir.filePath(other)), QByteArray("earlier"));
    }

    // A file read in part keeps its place (what was read carries on from it) and a copy of it
    // takes the name that setting it aside would give, next to the earlier ones.
    void keepsACopyUnderTheAsideName_data() { movesUnreadableFileAside_data(); }
    void keepsACopyUnderTheAsideName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        writeText(dir.filePath(name), "partly read");
        for (const QString &other : existing)
            writeText(dir.filePath(other), "earlier");

        const QDateTime when(QDate(2026, 12, 16), QTime(1, 2, 3), Qt::UTC);
        QCOMPARE(qh::keepUnreadableCopy(dir.filePath(name), when), std::optional(dir.filePath(expected)));
        QCOMPARE(contents(dir.filePath(name)), QByteArray("partly read"));
        QCOMPARE(contents(dir.filePath(expected)), QByteArray("partly read"));
        // The source was created under the process umask and may be readable by others; its copy
        // must not be.
        QCOMPARE(QFileInfo(dir.filePath(expected)).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        for (const QString &other : existing)
            QCOMPARE(contents(dir.filePath(other)), QByteArray("earlier"));
        // Read again, unchanged, at a later launch: the copy made then is the copy.
        const QStringList kept = entries(dir.path());
        // A minute later the stamp would read 010303, yet the earlier path comes back: a copy with
        // the same content is found and reused. The "earlier" files differ in content, so they do
        // not count as one.
        QCOMPARE(qh::keepUnreadableCopy(dir.filePath(name), when.addSecs(60)), std::optional(dir.filePath(expected)));
        QCOMPARE(entries(dir.path()), kept);
        QVERIFY(!qh::keepUnreadableCopy(dir.filePath(QStringLiteral("gone.json")), when));
    }

    void stampIsUtcWithAsciiDigits()
    {
        const QLocale previous;
        // This locale writes numbers with Arabic-Indic digits, so a stamp formatted through the
        // default locale would not match the ASCII name expected below.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        QTemporaryDir dir;
        writeText(dir.filePath(QStringLiteral("a.json")), "x");
        // 03:02:03 at +02:00 is 01:02:03 UTC.
        const QDateTime when(QDate(2026, 12, 16), QTime(3, 2, 3), Qt::OffsetFromUTC, 2 * 3600);
        const bool moved = qh::moveUnreadableFileAside(dir.filePath(QStringLiteral("a.json")), when);
        // The result is held in a variable so that the default locale is restored before a check
        // can return.
        QLocale::setDefault(previous);
        QVERIFY(moved);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("a.unreadable-20261216-010203.json")});
    }

    void missingFileIsNotMoved()
    {
        QTemporaryDir dir;
        QVERIFY(!qh::moveUnreadableFileAside(dir.filePath(QStringLiteral("gone.json"))));
        QVERIFY(entries(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_AtomicFile.moc"
