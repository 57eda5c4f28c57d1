/*
 * Runs the lease on the system Fn action through its whole life against a fake preference, a fake
 * process table and a real journal file in a temporary directory. A Run plays one process of the
 * application, so two of them over the same preferences, inspector and path stand for a restart or
 * a second instance. Each test sets the preference first, acquires through a Run, and then checks
 * the places that must agree: the outcome returned, the preference value and the journal on disk.
 * init resets the shared state, so no test sees another's lease.
 */
#include "FnLeaseFakes.h"

#include "input/FnSystemActionController.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Value = FnSystemActionPreferenceValue;
using Outcome = FnSystemActionOutcome;
using Reason = FnHotkeyFailureReason;

// The data tables below carry these types in QTest columns, which go through QMetaType.
Q_DECLARE_METATYPE(qh::FnProcessObservation)
Q_DECLARE_METATYPE(qh::FnSystemActionOutcome)
Q_DECLARE_METATYPE(qh::FnSystemActionPreferenceValue)

namespace {
// A process is known by its identifier and its start time together. init gives identifier 100 the
// first time and 200 the second, so an owner seen under 100 with another start time is a different
// process.
const FnProcessStartTime kStartA{1'700'000'000, 123};
const FnProcessStartTime kStartB{1'700'000'500, 456};
// The controller is handed this moment as its clock, so the tests do not depend on the real time.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
} // namespace

// One run of the application: its own controller over the shared setting and journal file.
struct Run {
    FakeFnNotifications notifications;
    FileFnSystemActionJournalStore journal;
    // Must stay the last member: it is built from the two above, and members are constructed in
    // declaration order and destroyed in reverse.
    FnSystemActionController controller;

    // The preferences and the inspector are the test's own and outlive the run, as system state
    // does; pid and token are the identity the lease is recorded under. Destroying a Run does not
    // restore the setting, and the crash tests rely on that.
    Run(FakeFnPreferences &prefs, const FakeProcessInspector &inspector, const QString &journalPath, qint32 pid, const QString &token)
        : journal(journalPath, nullptr)
        , controller(prefs, journal, notifications, inspector, token, [] { return kNow; }, pid)
    {
    }
};

class tst_FnSystemActionController : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    FakeFnPreferences m_prefs;
    FakeProcessInspector m_inspector;
    QString m_path;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("FnKeyLease.json"));
        // The directory lasts as long as the test object, so a journal left by the previous test
        // must go, or the next acquire would find a lease in it.
        QFile::remove(m_path);
        // Assigning a fresh fake also clears the write count and dropWrites, which a test may have
        // set.
        m_prefs = FakeFnPreferences{};
        m_inspector = FakeProcessInspector{};
        m_inspector.startTimes[100] = kStartA;
        m_inspector.startTimes[200] = kStartB;
    }

    // Follows one lease from start to end. The setting reads 2 before, 0 while the lease is held
    // and 2 again after the restore.
    void leaseIsJournalledBeforeTheSettingChangesAndGivenBack()
    {
        m_prefs.value = Value::integer(2);
        Run run(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        QCOMPARE(run.controller.acquire(false), Outcome::of(Outcome::Kind::ConsentRequired));
        // A refusal for lack of consent must leave the setting unwritten, not written and put
        // back.
        QCOMPARE(m_prefs.writes, 0);

        QCOMPARE(run.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
        // Ready means the setting was taken, not that the key was seen to work. That is confirmed
        // separately by markLeaseVerified, which records a time in the journal.
        QVERIFY(run.controller.leaseNeedsVerification());
        QCOMPARE(m_prefs.value, Value::integer(0));
        auto loaded = run.journal.load();
        QCOMPARE(loaded.kind, FnJournalLoadKind::Loaded);
        // The journal must hold the value from before the write, 2, and not the 0 now in the
        // setting, because restore has nothing else to go by.
        QVERIFY(loaded.journal.originalWasPresent);
        QCOMPARE(loaded.journal.originalValue, std::optional<qint64>(2));
        QCOMPARE(loaded.journal.ownerStartTime, std::optional(kStartA));
        // The post carries the run's token, by which the controller later tells its own change
        // from a foreign one.
        QCOMPARE(run.notifications.posts, QStringList{QStringLiteral("token-a")});

        run.controller.markLeaseVerified();
        QVERIFY(run.journal.load().journal.verifiedAt);

        QCOMPARE(run.controller.restore(), Outcome::of(Outcome::Kind::Ready));
        QCOMPARE(m_prefs.value, Value::integer(2));
        QCOMPARE(run.journal.load().kind, FnJournalLoadKind::Missing);
        // Consent outlives the lease in the same file: the lease entry is gone, yet a later run
        // can still read that the user agreed.
        QVERIFY(run.journal.recordedConsent());
    }

    // The journal is all the second run has of the first: from it come the consent, the lease and
    // the value to give back.
    void crashedLeaseIsAdoptedByTheNextRun()
    {
        m_prefs.value = Value::integer(3);
        {
            Run first(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
            QCOMPARE(first.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
            first.controller.markLeaseVerified();
            // The process dies here: no restore.
        }
        QCOMPARE(m_prefs.value, Value::integer(0));

        Run second(m_prefs, m_inspector, m_path, 200, QStringLiteral("token-b"));
        QCOMPARE(second.controller.acquire(second.journal.recordedConsent()), Outcome::of(Outcome::Kind::Ready));
        // The first run's verification does not carry over. The new owner starts unverified, and
        // verifiedAt is empty again in the journal.
        QVERIFY(second.controller.leaseNeedsVerification());
        const auto adopted = second.journal.load().journal;
        QCOMPARE(adopted.ownerPID, 200);
        QCOMPARE(adopted.launchToken, QStringLiteral("token-b"));
        // The original must be carried over from the old entry. Recording the current setting
        // instead would store 0, and the restore below would leave the user with 0 rather than 3.
        QCOMPARE(adopted.originalValue, std::optional<qint64>(3));
        QVERIFY(!adopted.verifiedAt);
        QCOMPARE(m_prefs.writes, 1); // adopting writes nothing

        QCOMPARE(second.controller.restore(), Outcome::of(Outcome::Kind::Ready));
        QCOMPARE(m_prefs.value, Value::integer(3));
    }

    void crashedLeaseWithoutConsentIsGivenBack()
    {
        m_prefs.value = Value::integer(1);
        {
            Run first(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
            QCOMPARE(first.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
        }
        Run second(m_prefs, m_inspector, m_path, 200, QStringLiteral("token-b"));
        // The argument decides here, not the consent the first run recorded: the old lease is
        // undone, 1 is put back, and the caller is still told to ask.
        QCOMPARE(second.controller.acquire(false), Outcome::of(Outcome::Kind::ConsentRequired));
        QCOMPARE(m_prefs.value, Value::integer(1));
        QCOMPARE(second.journal.load().kind, FnJournalLoadKind::Missing);
    }

    // The lease is recorded for identifier 100 with start time kStartA. It is protected when the
    // process there has that start time and looks like this application; another start time or
    // another program frees it, and an unknown state blocks with a reason of its own.
    void liveOwnerKeepsItsLease_data()
    {
        QTest::addColumn<FnProcessObservation>("observation");
        QTest::addColumn<Outcome>("expected");
        FnProcessIdentity sameApp{kStartA, QStringLiteral("/usr/bin/quillhaven"), FnProcessIdentity::thisApplicationId()};
        // Without an application id the executable's name is enough to count as this application.
        FnProcessIdentity sameNameNoId{kStartA, QStringLiteral("/usr/bin/quillhaven"), std::nullopt};
        // Name and application id match, but this process started 9,999 seconds later than
        // kStartA, so it cannot be the one that took the lease.
        FnProcessIdentity reused{FnProcessStartTime{1'700'009'999, 0}, QStringLiteral("/usr/bin/quillhaven"), FnProcessIdentity::thisApplicationId()};
        FnProcessIdentity other{kStartA, QStringLiteral("/usr/bin/bash"), std::nullopt};
        using K = FnProcessObservation::Kind;
        QTest::newRow("second instance") << FnProcessObservation{K::Running, sameApp} << Outcome::failed(Reason::LeaseOwnedByAnotherProcess);
        QTest::newRow("same name, no id") << FnProcessObservation{K::Running, sameNameNoId} << Outcome::failed(Reason::LeaseOwnedByAnotherProcess);
        QTest::newRow("identifier reused") << FnProcessObservation{K::Running, reused} << Outcome::of(Outcome::Kind::Ready);
        QTest::newRow("another program") << FnProcessObservation{K::Running, other} << Outcome::of(Outcome::Kind::Ready);
        // A default observation stands for an owner whose state could not be found out. Taking the
        // lease over then could pull it from under a live process.
        QTest::newRow("undetermined") << FnProcessObservation{} << Outcome::failed(Reason::LeaseOwnerUnverifiable);
    }

    void liveOwnerKeepsItsLease()
    {
        QFETCH(FnProcessObservation, observation);
        QFETCH(Outcome, expected);
        m_prefs.value = Value::integer(2);
        Run first(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        QCOMPARE(first.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
        // Set only after the first run holds the lease: this is what the second run is told about
        // the owner named in the journal.
        m_inspector.observations[100] = observation;

        Run second(m_prefs, m_inspector, m_path, 200, QStringLiteral("token-b"));
        QCOMPARE(second.controller.acquire(true), expected);
        if (expected.kind == Outcome::Kind::Failed) {
            // A refused run must not undo the lease either. restore fails for the same reason, and
            // the owner stays 100 with the setting at 0.
            QCOMPARE(second.controller.restore(), expected);
            QCOMPARE(second.journal.load().journal.ownerPID, 100);
            QCOMPARE(m_prefs.value, Value::integer(0));
        }
    }

    // A lease recorded under this process's own identifier (a run before a restart that had the
    // same one) is this run's to take over, whatever the system says of the process under it:
    // that process is this one.
    void leaseUnderTheOwnIdentifierIsTakenOver()
    {
        m_prefs.value = Value::integer(2);
        {
            Run first(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
            QCOMPARE(first.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
        }
        // The same observation as the "second instance" row, which is refused there. The outcome
        // differs only because the new run has identifier 100 itself.
        m_inspector.observations[100] = FnProcessObservation{
            FnProcessObservation::Kind::Running,
            FnProcessIdentity{kStartA, QStringLiteral("/usr/bin/quillhaven"), FnProcessIdentity::thisApplicationId()}};
        Run again(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-b"));
        QCOMPARE(again.controller.acquire(true), Outcome::of(Outcome::Kind::Ready));
        QCOMPARE(again.journal.load().journal.launchToken, QStringLiteral("token-b"));
        QCOMPARE(again.controller.restore(), Outcome::of(Outcome::Kind::Ready));
        QCOMPARE(m_prefs.value, Value::integer(2));
    }

    void externalChangeIsPreserved()
    {
        m_prefs.value = Value::integer(2);
        Run run(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        QCOMPARE(run.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
        run.controller.markLeaseVerified();
        int externalChanges = 0;
        run.controller.setExternalChangeHandler([&] { ++externalChanges; });

        // The setting still reads 0 and the token is the run's own, so this is the echo of its own
        // write.
        run.notifications.deliver(QStringLiteral("token-a")); // our own post
        QCOMPARE(externalChanges, 0);
        m_prefs.value = Value::integer(1);
        // No token, and the setting reads 1 instead of 0: somebody else changed it. The controller
        // drops its lease and does not put 2 back, which would undo the newer choice.
        run.notifications.deliver(std::nullopt);
        QCOMPARE(externalChanges, 1);
        QCOMPARE(m_prefs.value, Value::integer(1));
        QCOMPARE(run.journal.load().kind, FnJournalLoadKind::Missing);
        QVERIFY(!run.controller.systemActionIsReady());
    }

    void changeWhileNotRunningIsPreservedAtNextAcquire()
    {
        m_prefs.value = Value::integer(2);
        {
            Run first(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
            QCOMPARE(first.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
            first.controller.markLeaseVerified();
        }
        m_prefs.value = Value::integer(1);
        Run second(m_prefs, m_inspector, m_path, 200, QStringLiteral("token-b"));
        // The journal has 2 as the original and the lease had set 0, so finding 1 means a change
        // between the runs. Even with consent this acquire leaves 1 in place and reports it rather
        // than taking the setting.
        QCOMPARE(second.controller.acquire(true), Outcome::of(Outcome::Kind::ExternalChangePreserved));
        QCOMPARE(m_prefs.value, Value::integer(1));
    }

    void unconfirmedWriteIsRolledBack()
    {
        m_prefs.value = Value::integer(2);
        // The write has no effect, so the setting still reads 2 where 0 is expected. The journal
        // entry must go as well, or the next run would find a lease for a change that never
        // happened.
        m_prefs.dropWrites = true;
        Run run(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        QCOMPARE(run.controller.grantConsentAndAcquire(), Outcome::failed(Reason::SystemActionWriteFailed));
        QCOMPARE(run.journal.load().kind, FnJournalLoadKind::Missing);
        QCOMPARE(m_prefs.value, Value::integer(2));
    }

    void valueOutsideTheRangeCannotBeGivenBack()
    {
        m_prefs.value = Value::integer(7);
        Run run(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        QCOMPARE(run.controller.grantConsentAndAcquire(), Outcome::of(Outcome::Kind::Ready));
        QCOMPARE(run.controller.restore(), Outcome::failed(Reason::SystemActionRestoreFailed));
        // The 7 was accepted when the lease was taken but is refused when giving it back. The
        // entry stays on disk, so the original value is still on record after the failure.
        QCOMPARE(run.journal.load().kind, FnJournalLoadKind::Loaded);
    }

    void malformedOrUnreadableSettingIsNeverTouched_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<Outcome>("expected");
        QTest::newRow("malformed") << Value::malformed() << Outcome::failed(Reason::InvalidSystemPreference);
        QTest::newRow("unreadable") << Value::unreadable() << Outcome::failed(Reason::SystemSettingsUnavailable);
    }

    // Consent is given in both rows, so the state of the setting alone causes the refusal.
    void malformedOrUnreadableSettingIsNeverTouched()
    {
        QFETCH(Value, value);
        QFETCH(Outcome, expected);
        m_prefs.value = value;
        Run run(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        QCOMPARE(run.controller.acquire(true), expected);
        QCOMPARE(m_prefs.writes, 0);
    }

    void malformedJournalIsNeverOverwritten()
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Valid JSON whose journal object has no fields. It must not pass for a missing journal: a
        // new entry would destroy whatever could still be read from the old one.
        file.write("{\"journal\":{}}");
        file.close();
        m_prefs.value = Value::integer(2);
        Run run(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        QCOMPARE(run.controller.acquire(true), Outcome::failed(Reason::JournalUnavailable));
        QCOMPARE(m_prefs.writes, 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\"journal\":{}}"));
    }

    void alreadyNeutralNeedsNoLease()
    {
        m_prefs.value = Value::integer(0);
        Run run(m_prefs, m_inspector, m_path, 100, QStringLiteral("token-a"));
        // 0 is the value a lease would set, so Ready comes even without consent and no journal
        // file is made.
        QCOMPARE(run.controller.acquire(false), Outcome::of(Outcome::Kind::Ready));
        QVERIFY(!run.controller.leaseNeedsVerification());
        QVERIFY(!QFile::exists(m_path));
        // With no lease to give back and no consent on record, restore asks for consent instead of
        // reporting success.
        QCOMPARE(run.controller.restore(), Outcome::of(Outcome::Kind::ConsentRequired));
    }
};


QTEST_GUILESS_MAIN(tst_FnSystemActionController)
#include "tst_FnSystemActionController.moc"
