/*
 * Looks up each of two registered screens by name, builds it in an activated window, and compares
 * the open flag of the ask bar found inside with the value in the data row.
 */
#include "ui/meetings/questions/AskAnythingBar.h"
#include "ui/meetings/questions/QuestionsScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QTest>

#include <memory>

using namespace qh;

// The catalogue's ask bars are drawn in the state their names give, once their window is active
// as the renderer's is.
class tst_QuestionsScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void askBarsAreDrawnAsNamed_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("open");
        QTest::newRow("closed") << "meetings-ask-bar-closed" << false;
        QTest::newRow("open") << "meetings-ask-bar-open" << true;
    }
    void askBarsAreDrawnAsNamed()
    {
        QFETCH(QString, screen);
        QFETCH(bool, open);
        ScreenCatalogue catalogue;
        registerQuestionsScreens(catalogue);
        const Screen *found = catalogue.find(screen);
        QVERIFY(found);
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        // Declared after the clock and the context, so the widgets built from that context are
        // destroyed before either of them.
        const std::unique_ptr<QWidget> top(found->build(context));
        top->resize(found->size);
        top->show();
        top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top.get()));
        // Activation may leave events queued; they are handled here, before the bar's look is
        // read.
        QCoreApplication::processEvents();
        auto *bar = top->findChild<AskAnythingBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->look().open, open);
    }
};

QTEST_MAIN(tst_QuestionsScreens)
#include "tst_QuestionsScreens.moc"
