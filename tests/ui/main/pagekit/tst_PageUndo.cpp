#include "ui/main/pagekit/PageUndo.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/ToastCenter.h"

#include <QAction>
#include <QTest>
#include <QUndoStack>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// A window's content with its toast host and the window's Undo command.
struct Window {
    ManualClock clock;
    ToastCenter toasts{clock};
    QUndoStack stack;
    QWidget content;
    ToastHost *host;
    WindowUndoAction *undo;

    Window()
    {
        content.resize(800, 600);
        env::set(&content, qhStaticRendering, true);
        host = new ToastHost(&toasts, &content, clock);
        undo = new WindowUndoAction(&content, &stack, &toasts);
        content.show();
    }
    void showToastFor(const std::shared_ptr<PageUndoStep> &step)
    {
        ToastCenter::Toast toast;
        toast.message = QStringLiteral("Deleted.");
        toast.undo = ToastCenter::UndoAction{QStringLiteral("Undo"), [step] { step->undo(); }, true};
        toasts.show(toast, 5s);
    }
    void pressCtrlZ() { QTest::keyClick(content.windowHandle(), Qt::Key_Z, Qt::ControlModifier); }
};

} // namespace

class tst_PageUndo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theToastUndoesItsOwnStepWhenItIsOnTop()
    {
        QUndoStack stack;
        QStringList log;
        auto step = PageUndoStep::push(&stack, QStringLiteral("Delete Words"), [&] { log << "words"; });
        QCOMPARE(stack.undoText(), QStringLiteral("Delete Words"));
        step->undo();
        step->undo();
        QCOMPARE(log, QStringList{"words"});
        // Undone through the stack, and gone from it: no redo.
        QVERIFY(!stack.canUndo());
        QVERIFY(!stack.canRedo());
    }

    // The fault this mends: a toast's Undo used to undo whatever was on top of the stack.
    void aLaterStepIsNeverUndoneInTheToastsPlace()
    {
        QUndoStack stack;
        QStringList log;
        auto words = PageUndoStep::push(&stack, QStringLiteral("Delete Words"), [&] { log << "words"; });
        auto rule = PageUndoStep::push(&stack, QStringLiteral("Delete Replacement"), [&] { log << "replacement"; });
        words->undo();
        QCOMPARE(log, QStringList{"words"});
        QVERIFY(rule->isOnTop());
        QVERIFY(!words->isOnStack());
        // The window's Undo then undoes the later step, and the spent one never costs a press.
        stack.undo();
        QCOMPARE(log, (QStringList{"words", "replacement"}));
        QTRY_VERIFY(!stack.canUndo());
        QCOMPARE(stack.count(), 0);
        // Undoing through the stack first makes the toast's Undo do nothing.
        auto again = PageUndoStep::push(&stack, QStringLiteral("Import Words"), [&] { log << "import"; });
        stack.undo();
        again->undo();
        QCOMPARE(log.count("import"), 1);
    }

    void withoutAStackTheToastRestoresDirectly()
    {
        int restored = 0;
        auto step = PageUndoStep::push(nullptr, QStringLiteral("Delete Transcript"), [&] { ++restored; });
        step->undo();
        step->undo();
        QCOMPARE(restored, 1);
    }

    // Two enabled Ctrl+Z shortcuts in one window are ambiguous and neither runs.
    void ctrlZReachesTheToastWhileItShowsAndTheStackOtherwise()
    {
        Window w;
        w.content.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        QStringList log;
        auto first = PageUndoStep::push(&w.stack, QStringLiteral("Delete Words"), [&] { log << "first"; });
        auto second = PageUndoStep::push(&w.stack, QStringLiteral("Delete Words"), [&] { log << "second"; });
        w.showToastFor(first);
        QCOMPARE(w.undo->action()->text(), QStringLiteral("Undo Delete Words"));
        w.pressCtrlZ();
        QCOMPARE(log, QStringList{"first"});
        QVERIFY(!w.toasts.current());
        // No toast now: the window's command undoes the top step.
        w.pressCtrlZ();
        QCOMPARE(log, (QStringList{"first", "second"}));
        QTRY_VERIFY(!w.undo->action()->isEnabled());
    }
};

QTEST_MAIN(tst_PageUndo)
#include "tst_PageUndo.moc"
