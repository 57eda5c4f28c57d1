#include "AskFixture.h"
#include "../people/FakePasteboard.h"

#include "core/Clock.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/page/ChatDrawer.h"

#include <QAccessible>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

// The chat drawer: its height under a drag and a changing window, its empty chat and its
// header's buttons, over a real question session.
class tst_ChatDrawer : public QObject {
    Q_OBJECT
    FakePasteboard m_clipboard;

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void dragHeight_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("maxHeight");
        QTest::addColumn<double>("height");
        QTest::newRow("100 up grows") << 320.0 << -100.0 << 1000.0 << 420.0;
        QTest::newRow("400 down stops at the shortest") << 320.0 << 400.0 << 1000.0 << 160.0;
        QTest::newRow("past the tallest stops there") << 320.0 << -500.0 << 600.0 << 600.0;
        QTest::newRow("a very short window still allows 160") << 320.0 << -300.0 << 100.0 << 160.0;
        QTest::newRow("a very short window, dragged down") << 320.0 << 50.0 << 100.0 << 160.0;
    }
    void dragHeight()
    {
        QFETCH(double, start);
        QFETCH(double, translation);
        QFETCH(double, maxHeight);
        QFETCH(double, height);
        QCOMPARE(ChatDrawer::draggedHeight(start, translation, maxHeight), height);
    }

    void dragMeasuresFromWhereItBegan()
    {
        AskFixture ask;
        ChatDrawer drawer(ask.session(QUuid::createUuid()), m_clipboard);
        drawer.setMaxHeight(1000);
        QSignalSpy heights(&drawer, &ChatDrawer::heightChanged);
        drawer.dragBy(-50);
        drawer.dragBy(-100);
        QCOMPARE(drawer.height(), 420.0);
        QCOMPARE(heights.size(), 2);
        drawer.endDrag();
        // The next drag starts from where the last one left the drawer.
        drawer.dragBy(-10);
        QCOMPARE(drawer.height(), 430.0);
    }

    void shrinkingWindowShortensWithoutForgetting()
    {
        AskFixture ask;
        ChatDrawer drawer(ask.session(QUuid::createUuid()), m_clipboard);
        drawer.setHeight(500);
        drawer.setMaxHeight(300);
        QCOMPARE(drawer.conversationHeight(), 300);
        QCOMPARE(drawer.height(), 500.0);
        drawer.setMaxHeight(100);
        QCOMPARE(drawer.conversationHeight(), 160);
        drawer.setMaxHeight(800);
        QCOMPARE(drawer.conversationHeight(), 500);
    }

    void handleStaysStrongForTheWholeDrag()
    {
        AskFixture ask;
        ChatDrawer drawer(ask.session(QUuid::createUuid()), m_clipboard);
        drawer.resize(600, 400);
        drawer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drawer));
        ChatDrawerHandle *handle = drawer.handle();
        handle->setHovered(false);
        QVERIFY(!handle->isStrong());
        handle->setHovered(true);
        QVERIFY(handle->isStrong());
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        handle->setHovered(false); // the pointer left the strip mid-drag
        QVERIFY(handle->isStrong());
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, -200));
        QVERIFY(!handle->isStrong());
    }

    // The handle darkens with the hover motion rather than at once, and a drag shows the strong
    // colour at once whatever the hover is doing.
    void handleColourFollowsTheHoverMotion()
    {
        AskFixture ask;
        ManualClock clock;
        ChatDrawer drawer(ask.session(QUuid::createUuid()), m_clipboard, {}, {}, nullptr, clock);
        ChatDrawerHandle *handle = drawer.handle();
        const QColor rest = QHColor::neutral300.resolve(QHAppearance::light);
        const QColor strong = QHColor::neutral500.resolve(QHAppearance::light);
        const auto tick = [&] {
            for (QHAnimator *animator : handle->findChildren<QHAnimator *>())
                animator->tick();
        };
        QCOMPARE(handle->capsuleColor(QHAppearance::light), rest);
        handle->setHovered(true);
        clock.advance(50ms);
        tick();
        const QColor midway = handle->capsuleColor(QHAppearance::light);
        QVERIFY2(midway != rest && midway != strong, qPrintable(midway.name()));
        clock.advance(1s);
        tick();
        QCOMPARE(handle->capsuleColor(QHAppearance::light), strong);
        handle->setHovered(false);
        clock.advance(1s);
        tick();
        QCOMPARE(handle->capsuleColor(QHAppearance::light), rest);
        // A press starts the drag: strong at once, not after an ease in.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(20, 7));
        QCOMPARE(handle->capsuleColor(QHAppearance::light), strong);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(20, 7));
    }

    // The strip only draws and drags: a screen reader meets the header, not an unnamed element.
    void handleIsLeftOutOfTheReadersTree()
    {
        AskFixture ask;
        ChatDrawer drawer(ask.session(QUuid::createUuid()), m_clipboard);
        QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(&drawer);
        QVERIFY(panel);
        for (int i = 0; i < panel->childCount(); ++i) {
            QAccessibleInterface *child = panel->child(i);
            QVERIFY(child);
            QVERIFY2(child->object() != drawer.handle(), "the drag strip is in the reader's tree");
        }
        QVERIFY(panel->childCount() > 0);
    }

    // A drag whose release never came (the desktop took the pointer away mid-drag) ends at the
    // next move without the button: the pointer passing over the strip does not resize.
    void aDragWithoutItsReleaseEndsAtTheNextMove()
    {
        AskFixture ask;
        ChatDrawer drawer(ask.session(QUuid::createUuid()), m_clipboard);
        drawer.setMaxHeight(1000);
        drawer.resize(600, 500);
        drawer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drawer));
        ChatDrawerHandle *handle = drawer.handle();
        const QPoint centre = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, centre);
        QSignalSpy ended(handle, &ChatDrawerHandle::dragEnded);
        const QPoint above = centre - QPoint(0, 50);
        QMouseEvent hover(QEvent::MouseMove, above, handle->mapToGlobal(above), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &hover);
        QCOMPARE(drawer.height(), 320.0);
        QCOMPARE(ended.size(), 1);
    }

    // The header's divider lies along its bottom edge, over its 8 of padding: the conversation
    // starts right under the header.
    void theHeadersDividerLiesAlongItsFoot()
    {
        AskFixture ask;
        auto session = ask.session(QUuid::createUuid());
        ChatDrawer drawer(session, m_clipboard);
        drawer.resize(480, drawer.sizeHint().height());
        drawer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drawer));
        QWidget *header = drawer.clearButton()->parentWidget();
        auto *divider = drawer.findChild<QHDivider *>();
        QVERIFY(divider);
        QTRY_COMPARE(drawer.scrollArea()->y(), header->y() + header->height());
        QCOMPARE(divider->mapTo(&drawer, QPoint(0, 0)), QPoint(0, header->y() + header->height() - 1));
        QCOMPARE(divider->size(), QSize(drawer.width(), 1));
    }

    // The empty chat's words stand 32 below the top of the conversation, centred across its width.
    void theEmptyChatsWordsStandBelowTheTop()
    {
        AskFixture ask;
        auto session = ask.session(QUuid::createUuid());
        ChatDrawer drawer(session, m_clipboard);
        drawer.resize(480, 420);
        drawer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drawer));
        PageText *words = nullptr;
        for (PageText *text : drawer.findChildren<PageText *>())
            if (text->text() == QStringLiteral("Questions about this meeting and their answers appear here."))
                words = text;
        QVERIFY(words);
        auto *scroll = drawer.findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->widget());
        QTRY_COMPARE(words->mapTo(scroll->widget(), QPoint(0, 0)), QPoint(0, 32));
        QCOMPARE(words->width(), scroll->widget()->width());
    }

    void emptyChatAndItsButtons()
    {
        AskFixture ask;
        ask.holdAnswers();
        auto session = ask.session(QUuid::createUuid());
        ChatDrawer drawer(session, m_clipboard);
        int minimized = 0;
        drawer.onMinimize = [&] { ++minimized; };
        QVERIFY(drawer.showsEmptyText());
        QVERIFY(session->ask(QStringLiteral("What happened?")));
        QVERIFY(!drawer.showsEmptyText());
        QVERIFY2(!drawer.clearButton()->isEnabled(), "no clearing while an answer streams");
        session->stop();
        QVERIFY(drawer.clearButton()->isEnabled());
        drawer.clearButton()->click();
        QVERIFY(session->turns().empty());
        QVERIFY(drawer.showsEmptyText());
        // Minimize names itself after the kit's usual delay, as the page's other toolbar buttons do.
        const TooltipModifier *tooltip = TooltipModifier::of(drawer.minimizeButton());
        QVERIFY(tooltip);
        QCOMPARE(tooltip->content().text, QStringLiteral("Minimize"));
        QCOMPARE(tooltip->delay(), TooltipDelay::standard);
        drawer.minimizeButton()->click();
        QCOMPARE(minimized, 1);
        ask.releaseAnswers();
    }
};

QTEST_MAIN(tst_ChatDrawer)
#include "tst_ChatDrawer.moc"
