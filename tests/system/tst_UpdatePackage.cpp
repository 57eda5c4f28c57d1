/*
 * Checks the updater from the feed that announces a version to the swap that makes it current.
 * parseUpdateFeed decides whether a version is offered, verifyUpdateArchive holds the download
 * against its UpdateCandidate, unpackUpdateArchive fills a staging folder, and
 * installStagedVersion moves that folder under its version's name and points `current` at it. The
 * tests build their archives from one small list of entries and, but for the minisign test, sign
 * them with throwaway keys. They work in temporary folders, so they can run in any order. The test
 * of the write order needs WriteFaults loaded in the process, which main arranges before Qt
 * starts.
 */
#include "UpdateTestSigning.h"
#include "system/updates/UpdatePackage.h"
#include "writefaults/WriteFaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::updates;

// Lets the data tables carry an optional rejection as a column. The macro specialises a template
// of the global namespace, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<qh::updates::UpdateRejection>)

namespace {

// Each entry is a path, its content and, for a link, the target. One folder holds a program and a
// relative link to it, the other a plain file. The tests below rely on these names and on their
// number, so a new entry here also changes the count in theCopyIsOnTheDiskBeforeTheSwap.
const QList<ArchiveEntry> goodCopy{{QStringLiteral("bin/quillhaven"), QByteArray("#!/bin/sh\necho 2.5.0\n"), {}},
                                   {QStringLiteral("share/readme.txt"), QByteArray("hello"), {}},
                                   {QStringLiteral("bin/link"), {}, QStringLiteral("quillhaven")}};

// Gives the digest as 64 lower-case hex characters, the form UpdateCandidate::sha256 is given in
// these tests, not as the 32 raw bytes.
QByteArray sha256Of(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

// Qt Test runs each private slot as a test; a slot named like another with _data added fills the
// table whose rows that other one is run with.
class tst_UpdatePackage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void feed_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("rejection"); // -1: accepted
        QTest::newRow("newer over https") << "2.5.0" << "https://updates.example.org/Quillhaven-2.5.0.tar.gz" << -1;
        // Plain http is accepted for the loopback address alone: the next row differs from the
        // first only in its scheme and is refused.
        QTest::newRow("loopback http") << "2.5.0" << "http://127.0.0.1:8080/Quillhaven-2.5.0.tar.gz" << -1;
        QTest::newRow("http elsewhere") << "2.5.0" << "http://updates.example.org/Quillhaven-2.5.0.tar.gz"
                                        << int(UpdateRejection::insecureAddress);
        QTest::newRow("the running version") << "2.4.1" << "https://x.org/Q.tar.gz" << int(UpdateRejection::notNewer);
        QTest::newRow("older") << "2.4" << "https://x.org/Q.tar.gz" << int(UpdateRejection::notNewer);
        QTest::newRow("2.4.1.0 is no newer") << "2.4.1.0" << "https://x.org/Q.tar.gz" << int(UpdateRejection::notNewer);
        // Parts compare as numbers: 10 is above 4, though as text "2.10" would sort before
        // "2.4.1".
        QTest::newRow("2.10 is newer than 2.4.1") << "2.10" << "https://x.org/Q.tar.gz" << -1;
        // A suffix makes the whole feed malformed; it is not dropped to leave 2.5, which would be
        // newer.
        QTest::newRow("not a version") << "2.5-beta" << "https://x.org/Q.tar.gz" << int(UpdateRejection::malformedFeed);
        QTest::newRow("no file name") << "2.5.0" << "https://x.org/" << int(UpdateRejection::malformedFeed);
    }
    void feed()
    {
        QFETCH(QString, version);
        QFETCH(QString, url);
        QFETCH(int, rejection);
        // The other fields are well formed and the same for each row, so the outcome depends on
        // the version and the address alone.
        const QJsonObject o{{"version", version}, {"url", url}, {"size", 10}, {"sha256", QString(64, QLatin1Char('a'))},
                            {"signature", "x"}};
        const auto parsed = parseUpdateFeed(QJsonDocument(o).toJson(), QStringLiteral("2.4.1"), true);
        if (rejection < 0)
            QVERIFY(parsed.ok());
        else
            QCOMPARE(int(parsed.error()), rejection);
        // Valid JSON whose top level is an array, not an object, is malformed too.
        QCOMPARE(int(parseUpdateFeed("[]", QStringLiteral("2.4.1"), true).error()), int(UpdateRejection::malformedFeed));
    }

    void archiveChecks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<std::optional<UpdateRejection>>("rejection");
        using R = std::optional<UpdateRejection>;
        // An empty optional means the archive is accepted.
        QTest::newRow("as released") << "" << R();
        QTest::newRow("signed by another key") << "otherKey" << R(UpdateRejection::unknownKey);
        QTest::newRow("signature bytes changed") << "flipSignature" << R(UpdateRejection::badSignature);
        QTest::newRow("signed comment changed") << "editComment" << R(UpdateRejection::badComment);
        QTest::newRow("signature of another version") << "otherVersion" << R(UpdateRejection::commentMismatch);
        QTest::newRow("signature of another file") << "otherFile" << R(UpdateRejection::commentMismatch);
        QTest::newRow("wrong SHA-256") << "sha" << R(UpdateRejection::checksumMismatch);
        QTest::newRow("wrong size") << "size" << R(UpdateRejection::sizeMismatch);
        // Cutting the file also spoils its checksum and signature, so this row pins down that the
        // size is what gets reported.
        QTest::newRow("truncated download") << "truncate" << R(UpdateRejection::sizeMismatch);
        QTest::newRow("unreadable signature") << "garbage" << R(UpdateRejection::malformedSignature);
    }
    // Builds a candidate that is right in every field, spoils the one thing the row names, and
    // compares the reason given. Only a single change per row shows which check caught it.
    void archiveChecks()
    {
        QFETCH(QString, change);
        QFETCH(std::optional<UpdateRejection>, rejection);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("Quillhaven-2.5.0.tar.gz"));
        QVERIFY(writeArchive(archive, goodCopy));
        TestSigner signer;
        TestSigner other;
        // The two comment changes come before signing, so those signatures are valid and only
        // their text disagrees with the candidate. That is what separates commentMismatch from
        // badComment.
        QString comment = QStringLiteral("version=2.5.0 file=Quillhaven-2.5.0.tar.gz");
        if (change == u"otherVersion")
            comment = QStringLiteral("version=2.4.9 file=Quillhaven-2.5.0.tar.gz");
        if (change == u"otherFile")
            comment = QStringLiteral("version=2.5.0 file=Quillhaven-2.4.9.tar.gz");
        UpdateCandidate c;
        c.version = QStringLiteral("2.5.0");
        c.url = QUrl(QStringLiteral("https://updates.example.org/Quillhaven-2.5.0.tar.gz"));
        c.size = QFileInfo(archive).size();
        c.sha256 = sha256Of(archive);
        // Only signer's key is passed to the check below, so a signature by `other` is sound but
        // comes from a key that is not accepted.
        c.signature = (change == u"otherKey" ? other : signer).sign(archive, comment);
        if (change == u"flipSignature") {
            QList<QByteArray> lines = c.signature.split('\n');
            QByteArray raw = QByteArray::fromBase64(lines[1]);
            // The second line decodes to an algorithm mark and key id, 10 bytes together, and then
            // the signature. Byte 20 lies in the signature, so the key is still recognised and the
            // result is badSignature, not unknownKey.
            raw[20] = char(raw[20] ^ 0x01);
            lines[1] = raw.toBase64();
            c.signature = lines.join('\n');
        }
        // Edited after signing, the comment no longer fits the signature over it. It would also
        // name the wrong version, yet badComment is expected: the comment has to be proven before
        // its text counts.
        if (change == u"editComment")
            c.signature.replace("version=2.5.0", "version=2.5.1");
        if (change == u"sha")
            c.sha256 = QByteArray(64, 'b');
        if (change == u"size")
            c.size += 1;
        // c.size keeps the full length, so the file on disk is half of what the candidate
        // promises.
        if (change == u"truncate")
            QFile::resize(archive, c.size / 2);
        if (change == u"garbage")
            c.signature = "not a signature";
        QCOMPARE(verifyUpdateArchive(archive, c, {signer.key()}), rejection);
    }

    void unsafeEntries_data()
    {
        QTest::addColumn<QList<ArchiveEntry>>("entries");
        // From staging/bin the two steps up lead to the folder that holds staging, so this entry
        // would land at `evil` beside it, as would the next one.
        QTest::newRow("climbs out") << QList<ArchiveEntry>{{QStringLiteral("bin/../../evil"), "x", {}}};
        QTest::newRow("dot-dot at the start") << QList<ArchiveEntry>{{QStringLiteral("../evil"), "x", {}}};
        QTest::newRow("absolute") << QList<ArchiveEntry>{{QStringLiteral("/tmp/evil"), "x", {}}};
        // Seen from staging/bin, three steps up end above the test's own temporary folder.
        QTest::newRow("link out of the copy") << QList<ArchiveEntry>{{QStringLiteral("bin/out"), {}, QStringLiteral("../../..")}};
        QTest::newRow("absolute link") << QList<ArchiveEntry>{{QStringLiteral("bin/out"), {}, QStringLiteral("/etc")}};
        // No name here climbs and both links stay inside the copy; what is wrong is that
        // `inside/x` passes through the link `inside`.
        QTest::newRow("a file written through a link") << QList<ArchiveEntry>{
            {QStringLiteral("inside"), {}, QStringLiteral("share")}, {QStringLiteral("share"), {}, QStringLiteral(".")},
            {QStringLiteral("inside/x"), "x", {}}};
    }
    void unsafeEntries()
    {
        QFETCH(QList<ArchiveEntry>, entries);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("a.tar.gz"));
        // The bad entries follow the good ones, so a refusal may come after files have been
        // written, and the staging folder still has to be gone afterwards.
        QVERIFY(writeArchive(archive, goodCopy + entries));
        const QString staging = dir.filePath(QStringLiteral("staging"));
        QCOMPARE(unpackUpdateArchive(archive, staging), std::optional<UpdateRejection>(UpdateRejection::unsafeEntry));
        QVERIFY(!QFileInfo::exists(staging)); // nothing half-unpacked is left
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil"))));
    }

    void stagedCopiesSwapAtomically()
    {
        QTemporaryDir dir;
        const UpdateLayout layout{dir.filePath(QStringLiteral("Quillhaven"))};
        // The first round installs with no current copy present, the second replaces one.
        for (const QString &version : {QStringLiteral("2.5.0"), QStringLiteral("2.6.0")}) {
            const QString archive = dir.filePath(version + QStringLiteral(".tar.gz"));
            QVERIFY(writeArchive(archive, goodCopy));
            const QString staging = dir.filePath(QStringLiteral("staging-") + version);
            QCOMPARE(unpackUpdateArchive(archive, staging), std::optional<UpdateRejection>());
            QVERIFY(QFileInfo(staging + QStringLiteral("/bin/quillhaven")).isExecutable());
            QVERIFY(installStagedVersion(layout, staging, version).ok());
            QCOMPARE(layout.currentVersion(), version);
            // The archive's relative link has to resolve inside the version's folder when reached
            // through `current`, so it must survive the move out of staging.
            QCOMPARE(QFileInfo(layout.current() + QStringLiteral("/bin/link")).canonicalFilePath(),
                     QFileInfo(layout.versionDir(version) + QStringLiteral("/bin/quillhaven")).canonicalFilePath());
        }
        // A swap that fails leaves the current copy in place.
        QVERIFY(!installStagedVersion(layout, dir.filePath(QStringLiteral("missing")), QStringLiteral("2.7.0")).ok());
        QCOMPARE(layout.currentVersion(), QStringLiteral("2.6.0"));
    }

    // Each file and folder of the unpacked copy reaches the disk before the copy takes its
    // version's name, and that name before `current` points at it: a power cut just after the
    // swap finds the new copy whole.
    void theCopyIsOnTheDiskBeforeTheSwap()
    {
        QVERIFY(m_faults.isValid());
        QTemporaryDir dir;
        const UpdateLayout layout{dir.filePath(QStringLiteral("Quillhaven"))};
        const QString archive = dir.filePath(QStringLiteral("2.5.0.tar.gz"));
        QVERIFY(writeArchive(archive, goodCopy));
        const QString staging = dir.filePath(QStringLiteral("staging"));
        // Paths under the temporary folder appear in the trail with `update` in its place, which
        // keeps the expected lines below free of its random name.
        m_faults.setFolders({{QStringLiteral("update"), dir.path()}});
        m_faults.reset();
        QCOMPARE(unpackUpdateArchive(archive, staging), std::optional<UpdateRejection>());
        QVERIFY(installStagedVersion(layout, staging, QStringLiteral("2.5.0")).ok());
        const QStringList trail = m_faults.trail();
        m_faults.setFolders({});
        // A position in the trail stands for a moment in time. indexOf gives -1 for a missing
        // line, and asking for current > swapped >= 0 rules that out for both renames.
        const qsizetype swapped = trail.indexOf(QStringLiteral("rename update/Quillhaven/versions/2.5.0 from update/staging"));
        const qsizetype current = trail.indexOf(QStringLiteral("rename update/Quillhaven/current from update/Quillhaven/.current-2.5.0"));
        QVERIFY2(swapped >= 0 && current > swapped, qPrintable(trail.join(u'\n')));
        QStringList entries{QString()}; // the copy's own folder
        const QDir copy(layout.versionDir(QStringLiteral("2.5.0")));
        QDirIterator it(copy.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            // A link has no content of its own to sync, so none is asked for.
            if (!info.isSymLink())
                entries << copy.relativeFilePath(info.filePath());
        }
        // Guards the loop below, which would pass without checking anything if the walk found
        // nothing.
        QCOMPARE(entries.size(), 5); // bin, share and their files
        QStringList unsynced;
        for (const QString &entry : std::as_const(entries)) {
            // The walk sees the copy under its final name, but the syncs had to happen while it
            // was still called staging, so `bin/quillhaven` is looked up as `sync
            // update/staging/bin/quillhaven`.
            const qsizetype synced = trail.indexOf(QStringLiteral("sync update/staging") + (entry.isEmpty() ? QString() : QStringLiteral("/") + entry));
            if (synced < 0 || synced > swapped)
                unsynced << entry;
        }
        QVERIFY2(unsynced.isEmpty(), qPrintable(QStringLiteral("not on the disk before the swap: ") + unsynced.join(QStringLiteral(", ")) + u'\n' + trail.join(u'\n')));
        // Syncing the parent folder is what makes the rename into it last, so it belongs between
        // the two renames. indexOf finds the first such sync, so an earlier one would fail the
        // check.
        const qsizetype versions = trail.indexOf(QStringLiteral("sync update/Quillhaven/versions"));
        QVERIFY2(versions > swapped && versions < current, qPrintable(trail.join(u'\n')));
    }

    // A signature made by the minisign tool itself verifies, and one with another comment not.
    void minisignMadeSignatureVerifies()
    {
        const QString minisign = QStandardPaths::findExecutable(QStringLiteral("minisign"));
        if (minisign.isEmpty())
            QSKIP("minisign is not installed (scripts/packages.txt)");
        QTemporaryDir dir;
        const QString pub = dir.filePath(QStringLiteral("key.pub"));
        const QString sec = dir.filePath(QStringLiteral("key.sec"));
        QProcess generate;
        // -W makes a key without a password; otherwise the tool would ask for one and the test
        // would wait in vain.
        generate.start(minisign, {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub,
                                  QStringLiteral("-s"), sec});
        QVERIFY(generate.waitForFinished(30000));
        QCOMPARE(generate.exitCode(), 0);
        const QString archive = dir.filePath(QStringLiteral("Quillhaven-2.5.0.tar.gz"));
        QVERIFY(writeArchive(archive, goodCopy));
        QProcess sign;
        sign.start(minisign, {QStringLiteral("-S"), QStringLiteral("-s"), sec, QStringLiteral("-m"), archive,
                              QStringLiteral("-t"), QStringLiteral("version=2.5.0 file=Quillhaven-2.5.0.tar.gz")});
        QVERIFY(sign.waitForFinished(30000));
        QCOMPARE(sign.exitCode(), 0);
        QFile keyFile(pub);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const auto key = SigningKey::parse(keyFile.readAll());
        QVERIFY(key);
        // minisign writes the signature beside the signed file, under its name with .minisig
        // added.
        QFile signatureFile(archive + QStringLiteral(".minisig"));
        QVERIFY(signatureFile.open(QIODevice::ReadOnly));
        UpdateCandidate c{QStringLiteral("2.5.0"), QUrl(QStringLiteral("https://x.org/Quillhaven-2.5.0.tar.gz")),
                          QFileInfo(archive).size(), sha256Of(archive), signatureFile.readAll()};
        QCOMPARE(verifyUpdateArchive(archive, c, {*key}), std::optional<UpdateRejection>());
        // Archive, size, checksum and signature stay as they were. Only the candidate now claims
        // 2.5.1 while the signed comment says 2.5.0, so a genuine signature cannot be reused for
        // another version.
        c.version = QStringLiteral("2.5.1");
        c.url = QUrl(QStringLiteral("https://x.org/Quillhaven-2.5.1.tar.gz"));
        QCOMPARE(verifyUpdateArchive(archive, c, {*key}), std::optional<UpdateRejection>(UpdateRejection::commentMismatch));
    }

private:
    test::WriteFaults m_faults;
};

int main(int argc, char *argv[])
{
    // Without WriteFaults in this process nothing would record the trail, so the program is
    // started again with the same arguments and that run's result is returned. This comes before
    // the application object, which is why main is written out here.
    if (!test::WriteFaults::loaded())
        return test::WriteFaults::relaunch("tst_UpdatePackage", argc, argv);
    QCoreApplication app(argc, argv);
    tst_UpdatePackage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_UpdatePackage.moc"
