#include "ui/scratchpad/views/ScratchpadControls.h"

#include <QAccessible>
#include <QTest>

using namespace qh;

// What the accessibility bus is told as a scratchpad button goes on and off. The bus bridge
// takes every StateChanged event for a QAccessibleStateChangeEvent and reads its changed
// states; a reader hears "checked".
class tst_ScratchpadButtonsReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onAndOffAreToldAsCheckedChanges()
    {
        struct Change {
            QObject *object;
            bool wellFormed;
            QAccessible::State changed;
        };
        static QList<Change> changes;
        changes.clear();
        // Events reach a handler only while accessibility is on, as a reader on the bus turns it.
        struct Listening {
            bool wasActive = QAccessible::isActive();
            QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                if (event->type() != QAccessible::StateChanged)
                    return;
                const auto *change = dynamic_cast<QAccessibleStateChangeEvent *>(event);
                changes.append({event->object(), change != nullptr, change ? change->changedStates() : QAccessible::State()});
            });
            Listening() { QAccessible::setActive(true); }
            ~Listening()
            {
                QAccessible::installUpdateHandler(previous);
                QAccessible::setActive(wasActive);
            }
        } listening;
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
};

QTEST_MAIN(tst_ScratchpadButtonsReading)
#include "tst_ScratchpadButtonsReading.moc"
