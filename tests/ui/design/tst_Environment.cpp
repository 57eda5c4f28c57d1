/*
 * Checks how a value attached to a widget is looked up: from the widget up through its parents,
 * then in the application, then as a built-in default. It also checks who hears of a change.
 * Widget values die with the tree each test builds, but application values outlive it and are
 * reset between tests. Tests that compare event lists clear them after their setup, since setting
 * a value sends events too.
 */
#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/tokens/Environment.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace qh;

namespace {

// Counts the environment changes a widget receives.
class Probe : public QWidget {
public:
    using QWidget::QWidget;
    // One key per event in order of arrival, so a change delivered twice shows up as a longer
    // list.
    QList<QByteArray> changes;

protected:
    bool event(QEvent *e) override
    {
        // The cast is unchecked; this comparison is what makes it valid.
        if (e->type() == EnvironmentChangeEvent::eventType())
            changes.append(static_cast<EnvironmentChangeEvent *>(e)->key());
        return QWidget::event(e);
    }
};

// window ─ panel ─ row ─ icon
//        └ side
struct Tree {
    // Members initialise in this order, and each parent must exist before its children. The window
    // owns the others through Qt's parent link, so Tree needs no destructor.
    Probe window;
    Probe *panel = new Probe(&window);
    Probe *row = new Probe(panel);
    Probe *icon = new Probe(row);
    Probe *side = new Probe(&window);

    void clearChanges()
    {
        for (Probe *p : {&window, panel, row, icon, side})
            p->changes.clear();
    }
};

} // namespace

class tst_Environment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // QtTest runs cleanup after each test, even a failed one. A test that sets another key
        // application-wide has to reset it here too.
        env::resetApplicationValue(qhReduceMotion);
        env::resetApplicationValue(qhPointerCursor);
    }

    void defaultsWithoutAnyValue()
    {
        Tree t;
        QCOMPARE(env::value(t.icon, qhStaticRendering), false);
        QCOMPARE(env::value(t.icon, qhPointerCursor), true);
        QCOMPARE(env::value(t.icon, qhIconSize), 16.0);
        QCOMPARE(env::value(t.icon, qhIconStroke), 2.0);
        QCOMPARE(env::value(t.icon, qhTextShift), 0.0);
        QCOMPARE(env::value(t.icon, qhContextMenuLayer), 0);
        QCOMPARE(env::value(t.icon, qhContextMenus), nullptr);
        QCOMPARE(env::value(t.icon, qhAppearance), ViewAppearance{});
        // With no widget there are no parents to ask, and the default of 16 comes back.
        QCOMPARE(env::value(static_cast<QWidget *>(nullptr), qhIconSize), 16.0);
    }

    void nearestAncestorWins()
    {
        Tree t;
        env::set<double>(&t.window, qhIconSize, 20);
        env::set<double>(t.row, qhIconSize, 12);
        QCOMPARE(env::value(t.icon, qhIconSize), 12.0);
        QCOMPARE(env::value(t.row, qhIconSize), 12.0);
        QCOMPARE(env::value(t.panel, qhIconSize), 20.0);
        QCOMPARE(env::value(t.side, qhIconSize), 20.0);

        // Resetting removes the row's own value instead of storing the default: the icon goes from
        // 12 to the window's 20, not to 16.
        env::reset(t.row, qhIconSize);
        QCOMPARE(env::value(t.icon, qhIconSize), 20.0);
        QVERIFY(!env::setsOwn(t.row, qhIconSize.name));
    }

    void applicationValueSitsBelowWidgets()
    {
        Tree t;
        env::setApplicationValue(qhReduceMotion, true);
        QCOMPARE(env::value(t.icon, qhReduceMotion), true);
        // An explicit false counts as a value and ends the lookup at the panel; the side, outside
        // that branch, still gets true.
        env::set(t.panel, qhReduceMotion, false);
        QCOMPARE(env::value(t.icon, qhReduceMotion), false);
        QCOMPARE(env::value(t.side, qhReduceMotion), true);
    }

    void changesReachTheSubtreeThatInheritsThem()
    {
        Tree t;
        // False is also the default, yet storing it shields the row and the icon from the window's
        // later change.
        env::set(t.row, qhStaticRendering, false); // the row keeps its own value
        t.clearChanges();

        env::set(&t.window, qhStaticRendering, true);
        const QList<QByteArray> one{"qhStaticRendering"};
        QCOMPARE(t.window.changes, one);
        QCOMPARE(t.panel->changes, one);
        QCOMPARE(t.side->changes, one);
        QVERIFY(t.row->changes.isEmpty());
        QVERIFY(t.icon->changes.isEmpty());

        // Setting the value it already sees changes nothing and tells no one.
        t.clearChanges();
        env::set(t.panel, qhStaticRendering, true);
        env::set(&t.window, qhStaticRendering, true);
        QVERIFY(t.window.changes.isEmpty());
        QVERIFY(t.panel->changes.isEmpty());
    }

    void applicationChangesReachEveryWindow()
    {
        Tree a;
        Tree b;
        // True equals the default, but as the window's own value it keeps tree b out of the
        // application change.
        env::set(&b.window, qhPointerCursor, true);
        a.clearChanges();
        b.clearChanges();
        env::setApplicationValue(qhPointerCursor, false);
        QCOMPARE(a.icon->changes.size(), 1);
        QVERIFY(b.icon->changes.isEmpty());
        QCOMPARE(env::value(a.icon, qhPointerCursor), false);
        QCOMPARE(env::value(b.icon, qhPointerCursor), true);
    }

    void watcherSeesChangesAndReparenting()
    {
        Tree t;
        QWidget other;
        env::set<double>(&other, qhTextShift, 1.5);
        QList<QByteArray> seen;
        env::watch(t.icon, [&seen](const QByteArray &key) { seen.append(key); });

        env::set<double>(&t.window, qhTextShift, 0.5);
        QCOMPARE(seen, QList<QByteArray>{"qhTextShift"});
        t.row->setParent(&other);
        QCOMPARE(seen.size(), 2);
        // A move names no single key, so the watcher gets an empty one. Moving the row is enough,
        // though the icon's own parent stays the same.
        QVERIFY(seen.last().isEmpty());
        QCOMPARE(env::value(t.icon, qhTextShift), 1.5);
        t.row->setParent(nullptr);
        // Without a parent nothing else deletes the row. The icon goes with it while the list its
        // callback refers to still exists.
        delete t.row;
    }

    void objectValuesAreWeak()
    {
        QWidget root;
        QWidget child(&root);
        auto *registry = new QHContextMenuRegistry;
        env::set(&root, qhContextMenus, registry);
        QCOMPARE(env::value(&child, qhContextMenus), registry);
        delete registry;
        QCOMPARE(env::value(&child, qhContextMenus), nullptr);
    }

    void snapshotCarriesWhatAWidgetSees()
    {
        Tree t;
        env::setApplicationValue(qhReduceMotion, true);
        env::set<double>(&t.window, qhIconSize, 20);
        env::set<double>(t.row, qhIconSize, 12);
        env::set(t.panel, qhAppearance, ViewAppearance{true, true});
        const EnvironmentValues values = env::snapshot(t.icon);

        QWidget elsewhere;
        env::apply(&elsewhere, values);
        QCOMPARE(env::value(&elsewhere, qhIconSize), 12.0);
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(env::value(&elsewhere, qhAppearance), (ViewAppearance{true, true}));
        // With the application value gone, the true read next can only come from what the snapshot
        // stored on the widget.
        env::resetApplicationValue(qhReduceMotion);
        QCOMPARE(env::value(&elsewhere, qhReduceMotion), true);
        QCOMPARE(env::value(&elsewhere, qhPointerCursor), true);
    }
};

QTEST_MAIN(tst_Environment)
#include "tst_Environment.moc"
