#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "scratchpad/session/ScratchpadSession.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace qh;

// What the accessibility bus is told as a scratchpad button goes on and off. The bus bridge
// takes every StateChanged event for a QAccessibleStateChangeEvent and reads its changed
// states; a reader hears "checked".
namespace {

struct Change {
    QObject *object;
    bool wellFormed;
    QAccessible::State changed;
};
QList<Change> changes;

// Events reach a handler only while accessibility is on, as a reader on the bus turns it.
struct Listening {
    bool wasActive = QAccessible::isActive();
    QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        if (event->type() != QAccessible::StateChanged)
            return;
        const auto *change = dynamic_cast<QAccessibleStateChangeEvent *>(event);
        changes.append({event->object(), change != nullptr, change ? change->changedStates() : QAccessible::State()});
    });
    Listening()
    {
        changes.clear();
        QAccessible::setActive(true);
    }
    ~Listening()
    {
        QAccessible::installUpdateHandler(previous);
        QAccessible::setActive(wasActive);
    }
};

ScratchpadBlocks text(const QString &t) { return {ScratchpadBlock::paragraph({{ScratchpadRun(t)}})}; }

} // namespace

class tst_ScratchpadButtonsReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onAndOffAreToldAsCheckedChanges()
    {
        Listening listening;
        QWidget window;
        auto *bold = new ScratchpadIconButton(QHIconName::bold, QStringLiteral("Bold"), 28, 16, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The bridge joins the bus once the application runs.
        QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }));
        bold->setOn(false); // the bar's first look: nothing changed, nothing told
        QVERIFY(changes.isEmpty());
        bold->setOn(true);
        bold->setOn(true);
        bold->setOn(false);
        QCOMPARE(changes.size(), 2);
        for (const Change &change : std::as_const(changes)) {
            QCOMPARE(change.object, bold);
            QVERIFY(change.wellFormed);
            QVERIFY(change.changed.checked);
        }
    }

    // A tab that becomes or stops being the shown one tells its selection, as a well-formed change.
    void aTabTellsItsSelectionAsAStateChange()
    {
        Listening listening;
        ManualClock clock;
        ScratchpadViewsWorld world(clock, [] { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); });
        ScratchpadSession *first = world.open(world.addNote(QStringLiteral("First"), text(QStringLiteral("x")), 1));
        world.open(world.addNote(QStringLiteral("Second"), text(QStringLiteral("y")), 2));
        QWidget window;
        auto *bar = new ScratchpadTopBar(&world.model, world.services, {}, {}, &window);
        bar->setWindowWidth(720);
        window.resize(760, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }));
        const QList<ScratchpadTab *> tabs = bar->tabStrip()->tabs();
        QCOMPARE(tabs.size(), 2);
        QVERIFY(!tabs.first()->isActive());
        changes.clear();
        world.model.activate(first->id());
        QTRY_VERIFY(tabs.first()->isActive());
        QSet<QObject *> told;
        for (const Change &change : std::as_const(changes)) {
            if (!qobject_cast<ScratchpadTab *>(change.object))
                continue;
            QVERIFY(change.wellFormed);
            QVERIFY(change.changed.selected);
            told.insert(change.object);
        }
        QCOMPARE(told, (QSet<QObject *>{tabs.first(), tabs.last()}));
    }

    // A tab's name is its note's title: a rename, here or in another window of the note, tells
    // the reader the new name (a reader keeps the names it has read until told); a change of
    // the note that leaves the title as it was tells nothing.
    void aRenamedTabTellsItsNewName()
    {
        static QList<QObject *> renamed;
        renamed.clear();
        struct NameListening {
            bool wasActive = QAccessible::isActive();
            QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                if (event->type() == QAccessible::NameChanged)
                    renamed.append(event->object());
            });
            NameListening() { QAccessible::setActive(true); }
            ~NameListening()
            {
                QAccessible::installUpdateHandler(previous);
                QAccessible::setActive(wasActive);
            }
        } listening;
        ManualClock clock;
        ScratchpadViewsWorld world(clock, [] { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); });
        ScratchpadSession *session = world.open(world.addNote(QStringLiteral("First"), text(QStringLiteral("x")), 1));
        QWidget window;
        auto *bar = new ScratchpadTopBar(&world.model, world.services, {}, {}, &window);
        bar->setWindowWidth(720);
        window.resize(760, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScratchpadTab *tab = bar->tabStrip()->tabs().value(0);
        QVERIFY(tab);
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(tab);
        QVERIFY(reading);
        renamed.clear();
        session->rename(QStringLiteral("Groceries"));
        QTRY_COMPARE(tab->title(), QStringLiteral("Groceries"));
        QCOMPARE(reading->text(QAccessible::Name), QStringLiteral("Groceries"));
        QCOMPARE(renamed.count(tab), 1);
        renamed.clear();
        session->rename(QStringLiteral("Groceries"));
        Q_EMIT session->changed();
        QVERIFY(!renamed.contains(tab));
    }

    // A rail button's title set again unchanged (the rail sets its titles at each refresh) tells
    // a reader nothing; a new one is told once.
    void aRailButtonTellsOnlyANewTitle_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("told");
        QTest::newRow("same title") << QStringLiteral("Notes") << 0;
        QTest::newRow("new title") << QStringLiteral("All Notes") << 1;
    }
    void aRailButtonTellsOnlyANewTitle()
    {
        QFETCH(QString, next);
        QFETCH(int, told);
        static QList<QObject *> renamed;
        renamed.clear();
        struct NameListening {
            bool wasActive = QAccessible::isActive();
            QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                if (event->type() == QAccessible::NameChanged)
                    renamed.append(event->object());
            });
            NameListening() { QAccessible::setActive(true); }
            ~NameListening()
            {
                QAccessible::installUpdateHandler(previous);
                QAccessible::setActive(wasActive);
            }
        } listening;
        QWidget window;
        auto *button = new ScratchpadRailButton(QHIconName::calendar, QStringLiteral("Notes"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        renamed.clear();
        button->setTitle(next);
        QCOMPARE(renamed.count(button), told);
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), next);
    }

    // A tab is one element to a reader: its close button is one of its actions, not a button met
    // again inside it; while it is renamed, the rename field is inside it, to type in.
    void aTabIsOneElementWithItsActions()
    {
        ManualClock clock;
        ScratchpadViewsWorld world(clock, [] { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); });
        world.open(world.addNote(QStringLiteral("First"), text(QStringLiteral("x")), 1));
        QWidget window;
        auto *bar = new ScratchpadTopBar(&world.model, world.services, {}, {}, &window);
        bar->setWindowWidth(720);
        window.resize(760, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScratchpadTab *tab = bar->tabStrip()->tabs().value(0);
        QVERIFY(tab && tab->isActive());
        QTRY_VERIFY(tab->closeButton()->isVisible());
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(tab);
        QVERIFY(reading);
        QCOMPARE(reading->childCount(), 0);
        QVERIFY(reading->actionInterface()->actionNames().contains(QStringLiteral("Close tab")));
        world.model.setRenamingID(tab->session()->id());
        QTRY_VERIFY(tab->renameField());
        QCOMPARE(reading->childCount(), 1);
        QCOMPARE(reading->child(0)->object(), tab->renameField());
    }
};

QTEST_MAIN(tst_ScratchpadButtonsReading)
#include "tst_ScratchpadButtonsReading.moc"
