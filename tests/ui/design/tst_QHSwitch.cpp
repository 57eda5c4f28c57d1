/*
 * Drives a toggle in a shown window with mouse and key events and reads back its geometry,
 * colours, cursor, focus ring and checked state. Row builds that window with its rendering
 * settings, and track() gives the point the clicks aim at. Tests with a window wait until it is
 * exposed, or active where the focus ring is checked, before sending events. Rows render
 * statically by default, so results can be compared straight after an event; the animated press
 * test turns that off and polls. The thumb colour and accessibility tests use a bare switch
 * without a window.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHSwitch.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using CS = QHSwitch::ControlSize;

namespace {

// The toggle is made without a parent; addWidget() hands it to root, which then deletes it, so the
// pointer must not be used after the Row is gone.
struct Row {
    QWidget root;
    QHSwitch *toggle = new QHSwitch(QStringLiteral("Play sounds"));
    // With static rendering on, a press or click shows its end state at once, which the plain
    // QCOMPAREs on thumb and track rely on.
    explicit Row(bool staticRendering = true, bool reduceMotion = false)
    {
        // Both settings are on root before the toggle joins it and before the window shows, so the
        // first paint already has them.
        env::set(&root, qhStaticRendering, staticRendering);
        env::set(&root, qhReduceMotion, reduceMotion);
        auto *layout = new QHBoxLayout(&root);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(toggle);
        layout->addStretch();
        root.resize(300, 80);
        root.show();
    }
    // The pointer outlives the window. Left where it was, it could hover the next row's toggle as
    // soon as that shows; (1, 1) lies in the empty 20 px margin.
    ~Row() { QTest::mouseMove(&root, QPoint(1, 1)); }
    QPoint track() const { return toggle->trackRect().center().toPoint(); }
};

} // namespace

class tst_QHSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Travel is what remains of the track's width after the thumb and a 2 px gap at both ends: 24
    // - 12 - 4 = 8 and 42 - 21 - 4 = 17.
    void metrics_data()
    {
        QTest::addColumn<CS>("size");
        QTest::addColumn<QSizeF>("track");
        QTest::addColumn<double>("thumb");
        QTest::addColumn<double>("travel");
        QTest::newRow("mini") << CS::mini << QSizeF(24, 16) << 12.0 << 8.0;
        QTest::newRow("small") << CS::small << QSizeF(24, 16) << 12.0 << 8.0;
        QTest::newRow("regular") << CS::regular << QSizeF(42, 25) << 21.0 << 17.0;
        QTest::newRow("extra large") << CS::extraLarge << QSizeF(42, 25) << 21.0 << 17.0;
    }
    void metrics()
    {
        QFETCH(CS, size);
        QFETCH(QSizeF, track);
        QFETCH(double, thumb);
        QFETCH(double, travel);
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        row.toggle->setControlSize(size);
        row.toggle->setLabelHidden(true);
        QCOMPARE(row.toggle->sizeHint(), track.toSize()); // the track alone, no gap
        // Gives the toggle its new hint at once instead of waiting for a later layout pass, so the
        // rectangles below belong to the size under test.
        row.toggle->adjustSize();
        QCOMPARE(row.toggle->thumbDiameter(), thumb);
        QCOMPARE(row.toggle->thumbTravel(), travel);
        // Read before the click and used again after it, since only the thumb moves. Along a 42 px
        // track it goes from 2..23 to 19..40, which leaves 2 px on the right.
        const QRectF t = row.toggle->trackRect();
        QCOMPARE(row.toggle->thumbRect().left() - t.left(), 2.0);
        QTest::mouseClick(row.toggle, Qt::LeftButton, {}, row.track());
        QVERIFY(row.toggle->isChecked());
        QCOMPARE(t.right() - row.toggle->thumbRect().right(), 2.0);
        // The two smaller sizes have an on colour of their own; the two larger ones use the
        // primary colour.
        const QColor on = (size == CS::mini || size == CS::small ? QHColor::switchOnSmall : QHColor::primary)
                              .resolve(QHAppearance::light);
        QCOMPARE(row.toggle->trackColor(QHAppearance::light), on);
    }

    void onlyTheTrackFlipsAndSpaceToggles()
    {
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        QSignalSpy toggled(row.toggle, &QAbstractButton::toggled);
        QTest::mouseClick(row.toggle, Qt::LeftButton, {}, QPoint(3, row.toggle->height() / 2)); // the label
        QCOMPARE(toggled.count(), 0);
        QTest::mousePress(row.toggle, Qt::LeftButton, {}, row.track());
        QVERIFY(!row.toggle->isChecked()); // flips on release
        QTest::mouseRelease(row.toggle, Qt::LeftButton, {}, row.track());
        QVERIFY(row.toggle->isChecked());
        row.toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row.toggle, Qt::Key_Space);
        QVERIFY(!row.toggle->isChecked());
        // One signal came from the release over the track and one from Space; the click on the
        // label added none.
        QCOMPARE(toggled.count(), 2);
    }

    // The ring tells the keyboard where it is: a switch reached by Tab or Backtab wears it, one
    // focused by a click on its track does not.
    void theRingShowsToTheKeyboardOnly_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("ring");
        QTest::newRow("tab") << Qt::TabFocusReason << true;
        QTest::newRow("backtab") << Qt::BacktabFocusReason << true;
        QTest::newRow("click") << Qt::MouseFocusReason << false;
    }
    void theRingShowsToTheKeyboardOnly()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, ring);
        Row row;
        row.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&row.root));
        // The window's activation may have given it the focus already.
        row.toggle->clearFocus();
        // A real click is sent, so that the focus reason comes from the toggle's own mouse
        // handling. It also flips the switch, which does not matter here.
        if (reason == Qt::MouseFocusReason)
            QTest::mouseClick(row.toggle, Qt::LeftButton, {}, row.track());
        else
            row.toggle->setFocus(reason);
        QTRY_VERIFY(row.toggle->hasFocus());
        QCOMPARE(row.toggle->showsFocusRing(), ring);
        row.toggle->clearFocus();
        QVERIFY(!row.toggle->showsFocusRing());
    }

    // The pointing hand promises a click: it shows over the track, which flips, and not over the
    // label beside it, which does not; a disabled switch shows the arrow everywhere.
    void theHandShowsOverTheTrackAlone()
    {
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        // cursor() falls back to the parent's cursor when the toggle has none of its own, so the
        // attribute is asked too: only a cursor set on the toggle counts.
        const auto hand = [&row] {
            return row.toggle->testAttribute(Qt::WA_SetCursor) && row.toggle->cursor().shape() == Qt::PointingHandCursor;
        };
        const QPoint label(3, row.toggle->height() / 2);
        QTest::mouseMove(row.toggle, label);
        // Without this wait the next check could pass merely because the move had not arrived yet.
        QTRY_VERIFY(row.toggle->underMouse());
        QVERIFY(!hand());
        QTest::mouseMove(row.toggle, row.track());
        QTRY_VERIFY(hand());
        QTest::mouseMove(row.toggle, label + QPoint(1, 0));
        QTRY_VERIFY(!hand());
        QTest::mouseMove(row.toggle, row.track());
        QTRY_VERIFY(hand());
        // The pointer rests from here on, so the change of the enabled state alone has to switch
        // the cursor, and at once, as these checks do not poll.
        row.toggle->setEnabled(false);
        QVERIFY(!hand());
        row.toggle->setEnabled(true);
        QVERIFY(hand()); // the pointer is still over the track
    }

    void disabledIsHalfOpaqueAndDoesNotFlip()
    {
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        // Checked first, so that a flip by the press below would show as unchecked and the track
        // has its on colour to compare.
        row.toggle->setChecked(true);
        row.toggle->setEnabled(false);
        QTest::mousePress(row.toggle, Qt::LeftButton, {}, row.track());
        QVERIFY(!row.toggle->pressEffect());
        QTest::mouseRelease(row.toggle, Qt::LeftButton, {}, row.track());
        QVERIFY(row.toggle->isChecked());
        QCOMPARE(row.toggle->opacity(), 0.5);
        QCOMPARE(row.toggle->trackColor(QHAppearance::light), QHColor::primary.resolve(QHAppearance::light));
        // The half opacity is the track's: the label reads as dark as an enabled one's.
        const auto darkestLabelInk = [&row] {
            const QImage shot = row.toggle->grab().toImage();
            int darkest = 255;
            // Stops 8 px short of the track, whose faded colours would otherwise enter the
            // minimum.
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < int(row.toggle->trackRect().left()) - 8; ++x)
                    darkest = std::min(darkest, qGray(shot.pixel(x, y)));
            return darkest;
        };
        // Taken before enabling: the other reading comes from the same toggle in its enabled
        // state.
        const int disabled = darkestLabelInk();
        row.toggle->setEnabled(true);
        QCOMPARE(disabled, darkestLabelInk());
    }

    // In the dark look the thumb goes from white to the background colour when switched on; in the
    // light look it is white when on. The look is passed in, so no window is needed.
    void thumbColourByLook()
    {
        QHSwitch s(QStringLiteral("x"));
        QCOMPARE(s.thumbColor(QHAppearance::dark), QColor(Qt::white));
        s.setChecked(true);
        QCOMPARE(s.thumbColor(QHAppearance::dark), QHColor::background.resolve(QHAppearance::dark));
        QCOMPARE(s.thumbColor(QHAppearance::light), QColor(Qt::white));
    }

    void pressGrowsTheThumbUnlessMotionIsReduced_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void pressGrowsTheThumbUnlessMotionIsReduced()
    {
        QFETCH(bool, reduceMotion);
        // Static rendering is off so that the animations run and reduced motion can make a
        // difference.
        Row row(false, reduceMotion);
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        QTest::mousePress(row.toggle, Qt::LeftButton, {}, row.track());
        if (reduceMotion)
            QCOMPARE(row.toggle->thumbScale(), 1.0);
        else
            QTRY_COMPARE(row.toggle->thumbScale(), 1.1);
        QTest::mouseRelease(row.toggle, Qt::LeftButton, {}, row.track());
        if (reduceMotion) {
            // The thumb moves at once; the track colour still fades.
            QCOMPARE(row.toggle->thumbRect().right(), row.toggle->trackRect().right() - 2);
            // Has to follow the release directly: once the fade has ended the colours are equal
            // and this would fail.
            QVERIFY(row.toggle->trackColor(QHAppearance::light) != QHColor::primary.resolve(QHAppearance::light));
        }
        QTRY_COMPARE(row.toggle->trackColor(QHAppearance::light), QHColor::primary.resolve(QHAppearance::light));
        QTRY_COMPARE(row.toggle->thumbRect().right(), row.toggle->trackRect().right() - 2);
    }

    // The pressed thumb grows away from the end it rests against, so it never pokes past the
    // capsule's far end: off it keeps its leading edge, on its trailing one.
    void thePressedThumbGrowsFromTheEndItRestsAt_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    // A 21 px thumb grows to 23.1 px. Measured from the left of a 42 px track, off it goes from
    // 2..23 to 2..25.1, on from 19..40 to 16.9..40.
    void thePressedThumbGrowsFromTheEndItRestsAt()
    {
        QFETCH(bool, on);
        Row row;
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        // Set before the resting rectangle is read, so that both rectangles belong to the same
        // end.
        row.toggle->setChecked(on);
        const QRectF rest = row.toggle->thumbRect();
        QTest::mousePress(row.toggle, Qt::LeftButton, {}, row.track());
        QCOMPARE(row.toggle->thumbScale(), 1.1);
        const QRectF pressed = row.toggle->thumbRect();
        QCOMPARE(pressed.width(), rest.width() * 1.1);
        // Sideways one edge is held, but vertically the thumb grows evenly about its centre.
        QCOMPARE(pressed.center().y(), rest.center().y());
        if (on)
            QCOMPARE(pressed.right(), rest.right());
        else
            QCOMPARE(pressed.left(), rest.left());
        QTest::mouseRelease(row.toggle, Qt::LeftButton, {}, row.track());
    }

    void accessibleAsACheckBoxEvenWithTheLabelHidden()
    {
        QHSwitch s(QStringLiteral("Play sounds"));
        s.setLabelHidden(true);
        // Qt's accessibility cache owns the interface, so it is not deleted here. It reads the
        // live switch: the same pointer reports the new state after the action.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&s);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Play sounds"));
        QVERIFY(iface->state().checkable);
        QVERIFY(!iface->state().checked);
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(s.isChecked());
        QVERIFY(iface->state().checked);
    }
};

QTEST_MAIN(tst_QHSwitch)
#include "tst_QHSwitch.moc"
