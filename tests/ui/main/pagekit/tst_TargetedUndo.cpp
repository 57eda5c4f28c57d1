#include "ui/main/pagekit/TargetedUndo.h"

#include <QTest>
#include <QUndoStack>

using namespace qh;

class tst_TargetedUndo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Steps of one target leave both sides of the stack without running; others stay.
    void removesATargetsStepsFromBothSides()
    {
        QUndoStack stack;
        QStringList log;
        const auto step = [&](const std::shared_ptr<UndoTarget> &target, const QString &name) {
            TargetedUndo::push(&stack, target, name, [&log, name] { log << "undo " + name; }, [&log, name] { log << "redo " + name; });
        };
        auto first = std::make_shared<UndoTarget>();
        auto second = std::make_shared<UndoTarget>();
        step(first, "A");
        step(second, "B");
        step(first, "C");
        QVERIFY(log.isEmpty()); // pushing records work already done
        QCOMPARE(first->liveSteps(), 2);

        stack.undo(); // C waits on the redo side
        QCOMPARE(log, QStringList{"undo C"});
        TargetedUndo::removeAll(&stack, first.get());
        QCOMPARE(stack.count(), 2); // A is buried under B: it goes when it comes to the top
        QVERIFY(!stack.canRedo());
        QCOMPARE(stack.undoText(), QStringLiteral("B"));

        stack.undo();
        QCoreApplication::processEvents(); // the sweeper runs after the stack's own change
        QCOMPARE(log, (QStringList{"undo C", "undo B"}));
        QVERIFY(!stack.canUndo());
        QCOMPARE(stack.redoText(), QStringLiteral("B"));
        QCOMPARE(stack.count(), 1);
        stack.redo();
        QCOMPARE(log.last(), QStringLiteral("redo B"));
    }

    void withoutStackNothingHappens()
    {
        auto target = std::make_shared<UndoTarget>();
        TargetedUndo::push(nullptr, target, "A", [] {}, [] {});
        TargetedUndo::removeAll(nullptr, target.get());
        QCOMPARE(target->liveSteps(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_TargetedUndo)
#include "tst_TargetedUndo.moc"
