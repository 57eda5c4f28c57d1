/*
 * Shows a scrolling screen whose column is taller than its page and checks which scroll bar
 * appears: the QScrollArea can scroll, its own vertical bar stays hidden, and a QHScrollBar inside
 * it is shown instead.
 */
#include "ui/design/controls/QHScrollBar.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/screens/ScreenBackdrop.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace qh;

// The meeting screens' scrolling column (transcript, summary, my notes) scrolls as the meeting
// page's does: under the kit's thin bar, never beside the toolkit's own.
class tst_MeetingScreenFixtures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theColumnScrollsUnderTheKitsBar()
    {
        ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()));
        const std::unique_ptr<ScreenBackdrop> page(
            scrollingScreen(clock, nullptr, QMargins(28, 24, 28, 40), [](QWidget *, QVBoxLayout *column) {
                auto *tall = new QWidget;
                // A 2000-high child in a page 400 high guarantees a scroll range; without overflow
                // the bar checks would prove nothing.
                tall->setMinimumSize(400, 2000);
                column->addWidget(tall);
            }));
        page->resize(600, 400);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *scroll = page->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The built-in bar is hidden yet still holds the range, as the maximum above 0 shows.
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto *bar = scroll->findChild<QHScrollBar *>();
        QVERIFY(bar);
        // Polls, because the bar may become visible only some time after the window is exposed.
        QTRY_VERIFY(bar->isVisible());
    }
};

QTEST_MAIN(tst_MeetingScreenFixtures)
#include "tst_MeetingScreenFixtures.moc"
