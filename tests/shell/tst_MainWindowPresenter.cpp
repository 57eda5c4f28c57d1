/*
 * Drives MainWindowPresenter against a scripted application and window, so the order of its calls
 * can be checked without a window manager. The presenter gets lambdas that read and write one
 * World; a test arranges the World's flags, calls show() and checks the log, the policy or how
 * often the opener ran. Work the presenter defers lands in World::turns and runs only through
 * runTurn(), which separates what happens at once from what happens a turn later.
 */
#include "shell/MainWindowPresenter.h"

#include <QApplication>
#include <QTest>

using namespace qh;

namespace {

// A scripted application and window: every call is logged, next turns run when told.
struct World {
    ActivationPolicy policy = ActivationPolicy::Accessory;
    bool active = true;
    // When set, activate is still logged but leaves active false, even though active starts out
    // true.
    bool declineActivation = false;
    bool visible = false;
    bool minimized = false;
    bool key = false;
    QStringList log;
    QList<std::function<void()>> turns;

    MainWindowPresenter::System system()
    {
        // Filled by position, so the order must match System. The lambdas capture this: the World
        // has to outlive the presenter and must not move.
        return {[this] { return policy; },
                [this](ActivationPolicy p) { policy = p; log << QStringLiteral("policy"); },
                [this] { log << QStringLiteral("activate"); active = !declineActivation; },
                [this] { return active; },
                [this](std::function<void()> op) { turns.append(std::move(op)); },
                {}};
    }
    MainWindowPresenter::WindowOps window()
    {
        // "front" makes the window visible and key, while "frontRegardless" changes no state and
        // shows up only in the log.
        return {[this](QWidget *) { return visible; },
                [this](QWidget *) { return minimized; },
                [this](QWidget *) { return key; },
                [this](QWidget *) { minimized = false; log << QStringLiteral("deminiaturize"); },
                [this](QWidget *) { visible = true; key = true; log << QStringLiteral("front"); },
                [this](QWidget *) { log << QStringLiteral("frontRegardless"); }};
    }
    void runTurn()
    {
        // Taken off the list before it runs, so work it queues itself waits for another runTurn().
        // The list must not be empty.
        auto op = turns.takeFirst();
        op();
    }
};

} // namespace

class tst_MainWindowPresenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accessoryWithoutWindowUsesOpenerNextTurn()
    {
        World w;
        MainWindowPresenter presenter(w.system(), w.window());
        int opened = 0;
        presenter.installOpener([&] { ++opened; });
        presenter.show();
        QCOMPARE(w.policy, ActivationPolicy::Regular);
        QCOMPARE(opened, 0);
        w.runTurn();
        QCOMPARE(opened, 1);
        QCOMPARE(w.turns.size(), 1); // the activation check
    }

    void minimizedWindowComesBackAtOnce()
    {
        World w;
        w.policy = ActivationPolicy::Regular;
        w.minimized = true;
        QWidget window;
        MainWindowPresenter presenter(w.system(), w.window());
        presenter.setMainWindow(&window);
        presenter.show();
        // The policy is Regular from the start, so no "policy" entry comes first. Comparing the
        // whole list fixes the order too.
        QCOMPARE(w.log, (QStringList{"activate", "deminiaturize", "front"}));
    }

    void hiddenWindowPrefersOpener()
    {
        World w;
        w.policy = ActivationPolicy::Regular;
        QWidget window;
        MainWindowPresenter presenter(w.system(), w.window());
        presenter.setMainWindow(&window);
        int opened = 0;
        presenter.installOpener([&] { ++opened; });
        presenter.show();
        QCOMPARE(opened, 1);
        QVERIFY(!w.log.contains(QStringLiteral("front")));
    }

    void nothingToShowIsLogged()
    {
        World w;
        w.policy = ActivationPolicy::Regular;
        MainWindowPresenter presenter(w.system(), w.window());
        // Must be registered before show(); the test fails if this exact message never comes.
        QTest::ignoreMessage(QtCriticalMsg, "Main window: no window and no way to open one");
        presenter.show();
    }

    void declinedActivationAsksAgain()
    {
        World w;
        w.policy = ActivationPolicy::Regular;
        w.declineActivation = true;
        w.visible = true;
        QWidget window;
        MainWindowPresenter presenter(w.system(), w.window());
        presenter.setMainWindow(&window);
        presenter.show();
        // "front" made the window key during show(). Taking that back and clearing the log leaves
        // only what the deferred check does.
        w.key = false;
        w.log.clear();
        w.runTurn();
        QCOMPARE(w.log, (QStringList{"activate", "front", "frontRegardless"}));
    }
};

QTEST_MAIN(tst_MainWindowPresenter)
#include "tst_MainWindowPresenter.moc"
