/*
 * Checks a push button in two ways: some tests ask the style value alone for its metrics and
 * colours, others put real buttons in a shown window, send them mouse, key and accessibility
 * events and compare the pixels they draw. A test with a matching _data slot runs once per row and
 * fetches its columns by name. Most window tests render statically, so a new state can be read as
 * soon as its event has arrived; the underline test drives a manual clock instead to catch the
 * values in between. Layout margins of 20 leave a strip where the pointer is off the buttons.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHProgress.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace qh;
using namespace std::chrono_literals;
using V = QHButtonStyle::Variant;
using S = QHButtonStyle::Size;
using Shape = QHButtonStyle::Shape;

namespace {

// A shown window that renders statically, so state changes land at once.
struct Window {
    QWidget root;
    QHBoxLayout *layout = new QHBoxLayout(&root);
    // The environment value sits on the root, so buttons put in the layout later get static
    // rendering from it. The margin of 20 is used by the tests: a pointer at (2, 2) of the root is
    // over no button, and a button that fills the width is 40 narrower than the root.
    Window()
    {
        env::set(&root, qhStaticRendering, true);
        layout->setContentsMargins(20, 20, 20, 20);
        root.resize(400, 100);
    }
    // Called after the buttons are in the layout, because sizes and positions are read straight
    // after it. Waiting for exposure means the mouse events that follow reach a window that is
    // really on screen.
    void show()
    {
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }
};

// Draws the widget over plain white in an image of its logical size, so one pixel is one point
// whatever the screen's scale. DrawChildren without DrawWindowBackground leaves the window's own
// background out, and anything translucent blends with a known white.
QImage render(QWidget &w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    w.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class tst_QHButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The xs rows show the two exceptions of that size: the spinner is 12 rather than 14, and
    // secondary drops from its usual weight of 600 to 550.
    void metrics_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<S>("size");
        QTest::addColumn<double>("height"); // 0: follows the label
        QTest::addColumn<double>("padding");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("spinner");
        QTest::newRow("primary xs") << V::primary << S::xs << 32.0 << 12.0 << 550 << 12.0;
        QTest::newRow("secondary xs keeps caption 550") << V::secondary << S::xs << 32.0 << 12.0 << 550 << 12.0;
        QTest::newRow("secondary sm") << V::secondary << S::sm << 32.0 << 12.0 << 600 << 14.0;
        QTest::newRow("ghost md") << V::ghost << S::md << 36.0 << 16.0 << 550 << 14.0;
        QTest::newRow("lumen lg") << V::lumen << S::lg << 40.0 << 24.0 << 550 << 14.0;
        QTest::newRow("link md") << V::link << S::md << 0.0 << 4.0 << 600 << 14.0;
        QTest::newRow("linkSecondary lg") << V::linkSecondary << S::lg << 0.0 << 4.0 << 550 << 14.0;
    }
    void metrics()
    {
        QFETCH(V, variant);
        QFETCH(S, size);
        QFETCH(double, height);
        QFETCH(double, padding);
        QFETCH(int, weight);
        QFETCH(double, spinner);
        const QHButtonStyle style{variant, size, Shape::rounded, false, false};
        // A link style has no fixed height and returns an empty optional, which value_or turns
        // into the 0 of the table.
        QCOMPARE(style.height().value_or(0), height);
        QCOMPARE(style.horizontalPadding(), padding);
        QCOMPARE(style.textStyle().spec.weight, weight);
        QCOMPARE(style.spinnerSize(), spinner);
        // Label of 20 (one line) → link buttons are 28 high.
        QCOMPARE(style.sizeFor(QSizeF(50, 20)).height(), height > 0 ? height : 28.0);
    }

    void framesMatchAcrossFilledVariants()
    {
        QHButton secondary(QStringLiteral("Save"), {V::secondary, S::md});
        QHButton outline(QStringLiteral("Save"), {V::outline, S::md});
        QHButton ghost(QStringLiteral("Save"), {V::ghost, S::md});
        // Same label weight for secondary only; outline and ghost share a width with each other.
        QCOMPARE(outline.sizeHint().height(), secondary.sizeHint().height());
        QCOMPARE(ghost.sizeHint(), outline.sizeHint());
        QHButton link(QStringLiteral("Save"), {V::link, S::md});
        QCOMPARE(link.sizeHint().height(), 28);
        // A plain link has square corners, while a pill takes half the height: 28 / 2 = 14.
        QCOMPARE(QHButtonStyle({V::link, S::md}).cornerRadius(QRectF(0, 0, 60, 28)), 0.0);
        QCOMPARE(QHButtonStyle({V::link, S::md, Shape::pill}).cornerRadius(QRectF(0, 0, 60, 28)), 14.0);
    }

    // A menu button's chevron stands its gap after the title, inside the padding, and leaves the
    // title where it was.
    void trailingIconFollowsTheTitle()
    {
        const QHButtonStyle style{V::secondary, S::sm};
        Window w;
        auto *plain = new QHButton(QStringLiteral("Assign"), style);
        auto *menu = new QHButton(QStringLiteral("Assign"), style);
        menu->setTrailingIcon(QHButton::TrailingIcon{QHIconName::chevronDown, 12, 2.5, 4});
        w.layout->addWidget(plain);
        w.layout->addWidget(menu);
        // The stretch takes up the spare width, so both buttons keep their size hints and can be
        // compared pixel by pixel.
        w.layout->addStretch(1);
        w.show();
        // The icon adds its own 12 and the gap of 4, hence 16 more width and no more height.
        QCOMPARE(menu->sizeHint(), QSize(plain->sizeHint().width() + 16, plain->sizeHint().height()));
        QCOMPARE(menu->size(), menu->sizeHint());
        const QImage withIcon = render(*menu);
        const int padding = int(style.horizontalPadding());
        // The title's area is taken from the plain button: its width less the padding on both
        // sides. Cut from both images at the same place, it must match exactly, which shows that
        // the icon has not shifted the text.
        const QRect title(padding, 0, plain->width() - 2 * padding, withIcon.height());
        QCOMPARE(withIcon.copy(title), render(*plain).copy(title));
        // The chevron's ink in its 12 points before the trailing padding.
        const QRect icon(withIcon.width() - padding - 12, (withIcon.height() - 12) / 2, 12, 12);
        // Two pixels left of the icon is inside the gap of 4, and near the top edge, so this
        // samples the bare fill. Pixels in the icon's square that differ from it count as ink.
        const QColor fill = withIcon.pixelColor(icon.left() - 2, 2);
        int ink = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                ink += withIcon.pixelColor(x, y) != fill;
        // The threshold asks for a visible drawing without tying the test to the exact number of
        // antialiased pixels.
        QVERIFY(ink > 10);
    }

    void hoverAndPressThroughRealEvents_data()
    {
        QTest::addColumn<V>("variant");
        QTest::newRow("primary") << V::primary;
        QTest::newRow("ghost") << V::ghost;
        QTest::newRow("link") << V::link;
    }
    void hoverAndPressThroughRealEvents()
    {
        QFETCH(V, variant);
        Window w;
        auto *button = new QHButton(QStringLiteral("Continue"), {variant, S::md});
        w.layout->addWidget(button);
        w.show();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        const QPoint centre = button->rect().center();
        QVERIFY(!button->isHovered());
        QTest::mouseMove(button, centre);
        // The move arrives through the event loop, so hover is waited for. Once it is there,
        // static rendering lets the amounts below be compared at once.
        QTRY_VERIFY(button->isHovered());
        QVERIFY(button->isActive());
        QCOMPARE(button->activeAmount(), 1.0);
        // The underline belongs to the link variant; the other rows must stay at 0 even while they
        // are active.
        QCOMPARE(button->showsUnderline(), variant == V::link);
        QCOMPARE(button->underlineAmount(), variant == V::link ? 1.0 : 0.0);
        QVERIFY(QHPointerModifier::showsHand(button));
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        QVERIFY(button->isDown());
        QVERIFY(button->isActive());
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
        QCOMPARE(clicked.count(), 1);
        // This point is in the window's margin, so the pointer leaves the button and the whole
        // active look must go back to rest.
        QTest::mouseMove(&w.root, QPoint(2, 2));
        QTRY_VERIFY(!button->isHovered());
        QCOMPARE(button->activeAmount(), 0.0);
        QVERIFY(!button->showsUnderline());
        QCOMPARE(button->underlineAmount(), 0.0);
    }

    // The shape is where the button answers: the corners a pill or a rounded rectangle leaves
    // out take no click, so they show neither the hover nor the hand that promise one.
    void theShapeAloneHoversAndShowsTheHand_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<Shape>("shape");
        QTest::newRow("primary pill") << V::primary << Shape::pill;
        QTest::newRow("secondary rounded") << V::secondary << Shape::rounded;
        QTest::newRow("link pill") << V::link << Shape::pill;
    }
    void theShapeAloneHoversAndShowsTheHand()
    {
        QFETCH(V, variant);
        QFETCH(Shape, shape);
        Window w;
        auto *button = new QHButton(QStringLiteral("Continue"), {variant, S::md, shape});
        w.layout->addWidget(button);
        w.show();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // cursor() falls back to the parent's cursor when a widget has none of its own, so the
        // attribute is checked too: the hand must be set on the button itself.
        const auto hand = [button] {
            return button->testAttribute(Qt::WA_SetCursor) && button->cursor().shape() == Qt::PointingHandCursor;
        };
        // With a pill 36 high the radius is 18, and (1, 1) lies about 24 from the corner circle's
        // centre at (18, 18), so it is in the widget's rectangle but outside its shape.
        const QPoint corner(1, 1);
        QTest::mouseMove(button, corner);
        // underMouse goes by the rectangle. Waiting for it proves that the pointer has reached the
        // button, so the missing hover below is a decision and not an event still on its way.
        QTRY_VERIFY(button->underMouse());
        QVERIFY(!button->isHovered());
        QVERIFY(!hand());
        QTest::mouseClick(button, Qt::LeftButton, {}, corner);
        QCOMPARE(clicked.count(), 0);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QVERIFY(hand());
        // Still outside the shape but inside the rectangle, so the widget gets no leave event
        // here: the hover has to end on the move alone.
        QTest::mouseMove(button, corner + QPoint(1, 0));
        QTRY_VERIFY(!button->isHovered());
        QVERIFY(!hand());
        QTest::mouseMove(&w.root, QPoint(2, 2));
    }

    // A link's underline comes in and goes out on the hover spring, as a filled button's colour
    // does, rather than popping; disabling takes it away at once.
    void linkUnderlineSpringsWithTheHover()
    {
        // The clock is declared before the root, so the root and the button it owns are destroyed
        // first. The Window helper is not used because its static rendering would skip the values
        // in between.
        ManualClock clock;
        QWidget root;
        auto *layout = new QHBoxLayout(&root);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *button = new QHButton(QStringLiteral("Learn more"), {V::linkSecondary, S::md}, nullptr, clock);
        layout->addWidget(button);
        root.resize(300, 100);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        // showsUnderline gives the state being headed for and changes with the hover;
        // underlineAmount is how far the spring has come and moves only with the clock.
        QVERIFY(button->showsUnderline());
        QCOMPARE(button->underlineAmount(), 0.0); // no time has passed yet
        clock.advance(40ms);
        QTRY_VERIFY(button->underlineAmount() > 0);
        QVERIFY(button->underlineAmount() < 1);
        clock.advance(2s);
        QTRY_COMPARE(button->underlineAmount(), 1.0);
        QTest::mouseMove(&root, QPoint(2, 2));
        QTRY_VERIFY(!button->isHovered());
        // The hover has ended but the clock has stood still, so the underline is still whole:
        // leaving starts a spring back and does not reset it.
        QCOMPARE(button->underlineAmount(), 1.0);
        clock.advance(2s);
        QTRY_COMPARE(button->underlineAmount(), 0.0);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        clock.advance(2s);
        QTRY_COMPARE(button->underlineAmount(), 1.0);
        // Disabled with the pointer still over it and the underline fully drawn, so the 0 below
        // can come neither from a leave nor from the clock, which is not advanced.
        button->setEnabled(false);
        QCOMPARE(button->underlineAmount(), 0.0);
        QTest::mouseMove(&root, QPoint(2, 2));
    }

    void disabledKeepsRestLookAndIgnoresClicks()
    {
        Window w;
        auto *button = new QHButton(QStringLiteral("Delete"), {V::primary, S::md});
        w.layout->addWidget(button);
        w.show();
        button->setEnabled(false);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // Taken after disabling, so the comparison below tests the effect of hover alone and not
        // the change of opacity.
        const QImage rest = render(*button);
        QTest::mouseMove(button, button->rect().center());
        // A disabled button still tracks the hover. What it must not do is turn that into the
        // active look, the hand or a click.
        QTRY_VERIFY(button->isHovered());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!button->isActive());
        QVERIFY(!QHPointerModifier::showsHand(button));
        const QImage hovered = render(*button);
        QCOMPARE(hovered, rest);
        // `primary` (#1A1A1A) at half opacity over white, beside the label.
        const QColor fill = hovered.pixelColor(4, button->height() / 2);
        // Half of 26 and half of 255 add up to 140.5, so the red channel should be about 141; the
        // 2 to spare absorbs rounding in the blend.
        QVERIFY2(qAbs(fill.red() - 141) <= 2, qPrintable(fill.name()));
    }

    void lumenLooksTheSameInBothLooks()
    {
        const QHButtonStyle lumen{V::lumen, S::md};
        QCOMPARE(lumen.labelColor(QHAppearance::light), QColor(26, 26, 26));
        QCOMPARE(lumen.labelColor(QHAppearance::dark), QColor(26, 26, 26));
        QCOMPARE(lumen.fillColor(QHAppearance::dark, false), lumen.fillColor(QHAppearance::light, false));
        // alphaF returns a float, and QCOMPARE needs both sides to be of one type, hence the f
        // suffix.
        QCOMPARE(lumen.fillColor(QHAppearance::light, true).alphaF(), 0.85f);
        QCOMPARE(QHButtonStyle({V::ghost}).fillColor(QHAppearance::light, false).alpha(), 0);
    }

    void loadingKeepsSizeAndStaysClickable()
    {
        Window w;
        auto *button = new QHButton(QStringLiteral("Send invitation"), {V::primary, S::xs});
        w.layout->addWidget(button);
        w.show();
        // The size is kept from before loading, since a button that changed width when its label
        // gave way to the spinner would move its neighbours.
        const QSize before = button->sizeHint();
        const QImage idle = render(*button);
        button->setLoading(true);
        QCOMPARE(button->sizeHint(), before);
        QCOMPARE(button->loadingAmount(), 1.0);
        QVERIFY(render(*button) != idle);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // Loading does not block input: clicked is still emitted, so whoever starts the work must
        // cope with a second click.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(clicked.count(), 1);
    }

    // The busy mark is the kit's spinner itself, of the size's spinner size, in the label's
    // colour, centred over the fill: drawn as a spinner alone draws.
    void loadingShowsTheKitsSpinner_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<S>("size");
        QTest::newRow("primary xs") << V::primary << S::xs;
        QTest::newRow("secondary md") << V::secondary << S::md;
        QTest::newRow("lumen lg") << V::lumen << S::lg;
    }
    void loadingShowsTheKitsSpinner()
    {
        QFETCH(V, variant);
        QFETCH(S, size);
        const QHButtonStyle style{variant, size};
        Window w;
        auto *button = new QHButton(QStringLiteral("Send invitation"), style);
        w.layout->addWidget(button);
        w.show();
        QVERIFY(!button->spinner()->isVisible());
        button->setLoading(true);
        QHSpinner *spinner = button->spinner();
        QVERIFY(spinner->isVisible());
        QCOMPARE(spinner->spinnerSize(), style.spinnerSize());
        QCOMPARE(spinner->period(), QHSpinner::Period::standard);
        // The spinner's geometry is in whole points, so an odd remainder cannot be split evenly
        // and may leave it half a point off centre.
        const QPointF offCentre = QRectF(spinner->geometry()).center() - QRectF(button->rect()).center();
        QVERIFY(std::abs(offCentre.x()) <= 0.5 && std::abs(offCentre.y()) <= 0.5);

        // The same spinner alone, over the button's fill.
        QWidget alone;
        // A static spinner stands still, which is what makes an exact comparison of two separately
        // drawn spinners possible.
        env::set(&alone, qhStaticRendering, true);
        alone.setFixedSize(spinner->size());
        auto *reference = new QHSpinner(style.spinnerSize(), QHSpinner::Period::standard, &alone);
        reference->setColor(style.labelInk());
        reference->setGeometry(alone.rect());
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        const QImage drawn = render(*button).copy(spinner->geometry()).convertToFormat(QImage::Format_ARGB32);
        QImage expected(alone.size(), QImage::Format_ARGB32);
        expected.fill(drawn.pixelColor(0, 0)); // the fill, outside the ring
        {
            QPainter painter(&expected);
            // The lone spinner is painted onto the button's own fill colour, so its soft edges
            // blend with the same ground and the images can be equal to the pixel. The painter's
            // scope ends before the image is compared.
            alone.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        QCOMPARE(drawn, expected);

        button->setLoading(false);
        QVERIFY(!spinner->isVisible());
    }

    void fillsWidthSpansItsContainer()
    {
        Window w;
        auto *wide = new QHButton(QStringLiteral("OK"), {V::secondary, S::md, Shape::rounded, false, true});
        w.layout->addWidget(wide);
        w.show();
        // The root's width less the two side margins of 20.
        QCOMPARE(wide->width(), w.root.width() - 40);
        QCOMPARE(wide->height(), 36);
    }

    void keyboardFocusShowsRingAndSpacePresses()
    {
        Window w;
        auto *first = new QHButton(QStringLiteral("One"));
        auto *second = new QHButton(QStringLiteral("Two"));
        w.layout->addWidget(first);
        w.layout->addWidget(second);
        w.show();
        // Tab moves the focus only in the active window.
        w.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        QSignalSpy clicked(second, &QAbstractButton::clicked);
        // Focus given by the mouse shows no ring, although the button does have the focus; the Tab
        // that follows gives the same kind of button its ring.
        first->setFocus(Qt::MouseFocusReason);
        QVERIFY(!first->showsFocusRing());
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QVERIFY(second->showsFocusRing());
        QTest::keyClick(second, Qt::Key_Space);
        QCOMPARE(clicked.count(), 1);
    }

    void accessibleAsAPushButton()
    {
        QHButton button(QStringLiteral("Save"), {V::primary});
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Save"));
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        // The interface fetched earlier is kept and asked again, so it must read the button's
        // present state each time.
        button.setLoading(true);
        QVERIFY(iface->state().busy);
        button.setEnabled(false);
        QVERIFY(iface->state().disabled);
        // The count stays at 1 from the first press: a disabled button ignores the press action as
        // it ignores the mouse.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it, or its meta-object would be missing at link time.
QTEST_MAIN(tst_QHButton)
#include "tst_QHButton.moc"
