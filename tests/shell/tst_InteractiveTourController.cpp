/*
 * Runs short made-up tours through the controller and checks how they are offered at launch,
 * replace one another, lose steps and end. The controller takes its steps from a function given to
 * its constructor and keeps the seen versions in an AppDefaults. Ending a tour stores its version
 * and the launch offer reads it back, so both sides must use the same settings file and key. Tests
 * that store something take a new file from freshSettings, which keeps a seen tour in one from
 * hiding the offer in another.
 */
#include "shell/InteractiveTourController.h"
#include "core/AppDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Controller = InteractiveTourController;

namespace {

// Ids run from step0, and passOver names steps by them. Apart from the id the steps are alike, and
// a count of 0 gives an empty list.
QList<TourStep> steps(int count)
{
    QList<TourStep> list;
    for (int i = 0; i < count; ++i)
        list.append(TourStep{QStringLiteral("step%1").arg(i), {TourTargetID::SidebarHome}, {}, {}, TourPlacement::right(), 8, TourArt::Home, std::nullopt});
    return list;
}

} // namespace

class tst_InteractiveTourController : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_fileIndex = 0;
    // Each call names another file, t1.conf, then t2.conf, so a test that reopens its settings
    // must keep the returned path rather than call again.
    QString freshSettings() { return m_dir.filePath(QStringLiteral("t%1.conf").arg(++m_fileIndex)); }

private Q_SLOTS:
    void tourModelValues()
    {
        // Side and alignment both count in the comparison: these two share the side, and the End
        // pair below shares the alignment.
        QVERIFY(!(TourPlacement::top(TourAlignment::Start) == TourPlacement::top(TourAlignment::Center)));
        QVERIFY(TourPlacement::right() == TourPlacement::right());
        QVERIFY(!(TourPlacement::bottom(TourAlignment::End) == TourPlacement::top(TourAlignment::End)));
        QCOMPARE(tourTargetFromRaw(QStringLiteral("meetingsAsk")), TourTargetID::MeetingsAsk);
        // Raw names are matched by case, and a name that matches no target gives an empty
        // optional.
        QVERIFY(!tourTargetFromRaw(QStringLiteral("MeetingsAsk")).has_value());
        // Adding or removing a target means changing this number too.
        QCOMPARE(allTourTargets().size(), 13);
        TourStep a = steps(1).first();
        TourStep b = a;
        // steps() sets a padding of 8, so this one field is all that differs.
        b.padding = 9;
        QVERIFY(!(a == b));
    }

    void launchOffer_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("offered");
        QTest::newRow("fresh install") << QVariant() << false << true;
        // A stored 0 counts as not seen, just like a missing value; a stored 1 stops the offer
        // unless the launch mode forces it.
        QTest::newRow("stored 0") << QVariant(0) << false << true;
        QTest::newRow("stored 1") << QVariant(1) << false << false;
        QTest::newRow("forced every launch") << QVariant(1) << true << true;
    }

    void launchOffer()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, forced);
        QFETCH(bool, offered);
        AppDefaults defaults(freshSettings(), QStringLiteral("Test"));
        // If this 1 were read as stored, the fresh install row would get no offer.
        defaults.registerDefaults({{Controller::appTourVersionKey, 1}}); // a registered value does not count
        if (stored.isValid())
            defaults.setValue(Controller::appTourVersionKey, stored);
        Controller c(defaults, QStringLiteral("Test"), forced ? Controller::LaunchMode::ForceOnEveryLaunch : Controller::LaunchMode::Standard,
                     [](TourKind) { return steps(2); });
        c.requestAppTourAtLaunchIfNeeded();
        QCOMPARE(c.pendingStart().has_value(), offered);
    }

    // Every end counts the tour as seen, so the next launch does not offer the app tour again.
    void anEndedTourCountsAsSeen_data()
    {
        QTest::addColumn<TourKind>("kind");
        QTest::addColumn<Controller::EndReason>("reason");
        QTest::newRow("app finished") << TourKind::App << Controller::EndReason::Finished;
        QTest::newRow("app skipped") << TourKind::App << Controller::EndReason::Skipped;
        QTest::newRow("app interrupted") << TourKind::App << Controller::EndReason::Interrupted;
        QTest::newRow("meetings skipped") << TourKind::Meetings << Controller::EndReason::Skipped;
    }

    void anEndedTourCountsAsSeen()
    {
        QFETCH(TourKind, kind);
        QFETCH(Controller::EndReason, reason);
        const QString file = freshSettings();
        {
            // The block ends the first launch: the controller goes before the defaults it refers
            // to, and both are gone before the file is opened again. The sync puts the version on
            // disk for the second AppDefaults to read.
            AppDefaults defaults(file, QStringLiteral("Test"));
            Controller c(defaults, QStringLiteral("Test"), Controller::LaunchMode::Standard, [](TourKind) { return steps(3); });
            c.start(kind);
            c.end(reason);
            QVERIFY(defaults.sync());
        }
        AppDefaults nextLaunch(file, QStringLiteral("Test"));
        const QString seenKey = kind == TourKind::App ? Controller::appTourVersionKey : Controller::meetingsTourVersionKey;
        QCOMPARE(nextLaunch.storedInt(seenKey, QStringLiteral("Test")), 1);
        Controller c(nextLaunch, QStringLiteral("Test"), Controller::LaunchMode::Standard, [](TourKind) { return steps(3); });
        c.requestAppTourAtLaunchIfNeeded();
        // Only the app tour is asked for at launch. In the meetings row its key was never written,
        // so it is still offered.
        QCOMPARE(c.pendingStart().has_value(), kind != TourKind::App);
    }

    void startingAnotherTourReplaces()
    {
        AppDefaults defaults(freshSettings(), QStringLiteral("Test"));
        Controller c(defaults, QStringLiteral("Test"), Controller::LaunchMode::Standard, [](TourKind) { return steps(3); });
        QList<std::pair<TourKind, Controller::EndReason>> ends;
        // Set before the first start, so an end reported by either start would be recorded.
        c.onEnd = [&](TourKind k, Controller::EndReason r) { ends.append({k, r}); };
        c.start(TourKind::App);
        c.start(TourKind::Meetings);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends.first().first, TourKind::App);
        QCOMPARE(ends.first().second, Controller::EndReason::Replaced);
        // Being replaced counts as seen, like the other ends.
        QCOMPARE(defaults.intValue(Controller::appTourVersionKey), 1);
        QCOMPARE(c.session()->kind, TourKind::Meetings);
        // The generation goes up with each tour that really starts: App makes it 1 and Meetings 2.
        // The empty start further down leaves it at 2.
        QCOMPARE(c.session()->generation, 2);
        c.start(TourKind::App, QList<TourStep>{}); // empty: ends the running one, starts none
        QVERIFY(!c.session().has_value());
        QCOMPARE(c.generation(), 2);
        QCOMPARE(defaults.intValue(Controller::meetingsTourVersionKey), 1);
    }

    void passOver()
    {
        AppDefaults defaults(freshSettings(), QStringLiteral("Test"));
        Controller c(defaults, QStringLiteral("Test"), Controller::LaunchMode::Standard, [](TourKind) { return steps(2); });
        c.start(TourKind::App);
        // Only the current step can be passed over; naming a later one leaves both steps in place.
        c.passOver(QStringLiteral("step1")); // not the current step
        QCOMPARE(c.session()->steps.size(), 2);
        c.passOver(QStringLiteral("step0"));
        QCOMPARE(c.currentStep()->id, QStringLiteral("step1"));
        // Passing over the last step left ends the tour as Finished, not as Skipped.
        c.passOver(QStringLiteral("step1"));
        QVERIFY(!c.session().has_value());
        QCOMPARE(c.lastEndReason(), Controller::EndReason::Finished);
    }

    void endWithoutSessionDoesNothing()
    {
        AppDefaults defaults(freshSettings(), QStringLiteral("Test"));
        // No step source is needed, since this test starts no tour.
        Controller c(defaults, QStringLiteral("Test"), Controller::LaunchMode::Standard, {});
        bool called = false;
        c.onEnd = [&](TourKind, Controller::EndReason) { called = true; };
        c.end(Controller::EndReason::Skipped);
        QVERIFY(!called);
        // Nothing may be stored here, or the app tour would count as seen without having run.
        QVERIFY(!defaults.storedInt(Controller::appTourVersionKey, QStringLiteral("Test")).has_value());
    }

    void existingUserMarking()
    {
        AppDefaults defaults(freshSettings(), QStringLiteral("Test"));
        Controller::markAppTourSeenForExistingUser(true, defaults, QStringLiteral("Test"));
        QCOMPARE(defaults.storedInt(Controller::appTourVersionKey, QStringLiteral("Test")), 1);
        AppDefaults zero(freshSettings(), QStringLiteral("Test"));
        // Marking an existing user fills in only a missing value. A stored 0 stays, and by the
        // launchOffer rows it still brings the offer.
        zero.setValue(Controller::appTourVersionKey, 0);
        Controller::markAppTourSeenForExistingUser(true, zero, QStringLiteral("Test"));
        QCOMPARE(zero.storedInt(Controller::appTourVersionKey, QStringLiteral("Test")), 0);
    }
};

QTEST_GUILESS_MAIN(tst_InteractiveTourController)
#include "tst_InteractiveTourController.moc"
