/*
 * Checks the notepad's record pill: which action its main button, its shortcut and its menu run in
 * each phase, and how it shows hover and keyboard focus. The pill is given actions that write
 * their names into a shared list, which is emptied before each test, so a test compares that list
 * with the calls it expects. Phase changes are handed to a pill that already exists through
 * setStatus(), as its composer does. The hover motion is covered twice, by a table run through the
 * common motion checker and by a direct test on a manual clock.
 */
#include "ui/meetings/notepad/NotepadRecordPill.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHAnimator.h"
#include "motion/MotionCheck.h"

#include <QAbstractButton>
#include <QImage>
#include <QTest>

using namespace qh;
using Phase = MeetingNotepadStatus::Phase;

// Makes the phase usable as a test data column and in QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MeetingNotepadStatus::Phase)

namespace {

// The pill of a recording meeting at rest, or hovered when the pointer is to leave it.
motion_check::Scene pillScene(bool leaving)
{
    // The pill takes the clock by reference, so the scene keeps a share of it and the clock lives
    // as long as the scene.
    auto clock = std::make_shared<ManualClock>();
    MeetingNotepadStatus recording;
    recording.phase = MeetingNotepadStatus::Phase::Recording;
    auto *pill = new NotepadRecordPill(recording, MeetingNotepadActions{}, nullptr, *clock);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(pill, {300, 80});
    scene.moves = pill;
    // Guards the callbacks, which run later: the pointer turns null if the pill has been destroyed
    // by then.
    QPointer<NotepadRecordPill> shown = pill;
    if (leaving) {
        // For the leaving case the pill must start fully hovered, so the entering ease is run to
        // its end first. The wait also stops if the pill goes away, so it cannot touch a deleted
        // widget.
        motion_check::hoverTracker(pill)->setHovered(true);
        clock->advance(std::chrono::seconds(1));
        (void)QTest::qWaitFor([shown] { return !shown || motion_check::hoverTracker(shown)->progress() == 1.0; });
    }
    // Not run here but handed over with the scene, so that the checker can start the change
    // itself. It sets the hover to true for entering and to false for leaving.
    scene.change = [shown, leaving] {
        if (shown)
            motion_check::hoverTracker(shown)->setHovered(!leaving);
    };
    return scene;
}

// The fill and the border turn together over the kit's 150 ms ease, in and out; reduce motion
// keeps the ease.
const QList<motion_check::Row> &pillMotion()
{
    using motion_check::Row;
    // Static, so the reference returned stays valid and motion_data() and motion() index the same
    // rows. Each row holds a function and not a scene, so its widgets are built when that row is
    // run.
    static const QList<Row> table{
        {"notepad record pill", "the pointer enters", QHMotion::ease150(), "the fill and the border", QHReducedMotion::Keep,
         [] { return pillScene(false); }},
        {"notepad record pill", "the pointer leaves", QHMotion::ease150(), "the fill and the border", QHReducedMotion::Keep,
         [] { return pillScene(true); }},
    };
    return table;
}

} // namespace

class tst_NotepadRecordPill : public QObject {
    Q_OBJECT
private:
    QStringList m_calls;
    // Each action records its own name, so the list shows which ones ran, how often and in what
    // order.
    MeetingNotepadActions actions()
    {
        MeetingNotepadActions a;
        a.pause = [this] { m_calls << QStringLiteral("pause"); };
        a.resume = [this] { m_calls << QStringLiteral("resume"); };
        a.stop = [this] { m_calls << QStringLiteral("stop"); };
        return a;
    }
    static MeetingNotepadStatus status(Phase phase)
    {
        MeetingNotepadStatus s;
        s.phase = phase;
        return s;
    }

private Q_SLOTS:
    void init() { m_calls.clear(); }

    void motion_data() { motion_check::addRows(pillMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The checker returns a description of what went wrong, and an empty string means that the
        // row passed.
        const QString fault = motion_check::check(pillMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void byPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("recording") << Phase::Recording << "Stop notes" << "stop" << QStringList{"pause", "stop"};
        QTest::newRow("paused") << Phase::Paused << "Resume notes" << "resume" << QStringList{"resume", "stop"};
        // A finished meeting has no face of its own on the pill, which keeps the one of a
        // recording meeting.
        QTest::newRow("finished acts as recording") << Phase::Finished << "Stop notes" << "stop" << QStringList{"pause", "stop"};
    }
    void byPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, label);
        QFETCH(QString, main);
        QFETCH(QStringList, rows);
        QWidget window;
        // Built as recording in each row, so the phase under test arrives by setStatus() and must
        // replace the label, the main action and the menu rows set before.
        auto *pill = new NotepadRecordPill(status(Phase::Recording), actions(), &window);
        pill->setStatus(status(phase)); // the composer hands each new status down
        window.show();
        // Shortcuts work in the active window, so the key press has to wait until this window is
        // active.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(pill->mainButton()->accessibleName(), label);

        pill->mainButton()->click();
        // The key goes to the window and not to the button, so Ctrl+Return must work wherever the
        // focus is. Click and key each add one call, hence the main action is expected twice.
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_calls, (QStringList{main, main}));

        m_calls.clear();
        QStringList ids;
        for (const QHMenuItem &item : pill->menuItems()) {
            ids << item.id();
            // std::get throws if a row is anything but an action, so a separator in this menu
            // would fail the test.
            const auto &action = std::get<QHMenuItem::Action>(item.row);
            QVERIFY(action.isEnabled);
            QVERIFY(!action.isDestructive);
            action.perform();
        }
        // The ids and the calls are compared with the same list: while recording both must read
        // pause, stop, so each row is shown to run the action it is named after.
        QCOMPARE(ids, rows);
        QCOMPARE(m_calls, rows);
    }

    // A pause and a resume from elsewhere turn the main button: a reader on it hears each new
    // name once (the sentinel fails a name told again unchanged), and its label is drawn.
    void aTurnTellsTheNewNameOnce()
    {
        QWidget window;
        auto *pill = new NotepadRecordPill(status(Phase::Recording), actions(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The width under the short label is kept as the measure; a size hint left over from
        // before the change would still equal it at the end.
        const int stopWidth = pill->mainButton()->sizeHint().width();
        // Each step differs from the phase before it, beginning from recording, so there are three
        // real changes and the last one leaves the pill paused.
        for (const Phase phase : {Phase::Paused, Phase::Recording, Phase::Paused})
            pill->setStatus(status(phase));
        QCOMPARE(pill->mainButton()->accessibleName(), QStringLiteral("Resume notes"));
        QVERIFY2(pill->mainButton()->sizeHint().width() > stopWidth, "the wider \"Resume\" label is measured");
    }

    // The menu open while the recording is paused or resumed from elsewhere (the meeting page,
    // the widget, the tray): its rows follow the status handed down, under the same menu, and
    // the row shown is the one that acts.
    void theOpenMenuFollowsThePhase()
    {
        QWidget window;
        window.resize(400, 300);
        new QHOverlayHost(&window);
        auto *pill = new NotepadRecordPill(status(Phase::Recording), actions(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHPopoverCenter *popovers = QHOverlayHost::popoversOf(pill);
        QVERIFY(popovers);
        // Gives an empty list when no popover or no menu is open, so a menu that has closed shows
        // up as a failed comparison and not as a crash.
        const auto rows = [popovers] {
            QStringList ids;
            if (popovers->current() && popovers->current()->menu)
                for (const QHMenuItem &item : popovers->current()->menu->items)
                    ids << item.id();
            return ids;
        };
        pill->setShowsMenu(true);
        QCOMPARE(rows(), (QStringList{"pause", "stop"}));
        // Kept to show that the menu is changed in place: closing it and opening a new one would
        // give another id, even with the right rows.
        const QUuid id = popovers->current()->id;

        pill->setStatus(status(Phase::Paused));
        QVERIFY(pill->showsMenu());
        QCOMPARE(popovers->current()->id, id);
        QCOMPARE(rows(), (QStringList{"resume", "stop"}));
        // Runs the action held by the open menu after the change. A row with a new label but the
        // old action would record pause here.
        std::get<QHMenuItem::Action>(popovers->current()->menu->items.first().row).perform();
        QCOMPARE(m_calls, QStringList{"resume"});

        pill->setStatus(status(Phase::Recording));
        QCOMPARE(rows(), (QStringList{"pause", "stop"}));
        // The menu still closes as its own: the pill hears of it.
        popovers->dismiss();
        QVERIFY(!pill->showsMenu());
    }

    // The window is active, as in the test of the shortcut, so the silence here comes from the
    // missing Ctrl and not from a key that went nowhere.
    void plainReturnDoesNothing()
    {
        QWidget window;
        new NotepadRecordPill(status(Phase::Recording), actions(), &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(m_calls.isEmpty());
    }

    // Tab stops at Stop and at the chevron: the keyboard's place shows on each as the kit's
    // ring, which a click leaves off.
    void theKeyboardsPlaceShows()
    {
        QWidget window;
        auto *pill = new NotepadRecordPill(status(Phase::Recording), actions(), &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (QAbstractButton *button : {pill->mainButton(), pill->chevronButton()}) {
            const QImage plain = button->grab().toImage();
            // The focus really moves to the button, but with the mouse as its reason the picture
            // must stay the same to the pixel.
            button->setFocus(Qt::MouseFocusReason);
            QVERIFY(button->hasFocus());
            QCOMPARE(button->grab().toImage(), plain);
            // Setting the focus on a widget that already has it does nothing, so it is cleared
            // first to let the Tab reason arrive.
            button->clearFocus();
            button->setFocus(Qt::TabFocusReason);
            QVERIFY2(button->grab().toImage() != plain, qPrintable(button->accessibleName()));
            button->clearFocus();
        }
    }

    void chevronIsNamed()
    {
        NotepadRecordPill pill(status(Phase::Recording), actions());
        QCOMPARE(pill.chevronButton()->accessibleName(), QStringLiteral("Recording options"));
        QCOMPARE(pill.sizeHint().height(), 48);
    }

    void hoverTurnsWithTheEase()
    {
        // Declared before the pill, which holds a reference to it, and so destroyed after it.
        ManualClock clock;
        NotepadRecordPill pill(status(Phase::Recording), actions(), nullptr, clock);
        auto *motion = pill.hoverTracker()->findChild<QHAnimator *>();
        QVERIFY(motion);
        pill.hoverTracker()->setHovered(true);
        QVERIFY(pill.isHovered());
        // The hovered state changes at once, while the drawn progress waits for the clock.
        QCOMPARE(pill.hoverProgress(), 0.0);
        // Half of the 150 ms ease. The value in between depends on the curve, so the check asks
        // just for a progress strictly between 0 and 1.
        clock.advance(std::chrono::milliseconds(75));
        motion->tick();
        QVERIFY(pill.hoverProgress() > 0.0 && pill.hoverProgress() < 1.0);
        // 75 + 100 = 175 ms is past the end of the ease, and the progress must stop at exactly 1.
        clock.advance(std::chrono::milliseconds(100));
        motion->tick();
        QCOMPARE(pill.hoverProgress(), 1.0);
    }
};

QTEST_MAIN(tst_NotepadRecordPill)
#include "tst_NotepadRecordPill.moc"
