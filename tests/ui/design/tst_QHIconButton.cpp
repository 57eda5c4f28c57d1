/*
 * Drives an icon button and its style object through Qt Test, comparing plain values first and
 * then what a shown window does with pointer, click and keyboard. Most tests are data-driven: a
 * slot ending in _data fills a table, and the slot of the same name runs once per row, fetching
 * the columns by name. Style checks need no window, while hover, cursor and focus checks show one,
 * wait until it is exposed or active, and send events into it. The mouse pointer is shared by the
 * tests, so several of them park it away from the button before they compare or finish.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHColor.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using V = QHIconButtonStyle::Variant;
using S = QHIconButtonStyle::Size;
using R = QHIconButtonStyle::Role;

// Lets a whole style travel as one test-data column, as keyboardFocusShowsTheRing needs. The macro
// specialises a template of Qt's global namespace, so it has to stay outside any namespace and
// name the type in full.
Q_DECLARE_METATYPE(qh::QHIconButtonStyle)

class tst_QHIconButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The close roles keep their own measures whatever the variant and size say.
    void closeRoles_data()
    {
        // The role travels as an int and is cast back to R where the button is built, so rows must
        // wrap it in int().
        QTest::addColumn<int>("role");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("clicks");
        QTest::addColumn<int>("side");
        QTest::addColumn<Qt::FocusPolicy>("focus");
        QTest::newRow("close: the centre") << int(R::close) << QPoint(12, 12) << true << 24 << Qt::NoFocus;
        // The plain close takes clicks over its whole square. The point (1, 1) lies about 15.6
        // from the centre (12, 12), beyond a radius of 12, and still counts here, whereas the same
        // point on the dark close does not.
        QTest::newRow("close: the square's corner") << int(R::close) << QPoint(1, 1) << true << 24 << Qt::NoFocus;
        QTest::newRow("on dark: the centre") << int(R::closeOnDark) << QPoint(12, 12) << true << 24 << Qt::NoFocus;
        QTest::newRow("on dark: 12 from the centre") << int(R::closeOnDark) << QPoint(12, 0) << true << 24 << Qt::NoFocus;
        QTest::newRow("on dark: outside the circle") << int(R::closeOnDark) << QPoint(1, 1) << false << 24 << Qt::NoFocus;
        QTest::newRow("frosted: the centre") << int(R::frostedClose) << QPoint(14, 14) << true << 28 << Qt::StrongFocus;
        QTest::newRow("frosted: the circle's edge") << int(R::frostedClose) << QPoint(14, 0) << true << 28 << Qt::StrongFocus;
        // With a side of 28 the circle has its centre at (14, 14) and a radius of 14. This point
        // is about 18.4 away, so the click is refused, while (14, 0) in the row above lies on the
        // rim and is accepted.
        QTest::newRow("frosted: the square's corner") << int(R::frostedClose) << QPoint(1, 1) << false << 28 << Qt::StrongFocus;
    }
    void closeRoles()
    {
        QFETCH(int, role);
        QFETCH(QPoint, at);
        QFETCH(bool, clicks);
        QFETCH(int, side);
        QFETCH(Qt::FocusPolicy, focus);
        // Primary at xl would measure 56 by itself, as metrics_data shows, so a side of 24 or 28
        // can only come from the role.
        QHIconButton button(QHIconName::x, QStringLiteral("Close Tour"), {V::primary, S::xl, false, std::nullopt, R(role)});
        // No layout sizes this button, so it takes its own hint; the click points in the table are
        // only right at that size.
        button.resize(button.sizeHint());
        QCOMPARE(button.sizeHint(), QSize(side, side));
        QCOMPARE(button.size(), QSize(side, side));
        QCOMPARE(button.focusPolicy(), focus);
        QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), QStringLiteral("Close Tour"));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), clicks ? 1 : 0);
    }

    // The frosted circle brightens with the pointer alone: a press without it leaves it as it is.
    void frostedCloseBrightensUnderThePointer()
    {
        QHIconButton button(QHIconName::x, QStringLiteral("Close"), {.role = R::frostedClose});
        env::set<bool>(&button, qhStaticRendering, true);
        QCOMPARE(button.circleOpacity(), 0.6);
        // Qt's setDown() changes the state without emitting pressed(), so the signal is sent by
        // hand. That way neither the down state nor a listener to the signal may change the
        // circle.
        button.setDown(true);
        Q_EMIT button.pressed();
        QCOMPARE(button.circleOpacity(), 0.6);
        button.setDown(false);
        // The hover is set on the tracker itself, so no window or real pointer is needed. The
        // button must keep a tracker among its children, as findChild() would otherwise return
        // null.
        button.findChild<QHHoverTracker *>()->setHovered(true);
        // The macro polls and goes on as soon as the value matches; the 10 seconds are only an
        // upper limit.
        QTRY_COMPARE_WITH_TIMEOUT(button.circleOpacity(), 0.8, 10000);
        button.findChild<QHHoverTracker *>()->setHovered(false);
        QTRY_COMPARE_WITH_TIMEOUT(button.circleOpacity(), 0.6, 10000);
    }

    void metrics_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<S>("size");
        // An empty radius leaves the corner to the style, while a given 0 is a real value: the
        // rowAction row expects square corners from it.
        QTest::addColumn<std::optional<double>>("radius");
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("icon");
        QTest::addColumn<double>("stroke"); // 0: the environment's
        QTest::addColumn<double>("corner");
        QTest::newRow("dark md") << V::dark << S::md << std::optional<double>() << 28.0 << 18.0 << 0.0 << 8.0;
        QTest::newRow("toolbar md") << V::toolbar << S::md << std::optional<double>() << 28.0 << 16.0 << 1.5 << 6.0;
        QTest::newRow("toolbar lg") << V::toolbar << S::lg << std::optional<double>() << 32.0 << 20.0 << 0.0 << 8.0;
        QTest::newRow("utility md") << V::utility << S::md << std::optional<double>() << 28.0 << 16.0 << 0.0 << 6.0;
        QTest::newRow("muted compact") << V::muted << S::compact << std::optional<double>() << 26.0 << 14.0 << 0.0 << 6.0;
        QTest::newRow("rowAction sm radius 0") << V::rowAction << S::sm << std::optional<double>(0) << 24.0 << 14.0 << 0.0 << 0.0;
        // The radius of 3 has no effect, because primary is a circle: its corner is half its side,
        // 56 / 2 = 28.
        QTest::newRow("primary ignores radius") << V::primary << S::xl << std::optional<double>(3) << 56.0 << 32.0 << 0.0 << 28.0;
    }
    void metrics()
    {
        QFETCH(V, variant);
        QFETCH(S, size);
        QFETCH(std::optional<double>, radius);
        QFETCH(double, side);
        QFETCH(double, icon);
        QFETCH(double, stroke);
        QFETCH(double, corner);
        const QHIconButtonStyle style{variant, size, false, radius};
        QCOMPARE(style.side(), side);
        QCOMPARE(style.iconSize(), icon);
        // An empty stroke becomes 0 so that it can be compared with the table, where 0 means that
        // the style sets none of its own.
        QCOMPARE(style.iconStroke().value_or(0), stroke);
        QCOMPARE(style.cornerRadius(), corner);
        QHIconButton button(QHIconName::x, QStringLiteral("Close"), style);
        QCOMPARE(button.sizeHint(), QSize(int(side), int(side)));
    }

    void stateThroughRealEvents_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("highlightedWhenHovered");
        // For a disabled row this is also the opacity at rest, since the pointer does not change
        // how far a disabled button fades.
        QTest::addColumn<double>("hoveredOpacity");
        QTest::newRow("dark") << V::dark << false << true << true << 0.8;
        QTest::newRow("muted never fills") << V::muted << false << true << true << 0.8;
        // Active and disabled together: being disabled wins, so the button is highlighted neither
        // at rest nor under the pointer.
        QTest::newRow("toolbar disabled while active") << V::toolbar << true << false << false << 0.4;
        QTest::newRow("primary disabled") << V::primary << false << false << false << 0.3;
    }
    void stateThroughRealEvents()
    {
        QFETCH(V, variant);
        QFETCH(bool, active);
        QFETCH(bool, enabled);
        QFETCH(bool, highlightedWhenHovered);
        QFETCH(double, hoveredOpacity);
        QWidget window;
        env::set(&window, qhStaticRendering, true);
        auto *layout = new QHBoxLayout(&window);
        auto *button = new QHIconButton(QHIconName::plus, QStringLiteral("Add"), {variant, S::md, active, {}});
        // The layout makes the window the button's parent, so the button is deleted along with the
        // window at the end of the function.
        layout->addWidget(button);
        button->setEnabled(enabled);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->isHighlighted(), enabled && active);
        QCOMPARE(button->opacity(), enabled ? 1.0 : hoveredOpacity);
        QTest::mouseMove(button, button->rect().center());
        // Hover is tracked for disabled buttons too, so this wait has to succeed in each row. The
        // event arrives through the event loop, hence the polling.
        QTRY_VERIFY(button->isHovered());
        QCOMPARE(button->isHighlighted(), highlightedWhenHovered);
        // Read right after the hover with no further wait, so the amount must already be at its
        // end value.
        QCOMPARE(button->highlightAmount(), highlightedWhenHovered ? 1.0 : 0.0);
        QCOMPARE(button->opacity(), hoveredOpacity);
        const QHIconButtonStyle &style = button->buttonStyle();
        // Muted counts as highlighted under the pointer, yet its highlighted fill stays fully
        // transparent.
        if (variant == V::muted)
            QCOMPARE(style.fillColor(QHAppearance::light, true).alpha(), 0);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(clicked.count(), enabled ? 1 : 0);
        // Leave the pointer off the spot where the next window's button appears.
        QTest::mouseMove(&window, QPoint(1, 1));
        QTRY_VERIFY(!button->isHovered());
    }

    // The shape is where the button answers: the corners a circle or a rounded square leaves out
    // take no click, so they show neither the hover (fill and dimming) nor the hand.
    void theShapeAloneHoversAndShowsTheHand_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<S>("size");
        QTest::newRow("primary circle") << V::primary << S::md;
        QTest::newRow("dark rounded square") << V::dark << S::md;
        QTest::newRow("toolbar rounded square") << V::toolbar << S::lg;
    }
    void theShapeAloneHoversAndShowsTheHand()
    {
        QFETCH(V, variant);
        QFETCH(S, size);
        QWidget window;
        env::set(&window, qhStaticRendering, true);
        auto *layout = new QHBoxLayout(&window);
        // The margins leave bare window around the button, so that (2, 2) is a spot where the
        // pointer can rest without touching it.
        layout->setContentsMargins(20, 20, 20, 20);
        auto *button = new QHIconButton(QHIconName::plus, QStringLiteral("Add"), {variant, size, false, {}});
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto hand = [button] {
            // cursor() falls back to the parent's cursor when a widget has none of its own, so the
            // attribute is tested too: it tells whether the button itself set the hand.
            return button->testAttribute(Qt::WA_SetCursor) && button->cursor().shape() == Qt::PointingHandCursor;
        };
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        const QPoint corner(1, 1);
        QTest::mouseMove(button, corner);
        // underMouse() goes by the widget's rectangle, not its shape. Waiting for it proves that
        // the move has arrived, so the next check cannot pass merely because it ran too early.
        QTRY_VERIFY(button->underMouse());
        QVERIFY(!button->isHovered());
        QCOMPARE(button->opacity(), 1.0);
        QVERIFY(!hand());
        QTest::mouseClick(button, Qt::LeftButton, {}, corner);
        QCOMPARE(clicked.count(), 0);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QVERIFY(hand());
        // The point (2, 1) is still outside the shape. With the corner radius of 8 that toolbar
        // has at lg, it lies about 9.2 from the corner's centre at (8, 8).
        QTest::mouseMove(button, corner + QPoint(1, 0));
        QTRY_VERIFY(!button->isHovered());
        QVERIFY(!hand());
        QTest::mouseMove(&window, QPoint(2, 2));
    }

    // The dark widget's close answers within its circle: its faint hover circle shows there and
    // not over the square's corners, where a click presses nothing.
    void theDarkCloseCircleShowsOnlyOverIt_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("shows");
        QTest::newRow("the square's corner") << QPoint(1, 1) << false;
        // This point is 9 above the centre (12, 12), well within the radius of 12.
        QTest::newRow("inside the circle") << QPoint(12, 3) << true;
    }
    void theDarkCloseCircleShowsOnlyOverIt()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, shows);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *button = new QHIconButton(QHIconName::x, QStringLiteral("Dismiss"), {.role = R::closeOnDark});
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An earlier test or row may have left the pointer where this button appears, so it is
        // moved off before the reference picture is taken.
        QTest::mouseMove(&window, QPoint(2, 2));
        QTRY_VERIFY(!button->underMouse());
        const QImage away = button->grab().toImage();
        QTest::mouseMove(button, at);
        QTRY_VERIFY(button->underMouse());
        QCOMPARE(button->isHovered(), shows);
        // The picture must change exactly when the circle is to show; over the corner it has to
        // match the reference pixel for pixel.
        QCOMPARE(button->grab().toImage() != away, shows);
        QTest::mouseMove(&window, QPoint(2, 2));
    }

    // Each variant's tokens at rest and highlighted, and how far a disabled one fades. An empty
    // fill name is no fill at all.
    void variantColours_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<QString>("ink");
        QTest::addColumn<QString>("inkHighlighted");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("fillHighlighted");
        QTest::addColumn<double>("disabledOpacity");
        const QString none;
        QTest::newRow("dark") << V::dark << "foreground" << "foreground" << none << "neutral300" << 0.3;
        QTest::newRow("rowAction") << V::rowAction << "foreground" << "foreground" << none << "rowActionHover" << 0.4;
        QTest::newRow("toolbar") << V::toolbar << "neutral600" << "foreground" << none << "backgroundTertiary" << 0.4;
        QTest::newRow("muted") << V::muted << "iconMuted" << "foreground" << none << none << 0.3;
        QTest::newRow("primary") << V::primary << "primaryForeground" << "primaryForeground" << "primary" << "primaryHover" << 0.3;
        QTest::newRow("utility") << V::utility << "iconMuted" << "foreground" << none << "backgroundTertiary" << 0.4;
    }
    void variantColours()
    {
        QFETCH(V, variant);
        QFETCH(QString, ink);
        QFETCH(QString, inkHighlighted);
        QFETCH(QString, fill);
        QFETCH(QString, fillHighlighted);
        QFETCH(double, disabledOpacity);
        const QHIconButtonStyle style{variant, S::md, false, {}};
        // Turns a token name into its colour for one appearance. An unknown name gives an invalid
        // QColor, which equals no valid colour, so a mistyped token fails the row instead of
        // passing unnoticed.
        const auto token = [](const QString &name, QHAppearance appearance) {
            if (name.isEmpty())
                return QColor(Qt::transparent);
            const QHColorValue *value = QHColor::find(name);
            return value ? value->resolve(appearance) : QColor();
        };
        for (const QHAppearance appearance : {QHAppearance::light, QHAppearance::dark}) {
            QCOMPARE(style.iconColor(appearance, false), token(ink, appearance));
            QCOMPARE(style.iconColor(appearance, true), token(inkHighlighted, appearance));
            // Whether there is a fill is judged by alpha alone, as a fully transparent colour may
            // carry any red, green and blue. The exact colour is compared only where the table
            // names a token.
            QCOMPARE(style.fillColor(appearance, false).alpha() == 0, fill.isEmpty());
            if (!fill.isEmpty())
                QCOMPARE(style.fillColor(appearance, false), token(fill, appearance));
            QCOMPARE(style.fillColor(appearance, true).alpha() == 0, fillHighlighted.isEmpty());
            if (!fillHighlighted.isEmpty())
                QCOMPARE(style.fillColor(appearance, true), token(fillHighlighted, appearance));
        }
        QCOMPARE(style.disabledOpacity(), disabledOpacity);
    }

    void rowActionAndToolbarEaseOthersJump()
    {
        QVERIFY(QHIconButtonStyle({V::rowAction, S::md, false, {}}).stateAnimation().has_value());
        QVERIFY(QHIconButtonStyle({V::toolbar, S::md, false, {}}).stateAnimation().has_value());
        QVERIFY(!QHIconButtonStyle({V::dark, S::md, false, {}}).stateAnimation().has_value());
        QWidget window;
        // Unlike the other hover tests with a window and a style variant, this one leaves
        // qhStaticRendering unset, since it wants to see the easing under way.
        auto *button = new QHIconButton(QHIconName::x, QStringLiteral("Close"), {V::toolbar}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        // Must come straight after the hover is seen: a pause here would let the amount reach 1.0
        // before it is read.
        QVERIFY(button->highlightAmount() < 1.0);
        QTRY_COMPARE(button->highlightAmount(), 1.0);
    }

    // Tabbed to, an icon button shows where the keyboard is, round its shape; a click that
    // gives it the focus does not.
    void keyboardFocusShowsTheRing_data()
    {
        QTest::addColumn<QHIconButtonStyle>("style");
        QTest::addColumn<QPoint>("edge"); // a point of the shape's rim
        // The point sits at the left edge, halfway down a side of 28, where a ring following the
        // outline passes.
        QTest::newRow("toolbar square") << QHIconButtonStyle{V::toolbar, S::md} << QPoint(1, 14);
        QTest::newRow("primary circle") << QHIconButtonStyle{V::primary, S::lg} << QPoint(1, 16);
        QTest::newRow("frosted close") << QHIconButtonStyle{.role = R::frostedClose} << QPoint(1, 14);
    }
    void keyboardFocusShowsTheRing()
    {
        QFETCH(QHIconButtonStyle, style);
        QFETCH(QPoint, edge);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *first = new QHIconButton(QHIconName::x, QStringLiteral("First"), {V::toolbar});
        auto *second = new QHIconButton(QHIconName::x, QStringLiteral("Second"), style);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        // Key events and hasFocus() depend on an active window, so being exposed is not enough
        // here.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseMove(&window, QPoint(2, 2));
        QTRY_VERIFY(!second->isHovered());

        // Gives the focus for the reason a click would, without moving the pointer, so that no
        // hover tints the picture.
        second->setFocus(Qt::MouseFocusReason);
        QVERIFY(second->hasFocus());
        QVERIFY(!second->showsFocusRing());
        // Taken while the button already has the focus, so the later difference comes from how the
        // focus arrived and not from having it.
        const QRgb plain = second->grab().toImage().pixel(edge);
        first->setFocus(Qt::MouseFocusReason);
        // A real Tab press makes Qt pass the focus on with the Tab reason, which is what brings up
        // the ring. It relies on the second button following the first in the tab order.
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QVERIFY(second->showsFocusRing());
        QVERIFY(second->grab().toImage().pixel(edge) != plain);
        QTest::keyClick(second, Qt::Key_Backtab);
        QTRY_VERIFY(first->hasFocus());
        QVERIFY(first->showsFocusRing());
        QVERIFY(!second->showsFocusRing());
        // Once the focus has left, the rim must return to the very colour it had before the ring.
        QCOMPARE(second->grab().toImage().pixel(edge), plain);
    }

    void accessibleByItsLabel()
    {
        QHIconButton button(QHIconName::x, QStringLiteral("Close"), {V::dark});
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Close"));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // Presses the button the way assistive technology does, with no mouse and no shown window.
        // The click has to be counted by the time this call returns, as nothing waits for it.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
    }
};

// Supplies a main() that creates the application object and runs the private slots as tests. The
// moc include after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_QHIconButton)
#include "tst_QHIconButton.moc"
