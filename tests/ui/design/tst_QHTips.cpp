/*
 * Exercises the tips from three sides: the store that decides whether a tip is due, the card's
 * geometry, and the view that shows, fades and announces the card. A change in the store, made
 * directly or by the card's close button, is what moves the view, so most tests change the store
 * and then read visibility, opacity or layout. Fades run on a ManualClock that the test advances,
 * and the QTRY checks let the event loop catch up with it. Tests that need persistence build a
 * second QHTipStore on the same AppDefaults. Each test makes its own store, so no tip state passes
 * between them.
 */
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTips.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Shared by the tests and const: a test that needs a display limit or another id changes a copy.
// The announcement test spells out this title and message, so they change together.
const QHTip styleTip{QStringLiteral("writingStyle"), QStringLiteral("Pick a writing style"),
                     QStringLiteral("AI Enhancement uses it every time it improves a dictation."), QHIconName::msTextFields};

// A page with the tip view above a widget of fixed height. With no margins or spacing, below->y()
// is exactly the height the view takes, 0 while it is hidden. The clock and store are declared
// before root and so are destroyed after it, and with it after the view, which was built on both.
struct Page {
    ManualClock clock;
    QHTipStore store;
    QWidget root;
    QHTipView *view = nullptr;
    QWidget *below = new QWidget;
    Page(bool eligible, bool staticRendering = false, bool reduceMotion = false)
    {
        // Set on the root, not on the view: the view is built without a parent and joins this tree
        // when the layout takes it.
        env::set(&root, qhStaticRendering, staticRendering);
        env::set(&root, qhReduceMotion, reduceMotion);
        // Decided before the view exists, so an eligible page opens with the card at full opacity,
        // without a fade.
        store.setEligible(styleTip.id, eligible);
        view = new QHTipView(styleTip, store, nullptr, clock);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(view);
        below->setFixedHeight(40);
        layout->addWidget(below);
        // Takes the spare height, so that the lower widget sits directly under the view.
        layout->addStretch();
        root.resize(480, 300);
        root.show();
    }
};

} // namespace

class tst_QHTips : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storeKeepsInvalidationsInTheSettings()
    {
        QTemporaryDir dir;
        // Outlives the stores built on it, as the settings are what carries an invalidation from
        // one to the next.
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
        {
            QHTipStore store(&defaults);
            QSignalSpy changes(&store, &QHTipStore::statusChanged);
            QCOMPARE(store.status(QStringLiteral("a")), QHTipStore::Status::available);
            store.setEligible(QStringLiteral("a"), false);
            QCOMPARE(store.status(QStringLiteral("a")), QHTipStore::Status::pending);
            store.setEligible(QStringLiteral("a"), true);
            store.invalidate(QStringLiteral("a"), QHTipStore::Reason::actionPerformed);
            // The slash is deliberate: an id that holds one must come back from the settings under
            // the same name.
            store.invalidate(QStringLiteral("b/c"), QHTipStore::Reason::tipClosed);
            store.invalidate(QStringLiteral("a"), QHTipStore::Reason::tipClosed); // the first reason stays
            // Two eligibility changes and the first invalidation of each id make four; the
            // repeated invalidation of "a" signals nothing.
            QCOMPARE(changes.count(), 4);
            store.setEligible(QStringLiteral("a"), false); // invalidated wins: no change
            QCOMPARE(changes.count(), 4);
        }
        // "a" was last set ineligible in the first store, yet it reads as invalidated here, with
        // its reason. An id never mentioned starts as available.
        QHTipStore reopened(&defaults);
        QCOMPARE(reopened.status(QStringLiteral("a")), QHTipStore::Status::invalidated);
        QCOMPARE(reopened.invalidationReason(QStringLiteral("a")), QHTipStore::Reason::actionPerformed);
        QCOMPARE(reopened.invalidationReason(QStringLiteral("b/c")), QHTipStore::Reason::tipClosed);
        QCOMPARE(reopened.status(QStringLiteral("other")), QHTipStore::Status::available);
        reopened.resetAll();
        // A third store sees the reset too, so it reached the settings and not just the store it
        // was called on.
        QCOMPARE(QHTipStore(&defaults).status(QStringLiteral("a")), QHTipStore::Status::available);
    }

    void cardLayout_data()
    {
        QTest::addColumn<bool>("withIcon");
        QTest::addColumn<bool>("withMessage");
        QTest::newRow("icon and message") << true << true;
        QTest::newRow("title alone") << false << false;
        QTest::newRow("message, no icon") << false << true;
    }
    void cardLayout()
    {
        QFETCH(bool, withIcon);
        QFETCH(bool, withMessage);
        QHTipCard card(styleTip.title, withMessage ? styleTip.message : std::nullopt,
                       withIcon ? styleTip.icon : std::nullopt);
        const QHTipCard::Layout layout = card.layoutFor(480);
        // With an icon the title starts after the padding, the square and the gap: 16 + 32 + 12 =
        // 60. Without one it moves back to the padding at 16.
        QCOMPARE(layout.title.left(), withIcon ? 16.0 + 32 + 12 : 16.0);
        QCOMPARE(layout.title.top(), withIcon ? 22.0 : 16.0);
        QCOMPARE(layout.iconSquare, withIcon ? QRectF(16, 16, 32, 32) : QRectF());
        QCOMPARE(layout.message.isEmpty(), !withMessage);
        if (withMessage)
            QCOMPARE(layout.message.top(), layout.title.bottom() + 2);
        // The close button ends at 480 - 16 = 464, and the title must stop at least 12 short of
        // its left edge.
        QCOMPARE(layout.close.right(), 480.0 - 16);
        QVERIFY(layout.title.right() <= layout.close.left() - 12);
        // The lowest of text, close button and icon square sets the height, plus 16 of padding,
        // rounded up. The square ends at 16 + 32 = 48, so a card with an icon is at least 64 high.
        QCOMPARE(layout.height, std::ceil(std::max({withMessage ? layout.message.bottom() : layout.title.bottom(),
                                                    layout.close.bottom(), withIcon ? 48.0 : 0.0}) + 16));
    }

    void closingInvalidatesAndTheCardFadesOut()
    {
        Page page(true);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QVERIFY(page.view->isVisible());
        QCOMPARE(page.view->cardOpacity(), 1.0);
        QHTipCard *card = page.view->card();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(iface->role(), QAccessible::Grouping);
        QCOMPARE(iface->text(QAccessible::Name), styleTip.title);
        QCOMPARE(QAccessible::queryAccessibleInterface(card->closeButton())->text(QAccessible::Name), QStringLiteral("Close"));
        QTest::mouseClick(card->closeButton(), Qt::LeftButton, {}, card->closeButton()->rect().center());
        // The store changes on the click itself; only the card's disappearance waits for the
        // clock.
        QCOMPARE(page.store.invalidationReason(styleTip.id), QHTipStore::Reason::tipClosed);
        QVERIFY(page.view->isVisible()); // fading
        page.clock.advance(100ms);
        QTRY_VERIFY(page.view->cardOpacity() < 1.0);
        // Far past the end of the fade. The view must then be hidden, not just transparent, or the
        // layout would keep its space.
        page.clock.advance(2s);
        QTRY_VERIFY(!page.view->isVisible());
        QTRY_COMPARE(page.below->y(), 0); // no space left behind
    }

    // A tip shown at most once: the first showing stays while its page is up; leaving the page,
    // or another view of the tip (the page built anew, the next launch), shows nothing again.
    void aTipShownOnceStaysAwayAfterItsShowing()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
        QHTip once = styleTip;
        once.maxDisplayCount = 1;
        ManualClock clock;
        QHTipStore store(&defaults);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *pageWidget = new QWidget;
        layout->addWidget(pageWidget);
        auto *view = new QHTipView(once, store, nullptr, clock);
        (new QVBoxLayout(pageWidget))->addWidget(view);
        // Not on screen yet: nothing is counted.
        QCOMPARE(store.status(once.id), QHTipStore::Status::available);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(view->isVisible());
        QCOMPARE(view->cardOpacity(), 1.0);
        // The showing itself uses up the single display, so the tip is already invalidated while
        // its card is still at full opacity.
        QCOMPARE(store.invalidationReason(once.id), QHTipStore::Reason::displayCountExceeded);
        // The page is left and visited again.
        pageWidget->hide();
        // Hiding and showing the parent is enough to end the showing; the view itself is not
        // touched.
        pageWidget->show();
        QVERIFY(!view->isVisible());
        QHTipView again(once, store, nullptr, clock);
        QVERIFY(!again.isAvailable());
        // A new store on the same settings stands in for the next launch.
        QVERIFY(!QHTipStore(&defaults).isAvailable(once.id));
        // A tip without a limit returns on every visit.
        QHTip always = styleTip;
        // Needs its own id, as the one in styleTip is already used up in this store.
        always.id = QStringLiteral("always");
        QHTipView unlimited(always, store, nullptr, clock);
        unlimited.show();
        unlimited.hide();
        QVERIFY(store.isAvailable(always.id));
    }

    // The showing of a tip shown at most once uses it up at once; closing it, or doing what it
    // asks, still takes the card away there and then, and the user's reason is the one kept.
    void aTipShownOnceGoesWhenClosedOrActedOn_data()
    {
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("close button") << true;
        QTest::newRow("action performed") << false;
    }
    void aTipShownOnceGoesWhenClosedOrActedOn()
    {
        QFETCH(bool, byCloseButton);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
        QHTip once = styleTip;
        once.maxDisplayCount = 1;
        ManualClock clock;
        QHTipStore store(&defaults);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *view = new QHTipView(once, store, nullptr, clock);
        layout->addWidget(view);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(view->isVisible());
        QCOMPARE(store.invalidationReason(once.id), QHTipStore::Reason::displayCountExceeded);
        const auto reason = byCloseButton ? QHTipStore::Reason::tipClosed : QHTipStore::Reason::actionPerformed;
        if (byCloseButton) {
            QHIconButton *close = view->card()->closeButton();
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        } else {
            // Goes to the store alone: the view has to notice and take its card away.
            store.invalidate(once.id, reason);
        }
        // displayCountExceeded gives way to the user's reason, unlike actionPerformed in the store
        // test, which a later tipClosed does not replace.
        QCOMPARE(store.invalidationReason(once.id), reason);
        clock.advance(2s);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(QHTipStore(&defaults).invalidationReason(once.id), reason);
    }

    void aViewBuiltWithoutAParentOpensNoWindow_data()
    {
        QTest::addColumn<bool>("due");
        QTest::newRow("due") << true;
        QTest::newRow("not due") << false;
    }
    void aViewBuiltWithoutAParentOpensNoWindow()
    {
        QFETCH(bool, due);
        ManualClock clock;
        QHTipStore store;
        store.setEligible(styleTip.id, due);
        // Owned here only until the layout takes it; the release below hands it to root, which is
        // destroyed before the store and the clock.
        auto owned = std::make_unique<QHTipView>(styleTip, store, nullptr, clock);
        QHTipView *view = owned.get();
        QVERIFY(!view->isVisible());
        // A widget without a parent becomes a window of its own once shown, so a view that showed
        // itself on construction would turn up in this list.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->metaObject()->className()));
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(owned.release());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(view->isVisible(), due);
        QCOMPARE(view->cardOpacity(), due ? 1.0 : 0.0);
    }

    void aTipThatBecomesDueFadesIn_data()
    {
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false << false;
        QTest::newRow("reduce motion") << false << true;
        QTest::newRow("static") << true << false;
    }
    void aTipThatBecomesDueFadesIn()
    {
        QFETCH(bool, staticRendering);
        QFETCH(bool, reduceMotion);
        Page page(false, staticRendering, reduceMotion);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QVERIFY(!page.view->isVisible());
        QCOMPARE(page.below->y(), 0);
        page.store.setEligible(styleTip.id, true);
        // The view is shown at once, still at opacity 0, so its space opens before the card fades
        // in. The lower widget moves only when the layout next runs, hence the QTRY below.
        QVERIFY(page.view->isVisible());
        QTRY_VERIFY(page.below->y() > 0);
        // Static rendering has no fade to wait for: the card is at full opacity without the clock
        // moving.
        if (staticRendering) {
            QCOMPARE(page.view->cardOpacity(), 1.0);
            return;
        }
        QCOMPARE(page.view->cardOpacity(), 0.0);
        // Half of the 0.12 s reduced-motion fade, so in both remaining rows the opacity must lie
        // strictly between 0 and 1.
        page.clock.advance(60ms);
        QTRY_VERIFY(page.view->cardOpacity() > 0.0);
        QVERIFY(page.view->cardOpacity() < 1.0);
        // The reduced-motion fade is over after 0.12 s; the spring takes longer.
        page.clock.advance(70ms);
        if (reduceMotion)
            QTRY_COMPARE(page.view->cardOpacity(), 1.0);
        page.clock.advance(2s);
        QTRY_COMPARE(page.view->cardOpacity(), 1.0);
    }
    // A tip that turns up on a page already on screen (the tour ended while the page was open)
    // is heard once, title and message; one that shows with its page is read with the page.
    void aTipIsHeardWhenItTurnsUpOnAShownPage_data()
    {
        QTest::addColumn<bool>("dueWithThePage");
        QTest::addColumn<int>("heard");
        QTest::newRow("becomes due on the shown page") << false << 1;
        QTest::newRow("due as the page shows") << true << 0;
    }
    void aTipIsHeardWhenItTurnsUpOnAShownPage()
    {
        QFETCH(bool, dueWithThePage);
        QFETCH(int, heard);
        Page page(dueWithThePage);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QSignalSpy said(QHAnnouncer::of(&page.root), &QHAnnouncer::announced);
        // For the row already due this repeats the value given to Page, and nothing may be said.
        page.store.setEligible(styleTip.id, true);
        // Announcements are made on the next turn of the event loop.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(said.count(), heard);
        // Title and message are joined into one announcement, with a full stop after the title,
        // which has none of its own.
        if (heard)
            QCOMPARE(said.first().first().toString(),
                     QStringLiteral("Pick a writing style. AI Enhancement uses it every time it improves a dictation."));
    }
};

QTEST_MAIN(tst_QHTips)
#include "tst_QHTips.moc"
