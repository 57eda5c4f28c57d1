/*
 * Tests how a downloaded update gets installed without disturbing the user, from the small parts
 * up to the whole service. The first tests drive the retry delays, the clock-based scheduler, the
 * coordinator that decides whether an install may fire, and the mapping of errors to outcomes,
 * each on its own. The later ones build the service over a fake framework and a manual clock, play
 * the framework's callbacks by hand and read the result from the diagnostics, the user-facing
 * texts and a count of install calls. Time moves when a test advances the clock, so delays are
 * checked to the millisecond without waiting.
 */
#include "FakeUpdateFramework.h"
#include "system/updates/UpdaterService.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

using namespace qh;
using namespace qh::updates;
using namespace std::chrono_literals;
using Phase = DictationPhase;
using Coordinator = PendingUpdateInstallCoordinator;
using Reason = Coordinator::DeferralReason;

namespace {

// A service over a fake framework on a manual clock, with the application in the background.
struct Updates {
    // Clock and framework stand before the service because it is built on both: members are
    // destroyed in reverse order, so the service goes first and does not outlive what it refers
    // to.
    ManualClock clock;
    FakeUpdateFramework framework;
    // Read by the service through the callback at the moment it asks. Changing it sends no event;
    // a test that wants the service to react also calls setApplicationActive().
    bool appActive = false;
    int installs = 0;
    std::unique_ptr<UpdaterService> service;

    // The callback captures this, so the fixture has to stay at the address where it was
    // constructed.
    Updates()
    {
        UpdaterService::Inputs inputs;
        inputs.isApplicationActive = [this] { return appActive; };
        service = std::make_unique<UpdaterService>(&framework, inputs, clock);
    }
    // Plays the framework's report that an update is downloaded and ready. The handler just
    // counts, and no installation ever begins from it, so the service goes on retrying until a
    // test ends the wait.
    void capture(const QString &version = QStringLiteral("2.4.1"))
    {
        service->willInstallUpdateOnQuit({version}, [this] { ++installs; });
    }
    // Gives -1 when no install is pending, which keeps that case apart from a pending install with
    // 0 attempts, one still held back.
    qint64 attempts() const
    {
        const auto &p = service->diagnostics().pendingInstall;
        return p ? p->attemptCount : -1;
    }
};

} // namespace

class tst_UpdaterService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Attempts count from 1, so attempt n takes step n - 1: with 5, 15, 30 attempt 2 waits 15 s.
    // Past the end of the list the cap applies, and attempt 4 waits 60 s.
    void retryDelays_data()
    {
        QTest::addColumn<QList<double>>("stepped");
        QTest::addColumn<qint64>("attempt");
        QTest::addColumn<double>("delay");
        const QList<double> standard{5, 15, 30};
        QTest::newRow("first") << standard << qint64(1) << 5.0;
        QTest::newRow("second") << standard << qint64(2) << 15.0;
        QTest::newRow("third") << standard << qint64(3) << 30.0;
        QTest::newRow("fourth: capped") << standard << qint64(4) << 60.0;
        QTest::newRow("tenth: capped") << standard << qint64(10) << 60.0;
        // Attempt 0 would point before the list; it is treated as attempt 1 and waits 5 s.
        QTest::newRow("zero: the first step") << standard << qint64(0) << 5.0;
        // With an empty list even the first attempt is past the end, so nothing is read from the
        // list and the cap is the answer.
        QTest::newRow("no steps: capped") << QList<double>{} << qint64(1) << 60.0;
    }
    void retryDelays()
    {
        QFETCH(QList<double>, stepped);
        QFETCH(qint64, attempt);
        QFETCH(double, delay);
        // The extra parentheses are needed: the preprocessor does not see braces as grouping, and
        // the comma in the initializer would otherwise split the macro's arguments.
        QCOMPARE((UpdaterRetryPolicy{stepped, 60}.delay(attempt)), delay);
    }

    void schedulerRunsLaterAndCancels()
    {
        ManualClock clock;
        QObject context;
        ClockRetryScheduler scheduler(clock, &context);
        int ran = 0;
        // The returned handle owns the scheduled call, and resetting it cancels the call. It is
        // kept in a variable here so that the call survives until the clock moves.
        auto now = scheduler.schedule(0, [&] { ++ran; });
        QCOMPARE(ran, 0); // never inside schedule()
        // Advancing by nothing is enough to run what is already due, so a delay of 0 means the
        // next turn of the clock.
        clock.advance(0ms);
        QCOMPARE(ran, 1);
        auto cancelled = scheduler.schedule(5, [&] { ++ran; });
        clock.advance(4s);
        // Dropped at 4 s of 5. The clock then goes on to 6 s, past the due time, so a call that
        // was still alive would raise the count to 2.
        cancelled.reset();
        clock.advance(2s);
        QCOMPARE(ran, 1);
    }

    // Rows set several obstacles at once to show which one is named: the phase wins over an active
    // application, insertion work over a meeting, a meeting over an active application. The last
    // column says how often the application's state is asked for: 0 when an earlier reason already
    // decides, 1 otherwise.
    void readinessPrecedence_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("insertion");
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("reason"); // empty: ready
        QTest::addColumn<int>("activeAsked");
        QTest::newRow("recording, active") << int(Phase::Recording) << false << false << true << "phase=recording" << 0;
        QTest::newRow("insertion and meeting") << int(Phase::Idle) << true << true << false
                                               << "post-dictation insertion work is still active" << 0;
        QTest::newRow("meeting") << int(Phase::Idle) << false << true << true << "a meeting is being recorded" << 0;
        QTest::newRow("active") << int(Phase::Idle) << false << false << true << "Quillhaven is active" << 1;
        QTest::newRow("ready") << int(Phase::Idle) << false << false << false << "" << 1;
    }
    void readinessPrecedence()
    {
        QFETCH(int, phase);
        QFETCH(bool, insertion);
        QFETCH(bool, meeting);
        QFETCH(bool, active);
        QFETCH(QString, reason);
        QFETCH(int, activeAsked);
        int asked = 0;
        QStringList log;
        Coordinator c(Phase(phase), insertion, [&] { ++asked; return active; }, [&](const QString &l) { log << l; });
        c.meetingActive = meeting;
        // With nothing pending the answer comes before any other test, so the callback is not
        // asked and no line is logged.
        QVERIFY(std::holds_alternative<Coordinator::NoPendingInstall>(c.readiness()));
        QCOMPARE(asked, 0);
        c.pendingInstall = Coordinator::PendingInstall{{QStringLiteral("2.4.1"), {}, {}, 0, {}}, [] {}};
        // Asking also has effects: a hold is remembered as the last reason and logged when it
        // differs from the one before.
        const auto result = c.readiness();
        QCOMPARE(asked, activeAsked);
        if (reason.isEmpty()) {
            QVERIFY(std::holds_alternative<Coordinator::Ready>(result));
            QVERIFY(log.isEmpty());
        } else {
            QCOMPARE(std::get<Reason>(result).logDescription(), reason);
            QCOMPARE(log, QStringList{QStringLiteral("Deferring install for update 2.4.1 because ") + reason});
            c.readiness(); // the same reason again: no second line
            QCOMPARE(log.size(), 1);
        }
    }

    void firingCountsAndKeepsThePendingInstall()
    {
        int handled = 0;
        QStringList log;
        Phase phase = Phase::Recording;
        Coordinator c(phase, false, [] { return false; }, [&](const QString &l) { log << l; });
        c.pendingInstall = Coordinator::PendingInstall{{QStringLiteral("2.4.1"), {}, {}, 0, {}}, [&] { ++handled; }};
        // A held-back firing returns the reason, leaves the handler uncalled and does not count as
        // an attempt, which is why the first real firing below is attempt 1.
        QVERIFY(std::holds_alternative<Reason>(c.fireImmediateInstallIfReady(UpdaterPendingInstallTrigger::phaseChanged, {})));
        c.phase = Phase::Transcribing; // a new reason: a second line
        c.readiness();
        c.phase = Phase::Idle;
        // The time of an attempt is handed in by the caller, not read from a clock. Two different
        // times show that the snapshot holds the latest one.
        const QDateTime t1 = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
        const QDateTime t2 = QDateTime::fromSecsSinceEpoch(200, Qt::UTC);
        QCOMPARE(std::get<Coordinator::Fired>(c.fireImmediateInstallIfReady(UpdaterPendingInstallTrigger::phaseChanged, t1)).attempt, 1);
        QCOMPARE(std::get<Coordinator::Fired>(c.fireImmediateInstallIfReady(UpdaterPendingInstallTrigger::scheduledRetry, t2)).attempt, 2);
        QCOMPARE(handled, 2);
        // Firing does not use up the pending install: the handler can be called again and the
        // count goes on from 1 to 2. Clearing it is left to whoever learns that the installation
        // began or failed.
        QCOMPARE(c.snapshot()->attemptCount, 2);
        QCOMPARE(c.snapshot()->lastAttemptAt, t2);
        // Two deferrals, for Recording and for Transcribing, and two firings make four lines.
        QCOMPARE(log.size(), 4);
        QCOMPARE(log.last(), QStringLiteral("Firing immediate install for update 2.4.1 [trigger=scheduledRetry] [attempt=2]"));
    }

    // The version is the feed's text: whatever it holds lands in the line as written.
    void theFiringLineCarriesTheVersionAsWritten()
    {
        QStringList log;
        Coordinator c(Phase::Idle, false, [] { return false; }, [&](const QString &l) { log << l; });
        // The marker in the version is the point. In a line built by chained arg() calls, the next
        // call would fill the lowest marker left, here the one inside the version, giving
        // 2.5-scheduledRetry.
        c.pendingInstall = Coordinator::PendingInstall{{QStringLiteral("2.5-%1"), {}, {}, 0, {}}, [] {}};
        c.fireImmediateInstallIfReady(UpdaterPendingInstallTrigger::scheduledRetry, {});
        QCOMPARE(log, QStringList{QStringLiteral("Firing immediate install for update 2.5-%1 [trigger=scheduledRetry] [attempt=1]")});
    }

    // A way that cleared in between forgets the old reason: the diagnostics stop naming it, and
    // the same hold coming back is a new change, logged again.
    void aReasonAfterAClearWayIsLoggedAgain()
    {
        QStringList log;
        // Captured by reference, so changing it here changes what the coordinator hears at its
        // next question.
        bool active = true;
        Coordinator c(Phase::Idle, false, [&] { return active; }, [&](const QString &l) { log << l; });
        c.pendingInstall = Coordinator::PendingInstall{{QStringLiteral("2.4.1"), {}, {}, 0, {}}, [] {}};
        QVERIFY(std::holds_alternative<Reason>(c.readiness()));
        QVERIFY(c.snapshot()->lastDeferralReason);
        active = false;
        // It is this call that clears the remembered reason. Had nobody asked while the way was
        // clear, the old reason would still stand and the next hold would count as a repeat.
        QVERIFY(std::holds_alternative<Coordinator::Ready>(c.readiness()));
        QVERIFY(!c.snapshot()->lastDeferralReason);
        active = true;
        c.readiness();
        const QString line = QStringLiteral("Deferring install for update 2.4.1 because Quillhaven is active");
        QCOMPARE(log, (QStringList{line, line}));
    }

    // Domain and code decide together, and the description plays no part. A deferred installation
    // counts as cancelled, so it is not reported as a failure.
    void outcomeFromError_data()
    {
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        const QString own = UpdateError::ownDomain;
        using K = UpdaterCompletedCycleOutcome::Kind;
        QTest::newRow("no error") << false << own << 0 << int(K::succeeded);
        QTest::newRow("no update") << true << own << 1001 << int(K::noUpdate);
        QTest::newRow("cancelled") << true << own << 4007 << int(K::cancelled);
        QTest::newRow("deferred") << true << own << 4008 << int(K::cancelled);
        // Codes have meaning within their own domain, so the number that stands for no update in
        // the first one is an ordinary failure here.
        QTest::newRow("1001 of another domain") << true << "other" << 1001 << int(K::failed);
    }
    void outcomeFromError()
    {
        QFETCH(bool, hasError);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(int, kind);
        std::optional<UpdateError> error;
        if (hasError)
            error = UpdateError{domain, code, QStringLiteral("boom")};
        // The failure text is set exactly when the kind is failed; the other kinds leave it empty
        // even though their error came with a description.
        const auto outcome = UpdaterCompletedCycleOutcome::from(error);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.failure.has_value(), outcome.kind == UpdaterCompletedCycleOutcome::Kind::failed);
        // An absent description differs from an empty one.
        QVERIFY(!(UpdaterCompletedCycleOutcome{UpdaterCompletedCycleOutcome::Kind::failed, std::nullopt}
                  == UpdaterCompletedCycleOutcome{UpdaterCompletedCycleOutcome::Kind::failed, QString()}));
    }

    // Capture in the background: fires at once, then retries at 5, 15, 30 and 60 seconds until the
    // installation begins.
    void backgroundUpdateFiresAndRetries()
    {
        Updates u;
        u.capture();
        QVERIFY(u.service->hasPendingAutomaticInstall());
        // The first firing happens inside the capture itself, before the clock has moved.
        QCOMPARE(u.installs, 1);
        QCOMPARE(u.service->diagnostics().currentCycle.stage, UpdaterCycleStage::waitingToInstall);
        // The retry is planned right after firing, with the delay of the attempt just made:
        // attempt 1 gives 5 s.
        QCOMPARE(u.service->diagnostics().pendingInstall->nextRetryAt, u.clock.wallNow().addSecs(5));
        u.service->setApplicationActive(false); // a second ready event within the 5 s: no firing
        QCOMPARE(u.installs, 1);
        // Each round stops 1 ms short of the delay, where nothing may happen, and then takes the
        // last millisecond, which brings exactly one more firing. Five rounds after the first
        // firing make 6 attempts, the last two at the 60 s cap.
        for (const int seconds : {5, 15, 30, 60, 60}) {
            const int before = u.installs;
            u.clock.advance(std::chrono::seconds(seconds) - 1ms);
            QCOMPARE(u.installs, before);
            u.clock.advance(1ms);
            QCOMPARE(u.installs, before + 1);
        }
        QCOMPARE(u.attempts(), 6);
        // The framework's word that the installation begins. It drops the pending install together
        // with its retry.
        u.service->willInstallUpdate({QStringLiteral("2.4.1")});
        QVERIFY(!u.service->hasPendingAutomaticInstall());
        QVERIFY(!u.service->nextRetryAt());
        // Twice the longest delay, so a retry left behind would have run by now.
        u.clock.advance(120s);
        QCOMPARE(u.installs, 6);
    }

    // The log's times read as the user's locale writes a medium date and a short time, not in
    // one language's order with another's words.
    void logTimesFollowTheLocale()
    {
        // Static because a message handler is a plain function pointer: the lambda may not
        // capture, so it can reach no ordinary local.
        static QStringList lines;
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.system.updates.info=true"));
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
        // A default-constructed locale takes on the current default, so this has to be made before
        // the default is changed.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        {
            Updates u;
            u.capture();
        }
        // Locale, handler and filter rules belong to the whole process. They are put back before
        // the first check, because a failing check returns from the function at once and would
        // leave them changed for the tests after it.
        QLocale::setDefault(before);
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        const QStringList scheduled = lines.filter(QStringLiteral("Scheduling silent-install retry"));
        QCOMPARE(scheduled.size(), 1);
        // Fixes order and separators but leaves the digits open, so the test does not depend on
        // the clock's start or the time zone. A time such as 01.12.2026, 08:15 matches; the 5.0s
        // is the delay after attempt 1.
        static const QRegularExpression german(QStringLiteral(" at \\d{2}\\.\\d{2}\\.\\d{4}, \\d{2}:\\d{2} \\[delay=5\\.0s\\]"));
        QVERIFY2(german.match(scheduled.first()).hasMatch(), qPrintable(scheduled.first()));
    }

    void heldBackUntilTheWayIsClear()
    {
        Updates u;
        // The phase is set before the capture, so the update arrives while the way is blocked.
        u.service->setDictationPhase(Phase::Recording);
        u.capture();
        QCOMPARE(u.installs, 0);
        // A held-back install has no timer. What wakes it is the event that clears the way, here
        // the phase going back to Idle, and it then fires within that call.
        QVERIFY(!u.service->nextRetryAt());
        QCOMPARE(u.service->diagnostics().pendingInstall->lastDeferralReason, (Reason{Reason::Kind::busy, Phase::Recording}));
        u.service->setDictationPhase(Phase::Idle);
        QCOMPARE(u.installs, 1);

        // Dictation starts while the retry waits: the retry goes; the next firing is attempt 2, 15 s.
        u.service->setDictationPhase(Phase::Recording);
        QVERIFY(!u.service->nextRetryAt());
        // Twice the 5 s the retry had been waiting for, so one that was not cancelled would show.
        u.clock.advance(10s);
        QCOMPARE(u.installs, 1);
        u.service->setDictationPhase(Phase::Idle);
        QCOMPARE(u.attempts(), 2);
        // A hold does not reset the count: the firing after it is attempt 2 and takes the second
        // step, 15 s.
        QCOMPARE(u.service->nextRetryAt(), u.clock.wallNow().addSecs(15));

        // The application comes forward: held back; it goes to the background: fires.
        u.appActive = true;
        // The flag answers the service's question and this call tells it to ask; both are needed
        // for the change to take effect.
        u.service->setApplicationActive(true);
        QVERIFY(!u.service->nextRetryAt());
        u.appActive = false;
        u.service->setApplicationActive(false);
        QCOMPARE(u.attempts(), 3);

        // Automatic downloads off: the retry goes, nothing fires until they are on again.
        u.framework.setAutomaticallyDownloadsUpdates(false);
        QVERIFY(!u.service->nextRetryAt());
        u.clock.advance(120s);
        QCOMPARE(u.attempts(), 3);
        // The install stays pending with downloads off, and the text promises the quit as the
        // moment it happens, without naming idle dictation or the background.
        QCOMPARE(*u.service->pendingInstallMessage(),
                 QStringLiteral("Version 2.4.1 is downloaded and installs when you quit Quillhaven."));
        u.framework.setAutomaticallyDownloadsUpdates(true);
        // Switching on again is itself a ready event: it fires at once as attempt 4, with no wait
        // for a retry.
        QCOMPARE(u.attempts(), 4);

        // A new capture cancels the retry and starts counting again.
        u.capture(QStringLiteral("2.4.2"));
        QCOMPARE(u.attempts(), 1);
    }

    // An install that fails makes the framework abort the cycle: the pending install goes and
    // nothing fires again.
    void aFailedInstallEndsTheRetries()
    {
        Updates u;
        u.service->willInstallUpdateOnQuit({QStringLiteral("2.4.1")}, [&u] {
            ++u.installs;
            // The abort arrives while the service is still inside the handler it called. On return
            // the pending install is already gone, and the service must not plan a retry for it.
            u.framework.delegate()->didAbortWithError({UpdateError::ownDomain, 1, QStringLiteral("The swap failed.")});
        });
        QCOMPARE(u.installs, 1);
        QVERIFY(!u.service->hasPendingAutomaticInstall());
        QVERIFY(!u.service->nextRetryAt());
        u.clock.advance(600s);
        QCOMPARE(u.installs, 1);
        // The abort also closes the cycle, so its description is found in the last completed
        // cycle.
        const auto &last = u.service->diagnostics().lastCompletedCycle;
        QVERIFY(last);
        QCOMPARE(last->outcome.failure, QStringLiteral("The swap failed."));
    }

    void cyclesAndSchedulerState()
    {
        Updates u;
        QCOMPARE(u.framework.started, 1);
        // Until the framework names a time the state is unknown, which is not the same as
        // notScheduled, the state for checks that are turned off.
        QCOMPARE(u.service->schedulerState().kind, UpdaterSchedulerState::Kind::unknown);
        u.service->willScheduleUpdateCheck(3600);
        QCOMPARE(u.service->schedulerState(), UpdaterSchedulerState::scheduled(u.clock.wallNow().addSecs(3600)));
        u.framework.setAutomaticallyChecksForUpdates(false);
        QCOMPARE(u.service->schedulerState().kind, UpdaterSchedulerState::Kind::notScheduled);
        // Turning checks on again does not bring back the earlier time: it was given before the
        // change, and the framework has to name a new one.
        u.framework.setAutomaticallyChecksForUpdates(true);
        QCOMPARE(u.service->schedulerState().kind, UpdaterSchedulerState::Kind::unknown);

        // Has to stand before the call that logs. It is a check as well, since the test fails if
        // the announced message does not come.
        QTest::ignoreMessage(QtInfoMsg, "User initiated manual check for updates [pendingInstall=false]");
        u.service->checkForUpdates();
        QCOMPARE(u.framework.checkRequests, 1);
        QCOMPARE(*u.service->statusMessage(), QStringLiteral("Checking for updates…"));
        const QDateTime started = *u.service->diagnostics().currentCycle.startedAt;
        // Without this second a cycle wrongly started anew would carry the same start time and go
        // unnoticed.
        u.clock.advance(1s);
        u.framework.setSession(true); // no second cycle
        QCOMPARE(*u.service->diagnostics().currentCycle.startedAt, started);
        u.service->didFindValidUpdate({QStringLiteral("2.4.1")});
        QCOMPARE(*u.service->statusMessage(), QStringLiteral("Update 2.4.1 was found and is being prepared."));
        // The headers are changed in place. The value identity asks the server for the bytes
        // without compression, replacing the gzip that was there.
        QHash<QByteArray, QByteArray> headers{{"Accept-Encoding", "gzip"}};
        u.service->willDownloadUpdate({QStringLiteral("2.4.1")}, headers);
        QCOMPARE(headers.value("Accept-Encoding"), QByteArray("identity"));
        QCOMPARE(*u.service->statusMessage(), QStringLiteral("Downloading update 2.4.1…"));
        u.service->willExtractUpdate({QStringLiteral("2.4.1")});
        QCOMPARE(*u.service->statusMessage(), QStringLiteral("Unpacking update 2.4.1…"));
        // Ends the manual cycle. Finding no update reaches the service as an error, yet it is
        // stored as noUpdate and the status text disappears.
        u.service->didFinishUpdateCycle(UpdateCheckKind::userInitiated,
                                        UpdateError{UpdateError::ownDomain, 1001, QStringLiteral("none")});
        QVERIFY(!u.service->statusMessage());
        QCOMPARE(u.service->diagnostics().lastCompletedCycle->outcome.kind, UpdaterCompletedCycleOutcome::Kind::noUpdate);
        QCOMPARE(u.service->diagnostics().lastCompletedCycle->kind, UpdaterCycleKind::manual);

        // A background session from `finished` starts a background cycle and forgets the last.
        u.framework.setSession(false);
        u.framework.setSession(true);
        QCOMPARE(*u.service->statusMessage(), QStringLiteral("Running the scheduled check for updates…"));
        QVERIFY(!u.service->diagnostics().lastCompletedCycle);
        // An update without a version still gets a readable sentence: the text speaks of the
        // available update where the number would stand.
        u.service->didFindValidUpdate({});
        QCOMPARE(*u.service->statusMessage(), QStringLiteral("The available update was found and is being prepared."));
        u.service->willDownloadUpdate({}, headers);
        QCOMPARE(*u.service->statusMessage(), QStringLiteral("Downloading the available update…"));

        // An update waits: the cycle's end keeps its stage; the pending text speaks of it.
        u.appActive = true;
        // With the application active the capture is held back, so the install is still waiting
        // when the cycle ends.
        u.capture();
        u.service->didFinishUpdateCycle(UpdateCheckKind::background, std::nullopt);
        QCOMPARE(u.service->diagnostics().currentCycle.stage, UpdaterCycleStage::waitingToInstall);
        QCOMPARE(*u.service->pendingInstallMessage(),
                 QStringLiteral("Version 2.4.1 is downloaded. It installs when you aren’t dictating and Quillhaven is in the background."));
    }

    // One notice at a time: each finished cycle replaces or clears the one before, so the steps
    // build on each other and their order matters.
    void manualCheckNotices()
    {
        Updates u;
        QVERIFY(!u.service->manualCheckNotice());
        u.service->checkForUpdates();
        // Finding nothing new arrives as an error but is good news to the user, so it gets its own
        // sentence.
        u.service->didFinishUpdateCycle(UpdateCheckKind::userInitiated,
                                        UpdateError{UpdateError::ownDomain, UpdateError::noUpdateFound, QStringLiteral("x")});
        QCOMPARE(u.service->manualCheckNotice()->message, QStringLiteral("Quillhaven is up to date."));
        u.service->checkForUpdates();
        u.service->didFinishUpdateCycle(UpdateCheckKind::userInitiated,
                                        UpdateError{QStringLiteral("network"), 3, QStringLiteral("Host not found.")});
        // Other errors set the failed flag, and their description follows the fixed opening
        // sentence.
        QVERIFY(u.service->manualCheckNotice()->failed);
        QCOMPARE(u.service->manualCheckNotice()->message, QStringLiteral("Couldn’t check for updates. Host not found."));
        u.service->checkForUpdates();
        u.framework.downloads = false; // the update waits for the quit
        u.framework.setAutomaticallyDownloadsUpdates(false);
        u.capture();
        // The cycle ends without an error while an update waits, so the notice tells when that one
        // installs.
        u.service->didFinishUpdateCycle(UpdateCheckKind::userInitiated, std::nullopt);
        QCOMPARE(u.service->manualCheckNotice()->message,
                 QStringLiteral("Version 2.4.1 is downloaded and installs when you quit Quillhaven."));
        // A background cycle says nothing; a cancelled check neither.
        u.service->didFinishUpdateCycle(UpdateCheckKind::background, std::nullopt);
        // The notice of the manual check before it is cleared too, so a finished background cycle
        // leaves no old answer standing.
        QVERIFY(!u.service->manualCheckNotice());
        u.service->checkForUpdates();
        u.service->didFinishUpdateCycle(UpdateCheckKind::userInitiated,
                                        UpdateError{UpdateError::ownDomain, UpdateError::installationCancelled, {}});
        QVERIFY(!u.service->manualCheckNotice());
    }

    // One switch stands for two framework settings, checks and downloads. The test starts with
    // checks on and downloads off, so turning it on has to change the second.
    void automaticUpdatesSwitch()
    {
        Updates u;
        u.framework.downloads = false;
        u.framework.setAutomaticallyChecksForUpdates(true);
        // Gives the state a known time first; without it the unknown below would prove nothing, as
        // that is also the starting state.
        u.service->willScheduleUpdateCheck(60);
        u.service->setAutomaticUpdatesEnabled(true);
        QVERIFY(u.framework.downloads);
        QVERIFY(u.service->automaticUpdatesEnabled());
        QCOMPARE(u.service->schedulerState().kind, UpdaterSchedulerState::Kind::unknown); // mirrored again
        u.service->setAutomaticUpdatesEnabled(false);
        // Off means both settings are off, and with checks off there is no next check to wait for.
        QVERIFY(!u.framework.checks && !u.framework.downloads);
        QCOMPARE(u.service->schedulerState().kind, UpdaterSchedulerState::Kind::notScheduled);
    }
};

// Runs with a core application and no windows, so no display is needed. The include below brings
// in the generated meta-object code, required because the test class is declared in a source file.
QTEST_GUILESS_MAIN(tst_UpdaterService)
#include "tst_UpdaterService.moc"
