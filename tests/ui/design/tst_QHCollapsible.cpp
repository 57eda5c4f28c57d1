/*
 * Tests QHCollapsible on a small page: a header, the section with a button, a field and a label,
 * and a footer whose position shows how much room the section takes. Each test builds its own
 * Page, toggles the section and checks height, opacity, focus, accessibility and clicks. The
 * animations read the page's ManualClock, so time stands still until a test advances it; the QTRY
 * checks then let the event loop carry the new value into the layout.
 */
#include "core/Clock.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHCollapsible.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// A section holding a button and a field, between a header and a footer.
struct Page {
    // Declared ahead of root and so destroyed after it: the section lives under root and may read
    // the clock until it is deleted.
    ManualClock clock;
    QWidget root;
    // Must stay before the button, field and label: members are initialised in this order, and
    // those three take content as their parent.
    QWidget *content = new QWidget;
    QPushButton *button = new QPushButton(QStringLiteral("Allow"), content);
    QLineEdit *field = new QLineEdit(content);
    QLabel *detail = new QLabel(QStringLiteral("One line"), content);
    QHCollapsible *collapsible;
    QLineEdit *footer = new QLineEdit;
    // Static rendering is on unless a test asks for animation, so the tests that look at a running
    // animation pass false for it. With shown false the caller shows the page itself.
    explicit Page(bool expanded, QHCollapsible::Style style = QHCollapsible::Style::accordion, bool staticRendering = true,
                  bool reduceMotion = false, bool shown = true)
    {
        // Both settings are placed on the root before the section joins it and before the page is
        // shown, so they are in force at its first layout.
        env::set(&root, qhStaticRendering, staticRendering);
        env::set(&root, qhReduceMotion, reduceMotion);
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(button);
        inner->addWidget(field);
        inner->addWidget(detail);
        collapsible = new QHCollapsible(content, expanded, style, nullptr, clock);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(10, 10, 10, 10);
        // With no spacing a folded section leaves no gap, so the footer's y can equal the
        // section's.
        layout->setSpacing(0);
        layout->addWidget(new QLabel(QStringLiteral("Header")));
        layout->addWidget(collapsible);
        layout->addWidget(footer);
        layout->addStretch();
        root.resize(300, 400);
        if (shown)
            root.show();
    }
    // Asked anew on each call, so it follows the content when the label gains a line.
    int natural() const { return content->sizeHint().height(); }
};

int accessibleChildren(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->childCount();
}

// Whether a screen reader meets the element at all (an invisible one it passes over).
bool accessiblyShown(QWidget *widget)
{
    return !QAccessible::queryAccessibleInterface(widget)->state().invisible;
}

} // namespace

class tst_QHCollapsible : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Accessibility is otherwise switched on only when an assistive
    // client asks for it, and the tests query its interfaces.
    void initTestCase() { QAccessible::setActive(true); }

    void togglingShowsAndHidesTheContent()
    {
        Page page(false);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QCOMPARE(page.collapsible->height(), 0);
        // At height 0 the footer moves up to the section's own position, so a folded section takes
        // no room at all.
        QCOMPARE(page.footer->y(), page.collapsible->y());
        QCOMPARE(accessibleChildren(page.collapsible), 0);
        QVERIFY(!accessiblyShown(page.collapsible));

        QSignalSpy expanded(page.collapsible, &QHCollapsible::expandedChanged);
        page.collapsible->setExpanded(true);
        QTRY_COMPARE(page.collapsible->height(), page.natural());
        QCOMPARE(page.content->geometry(), QRect(0, 0, page.collapsible->width(), page.natural()));
        QCOMPARE(page.collapsible->contentOpacity(), 1.0);
        QCOMPARE(accessibleChildren(page.collapsible), 1);
        QVERIFY(accessiblyShown(page.collapsible));
        QSignalSpy clicked(page.button, &QPushButton::clicked);
        // The pointer itself comes onto the button (its own crossings would undo synthetic
        // moves), clicks it and rests there.
        QTest::mouseMove(page.button);
        QTRY_VERIFY(page.button->underMouse());
        // Sent to the window and not to the button, so the click goes to whatever lies at that
        // point; it proves that the opened content can really be hit.
        QTest::mouseClick(page.root.windowHandle(), Qt::LeftButton, {},
                          page.button->mapTo(&page.root, page.button->rect().center()));
        QCOMPARE(clicked.count(), 1);

        page.collapsible->setExpanded(false);
        QTRY_COMPARE(page.collapsible->height(), 0);
        QCOMPARE(accessibleChildren(page.collapsible), 0);
        QVERIFY(!accessiblyShown(page.collapsible));
        // Folded under the resting pointer, the button keeps its hover until the pointer leaves.
        QVERIFY(page.button->underMouse());
        // The content is hidden only once the pointer is off it, so zero height and hidden are two
        // separate moments.
        QVERIFY(!page.content->isHidden());
        // Near the bottom of the 300 by 400 page, below the footer and clear of the section.
        QTest::mouseMove(&page.root, QPoint(150, 390));
        QTRY_VERIFY(page.content->isHidden());
        // One signal for opening and one for closing; the later hiding of the content sends none.
        QCOMPARE(expanded.count(), 2);
        // Folded away, the field is out of the tab chain.
        page.footer->setFocus();
        QTest::keyClick(page.footer, Qt::Key_Backtab);
        QVERIFY(!page.field->hasFocus());
    }

    // The owner builds the section folded and then sets its state before the page is on screen:
    // that is the section's first state, shown as it is, not an opening played once it appears.
    void aStateSetBeforeTheFirstShowIsNotAnimated_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("opened") << true;
        QTest::newRow("opened and closed again") << false;
    }
    void aStateSetBeforeTheFirstShowIsNotAnimated()
    {
        QFETCH(bool, expanded);
        // Animation is left on and the page unshown, so an opening that was wrongly played would
        // show up as a running animation.
        Page page(false, QHCollapsible::Style::accordion, false, false, false);
        page.collapsible->setExpanded(true);
        if (!expanded)
            page.collapsible->setExpanded(false);
        QVERIFY(!page.collapsible->runningHeightAnimation());
        QVERIFY(!page.collapsible->runningOpacityAnimation());
        // The opacity is already at its end before the show; the height is checked later, when the
        // layout has run.
        QCOMPARE(page.collapsible->contentOpacity(), expanded ? 1.0 : 0.0);
        page.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QTRY_COMPARE(page.collapsible->height(), expanded ? page.natural() : 0);
        QCOMPARE(page.collapsible->visibleHeight(), expanded ? double(page.natural()) : 0.0);
        // On screen, a change animates as before.
        page.collapsible->setExpanded(!expanded);
        QVERIFY(page.collapsible->runningHeightAnimation());
    }

    void openingGrowsFromTheTopWhileFading_data()
    {
        QTest::addColumn<QHCollapsible::Style>("style");
        QTest::newRow("accordion") << QHCollapsible::Style::accordion;
        QTest::newRow("reveal") << QHCollapsible::Style::reveal;
    }
    void openingGrowsFromTheTopWhileFading()
    {
        QFETCH(QHCollapsible::Style, style);
        Page page(false, style, false);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        page.collapsible->setExpanded(true);
        QCOMPARE(page.collapsible->runningHeightAnimation(), std::optional(QHCollapsible::heightAnimation(style)));
        QCOMPARE(page.collapsible->runningOpacityAnimation(), std::optional(QHCollapsible::opacityAnimation(style)));
        // The clock has not moved since the toggle, so the animation exists but still stands at
        // its first value.
        QCOMPARE(page.collapsible->visibleHeight(), 0.0);
        page.clock.advance(60ms);
        QTRY_VERIFY(page.collapsible->visibleHeight() > 0);
        QVERIFY(page.collapsible->visibleHeight() < page.natural());
        QVERIFY(page.collapsible->contentOpacity() > 0 && page.collapsible->contentOpacity() < 1);
        // A widget's height is a whole number and the animated one is not, so it is rounded up:
        // 12.3 visible takes 13, and no drawn row is cut off.
        QTRY_COMPARE(page.collapsible->height(), int(std::ceil(page.collapsible->visibleHeight())));
        QCOMPARE(page.content->y(), 0);
        // The content keeps its full height at y 0 while the section is still short, so it is
        // uncovered from the top and neither squeezed nor slid in.
        QCOMPARE(page.content->height(), page.natural());
        page.clock.advance(1s);
        QTRY_COMPARE(page.collapsible->height(), page.natural());
        QCOMPARE(page.collapsible->contentOpacity(), 1.0);
    }

    void closingContentIsUnreachableAtOnce()
    {
        Page page(true, QHCollapsible::Style::accordion, false);
        // The field takes the focus only in the active window.
        page.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.root));
        QTRY_COMPARE(page.collapsible->height(), page.natural());
        page.field->setFocus();
        QVERIFY(page.field->hasFocus());

        page.collapsible->setExpanded(false);
        // The closing animation has not moved yet: the button is still drawn where it was.
        QCOMPARE(page.collapsible->height(), page.natural());
        QVERIFY(!page.field->hasFocus());
        QCOMPARE(accessibleChildren(page.collapsible), 0);
        QSignalSpy clicked(page.button, &QPushButton::clicked);
        // Through the window, so the click lands on whatever takes it at that point.
        QTest::mouseClick(page.root.windowHandle(), Qt::LeftButton, {},
                          page.button->mapTo(&page.root, page.button->rect().center()));
        QCOMPARE(clicked.count(), 0);
        // Asking for the focus again must fail too; clearing it once at the start of the closing
        // would not be enough.
        page.field->setFocus();
        QVERIFY(!page.field->hasFocus());
        page.clock.advance(2s);
        QTRY_COMPARE(page.collapsible->height(), 0);
    }

    void reduceMotionSnapsTheHeightAndKeepsAShortFade_data()
    {
        QTest::addColumn<QHCollapsible::Style>("style");
        QTest::newRow("accordion") << QHCollapsible::Style::accordion;
        QTest::newRow("reveal") << QHCollapsible::Style::reveal;
    }
    void reduceMotionSnapsTheHeightAndKeepsAShortFade()
    {
        QFETCH(QHCollapsible::Style, style);
        Page page(false, style, false, true);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        page.collapsible->setExpanded(true);
        QVERIFY(!page.collapsible->runningHeightAnimation());
        QCOMPARE(page.collapsible->runningOpacityAnimation(), std::optional(QHMotion::easeOut120()));
        // The full height arrives with the clock unmoved, while the opacity is still 0: reduced
        // motion drops the growth and keeps only the fade.
        QTRY_COMPARE(page.collapsible->height(), page.natural());
        QCOMPARE(page.collapsible->contentOpacity(), 0.0);
        page.clock.advance(130ms);
        QTRY_COMPARE(page.collapsible->contentOpacity(), 1.0);
    }

    void contentGrowingWhileOpenResizesAtOnce()
    {
        Page page(true, QHCollapsible::Style::reveal, false);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QTRY_COMPARE(page.collapsible->height(), page.natural());
        const int before = page.natural();
        page.detail->setText(QStringLiteral("One line\nand a second one"));
        // The new text reaches the section through a layout request in the event loop, hence the
        // wait. The clock never moves in this test, so a height that was animated would stay at
        // its old value and fail here.
        QTRY_VERIFY(page.collapsible->height() > before);
        QCOMPARE(page.collapsible->height(), page.natural());
        QVERIFY(!page.collapsible->runningHeightAnimation());
    }

    // Folded away the content is still measured: it opens at the height it grew to meanwhile.
    void contentGrowingWhileFoldedOpensAtItsNewHeight()
    {
        Page page(true);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QTRY_COMPARE(page.collapsible->height(), page.natural());
        page.collapsible->setExpanded(false);
        QTRY_COMPARE(page.collapsible->height(), 0);
        // The section's own measure is used because its height is 0 while folded and would show no
        // growth.
        const double before = page.collapsible->naturalHeight();
        page.detail->setText(QStringLiteral("One line\nand a second one"));
        QTRY_VERIFY(page.collapsible->naturalHeight() > before);
        page.collapsible->setExpanded(true);
        QTRY_COMPARE(page.collapsible->height(), page.natural());
        // Equal to the natural height and above the old one: the section opened at the new
        // measure, not at one remembered from before it was folded.
        QVERIFY(page.collapsible->height() > before);
    }
};

QTEST_MAIN(tst_QHCollapsible)
#include "tst_QHCollapsible.moc"
