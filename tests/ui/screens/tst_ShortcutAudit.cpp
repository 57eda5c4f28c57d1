// The shortcut audit against Qt itself: for each pair of shortcuts on one key and each focus,
// the audit counts the shortcuts that apply as Qt's shortcut map does (pressing the key runs
// the one, or neither of two), and its walk reports a planted pair, a key under a card and a
// tooltip's key that reaches nothing.
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/screens/ShortcutAudit.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace qh;

namespace {

// Where a shortcut is attached. The value action sits on the same widget as window, but add()
// builds a QAction for it instead of a QShortcut.
enum class Owner { window, inner, outside, hidden, otherWindow, action };
enum class Focus { inner, field, outside, none };

const QKeySequence key(Qt::CTRL | Qt::Key_J);

// A window holding an inner panel (with a text field), a sibling outside it and a hidden
// widget, and a second window beside it.
struct Fixture {
    // The window owns inner, field, outside and hidden once the constructor has put them in its
    // layouts, so the raw pointers below need no delete. The signal handlers of add() capture
    // this, so a Fixture must stay where it was built.
    QWidget window;
    QWidget *inner = new QWidget;
    QLineEdit *field = new QLineEdit;
    QPushButton *outside = new QPushButton(QStringLiteral("Outside"));
    QWidget *hidden = new QWidget;
    QWidget other;
    // Non-owning, in the order of the add() calls: tests disable the first or delete the last by
    // that order. The parent widget deletes whatever remains.
    QList<QObject *> shortcuts;
    // Counts runs of shortcuts and actions together, so it tells how many ran and not which.
    int ran = 0;
    // Counts QShortcut's ambiguity signal alone; QAction has no such signal, so an action's share
    // in a clash shows up just through its partner.
    int ambiguous = 0;

    Fixture()
    {
        auto *column = new QVBoxLayout(&window);
        // A plain QWidget takes no focus by Tab or click; with this the panel is a focus stop of
        // its own, apart from the field inside it.
        inner->setFocusPolicy(Qt::StrongFocus);
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->addWidget(field);
        column->addWidget(inner);
        column->addWidget(outside);
        column->addWidget(hidden);
        // An explicit hide() survives the parent's show(), so this widget stays hidden when the
        // window appears.
        hidden->hide();
        other.move(600, 0);
        other.show();
        window.show();
        // The second window was shown first, and activation is asked for here, so that the tests
        // press keys in this window and the other stays in the background.
        window.activateWindow();
    }

    QWidget *ownerWidget(Owner owner)
    {
        switch (owner) {
        case Owner::window:
        case Owner::action: return &window;
        case Owner::inner: return inner;
        case Owner::outside: return outside;
        case Owner::hidden: return hidden;
        case Owner::otherWindow: return &other;
        }
        return nullptr;
    }

    // Attaches one shortcut on the sequence to the owner's widget and wires it to the counters.
    // The context decides from which focus it applies.
    void add(Owner owner, Qt::ShortcutContext context, const QKeySequence &sequence = key)
    {
        QWidget *widget = ownerWidget(owner);
        if (owner == Owner::action) {
            auto *action = new QAction(QStringLiteral("Act"), widget);
            action->setShortcut(sequence);
            action->setShortcutContext(context);
            // Having the widget as parent is not enough: an action's shortcut works once the
            // action is added to a widget.
            widget->addAction(action);
            QObject::connect(action, &QAction::triggered, &window, [this] { ++ran; });
            shortcuts.append(action);
            return;
        }
        // The two null members leave the shortcut without a slot, so the connections below are
        // what counts its signals.
        auto *shortcut = new QShortcut(sequence, widget, nullptr, nullptr, context);
        QObject::connect(shortcut, &QShortcut::activated, &window, [this] { ++ran; });
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, &window, [this] { ++ambiguous; });
        shortcuts.append(shortcut);
    }

    // Moves the focus and returns whether that took hold. Call it after the shortcuts are added
    // and before press(), which aims at the focus widget.
    bool focusOn(Focus focus)
    {
        // QApplication::focusWidget() stays null while no window of the program is active, so
        // without this wait the check at the end would judge too early.
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        switch (focus) {
        case Focus::inner: inner->setFocus(); break;
        case Focus::field: field->setFocus(); break;
        case Focus::outside: outside->setFocus(); break;
        case Focus::none:
            if (QWidget *f = QApplication::focusWidget())
                f->clearFocus();
            break;
        }
        return focus == Focus::none ? QApplication::focusWidget() == nullptr : QApplication::focusWidget() != nullptr;
    }

    void press(const QKeySequence &sequence = key)
    {
        // With no focus the key goes to the window itself, as a real key press would.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        // Sends the first chord of the sequence, so a sequence of several chords would not be
        // completed.
        QTest::keyClick(target, sequence[0].key(), sequence[0].keyboardModifiers());
    }
};

} // namespace

// Every test builds its own Fixture, whose end removes its shortcuts. That matters because
// applying() is given a key and no window: a shortcut left over from an earlier test could enter
// the count.
class tst_ShortcutAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Contexts travel as int and are cast back in the test. The last column is how many of the two
    // shortcuts should apply from that focus.
    void countsAsQtMatches_data()
    {
        QTest::addColumn<Owner>("firstOwner");
        QTest::addColumn<int>("firstContext");
        QTest::addColumn<Owner>("secondOwner");
        QTest::addColumn<int>("secondContext");
        QTest::addColumn<Focus>("focus");
        QTest::addColumn<int>("applying");
        const int window = Qt::WindowShortcut, children = Qt::WidgetWithChildrenShortcut, widget = Qt::WidgetShortcut,
                  application = Qt::ApplicationShortcut;
        QTest::newRow("two window shortcuts of one window") << Owner::window << window << Owner::inner << window << Focus::inner << 2;
        // The same pair from three focuses: the panel's shortcut applies with the focus in its
        // field, so 2, but not with the focus beside it or nowhere, so 1.
        QTest::newRow("a panel's with the focus inside it") << Owner::inner << children << Owner::window << window << Focus::field << 2;
        QTest::newRow("a panel's with the focus beside it") << Owner::inner << children << Owner::window << window << Focus::outside << 1;
        QTest::newRow("a panel's with no focus") << Owner::inner << children << Owner::window << window << Focus::none << 1;
        // WidgetShortcut wants the focus on the owner itself: 2 with inner focused, 1 once the
        // focus is in its child field.
        QTest::newRow("a widget's with its focus") << Owner::inner << widget << Owner::window << window << Focus::inner << 2;
        QTest::newRow("a widget's with the focus in its child") << Owner::inner << widget << Owner::window << window << Focus::field << 1;
        QTest::newRow("a hidden widget's") << Owner::hidden << window << Owner::window << window << Focus::inner << 1;
        // A window shortcut of the inactive window does not count, while the next row's
        // application shortcut reaches across windows and makes 2.
        QTest::newRow("another window's window shortcut") << Owner::otherWindow << window << Owner::window << window << Focus::inner << 1;
        QTest::newRow("another window's application shortcut") << Owner::otherWindow << application << Owner::window << window << Focus::inner << 2;
        QTest::newRow("an action beside a shortcut") << Owner::action << window << Owner::outside << window << Focus::outside << 2;
        QTest::newRow("another window's shortcuts only") << Owner::otherWindow << window << Owner::otherWindow << children << Focus::inner << 0;
    }

    void countsAsQtMatches()
    {
        QFETCH(Owner, firstOwner);
        QFETCH(int, firstContext);
        QFETCH(Owner, secondOwner);
        QFETCH(int, secondContext);
        QFETCH(Focus, focus);
        QFETCH(int, applying);
        Fixture f;
        f.add(firstOwner, Qt::ShortcutContext(firstContext));
        f.add(secondOwner, Qt::ShortcutContext(secondContext));
        QVERIFY(f.focusOn(focus));
        QCOMPARE(shortcut_audit::applying(key).size(), applying);
        // One applying shortcut is no problem, and neither is none; a clash begins at two.
        QCOMPARE(shortcut_audit::problemsHere(&f.window).isEmpty(), applying < 2);

        // What Qt does with the key: the one runs; of two, neither.
        f.press();
        // For two matches Qt emits activatedAmbiguously in place of activated, so the run count is
        // 0 both for no match and for two.
        QCOMPARE(f.ran, applying == 1 ? 1 : 0);
        // Tells the two causes of a zero run count apart: with nothing applying, there must be no
        // ambiguity signal either.
        if (applying == 0)
            QCOMPARE(f.ambiguous, 0);
    }

    // A disabled shortcut is not weighed; a text field that takes the key itself shares it with
    // no shortcut.
    void leavesOutWhatQtLeavesOut()
    {
        Fixture f;
        f.add(Owner::window, Qt::WindowShortcut);
        f.add(Owner::inner, Qt::WindowShortcut);
        // Both are window shortcuts and would clash; with the first disabled, the count falls from
        // 2 to 1 and the key runs the other.
        qobject_cast<QShortcut *>(f.shortcuts.first())->setEnabled(false);
        QVERIFY(f.focusOn(Focus::outside));
        QCOMPARE(shortcut_audit::applying(key).size(), 1);
        f.press();
        QCOMPARE(f.ran, 1);

        // Ctrl+A is select-all in a QLineEdit, which claims the key before the shortcut map gets
        // it.
        const QKeySequence selectAll(Qt::CTRL | Qt::Key_A);
        f.add(Owner::window, Qt::WindowShortcut, selectAll);
        f.add(Owner::outside, Qt::WindowShortcut, selectAll);
        QVERIFY(f.focusOn(Focus::field));
        // applying() still counts 2 in the field. It is focusTakes() that keeps the pair from
        // being reported there, and the same pair is a problem again once the button has the
        // focus.
        QCOMPARE(shortcut_audit::applying(selectAll).size(), 2);
        QVERIFY(shortcut_audit::focusTakes(selectAll));
        QVERIFY(shortcut_audit::problemsHere(&f.window).isEmpty());
        QVERIFY(f.focusOn(Focus::outside));
        QVERIFY(!shortcut_audit::focusTakes(selectAll));
        QVERIFY(!shortcut_audit::problemsHere(&f.window).isEmpty());
    }

    // The planted fault: two shortcuts on Ctrl+J in one window fail the walk, named; one passes.
    void theWalkReportsTwoShortcutsOnOneKey()
    {
        Fixture f;
        f.add(Owner::inner, Qt::WindowShortcut);
        f.add(Owner::outside, Qt::WindowShortcut);
        const QStringList problems = shortcut_audit::walk(&f.window);
        QVERIFY(!problems.isEmpty());
        QVERIFY2(problems.first().contains(QStringLiteral("Ctrl+J matches 2 shortcuts")), qPrintable(problems.join('\n')));
        // Seen from every focus, told once.
        QCOMPARE(problems.size(), 1);

        // takeLast() drops the pointer from the list before the delete, so no dangling entry stays
        // behind.
        delete f.shortcuts.takeLast();
        QVERIFY2(shortcut_audit::walk(&f.window).isEmpty(), qPrintable(shortcut_audit::walk(&f.window).join('\n')));
    }

    // Only from the focus where both apply: a panel's shortcut and the window's clash inside the panel.
    void theWalkFindsAClashOnlyOneFocusSees()
    {
        Fixture f;
        f.add(Owner::inner, Qt::WidgetWithChildrenShortcut);
        f.add(Owner::outside, Qt::WindowShortcut);
        const QStringList problems = shortcut_audit::walk(&f.window);
        // The clash exists with the focus on inner and on its field alike, yet it makes a single
        // line.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(QStringLiteral("Ctrl+J matches 2 shortcuts")), qPrintable(problems.first()));
        // Beside the panel only the window's applies.
        QVERIFY(f.focusOn(Focus::outside));
        QVERIFY(shortcut_audit::problemsHere(&f.window).isEmpty());
    }

    // A raw shortcut of a view under a card still acts and is reported; the kit's stays off.
    void theWalkReportsAKeyUnderACard()
    {
        Fixture f;
        auto *layer = new QWidget(&f.window);
        layer->setGeometry(f.window.rect());
        // A child made after its window was shown stays hidden until it is shown itself.
        layer->show();
        // The default context is WindowShortcut, so the covering layer does not stop this one from
        // applying.
        auto *raw = new QShortcut(key, f.inner);
        keycover::setCovering(layer, true);
        QStringList problems = shortcut_audit::walk(&f.window);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(QStringLiteral("acts under a card")), qPrintable(problems.first()));

        // Goes first, so that the kit's shortcut is judged alone on the key.
        delete raw;
        new QHShortcut(key, f.inner);
        problems = shortcut_audit::walk(&f.window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void theWalkChecksTheKeysTooltipsName()
    {
        Fixture f;
        TooltipModifier::attach(f.outside, {QStringLiteral("Do it (Ctrl+J)"), std::nullopt});
        QCOMPARE(shortcut_audit::keysNamedInTooltips(&f.window), QList<QKeySequence>{key});
        // Turns on the check that a key named in a tooltip reaches a shortcut; the default options
        // used further down leave that check out.
        const shortcut_audit::Options whole{true};
        QStringList problems = shortcut_audit::walk(&f.window, whole);
        QVERIFY(!problems.isEmpty());
        QVERIFY2(problems.first().contains(QStringLiteral("Ctrl+J, which a tooltip names, reaches no shortcut")), qPrintable(problems.first()));
        // A fragment of a page is not held to it.
        QVERIFY(shortcut_audit::walk(&f.window).isEmpty());
        // Gives the key named in the tooltip a shortcut to reach, which settles the problem.
        f.add(Owner::outside, Qt::WindowShortcut);
        problems = shortcut_audit::walk(&f.window, whole);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

// Creates a QApplication, which the windows, the focus and the shortcut map need.
QTEST_MAIN(tst_ShortcutAudit)
#include "tst_ShortcutAudit.moc"
