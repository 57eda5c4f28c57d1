/*
 * Tests QHChip through its public face: sizes, resolved token colours, accessibility, hover,
 * clicks and popover. A Kind picks the constructor, make builds the chip from it, and the
 * data-driven tests run one body over rows of such values. Fades are stepped by hand: a test
 * forces the hover on the chip's tracker, moves a ManualClock on and ticks the animators, so a
 * half-way colour can be read at a known time. Tests of keyboard focus, real pointer moves and the
 * popover instead put the chip in a shown window and wait until it is active or exposed before
 * they act.
 */
#include "ui/design/controls/QHChip.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A row's choice between the chip's two constructors. A set role wins and look is then ignored, so
// Kind{R::filter} is a filter although its look still holds the default prompt; Kind{{}, L::skill}
// has no role and becomes a skill suggestion.
struct Kind {
    std::optional<QHChip::Role> role; // none: a suggestion of `look`
    QHChip::Look look = QHChip::Look::prompt;
};

// The chip is made without a parent and belongs to the caller. A test that hands it to a window
// must release the pointer first, since the window deletes its children and the unique_ptr would
// delete the chip a second time.
std::unique_ptr<QHChip> make(const Kind &kind, const QString &text, const Clock &clock = SystemClock::monotonic())
{
    // The role must be tested before it is read: dereferencing an empty optional is undefined.
    if (kind.role)
        return std::make_unique<QHChip>(*kind.role, text, nullptr, clock);
    return std::make_unique<QHChip>(kind.look, text, nullptr, clock);
}

// Takes the chip to the end of its hover fade without a real pointer. The chip must have been
// built with this same clock, or the advance does not reach its animators.
void hoverFully(QHChip &chip, ManualClock &clock)
{
    // The hover is set before the clock moves so that the whole second counts towards the fade.
    // Advanced first, the second would already be over when the fade began, and the ticks would
    // find it still at its start.
    chip.hoverTracker()->setHovered(true);
    clock.advance(1s);
    // The tracker's and the chip's own (a pill's fill).
    for (QHAnimator *animator : chip.findChildren<QHAnimator *>())
        animator->tick();
}

} // namespace

// Lets these types travel through the QVariant behind addColumn and QFETCH. The macro has to stand
// at global scope, and ahead of the first addColumn that names the type.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QHChipFolder)

class tst_QHChip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chipColours_data()
    {
        QTest::addColumn<int>("which"); // 0 ask pill, 1 plain prompt, 2 prominent prompt
        QTest::addColumn<QStringList>("tokens"); // text, hovered text, fill, hovered fill, border
        QTest::newRow("ask pill") << 0 << QStringList{"askPill", "foreground", "backgroundTertiary", "mutedHover", "border"};
        QTest::newRow("plain chip") << 1 << QStringList{"chipText", "chipText", "chipSurface", "backgroundTertiary", "chipBorder"};
        QTest::newRow("prominent chip") << 2 << QStringList{"chipTextStrong", "chipTextStrong", "chipSurfaceStrong",
                                                            "backgroundTertiary", "chipBorder"};
    }
    // Compares token names rather than resolved colours, so two tokens that happen to share a
    // colour cannot stand in for one another, and a failure prints the name that differs.
    void chipColours()
    {
        QFETCH(int, which);
        QFETCH(QStringList, tokens);
        // Row 0 takes the ask pill's set; the others go to prompt, whose argument is false for row
        // 1 and true for row 2.
        const QHChipColors c = which == 0 ? QHChipColors::askPill() : QHChipColors::prompt(which == 2);
        const QStringList names{c.text->name, c.hoveredText->name, c.fill->name, c.hoveredFill->name, c.border->name};
        QCOMPARE(names, tokens);
    }

    // Each role and look at its own height, in its own fill at rest and under the pointer; a
    // disabled skill or pill does not answer the pointer.
    // The transcript's filter chip fades to its hovered fill with its spring, not at once.
    void theFilterFadesUnderThePointer()
    {
        // The clock is declared before the chip and so is destroyed after it, which keeps it alive
        // for as long as the chip may read it.
        ManualClock clock;
        QHChip chip(QHChip::Role::filter, QStringLiteral("You · 5 sec"), nullptr, clock);
        const QColor rest = QHColor::chipSurface.resolve(QHAppearance::light);
        const QColor hovered = QHColor::backgroundTertiary.resolve(QHAppearance::light);
        chip.hoverTracker()->setHovered(true);
        clock.advance(20ms);
        // Ticking the tracker's animator is enough here: a filter's fill follows the tracker,
        // without an animator of the chip's own as in hoverFully.
        chip.hoverTracker()->findChild<QHAnimator *>()->tick();
        const QColor midway = chip.currentFillColor();
        // Off both ends at 20 ms shows a fade under way: a jump would already equal the hovered
        // colour, and a fade that never began would still equal the rest colour.
        QVERIFY2(midway != rest && midway != hovered, qPrintable(midway.name()));
        clock.advance(1s);
        chip.hoverTracker()->findChild<QHAnimator *>()->tick();
        // By now 1020 ms have passed since the hover. The comparison is exact, so the spring has
        // to settle on the token's colour and not merely near it.
        QCOMPARE(chip.currentFillColor(), hovered);
    }

    // A suggestion chip's fill eases to its hovered colour rather than jumping to it.
    void aSuggestionFadesToItsHoverFill_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("prompt") << Kind{{}, QHChip::Look::prompt};
        QTest::newRow("skill") << Kind{{}, QHChip::Look::skill};
    }
    void aSuggestionFadesToItsHoverFill()
    {
        QFETCH(Kind, kind);
        ManualClock clock;
        auto chip = make(kind, QStringLiteral("Recap my week"), clock);
        // The rest colour is read from the chip instead of a token, so one body serves both rows,
        // whose fills differ.
        const QColor rest = chip->currentFillColor();
        chip->hoverTracker()->setHovered(true);
        clock.advance(40ms);
        chip->hoverTracker()->findChild<QHAnimator *>()->tick();
        const QColor midway = chip->currentFillColor();
        QVERIFY2(midway != rest, qPrintable(midway.name()));
        // Sets the hover a second time, which must not restart the fade in a way that a further
        // second cannot finish.
        hoverFully(*chip, clock);
        const QColor hovered = chip->currentFillColor();
        // The end colour is known only once the fade is over, so the half-way colour is compared
        // with it afterwards.
        QVERIFY2(midway != hovered, qPrintable(midway.name() + QLatin1Char(' ') + hovered.name()));
    }

    // A disabled row names the same token twice: its fill has to stay at rest although the hover
    // is forced on it just as on an enabled chip.
    void eachRoleDrawsItsOwnChip_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("hovered");
        using R = QHChip::Role;
        using L = QHChip::Look;
        QTest::newRow("filter") << Kind{R::filter} << true << 28 << "chipSurface" << "backgroundTertiary";
        QTest::newRow("prompt") << Kind{{}, L::prompt} << true << 28 << "chipSurface" << "backgroundTertiary";
        QTest::newRow("prominent prompt") << Kind{{}, L::prominentPrompt} << true << 28 << "chipSurfaceStrong"
                                          << "backgroundTertiary";
        QTest::newRow("skill") << Kind{{}, L::skill} << true << 36 << "backgroundSecondary" << "secondaryHover";
        QTest::newRow("disabled skill") << Kind{{}, L::skill} << false << 36 << "backgroundSecondary" << "backgroundSecondary";
        QTest::newRow("pill") << Kind{{}, L::pill} << true << 24 << "backgroundTertiary" << "neutral200";
        QTest::newRow("disabled pill") << Kind{{}, L::pill} << false << 24 << "backgroundTertiary" << "backgroundTertiary";
    }
    void eachRoleDrawsItsOwnChip()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, enabled);
        QFETCH(int, height);
        QFETCH(QString, rest);
        QFETCH(QString, hovered);
        ManualClock clock;
        auto chip = make(kind, QStringLiteral("Summarize"), clock);
        // Disabled before the hover is forced, so the fade is refused from the start rather than
        // cut short.
        chip->setEnabled(enabled);
        QCOMPARE(chip->sizeHint().height(), height);
        // The hint has to exceed 20, twice 10, so a chip that left its label out and counted
        // little more than its two ends would fail.
        QVERIFY(chip->sizeHint().width() > 2 * 10);
        // Rows carry token names as text, and this turns one into the colour to expect. It
        // resolves for the light appearance, so the rows hold only while the chip under test draws
        // in light too.
        const auto token = [](const QString &name) { return QHColor::find(name)->resolve(QHAppearance::light); };
        QCOMPARE(chip->currentFillColor(), token(rest));
        hoverFully(*chip, clock);
        QCOMPARE(chip->currentFillColor(), token(hovered));
    }

    // A chip the keyboard reaches wears the kit's focus ring round its shape; one a click
    // focused, or that the keyboard left, wears none. Without it, Tab through a row of chips
    // shows no place at all.
    void theKeyboardsChipWearsTheFocusRing_data()
    {
        QTest::addColumn<Kind>("kind");
        using R = QHChip::Role;
        using L = QHChip::Look;
        QTest::newRow("filter") << Kind{R::filter};
        QTest::newRow("prompt") << Kind{{}, L::prompt};
        QTest::newRow("skill") << Kind{{}, L::skill};
        QTest::newRow("pill") << Kind{{}, L::pill};
    }
    void theKeyboardsChipWearsTheFocusRing()
    {
        QFETCH(Kind, kind);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto owned = make(kind, QStringLiteral("Summarize"));
        // Ownership passes from the unique_ptr to the window at setParent; the window stands on
        // the stack and deletes the chip when the test ends.
        QHChip *chip = owned.release();
        chip->setParent(&window);
        // A fixed size keeps the layout from stretching the chip, so the pixel sampled below stays
        // on the top edge of its shape.
        chip->setFixedSize(chip->sizeHint());
        layout->addWidget(before);
        layout->addWidget(chip);
        window.show();
        window.activateWindow();
        // A widget gains the keyboard focus only in the active window, so the focus checks would
        // fail if they ran earlier.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QPoint edge(chip->width() / 2, 1); // the top of the shape, inside the ring's 2-point line
        chip->setFocus(Qt::MouseFocusReason);
        QVERIFY(chip->hasFocus());
        QVERIFY(!chip->showsFocusRing());
        // The reference pixel is taken while the chip already has the focus, from a click. What
        // differs after Tab is then the ring alone, not some other effect of being focused.
        const QRgb plain = chip->grab().toImage().pixel(edge);
        // The focus has to leave the chip first, so that Tab brings it back with a keyboard
        // reason.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(chip->hasFocus());
        QVERIFY(chip->showsFocusRing());
        QVERIFY(chip->grab().toImage().pixel(edge) != plain);
        QTest::keyClick(chip, Qt::Key_Backtab);
        QTRY_VERIFY(before->hasFocus());
        // With the focus gone by Backtab the pixel must equal the reference again, which shows
        // that the ring was erased and not just that the flag was reset.
        QCOMPARE(chip->grab().toImage().pixel(edge), plain);
    }

    void aSelectedFilterIsDarkerAndReadsSelected()
    {
        QHChip chip(QHChip::Role::filter, QStringLiteral("You · 5 sec"));
        // The interface is fetched once and asked again after each change, so name and state have
        // to be read live from the chip.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&chip);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("You · 5 sec"));
        QVERIFY(a->state().selectable);
        QVERIFY(!a->state().selected);
        // A chip kept while its speaker talks on is read with its new time.
        chip.setText(QStringLiteral("You · 1 min"));
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("You · 1 min"));
        const QColor restFill = chip.currentFillColor();
        chip.setSelected(true);
        QVERIFY(a->state().selected);
        // A selected filter changes fill and text at once: no clock is moved and no animator
        // ticked between setSelected and these checks.
        QCOMPARE(chip.currentFillColor(), QHColor::backgroundSecondary.resolve(QHAppearance::light));
        QCOMPARE(chip.currentTextColor(), QHColor::foreground.resolve(QHAppearance::light));
        QVERIFY(chip.currentFillColor() != restFill);
        // A click does not select it: the owner decides.
        QHChip other(QHChip::Role::filter, QStringLiteral("All"));
        other.click();
        QVERIFY(!other.isSelected());
        // The dot makes room for itself.
        const int plain = other.sizeHint().width();
        other.setDot(QHDynamicColor(QHColor::neutral500));
        // The hint is read before and after on the same chip, so the label's own width drops out
        // and only the dot's 7 + 6 = 13 remain.
        QCOMPARE(other.sizeHint().width(), plain + 7 + 6);
    }

    // The chips a user presses are read as buttons that can be pressed.
    void onlyAFilterIsSelectable_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("prompt") << Kind{{}, QHChip::Look::prompt};
        QTest::newRow("skill") << Kind{{}, QHChip::Look::skill};
        QTest::newRow("pill") << Kind{{}, QHChip::Look::pill};
        QTest::newRow("citation") << Kind{QHChip::Role::citation};
    }
    // The press goes through the accessibility action, not the mouse, so it needs neither a shown
    // chip nor a point inside its shape. It must end in the same clicked signal, once.
    void onlyAFilterIsSelectable()
    {
        QFETCH(Kind, kind);
        auto chip = make(kind, QStringLiteral("Plan the launch"));
        chip->setAccessibleName(QStringLiteral("Plan the launch"));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(chip.get());
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Plan the launch"));
        QVERIFY(!a->state().selectable);
        QSignalSpy clicked(chip.get(), &QAbstractButton::clicked);
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
    }

    // A citation's value is said after its name: a new one renames the chip for a reader, once,
    // and the same value given again tells nothing.
    void aNewValueRenamesTheChipOnce_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("told");
        QTest::addColumn<QString>("heard");
        QTest::newRow("first value") << QString() << QStringLiteral("We ship Friday") << 1 << QStringLiteral("Plan, We ship Friday");
        QTest::newRow("new value") << QStringLiteral("We ship Friday") << QStringLiteral("We ship Monday") << 1
                                   << QStringLiteral("Plan, We ship Monday");
        QTest::newRow("cleared") << QStringLiteral("We ship Friday") << QString() << 1 << QStringLiteral("Plan");
        QTest::newRow("same value") << QStringLiteral("We ship Friday") << QStringLiteral("We ship Friday") << 0
                                    << QStringLiteral("Plan, We ship Friday");
    }
    // One body covers setting, replacing, clearing and repeating a value. An empty value leaves
    // the bare name: Plan, with no trailing comma.
    void aNewValueRenamesTheChipOnce()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, told);
        QFETCH(QString, heard);
        test::AccessibilityEvents events;
        QWidget window;
        auto *chip = new QHChip(QHChip::Role::citation, QStringLiteral("Plan"), &window);
        chip->setAccessibleValue(before);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Drops what building and showing the chip reported, so that the count below belongs to
        // the second setAccessibleValue alone.
        events.clear();
        chip->setAccessibleValue(after);
        // Counts the events of this chip only; a name change reported by another object does not
        // disturb the result.
        QCOMPARE(events.objects(QAccessible::NameChanged).count(chip), told);
        QCOMPARE(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name), heard);
    }

    void aCitationReportsThePointerAndDrawsNothing()
    {
        QHChip chip(QHChip::Role::citation, QString());
        chip.resize(80, 24);
        // Qt sends hover events to a widget only when this attribute is set, so without it the
        // chip would never report a real pointer.
        QVERIFY(chip.testAttribute(Qt::WA_Hover));
        QCOMPARE(chip.currentFillColor().alpha(), 0);
        QSignalSpy hover(&chip, &QHChip::pointerHoverChanged);
        // Hover events are sent straight to the chip, which keeps their order and positions exact
        // and leaves the real pointer out of it.
        const auto send = [&chip](QEvent::Type type, QPointF at) {
            QHoverEvent event(type, at, at, QPointF(-1, -1));
            QCoreApplication::sendEvent(&chip, &event);
        };
        // Over a corner the capsule leaves out the pointer is not over the chip yet.
        send(QEvent::HoverEnter, QPointF(2, 2));
        // The capsule is 80 by 24, so its left end has radius 12 about (12, 12). The point (2, 2)
        // lies about 14.1 from there: in the box but outside the shape.
        QCOMPARE(hover.count(), 0);
        send(QEvent::HoverMove, QPointF(40, 12));
        send(QEvent::HoverMove, QPointF(78, 22));
        send(QEvent::HoverMove, QPointF(40, 12));
        send(QEvent::HoverLeave, QPointF(-1, -1));
        // Four events follow the silent enter and each crosses the edge: in at the middle, out at
        // (78, 22), which mirrors the first corner, in again, and out on leaving. The signal
        // therefore alternates true and false.
        QCOMPARE(hover.count(), 4);
        QCOMPARE(hover.at(0).at(0).toBool(), true);
        QCOMPARE(hover.at(1).at(0).toBool(), false);
        QCOMPARE(hover.at(2).at(0).toBool(), true);
        QCOMPARE(hover.at(3).at(0).toBool(), false);
    }

    // Only the × removes; a press on the label goes on to the field under the chip.
    void aRemovableChipRemovesByItsButtonOnly()
    {
        QWidget field;
        auto *chip = new QHChip(QHChip::Role::removable, QStringLiteral("Coach me"), &field);
        chip->setAccessibleName(QStringLiteral("Skill: Coach me"));
        chip->resize(chip->sizeHint());
        field.show();
        QCOMPARE(chip->sizeHint().height(), 28);
        QCOMPARE(chip->focusPolicy(), Qt::NoFocus);
        QVERIFY(chip->removeButton());
        // The button ends 8 short of the right edge, and its 24 in a chip 28 high leave 2 above
        // and below.
        QCOMPARE(chip->removeButton()->geometry(), QRect(chip->width() - 8 - 24, 2, 24, 24));
        QSignalSpy removed(chip, &QHChip::removeRequested);
        QSignalSpy clicked(chip, &QAbstractButton::clicked);
        // A point at the left and half-way down the 28, on the label and well clear of the button.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(12, 14));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(removed.count(), 0);
        chip->removeButton()->click();
        QCOMPARE(removed.count(), 1);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(chip);
        // The chip itself is no button for a reader, since pressing it does nothing; it still
        // carries the accessible name given above, not the shorter label.
        QCOMPARE(a->role(), QAccessible::Client);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Skill: Coach me"));
        // A long name is cut at 240.
        QHChip longer(QHChip::Role::removable, QString(80, QLatin1Char('m')));
        // Eighty wide letters need far more than 240, so the hint shows the limit and not the
        // text's own width.
        QCOMPARE(longer.sizeHint().width(), 240);
        // The other roles have no remove button.
        QHChip prompt(QHChip::Look::prompt, QStringLiteral("Summarize"));
        QVERIFY(!prompt.removeButton());
    }

    void hoveringAProminentChip()
    {
        ManualClock clock;
        QHChip chip(QHChip::Look::prominentPrompt, QStringLiteral("Summarize"), nullptr, clock);
        QVERIFY(chip.isProminent());
        // Kept from before the hover, because a prominent chip changes its fill but not its text
        // colour, and the last check needs the colour at rest.
        const QColor restText = chip.currentTextColor();
        hoverFully(chip, clock);
        QVERIFY(chip.isHovered());
        QCOMPARE(chip.currentFillColor(), QHColor::backgroundTertiary.resolve(QHAppearance::light));
        QCOMPARE(chip.currentTextColor(), restText);
    }

    // A rounded chip takes a click only inside the shape it draws: the corner of its box beside
    // a rounded end is no press on it.
    void aClickCountsOnlyInsideTheShape_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("prompt") << Kind{{}, QHChip::Look::prompt};
        QTest::newRow("skill") << Kind{{}, QHChip::Look::skill};
        QTest::newRow("pill") << Kind{{}, QHChip::Look::pill};
        QTest::newRow("transcript filter") << Kind{QHChip::Role::filter};
    }
    void aClickCountsOnlyInsideTheShape()
    {
        QFETCH(Kind, kind);
        auto chip = make(kind, QStringLiteral("Recap my week"));
        // No layout sizes this chip, so it is given its hint; the corner and the centre clicked
        // below depend on that box.
        chip->resize(chip->sizeHint());
        QSignalSpy clicked(chip.get(), &QAbstractButton::clicked);
        // For a prompt 28 high the rounded end has radius 14 about (14, 14). The point (1, 1) is
        // about 18.4 away, so the click falls in the box but outside the shape.
        QTest::mouseClick(chip.get(), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(chip.get(), Qt::LeftButton, {}, chip->rect().center());
        QCOMPARE(clicked.count(), 1);
    }

    // A capsule answers the pointer as it answers clicks: over a corner of its box it neither
    // lights up nor shows the hand; inside, both come, and go at the far corner.
    void aCapsuleHoversOnlyOverItsShape_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("transcript filter") << Kind{QHChip::Role::filter};
        QTest::newRow("prompt") << Kind{{}, QHChip::Look::prompt};
        QTest::newRow("prominent prompt") << Kind{{}, QHChip::Look::prominentPrompt};
        QTest::newRow("ask pill") << Kind{{}, QHChip::Look::askPill};
        QTest::newRow("skill") << Kind{{}, QHChip::Look::skill};
    }
    void aCapsuleHoversOnlyOverItsShape()
    {
        QFETCH(Kind, kind);
        QWidget window;
        QHChip *chip = make(kind, QStringLiteral("You · 5 sec")).release();
        chip->setParent(&window);
        chip->resize(chip->sizeHint());
        // The chip sits at (20, 20) in a window 40 larger each way, so 20 of plain window surround
        // it and the pointer stays in the window at both corners.
        window.resize(chip->width() + 40, chip->height() + 40);
        chip->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // cursor() on a widget without a cursor of its own returns the one it inherits, so the
        // attribute is checked too: the hand must be set on the chip itself.
        const auto hand = [chip] {
            return chip->testAttribute(Qt::WA_SetCursor) && chip->cursor().shape() == Qt::PointingHandCursor;
        };
        QTest::mouseMove(chip, QPoint(1, 1));
        // Waits until the pointer has really arrived over the box. Without this the next check
        // could pass merely because the move had not been delivered yet.
        QTRY_VERIFY(chip->underMouse());
        QVERIFY(!chip->isHovered());
        QVERIFY(!hand());
        QTest::mouseMove(chip, chip->rect().center());
        QTRY_VERIFY(chip->isHovered());
        QVERIFY(hand());
        QTest::mouseMove(chip, QPoint(chip->width() - 2, chip->height() - 2));
        QTRY_VERIFY(!chip->isHovered());
        QVERIFY(!hand());
    }

    void longLabelIsCutNotGrown()
    {
        QHChip chip(QHChip::Look::prompt, QStringLiteral("What did we decide about the launch date and the pricing page?"));
        chip.resize(120, 28);
        // The shown text is worked out for the present width: at 120 this question does not fit
        // and ends in an ellipsis, and the height stays at one line.
        QVERIFY(chip.shownText().endsWith(QChar(0x2026)));
        QCOMPARE(chip.height(), 28);
    }

    void pillHeightsDifferOnlyInHeight()
    {
        QHChip low(QHChip::Look::askPill, QStringLiteral("Recap my week"));
        low.setChipHeight(26);
        QHChip high(QHChip::Look::askPill, QStringLiteral("Recap my week"));
        high.setChipHeight(28);
        QCOMPARE(low.sizeHint().width(), high.sizeHint().width());
        QCOMPARE(low.sizeHint().height(), 26);
        QCOMPARE(high.sizeHint().height(), 28);
        // An icon makes room for itself and its gap.
        const int plain = high.sizeHint().width();
        high.setTrailingIcon(QHIconName::arrowUpRight);
        // The icon adds 14 and the gap 4, so the hint grows by 18 over the same chip without it.
        QCOMPARE(high.sizeHint().width(), plain + 14 + 4);
    }
    // A folder chip shows its texts only while active or open; at rest a filed one is just its
    // glyph, and an unfiled one keeps its place undrawn. Its width follows what it shows.
    void aFolderChipShowsItsTextsWhileActive_data()
    {
        // The unfiled row at rest still expects its name and the wider inset although nothing is
        // drawn: the chip holds the room its text will need, so activating it moves nothing beside
        // it.
        QTest::addColumn<QHChipFolder>("folder");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("more");
        QTest::addColumn<int>("inset");
        QHChipFolder filed{true, QHIconName::folder, QHColor::neutral600, QStringLiteral("Planning"), QStringLiteral("+2")};
        QHChipFolder unfiled{false, QHIconName::folder, QHColor::neutral600, QStringLiteral("Add to Folder"), {}};
        QTest::newRow("filed at rest") << filed << false << true << QString() << QString() << 4;
        QTest::newRow("filed, active") << filed << true << true << "Planning" << "+2" << 8;
        QTest::newRow("unfiled at rest") << unfiled << false << false << "Add to Folder" << QString() << 8;
        QTest::newRow("unfiled, active") << unfiled << true << true << "Add to Folder" << QString() << 8;
    }
    void aFolderChipShowsItsTextsWhileActive()
    {
        QFETCH(QHChipFolder, folder);
        QFETCH(bool, active);
        QFETCH(bool, drawn);
        QFETCH(QString, name);
        QFETCH(QString, more);
        QFETCH(int, inset);
        QHChip chip(QHChip::Role::folder, QString());
        chip.setFolder(folder);
        chip.setActive(active);
        QCOMPARE(chip.isDrawn(), drawn);
        QCOMPARE(chip.shownName(), name);
        QCOMPARE(chip.shownMore(), more);
        // Measures with the chip's own font, so the expected width holds whatever font the machine
        // provides.
        const QFontMetricsF metrics(chip.textStyle().font());
        // Two insets and a glyph of 12, then 8 and the text's advance for each text shown. Filed
        // at rest gives 2 * 4 + 12 = 20; active it starts from 2 * 8 + 12 = 28 and adds both
        // texts.
        double width = 2 * inset + 12;
        for (const QString &text : {name, more})
            if (!text.isEmpty())
                width += 8 + metrics.horizontalAdvance(text);
        QCOMPARE(chip.height(), 26);
        // Nothing here resizes the chip, so setFolder and setActive have to do it. A fractional
        // width is rounded up, which keeps the last letter from being cut.
        QCOMPARE(chip.width(), int(std::ceil(width)));
    }

    // A press opens the owner's popover and shows the texts; a second press closes it.
    void aFolderChipOpensItsPopoverByAPress()
    {
        QWidget window;
        window.resize(400, 300);
        env::set(&window, qhStaticRendering, true);
        // The host is used only by being there, as a child of the window the popover belongs to.
        auto *host = new QHOverlayHost(&window);
        Q_UNUSED(host);
        auto *chip = new QHChip(QHChip::Role::folder, QString(), &window);
        chip->setFolder({true, QHIconName::folder, QHColor::neutral600, QStringLiteral("Planning"), {}});
        chip->move(20, 20);
        int built = 0;
        // The builder counts its calls: one press must build the content exactly once.
        chip->setPopover(new QHPopoverAnchor(chip, QHPopoverAlignment::Leading, 320, [&built](QWidget *parent) -> QWidget * {
            ++built;
            auto *content = new QWidget(parent);
            content->resize(320, 100);
            return content;
        }));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy shown(chip, &QHChip::popoverShownChanged);
        // At rest the chip is 20 wide and 26 high, so (8, 13) is on it. Opening lets it grow to
        // the right, and the same point still hits it for the second press.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(8, 13));
        QVERIFY(chip->isPopoverShown());
        QCOMPARE(built, 1);
        QCOMPARE(shown.count(), 1);
        // setActive is never called here, so the open popover alone makes the chip show its name
        // and fill.
        QCOMPARE(chip->shownName(), QStringLiteral("Planning"));
        QCOMPARE(chip->currentFillColor(), QHColor::backgroundSecondary.resolve(QHAppearance::light));
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(8, 13));
        QVERIFY(!chip->isPopoverShown());
        QCOMPARE(shown.count(), 2);
        QCOMPARE(chip->shownName(), QString());
        QCOMPARE(chip->currentFillColor().alpha(), 0);
    }
};

// The include below has to stay: the class with Q_OBJECT is defined in this .cpp, so its generated
// code is compiled only by being included.
QTEST_MAIN(tst_QHChip)
#include "tst_QHChip.moc"
