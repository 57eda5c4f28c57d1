/*
 * Drives the notepad's container inside its real panel, over a coordinator with no recording and a
 * clock that the tests move by hand. Each test gets a fresh store, coordinator, pad and panel, and
 * the panel calls back to have the container made. Advancing the clock ends the split-screen
 * messages and, with explicit ticks, plays the banner's fade, so no test waits out real seconds.
 * Tests that need other services build a second panel or container over the same pad. The notice
 * after a meeting is checked by rewriting the stored record and refreshing the library.
 */
#include "ui/meetings/notepad/MeetingNotepadContainer.h"

#include "../../../meetings/store/StoreFixture.h"
#include "../people/FakePasteboard.h"
#include "motion/MotionCheck.h"
#include "core/AppDefaults.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/records/MeetingTranscript.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/meetings/notepad/MeetingNotepadView.h"
#include "ui/meetings/notepad/NotepadComposer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {
// A fixed screen makes the dock position the same on every machine.
const QRect kScreen(0, 0, 1600, 900);

// The notepad's panel over an idle coordinator, shown; the container is its content.
struct Shown {
    // Order matters here: coordinator and pad use the fixture's store and clock, and the container
    // in the panel refers to all of them, so the panel is declared after them.
    StoreFixture fixture;
    std::unique_ptr<MeetingCoordinator> coordinator;
    MeetingNotepad pad{*fixture.store, fixture.clock, [] { return QDateTime::currentDateTimeUtc(); }};
    test::FakePasteboard clipboard;
    std::unique_ptr<MeetingNotepadPanel> panel;
    // Set by the panel's callback and not deleted here.
    MeetingNotepadContainer *container = nullptr;

    Shown()
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = fixture.store.get();
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), fixture.clock);
        // The callback reads `panel` through this object, so it may run only once the assignment
        // is complete. The container is first used after show() below.
        panel = std::make_unique<MeetingNotepadPanel>(false, false, std::nullopt, nullptr, [this] {
            MeetingNotepadContainer::Services s{pad, *coordinator, *panel, fixture.clock, clipboard};
            s.store = fixture.store.get();
            container = new MeetingNotepadContainer(std::move(s));
            return container;
        });
        // Both areas are set before the panel is shown, so they are in place when its window is
        // first positioned.
        panel->setAvailableArea([](const QWidget *) { return std::optional<QRect>(kScreen); });
        panel->setScreenAreas([] { return QList<QRect>{kScreen}; });
        panel->show(false);
    }
    // The container goes while the pad, coordinator and clipboard it refers to are still there.
    ~Shown() { panel.reset(); }
};

// The split-screen banner comes in over the notepad, or (once in) goes when its four seconds end.
motion_check::Scene bannerScene(bool leaving)
{
    auto shown = std::make_shared<Shown>();
    motion_check::Scene scene;
    // The scene keeps everything alive. The root pointer shares this ownership while pointing at
    // the window, so letting it go never deletes the window by itself.
    scene.keep = shown;
    // The panel's window is the shown one; it goes with what it stands on.
    scene.root = std::shared_ptr<QWidget>(shown, shown->panel->window());
    (void)QTest::qWaitForWindowExposed(shown->panel->window());
    scene.moves = shown->container;
    Shown *raw = shown.get();
    // To show the banner leaving, it must first be fully in. Setting the animator's value does
    // this without moving the clock, so the message still has its whole time left.
    if (leaving) {
        raw->container->showMessage(QStringLiteral("Another window is in the way."));
        if (auto *motion = raw->container->findChild<QHAnimator *>(QString(), Qt::FindDirectChildrenOnly))
            motion->setValue(1);
    }
    // A raw pointer is enough, as the scene itself holds the object. Leaving is set off by moving
    // the clock to the message's end, and coming by a new message.
    scene.change = [raw, leaving] {
        if (leaving)
            raw->fixture.clock.advance(MeetingNotepadContainer::kMessageDuration);
        else
            raw->container->showMessage(QStringLiteral("Another window is in the way."));
    };
    return scene;
}

// The banner fades in and out with a quick critically damped spring (0.07905 s); under reduce
// motion the kit's fade.
const QList<motion_check::Row> &bannerMotion()
{
    using motion_check::Row;
    const QHAnimation spring = QHAnimation::spring(0.07905, 1);
    static const QList<Row> table{
        {"notepad container", "a split-screen message comes", spring, "the banner's opacity", QHReducedMotion::Fade,
         [] { return bannerScene(false); }},
        {"notepad container", "its four seconds end", spring, "the banner's opacity", QHReducedMotion::Fade,
         [] { return bannerScene(true); }},
    };
    return table;
}

} // namespace

class tst_MeetingNotepadContainer : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreFixture> m_fixture;
    // Cleared in a set order by cleanup(), since the later members refer to the earlier ones.
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    std::unique_ptr<MeetingNotepad> m_pad;
    std::unique_ptr<MeetingNotepadPanel> m_panel;
    test::FakePasteboard m_clipboard;
    // Points into the current panel's content, so it is valid only between init() and cleanup().
    MeetingNotepadContainer *m_container = nullptr;
    // The ids passed to the open callback, in order.
    QList<QUuid> m_opened;
    // One entry for each move of the window, telling whether the panel already counted as docked.
    std::vector<bool> m_dockedAtMove;

private Q_SLOTS:
    // Runs before each test function. The test object itself is reused, so the two records have to
    // be emptied by hand.
    void init()
    {
        m_opened.clear();
        m_dockedAtMove.clear();
        m_fixture = std::make_unique<StoreFixture>();
        MeetingCoordinator::Dependencies deps;
        deps.store = m_fixture->store.get();
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), m_fixture->clock);
        m_pad = std::make_unique<MeetingNotepad>(*m_fixture->store, m_fixture->clock, [] { return QDateTime::currentDateTimeUtc(); });
        // As the callback reads m_panel, the container can be made only after this assignment, and
        // m_container is not to be used before show().
        m_panel = std::make_unique<MeetingNotepadPanel>(false, false, std::nullopt, nullptr, [this] {
            MeetingNotepadContainer::Services s{*m_pad, *m_coordinator, *m_panel, m_fixture->clock, m_clipboard};
            s.store = m_fixture->store.get();
            s.onOpen = [this](QUuid id) { m_opened << id; };
            m_container = new MeetingNotepadContainer(std::move(s));
            return m_container;
        });
        m_panel->setAvailableArea([](const QWidget *) { return std::optional<QRect>(kScreen); });
        m_panel->setScreenAreas([] { return QList<QRect>{kScreen}; });
        m_panel->show(false);
        // Connected after the first show, so moves made while the window is first placed are not
        // recorded.
        connect(m_panel->window(), &MeetingNotepadWindow::moved, this, [this] { m_dockedAtMove.push_back(m_panel->isDocked()); });
    }
    void cleanup()
    {
        // Users go before what they use: the container in the panel refers to the pad, the
        // coordinator and the clock, and the fixture that owns store and clock goes last.
        m_panel.reset();
        m_pad.reset();
        m_coordinator.reset();
        m_fixture.reset();
    }

    void splitScreenWithoutACallHolder()
    {
        // With no call window to place beside it, the request ends in a message and the panel
        // stays undocked.
        m_container->splitScreen();
        QCOMPARE(m_container->splitScreenMessage(), std::optional<QString>(MeetingNotepadContainer::noCallWindowMessage()));
        // Announced too, through the kit's announcer (whose route a screen reader hears).
        auto *announcer = m_container->findChild<QHAnnouncer *>();
        QVERIFY(announcer);
        QCOMPARE(announcer->shownWords(), MeetingNotepadContainer::noCallWindowMessage());
        QVERIFY(!m_panel->isDocked());
        // The message is cleared as soon as its time is up, though the banner that showed it may
        // still be fading.
        m_fixture->clock.advance(MeetingNotepadContainer::kMessageDuration);
        QVERIFY(!m_container->splitScreenMessage());
    }

    void newerMessageKeepsItsOwnFourSeconds()
    {
        m_container->showMessage(QStringLiteral("first"));
        // The first message would end at 4 seconds. The second comes at 3, so it must still stand
        // at 6, after the first one's end, and go at 7.
        m_fixture->clock.advance(std::chrono::seconds(3));
        m_container->showMessage(QStringLiteral("second"));
        m_fixture->clock.advance(std::chrono::seconds(3));
        QCOMPARE(m_container->splitScreenMessage(), std::optional<QString>(QStringLiteral("second")));
        m_fixture->clock.advance(std::chrono::seconds(1));
        QVERIFY(!m_container->splitScreenMessage());
    }

    // The leading colons reach the table function at file level, which the member of the same name
    // would otherwise hide.
    void bannerMotion_data() { motion_check::addRows(::bannerMotion()); }
    void bannerMotion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(::bannerMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void bannerFadesWithItsShadow()
    {
        // Only direct children are searched, so an animator belonging to a control deeper in the
        // container isn't taken for the banner's.
        auto *motion = m_container->findChild<QHAnimator *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(motion);
        // Twenty steps of 50 ms play one second of the clock, far longer than the spring needs and
        // well short of the message's four seconds. The clock moves before each tick, so the
        // animator sees new time.
        const auto settle = [&] {
            for (int i = 0; i < 20; ++i) {
                m_fixture->clock.advance(std::chrono::milliseconds(50));
                motion->tick();
            }
        };
        m_container->showMessage(QStringLiteral("first"));
        // The banner is made visible at once and starts from opacity 0; the fade then brings it
        // in.
        QVERIFY(m_container->banner()->isVisibleTo(m_container));
        QCOMPARE(m_container->bannerOpacity(), 0.0);
        settle();
        QCOMPARE(m_container->bannerOpacity(), 1.0);
        // The medium shadow falls under the capsule, inside the banner's own margins: below the
        // capsule the ground is darker than above it.
        QWidget *banner = m_container->banner();
        // The layout's margins hold both the room for the shadow and the capsule's padding of 12
        // and 8. Taking the padding off leaves the shadow's part.
        const QMargins margins = banner->layout()->contentsMargins() - QMargins(12, 8, 12, 8);
        // The lower sample is taken 2 below the capsule, so the margin must be larger than that
        // for the sample to fall inside the picture.
        QVERIFY(margins.bottom() > 2);
        const QImage drawn = banner->grab().toImage();
        // The grabbed picture is in device pixels. Its width already is, but heights taken from
        // the widget have to be scaled: at a ratio of 2, a point at 10 is row 20.
        const double ratio = drawn.devicePixelRatio();
        const int x = int(drawn.width() / 2);
        const int above = int((margins.top() - 1) * ratio);
        const int below = int((banner->height() - margins.bottom() + 2) * ratio);
        QVERIFY(qGray(drawn.pixel(x, below)) < qGray(drawn.pixel(x, above)));
        m_fixture->clock.advance(MeetingNotepadContainer::kMessageDuration);
        // The message is over, but the banner has to stay visible for its fade and is hidden only
        // after that.
        QVERIFY(m_container->banner()->isVisibleTo(m_container));
        settle();
        QVERIFY(!m_container->banner()->isVisibleTo(m_container));
    }

    void dockSetsDockedBeforeMoving()
    {
        m_container->actions().dock();
        // Lets pending window events arrive, so that the moves are recorded before they are
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(m_panel->isDocked());
        // all_of is true for an empty list, so without a recorded move the next check would prove
        // nothing.
        QVERIFY(!m_dockedAtMove.empty());
        QVERIFY(std::all_of(m_dockedAtMove.begin(), m_dockedAtMove.end(), [](bool docked) { return docked; }));
        QCOMPARE(m_panel->window()->geometry(), notepad_dock::dockFrame(kScreen));
    }

    void togglePinFlipsThePanel()
    {
        m_container->actions().togglePin();
        QVERIFY(m_panel->isPinned());
        QVERIFY(m_container->view()->moreMenuItems().size() == 2);
    }

    void openWithoutAMeetingDoesNothing()
    {
        // The pad has no meeting yet, so there is no id to open and the callback isn't called.
        // Once started, the same action passes on the meeting's id.
        m_container->actions().open();
        QVERIFY(m_opened.isEmpty());
        const QUuid id = m_fixture->create();
        m_pad->start(id, QDateTime::currentDateTimeUtc(), std::nullopt);
        m_container->actions().open();
        QCOMPARE(m_opened, QList<QUuid>{id});
    }

    // The notepad is a window of its own: "Quillhaven.PointerCursor" off reaches it as it reaches
    // the main window, and none of its controls shows the pointing hand; on, they do.
    void pointingHandFollowsTheSetting()
    {
        // The setting is written to a file in a temporary folder, so the user's own preferences
        // are not touched. The panel is declared later and is destroyed before these defaults.
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
        defaults.setValue(QHPointerPreference::settingsKey, false);
        // The callback reaches the panel through this pointer, which is filled in just after the
        // panel is made, so the container must not be built before then.
        MeetingNotepadPanel *panel = nullptr;
        MeetingNotepadPanel own(false, false, std::nullopt, nullptr, [&] {
            MeetingNotepadContainer::Services s{*m_pad, *m_coordinator, *panel, m_fixture->clock, m_clipboard};
            s.defaults = &defaults;
            return new MeetingNotepadContainer(std::move(s));
        });
        panel = &own;
        own.setAvailableArea([](const QWidget *) { return std::optional<QRect>(kScreen); });
        own.setScreenAreas([] { return QList<QRect>{kScreen}; });
        own.show(false);
        // cursor() also answers with a cursor inherited from the parent. The attribute limits the
        // count to widgets that set one of their own.
        const auto hands = [&] {
            int count = 0;
            for (const QWidget *w : own.window()->findChildren<QWidget *>())
                count += w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
            return count;
        };
        QCOMPARE(hands(), 0);
        // Changed while the notepad is open: the controls already made must take it up without
        // being rebuilt.
        defaults.setValue(QHPointerPreference::settingsKey, true);
        QVERIFY(hands() > 0);
    }

    // With AI notes on, the ended notice follows the meeting: nothing promised while it is
    // processed, notes on their way once its transcript holds words enough for them (waiting, and
    // saying so, while the AI can't be used yet), none once too little was said for them, ready
    // once written. A meeting too short for notes never promises any: its transcript says so as the
    // meeting's page reads it, before the record is told.
    void endedNoticeFollowsTheMeeting_data()
    {
        // The four notices are, in order: while processing, once processed with AI unusable, once
        // AI is usable, and when no notes will be made.
        QTest::addColumn<int>("words");
        QTest::addColumn<QStringList>("notices");
        const QString onItsWay = QStringLiteral("The meeting ended. Its transcript is on its way.");
        const QString ready = QStringLiteral("The meeting ended. Its transcript is ready.");
        // Exactly the minimum number of words is enough and one fewer is not, so the two cases
        // test both sides of the limit.
        QTest::newRow("words enough") << int(MeetingTranscript::notesMinimumWords)
                                      << QStringList{onItsWay, QStringLiteral("The meeting ended. Its notes are written once AI can be used here."),
                                                     QStringLiteral("The meeting ended. Your notes are on their way."), ready};
        QTest::newRow("too little said") << int(MeetingTranscript::notesMinimumWords - 1) << QStringList{onItsWay, ready, ready, ready};
    }
    void endedNoticeFollowsTheMeeting()
    {
        QFETCH(int, words);
        QFETCH(QStringList, notices);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
        MeetingPreferences preferences(defaults);
        preferences.setNotesWithAI(true);
        MeetingPeopleStore people(m_fixture->root() + QStringLiteral("/people.json"));
        MeetingsLibrary library(*m_fixture->store, people, m_fixture->clock);
        // Read by the container through a reference: text means that AI can't be used, and an
        // empty string that it can.
        QString unavailable = QStringLiteral("The AI model is downloading; AI features work once it is here.");
        // A second container over the same pad, with the services this test needs. It is declared
        // after them and so destroyed first.
        MeetingNotepadContainer::Services s{*m_pad, *m_coordinator, *m_panel, m_fixture->clock, m_clipboard};
        s.preferences = &preferences;
        s.library = &library;
        s.aiUnavailable = [&unavailable] { return unavailable; };
        MeetingNotepadContainer container(std::move(s));
        const QUuid id = m_fixture->create();
        m_pad->start(id, QDateTime::currentDateTimeUtc(), std::nullopt);
        // finish() is asynchronous, so it is waited for; the meeting has then ended before the
        // first notice is read.
        QCoro::waitFor(m_pad->finish(60));
        // Rewrites the stored record and then refreshes the library, through which the container
        // learns of the change. A failed check in here marks the test as failed but leaves only
        // this lambda.
        const auto recordAs = [&](MeetingPhase phase, MeetingNotesState notes) {
            QVERIFY(m_fixture->call([&](MeetingStore &st) {
                auto record = st.record(id);
                if (!record)
                    return false;
                record->phase = phase;
                record->notes = notes;
                return bool(st.writeRecord(id, *record));
            }));
            QCoro::waitFor(library.refresh());
        };
        const auto notice = [&] { return container.view()->composer()->noticeText(); };

        recordAs(MeetingPhase::Processing, MeetingNotesState::Pending);
        // The record says that notes are pending, but while the meeting is processed they are not
        // yet expected.
        QVERIFY(!container.statusNow().notesExpected);
        QCOMPARE(notice(), notices.at(0));
        // Processed: its transcript is saved, the notes not yet asked for.
        MeetingTranscript transcript;
        // A single utterance holds everything said. Its text is the same word repeated and joined
        // by spaces, so the word count is exactly the test's column.
        MeetingTranscript::Utterance line;
        line.id = QStringLiteral("m0");
        line.speaker = QStringLiteral("S0");
        line.end = 9;
        QStringList said;
        for (int i = 0; i < words; ++i)
            said << QStringLiteral("word");
        line.text = said.join(u' ');
        transcript.utterances.push_back(line);
        // Saved before the record turns Ready, so the refresh that finds the meeting processed
        // also finds its transcript.
        QVERIFY(m_fixture->call([&](MeetingStore &st) { return bool(st.writeFile(transcript.toJson(), QStringLiteral("transcript.json"), id)); }));
        recordAs(MeetingPhase::Ready, MeetingNotesState::Pending);
        // The digest turns up some time after the refresh, and the notice checked next depends on
        // it, hence the retry.
        QTRY_VERIFY(library.digests().contains(id));
        QCOMPARE(notice(), notices.at(1));
        // Changing the string tells the container nothing by itself, so it is asked to refresh.
        unavailable.clear();
        container.refresh();
        QCOMPARE(notice(), notices.at(2));
        recordAs(MeetingPhase::Ready, MeetingNotesState::NotRequested);
        QVERIFY(!container.statusNow().notesExpected);
        QCOMPARE(notice(), notices.at(3));
        // The rest is about written notes, which a meeting with too few words doesn't get.
        if (words < MeetingTranscript::notesMinimumWords)
            return;
        recordAs(MeetingPhase::Ready, MeetingNotesState::Ready);
        QCOMPARE(notice(), QStringLiteral("The meeting ended. Your notes are ready."));
        // Notes already written stay announced when the setting is turned off afterwards.
        preferences.setNotesWithAI(false);
        QCOMPARE(notice(), QStringLiteral("The meeting ended. Your notes are ready."));
    }

    // The elapsed time's second tick runs only while a recording's notepad is shown: a notepad
    // put away, or one of a finished meeting, must not wake the application every second.
    void ticksOnlyWhileARecordingIsShown()
    {
        // The container is visible, but without a recording its phase is Finished, so nothing may
        // be waiting on the clock.
        QVERIFY(m_container->isVisible());
        QCOMPARE(m_container->statusNow().phase, MeetingNotepadStatus::Phase::Finished);
        QCOMPARE(m_fixture->clock.pendingCount(), 0);
        // Hiding and showing again must not start a tick either. Five seconds are then played, and
        // still nothing may be scheduled.
        m_panel->orderOut();
        m_panel->show(false);
        m_fixture->clock.advance(std::chrono::seconds(5));
        QCOMPARE(m_fixture->clock.pendingCount(), 0);
    }

    void idleCoordinatorReadsSilenceAndFinished()
    {
        // init() starts no recording and hands over no AI service, so both levels read as silence
        // and asking is unavailable.
        QCOMPARE(m_container->liveLevels(), (std::pair{MeetingNotepadStatus::kSilence, MeetingNotepadStatus::kSilence}));
        QCOMPARE(m_container->statusNow().phase, MeetingNotepadStatus::Phase::Finished);
        QCOMPARE(m_container->askAvailability(), AIFeatureAvailability::unavailable);
    }
};

QTEST_MAIN(tst_MeetingNotepadContainer)
#include "tst_MeetingNotepadContainer.moc"
