/*
 * Checks the note card of the scratchpad window and the controls around it: its buttons,
 * formatting bar, popovers, link editor, failure notices and drop shade. Most card tests build a
 * CardFixture, change its session, text or services, and then read the result back from the card's
 * real widgets. A few tests call static functions that need no widget, and the last two build
 * whole screens by name through showScreen(). Slots ending in _data supply the rows for the slot
 * of the same name. Where a state is read without a wait, the code under test must have reached it
 * synchronously; QTRY_ macros mark the places where the event loop may first have to run.
 */
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadEditorView.h"
#include "ui/scratchpad/views/ScratchpadContentCard.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadFormattingBar.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "ui/scratchpad/views/ScratchpadWindowScreens.h"
#include "ui/screens/ScreenCatalogue.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHScrollBar.h"
#include "sentinel/Sentinel.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>
#include <QAbstractTextDocumentLayout>

#include <algorithm>
#include <cmath>
#include <QTextBlock>
#include <QTextCursor>

using namespace qh;

namespace {

// Wraps the text in a single run with no marks given, the shortest form of inline content the
// block builders here take.
ScratchpadInline words(const QString &text) { return {{ScratchpadRun(text)}}; }

// A card of one note in a shown window with an overlay host.
struct CardFixture {
    // The order of these members is load-bearing. The clock comes first because both world and
    // host are built with it. The world comes before the window, so on destruction the window and
    // the card inside it go first, while the model and session they point to still exist.
    ManualClock clock;
    // The time function returns a fixed moment, so nothing shown or stored in a test depends on
    // the day it runs.
    ScratchpadViewsWorld world{clock, [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); }};
    QWidget window;
    QHOverlayHost host{&window, clock};
    ScratchpadSession *session = nullptr;
    ScratchpadContentCard *card = nullptr;
    // Filled by the fixture's own deleteNote, in call order, so a test can check both which note
    // was deleted and how often.
    QList<QUuid> deleted;

    // setUp changes the services before the session is opened and the card is built, so the card
    // sees the changes from its start. A deleteNote set there is replaced further down by the
    // recording one.
    explicit CardFixture(const ScratchpadBlocks &blocks, const std::function<void(ScratchpadViewServices &)> &setUp = {})
    {
        if (setUp)
            setUp(world.services);
        // Empty blocks mean that no note is added at all: the session is opened with nullopt, as
        // for a new note, and not on a stored note with no text.
        session = world.open(blocks.empty() ? std::nullopt : std::optional<QUuid>(world.addNote(QStringLiteral("Note"), blocks)));
        // Records the id and leaves the world's note where it is. The continuation runs before
        // this returns, so whatever follows a deletion can be checked on the next line without
        // waiting.
        world.services.deleteNote = [this](const QUuid &id, std::function<void()> then) {
            deleted.append(id);
            if (then)
                then();
        };
        card = new ScratchpadContentCard(session, &world.model, world.services, &window);
        window.resize(500, 420);
        // The card fills the window to its right and lower edges: 48 + 452 = 500 and 44 + 376 =
        // 420. A test that resizes the window has to set this geometry again, since no layout does
        // it.
        card->setGeometry(48, 44, 452, 376);
        window.show();
    }
    // The cast gives null if the session's editor is of another class, and the helpers below use
    // the result unchecked, so the fixture suits only sessions with this controller.
    ScratchpadEditorController *editor() const { return qobject_cast<ScratchpadEditorController *>(session->editor()); }
    ScratchpadTextView *text() const { return editor()->textView(); }
    // The anchor goes to from and the caret to to; equal values give a bare caret. Positions count
    // through the whole document, with one for each break between blocks, so the second block
    // after a five-letter first one starts at 6.
    void select(int from, int to) const
    {
        QTextCursor c(text()->document());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        text()->setTextCursor(c);
        // Refreshes the formatting state directly, so that a test can read the bar's buttons on
        // its next line.
        editor()->updateFormatting();
    }
};

// Builds and shows a screen of the catalogue, its steps after showing run.
std::unique_ptr<QWidget> showScreen(const QString &name, ScreenContext &context)
{
    // The catalogue lives only as long as this call. The pointer found below comes from it and is
    // not kept; what leaves the function is the built widget, which the caller owns.
    ScreenCatalogue catalogue;
    registerScratchpadWindowScreens(catalogue);
    const Screen *found = catalogue.find(name);
    // An unknown name and a window that never gets exposed both end in null, so callers check the
    // result before they use it.
    if (!found)
        return nullptr;
    std::unique_ptr<QWidget> top(found->build(context));
    top->resize(found->size);
    top->show();
    if (!QTest::qWaitForWindowExposed(top.get()))
        return nullptr;
    // The steps are run after the window is exposed because they act on a shown screen, such as
    // one with a popover open over a laid-out button. They are taken from the context, and the
    // caller then reads context.failures().
    for (const auto &step : context.takeShownSteps())
        step();
    return top;
}

} // namespace

// Each test builds its own widgets and worlds, so the slots share no state and can be run singly
// or in any order.
class tst_ScratchpadCardViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void iconButtonLooks_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("ink");
        QTest::addColumn<double>("opacity");
        // The rows fix which state wins. Disabled beats on and hovered: there is no fill, plain
        // ink and an opacity of 0.4. Pressed drops the ink back to neutral600, and being on gives
        // a hovered button neutral200 where a plain hover gets backgroundTertiary. An empty fill
        // stands for no fill at all.
        QTest::newRow("disabled while on") << false << false << true << true << "" << "neutral600" << 0.4;
        QTest::newRow("pressed") << true << true << false << false << "neutral200" << "neutral600" << 1.0;
        QTest::newRow("hovered while on") << true << false << true << true << "neutral200" << "foreground" << 1.0;
        QTest::newRow("hovered") << true << false << false << true << "backgroundTertiary" << "foreground" << 1.0;
        QTest::newRow("rest") << true << false << false << false << "" << "neutral600" << 1.0;
    }
    void iconButtonLooks()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, pressed);
        QFETCH(bool, on);
        QFETCH(bool, hovered);
        QFETCH(QString, fill);
        QFETCH(QString, ink);
        QFETCH(double, opacity);
        // look() is static, so the choice of colours is tested without a widget, a window or a
        // pointer.
        const auto look = ScratchpadIconButton::look(enabled, pressed, on, hovered);
        // A missing fill becomes a null QString, which compares equal to the empty string of the
        // data row, so "no fill" needs no separate column.
        QCOMPARE(look.fill ? QString::fromLatin1(look.fill->name) : QString(), fill);
        QCOMPARE(QString::fromLatin1(look.ink->name), ink);
        QCOMPARE(look.opacity, opacity);
        // The rail's rows: pressed wins, then hovered or on.
        QCOMPARE(ScratchpadRailButton::fill(true, true, true), &QHColor::neutral300);
        // These comparisons are between addresses: fill() has to return the shared colour constant
        // itself, or null for no fill. A copy with the same values would fail.
        QCOMPARE(ScratchpadRailButton::fill(false, true, false), &QHColor::neutral200);
        QCOMPARE(ScratchpadRailButton::fill(false, false, false), nullptr);
    }

    // A button lights up, and shows the hand, only where a click lands: over the compact rail's
    // stretched row only on its square, over a round button only inside the circle.
    void hoverFollowsTheClickArea_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QPoint>("entry");
        QTest::addColumn<QPoint>("then");
        QTest::addColumn<bool>("hoveredAtEntry");
        QTest::addColumn<bool>("hoveredThen");
        // The row is 168 wide and its square 28, centred, so the square runs from (168 - 28) / 2 =
        // 70 to 98. That puts x = 84 on it, and 6 and 160 beside it although both lie within the
        // widget.
        QTest::newRow("stretched square: beside, then on it") << "stretched" << QPoint(6, 14) << QPoint(84, 14) << false << true;
        QTest::newRow("stretched square: on it, then beside") << "stretched" << QPoint(84, 14) << QPoint(160, 14) << true << false;
        // The circle has its centre at (16, 16) and a radius of 16. The corner points (1, 1) and
        // (31, 31) are each 15 away on both axes, about 21 in a straight line, so they are inside
        // the widget's rectangle but outside the circle.
        QTest::newRow("circle: a corner, then the middle") << "circle" << QPoint(1, 1) << QPoint(16, 16) << false << true;
        QTest::newRow("circle: the middle, then a corner") << "circle" << QPoint(16, 16) << QPoint(31, 31) << true << false;
    }
    void hoverFollowsTheClickArea()
    {
        QFETCH(QString, button);
        QFETCH(QPoint, entry);
        QFETCH(QPoint, then);
        QFETCH(bool, hoveredAtEntry);
        QFETCH(bool, hoveredThen);
        QWidget window;
        ScratchpadButtonBase *target = nullptr;
        if (button == QLatin1String("stretched")) {
            auto *square = new ScratchpadIconButton(QHIconName::plus, QStringLiteral("New note"), 28, 16, &window);
            square->setStretches(true);
            square->setGeometry(0, 0, 168, 28);
            target = square;
        } else {
            target = new ScratchpadCircleButton(QHIconName::trash, QStringLiteral("Delete note"), &window);
            target->setGeometry(0, 0, 32, 32);
        }
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The attribute is checked along with the shape because a widget without a cursor of its
        // own reports the one it inherits from its parent. The hand counts only if the button set
        // it itself.
        const auto handShown = [target] { return target->testAttribute(Qt::WA_SetCursor) && target->cursor().shape() == Qt::PointingHandCursor; };
        const QPointF global = target->mapToGlobal(QPointF(entry));
        // The events are built and sent by hand, so the test does not depend on where the real
        // pointer is. An enter event and a hover enter are both sent, as Qt does when a pointer
        // arrives.
        QEnterEvent enter(QPointF(entry), QPointF(entry), global);
        QCoreApplication::sendEvent(target, &enter);
        QHoverEvent arrive(QEvent::HoverEnter, QPointF(entry), QPointF(entry), QPointF(-1, -1));
        QCoreApplication::sendEvent(target, &arrive);
        QCOMPARE(target->isHovered(), hoveredAtEntry);
        // Whether this button shows a hand at all is asked first; where it does not, the cursor is
        // left unchecked and the hover state alone is tested.
        if (QHPointerModifier::showsHand(target))
            QCOMPARE(handShown(), hoveredAtEntry);
        // The pointer stays inside the widget's rectangle for this move, so no enter or leave
        // event helps: the button has to work out its hover again from the new position.
        QHoverEvent move(QEvent::HoverMove, QPointF(then), QPointF(then), QPointF(entry));
        QCoreApplication::sendEvent(target, &move);
        QCOMPARE(target->isHovered(), hoveredThen);
        if (QHPointerModifier::showsHand(target))
            QCOMPARE(handShown(), hoveredThen);
        // Leaving clears the hover in all rows, including those that ended on the square or inside
        // the circle.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(target, &leave);
        QVERIFY(!target->isHovered());
    }

    // Reached with Tab, each of the window's buttons shows where the keyboard is, round its own
    // shape; a button the program focuses shows nothing.
    void keyboardFocusShowsTheRing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QPoint>("rim");
        // Each rim point lies one pixel in from an edge of its button, where a ring round the
        // shape is painted: halfway down the left edge for the square and the circle, on the top
        // edge for the row and the capsule.
        QTest::newRow("icon square") << "icon" << QPoint(1, 14);
        QTest::newRow("rail row") << "rail" << QPoint(100, 1);
        QTest::newRow("circle") << "circle" << QPoint(1, 16);
        QTest::newRow("copy capsule") << "copy" << QPoint(30, 1);
    }
    void keyboardFocusShowsTheRing()
    {
        QFETCH(QString, button);
        QFETCH(QPoint, rim);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *before = new ScratchpadIconButton(QHIconName::bold, QStringLiteral("Bold"), 28, 16);
        ScratchpadButtonBase *target = nullptr;
        if (button == QLatin1String("icon"))
            target = new ScratchpadIconButton(QHIconName::italic, QStringLiteral("Italic"), 28, 16);
        else if (button == QLatin1String("rail"))
            target = new ScratchpadRailButton(QHIconName::plus, QStringLiteral("New note"));
        else if (button == QLatin1String("circle"))
            target = new ScratchpadCircleButton(QHIconName::trash, QStringLiteral("Delete note"));
        else
            target = new ScratchpadCopyButton;
        // The buttons are created without a parent; adding them to the installed layout gives them
        // to the window. The order matters as well: it puts the first button ahead of the target
        // in the focus chain, so one Tab goes from the one to the other.
        layout->addWidget(before);
        layout->addWidget(target);
        window.resize(320, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Parks the pointer in the layout's 20-pixel margin. A hover fill on the target would
        // change the pixels compared below and could be taken for a ring.
        QTest::mouseMove(&window, QPoint(2, 2));
        QTRY_VERIFY(!target->isHovered());

        // The reference pixel is taken while the target has focus but shows no ring. The later
        // difference can then come only from how focus arrived, not from focus itself.
        target->setFocus(Qt::OtherFocusReason);
        QVERIFY(target->hasFocus());
        QVERIFY(!target->showsFocusRing());
        const QRgb plain = target->grab().toImage().pixel(rim);
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(target->hasFocus());
        QVERIFY(target->showsFocusRing());
        QVERIFY(target->grab().toImage().pixel(rim) != plain);
        // Going back with the keyboard must remove the ring completely: the rim pixel has to equal
        // the reference again, not merely differ from the ringed one.
        QTest::keyClick(target, Qt::Key_Backtab);
        QTRY_VERIFY(before->hasFocus());
        QCOMPARE(target->grab().toImage().pixel(rim), plain);
    }

    // The compact rail opening under a resting pointer moves the square away from it: the
    // button stops looking hovered without waiting for the pointer to move.
    void hoverFollowsTheSquareAsTheRowWidens()
    {
        QWidget window;
        auto *square = new ScratchpadIconButton(QHIconName::plus, QStringLiteral("Show Notes"), 28, 16, &window);
        square->setStretches(true);
        // At a width of 48 the centred square runs from 10 to 38, so the pointer at x = 24 is on
        // its middle. At 168 it runs from 70 to 98, and the same pointer is beside it.
        square->setGeometry(0, 0, 48, 28);
        window.resize(320, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint over(24, 14);
        QCursor::setPos(square->mapToGlobal(over));
        // The resize below comes with no pointer event, so the button has to look up the real
        // cursor position. Where the platform ignores setPos(), that position is not the one
        // assumed here and the test would prove nothing.
        if (square->mapFromGlobal(QCursor::pos()) != over)
            QSKIP("this platform does not move the pointer");
        QEnterEvent enter(QPointF(over), QPointF(over), QPointF(square->mapToGlobal(over)));
        QCoreApplication::sendEvent(square, &enter);
        QHoverEvent arrive(QEvent::HoverEnter, QPointF(over), QPointF(square->mapToGlobal(over)), QPointF(-1, -1));
        QCoreApplication::sendEvent(square, &arrive);
        QVERIFY(square->isHovered());
        // Read while the button is hovered, so that the same answer decides both cursor checks,
        // before and after the widening.
        const bool hand = QHPointerModifier::showsHand(square);
        if (hand)
            QCOMPARE(square->cursor().shape(), Qt::PointingHandCursor);
        square->setGeometry(0, 0, 168, 28); // the square is now centred at 84
        QVERIFY(!square->isHovered());
        // Either outcome is accepted: the button may drop its own cursor altogether or set another
        // shape.
        if (hand)
            QVERIFY(!square->testAttribute(Qt::WA_SetCursor) || square->cursor().shape() != Qt::PointingHandCursor);
        square->setGeometry(0, 0, 48, 28);
        QVERIFY(!square->isHovered()); // left is left: only the pointer brings the hover back
    }

    // The notice is used without a window, as click() works on a button that is not shown.
    // Clicking twice shows that a retry does not use the notice up: it stays and calls back again,
    // giving 2.
    void failureNoticesRetry()
    {
        int retries = 0;
        ScratchpadNoteFailureNotice save(ScratchpadNoteFailureNotice::Operation::Save, [&] { ++retries; });
        QCOMPARE(ScratchpadNoteFailureNotice::message(ScratchpadNoteFailureNotice::Operation::Save), QStringLiteral("Couldn’t save this note."));
        QCOMPARE(ScratchpadNoteFailureNotice::message(ScratchpadNoteFailureNotice::Operation::Delete), QStringLiteral("Couldn’t delete this note."));
        save.retryButton()->click();
        save.retryButton()->click();
        QCOMPARE(retries, 2);
    }

    void barLimits_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("limit");
        QTest::addColumn<bool>("compact");
        // All three rows fit a limit of the height less 104: 105 gives 1, 203 gives 99, 204 gives
        // 100. Compact turns off between the last two, as the limit reaches 100.
        QTest::newRow("too short") << 105.0 << 1.0 << true;
        QTest::newRow("just compact") << 203.0 << 99.0 << true;
        QTest::newRow("full") << 204.0 << 100.0 << false;
    }
    void barLimits()
    {
        QFETCH(double, height);
        QFETCH(double, limit);
        QFETCH(bool, compact);
        QCOMPARE(ScratchpadContentCard::transformsLimit(height), limit);
        QCOMPARE(ScratchpadContentCard::transformsCompact(height), compact);
    }

    void cardButtonsFollowTheNote()
    {
        // A new note the library does not hold: only Copy, disabled while empty; 56-point controls, 18-point inset.
        CardFixture fresh({});
        // isHidden() tells whether the button itself was hidden, whatever the state of the window.
        // isVisible() would also be false for a button whose window is not up yet, so it could not
        // tell the two cases apart.
        QVERIFY(fresh.card->deleteButton()->isHidden());
        QVERIFY(!fresh.card->copyButton()->isEnabled());
        QCOMPARE(fresh.card->controlsHeight(), 56.0);
        QCOMPARE(ScratchpadContentCard::editorInset(fresh.card->controlsHeight()), 18.0);
        // The extra inset and the editor's own add up to the height of the controls: 18 + 38 = 56.
        // The last line of text can therefore be scrolled clear of them.
        QCOMPARE(fresh.card->editorView()->bottomInset(), 18.0 + 38); // the editor's own 38 under the extra

        CardFixture saved({ScratchpadBlock::paragraph(words(QStringLiteral("Hello")))});
        QVERIFY(!saved.card->deleteButton()->isHidden());
        QVERIFY(saved.card->copyButton()->isEnabled());
        // The formatting bar raises the controls by its height and the spacing above it.
        saved.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        // Nothing runs the event loop between setting the bar and reading it, so the card has to
        // create the bar, and drop it again for None, inside the session's change.
        QVERIFY(saved.card->formattingBar());
        QCOMPARE(saved.card->controlsHeight(), 56.0 + 8 + 44);
        saved.session->setBottomBar(ScratchpadSession::BottomBar::None);
        QVERIFY(!saved.card->formattingBar());
    }

    // No line of a long note is drawn under the floating buttons (nor under the bar below them),
    // in a compact window as in a tall one: the text's viewport ends above the controls, and the
    // last line, scrolled to, stands just above them.
    void textStaysAboveTheFloatingButtons_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("formatting");
        QTest::newRow("compact") << 150 << false;
        QTest::newRow("compact, formatting bar") << 200 << true;
        QTest::newRow("tall") << 376 << false;
    }
    void textStaysAboveTheFloatingButtons()
    {
        QFETCH(int, height);
        QFETCH(bool, formatting);
        ScratchpadBlocks lines;
        // Thirty lines are more than the tallest row's card can show, so the text has something to
        // scroll in all rows, which the check on the scroll bar's maximum relies on.
        for (int i = 0; i < 30; ++i)
            lines.push_back(ScratchpadBlock::paragraph(words(QStringLiteral("Line %1 of a long note").arg(i))));
        CardFixture f(lines);
        if (formatting)
            f.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        f.card->setGeometry(48, 44, 452, height);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Layout changes from the new geometry and the bar are posted as events. Delivering them
        // here makes the rectangles measured next the final ones.
        QCoreApplication::sendPostedEvents();
        QWidget *viewport = f.text()->viewport();
        // Both rectangles are mapped to the card, since the viewport and the button need not share
        // a parent. QRect::bottom() is the last row inside, so a bottom below the button's top
        // means that they may touch but do not share a row.
        const QRect shown(viewport->mapTo(f.card, QPoint(0, 0)), viewport->size());
        const QRect copy(f.card->copyButton()->mapTo(f.card, QPoint(0, 0)), f.card->copyButton()->size());
        QVERIFY2(shown.bottom() < copy.top(), qPrintable(QStringLiteral("text to %1, buttons from %2").arg(shown.bottom()).arg(copy.top())));
        // Without this, a viewport squeezed to nothing would pass the check above while showing no
        // text at all.
        QVERIFY(shown.height() > 0);
        QScrollBar *bar = f.text()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const QTextBlock last = f.text()->document()->lastBlock();
        // The layout gives the block's place in the whole document; taking off the scroll value
        // turns it into a place in the viewport, where it can be compared with the viewport's
        // height.
        const QRectF drawn = f.text()->document()->documentLayout()->blockBoundingRect(last).translated(0, -bar->value());
        QVERIFY(drawn.bottom() <= viewport->height());
        QVERIFY(viewport->mapTo(f.card, drawn.bottomLeft().toPoint()).y() < copy.top());
    }

    // A transforms bar taller than its room scrolls under the design kit's bar, not the toolkit's,
    // on the bars' own card as the formatting bar is.
    void tallTransformsBarScrollsUnderTheKitsBar()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Hello")))}, [](ScratchpadViewServices &services) {
            // The service is replaced by one that returns a plain widget of fixed height, so the
            // test controls how tall the bar is and needs no real transforms.
            services.makeTransformsBar = [](ScratchpadSession *, ScratchpadWindowModel *, bool, QWidget *parent) {
                auto *bar = new QWidget(parent);
                bar->setFixedHeight(400);
                return bar;
            };
        });
        f.session->setBottomBar(ScratchpadSession::BottomBar::Transforms);
        QVERIFY(qobject_cast<ScratchpadBarSurface *>(f.card->bottomBar()));
        auto *scroll = f.card->bottomBar()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTRY_COMPARE(scroll->height(), int(ScratchpadContentCard::transformsLimit(376 - 8)));
        auto *bar = scroll->findChild<QHScrollBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        // The scroll area's own bar must stay out of sight, or two bars would be drawn for one
        // scroll range.
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    void saveFailureShowsNoticeWithRetry()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Hello")))});
        // The failure is switched on before the edit, so the first save of the changed text,
        // started by flush(), already fails. The typed character is what gives flush() something
        // to save.
        f.world.sessions().failSaves = true;
        QTest::keyClicks(f.text(), QStringLiteral("!"));
        f.session->flush();
        QTRY_COMPARE(f.card->notices().size(), 1);
        ScratchpadNoteFailureNotice *notice = f.card->notices().first();
        QCOMPARE(notice->operation(), ScratchpadNoteFailureNotice::Operation::Save);
        // At its own width, centred above the note, Retry right after the message.
        QCOMPARE(notice->width(), notice->sizeHint().width());
        QVERIFY(notice->width() < f.card->width() / 2);
        // The notice is centred on the card's width less 8: (452 - 8) / 2 = 222. QRect::center()
        // is a whole number, so a difference of up to 1 is rounding and not a misplacement.
        QVERIFY(std::abs(notice->geometry().center().x() - (f.card->width() - 8) / 2.0) <= 1);
        // Saving must work again before Retry is clicked; otherwise the retry would fail too and
        // the list of notices would not empty. The local notice pointer is not used after this,
        // since the card may drop the widget once the save succeeds.
        f.world.sessions().failSaves = false;
        f.card->notices().first()->retryButton()->click();
        QTRY_VERIFY(f.card->notices().isEmpty());
    }

    // Images dragged over the note: the shade covers the editor and the buttons floating over
    // it, but the pointer passes through it: the drag and the drop, which go to the widget
    // under the pointer, still reach the editor. It goes when the drag leaves.
    void dropOverlayLetsTheDropThroughToTheEditor()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Hello")))});
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        ScratchpadDropOverlay *overlay = f.card->dropOverlay();
        QVERIFY(overlay->isHidden());
        // Calls the text view's drag callback directly in place of a real drag, which a test
        // cannot easily start. The shade thus depends on that callback alone here.
        f.text()->onImageDrag(true);
        QTRY_VERIFY(overlay->isVisible());
        QVERIFY(overlay->geometry().contains(f.card->copyButton()->geometry()));
        // childAt() passes over widgets that are transparent for mouse events, which makes it a
        // fair test of where a drop would land. Two points are tried, the middle and a spot near
        // the corner, and each must give the text view or something inside it, such as its
        // viewport.
        for (const QPoint at : {overlay->rect().center(), QPoint(20, 20)}) {
            QWidget *under = f.window.childAt(overlay->mapTo(&f.window, at));
            QVERIFY2(under && (under == f.text() || f.text()->isAncestorOf(under)),
                     under ? under->metaObject()->className() : "nothing");
        }
        f.text()->onImageDrag(false);
        QTRY_VERIFY(overlay->isHidden());
    }

    // The shade shows the note under it blurred, as frosted glass does, not a flat sheet; each
    // drag over the note shows it afresh.
    void dropOverlayFrostsTheNoteUnderIt()
    {
        ScratchpadBlocks blocks;
        for (int i = 0; i < 12; ++i)
            blocks.push_back(ScratchpadBlock::paragraph(words(QStringLiteral("Words that stand under the shade, line %1").arg(i))));
        CardFixture f(blocks);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        ScratchpadDropOverlay *overlay = f.card->dropOverlay();
        // The second round catches a shade that keeps its first picture or comes up blank when
        // shown again.
        for (int drag = 1; drag <= 2; ++drag) {
            f.text()->onImageDrag(true);
            QTRY_VERIFY(overlay->isVisible());
            // While the shade fades in it carries a graphics effect. Grabbing before that is gone
            // would catch a half-drawn shade, so the test waits for its removal.
            QTRY_VERIFY(!overlay->graphicsEffect()); // faded in
            // The top of the shade, clear of its icon and words, over the note's first lines.
            const QImage shade = overlay->grab().toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < shade.height() / 4; ++y)
                for (int x = 0; x < shade.width(); ++x)
                    colours.insert(shade.pixel(x, y));
            // A flat sheet gives one colour, and blurred lines of text give many shades between
            // ink and paper. More than 8 tells them apart without fixing exact colours, which vary
            // with fonts and platforms.
            QVERIFY2(colours.size() > 8, qPrintable(QStringLiteral("drag %1: %2 colours").arg(drag).arg(colours.size())));
            f.text()->onImageDrag(false);
            QTRY_VERIFY(overlay->isHidden());
        }
    }

    void deleteAsksFirstAndDeletesTheNoteShownThen()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Hello")))});
        // The id is read before the dialog opens, so the final check compares against the note
        // that was shown when the user asked.
        const QUuid shown = f.session->noteID();
        f.card->deleteButton()->click();
        QVERIFY(f.host.dialogs()->current());
        QCOMPARE(f.host.dialogs()->current()->title, QStringLiteral("Are you sure you want to delete this note?"));
        // Cancel changes nothing.
        f.host.dialogs()->cancel();
        QVERIFY(f.deleted.isEmpty());
        f.card->deleteButton()->click();
        // The dialog is copied, so its actions stay usable here even if performing one closes or
        // replaces the current dialog.
        const auto dialog = *f.host.dialogs()->current();
        QCOMPARE(dialog.actions.size(), 2);
        QCOMPARE(dialog.actions.at(1).title, QStringLiteral("Yes, delete it"));
        dialog.actions.at(1).perform();
        // Exactly one entry is expected: the cancelled first dialog must have added nothing. The
        // notice can be checked straight after, because the fixture's deleteNote calls its
        // continuation at once.
        QCOMPARE(f.deleted, QList<QUuid>{shown});
        QVERIFY(f.world.model.notice());
        QCOMPARE(f.world.model.notice()->text, QStringLiteral("Note deleted"));
    }

    void formattingBarMirrorsAndCommands()
    {
        CardFixture f({ScratchpadBlock::listItem(ScratchpadListKind::ordered(3), words(QStringLiteral("Third"))),
                       ScratchpadBlock::listItem(ScratchpadListKind::check(true), words(QStringLiteral("Done"))),
                       ScratchpadBlock::paragraph(words(QStringLiteral("Plain")))});
        f.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        ScratchpadFormattingBar *bar = f.card->formattingBar();
        QVERIFY(bar);
        using B = ScratchpadFormattingBar;
        // The three blocks take up positions 0 to 5, 6 to 10 and 11 to 16, so carets at 2, 8 and
        // 13 fall inside "Third", "Done" and "Plain" in turn.
        f.select(2, 2);
        QVERIFY(bar->button(B::NumberedList)->isOn());
        f.select(8, 8);
        QVERIFY(bar->button(B::Checklist)->isOn());
        QVERIFY(!bar->button(B::NumberedList)->isOn());
        f.select(13, 13);
        // A plain paragraph must leave all five block buttons off, so the checklist state from the
        // caret's last place has to be cleared and not just replaced.
        for (B::Button b : {B::BulletList, B::NumberedList, B::Checklist, B::Quote, B::Toggle})
            QVERIFY(!bar->button(b)->isOn());
        // One click, one command: the paragraph becomes a quote.
        bar->button(B::Quote)->click();
        QVERIFY(bar->button(B::Quote)->isOn());
        // Read-only: every button is off limits, the popovers' too.
        f.editor()->setReadOnly(true);
        QVERIFY(!bar->button(B::Bold)->isEnabled());
        QVERIFY(!bar->button(B::InsertTable)->isEnabled());
    }

    // A bar button that can be on reads as a toggle: checkable, and checked while on (how the
    // bus tells a reader of it); a button that never shows an on state is none.
    void onButtonsReadAsCheckedToggles()
    {
        CardFixture f({ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Bold"), ScratchpadMarks::Bold), ScratchpadRun(QStringLiteral(" plain"))}})});
        f.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        ScratchpadFormattingBar *bar = f.card->formattingBar();
        QVERIFY(bar);
        using B = ScratchpadFormattingBar;
        // The state is a snapshot, so it is asked for again at each check and never held across a
        // change of selection.
        const auto stateOf = [](QWidget *button) { return QAccessible::queryAccessibleInterface(button)->state(); };
        // "Bold" covers 0 to 4 and " plain" runs on to 10, so position 6 is in the unmarked run,
        // while 1 to 3 lies wholly within the bold one.
        f.select(6, 6);
        QVERIFY(stateOf(bar->button(B::Bold)).checkable);
        QVERIFY(!stateOf(bar->button(B::Bold)).checked);
        f.select(1, 3); // inside the bold word
        QVERIFY(stateOf(bar->button(B::Bold)).checked);
        QVERIFY(stateOf(bar->button(B::Bold)).selected);
        QVERIFY(stateOf(bar->button(B::Italic)).checkable);
        QVERIFY(!stateOf(bar->button(B::Italic)).checked);
        QVERIFY(!stateOf(f.card->findChild<ScratchpadCircleButton *>()).checkable);
    }

    // In a narrow window the row scrolls sideways, and a plain wheel turn (no sideways wheel on
    // most mice) brings the buttons past the edge into view.
    void narrowFormattingBarScrollsWithAPlainWheel()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Plain")))});
        f.card->setGeometry(0, 44, 300, 376);
        f.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        ScratchpadFormattingBar *bar = f.card->formattingBar();
        QVERIFY(bar);
        auto *scroll = bar->findChild<QScrollArea *>();
        // The range appears after the bar has been laid out at the card's width of 300. Waiting
        // for it also proves that the row really is too wide here, without which the wheel would
        // have nothing to do.
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        QWidget *table = bar->button(ScratchpadFormattingBar::InsertTable);
        const auto tableShown = [&] {
            // The button is measured in the viewport's coordinates and must lie in it whole; a
            // button cut by the edge does not count as shown.
            const QRect inView(table->mapTo(scroll->viewport(), QPoint()), table->size());
            return scroll->viewport()->rect().contains(inView);
        };
        QVERIFY(!tableShown());
        // Ten notches are the upper bound, so a wheel that does nothing ends in the failed check
        // below and not in an endless loop.
        for (int turn = 0; turn < 10 && !tableShown(); ++turn) {
            const QPointF at = QRectF(scroll->viewport()->rect()).center();
            // The pixel delta is empty and the angle delta is purely vertical, one notch of -120,
            // as an ordinary mouse reports it. Any sideways movement must therefore come from the
            // bar turning the wheel's direction.
            QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &wheel);
        }
        QVERIFY(tableShown());
    }

    // A click on the bar leaves the keyboard in the note: the words typed after Bold land there in
    // bold, and Space types a space instead of pressing the button again; a click between the
    // buttons does not take the keyboard either. The link form has it while open and gives it
    // back to the note however it closes.
    void barClicksLeaveTheKeyboardInTheNote()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Hello")))});
        f.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        ScratchpadFormattingBar *bar = f.card->formattingBar();
        QVERIFY(bar);
        // Keyboard focus is given only within the active window, so the focus checks below mean
        // nothing until this has happened.
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.text()->setFocus();
        QTRY_VERIFY(f.text()->hasFocus());
        f.select(5, 5);
        // With a null widget QTest sends the keys to whatever has the keyboard. Typing therefore
        // shows where the focus is; naming the text view would deliver the keys there even if the
        // bar had taken it.
        const auto typeHere = [](const QString &keys) { QTest::keyClicks(static_cast<QWidget *>(nullptr), keys); };

        ScratchpadIconButton *bold = bar->button(ScratchpadFormattingBar::Bold);
        // A real mouse press is used because click() would run the command without going through
        // the focus handling that a press sets off.
        QTest::mouseClick(bold, Qt::LeftButton);
        QVERIFY(bold->isOn());
        QVERIFY(f.text()->hasFocus());
        typeHere(QStringLiteral("World"));
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
        QCOMPARE(f.text()->text(), QStringLiteral("HelloWorld "));
        // The text typed after Bold has to form a run of its own, "Hello" and then "World ". The
        // trailing space belongs to it, which shows that Space reached the note with the mark
        // still on.
        const QList<ScratchpadRun> runs = f.text()->blocks().front().content.runs;
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.back().text, QStringLiteral("World "));
        QCOMPARE(runs.back().marks, qint64(1));
        QVERIFY(bold->isOn());

        // Between two buttons, on the bar itself.
        const QWidget *italic = bar->button(ScratchpadFormattingBar::Italic);
        // One pixel left of the button's left edge, at half its height, is the gap before it. The
        // click goes to whatever child lies there, at the same point in that child's own
        // coordinates.
        const QPoint between = italic->mapTo(bar, QPoint(0, italic->height() / 2)) - QPoint(1, 0);
        QWidget *gap = bar->childAt(between);
        QVERIFY(gap && gap != italic);
        QTest::mouseClick(gap, Qt::LeftButton, {}, gap->mapFrom(bar, between));
        QVERIFY(f.text()->hasFocus());

        QTest::mouseClick(bar->button(ScratchpadFormattingBar::InsertLink), Qt::LeftButton);
        ScratchpadLinkEditor *link = nullptr;
        // The assignment sits inside the macro on purpose: it is evaluated anew on each try until
        // the form exists. The extra parentheses mark it as intended.
        QTRY_VERIFY((link = f.window.findChild<ScratchpadLinkEditor *>()));
        QTRY_VERIFY(link->textField()->hasFocus());
        QTest::keyClick(link->textField(), Qt::Key_Escape);
        QTRY_VERIFY(!bar->isEditingLink());
        QVERIFY(f.text()->hasFocus());
        typeHere(QStringLiteral("!"));
        // The exclamation mark lands at the end, so the note got back its caret as well as the
        // keyboard after the form closed.
        QCOMPARE(f.text()->text(), QStringLiteral("HelloWorld !"));
    }

    void tablePickCloseThenInserts()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Plain")))});
        f.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        ScratchpadFormattingBar *bar = f.card->formattingBar();
        bar->button(ScratchpadFormattingBar::InsertTable)->click();
        QVERIFY(bar->isPickingTable());
        ScratchpadTablePicker *picker = nullptr;
        QTRY_VERIFY((picker = f.window.findChild<ScratchpadTablePicker *>()));
        QCOMPARE(picker->sizeLabel(), QStringLiteral("1 × 2"));
        // The picker stands above its button, clear of it.
        const QRect pickerFrame(picker->mapTo(&f.window, QPoint(0, 0)), picker->size());
        const QRect barFrame(bar->mapTo(&f.window, QPoint(0, 0)), bar->size());
        QWidget *tableButton = bar->button(ScratchpadFormattingBar::InsertTable);
        const QRect buttonFrame(tableButton->mapTo(&f.window, QPoint(0, 0)), tableButton->size());
        // The strict comparison leaves no shared row, as QRect::bottom() is the last row within
        // the picker.
        QVERIFY2(pickerFrame.bottom() < buttonFrame.top(), qPrintable(QStringLiteral("picker bottom %1, button top %2")
                                                                         .arg(pickerFrame.bottom()).arg(buttonFrame.top())));
        // Its shadow falls outside it, over the bar, not cut at the card's lower edge.
        auto *panel = qobject_cast<QHPopoverPanelFrame *>(picker->parentWidget());
        QVERIFY(panel && panel->castsShadow());
        // The panel is larger than the picker because it also holds the shadow. Its lower edge
        // must therefore reach past the top of the bar although the picker itself ends above the
        // button.
        const QRect painted(panel->mapTo(&f.window, QPoint(0, 0)), panel->size());
        QVERIFY2(painted.bottom() > barFrame.top(), qPrintable(QString::number(painted.bottom())));
        // The cell's arguments are a column counted from 1 and a row counted from 0: (4, 1) reads
        // as "4 × 2" and ends as a table of 2 rows with 4 cells each.
        QTest::mouseMove(picker, picker->cellRect(4, 1).center());
        QTRY_COMPARE(picker->sizeLabel(), QStringLiteral("4 × 2"));
        // The pointing hand shows over a cell only, not over the size line or the card's edge.
        QCOMPARE(picker->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(picker, QPoint(picker->width() / 2, picker->height() - 12));
        QTRY_COMPARE(picker->cursor().shape(), Qt::ArrowCursor);
        // Moving off the grid changes the cursor but keeps the last size, so the label does not
        // jump back while the pointer crosses the size line.
        QCOMPARE(picker->sizeLabel(), QStringLiteral("4 × 2"));
        QTest::mouseMove(picker, picker->cellRect(4, 1).center());
        QTRY_COMPARE(picker->cursor().shape(), Qt::PointingHandCursor);
        // A press that slides to another cell, or begins under the grid, picks nothing.
        QTest::mousePress(picker, Qt::LeftButton, {}, picker->cellRect(2, 1).center());
        QTest::mouseRelease(picker, Qt::LeftButton, {}, picker->cellRect(4, 1).center());
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(picker->width() / 2, picker->height() - 12));
        QTest::mouseRelease(picker, Qt::LeftButton, {}, picker->cellRect(4, 1).center());
        QVERIFY(bar->isPickingTable());
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cellRect(4, 1).center());
        QVERIFY(!bar->isPickingTable());
        // The blocks are read as soon as the click returns, so the insertion has to be finished by
        // the time the picker reports itself closed.
        const ScratchpadBlocks blocks = f.text()->blocks();
        // The table is searched for by kind because inserting it may leave other blocks before or
        // after it.
        const auto table = std::find_if(blocks.begin(), blocks.end(), [](const ScratchpadBlock &b) { return b.kind == ScratchpadBlock::Kind::Table; });
        QVERIFY(table != blocks.end());
        QCOMPARE(table->table.rows.size(), 2);
        QCOMPARE(table->table.rows.front().size(), 4);
    }

    // Each popover of the bar hangs from its own button, leading edges together, above the
    // whole bar: in a wide window the table picker stands by "Insert table", not at the far end
    // of the bar; in a narrow one, where that would run past the bar, it ends where the bar ends,
    // inside the card rather than against its edge.
    void popoversHangFromTheirButtons_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<QSize>("window");
        QTest::newRow("table picker, compact window") << true << QSize(500, 420);
        QTest::newRow("table picker, large window") << true << QSize(920, 660);
        QTest::newRow("link editor, compact window") << false << QSize(500, 420);
        QTest::newRow("link editor, large window") << false << QSize(920, 660);
    }
    void popoversHangFromTheirButtons()
    {
        QFETCH(bool, table);
        QFETCH(QSize, window);
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("Plain")))});
        f.window.resize(window);
        // Keeps the fixture's margins of 48 and 44 at the new window size, so the card again
        // reaches the right and lower edges.
        f.card->setGeometry(48, 44, window.width() - 48, window.height() - 44);
        f.session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        ScratchpadFormattingBar *bar = f.card->formattingBar();
        QVERIFY(bar);
        QWidget *button = bar->button(table ? ScratchpadFormattingBar::InsertTable : ScratchpadFormattingBar::InsertLink);
        QTRY_VERIFY(button->isVisible());
        table ? bar->setPickingTable(true) : bar->setEditingLink(true);
        QTRY_VERIFY(bar->popoverFrame().has_value());
        const QRectF popover = *bar->popoverFrame();
        // All frames are taken in the overlay host's coordinates, the popover's own included, so
        // they can be compared although the widgets have different parents.
        const QRectF anchor = f.host.overlayRect(button);
        const QRectF barFrame = f.host.overlayRect(bar);
        // The popover starts at its button unless it would then run past the bar, in which case it
        // is moved left until both end together. With a button at 300, a popover 240 wide and a
        // bar ending at 440, for example, min(300, 440 - 240) gives 200.
        const double left = std::min(anchor.left(), barFrame.right() - popover.width());
        QVERIFY2(std::abs(popover.left() - left) < 1, qPrintable(QStringLiteral("popover at %1, its button at %2, the bar ends at %3")
                                                                    .arg(popover.left()).arg(anchor.left()).arg(barFrame.right())));
        QVERIFY2(popover.right() <= barFrame.right() + 0.5, qPrintable(QStringLiteral("popover ends at %1, the bar at %2")
                                                                          .arg(popover.right()).arg(barFrame.right())));
        QVERIFY2(popover.bottom() <= barFrame.top(), qPrintable(QStringLiteral("popover bottom %1, bar top %2")
                                                                   .arg(popover.bottom()).arg(barFrame.top())));
    }

    void linkEditorPrefillsAndApplies()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("see the docs today")))});
        f.select(8, 12); // "docs"
        int closes = 0;
        ScratchpadLinkEditor editor(f.editor(), [&] { ++closes; });
        QCOMPARE(editor.textField()->text(), QStringLiteral("docs"));
        // The selected word carries no link yet, so there is nothing to remove and the button
        // stays away.
        QVERIFY(editor.removeButton()->isHidden());
        QTest::keyClicks(editor.urlField(), QStringLiteral("example.com"));
        QVERIFY(editor.applyButton()->isEnabled());
        {
            // The braces limit the allowance to the key press, so it is gone again before the
            // checks and the later change of selection.
            const sentinel::Allowance allow("Return applies the link, which puts the caret after the linked text");
            QTest::keyClick(editor.urlField(), Qt::Key_Return);
        }
        QCOMPARE(closes, 1);
        // A bare caret inside the word is enough to find the link. The address typed without a
        // scheme must come back with https in front.
        f.select(9, 9);
        QCOMPARE(f.text()->linkAtSelection().url, std::optional<QUrl>(QUrl(QStringLiteral("https://example.com"))));
    }

    void linkEditorLeavesTextThatChangedMeanwhile()
    {
        CardFixture f({ScratchpadBlock::paragraph(words(QStringLiteral("see the docs today")))});
        f.select(8, 12);
        ScratchpadLinkEditor editor(f.editor(), [] {});
        editor.urlField()->setText(QStringLiteral("example.com"));
        // setText() does not emit textEdited, the signal for edits made by a user. It is emitted
        // by hand so that the editor treats the address as typed.
        Q_EMIT editor.urlField()->textEdited(editor.urlField()->text());
        // A dictation lands before the range: the link follows the word.
        QTextCursor before(f.text()->document());
        before.setPosition(0);
        before.insertText(QStringLiteral("Please "));
        editor.apply();
        // "Please " is 7 characters long, so "docs" moves from 8 to 12 on to 15 to 19, and a caret
        // at 16 is inside it. Had the link stayed at the old positions, this caret would not find
        // "docs".
        f.select(16, 16);
        QCOMPARE(f.text()->linkAtSelection().text, QStringLiteral("docs"));
        QVERIFY(f.text()->linkAtSelection().url.has_value());

        // The linked text itself changed: nothing is replaced.
        CardFixture g({ScratchpadBlock::paragraph(words(QStringLiteral("see the docs today")))});
        g.select(8, 12);
        ScratchpadLinkEditor second(g.editor(), [] {});
        second.urlField()->setText(QStringLiteral("example.com"));
        Q_EMIT second.urlField()->textEdited(second.urlField()->text());
        QTextCursor inside(g.text()->document());
        // Position 9 is between the "d" and the "o", inside the range the editor was opened on.
        // The text then reads "dXocs" and no longer matches, so apply() must leave both the
        // wording and the link state alone.
        inside.setPosition(9);
        inside.insertText(QStringLiteral("X"));
        second.apply();
        QCOMPARE(g.text()->document()->toPlainText(), QStringLiteral("see the dXocs today"));
        g.select(9, 9);
        QVERIFY(!g.text()->linkAtSelection().url.has_value());
    }

    // The catalogue's link editors stand over a whole word of the note, as a person selects one.
    void catalogueLinkEditorsLinkAWholeWord_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("card") << "scratchpad-window-card-link-editor";
        QTest::newRow("window") << "scratchpad-window-link-editor-small";
    }
    void catalogueLinkEditorsLinkAWholeWord()
    {
        QFETCH(QString, screen);
        ManualClock clock(ScreenContext::fixedNow());
        // Declared before the widget, so the context and its clock outlive the screen that was
        // built from them.
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top = showScreen(screen, context);
        QVERIFY(top);
        QVERIFY2(context.failures().isEmpty(), qPrintable(context.failures().join(QLatin1Char('\n'))));
        auto *editor = top->findChild<ScratchpadLinkEditor *>();
        QVERIFY(editor);
        // The field is filled from the selection, so finding the full word here shows that the
        // screen's steps selected it from end to end.
        QCOMPARE(editor->textField()->text(), QStringLiteral("Bread"));
    }

    // An open link editor or table picker that stands over the end of the button row leaves no
    // sliver of a button beside its card (in a wide window the link editor ends just short of
    // Copy's right edge); the buttons keep their places and come back as it closes.
    void barPopoversLeaveNoSliverOfTheButtons_data()
    {
        QTest::addColumn<QString>("screen");
        // The loop makes four rows, both popovers in both sizes, with each screen's name put
        // together from the popover and the size.
        for (const char *size : {"small", "large"}) {
            QTest::newRow(qPrintable(QStringLiteral("link editor, %1").arg(QLatin1String(size))))
                << QStringLiteral("scratchpad-window-link-editor-") + QLatin1String(size);
            QTest::newRow(qPrintable(QStringLiteral("table picker, %1").arg(QLatin1String(size))))
                << QStringLiteral("scratchpad-window-table-picker-") + QLatin1String(size);
        }
    }
    void barPopoversLeaveNoSliverOfTheButtons()
    {
        QFETCH(QString, screen);
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top = showScreen(screen, context);
        QVERIFY(top);
        QVERIFY2(context.failures().isEmpty(), qPrintable(context.failures().join(QLatin1Char('\n'))));
        auto *card = top->findChild<ScratchpadContentCard *>();
        QVERIFY(card && card->formattingBar());
        const QHOverlayHost *host = QHOverlayHost::of(card);
        QVERIFY(host);
        const std::optional<QRectF> popover = card->formattingBar()->popoverFrame();
        QVERIFY(popover.has_value());
        // Copy and delete are taken as present; the history button can be null and joins the list
        // only where the card has one.
        QList<QWidget *> buttons{card->copyButton(), card->deleteButton()};
        if (card->historyButton())
            buttons << card->historyButton();
        QHash<QWidget *, QRect> places;
        for (QWidget *button : buttons) {
            // Places are noted for hidden buttons too, since a widget keeps its geometry while
            // hidden. That makes it possible to see below that hiding did not shift the row.
            places.insert(button, button->geometry());
            // A button under the popover may be hidden, but one still showing must not meet the
            // popover's frame anywhere. isVisibleTo() asks about the button within the card and
            // does not depend on the window being visible.
            if (button->isVisibleTo(card))
                QVERIFY2(!popover->intersects(host->overlayRect(button)),
                         qPrintable(QStringLiteral("%1 shows beside the popover").arg(QLatin1String(button->metaObject()->className()))));
        }
        auto *bar = card->formattingBar();
        // Closes whichever popover this screen opened, so the same checks serve the link editor
        // and the table picker.
        bar->isEditingLink() ? bar->setEditingLink(false) : bar->setPickingTable(false);
        QVERIFY(!bar->popoverFrame().has_value());
        for (QWidget *button : buttons) {
            // Now all the buttons must be showing, those that were hidden included, each at
            // exactly the place noted while the popover was open.
            QVERIFY(button->isVisibleTo(card));
            QCOMPARE(button->geometry(), places.value(button));
        }
    }
};

// Provides main() with an application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in this .cpp and not in a header; without it the
// class's meta-object code would be missing at link time.
QTEST_MAIN(tst_ScratchpadCardViews)
#include "tst_ScratchpadCardViews.moc"
