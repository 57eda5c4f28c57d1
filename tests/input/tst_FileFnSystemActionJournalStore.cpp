/*
 * Checks the two small JSON files behind the Fn key setting and the objects around them: the
 * journal store with its consent flag and its migration from AppDefaults, the usage store with its
 * change notifications, and the verifier that reads the setting afresh under a time-out. Most
 * tests write a file by hand or through a store, read it back, and check both the value and what
 * is left on disk. All slots share one temporary folder, of which init() clears only the journal
 * file, so other tests use file names of their own. Notifications and fresh reads need the event
 * loop to run before their result can be seen.
 */
#include "core/AppDefaults.h"
#include "core/BackgroundPool.h"
#include "input/FnSystemActionStores.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

using namespace qh;

namespace {

// Uses values that a careless encoder would spoil: 999'999 is the largest microsecond count
// accepted, and acquiredAt has a fraction that must survive as a double. originalEffectiveValue
// stays unset, which storedForm() relies on.
FnSystemActionLeaseJournal sampleJournal()
{
    FnSystemActionLeaseJournal j;
    j.ownerPID = 4242;
    j.ownerStartTime = FnProcessStartTime{1'700'000'000, 999'999};
    j.launchToken = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    j.originalWasPresent = true;
    j.originalValue = 2;
    j.acquiredAt = 787'000'000.123456;
    j.verifiedAt = 787'000'001.5;
    return j;
}

// Truncating means that shorter content leaves no tail of the old file, and the bytes are on disk
// once this returns because the QFile closes with its scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class tst_FileFnSystemActionJournalStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    // Runs before each test and each table row, so no journal or consent leaks from one into the
    // next.
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("lease/FnKeyLease.json"));
        QFile::remove(m_path);
    }

    void journalRoundTripsExactly()
    {
        FileFnSystemActionJournalStore store(m_path, nullptr);
        QCOMPARE(store.load().kind, FnJournalLoadKind::Missing);
        // Looking for a journal must not create the file.
        QVERIFY(!QFile::exists(m_path));
        QVERIFY(store.storeJournal(sampleJournal()));
        const auto loaded = store.load();
        QCOMPARE(loaded.kind, FnJournalLoadKind::Loaded);
        QVERIFY(loaded.journal == sampleJournal());
        // Journal and consent are separate: storing the one does not grant the other, and
        // recording consent below keeps the journal.
        QVERIFY(!store.recordedConsent());
        QVERIFY(store.recordConsent());
        QVERIFY(store.recordedConsent());
        QVERIFY(store.load().journal == sampleJournal());
        // An empty optional removes the journal alone; the consent already given stays.
        QVERIFY(store.storeJournal(std::nullopt));
        QCOMPARE(store.load().kind, FnJournalLoadKind::Missing);
        QVERIFY(store.recordedConsent());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The exact bytes show that a cleared journal is left out of the file and not written as
        // null.
        QCOMPARE(file.readAll(), QByteArray("{\"consent\":true}"));
    }

    void storedForm()
    {
        const QByteArray bytes = FileFnSystemActionJournalStore::encodeJournal(sampleJournal());
        QVERIFY(bytes.contains("\"ownerStartTime\":{\"seconds\":1700000000,\"microseconds\":999999}"));
        QVERIFY(bytes.contains("\"originalWasPresent\":true"));
        // A value that is not set has no key at all in the file.
        QVERIFY(!bytes.contains("originalEffectiveValue"));
    }

    // Two kinds of bad file. Where the JSON or a member's type is wrong or a required member is
    // absent, nothing in it can be relied on; where all members are there but the values break a
    // rule, only the journal is invalid.
    void malformedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("decodable"); // a well-formed file whose journal is invalid
        QTest::newRow("not json") << QByteArray("{consent") << false;
        QTest::newRow("no consent") << QByteArray("{\"journal\":null}") << false;
        QTest::newRow("version 2")
            << QByteArray("{\"consent\":true,\"journal\":{\"version\":2,\"ownerPID\":1,\"launchToken\":\"t\",\"originalWasPresent\":false,\"acquiredAt\":1}}") << true;
        QTest::newRow("present without value")
            << QByteArray("{\"consent\":true,\"journal\":{\"version\":1,\"ownerPID\":1,\"launchToken\":\"t\",\"originalWasPresent\":true,\"acquiredAt\":1}}") << true;
        // One above the limit: 1,000,000 microseconds would be a whole second, while the sample's
        // 999,999 is accepted.
        QTest::newRow("microseconds too large")
            << QByteArray("{\"consent\":true,\"journal\":{\"version\":1,\"ownerPID\":1,\"ownerStartTime\":{\"seconds\":5,\"microseconds\":1000000},"
                          "\"launchToken\":\"t\",\"originalWasPresent\":false,\"acquiredAt\":1}}") << true;
        // A missing member counts as undecodable, unlike the row above, where the member is there
        // but out of range.
        QTest::newRow("start time without microseconds")
            << QByteArray("{\"consent\":true,\"journal\":{\"version\":1,\"ownerPID\":1,\"ownerStartTime\":{\"seconds\":5},"
                          "\"launchToken\":\"t\",\"originalWasPresent\":false,\"acquiredAt\":1}}") << false;
        QTest::newRow("pid as text")
            << QByteArray("{\"consent\":true,\"journal\":{\"version\":1,\"ownerPID\":\"1\",\"launchToken\":\"t\",\"originalWasPresent\":false,\"acquiredAt\":1}}") << false;
    }

    void malformedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, decodable);
        writeFile(m_dir.filePath(QStringLiteral("lease/x")), {}); // make the folder
        writeFile(m_path, content);
        FileFnSystemActionJournalStore store(m_path, nullptr);
        QCOMPARE(store.load().kind, FnJournalLoadKind::Malformed);
        if (decodable)
            return; // only the lease record is unusable; the controller refuses to act on it
        // Both writes are refused, even the one that would only clear the journal, because writing
        // would replace content the store could not understand.
        QVERIFY(!store.recordConsent());
        QVERIFY(!store.storeJournal(std::nullopt));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content); // never overwritten
    }

    void wholeNumbersWrittenAsFractionsRead()
    {
        // Another encoder may write a whole number as 2.0; it is still that number.
        writeFile(m_dir.filePath(QStringLiteral("lease/x")), {}); // make the folder
        writeFile(m_path, "{\"consent\":true,\"journal\":{\"version\":1.0,\"ownerPID\":7.0,\"launchToken\":\"t\","
                          "\"originalWasPresent\":true,\"originalValue\":2.0,\"originalEffectiveValue\":3.0,\"acquiredAt\":1}}");
        FileFnSystemActionJournalStore store(m_path, nullptr);
        const auto loaded = store.load();
        QCOMPARE(loaded.kind, FnJournalLoadKind::Loaded);
        QCOMPARE(loaded.journal.ownerPID, 7);
        QCOMPARE(loaded.journal.originalValue, std::optional<qint64>(2));
        QCOMPARE(loaded.journal.originalEffectiveValue, std::optional<qint64>(3));
        // 2.5 is no whole number, so the journal is rejected and not rounded to 2 or 3.
        writeFile(m_path, "{\"consent\":true,\"journal\":{\"version\":1,\"ownerPID\":7,\"launchToken\":\"t\","
                          "\"originalWasPresent\":true,\"originalValue\":2.5,\"acquiredAt\":1}}");
        QCOMPARE(store.load().kind, FnJournalLoadKind::Malformed);
    }

    void fnUsageWriteThatFailsIsNotHandedOver()
    {
        // The folder the setting lives in cannot be made: a file stands in its place.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        writeFile(blocker, "x");
        LocalFnUsageNotifications notifications;
        int heard = 0;
        notifications.observe([&heard](std::optional<QString>) { ++heard; });
        // The path leads through a regular file, so the folder cannot be made whatever the user's
        // permissions are.
        FileFnUsageStore store(blocker + QStringLiteral("/FnUsage.json"), &notifications);
        QVERIFY(!store.write(FnSystemActionPreferenceValue::integer(0)));
        // Removing the setting must report the failure as well, and not count as done because
        // there is no file.
        QVERIFY(!store.write(FnSystemActionPreferenceValue::absent()));
        // An announcement may be waiting in the event queue, so the queue is emptied before
        // checking that none was made.
        QCoreApplication::processEvents();
        QCOMPARE(heard, 0); // no change was announced that did not happen
    }

    void legacyStateMigratesOnce()
    {
        AppDefaults defaults(m_dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Test"));
        // Consent and journal sat under two separate keys; the store must bring both into its one
        // file.
        defaults.setValue(QLatin1String(FileFnSystemActionJournalStore::legacyConsentKey), true);
        defaults.setValue(QLatin1String(FileFnSystemActionJournalStore::legacyJournalKey),
                          FileFnSystemActionJournalStore::encodeJournal(sampleJournal()));
        FileFnSystemActionJournalStore store(m_path, &defaults);
        QVERIFY(store.recordedConsent());
        QVERIFY(QFile::exists(m_path));
        QVERIFY(store.load().journal == sampleJournal());
        // The old keys are gone after the move, so a later start cannot bring back an outdated
        // journal from them.
        QVERIFY(!defaults.storedBool(QLatin1String(FileFnSystemActionJournalStore::legacyConsentKey), defaults.domain()));
        QVERIFY(!defaults.storedData(QLatin1String(FileFnSystemActionJournalStore::legacyJournalKey), defaults.domain()));
    }

    void legacyJournalOfTheWrongKindIsKept()
    {
        AppDefaults defaults(m_dir.filePath(QStringLiteral("defaults2.conf")), QStringLiteral("org.quillhaven.Test"));
        // A journal is stored as bytes, so a string under its key is the wrong kind.
        defaults.setValue(QLatin1String(FileFnSystemActionJournalStore::legacyJournalKey), QStringLiteral("nonsense"));
        FileFnSystemActionJournalStore store(m_path, &defaults);
        QCOMPARE(store.load().kind, FnJournalLoadKind::Malformed);
        // Nothing is migrated and the old value stays where it was, so the evidence of a journal
        // is not lost and the state keeps being reported as malformed.
        QVERIFY(!QFile::exists(m_path));
        QVERIFY(defaults.storedString(QLatin1String(FileFnSystemActionJournalStore::legacyJournalKey), defaults.domain()));
    }

    void noLegacyStateWritesNothing()
    {
        AppDefaults defaults(m_dir.filePath(QStringLiteral("defaults3.conf")), QStringLiteral("org.quillhaven.Test"));
        FileFnSystemActionJournalStore store(m_path, &defaults);
        QCOMPARE(store.load().kind, FnJournalLoadKind::Missing);
        QVERIFY(!QFile::exists(m_path));
    }

    void fnUsageStoreReadsAndRefusesWrites()
    {
        const QString path = m_dir.filePath(QStringLiteral("usage/FnUsage.json"));
        FileFnUsageStore store(path, nullptr);
        // A missing file means that the setting is absent, which is not an error.
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::absent());
        QVERIFY(store.write(FnSystemActionPreferenceValue::integer(2)));
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::integer(2));
        // 4 and -1 lie outside the values that may be written, and the malformed and unreadable
        // states only describe a read, so they have no stored form.
        for (const auto &refused : {FnSystemActionPreferenceValue::integer(4), FnSystemActionPreferenceValue::integer(-1),
                                    FnSystemActionPreferenceValue::malformed(), FnSystemActionPreferenceValue::unreadable()})
            QVERIFY(!store.write(refused));
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::integer(2));
        writeFile(path, "{\"fnUsageType\":2.0}");
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::integer(2));
        // The largest whole double below 2^63 is still a number; 2^63 has no 64-bit integer.
        writeFile(path, "{\"fnUsageType\":9.2233720368547748e18}");
        // Doubles just below 2^63 are 1024 apart, so this is 9223372036854775808 - 1024. It also
        // shows that reading accepts numbers that write() would refuse.
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::integer(9223372036854774784LL));
        writeFile(path, "{\"fnUsageType\":9.2233720368547758e18}");
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::malformed());
        // Nor does an integer written beyond it: it must not wrap round to a negative value.
        writeFile(path, "{\"fnUsageType\":9223372036854775808}");
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::malformed());
        // This is 2^64 - 1, which would turn into -1 if it were forced into a signed 64-bit
        // integer.
        writeFile(path, "{\"fnUsageType\":18446744073709551615}");
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::malformed());
        writeFile(path, "{\"fnUsageType\":2.5}");
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::malformed());
        writeFile(path, "{\"fnUsageType\":\"2\"}");
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::malformed());
        // Text that is not JSON is unreadable, while JSON with an unusable value, as in the cases
        // above, is malformed.
        writeFile(path, "garbage");
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::unreadable());
        // Unlike the journal store, this one may write over content it cannot read: absent is
        // accepted and reads back as absent.
        QVERIFY(store.write(FnSystemActionPreferenceValue::absent()));
        QCOMPARE(store.read(), FnSystemActionPreferenceValue::absent());
    }

    // A change of the setting's file by someone else is heard once, whether the file was
    // replaced (an editor's save) or rewritten in place (a shell redirect); our own write is
    // heard once too, not again through the watch.
    void changesOfTheSettingFileAreHeard_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("replaced") << QStringList{QStringLiteral("replace")};
        QTest::newRow("rewritten in place") << QStringList{QStringLiteral("in place")};
        QTest::newRow("our own write") << QStringList{QStringLiteral("own")};
        // The replacement is a new file: its own rewrite is heard too.
        QTest::newRow("replaced, then rewritten in place") << QStringList{QStringLiteral("replace"), QStringLiteral("in place")};
    }
    void changesOfTheSettingFileAreHeard()
    {
        QFETCH(QStringList, steps);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Keyboard/FnUsage.json"));
        LocalFnUsageNotifications notifications(path);
        FileFnUsageStore store(path, &notifications);
        // Makes the folder and the file before anyone listens; the notices this causes are run
        // through and cleared below, so the steps start from an empty list.
        QVERIFY(store.write(FnSystemActionPreferenceValue::integer(2)));
        QList<std::optional<QString>> heard;
        notifications.observe([&heard](std::optional<QString> token) { heard << token; });
        QCoreApplication::processEvents();
        heard.clear();

        qint64 value = 2;
        for (const QString &step : steps) {
            // Goes from 2 to 1 and then to 3, so each step really changes the content and the
            // final read cannot pass on an old value.
            value = value == 1 ? 3 : 1;
            const QByteArray content = "{\"fnUsageType\":" + QByteArray::number(value) + "}";
            if (step == QLatin1String("own")) {
                QVERIFY(store.write(FnSystemActionPreferenceValue::integer(value)));
            } else if (step == QLatin1String("replace")) {
                writeFile(path + QStringLiteral(".new"), content);
                // The C call replaces an existing target in one step, where QFile::rename would
                // refuse. The path then names a different file, so a watch tied to the old one
                // would miss later rewrites.
                QCOMPARE(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData()), 0);
            } else {
                writeFile(path, content);
            }
            const qsizetype expected = heard.size() + 1;
            QTRY_COMPARE(heard.size(), expected);
            QTest::qWait(200); // a second report of the same change, if one were coming, is in by now
            QCOMPARE(heard.size(), expected);
            // Each kind of change, our own write included, is reported with an empty token.
            QCOMPARE(heard.last(), std::optional<QString>());
            QCOMPARE(store.read(), FnSystemActionPreferenceValue::integer(value));
        }
    }

    // The read-back must answer while long jobs (a meeting being processed, a transcription)
    // hold every thread of the background pool.
    void freshReadDoesNotWaitForTheBusyPool()
    {
        const QString path = m_dir.filePath(QStringLiteral("busy/FnUsage.json"));
        QVERIFY(FileFnUsageStore(path, nullptr).write(FnSystemActionPreferenceValue::integer(0)));
        QThreadPool &pool = backgroundPool();
        const int threads = pool.maxThreadCount();
        QSemaphore busy, started;
        // Each job reports that it has started and then blocks, so together they hold all threads
        // of the pool.
        for (int i = 0; i < threads; ++i)
            pool.start([&busy, &started] {
                started.release();
                busy.acquire();
            });
        // Runs even if a check below returns early. The jobs use the two local semaphores, so they
        // must have ended before those are destroyed; being declared later, the guard goes first.
        const auto releasePool = qScopeGuard([&] { busy.release(threads); pool.waitForDone(); });
        // Goes on only when all jobs are running; otherwise a free thread could serve the read and
        // the test would prove nothing.
        QVERIFY(started.tryAcquire(threads, 5000));

        ManualClock clock;
        QObject context;
        // The clock is not advanced in this test, so an answer has to come from the read and not
        // from the time-out.
        FileFnUsageVerifier verifier(path, clock);
        std::optional<FnSystemSettingFreshRead> read;
        verifier.freshRead(&context, [&read](FnSystemSettingFreshRead r) { read = r; });
        QTRY_VERIFY(read.has_value());
        QCOMPARE(*read, FnSystemSettingFreshRead::of(FnSystemActionPreferenceValue::integer(0)));
    }

    // A read that never returns (here the file is a pipe nobody writes) is unreadable at the
    // time-out, once; its late answer changes nothing.
    void freshReadThatHangsIsUnreadableAtTheTimeout()
    {
        const QString path = m_dir.filePath(QStringLiteral("pipe"));
        // Opening a pipe for reading blocks until someone opens it for writing, which makes the
        // read hang without any timing tricks.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        ManualClock clock;
        QObject context;
        FileFnUsageVerifier verifier(path, clock);
        int answers = 0;
        std::optional<FnSystemSettingFreshRead> read;
        verifier.freshRead(&context, [&](FnSystemSettingFreshRead r) {
            ++answers;
            read = r;
        });
        QCoreApplication::processEvents();
        // One millisecond before the limit there must be no answer yet; the next one reaches
        // kTimeout exactly.
        clock.advance(FileFnUsageVerifier::kTimeout - 1ms);
        QVERIFY(!read);
        clock.advance(1ms);
        QTRY_VERIFY(read.has_value());
        QCOMPARE(*read, FnSystemSettingFreshRead::unreadable());

        // Let the stuck read end: a writer opens the pipe and closes it at once.
        int writer = -1;
        // A non-blocking open for writing fails as long as no reader has the pipe open, so this is
        // retried until the worker is there. Closing the writer then gives the worker an end of
        // file.
        QTRY_VERIFY((writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK)) >= 0);
        ::close(writer);
        QTest::qWait(50); // the worker's late answer, if any, is delivered now
        // The time-out has already answered, so the worker's late result must not call back a
        // second time.
        QCOMPARE(answers, 1);
    }
};

QTEST_GUILESS_MAIN(tst_FileFnSystemActionJournalStore)
#include "tst_FileFnSystemActionJournalStore.moc"
