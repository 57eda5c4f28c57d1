/*
 * Checks how the composer, its chat and prompts slots, its card, the drawer's handle and the
 * record pill animate. It works in two ways. Some tests build the widget on a manual clock, make
 * one change, step the clock and tick the animators by hand, then read the state midway and at
 * rest. The others hand tables of scenes to motion_check: a data function adds the rows and the
 * test looks up the same table by index. A scene carries the objects it needs alive, the window,
 * the part that moves and the change to make.
 */
#include "AskFixture.h"
#include "PageFixture.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/meetings/page/ChatDrawer.h"
#include "ui/meetings/kit/ComposerReveal.h"
#include "ui/meetings/page/MeetingComposer.h"
#include "ui/meetings/page/RecordPill.h"
#include "ui/meetings/questions/AskComposer.h"

#include "motion/MotionCheck.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <chrono>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

namespace {

// chatOpensOverPrompts differs from chatOpens in its start: the prompts are already up, so one
// slot leaves while the other comes.
enum class Change { chatOpens, chatCloses, promptsShow, promptsHide, chatOpensOverPrompts };
// Each value names the end state; the test first puts the pill in the opposite one, so that there
// is something to animate.
enum class PillChange { collapse, expand, hover, unhover };

// A composer with a session in a window on screen, its motion timed by a manual clock.
struct MovingComposer {
    // Order matters: members are destroyed in reverse, so the window goes first and takes its
    // child composer along while the clock, session fixture and document it was given still exist.
    PageFixture p;
    AskFixture ask;
    ManualClock clock;
    QWidget window;
    MeetingComposer *composer;

    explicit MovingComposer(bool reduceMotion = false, bool staticRendering = false)
    {
        // Both settings are in place on the window before the composer is made as its child, so no
        // change can start under other settings.
        env::set(&window, qhReduceMotion, reduceMotion);
        env::set(&window, qhStaticRendering, staticRendering);
        composer = new MeetingComposer(*p.document, p.pasteboard, &window, clock);
        composer->setSession(ask.session(p.id));
        window.resize(800, 760);
        layout();
        window.show();
    }
    // No layout manages the composer in this window, so its height has to be asked for and applied
    // by hand each time it may have changed.
    void layout() { composer->setGeometry(0, 0, 768, composer->heightForWidth(768)); }
    // Time passes; every frame the moving parts would have drawn is taken at the end.
    void advance(std::chrono::milliseconds by)
    {
        // The clock moves before the ticks, since a tick draws the state for the time it finds.
        // The geometry comes last because the composer's height follows how far its slots have
        // come.
        clock.advance(by);
        composer->drawerReveal()->animator()->tick();
        composer->promptsReveal()->animator()->tick();
        composer->cardMotion()->tick();
        layout();
    }
    // Far longer than these motions need: callers rely on everything being at rest afterwards.
    void settle() { advance(3s); }
    ComposerReveal *reveal(bool drawer) const { return drawer ? composer->drawerReveal() : composer->promptsReveal(); }
    // What the pointer would press at the middle of a part's slot.
    QWidget *hitAt(const QWidget *slot) const { return window.childAt(slot->mapTo(&window, slot->rect().center())); }
};

bool within(const QWidget *hit, const QWidget *part) { return hit && (hit == part || part->isAncestorOf(hit)); }

bool paintsSomething(QWidget *widget)
{
    // A widget without a size gives an empty image, so the loops find nothing and the answer is
    // false.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill pixels and
    // make an empty slot look painted.
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// A composer with a session in a window, on a clock of its own, made ready by `prepare`; the
// change is the scene's.
struct ComposerScene {
    // Held through the scene's `keep`, since the composer uses the document, pasteboard and clock
    // for as long as the scene is played, long after the function that built it has returned.
    PageFixture p;
    AskFixture ask;
    ManualClock clock;
};

// Builds the window, shows it, takes the keyboard away, then runs `prepare`. `change` is only
// stored, to be run later by whoever plays the scene, so `prepare` must bring the composer to the
// state the change starts from.
motion_check::Scene composerScene(const std::function<void(MeetingComposer &)> &prepare,
                                  const std::function<void(MeetingComposer &)> &change)
{
    auto c = std::make_shared<ComposerScene>();
    auto *composer = new MeetingComposer(*c->p.document, c->p.pasteboard, nullptr, c->clock);
    composer->setSession(c->ask.session(c->p.id));
    motion_check::Scene scene;
    scene.keep = c;
    // As on the page: the composer stands on the window's foot and grows upwards.
    auto root = std::make_shared<QWidget>();
    root->resize(800, 600);
    composer->setParent(root.get());
    // Keeps the foot fixed at 16 above the window's bottom: in the 600 high root a composer 200
    // high stands at y 384, and one 300 high at y 284, both ending at 584.
    const auto place = [composer, frame = root.get()] {
        const int height = composer->heightForWidth(768);
        composer->setGeometry(16, frame->height() - 16 - height, 768, height);
    };
    // The composer is also the context object, so the connection ends with it and `place` is not
    // called on a composer that is gone.
    QObject::connect(composer, &MeetingComposer::heightChanged, composer, place);
    place();
    root->show();
    // If the window never comes up the scene goes back without root, moving part or change; only
    // `keep` is set.
    if (!QTest::qWaitForWindowExposed(root.get()))
        return scene;
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Made ready once the keyboard is in none of its controls (leaving the field folds it).
    prepare(*composer);
    scene.root = root;
    scene.moves = root.get();
    // The slots fade under reduce motion as the card does and have rows of their own: these
    // rows read the card's.
    scene.runs = {composer->cardMotion()};
    // The change runs later, and the composer belongs to the root: the guarded pointer turns null
    // with it, and the change then does nothing.
    QPointer<MeetingComposer> shown = composer;
    scene.change = [shown, change] {
        if (shown)
            change(*shown);
    };
    return scene;
}

const QList<motion_check::Row> &composerMotion()
{
    using motion_check::Row;
    const auto none = [](MeetingComposer &) {};
    // Built once and returned by reference, so the index a data function hands out means the same
    // row when the test looks it up. Rows that undo something open or expand in `prepare` and
    // reverse it in the change.
    static const QList<Row> table{
        {"meeting composer", "the chat opens", QHMotion::meetingComposerMove(), "the card and the chat drawer", QHReducedMotion::Fade,
         [none] { return composerScene(none, [](MeetingComposer &c) { c.setShowsChat(true); }); }},
        {"meeting composer", "the chat closes", QHMotion::meetingComposerSnap(), "the card and the chat drawer", QHReducedMotion::Fade,
         [] { return composerScene([](MeetingComposer &c) { c.setShowsChat(true); }, [](MeetingComposer &c) { c.setShowsChat(false); }); }},
        {"meeting composer", "the field is focused", QHMotion::meetingComposerOpen(), "the card and the prompts", QHReducedMotion::Fade,
         [none] { return composerScene(none, [](MeetingComposer &c) { c.setExpanded(true); }); }},
        {"meeting composer", "the field is left", QHMotion::meetingComposerOpen(), "the card and the prompts", QHReducedMotion::Fade,
         [] { return composerScene([](MeetingComposer &c) { c.setExpanded(true); }, [](MeetingComposer &c) { c.setExpanded(false); }); }},
    };
    return table;
}


// The composer with a session alone in a window at rest; the change is the row's, and what
// moves is the slot that comes or goes with it.
motion_check::Scene revealScene(bool drawer, const std::function<void(MeetingComposer &)> &change)
{
    // No manual clock here: the composer is made without one and runs on its default.
    struct Stands {
        PageFixture p;
        AskFixture ask;
    };
    auto stands = std::make_shared<Stands>();
    auto *composer = new MeetingComposer(*stands->p.document, stands->p.pasteboard);
    composer->setSession(stands->ask.session(stands->p.id));
    // The width is pinned, so what changes in the composer's size when the slot comes is its
    // height.
    composer->setFixedWidth(768);
    motion_check::Scene scene;
    scene.keep = stands;
    scene.root = motion_check::window(composer, {808, 760});
    ComposerReveal *slot = drawer ? composer->drawerReveal() : composer->promptsReveal();
    // The slot is taken before the change; it exists while its content is still hidden, so it can
    // be watched from the first frame.
    scene.moves = slot;
    // The card fades under reduce motion as the slot does: the row reads the slot's own.
    scene.runs = {slot->animator()};
    QPointer<MeetingComposer> shown = composer;
    scene.change = [shown, change] {
        if (shown)
            change(*shown);
    };
    return scene;
}

const QList<motion_check::Row> &revealMotion()
{
    using motion_check::Row;
    // Both rows are arrivals; leaving slots are covered by the hand-timed tests below.
    static const QList<Row> table{
        {"composer's chat slot", "the chat opens", QHMotion::meetingComposerMove(), "the drawer, fading in as it slides up",
         QHReducedMotion::Fade, [] { return revealScene(true, [](MeetingComposer &c) { c.setShowsChat(true); }); }},
        {"composer's prompts slot", "the field is expanded", QHMotion::meetingComposerOpen(), "the prompts, fading in as they slide up",
         QHReducedMotion::Fade, [] { return revealScene(false, [](MeetingComposer &c) { c.setExpanded(true); }); }},
    };
    return table;
}

// The chat drawer's handle darkens with the hover motion as the pointer comes to rest on it.
const QList<motion_check::Row> &drawerHandleMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"chat drawer's handle", "the pointer rests on the strip", QHMotion::ease150(), "the capsule's colour", QHReducedMotion::Keep, [] {
             struct Stands {
                 PageFixture p;
                 AskFixture ask;
             };
             auto stands = std::make_shared<Stands>();
             // The drawer stands alone, without a composer around it, so no slot or card motion
             // mixes with the handle's.
             auto *drawer = new ChatDrawer(stands->ask.session(stands->p.id), stands->p.pasteboard);
             motion_check::Scene scene;
             scene.keep = stands;
             scene.root = motion_check::window(drawer, {600, 420});
             ChatDrawerHandle *handle = drawer->handle();
             scene.moves = handle;
             // Hover is set directly on the handle, so the row does not depend on where the real
             // pointer is.
             scene.change = [handle = QPointer<ChatDrawerHandle>(handle)] {
                 if (handle)
                     handle->setHovered(true);
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

// How the meeting composer's drawer, prompts and card come and go: the springs each change
// moves with, the plain fade under reduce motion, and what a leaving part still does.
class tst_ComposerMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the default locale, so that text formatted by it does not vary with the machine
    // running the test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // `drawer` picks the slot to watch, chat or prompts. `slide` is how far that slot stands from
    // its place when fully gone; 0 under reduce motion means it may fade but not move.
    void eachChangeMovesWithItsMotion_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("drawer");
        QTest::addColumn<QHAnimation>("animation");
        QTest::addColumn<double>("slide");
        QTest::newRow("chat opens") << Change::chatOpens << false << true << QHMotion::meetingComposerMove() << 12.0;
        QTest::newRow("chat closes") << Change::chatCloses << false << true << QHMotion::meetingComposerSnap() << 12.0;
        QTest::newRow("prompts show") << Change::promptsShow << false << false << QHMotion::meetingComposerOpen() << 8.0;
        QTest::newRow("prompts hide") << Change::promptsHide << false << false << QHMotion::meetingComposerOpen() << 8.0;
        // Watches the prompts, not the drawer: they must leave with the chat's opening motion, not
        // with the one they use when the field alone changes.
        QTest::newRow("prompts give way to the chat")
            << Change::chatOpensOverPrompts << false << false << QHMotion::meetingComposerMove() << 8.0;
        QTest::newRow("chat opens, reduce motion") << Change::chatOpens << true << true << QHMotion::easeOut120() << 0.0;
        QTest::newRow("chat closes, reduce motion") << Change::chatCloses << true << true << QHMotion::easeOut120() << 0.0;
        QTest::newRow("prompts show, reduce motion") << Change::promptsShow << true << false << QHMotion::easeOut120() << 0.0;
    }
    // Makes the row's change, then looks at the slot three times: at once for the motion chosen,
    // after 20 ms for a state strictly between the ends, and after settling for the exact end.
    void eachChangeMovesWithItsMotion()
    {
        QFETCH(Change, change);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, drawer);
        QFETCH(QHAnimation, animation);
        QFETCH(double, slide);
        MovingComposer m(reduceMotion);
        switch (change) {
        case Change::chatOpens:
            m.composer->setShowsChat(true);
            break;
        case Change::chatCloses:
            m.composer->setShowsChat(true);
            // Opening must be over first; otherwise the close would start from a half-open slot
            // and the midway bounds would say little.
            m.settle();
            m.composer->setShowsChat(false);
            break;
        case Change::promptsShow:
            m.composer->setExpanded(true);
            break;
        case Change::promptsHide:
            m.composer->setExpanded(true);
            m.settle();
            // Any text in the field sends the prompts away while the field stays expanded.
            m.composer->askBox()->setText(QStringLiteral("W"));
            break;
        case Change::chatOpensOverPrompts:
            m.composer->setExpanded(true);
            m.settle();
            m.composer->setShowsChat(true);
            break;
        }
        ComposerReveal *reveal = m.reveal(drawer);
        // Read before the clock moves. An idle animator gives an empty optional, so this also
        // fails when the change started nothing.
        QCOMPARE(reveal->animator()->runningAnimation(), std::optional<QHAnimation>(animation));
        m.advance(20ms);
        const QHTransitionState now = reveal->drawnState();
        // Strict bounds on both sides: a jump to the end fails as surely as a motion that has not
        // begun.
        QVERIFY2(now.opacity > 0 && now.opacity < 1, qPrintable(QString::number(now.opacity)));
        if (slide == 0)
            QCOMPARE(now.offsetY, 0.0);
        else
            QVERIFY2(now.offsetY > 0 && now.offsetY < slide, qPrintable(QString::number(now.offsetY)));
        // The card moves with the same change, whenever it comes or goes with it.
        if (m.composer->cardMotion()->isRunning())
            QCOMPARE(m.composer->cardMotion()->runningAnimation(), std::optional<QHAnimation>(animation));
        m.settle();
        // A shown slot rests in the default state, a hidden one at its full slide: "chat closes"
        // ends at {1, 12, 0}, and under reduce motion at {1, 0, 0}.
        QCOMPARE(reveal->drawnState(), (reveal->isShown() ? QHTransitionState{} : QHTransitionState{1, slide, 0}));
        QCOMPARE(reveal->isHidden(), !reveal->isShown());
    }

    void leavingDrawerPaintsWhileFadingThenIsGone()
    {
        MovingComposer m;
        // Taken before the chat opens, as the height the composer must return to exactly.
        const int resting = m.composer->heightForWidth(768);
        m.composer->setShowsChat(true);
        m.settle();
        ChatDrawer *drawer = m.composer->drawer();
        ComposerReveal *slot = m.composer->drawerReveal();
        // Shows that a press reaches the drawer while it is open, which gives the opposite checks
        // below their meaning.
        QVERIFY(within(m.hitAt(slot), drawer));
        const int open = m.composer->heightForWidth(768);
        QVERIFY(open > resting + 160);

        m.composer->setShowsChat(false);
        m.advance(30ms);
        // Still drawn, fading and moving down, while the composer shrinks...
        QVERIFY(slot->isLeaving());
        QVERIFY(!slot->isHidden());
        // The drawer widget is already hidden at this moment, as checked below, so the fading
        // picture has to come from the slot itself.
        QVERIFY(paintsSomething(slot));
        QVERIFY(slot->drawnState().opacity > 0);
        const int leaving = m.composer->heightForWidth(768);
        QVERIFY2(leaving > resting && leaving < open, qPrintable(QString::number(leaving)));
        QVERIFY(m.composer->cardOpacity() > 0 && m.composer->cardOpacity() < 1);
        // ...but the drawer itself is gone: not showing, not in the accessible tree, no clicks.
        QVERIFY(!m.composer->showsDrawer());
        QVERIFY(drawer->isHidden());
        QVERIFY(QAccessible::queryAccessibleInterface(drawer)->state().invisible);
        QVERIFY(!within(m.hitAt(slot), drawer));
        // The slot must not take the press either, or a fading picture would block what lies
        // beneath it.
        QVERIFY(!within(m.hitAt(slot), slot));

        m.settle();
        QVERIFY(slot->isHidden());
        QVERIFY(!slot->isLeaving());
        QCOMPARE(m.composer->heightForWidth(768), resting);
        // Neither chat nor expanded field is left to hold the card up, so it goes completely.
        QCOMPARE(m.composer->cardOpacity(), 0.0);
    }

    // Each reversal comes 30 ms into the motion before it, so the slot turns round midway; a late
    // finish of the abandoned hide must not hide the drawer that was asked for last.
    void quickShowHideShowEndsShown()
    {
        MovingComposer m;
        const int resting = m.composer->heightForWidth(768);
        m.composer->setShowsChat(true);
        m.advance(30ms);
        m.composer->setShowsChat(false);
        m.advance(30ms);
        m.composer->setShowsChat(true);
        m.settle();
        ComposerReveal *slot = m.composer->drawerReveal();
        QVERIFY(m.composer->showsDrawer());
        QVERIFY(!slot->isLeaving());
        QCOMPARE(slot->presence(), 1.0);
        QCOMPARE(slot->drawnState(), QHTransitionState{});
        QVERIFY2(!m.composer->drawer()->graphicsEffect(), "at rest the drawer is drawn as it is");
        // The position is relative to the slot: no offset from the slide may remain.
        QCOMPARE(m.composer->drawer()->pos(), QPoint(0, 0));
        QVERIFY(within(m.hitAt(slot), m.composer->drawer()));
        QCOMPARE(m.composer->cardOpacity(), 1.0);
        QVERIFY(m.composer->heightForWidth(768) > resting + 160);
    }

    // The clock is never advanced here, so each end state must be reached inside the setShowsChat
    // call.
    void staticRenderingShowsTheEndAtOnce()
    {
        MovingComposer m(false, true);
        m.composer->setShowsChat(true);
        QVERIFY(!m.composer->drawerReveal()->animator()->isRunning());
        QCOMPARE(m.composer->drawerReveal()->presence(), 1.0);
        QCOMPARE(m.composer->cardOpacity(), 1.0);
        QVERIFY(!m.composer->drawer()->graphicsEffect());
        m.composer->setShowsChat(false);
        QVERIFY(m.composer->drawerReveal()->isHidden());
        QCOMPARE(m.composer->cardOpacity(), 0.0);
    }

    void recordPillMovesLinearly_data()
    {
        QTest::addColumn<PillChange>("change");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("staticRendering");
        // An empty optional means that no motion may start at all, as the static rows expect.
        QTest::addColumn<std::optional<QHAnimation>>("animation");
        // Held as an optional because QTest checks each value's type against its column; a bare
        // QHAnimation would not match.
        const std::optional<QHAnimation> linear = QHMotion::recordPill();
        QTest::newRow("collapse") << PillChange::collapse << false << false << linear;
        QTest::newRow("expand") << PillChange::expand << false << false << linear;
        QTest::newRow("hover") << PillChange::hover << false << false << linear;
        QTest::newRow("unhover") << PillChange::unhover << false << false << linear;
        QTest::newRow("collapse, reduce motion") << PillChange::collapse << true << false
                                                 << std::optional<QHAnimation>(QHMotion::easeOut120());
        QTest::newRow("collapse, static") << PillChange::collapse << false << true << std::optional<QHAnimation>();
        QTest::newRow("hover, static") << PillChange::hover << false << true << std::optional<QHAnimation>();
    }
    // Puts the pill at the opposite end, shows it, makes the change and follows the one animator
    // concerned: width for collapse and expand, hover progress for the other two.
    void recordPillMovesLinearly()
    {
        QFETCH(PillChange, change);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, staticRendering);
        QFETCH(std::optional<QHAnimation>, animation);
        ManualClock clock;
        QWidget window;
        env::set(&window, qhReduceMotion, reduceMotion);
        env::set(&window, qhStaticRendering, staticRendering);
        auto *pill = new RecordPill(RecordPill::State::Recording, 65, &window, clock);
        // Set before the window is shown: "expand" starts collapsed, the rest start expanded, and
        // only "unhover" starts hovered.
        pill->setCollapsed(change == PillChange::expand);
        pill->hoverTracker()->setHovered(change == PillChange::unhover);
        window.show();
        // Parts added to a shown pill show from the event loop; only then is its size known.
        QCoreApplication::processEvents();
        // sizeHint gives the width as drawn at this moment, while restingSize below gives where it
        // is heading; the two agree again once the motion ends.
        const int before = pill->sizeHint().width();
        const bool width = change == PillChange::collapse || change == PillChange::expand;
        QHAnimator *motion = width ? pill->widthMotion() : pill->hoverMotion();
        if (width)
            pill->setCollapsed(change == PillChange::collapse);
        else
            pill->hoverTracker()->setHovered(change == PillChange::hover);
        QCOMPARE(motion->runningAnimation(), animation);
        QCoreApplication::processEvents();
        const int after = pill->restingSize().width();
        const double hoverEnd = change == PillChange::hover ? 1 : 0;
        if (animation) {
            // The motion must still be under way at 50 ms and be over by 150 ms, the sum of both
            // steps.
            clock.advance(50ms);
            motion->tick();
            if (width) {
                const int now = pill->sizeHint().width();
                // Sorting the ends with min and max lets one check serve both collapse and expand.
                QVERIFY2(now > std::min(before, after) && now < std::max(before, after), qPrintable(QStringLiteral("%1 %2 %3").arg(before).arg(now).arg(after)));
            } else {
                QVERIFY(pill->hoverProgress() > 0 && pill->hoverProgress() < 1);
            }
            clock.advance(100ms);
            motion->tick();
        }
        // Outside the branch on purpose: the static rows skip the clock steps and must already be
        // at their end.
        QVERIFY(!motion->isRunning());
        QCOMPARE(pill->sizeHint().width(), after);
        // The hover rows start expanded and must stay so; hovering alone does not change the
        // collapsed state.
        QCOMPARE(pill->isCollapsed(), change == PillChange::collapse);
        if (!width)
            QCOMPARE(pill->hoverProgress(), hoverEnd);
        // Holds in the collapsed state too: the pill never rests narrower than 48.
        QVERIFY(pill->restingSize().width() >= 48);
    }

    // addRows and the test read the same table, so the `row` fetched below is an index into it.
    void slotMotion_data() { motion_check::addRows(revealMotion()); }
    void slotMotion()
    {
        QFETCH(int, row);
        // `check` answers with a description of what went wrong, or an empty string, which is why
        // the text doubles as the failure message.
        const QString fault = motion_check::check(revealMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void handleMotion_data() { motion_check::addRows(drawerHandleMotion()); }
    void handleMotion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(drawerHandleMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(composerMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(composerMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// Supplies main with a QApplication, which widgets need. The moc file is included after it because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_ComposerMotion)
#include "tst_ComposerMotion.moc"
