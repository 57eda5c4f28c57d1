/*
 * Checks the policy that decides, after a restart, which leftover recordings to recover, keep as
 * failed or delete. The pure parts, decision() and overLimitIDs(), are fed facts directly, while
 * scan() runs on real files in a temporary folder and is judged by both its result and what
 * remains on disk. Ages are counted from a fixed `now`, so the retention limits can be tested to
 * the second. The last test replaces the made-up files with those of a process that really
 * crashed.
 */
#include "dictation/recovery/RecordingRecoveryPolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::RecordingRecoveryPolicy;

namespace {

const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// Defaults to a recording one minute old with no automatic attempts, so a test row states only
// what makes it differ.
RecordingJournal journal(RecordingStage stage, RecordingPrivacy privacy, qint64 attempts = 0,
                         QDateTime created = now.addSecs(-60))
{
    auto j = RecordingJournal::begin(QUuid::createUuid(), created);
    j.stage = stage;
    j.privacy = privacy;
    j.automaticAttempts = attempts;
    return j;
}

QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The file is closed when the helper returns, so the bytes are on disk before a scan reads them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// `lower` changes the spelling of the file names only; the journal's content keeps the same id.
void writeRecording(const QString &dir, const RecordingJournal &j, qint64 bytes, bool lower = false)
{
    const QString name = lower ? upper(j.id).toLower() : upper(j.id);
    writeFile(dir + QLatin1Char('/') + name + QStringLiteral(".wav"), QByteArray(bytes, '\0'));
    writeFile(dir + QLatin1Char('/') + name + QStringLiteral(".json"), *j.encode());
}

// Hidden brings in dot files and System brings in links whose target is gone, so a comparison of
// two listings misses neither. Sorting makes the lists comparable.
QStringList entries(const QString &dir)
{
    auto list = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    list.sort();
    return list;
}

} // namespace

// The data table carries Decision values as a column, which needs the type known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(qh::RecordingRecoveryPolicy::Decision)

class tst_RecordingRecoveryPolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decision_data()
    {
        QTest::addColumn<std::optional<RecordingJournal>>("journal");
        QTest::addColumn<std::optional<qint64>>("audioBytes");
        QTest::addColumn<Decision>("expected");
        using S = RecordingStage;
        using P = RecordingPrivacy;
        // The plain recoverable case, shared by the rows that vary only the audio size.
        const auto rec = journal(S::Stopped, P::Recoverable);
        QTest::newRow("no journal") << std::optional<RecordingJournal>() << std::optional<qint64>(9000)
                                    << Decision(Delete{DeleteReason::NoJournal});
        QTest::newRow("no audio") << std::optional(rec) << std::optional<qint64>() << Decision(Delete{DeleteReason::NoAudio});
        QTest::newRow("unknown privacy") << std::optional(journal(S::Stopped, P::Unknown)) << std::optional<qint64>(9000)
                                         << Decision(Delete{DeleteReason::NotRecoverable});
        // The stage is Failed, yet the expected answer is a deletion: privacy is judged before the
        // stage can keep a recording.
        QTest::newRow("secret") << std::optional(journal(S::Failed, P::Secret)) << std::optional<qint64>(9000)
                                << Decision(Delete{DeleteReason::NotRecoverable});
        QTest::newRow("cancelled") << std::optional(journal(S::Cancelled, P::Recoverable)) << std::optional<qint64>(9000)
                                   << Decision(Delete{DeleteReason::Cancelled});
        // The retention limit is inclusive: at 86400 seconds, 24 hours, the recording is still
        // recovered, and one second more in the next row deletes it.
        QTest::newRow("exactly retention") << std::optional(journal(S::Stopped, P::Recoverable, 0, now.addSecs(-86400)))
                                           << std::optional<qint64>(9000) << Decision(Recover{});
        QTest::newRow("expired") << std::optional(journal(S::Stopped, P::Recoverable, 0, now.addSecs(-86401)))
                                 << std::optional<qint64>(9000) << Decision(Delete{DeleteReason::Expired});
        // A creation time one hour ahead of `now`, as after a clock change, must not count as
        // expired.
        QTest::newRow("future") << std::optional(journal(S::Stopped, P::Recoverable, 0, now.addSecs(3600)))
                                << std::optional<qint64>(9000) << Decision(Recover{});
        // The size limit is inclusive as well: 8044 bytes are recovered, 8043 are deleted as too
        // short.
        QTest::newRow("minimum size") << std::optional(rec) << std::optional<qint64>(8044) << Decision(Recover{});
        QTest::newRow("too short") << std::optional(rec) << std::optional<qint64>(8043)
                                   << Decision(Delete{DeleteReason::TooShort});
        // Without a reason in the journal the policy supplies TranscriptionFailed; the row after
        // this one shows that a stored reason is passed on unchanged.
        QTest::newRow("failed without reason") << std::optional(journal(S::Failed, P::Recoverable))
                                               << std::optional<qint64>(9000)
                                               << Decision(KeepFailed{RecordingFailure::TranscriptionFailed});
        auto timedOut = journal(S::Failed, P::Recoverable);
        timedOut.failure = RecordingFailure::TimedOut;
        QTest::newRow("failed with reason") << std::optional(timedOut) << std::optional<qint64>(9000)
                                            << Decision(KeepFailed{RecordingFailure::TimedOut});
        // One automatic attempt still allows another; after two, the next row expects the
        // recording to be kept as Interrupted instead of being tried again.
        QTest::newRow("recording, 1 attempt") << std::optional(journal(S::Recording, P::Recoverable, 1))
                                              << std::optional<qint64>(9000) << Decision(Recover{});
        QTest::newRow("stopped, 2 attempts") << std::optional(journal(S::Stopped, P::Recoverable, 2))
                                             << std::optional<qint64>(9000)
                                             << Decision(KeepFailed{RecordingFailure::Interrupted});
    }

    void decision()
    {
        QFETCH(std::optional<RecordingJournal>, journal);
        QFETCH(std::optional<qint64>, audioBytes);
        QFETCH(Decision, expected);
        // Rows without a journal have no id to take, so they get a fresh one.
        const Facts facts{journal ? journal->id : QUuid::createUuid(), audioBytes, journal};
        // The qualified name is needed because the test method of the same name hides the policy's
        // function.
        QVERIFY(RecordingRecoveryPolicy::decision(facts, now, Limits{}) == expected);
    }

    void overLimit()
    {
        // Only id, size and age matter to the limits, so these entries carry no journal.
        auto kept = [](qint64 bytes, int minutesAgo) {
            return Kept{Facts{QUuid::createUuid(), bytes, std::nullopt}, now.addSecs(-60 * minutesAgo)};
        };
        // Taken from the newest: 200000000 fits, 150000000 would bring the total to 350000000 and
        // is dropped, and 90000000 then fits with 290000000. A dropped recording therefore does
        // not count against the older ones.
        const QList<Kept> sizes{kept(90000000, 3), kept(200000000, 1), kept(150000000, 2)};
        QCOMPARE(overLimitIDs(sizes, 10, 314572800), QSet<QUuid>{sizes[2].facts.id});

        // A single recording above the byte limit stays: the newest is not deleted for its size.
        QCOMPARE(overLimitIDs({kept(400000000, 1)}, 10, 314572800), QSet<QUuid>());

        QList<Kept> twelve;
        for (int i = 0; i < 12; ++i)
            twelve << kept(9000, i + 1);
        // Entry i is i + 1 minutes old, so the two beyond the count of ten are the oldest, at 11
        // and 12 minutes.
        QCOMPARE(overLimitIDs(twelve, 10, 314572800), (QSet<QUuid>{twelve[10].facts.id, twelve[11].facts.id}));
    }

    void scanKeepsRecoversAndDeletes()
    {
        QTemporaryDir dir;
        const auto recover = journal(RecordingStage::Stopped, RecordingPrivacy::Recoverable, 0, now.addSecs(-30));
        auto failed = journal(RecordingStage::Failed, RecordingPrivacy::Recoverable, 0, now.addSecs(-120));
        // This one and the next have their files but not the privacy that permits recovery, so
        // both are deleted; `lower` also checks that lower-case file names are matched.
        const auto secret = journal(RecordingStage::Stopped, RecordingPrivacy::Secret);
        const auto lower = journal(RecordingStage::Stopped, RecordingPrivacy::Unknown);
        writeRecording(dir.path(), recover, 9000);
        writeRecording(dir.path(), failed, 9000);
        writeRecording(dir.path(), secret, 9000);
        writeRecording(dir.path(), lower, 9000, /*lower=*/true);

        // Audio without journal, journal without audio, journal naming another recording.
        const QUuid orphan = QUuid::createUuid();
        writeFile(dir.filePath(upper(orphan) + QStringLiteral(".wav")), QByteArray(9000, '\0'));
        const auto noAudio = journal(RecordingStage::Stopped, RecordingPrivacy::Recoverable);
        writeFile(dir.filePath(upper(noAudio.id) + QStringLiteral(".json")), *noAudio.encode());
        const QUuid foreign = QUuid::createUuid();
        writeFile(dir.filePath(upper(foreign) + QStringLiteral(".wav")), QByteArray(9000, '\0'));
        // The journal under this name holds the id of `recover`, so it must not vouch for the
        // audio beside it.
        writeFile(dir.filePath(upper(foreign) + QStringLiteral(".json")), *recover.encode());

        // Left alone: other extension, hidden, folder, non-UUID name, a lone link.
        const QUuid other = QUuid::createUuid();
        writeFile(dir.filePath(upper(other) + QStringLiteral(".m4a")), "x");
        writeFile(dir.filePath(QStringLiteral(".") + upper(other) + QStringLiteral(".wav.tmp")), "x");
        QVERIFY(QDir(dir.path()).mkdir(upper(QUuid::createUuid()) + QStringLiteral(".wav")));
        writeFile(dir.filePath(QStringLiteral("notes.wav")), "x");
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("notes.wav")),
                            dir.filePath(upper(QUuid::createUuid()) + QStringLiteral(".wav"))));
        // Taken before the scan: whatever belongs to none of the seven ids above must still be
        // there afterwards.
        const QStringList untouched = [&] {
            QStringList all = entries(dir.path());
            for (const auto &id : {recover.id, failed.id, secret.id, lower.id, orphan, noAudio.id, foreign})
                all.removeIf([&](const QString &n) { return n.startsWith(upper(id), Qt::CaseInsensitive); });
            return all;
        }();

        // Qualified because the variable being declared already hides the function's name in its
        // own initialiser.
        const RecordingRecoveryScan scan = RecordingRecoveryPolicy::scan(dir.path(), now, Limits{});
        // Counted per recording and not per file: secret, lower, orphan, noAudio and foreign.
        QCOMPARE(scan.deletedCount, 5);
        QCOMPARE(scan.failureCount, 0);
        QCOMPARE(scan.recordings.size(), 2);
        // `failed` is 120 seconds old and `recover` 30.
        QCOMPARE(scan.recordings[0].journal, failed); // oldest first
        QVERIFY(scan.recordings[0].decision == Decision(KeepFailed{RecordingFailure::TranscriptionFailed}));
        QCOMPARE(scan.recordings[1].journal, recover);
        QVERIFY(scan.recordings[1].decision == Decision(Recover{}));
        QCOMPARE(scan.recordings[1].audioPath, dir.filePath(upper(recover.id) + QStringLiteral(".wav")));

        // What may remain is the untouched set plus the two files of each recording kept.
        QStringList expected = untouched;
        for (const auto &id : {recover.id, failed.id}) {
            expected << upper(id) + QStringLiteral(".json") << upper(id) + QStringLiteral(".wav");
        }
        expected.sort();
        QCOMPARE(entries(dir.path()), expected);
    }

    void journalBesideALinkIsRemovedButTheLinkStays()
    {
        QTemporaryDir dir;
        const auto j = journal(RecordingStage::Stopped, RecordingPrivacy::Recoverable);
        writeFile(dir.filePath(QStringLiteral("target")), QByteArray(9000, '\0'));
        // The target is large enough to pass as audio, so only its being a link rules it out.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(upper(j.id) + QStringLiteral(".wav"))));
        writeFile(dir.filePath(upper(j.id) + QStringLiteral(".json")), *j.encode());
        const auto scan = RecordingRecoveryPolicy::scan(dir.path(), now, Limits{});
        // The link does not count as audio, so the journal is removed for lack of it, as one
        // deletion.
        QCOMPARE(scan.deletedCount, 1);
        QVERIFY(QFileInfo(dir.filePath(upper(j.id) + QStringLiteral(".wav"))).isSymLink());
        QVERIFY(!QFileInfo::exists(dir.filePath(upper(j.id) + QStringLiteral(".json"))));
    }

    void countLimitDeletesTheOldest()
    {
        QTemporaryDir dir;
        QList<RecordingJournal> all;
        for (int i = 0; i < 12; ++i) {
            // Entry i is i + 1 minutes old, so a higher index means an older recording.
            all << journal(RecordingStage::Stopped, RecordingPrivacy::Recoverable, 0, now.addSecs(-60 * (i + 1)));
            writeRecording(dir.path(), all.last(), 9000);
        }
        const auto scan = RecordingRecoveryPolicy::scan(dir.path(), now, Limits{});
        QCOMPARE(scan.recordings.size(), 10);
        QCOMPARE(scan.deletedCount, 2);
        // The result runs oldest first; with entries 10 and 11 deleted, the oldest one kept is
        // entry 9.
        QCOMPARE(scan.recordings.first().journal, all[9]);
        QVERIFY(!QFileInfo::exists(dir.filePath(upper(all[11].id) + QStringLiteral(".wav"))));
    }

    void emptyAndMissingFolders()
    {
        QTemporaryDir dir;
        QCOMPARE(RecordingRecoveryPolicy::scan(dir.path(), now, Limits{}), RecordingRecoveryScan());
        // A missing folder gives the same empty result as an empty one, without a failure, and the
        // scan must not create it.
        QCOMPARE(RecordingRecoveryPolicy::scan(dir.filePath(QStringLiteral("missing")), now, Limits{}),
                 RecordingRecoveryScan());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }

    void unlistableFolderCountsOneFailure()
    {
        // Permission bits do not stop root from listing, so the failure could not be provoked.
        if (::geteuid() == 0)
            QSKIP("root lists any folder");
        QTemporaryDir dir;
        const auto j = journal(RecordingStage::Stopped, RecordingPrivacy::Recoverable);
        writeRecording(dir.path(), j, 9000);
        // Write permission alone leaves the folder there but unreadable.
        QFile::setPermissions(dir.path(), QFileDevice::WriteOwner);
        const auto scan = RecordingRecoveryPolicy::scan(dir.path(), now, Limits{});
        // Restored before the checks, because a failing check returns at once and the temporary
        // folder could then not be cleaned up.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A folder that cannot be listed must not look like an empty one: the failure is counted
        // and nothing is deleted.
        QCOMPARE(scan.failureCount, 1);
        QCOMPARE(scan.deletedCount, 0);
        QVERIFY(scan.recordings.isEmpty());
    }

    // A dictation process killed mid-recording leaves its journal and a partial WAVE file; the
    // next launch offers it for automatic recovery.
    void recordingLeftByAKilledProcessIsRecovered()
    {
        QTemporaryDir dir;
        const QUuid id = QUuid::createUuid();
        QProcess recorder;
        // The recorder gets the id in lower case, and the number of audio bytes it is to leave
        // behind.
        recorder.start(QStringLiteral(QUILLHAVEN_CRASH_RECORDER),
                       {dir.path(), id.toString(QUuid::WithoutBraces).toLower(), QStringLiteral("16000")});
        QVERIFY(recorder.waitForFinished(10000));
        // A normal exit would mean that the recorder ended in order, and the test would prove
        // nothing about a crash.
        QCOMPARE(recorder.exitStatus(), QProcess::CrashExit);

        // The journal comes from another process that is not given the fixed `now`, so its age is
        // measured on the real clock.
        const auto scan = RecordingRecoveryPolicy::scan(dir.path(), QDateTime::currentDateTimeUtc(), Limits{});
        QCOMPARE(scan.recordings.size(), 1);
        QCOMPARE(scan.deletedCount, 0);
        const RecoverableRecording &kept = scan.recordings.first();
        QCOMPARE(kept.journal.id, id);
        // The stage never moved past Recording, since the process had no chance to write another
        // one.
        QCOMPARE(kept.journal.stage, RecordingStage::Recording);
        QVERIFY(kept.decision == Decision(Recover{}));
        // A 44-byte WAVE header followed by the 16000 bytes asked for above.
        QCOMPARE(QFileInfo(kept.audioPath).size(), 44 + 16000);
    }
};

QTEST_GUILESS_MAIN(tst_RecordingRecoveryPolicy)
#include "tst_RecordingRecoveryPolicy.moc"
