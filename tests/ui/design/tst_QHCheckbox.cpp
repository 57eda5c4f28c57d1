/*
 * Checks a checkbox in its two sizes and the bare mark it draws. The regular size toggles itself
 * when its row is clicked; the small one leaves its value alone and only signals a toggle or a
 * selection, and its owner passes the new value back through setChecked. Tests cover that split
 * for mouse, keyboard and assistive technology, then the drawn colours, corner shape and focus
 * ring, and last the fades. Timed tests advance a manual clock and then wait, because the amounts
 * are refreshed through the event loop. Widgets that take the clock are destroyed before it.
 */
#include "core/Clock.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

// Lets the nested enum be the type of a test data column. The macro specialises a Qt template, so
// it has to stand outside any namespace.
Q_DECLARE_METATYPE(qh::QHCheckbox::Size)

namespace {

// A window holding one regular checkbox with a label. The members are in this order on purpose:
// the box is built with the clock, and on destruction the root goes before the clock, taking with
// it the box that the layout has made its child.
struct Row {
    ManualClock clock;
    QWidget root;
    QHCheckbox *box;
    // Static rendering is the default, so a test that only wants the outcome of a click need not
    // move the clock. The constructor shows the window but does not wait; each test waits itself,
    // so that a failed wait ends that test.
    explicit Row(bool staticRendering = true, bool reduceMotion = false)
        : box(new QHCheckbox(QStringLiteral("Also add past meetings"), nullptr, clock))
    {
        env::set(&root, qhStaticRendering, staticRendering);
        env::set(&root, qhReduceMotion, reduceMotion);
        auto *layout = new QHBoxLayout(&root);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(box);
        // Without the stretch the box could be given the spare width, and the point computed by
        // label() would no longer fall on the text.
        layout->addStretch();
        root.resize(400, 80);
        root.show();
    }
    QPoint mark() const { return box->markRect().center().toPoint(); }
    // The gap between mark and label is 12 wide, so 6 past the mark's right edge is its middle:
    // with a mark from 0 to 24 that is x = 30, on neither the mark nor the text.
    QPoint gap() const { return QPoint(int(box->markRect().right()) + 6, box->height() / 2); }
    // Ten points in from the right end, which falls on the last letters of the label.
    QPoint label() const { return QPoint(box->width() - 10, box->height() / 2); }
};

} // namespace

class tst_QHCheckbox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theWholeRowToggles_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("mark") << QStringLiteral("mark");
        QTest::newRow("gap") << QStringLiteral("gap");
        QTest::newRow("label") << QStringLiteral("label");
    }
    void theWholeRowToggles()
    {
        QFETCH(QString, where);
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        // The points can only be computed once the row exists, so the table names the place and
        // the test turns the name into a position.
        const QPoint at = where == u"mark" ? row.mark() : where == u"gap" ? row.gap() : row.label();
        QSignalSpy toggled(row.box, &QAbstractButton::toggled);
        QTest::mouseClick(row.box, Qt::LeftButton, {}, at);
        QVERIFY(row.box->isChecked());
        QCOMPARE(row.box->onAmount(), 1.0);
        QTest::mouseClick(row.box, Qt::LeftButton, {}, at);
        QVERIFY(!row.box->isChecked());
        // One signal for each click, on and then off, so a click is neither missed nor counted
        // twice.
        QCOMPARE(toggled.count(), 2);
    }

    void spaceToggles()
    {
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        row.box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row.box, Qt::Key_Space);
        QVERIFY(row.box->isChecked());
    }

    void layout()
    {
        QHCheckbox box(QStringLiteral("Label"));
        const double text = QHTextLayout(QStringLiteral("Label"), QHTextStyle::body).idealWidth();
        // The mark's 24, the gap of 12 and the text's ideal width are added first and then rounded
        // up once, so the label is never given less than it needs. The height of 24 is the mark's.
        QCOMPARE(box.sizeHint(), QSize(int(std::ceil(24 + 12 + text)), 24));
        box.setLabelHidden(true);
        QCOMPARE(box.sizeHint(), QSize(24, 24)); // the mark alone, no trailing gap
    }

    void disabledIsHalfOpaqueAndDoesNotToggle()
    {
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        row.box->setEnabled(false);
        QCOMPARE(row.box->markOpacity(), 0.5);
        QTest::mouseClick(row.box, Qt::LeftButton, {}, row.mark());
        // Disabling stops the user's clicks but not the program: setChecked still works below and
        // gives the filled mark whose opacity is then measured.
        QVERIFY(!row.box->isChecked());
        // Half opacity over the window's background: neither the ground nor the full fill.
        row.box->setChecked(true);
        // Three points in from the left edge is past the border and short of the check mark, so
        // this reads the fill.
        const QColor drawn = row.box->grab().toImage().pixelColor(int(row.box->markRect().left()) + 3, row.mark().y());
        const QColor primary = QHColor::primary.resolve(QHAppearance::light);
        QVERIFY(drawn != primary);
        // A dark fill of about 26 at half opacity over a light ground near 255 comes to roughly
        // 140. The range of 80 to 180 leaves room for the platform's window colour while ruling
        // out both the full fill and the bare ground.
        QVERIFY2(drawn.lightness() < 180 && drawn.lightness() > 80, qPrintable(drawn.name()));
    }

    void colours_data()
    {
        QTest::addColumn<AppAppearance>("look");
        QTest::addColumn<QHAppearance>("appearance");
        QTest::newRow("light") << AppAppearance::light << QHAppearance::light;
        QTest::newRow("dark") << AppAppearance::dark << QHAppearance::dark;
    }
    void colours()
    {
        QFETCH(AppAppearance, look);
        QFETCH(QHAppearance, appearance);
        // The look comes from an anchor parented to the row's root, set before the box is grabbed,
        // so the colours drawn have to follow the look chosen for that window.
        Row row;
        (new AppAppearanceAnchor(&row.root))->setChoice(look);
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        const QRectF mark = row.box->markRect();
        QImage image = row.box->grab().toImage();
        // Off: a shadeWhite square (dark in the dark look) with a border outline, no check.
        QCOMPARE(image.pixelColor(mark.center().toPoint()), QHColor::shadeWhite.resolve(appearance));
        // The top row of the mark at its middle column, well away from the rounded corners, is
        // pure border.
        QCOMPARE(image.pixelColor(int(mark.center().x()), int(mark.top())), QHColor::border.resolve(appearance));
        row.box->setChecked(true);
        image = row.box->grab().toImage();
        QCOMPARE(image.pixelColor(int(mark.left()) + 3, int(mark.center().y())), QHColor::primary.resolve(appearance));
        // The check runs through the mark's middle in primaryForeground.
        bool checkSeen = false;
        // The whole mark is searched rather than one point, so the exact path of the check does
        // not matter. The match is exact, though, so at least one pixel must be fully covered and
        // not just a blended edge.
        for (int x = int(mark.left()); x < mark.right(); ++x)
            for (int y = int(mark.top()); y < mark.bottom(); ++y)
                checkSeen |= image.pixelColor(x, y) == QHColor::primaryForeground.resolve(appearance);
        QVERIFY(checkSeen);
    }

    // The checkbox and the mark used alone (given its value, not clicked) cross-fade alike.
    void changeCrossFades_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<bool>("reduceMotion");
        // Makes six rows, three for the checkbox and the same three for the mark alone. Reduced
        // motion is expected to fade just like normal motion; only static rendering changes at
        // once.
        for (const bool alone : {false, true}) {
            const char *who = alone ? "mark alone" : "checkbox";
            QTest::addRow("%s: motion", who) << alone << false << false;
            QTest::addRow("%s: reduce motion keeps the fade", who) << alone << false << true;
            QTest::addRow("%s: static: at once", who) << alone << true << false;
        }
    }
    void changeCrossFades()
    {
        QFETCH(bool, alone);
        QFETCH(bool, staticRendering);
        QFETCH(bool, reduceMotion);
        Row row(staticRendering, reduceMotion);
        // Made after the root was shown, so it needs its own show(). It stands outside the layout,
        // to the right of the box, and shares the row's clock so that both can be advanced
        // together.
        auto *mark = new QHCheckboxMark(false, &row.root, row.clock);
        mark->move(300, 20);
        mark->show();
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        const auto amount = [&] { return alone ? mark->onAmount() : row.box->onAmount(); };
        if (alone)
            mark->setOn(true);
        else
            QTest::mouseClick(row.box, Qt::LeftButton, {}, row.mark());
        if (staticRendering) {
            QCOMPARE(amount(), 1.0);
            return;
        }
        // The value has changed but no time has passed, so the fade must still be at its start and
        // not jump ahead.
        QCOMPARE(amount(), 0.0);
        // At 75 ms the fade is under way, with wide bounds so that the exact curve is free to
        // change. Another 100 ms makes 175 ms in all, by which time it must have finished.
        row.clock.advance(75ms);
        QTRY_VERIFY(amount() > 0.2 && amount() < 0.9);
        row.clock.advance(100ms);
        QTRY_COMPARE(amount(), 1.0);
    }

    void sizes_data()
    {
        QTest::addColumn<QHCheckbox::Size>("size");
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<QRectF>("mark");
        QTest::addColumn<int>("focus");
        // The regular box takes focus from a click as well as from Tab; the small one takes it
        // from Tab only, so clicking it leaves the focus where it was.
        QTest::newRow("regular, label hidden") << QHCheckbox::Size::Regular << QSize(24, 24) << QRectF(0, 0, 24, 24) << int(Qt::StrongFocus);
        // A box of 16 with 6 on each side gives a target of 28, and puts the mark at (6, 6).
        QTest::newRow("small: the target reaches 6 beyond the box") << QHCheckbox::Size::Small << QSize(28, 28)
                                                                     << QRectF(6, 6, 16, 16) << int(Qt::TabFocus);
    }
    void sizes()
    {
        QFETCH(QHCheckbox::Size, size);
        QFETCH(QSize, hint);
        QFETCH(QRectF, mark);
        QFETCH(int, focus);
        QHCheckbox box(size, QStringLiteral("Send the deck"));
        box.setLabelHidden(true);
        // No layout sizes this box, so it is given its hint before the mark's position is read.
        box.resize(box.sizeHint());
        QCOMPARE(box.sizeHint(), hint);
        QCOMPARE(box.markRect(), mark);
        QCOMPARE(int(box.focusPolicy()), focus);
    }

    void ownerDecidesClicks_data()
    {
        QTest::addColumn<QHCheckbox::Size>("size");
        QTest::addColumn<bool>("selectable");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("at");
        // Holds the expected ListClick as an int, with -1 for a click that should ask for a toggle
        // instead.
        QTest::addColumn<int>("selected"); // -1: toggled
        const auto small = QHCheckbox::Size::Small;
        QTest::newRow("small, plain") << small << true << int(Qt::NoModifier) << QPoint(14, 14) << -1;
        QTest::newRow("small, ctrl") << small << true << int(Qt::ControlModifier) << QPoint(14, 14) << int(ListClick::Command);
        QTest::newRow("small, shift") << small << true << int(Qt::ShiftModifier) << QPoint(14, 14) << int(ListClick::Shift);
        // With both modifiers down Ctrl wins, so the click is reported as Command and not as
        // Shift.
        QTest::newRow("small, ctrl and shift") << small << true << int(Qt::ControlModifier | Qt::ShiftModifier) << QPoint(14, 14)
                                               << int(ListClick::Command);
        // When the box is not selectable the modifiers lose their meaning and the click asks for a
        // toggle like any other.
        QTest::newRow("small, ctrl, no selection") << small << false << int(Qt::ControlModifier) << QPoint(14, 14) << -1;
        QTest::newRow("small, shift, no selection") << small << false << int(Qt::ShiftModifier) << QPoint(14, 14) << -1;
        // The box covers 6 to 22 of the 28 points, so (1, 1) and (27, 27) lie outside what is
        // drawn but inside the target, and must still count.
        QTest::newRow("small, outside the box, top left") << small << false << int(Qt::NoModifier) << QPoint(1, 1) << -1;
        QTest::newRow("small, outside the box, bottom right") << small << false << int(Qt::NoModifier) << QPoint(27, 27) << -1;
    }
    void ownerDecidesClicks()
    {
        QFETCH(QHCheckbox::Size, size);
        QFETCH(bool, selectable);
        QFETCH(int, modifiers);
        QFETCH(QPoint, at);
        QFETCH(int, selected);
        QHCheckbox box(size, QStringLiteral("Send the deck"));
        box.setSelectable(selectable);
        box.resize(box.sizeHint());
        QSignalSpy toggles(&box, &QHCheckbox::toggleRequested);
        QSignalSpy selects(&box, &QHCheckbox::selectRequested);
        QTest::mouseClick(&box, Qt::LeftButton, Qt::KeyboardModifiers(modifiers), at);
        // Each click yields exactly one request: either a toggle or a selection, never both and
        // never none.
        QCOMPARE(toggles.count(), selected < 0 ? 1 : 0);
        QCOMPARE(selects.count(), selected < 0 ? 0 : 1);
        if (selected >= 0)
            QCOMPARE(int(selects.first().first().value<ListClick>()), selected);
        QVERIFY(!box.isChecked()); // the owner decides
    }

    void ownerDecidesAssistiveToggle()
    {
        QHCheckbox box(QHCheckbox::Size::Small, QStringLiteral("Send the deck"));
        // The owner's setChecked does change the small box. The action below then sends one
        // request and leaves the value at true until the owner answers.
        box.setChecked(true);
        QSignalSpy toggles(&box, &QHCheckbox::toggleRequested);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&box);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Send the deck"));
        // An accessible name set explicitly takes precedence over the label as soon as it is set,
        // through the interface already in hand.
        box.setAccessibleName(QStringLiteral("Book the room")); // a task row names it by the task
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Book the room"));
        QVERIFY(a->state().checked);
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(toggles.count(), 1);
        QVERIFY(box.isChecked());
    }

    void assistiveToggleIgnoresHeldKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifier");
        QTest::newRow("ctrl held") << int(Qt::Key_Control) << int(Qt::ControlModifier);
        QTest::newRow("shift held") << int(Qt::Key_Shift) << int(Qt::ShiftModifier);
    }
    // Assistive technology switching a selectable box toggles the task even while a key that
    // would make a click select is down (a reader's user often holds Ctrl to hush speech).
    void assistiveToggleIgnoresHeldKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifier);
        QWidget host;
        auto *box = new QHCheckbox(QHCheckbox::Size::Small, QStringLiteral("Send the deck"), &host);
        // Selectable is what gives the modifiers a meaning; without it the test would pass whether
        // or not the held key was ignored.
        box->setSelectable(true);
        host.resize(120, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy toggles(box, &QHCheckbox::toggleRequested);
        QSignalSpy selects(box, &QHCheckbox::selectRequested);
        // The key goes to the host and is not released yet, which leaves the application's
        // modifier state as it is while a user holds the key.
        QTest::keyPress(&host, Qt::Key(key), Qt::KeyboardModifiers(modifier));
        // Makes sure the key really counts as held, since otherwise the action below would prove
        // nothing.
        QVERIFY(QGuiApplication::keyboardModifiers() & Qt::KeyboardModifiers(modifier));
        QAccessible::queryAccessibleInterface(box)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Released before the counts are compared, because a failed comparison returns at once and
        // would leave the key held for the rows that follow.
        QTest::keyRelease(&host, Qt::Key(key), Qt::NoModifier);
        QCOMPARE(toggles.count(), 1);
        QCOMPARE(selects.count(), 0);
    }

    // The small box is labelled by a task's text, which may hold an "&" ("Q&A prep"): that must
    // not become a window-wide Alt key that ticks the task (or shadows another Alt key), neither
    // when the box is made nor when the task is renamed and the box retitled in place.
    void smallLabelTakesNoKey_data()
    {
        QTest::addColumn<QString>("madeWith");
        QTest::newRow("labelled when made") << QStringLiteral("Q&A prep");
        QTest::newRow("retitled after") << QStringLiteral("Prep");
        QTest::newRow("retitled from another &key") << QStringLiteral("&Prep");
    }
    // A Qt button turns the letter after a single "&" in its text into an Alt shortcut, so "Q&A
    // prep" would claim Alt+A and "&Prep" would claim Alt+P. Both are tried in each row, the
    // second to catch a key left over from the old text.
    void smallLabelTakesNoKey()
    {
        QFETCH(QString, madeWith);
        QWidget host;
        auto *box = new QHCheckbox(QHCheckbox::Size::Small, madeWith, &host);
        box->setText(QStringLiteral("Q&A prep"));
        host.resize(120, 60);
        host.show();
        host.activateWindow();
        // Shortcuts fire only in the active window, so without this wait the missing presses could
        // be explained by the window and not by the box.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QSignalSpy presses(box, &QAbstractButton::pressed);
        QTest::keyClick(&host, Qt::Key_A, Qt::AltModifier);
        QTest::keyClick(&host, Qt::Key_P, Qt::AltModifier);
        QCOMPARE(presses.count(), 0);
        QVERIFY(!box->isDown());
        // Blocking the shortcut must not show in the name: the ampersand is neither dropped nor
        // doubled for a screen reader.
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), QStringLiteral("Q&A prep"));
    }

    void smallBoxLook_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("border");
        // Colours are given as token names and looked up with QHColor::find, so the rows hold for
        // whichever look the box is drawn in.
        QTest::newRow("off") << false << false << "shadeWhite" << "checkboxBorder";
        QTest::newRow("off, hovered: the border darkens") << false << true << "shadeWhite" << "neutral500";
        QTest::newRow("on") << true << false << "dawn700" << "dawn700";
        QTest::newRow("on, hovered: nothing changes") << true << true << "dawn700" << "dawn700";
    }
    // The small box as drawn, at 16 times its size: its fill and inside border in their tokens,
    // and its outline the kit's continuous rounded square, not a circular-cornered look-alike.
    void smallBoxLook()
    {
        QFETCH(bool, on);
        QFETCH(bool, hovered);
        QFETCH(QString, fill);
        QFETCH(QString, border);
        ManualClock clock;
        QWidget host;
        auto *box = new QHCheckbox(QHCheckbox::Size::Small, QStringLiteral("Send the deck"), &host, clock);
        box->setChecked(on);
        box->resize(box->sizeHint());
        host.resize(60, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        if (hovered) {
            QTest::mouseMove(box, box->markRect().center().toPoint());
            QTRY_VERIFY(box->isHovered());
        }
        // The look is read from the box itself and not assumed, so the expected colours match on a
        // dark desktop too.
        const QHAppearance look = QHDrawContext::of(box).appearance;
        clock.advance(1s); // the border's spring has settled
        QTRY_COMPARE(box->borderColor(), QHColor::find(border)->resolve(look));
        const QRectF mark = box->markRect();
        // Draws just the given area, in the box's own coordinates, at the given scale. The
        // translation comes after the scaling, so it counts in points and brings the area's top
        // left to pixel (0, 0). The ground is transparent, so alpha tells what the box covers.
        const auto render = [&](const QRectF &area, double scale) {
            QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.scale(scale, scale);
            painter.translate(-area.topLeft());
            box->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // Allows 2 per channel for rounding but insists on full opacity, so a faint or missing
        // fill cannot pass.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2
                && a.alpha() == 255;
        };
        const QImage whole = render(QRectF(box->rect()), 16);
        // Turns a point of the box into a pixel of the enlarged image: with the mark at (6, 6) the
        // point inside the fill is (9, 14), which is pixel (144, 224).
        const auto at = [&](const QPointF &p) { return whole.pixelColor((p * 16).toPoint()); };
        // A point clear of the check mark, and the middle of the 1.5-point border.
        const QPointF inFill = mark.topLeft() + QPointF(3, 8), inBorder(mark.center().x(), mark.top() + 0.75);
        QVERIFY2(near(at(inFill), QHColor::find(fill)->resolve(look)), qPrintable(at(inFill).name()));
        QVERIFY2(near(at(inBorder), QHColor::find(border)->resolve(look)), qPrintable(at(inBorder).name()));

        // Near the top left corner the two corner styles part by a few hundredths of a point:
        // drawn 100 times over, the outline there is the continuous one.
        const QPainterPath continuous = QHShapeTokens::roundedRect(mark, 4);
        const QPainterPath circular = QHShapeTokens::roundedRect(mark, 4, QHCornerStyle::circular);
        // True where only one of the two outlines holds the point, that is, in the thin sliver
        // between them.
        const auto parts = [&](const QPointF &p) { return continuous.contains(p) != circular.contains(p); };
        // At 3.9 of a corner radius of 4, almost where the circular corner meets the straight top
        // edge. The loop below goes down this column in steps of 0.001 and collects the heights at
        // which the outlines differ.
        const double x = mark.left() + 3.9;
        QList<double> ys;
        for (double y = mark.top(); y < mark.top() + 0.5; y += 0.001)
            if (parts(QPointF(x, y)))
                ys << y;
        // More than 40 steps mean a sliver over 0.04 points high, or 4 pixels at 100 times the
        // size. Its middle is then clear of the soft edge of either outline, and the pixel read
        // there is decisive.
        QVERIFY(ys.size() > 40);
        const QPointF between(x, (ys.first() + ys.last()) / 2);
        // Starts one point outside the mark so that the outer edge is in the picture, and covers 8
        // by 8 points, an image of 800 by 800 pixels.
        const QRectF corner(mark.topLeft() - QPointF(1, 1), QSizeF(8, 8));
        const QImage zoomed = render(corner, 100);
        const QColor drawn = zoomed.pixelColor(((between - corner.topLeft()) * 100).toPoint());
        // The point is either painted or not, and that must agree with the continuous outline;
        // since the two outlines disagree here, a circular corner would fail.
        QCOMPARE(drawn.alpha() > 128, continuous.contains(between));
    }

    void smallBoxRingFollowsTheKeyboard_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("ring");
        QTest::newRow("tabbed to") << int(Qt::TabFocusReason) << true;
        QTest::newRow("tabbed back to") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("clicked") << int(Qt::MouseFocusReason) << false;
    }
    // Tab walks through a list's task boxes: the one the keyboard is on, where Space toggles,
    // wears the ring round its box; one a click focused does not.
    void smallBoxRingFollowsTheKeyboard()
    {
        QFETCH(int, reason);
        QFETCH(bool, ring);
        QWidget host;
        env::set(&host, qhStaticRendering, true);
        auto *box = new QHCheckbox(QHCheckbox::Size::Small, QStringLiteral("Send the deck"), &host);
        box->resize(box->sizeHint());
        host.resize(60, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        // A widget has the keyboard focus only while its window is active, so activation has to be
        // complete before focus is given.
        QTRY_VERIFY(host.isActiveWindow());
        box->clearFocus(); // the window's activation may have handed it the focus already
        box->setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(box->hasFocus());
        const QImage drawn = box->grab().toImage();
        // Three points above the box is halfway into the margin of 6 around it, where the ring
        // runs and nothing else of the box is drawn.
        const QPointF above(box->markRect().center().x(), box->markRect().top() - 3);
        // The grabbed image is in device pixels, so the point is multiplied by the ratio: at a
        // ratio of 2, (14, 3) is read at (28, 6).
        const QColor shown = drawn.pixelColor((above * box->devicePixelRatioF()).toPoint());
        const QColor expected = QHColor::ring.resolve(QHDrawContext::of(box).appearance);
        // The differences of the three channels are summed, with 24 allowed for blending, and the
        // pixel must be nearly opaque. A transparent margin therefore never counts as a ring,
        // whatever its colour values.
        const bool isRing = std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green())
                + std::abs(shown.blue() - expected.blue()) <= 24 && shown.alpha() > 200;
        QVERIFY2(isRing == ring, qPrintable(shown.name(QColor::HexArgb)));
    }

    void ownerValueLands_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<double>("tickProgress"); // how much of the tick is drawn meanwhile
        // A negative progress stands for "somewhere below 1", as the tick is being undrawn and its
        // exact position is not fixed. With reduced motion the tick stays whole at 1.0 and only
        // its opacity falls.
        QTest::newRow("the tick draws back") << false << -1.0;
        QTest::newRow("reduce motion: only fades") << true << 1.0;
    }
    // The small box's value, passed back by its owner, takes time to land.
    void ownerValueLands()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(double, tickProgress);
        ManualClock clock;
        QWidget host;
        env::set(&host, qhStaticRendering, false);
        env::set(&host, qhReduceMotion, reduceMotion);
        auto *box = new QHCheckbox(QHCheckbox::Size::Small, QStringLiteral("Send the deck"), &host, clock);
        box->setChecked(true); // the first value is where it starts
        QCOMPARE(box->onAmount(), 1.0);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // This is the owner's answer arriving: the box is already on screen with a value, so the
        // change is animated, unlike the first one above.
        box->setChecked(false);
        clock.advance(60ms);
        QTRY_VERIFY(box->onAmount() > 0.05 && box->onAmount() < 0.95);
        if (tickProgress >= 0)
            QCOMPARE(box->markProgress(), tickProgress);
        else
            QVERIFY(box->markProgress() < 1.0);
        // Together with the 60 ms before, 260 ms have passed, enough for the fade to have ended at
        // exactly 0.
        clock.advance(200ms);
        QTRY_COMPARE(box->onAmount(), 0.0);
    }

    // Hiding the label takes it off the screen only; it remains the accessible name. The regular
    // box has no owner to ask, so the toggle action changes its value directly, and the same
    // interface reports the new state.
    void accessibleAsACheckBox()
    {
        QHCheckbox box(QStringLiteral("Also add past meetings"));
        box.setLabelHidden(true);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Also add past meetings"));
        QVERIFY(iface->state().checkable);
        QVERIFY(!iface->state().checked);
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(box.isChecked());
        QVERIFY(iface->state().checked);
    }
};

// Creates the application object before the tests run, which the widgets, their fonts and the
// accessibility interfaces depend on.
QTEST_MAIN(tst_QHCheckbox)
#include "tst_QHCheckbox.moc"
