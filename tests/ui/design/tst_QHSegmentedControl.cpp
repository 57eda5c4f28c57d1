/*
 * Drives the segmented control by mouse, keyboard, accessibility action and setSelection(), and
 * checks that the selection, the thumb, the label colours and the spoken state agree. Most tests
 * use Control, a window holding three segments with the values 1, 2 and 3. Static rendering is its
 * default, so results can be read at once; the animated row waits in real time with the QTRY
 * macros. Buttons are indexed from 0 while values start at 1, so button(2) stands for value 3.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHSegmentedControl.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

// Window and control for one test. The layout makes root the control's parent, so root deletes it.
struct Control {
    QWidget root;
    QHSegmented *control;
    explicit Control(const QVariant &selection, bool staticRendering = true)
    {
        control = new QHSegmented({{1, QStringLiteral("List")}, {2, QStringLiteral("Board view")}, {3, QStringLiteral("Day")}},
                                  selection);
        // Set before the control joins the window, so it follows the setting from its first show.
        env::set(&root, qhStaticRendering, staticRendering);
        auto *layout = new QHBoxLayout(&root);
        layout->setContentsMargins(30, 30, 30, 30);
        layout->addWidget(control);
        // Takes up the spare width, leaving the control at the size its titles ask for.
        layout->addStretch();
        root.resize(500, 100);
        root.show();
    }
    // Parks the pointer in the margin, away from the segments, so that no hover is left for the
    // next test. The body runs before root is destroyed, so the window still exists.
    ~Control() { QTest::mouseMove(&root, QPoint(1, 1)); }
    QHSegmentButton *button(int i) const { return control->buttons().at(i); }
};

} // namespace

class tst_QHSegmentedControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeFollowsTheTitles()
    {
        Control c(1);
        QVERIFY(QTest::qWaitForWindowExposed(&c.root));
        QCOMPARE(c.control->height(), 34);
        QVERIFY(c.button(1)->width() > c.button(2)->width());
        // The control is 4 wider than its buttons together.
        int width = 4;
        for (QHSegmentButton *b : c.control->buttons())
            width += b->width();
        QCOMPARE(c.control->width(), width); // it does not stretch
        // Value 1 belongs to the first button, and the thumb covers exactly that button.
        QCOMPARE(c.control->thumbRect(), QRectF(c.button(0)->geometry()));
    }

    void clickMovesTheThumb_data()
    {
        QTest::addColumn<bool>("staticRendering");
        QTest::newRow("static") << true;
        QTest::newRow("animated") << false;
    }
    // Comparing with staticRendering covers both rows in one line: the thumb must have arrived
    // right after the click when static, and must still be on its way when animated.
    void clickMovesTheThumb()
    {
        QFETCH(bool, staticRendering);
        Control c(1, staticRendering);
        QVERIFY(QTest::qWaitForWindowExposed(&c.root));
        QSignalSpy changed(c.control, &QHSegmented::selectionChanged);
        QTest::mouseClick(c.button(1), Qt::LeftButton, {}, c.button(1)->rect().center());
        QCOMPARE(c.control->selection().toInt(), 2);
        QCOMPARE(c.control->thumbRect() == c.control->thumbTarget(), staticRendering);
        // The titles cross-fade with the thumb.
        const QColor selected = QHColor::foreground.resolve(QHAppearance::light);
        QCOMPARE(c.button(1)->displayedColor(QHAppearance::light) == selected, staticRendering);
        QTRY_COMPARE(c.button(1)->displayedColor(QHAppearance::light), selected);
        QTRY_COMPARE(c.control->thumbRect(), QRectF(c.button(1)->geometry()));
        // Clicking the selected segment sets the same value again; nothing moves.
        QTest::mouseClick(c.button(1), Qt::LeftButton, {}, c.button(1)->rect().center());
        // The signal is sent for the second click too, although the value stays 2. Receivers can't
        // take it as proof of a change.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(c.control->thumbRect(), QRectF(c.button(1)->geometry()));
    }

    void hoverAndUnmatchedSelection()
    {
        // No segment has the value 42, so there is no thumb and the labels keep their resting
        // colour.
        Control c(42);
        QVERIFY(QTest::qWaitForWindowExposed(&c.root));
        QVERIFY(!c.control->thumbRect());
        // Compares addresses, so it asks which colour token is in use. Two tokens that resolve to
        // the same colour would not pass for each other.
        QCOMPARE(&c.button(0)->labelColor(), &QHColor::neutral500);
        QTest::mouseMove(c.button(0), c.button(0)->rect().center());
        QTRY_VERIFY(c.button(0)->isHovered());
        QCOMPARE(&c.button(0)->labelColor(), &QHColor::neutral600);
        // The pointer is still on this button, so this shows that being selected outranks being
        // hovered.
        c.control->setSelection(1);
        QCOMPARE(&c.button(0)->labelColor(), &QHColor::foreground);
        QTest::mouseMove(c.button(2), c.button(2)->rect().center());
        QTRY_VERIFY(c.button(2)->isHovered());
        QVERIFY(!c.button(0)->isHovered());
    }

    // The raised thumb casts a soft shadow: blurred, it reaches past the thumb's sides too,
    // not only below it.
    void theThumbsShadowIsSoft()
    {
        // The middle segment is chosen so that there is track on both sides of the thumb for the
        // shadow to fall on.
        Control c(2);
        QVERIFY(QTest::qWaitForWindowExposed(&c.root));
        const QImage image = c.control->grab().toImage();
        // The checks below use widget coordinates as pixel positions, which holds only at a ratio
        // of 1.
        QCOMPARE(image.devicePixelRatio(), 1.0);
        const QRect thumb = c.control->thumbRect()->toRect();
        const int middle = thumb.center().y();
        // Taken at the top edge above the first segment, away from the thumb, as the plain track
        // colour to compare with.
        const QColor track = image.pixelColor(c.button(0)->geometry().center().x(), 1);
        QCOMPARE(track, QHColor::backgroundSecondary.resolve(QHAppearance::light));
        // QRect::right() is the last column inside the rectangle, so adding 1 gives the first one
        // outside. The same goes for bottom() below.
        for (const int x : {thumb.left() - 1, thumb.right() + 1}) {
            const QColor beside = image.pixelColor(x, middle);
            QVERIFY2(beside.lightness() < track.lightness(), qPrintable(QStringLiteral("x %1: %2 against %3")
                                                                           .arg(x).arg(beside.name(), track.name())));
        }
        // Below, where it falls, it is darkest.
        QVERIFY(image.pixelColor(thumb.center().x(), thumb.bottom() + 1).lightness()
                < image.pixelColor(thumb.left() - 1, middle).lightness());
    }

    // A disabled control keeps its rest colours at half opacity and answers no hover.
    void disabledControlIsFaded()
    {
        Control c(1);
        QVERIFY(QTest::qWaitForWindowExposed(&c.root));
        // Static rendering means no fade has to finish before either picture is taken.
        const QImage rest = c.control->grab().toImage();
        c.control->setEnabled(false);
        const QImage disabled = c.control->grab().toImage();
        QVERIFY(disabled != rest);
        QTest::mouseMove(c.button(2), c.button(2)->rect().center());
        QCOMPARE(&c.button(2)->labelColor(), &QHColor::neutral500);
        // The whole picture must be the same with the pointer over a segment, not just the label
        // colour.
        QCOMPARE(c.control->grab().toImage(), disabled);
    }

    void segmentsAreAccessibleChoices()
    {
        Control c(1);
        QAccessibleInterface *day = QAccessible::queryAccessibleInterface(c.button(2));
        QVERIFY(day);
        QCOMPARE(day->role(), QAccessible::RadioButton);
        QCOMPARE(day->text(QAccessible::Name), QStringLiteral("Day"));
        QVERIFY(!day->state().checked);
        // Pressing through the accessibility interface must select as a click does. The state is
        // asked for again afterwards, since the earlier one was a snapshot.
        day->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(c.control->selection().toInt(), 3);
        QVERIFY(day->state().checked);
        QVERIFY(day->state().selected);
    }

    // Tab reaches each segment and Space picks it, wearing the kit's ring while the keyboard is
    // on it; a click picks a segment without taking the keyboard there (no ring).
    void theKeyboardReachesEverySegment()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        // Gives the keyboard a place to start, so that the first Tab enters the control from
        // outside.
        auto *before = new QLineEdit;
        auto *control = new QHSegmented({{1, QStringLiteral("List")}, {2, QStringLiteral("Board view")}, {3, QStringLiteral("Day")}}, 1);
        auto *layout = new QHBoxLayout(&root);
        layout->addWidget(before);
        layout->addWidget(control);
        root.resize(600, 100);
        root.show();
        root.activateWindow();
        // Keyboard focus needs an active window; one that is merely exposed is not enough.
        QVERIFY(QTest::qWaitForWindowActive(&root));
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QHSegmentButton *list = control->buttons().at(0);
        QHSegmentButton *board = control->buttons().at(1);
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(list->showsFocusRing());
        QTest::keyClick(list, Qt::Key_Tab);
        QTRY_VERIFY(board->hasFocus());
        QTest::keyClick(board, Qt::Key_Space);
        QCOMPARE(control->selection().toInt(), 2);
        QHSegmentButton *day = control->buttons().at(2);
        // The click selects value 3, but the keyboard focus must not move to the clicked segment.
        QTest::mouseClick(day, Qt::LeftButton, {}, day->rect().center());
        QCOMPARE(control->selection().toInt(), 3);
        QVERIFY(!day->hasFocus());
        QVERIFY(!day->showsFocusRing());
    }

    // A reader hears the segment that stops being the chosen one and the one that becomes it,
    // whether a press or the owner changed the selection, and nothing when it stays.
    void aReaderHearsTheNewChoice()
    {
        // Declared before the control, so it is listening before the first change and outlives the
        // window.
        test::AccessibilityEvents heard;
        Control c(1);
        QVERIFY(QTest::qWaitForWindowExposed(&c.root));
        QAccessibleInterface *day = QAccessible::queryAccessibleInterface(c.button(2));
        day->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(day->state().checked && !QAccessible::queryAccessibleInterface(c.button(0))->state().checked);
        // Keeps the events in which checked and selected are both set. The result is stored before
        // clear() empties the record for the next step.
        const QList<QObject *> pressed = heard.stateChanges([](const QAccessible::State &s) { return s.checked && s.selected; });
        heard.clear();
        // The press moved the choice from value 1 to 3, and this moves it from 3 to 2, so the
        // expected pairs are buttons 0 and 2, then buttons 2 and 1.
        c.control->setSelection(2);
        const QList<QObject *> owner = heard.stateChanges([](const QAccessible::State &s) { return s.checked && s.selected; });
        heard.clear();
        c.control->setSelection(2);
        // Compared as sets, because the order in which the two segments report does not matter.
        QCOMPARE(QSet<QObject *>(pressed.begin(), pressed.end()), (QSet<QObject *>{c.button(0), c.button(2)}));
        QCOMPARE(QSet<QObject *>(owner.begin(), owner.end()), (QSet<QObject *>{c.button(2), c.button(1)}));
        QVERIFY(heard.stateChanges([](const QAccessible::State &s) { return s.checked && s.selected; }).isEmpty());
    }
};

// Supplies main() with a QApplication and runs the private slots as tests.
QTEST_MAIN(tst_QHSegmentedControl)
#include "tst_QHSegmentedControl.moc"
