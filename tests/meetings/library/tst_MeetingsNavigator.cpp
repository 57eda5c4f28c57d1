/*
 * Checks how MeetingsNavigator moves between pages and what each move does to the state around
 * them: the stack of routes, the selection, the current tab, the pending line and chat, and the
 * list that step() walks. open() is the main way in and treats pages by kind: a meeting replaces
 * the meeting on top, home clears the stack, folder and question pages are stacked unless the same
 * one is already on top. Signals and state are there when a call returns, so no test waits. Spies
 * are made after the setup where its signals should not count.
 */
#include "meetings/library/MeetingsNavigator.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using Route = MeetingsNavigator::Route;
using Selection = MeetingsNavigator::Selection;
using Stack = std::vector<Route>;

namespace {

// Five different ids that stay the same from run to run. fromString() returns a null id for
// malformed text, so a typing error in two of them would make them equal. One test also uses
// kFolder as a meeting that the list does not hold.
const QUuid kA = QUuid::fromString(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"));
const QUuid kB = QUuid::fromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}"));
const QUuid kC = QUuid::fromString(QStringLiteral("{cccccccc-0000-0000-0000-000000000003}"));
const QUuid kFolder = QUuid::fromString(QStringLiteral("{ffffffff-0000-0000-0000-000000000004}"));
const QUuid kChat = QUuid::fromString(QStringLiteral("{dddddddd-0000-0000-0000-000000000005}"));

} // namespace

class tst_MeetingsNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // On home there is no meeting to step from, so both directions are refused and step() returns
    // false without moving.
    void startsOnHome()
    {
        MeetingsNavigator navigator;
        QCOMPARE(navigator.currentRoute(), Route::home());
        QCOMPARE(navigator.homeTab(), MeetingsNavigator::HomeTab::Past);
        QCOMPARE(navigator.selection(), std::nullopt);
        QVERIFY(!navigator.canStep(1));
        QVERIFY(!navigator.canStep(-1));
        QVERIFY(!navigator.step(1));
        // An emptied stack reads as home.
        navigator.setStack({});
        QCOMPARE(navigator.currentRoute(), Route::home());
    }

    // QTest runs the test of the same name once for each row. The tab travels as an int so that -1
    // can stand for text that names no tab. Case counts: "Summary" is not accepted.
    void tabsReadBackFromRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("tab"); // -1: none
        QTest::newRow("thoughts") << "thoughts" << int(MeetingPageTab::Thoughts);
        QTest::newRow("tasks") << "tasks" << int(MeetingPageTab::Tasks);
        QTest::newRow("upper case") << "Summary" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void tabsReadBackFromRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, tab);
        // Texts that are accepted also have to come back unchanged from toRawValue(), which ties
        // the two directions of the conversion together.
        const auto read = meetingPageTabFromRaw(raw);
        QCOMPARE(read ? int(*read) : -1, tab);
        if (read)
            QCOMPARE(toRawValue(*read), raw);
    }

    // A route with a tab differs from the same route without one, and the hash takes the tab into
    // account too. Selections of one id differ by kind. The navigator's checks for "already shown"
    // and "unchanged" depend on such comparisons.
    void routesAndSelectionsCompareEveryValue()
    {
        QVERIFY(!(Route::meeting(kA, MeetingPageTab::Summary) == Route::meeting(kA)));
        QVERIFY(!(Route::ask() == Route::ask(kChat)));
        QVERIFY(qHash(Route::meeting(kA, MeetingPageTab::Summary)) != qHash(Route::meeting(kA)));
        QVERIFY(!(Selection::folder(kA) == Selection::meeting(kA)));
        QVERIFY(FolderEditorMode::create(QStringLiteral("Ops"), kA) == FolderEditorMode::create(QStringLiteral("Ops"), kA));
        QVERIFY(!(FolderEditorMode::create(QStringLiteral("Ops")) == FolderEditorMode::create(QStringLiteral("Ops"), kA)));
        QVERIFY(!(MeetingSearchSeed{QString(), kFolder} == MeetingSearchSeed{}));
    }

    void goBackOnHomeDoesNothing()
    {
        MeetingsNavigator navigator;
        // Home can carry a pending line too. It serves as a witness: if goBack() cleared state
        // before noticing that there is no page below, the line would be gone.
        navigator.open(Route::home(), std::nullopt, QStringLiteral("line-1"));
        QSignalSpy stack(&navigator, &MeetingsNavigator::stackChanged);
        navigator.goBack();
        QCOMPARE(stack.count(), 0);
        QCOMPARE(navigator.pendingLine(), QStringLiteral("line-1"));
    }

    void folderTwiceStacksOnce()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::folder(kFolder), std::nullopt, QStringLiteral("line-1"));
        // Clears the selection by hand, so that the check below shows the second open() selecting
        // the folder again, even though the stack does not change and is not announced.
        navigator.select(std::nullopt);
        QSignalSpy stack(&navigator, &MeetingsNavigator::stackChanged);
        navigator.open(Route::folder(kFolder));
        QCOMPARE(navigator.stack(), (Stack{Route::home(), Route::folder(kFolder)}));
        QCOMPARE(stack.count(), 0);
        QCOMPARE(navigator.selection(), Selection::folder(kFolder));
        // The second open() came without a line, which drops the one left from the first.
        QCOMPARE(navigator.pendingLine(), std::nullopt);
    }

    // B takes A's place on top of the folder, so the stack keeps three pages and going back leads
    // to the folder, not to A. The tab chosen on A's page is forgotten: currentTab() is empty
    // although B's route names a tab of its own.
    void meetingPagesReplaceOneAnother()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::folder(kFolder));
        navigator.open(Route::meeting(kA));
        QCOMPARE(navigator.stack(), (Stack{Route::home(), Route::folder(kFolder), Route::meeting(kA)}));
        navigator.setCurrentTab(MeetingPageTab::Transcript);
        navigator.open(Route::meeting(kB, MeetingPageTab::Summary));
        QCOMPARE(navigator.stack(), (Stack{Route::home(), Route::folder(kFolder), Route::meeting(kB, MeetingPageTab::Summary)}));
        QCOMPARE(navigator.currentTab(), std::nullopt);
        QCOMPARE(navigator.selection(), Selection::meeting(kB));
        navigator.goBack();
        QCOMPARE(navigator.currentRoute(), Route::folder(kFolder));
    }

    void sameMeetingKeepsItsTab()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::meeting(kA, MeetingPageTab::Transcript));
        navigator.setCurrentTab(MeetingPageTab::Transcript);
        // Opened again without a tab, the route on the stack loses its Transcript, while
        // currentTab() keeps it. The user therefore stays on the tab being read.
        navigator.open(Route::meeting(kA));
        QCOMPARE(navigator.stack(), (Stack{Route::home(), Route::meeting(kA)}));
        QCOMPARE(navigator.currentTab(), MeetingPageTab::Transcript);
    }

    void equalMeetingOrHomeStillAnnounces_data()
    {
        QTest::addColumn<Route>("route");
        QTest::newRow("the meeting shown") << Route::meeting(kA);
        QTest::newRow("home") << Route::home();
    }
    // Unlike a folder opened twice, these announce the stack even though it is equal before and
    // after. A listener must not take stackChanged as proof of a different stack.
    void equalMeetingOrHomeStillAnnounces()
    {
        QFETCH(Route, route);
        MeetingsNavigator navigator;
        navigator.open(route);
        const Stack before = navigator.stack();
        QSignalSpy stack(&navigator, &MeetingsNavigator::stackChanged);
        navigator.open(route);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(navigator.stack(), before);
    }

    // Home drops the three pages above it in one step. The selection is still the meeting, so
    // neither the question page nor home has touched it.
    void homeFromAnyDepthKeepsTheSelection()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::folder(kFolder));
        navigator.open(Route::meeting(kA));
        navigator.open(Route::ask(kChat));
        navigator.open(Route::home());
        QCOMPARE(navigator.stack(), Stack{Route::home()});
        QCOMPARE(navigator.selection(), Selection::meeting(kA));
    }

    // Only the page on top is compared. The second ask() finds an equal page there and adds
    // nothing, leaving two routes; the last ask() finds ask(kChat) on top and is stacked, although
    // an equal page lies further down.
    void askPagesStackByChat()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::ask());
        navigator.open(Route::ask());
        QCOMPARE(navigator.stack().size(), size_t(2));
        navigator.open(Route::ask(kChat));
        navigator.open(Route::ask());
        QCOMPARE(navigator.stack(), (Stack{Route::home(), Route::ask(), Route::ask(kChat), Route::ask()}));
        QCOMPARE(navigator.selection(), std::nullopt);
    }

    void stepWalksTheListOnTheSameTab()
    {
        MeetingsNavigator navigator;
        // The list is kA, kB, kC and the page is kB, at position 1. A step of 1 leads to position
        // 2, kC. The chosen tab goes into the new route, and the pending line, which belonged to
        // kB, is dropped.
        navigator.open(Route::meeting(kB), std::vector<QUuid>{kA, kB, kC}, QStringLiteral("line-1"));
        navigator.setCurrentTab(MeetingPageTab::Tasks);
        QVERIFY(navigator.step(1));
        QCOMPARE(navigator.currentRoute(), Route::meeting(kC, MeetingPageTab::Tasks));
        QCOMPARE(navigator.selection(), Selection::meeting(kC));
        QCOMPARE(navigator.pendingLine(), std::nullopt);
        QCOMPARE(navigator.currentTab(), MeetingPageTab::Tasks);

        QSignalSpy stack(&navigator, &MeetingsNavigator::stackChanged);
        QVERIFY(!navigator.canStep(1));
        QVERIFY(!navigator.step(1));
        QCOMPARE(stack.count(), 0);
        QCOMPARE(navigator.currentRoute(), Route::meeting(kC, MeetingPageTab::Tasks));

        // From position 2 a step of -2 reaches 0, the first meeting, while -3 would reach -1 and
        // is refused. A refused step leaves the route alone and sends no signal.
        QVERIFY(navigator.canStep(-2));
        QVERIFY(!navigator.canStep(-3));
        QVERIFY(navigator.step(-2));
        QCOMPARE(navigator.currentRoute().id, kA);
    }

    void stepWithoutATabKeepsTheRoutesOwn()
    {
        MeetingsNavigator navigator;
        // No tab is chosen on the page here, so the step has the route's own tab to carry over.
        navigator.open(Route::meeting(kA, MeetingPageTab::Summary), std::vector<QUuid>{kA, kB});
        QVERIFY(navigator.step(1));
        QCOMPARE(navigator.currentRoute(), Route::meeting(kB, MeetingPageTab::Summary));
    }

    void aMeetingOutsideTheListCannotStep()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::meeting(kA), std::vector<QUuid>{kA, kB, kC});
        // Opened without a list: previous and next keep walking the list the user came from.
        navigator.open(Route::meeting(kC));
        QCOMPARE(navigator.chrono(), (std::vector<QUuid>{kA, kB, kC}));
        QVERIFY(navigator.canStep(-1));
        // An id that the remembered list does not contain. It has no position to count from, so
        // both directions are refused, even though the list itself is still there.
        navigator.open(Route::meeting(kFolder));
        QVERIFY(!navigator.canStep(1));
        QVERIFY(!navigator.canStep(-1));
        // Not on a meeting's page at all.
        navigator.goBack();
        // Meeting pages replaced one another, so a single step back has reached home.
        QVERIFY(!navigator.canStep(1));
    }

    void pendingChatLivesWhileItsMeetingShows()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::ask());
        // Set while the question page is still on top, before the meeting it names is opened.
        // Opening that meeting keeps the value; leaving its page clears it.
        navigator.setPendingChat(kA);
        navigator.open(Route::meeting(kA));
        QCOMPARE(navigator.pendingChat(), kA);
        navigator.goBack();
        QCOMPARE(navigator.pendingChat(), std::nullopt);
    }

    void requestsAnnounceChanges()
    {
        MeetingsNavigator navigator;
        QSignalSpy search(&navigator, &MeetingsNavigator::searchRequestChanged);
        QSignalSpy editor(&navigator, &MeetingsNavigator::folderEditorRequestChanged);
        navigator.setSearchRequest(MeetingSearchSeed{});
        // Equal to the request already held, so it is not announced. Clearing it and setting it
        // again are two real changes, which brings the count to 3.
        navigator.setSearchRequest(MeetingSearchSeed{});
        QCOMPARE(search.count(), 1);
        navigator.setSearchRequest(std::nullopt);
        navigator.setSearchRequest(MeetingSearchSeed{});
        QCOMPARE(search.count(), 3);
        navigator.setFolderEditorRequest(FolderEditorMode::edit(kFolder));
        QCOMPARE(navigator.folderEditorRequest(), FolderEditorMode::edit(kFolder));
        QCOMPARE(editor.count(), 1);
    }

    void forgetDropsTheShownMeeting()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::folder(kFolder));
        navigator.open(Route::meeting(kA), std::vector<QUuid>{kB, kA}, QStringLiteral("line-1"));
        // The argument lists the meetings that still exist, not the ones to drop. kA is missing
        // from it, so its page, its selection, its pending line and its place in the list all go,
        // and the folder below becomes the current page.
        navigator.forget({kB});
        QCOMPARE(navigator.stack(), (Stack{Route::home(), Route::folder(kFolder)}));
        QCOMPARE(navigator.pendingLine(), std::nullopt);
        QCOMPARE(navigator.selection(), std::nullopt);
        QCOMPARE(navigator.chrono(), std::vector<QUuid>{kB});

        // A stack of the meeting alone falls back to home.
        navigator.setStack({Route::meeting(kB)});
        // No meeting is left, which would empty the stack. Home takes the place of the removed
        // page.
        navigator.forget({});
        QCOMPARE(navigator.stack(), Stack{Route::home()});
    }

    void forgetEverythingKeepsFolderAndQuestionPages()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::folder(kFolder), std::vector<QUuid>{kA, kB});
        navigator.open(Route::meeting(kA));
        // Meeting pages both in the middle and on top, so that forget() has to look through the
        // whole stack and not just at its end. The folder and question pages keep their order.
        navigator.setStack({Route::home(), Route::folder(kFolder), Route::meeting(kA), Route::ask(), Route::meeting(kB)});
        navigator.select(Selection::meeting(kB));
        navigator.forget({});
        QCOMPARE(navigator.stack(), (Stack{Route::home(), Route::folder(kFolder), Route::ask()}));
        QCOMPARE(navigator.selection(), std::nullopt);
        QVERIFY(navigator.chrono().empty());

        // Only meeting selections go.
        navigator.select(Selection::upcoming(QStringLiteral("event@1.0")));
        navigator.forget({});
        QCOMPARE(navigator.selection(), Selection::upcoming(QStringLiteral("event@1.0")));
    }

    void selectAnnouncesOnlyChanges()
    {
        MeetingsNavigator navigator;
        QSignalSpy changed(&navigator, &MeetingsNavigator::selectionChanged);
        // The selection is also published through a model object of its own. Both signals have to
        // agree: of the four calls below, the first selection and the first clearing are changes,
        // so each spy counts 2.
        QSignalSpy model(navigator.selectionModel(), &MeetingsSelection::valueChanged);
        navigator.select(Selection::meeting(kA));
        navigator.select(Selection::meeting(kA));
        navigator.select(std::nullopt);
        navigator.select(std::nullopt);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model.count(), 2);
    }
};

// The navigator is used without any window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_MeetingsNavigator)
#include "tst_MeetingsNavigator.moc"
