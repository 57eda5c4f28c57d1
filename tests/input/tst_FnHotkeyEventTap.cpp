/*
 * Checks the Fn listener at two levels. The classifier is fed short scripts of key tokens, and its
 * answers are joined into one string to compare with the expected one. FnHotkeyEventTap is given a
 * factory that builds scripted workers, so a test decides how an installation turns out, moves the
 * clock through the retry delays and counts the workers started. Whatever a worker reports goes
 * back through the lifecycle handler together with the generation number it was created with.
 */
#include "HotkeyFakes.h"

#include "core/Clock.h"
#include "input/FnHotkeyEventTap.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
using Status = FnHotkeyMonitoringStatus;
using Kind = FnHotkeyMonitoringStatus::Kind;

namespace {
// A listener installation that reports what the test tells it to.
struct ScriptedWorker final : FnHotkeyEventTapWorkerServing {
    qint64 generation;
    FnLifecycleHandler lifecycle;
    FnHotkeyEventTapWorkerEvent onStart;
    // Points at the fixture's counter, so the count runs on across workers when one replaces
    // another.
    int *starts;
    void start() override
    {
        ++*starts;
        // Reports from inside start(), so the tap has to cope with an outcome that arrives before
        // start() has returned.
        lifecycle(generation, onStart);
    }
    void stop() override {}
};

// One key event of a classifier script: "fn+"/"fn-" the Fn key down/up ("fn+mod" with another
// modifier held), "mod" another modifier's change, "e"/"a" a key down ("e*" a repeat, "e+fn" one
// whose flags carry Fn), "e^"/"a^" a key up.
FnHotkeyKeyEvent scriptedKey(const QString &token, bool fnIsDown)
{
    using T = FnHotkeyKeyEvent::Type;
    using K = FnHotkeyKeyEvent::Key;
    FnHotkeyKeyEvent e;
    if (token.startsWith(QLatin1String("fn"))) {
        e.type = T::FlagsChanged;
        e.key = K::Fn;
        // The character after "fn" decides: "fn+" and "fn+mod" are down, "fn-" is up.
        e.fnFlag = token.at(2) == QLatin1Char('+');
        e.otherModifierDown = token.endsWith(QLatin1String("mod"));
        return e;
    }
    if (token == QLatin1String("mod")) {
        e.type = T::FlagsChanged;
        e.key = K::Other;
        // A modifier change carries the Fn state of the moment, which the token cannot express, so
        // the caller passes it in.
        e.fnFlag = fnIsDown;
        return e;
    }
    // Only the first character picks the key, so "e", "e*", "e^" and "e+fn" are all E. The "fn"
    // and "mod" tokens have to be handled before this point or they would be taken for other keys.
    e.key = token.at(0) == QLatin1Char('e') ? K::E : K::Other;
    e.type = token.endsWith(QLatin1Char('^')) ? T::KeyUp : T::KeyDown;
    e.isAutorepeat = token.endsWith(QLatin1Char('*'));
    // A plain "e" has no Fn flag even when the script holds Fn down. In such rows the classifier
    // can know about Fn only from the earlier "fn+" event it remembers.
    e.fnFlag = token.endsWith(QLatin1String("+fn"));
    return e;
}

// "S" swallowed or "P" passed, then ":down", ":up" or ":chord" for what is reported.
QString outcome(const FnHotkeyClassification &c)
{
    QString text = c.suppress ? QStringLiteral("S") : QStringLiteral("P");
    if (c.event) {
        switch (*c.event) {
        case FnHotkeyInputEvent::Kind::KeyDown: text += QLatin1String(":down"); break;
        case FnHotkeyInputEvent::Kind::KeyUp: text += QLatin1String(":up"); break;
        case FnHotkeyInputEvent::Kind::Chord: text += QLatin1String(":chord"); break;
        }
    }
    return text;
}
} // namespace

class tst_FnHotkeyEventTap : public QObject {
    Q_OBJECT

    struct Fixture {
        ManualClock clock;
        int starts = 0;
        FnHotkeyEventTapWorkerEvent onStart = FnHotkeyEventTapWorkerEvent::InstallationFailed;
        FnEventPermissions permissions{true, true};
        QList<Status> statuses;
        // The newest worker's reporting line, for events after its start.
        qint64 generation = 0;
        FnLifecycleHandler lifecycle;
        // The tap comes last among the members because its callbacks use the ones above, which
        // must be set up before it and outlive it.
        FnHotkeyEventTap tap{[this](qint64 generation, FnEventHandler, FnLifecycleHandler lifecycle) {
                                 this->generation = generation;
                                 // The copy for the test has to be taken before the handler is
                                 // moved into the worker below; afterwards the parameter no longer
                                 // holds a usable handler.
                                 this->lifecycle = lifecycle;
                                 auto w = std::make_unique<ScriptedWorker>();
                                 w->generation = generation;
                                 w->lifecycle = std::move(lifecycle);
                                 // The outcome is copied when the worker is created, so changing
                                 // onStart in a test affects the next installation and not the
                                 // present one.
                                 w->onStart = onStart;
                                 w->starts = &starts;
                                 return w;
                             },
                             [this] { return permissions; }, clock};
        Fixture()
        {
            tap.setStatusHandler([this](Status s) { statuses << s; });
        }
        void advance(int ms)
        {
            clock.advance(std::chrono::milliseconds(ms));
            settle();
        }
    };

private Q_SLOTS:
    // What reaches other applications and what the Fn listener reports, event by event.
    void classification_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Fn alone, its repeated state swallowed silently")
            << "fn+ fn+ fn- fn-" << "S:down S S:up S";
        QTest::newRow("Fn with a modifier already held is a chord, its release still a key up")
            << "fn+mod fn-" << "S:chord S:up";
        QTest::newRow("a modifier change under Fn passes as a chord")
            << "fn+ mod fn- mod" << "S:down P:chord S:up P";
        QTest::newRow("E under Fn: swallowed, one chord, repeats and its key-up silent")
            << "fn+ e e* e* e^ fn-" << "S:down S:chord S S S S:up";
        // E's key down was swallowed, so its key-up is swallowed too even though Fn is already up;
        // otherwise other applications would see a release without a press. That uses up the
        // memory, and a second key-up passes.
        QTest::newRow("E's key-up swallowed after Fn went up first, the next one passes")
            << "fn+ e fn- e^ e^" << "S:down S:chord S:up S P";
        QTest::newRow("other keys under Fn pass as one chord, repeats and key-ups silent")
            << "fn+ a a* a^ fn-" << "S:down P:chord P P S:up";
        // No "fn+" comes first here, so the flag on the key event itself has to be enough.
        QTest::newRow("a key down whose flags carry Fn counts as pressed with Fn")
            << "a+fn e+fn e^" << "P:chord S:chord S";
        QTest::newRow("without Fn nothing is swallowed or reported")
            << "a a* a^ e e^ mod" << "P P P P P P";
    }
    void classification()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        // One classifier serves the whole script, since its answers depend on the keys seen
        // before.
        FnHotkeyEventClassifier classifier;
        QStringList outcomes;
        // The Fn state is read before the token is classified. In "fn+ mod fn- mod" the first
        // "mod" therefore carries Fn and gives P:chord, the second does not and gives P.
        for (const QString &token : script.split(QLatin1Char(' ')))
            outcomes << outcome(classifier.classify(scriptedKey(token, classifier.fnIsDown)));
        QCOMPARE(outcomes.join(QLatin1Char(' ')), expected);
    }

    // The first attempt is immediate, and the others follow after 250, 1000 and 3000 ms. The
    // status is Recovering in between and turns to failed when the fourth attempt fails; ten more
    // seconds bring no fifth.
    void installationIsTriedFourTimes()
    {
        Fixture f;
        QTest::ignoreMessage(QtCriticalMsg, "Fn event tap installation retries exhausted");
        f.tap.start();
        settle();
        QCOMPARE(f.starts, 1);
        QCOMPARE(f.tap.status(), Status::of(Kind::Recovering));
        f.advance(250);
        QCOMPARE(f.starts, 2);
        f.advance(1000);
        QCOMPARE(f.starts, 3);
        f.advance(3000);
        QCOMPARE(f.starts, 4);
        QCOMPARE(f.tap.status(), Status::failed(FnHotkeyFailureReason::EventTapUnavailable));
        f.advance(10'000);
        QCOMPARE(f.starts, 4);

        // Activation starts afresh.
        f.onStart = FnHotkeyEventTapWorkerEvent::Installed;
        f.tap.handleApplicationActivated();
        f.advance(0);
        QCOMPARE(f.starts, 5);
        QCOMPARE(f.tap.status(), Status::of(Kind::Active));
    }

    // One missing permission of the two is enough. A worker is still started once, but its failure
    // is put down to the permission and not retried: the 5 s waited here exceed the 4250 ms that
    // all the retries would take.
    void missingPermissionWaits()
    {
        Fixture f;
        f.permissions = {false, true};
        QTest::ignoreMessage(QtCriticalMsg, "Fn event tap unavailable because input permissions are missing");
        f.tap.start();
        settle();
        QCOMPARE(f.tap.status(), Status::of(Kind::PermissionRequired));
        f.advance(5000);
        QCOMPARE(f.starts, 1);
    }

    // What the listener's life tells the log, at its level: the system taking the listener
    // away is an error, its coming back is not.
    void workerEventsAreLoggedAtTheirLevels_data()
    {
        QTest::addColumn<FnHotkeyEventTapWorkerEvent>("event");
        QTest::addColumn<QtMsgType>("level");
        QTest::addColumn<QString>("line");
        using E = FnHotkeyEventTapWorkerEvent;
        QTest::newRow("disabled") << E::Disabled << QtCriticalMsg << "Fn event tap was disabled by the system";
        QTest::newRow("re-enabled") << E::Reenabled << QtInfoMsg << "Fn event tap re-enabled after system disablement";
        QTest::newRow("needs rebuild") << E::NeedsRebuild << QtCriticalMsg
                                       << "Fn event tap health check requires full reconstruction";
    }
    void workerEventsAreLoggedAtTheirLevels()
    {
        QFETCH(FnHotkeyEventTapWorkerEvent, event);
        QFETCH(QtMsgType, level);
        QFETCH(QString, line);
        Fixture f;
        f.onStart = FnHotkeyEventTapWorkerEvent::Installed;
        QTest::ignoreMessage(QtInfoMsg, "Fn event tap installed and enabled");
        f.tap.start();
        settle();
        QCOMPARE(f.tap.status(), Status::of(Kind::Active));
        // QTest matches both level and text, so the right line logged at the wrong level fails the
        // row.
        QTest::ignoreMessage(level, line.toUtf8().constData());
        // Sent with the newest worker's own generation, as a report from the installation now in
        // use.
        f.lifecycle(f.generation, event);
        settle();
    }

    void stopCancelsAPendingRetry()
    {
        Fixture f;
        f.tap.start();
        settle();
        f.tap.stop();
        QCOMPARE(f.tap.status(), Status::of(Kind::Inactive));
        // The first retry was due after 250 ms, so a start count that is still 1 shows it was
        // dropped.
        f.advance(5000);
        QCOMPARE(f.starts, 1);
        const int reported = f.statuses.size();
        f.tap.stop(); // already stopped and inactive: nothing
        QCOMPARE(f.statuses.size(), reported);
    }

    // A wake does not trust a listener that looks healthy: the status drops to Recovering at once,
    // and a second worker is started 250 ms later.
    void wakeRebuildsAHealthyTap()
    {
        Fixture f;
        f.onStart = FnHotkeyEventTapWorkerEvent::Installed;
        f.tap.start();
        settle();
        QCOMPARE(f.tap.status(), Status::of(Kind::Active));
        f.tap.handleWake();
        QCOMPARE(f.tap.status(), Status::of(Kind::Recovering));
        f.advance(250);
        QCOMPARE(f.starts, 2);
        QCOMPARE(f.tap.status(), Status::of(Kind::Active));
    }
};

// Defines a main() of its own, so this file and the coordinator's tests have to be built as
// separate programs.
QTEST_GUILESS_MAIN(tst_FnHotkeyEventTap)
#include "tst_FnHotkeyEventTap.moc"
