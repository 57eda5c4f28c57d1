/*
 * Checks when a control opens and closes as focus and the pointer come and go. Bar shows a small
 * window with the control and an empty spot for the pointer. The table test puts a fresh expansion
 * into a given state, applies one event and reads the result, handing focus over by direct calls.
 * The other test follows one expansion through real clicks and focus changes. Pointer moves arrive
 * through the event loop, so the checks after them wait.
 */
#include "ui/design/controls/QHFocusExpansion.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

enum class Event { focusOn, focusOff, pointerEnter, pointerLeave };

// An ask bar (a field in a box) beside empty space for the pointer to rest on.
struct Bar {
    QWidget root;
    QWidget *control = new QWidget;
    QLineEdit *field = new QLineEdit(control);
    QHFocusExpansion *expansion = nullptr;
    Bar()
    {
        control->setFixedSize(200, 40);
        // No layout manages the field, so this leaves a strip 8 pixels high above it:
        // pointer(true) aims at y = 4, over the control but not over the field.
        field->setGeometry(10, 8, 180, 24);
        auto *row = new QHBoxLayout(&root);
        row->addWidget(control);
        row->addStretch();
        root.resize(400, 80);
        root.show();
        root.activateWindow();
    }
    // Parks the pointer in the empty part of the window, so that the next Bar does not begin with
    // it over the control.
    ~Bar() { QTest::mouseMove(&root, QPoint(390, 70)); }
    void pointer(bool inside)
    {
        if (inside)
            QTest::mouseMove(control, QPoint(100, 4));
        else
            QTest::mouseMove(&root, QPoint(390, 70));
    }
};

} // namespace

Q_DECLARE_METATYPE(Event)

class tst_QHFocusExpansion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first three columns are the state before the event. Together the rows fix the rule:
    // gaining focus opens; losing it closes only with the pointer outside; leaving closes only
    // without focus; entering opens only with focus.
    void stateTable_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("pointerInside");
        QTest::addColumn<Event>("event");
        QTest::addColumn<bool>("result");
        QTest::newRow("collapsed: focus expands") << false << false << false << Event::focusOn << true;
        QTest::newRow("collapsed, unfocused: pointer enters") << false << false << false << Event::pointerEnter << false;
        QTest::newRow("collapsed, unfocused: pointer leaves") << false << false << true << Event::pointerLeave << false;
        QTest::newRow("collapsed, shown focused: pointer enters") << false << true << false << Event::pointerEnter << true;
        QTest::newRow("collapsed, shown focused: pointer leaves") << false << true << true << Event::pointerLeave << true;
        QTest::newRow("expanded: focus leaves, pointer inside") << true << true << true << Event::focusOff << true;
        QTest::newRow("expanded: focus leaves, pointer outside") << true << true << false << Event::focusOff << false;
        QTest::newRow("expanded, unfocused: pointer leaves") << true << false << true << Event::pointerLeave << false;
        QTest::newRow("expanded, focused: pointer leaves") << true << true << true << Event::pointerLeave << true;
    }
    void stateTable()
    {
        QFETCH(bool, expanded);
        QFETCH(bool, focused);
        QFETCH(bool, pointerInside);
        QFETCH(Event, event);
        QFETCH(bool, result);
        Bar bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        bar.pointer(pointerInside);
        bar.expansion = new QHFocusExpansion(bar.control, focused, expanded);
        if (pointerInside) {
            // The tracker starts with the pointer outside; bring it in without a sync.
            bar.pointer(false);
            bar.expansion->setExpanded(expanded);
            bar.pointer(true);
            QTRY_VERIFY(bar.expansion->pointerInside());
            // Entering can itself change the state: with focused true and expanded false it opens
            // the control. This second call sets it back to false, so the leave event starts from
            // the state its row names.
            bar.expansion->setExpanded(expanded);
        }
        QCOMPARE(bar.expansion->isExpanded(), expanded);
        switch (event) {
        case Event::focusOn:
            bar.expansion->setFocused(true);
            break;
        case Event::focusOff:
            bar.expansion->setFocused(false);
            break;
        case Event::pointerEnter:
            bar.pointer(true);
            QTRY_VERIFY(bar.expansion->pointerInside());
            break;
        case Event::pointerLeave:
            bar.pointer(false);
            QTRY_VERIFY(!bar.expansion->pointerInside());
            break;
        }
        QCOMPARE(bar.expansion->isExpanded(), result);
    }

    void clickingInStaysOpenUntilThePointerLeaves()
    {
        Bar bar;
        // Real focus changes need an active window; the table test only needs an exposed one.
        QVERIFY(QTest::qWaitForWindowActive(&bar.root));
        // Activation put the caret in the only field; start without it.
        bar.field->clearFocus();
        auto *expansion = new QHFocusExpansion(bar.control, false, false);
        // With expansion as the context object the connection ends when it is destroyed, though
        // qApp lives on.
        QObject::connect(qApp, &QApplication::focusChanged, expansion,
                         [&bar, expansion] { expansion->setFocused(bar.field->hasFocus()); });
        QSignalSpy changed(expansion, &QHFocusExpansion::expandedChanged);
        bar.pointer(true);
        QTRY_VERIFY(expansion->pointerInside());
        QVERIFY(!expansion->isExpanded());
        QTest::mouseClick(bar.field, Qt::LeftButton);
        QTRY_VERIFY(expansion->isExpanded());
        bar.field->clearFocus();
        // No wait is needed: clearFocus() emits focusChanged before it returns, and the lambda
        // runs directly.
        QVERIFY(!expansion->isFocused());
        QVERIFY(expansion->isExpanded());
        bar.pointer(false);
        QTRY_VERIFY(!expansion->isExpanded());
        // One change for the click and one for the pointer leaving; the loss of focus in between
        // added none.
        QCOMPARE(changed.count(), 2);

        // The caller expands it without focus: it holds until the pointer next moves in or out.
        expansion->setExpanded(true);
        QTest::qWait(0);
        QVERIFY(expansion->isExpanded());
        bar.pointer(true);
        QTRY_VERIFY(expansion->pointerInside());
        QVERIFY(expansion->isExpanded());
        bar.pointer(false);
        QTRY_VERIFY(!expansion->isExpanded());
    }
};

QTEST_MAIN(tst_QHFocusExpansion)
#include "tst_QHFocusExpansion.moc"
