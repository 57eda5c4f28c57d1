/*
 * Runs a meetings side panel, the column that holds it and the previews inside it against an
 * in-memory fixture, and checks what they show, draw, say to a screen reader and do with the
 * keyboard. A test fills the fixture, builds a panel on the fixture's services and sets a
 * selection. It then changes the fixture's data and calls notifyChanged(), or advances the manual
 * clock, and looks at the panel again. Fake reads are coroutines, so results that arrive through
 * them are awaited with the QTRY macros. Two tables near the top feed the data-driven checks at
 * the end, which test what survives a redraw and how the attendee list moves.
 */
#include "../people/FakePasteboard.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/meetings/folders/FolderIconBox.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/design/controls/PersonAvatars.h"
#include "ui/meetings/preview/MeetingPreviewMentions.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/MeetingSidePanel.h"
#include "ui/meetings/preview/MeetingsPreviewColumn.h"
#include "ui/meetings/preview/PreviewPanels.h"
#include "ui/meetings/rows/MeetingRowStatus.h"
#include "ui/meetings/rows/RowLabel.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <functional>
#include <utility>

using namespace qh;
using Selection = MeetingsNavigator::Selection;
using Shows = MeetingSidePanel::Shows;

// A signal that a fake coroutine can co_await. A test holds a read open for as long as it likes
// and ends it with release(), so the state during the read can be checked without timing.
class Gate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

namespace {

// The data and services behind a panel. The callbacks capture this, so a Fixture must stay at one
// address: a copy's callbacks would still read the original. In the tests it is declared before
// the panel or column, which is therefore destroyed first.
struct Fixture {
    // Wall time starts at 11:00:00 UTC and moves when a test advances it. The times and countdowns
    // expected below are worked out from this start.
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(11, 0), Qt::UTC)};
    MeetingsNavigator navigator;
    // Declared before services, which is constructed from it; members are initialised in order of
    // declaration.
    test::FakePasteboard clipboard;
    MeetingPreviewServices services{clipboard};
    std::vector<MeetingStore::IndexEntry> entries;
    QHash<QUuid, library::Digest> digests;
    // True makes isIndexed answer yes for whatever meeting is asked about, with or without a
    // digest.
    bool indexed = false;
    QList<UpcomingDay> days;
    std::vector<MeetingFolder> folders;
    std::vector<MeetingSeriesRule> rules;
    bool readOnly = false;
    // The rules passed to stopSyncing, in order of the calls. Stopping does not take a rule out of
    // rules; a test that wants the reload after a stop changes rules itself and notifies.
    QList<MeetingSeriesRule> stopped;
    std::optional<MeetingsLibrary::LastTime> lastTime;

    // The callbacks read the fields when they are called, not now. A test can therefore change a
    // field after the panel is built, and notifyChanged() is what makes the panel ask again.
    Fixture()
    {
        services.navigator = &navigator;
        services.clock = &clock;
        // Locale and zone are fixed so that the day names and times in the expected texts do not
        // depend on the machine running the tests.
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.zone = QTimeZone(QByteArrayLiteral("UTC"));
        services.now = [this] { return clock.wallNow(); };
        services.entries = [this] { return entries; };
        // A digest that was inserted but is empty still counts as found; nullopt means there is no
        // entry for the meeting at all. The tests rely on that difference.
        services.digest = [this](const QUuid &id) -> std::optional<library::Digest> {
            if (digests.contains(id))
                return digests.value(id);
            return std::nullopt;
        };
        // A meeting with a digest counts as indexed even while the whole index is not built.
        services.isIndexed = [this](const QUuid &id) { return indexed || digests.contains(id); };
        services.days = [this] { return days; };
        services.folders = [this] { return folders; };
        // The folder's id is ignored, so whichever folder is previewed lists the same rules,
        // whatever their folderID says.
        services.rules = [this](const QUuid &) { return rules; };
        services.foldersReadOnly = [this] { return readOnly; };
        services.stopSyncing = [this](MeetingSeriesRule rule) -> QCoro::Task<void> {
            stopped << rule;
            co_return;
        };
        // Gives the same answer for any series and date. With lastTime unset the answer is
        // nullopt, as for a series with no earlier meeting.
        services.lastTime = [this](MeetingSeriesKey, QDateTime) -> QCoro::Task<std::optional<MeetingsLibrary::LastTime>> {
            co_return lastTime;
        };
    }
    // Adds a meeting that began an hour ago and lasted 20 minutes, 10:00 to 10:20 on the starting
    // clock. The returned reference points into the entries vector and may dangle after the next
    // addMeeting(), so tests that add two meetings copy the ids.
    MeetingStore::IndexEntry &addMeeting(MeetingPhase phase)
    {
        MeetingStore::IndexEntry e;
        e.id = QUuid::createUuid();
        e.title = QStringLiteral("Sync");
        e.startedAt = clock.wallNow().addSecs(-3600);
        e.durationSeconds = 1200;
        e.phase = phase;
        e.notes = MeetingNotesState::Ready;
        entries.push_back(e);
        return entries.back();
    }
    // An event of half an hour, `people` attendees named P1, P2, …
    UpcomingMeetingEvent event(const QString &id, int minutesAhead, int people = 0)
    {
        UpcomingMeetingEvent e;
        // Identifier and title get the same string. A test that renames the event changes the
        // title alone.
        e.event.identifier = id;
        e.event.title = id;
        // Counted from the clock's present time, seconds included: 30 minutes ahead at 11:00:30
        // starts at 11:30:30. Advance the clock before calling this if the start should follow
        // from the later time.
        e.event.start = clock.wallNow().addSecs(minutesAhead * 60);
        e.event.end = e.event.start.addSecs(1800);
        // Names count from 1, so seven people are P1 to P7; with the default of 0 the event has no
        // attendees.
        for (int i = 0; i < people; ++i) {
            UpcomingAttendee a;
            a.name = QStringLiteral("P%1").arg(i + 1);
            e.attendees << a;
        }
        return e;
    }
};

// The side panel on a selection, shown, while the services publish a change that leaves the
// selection in place; `held` names what the user holds in the preview.
keep_check::Scene sidePanelScene(const std::shared_ptr<Fixture> &f, const Selection &selection,
                                 const std::function<void(QWidget *preview, keep_check::Scene &)> &held,
                                 const std::function<void(Fixture &)> &change)
{
    auto *panel = new MeetingSidePanel(f->services);
    // The selection comes before held is called, because the preview it is given exists once
    // something is selected.
    panel->setSelection(selection);
    keep_check::Scene scene;
    // Shares ownership of the fixture with the scene. The panel uses the fixture's services and
    // publish below holds a bare pointer to it, so both depend on this.
    scene.keep = f;
    scene.root = keep_check::window(panel, {320, 640});
    held(panel->preview(), scene);
    Fixture *fixture = f.get();
    // The data changes first and the notification follows, since the panel reads the data again in
    // answer to it.
    scene.publish = [fixture, change] {
        change(*fixture);
        fixture->services.notifyChanged();
    };
    return scene;
}

// An upcoming event of seven people, its "+2 more" toggle held.
keep_check::Scene upcomingScene(const std::function<void(Fixture &)> &change)
{
    auto f = std::make_shared<Fixture>();
    UpcomingDay day;
    // Seven people, because the list shows five and folds the rest: 7 - 5 = 2 gives the label "+2
    // more" searched for below.
    auto e = f->event("big", 30, 7);
    day.events = {e};
    f->days = {day};
    return sidePanelScene(f, Selection::upcoming(e.id()), [](QWidget *preview, keep_check::Scene &scene) {
        auto *upcoming = qobject_cast<UpcomingPreviewPanel *>(preview);
        QAbstractButton *toggle = nullptr;
        // If the preview is of another kind the cast is null and the loop runs over an empty list.
        // The toggle then stays null instead of the search crashing.
        for (auto *button : upcoming ? upcoming->findChildren<QAbstractButton *>() : QList<QAbstractButton *>{})
            if (button->accessibleName() == QStringLiteral("+2 more"))
                toggle = button;
        // The same button is both pressed and focused, so the check covers a press under way and
        // the keyboard's place at once.
        scene.pressed = toggle;
        scene.focused = toggle;
    }, change);
}

// One row for each preview and change that must not disturb what the user holds. A row stores a
// function that builds its scene, so a scene gets its own fixture and widgets when it is run. The
// table itself is built once, on first use, and keeping() finds its row by index.
const QList<keep_check::Row> &previewKeeping()
{
    static const QList<keep_check::Row> table{
        {"meeting preview", "the meeting is renamed", [] {
             auto f = std::make_shared<Fixture>();
             // This reference stays valid because no second meeting is added to this fixture.
             MeetingStore::IndexEntry &entry = f->addMeeting(MeetingPhase::Ready);
             library::Digest digest;
             digest.overview = QStringLiteral("We agreed to ship.");
             f->digests.insert(entry.id, digest);
             return sidePanelScene(f, Selection::meeting(entry.id), [](QWidget *preview, keep_check::Scene &scene) {
                 auto *meeting = qobject_cast<MeetingPreviewPanel *>(preview);
                 auto *text = meeting ? meeting->findChild<SelectableText *>() : nullptr;
                 // The overview text is held twice over, as the selectable text and as the focused
                 // widget. Both pointers are null if the preview or its text is not found.
                 scene.selectable = text;
                 scene.focused = text;
             }, [](Fixture &fixture) { fixture.entries.front().title = QStringLiteral("Weekly sync"); });
         }},
        {"folder preview", "the folder is renamed", [] {
             auto f = std::make_shared<Fixture>();
             MeetingFolder folder;
             folder.id = QUuid::createUuid();
             folder.name = QStringLiteral("Customers");
             folder.details = QStringLiteral("Calls with customers.");
             f->folders = {folder};
             MeetingSeriesRule rule;
             rule.id = QUuid::createUuid();
             rule.folderID = folder.id;
             f->rules = {rule};
             return sidePanelScene(f, Selection::folder(folder.id), [](QWidget *preview, keep_check::Scene &scene) {
                 auto *panel = qobject_cast<FolderPreviewPanel *>(preview);
                 // Presses the first Stop button, or nothing when the preview has none; first() on
                 // an empty list would be invalid.
                 scene.pressed = panel && !panel->stopButtons().isEmpty() ? panel->stopButtons().first() : nullptr;
                 scene.selectable = panel ? panel->findChild<SelectableText *>() : nullptr;
             }, [](Fixture &fixture) { fixture.folders.front().name = QStringLiteral("Clients"); });
         }},
        {"upcoming preview", "the event is renamed",
         [] { return upcomingScene([](Fixture &f) { f.days.front().events.front().event.title = QStringLiteral("Big review"); }); }},
        {"upcoming preview", "a minute passes",
         [] { return upcomingScene([](Fixture &f) { f.clock.advance(std::chrono::minutes(1)); }); }},
    };
    return table;
}


// An upcoming event of seven people in its preview, the list folded or open; the change flips it.
motion_check::Scene upcomingScene(bool open)
{
    // This overload has to stay below previewKeeping(). A lambda without captures also converts to
    // bool, through a function pointer, so with both overloads in sight the calls there that pass
    // a lambda would be ambiguous.
    auto f = std::make_shared<Fixture>();
    auto e = f->event("big", 30, 7);
    auto *preview = new UpcomingPreviewPanel(e, false, f->services);
    // Set before the window is made, so that the scene starts from this state and the one movement
    // compared is the flip in change.
    preview->setShowsAllPeople(open);
    motion_check::Scene scene;
    scene.keep = f;
    // The whole window is compared: the panel's own picture grows with the list, and pictures
    // of two sizes tell nothing of what snapped.
    scene.root = motion_check::window(preview, {320, 520});
    // Turns null when the preview is destroyed, which makes a late call of change do nothing.
    QPointer<UpcomingPreviewPanel> shown = preview;
    // The target is the opposite of the starting state, so calling this twice does not flip back.
    scene.change = [shown, open] {
        if (shown)
            shown->setShowsAllPeople(!open);
    };
    return scene;
}

const QList<motion_check::Row> &upcomingMotion()
{
    using motion_check::Row;
    // The toggle's label is replaced where the toggle stands as the list starts to move ("+2
    // more" and the faces, "Show less"); everything else moves.
    const QRect foldedToggle(38, 353, 220, 28), openToggle(38, 409, 220, 28);
    // Each row leaves out the toggle's place in the state it starts from: the folded one when the
    // list opens, the open one when it folds. motion() finds its row by index.
    static const QList<Row> table{
        {"upcoming preview", "the attendee list opens", QHAnimation::spring(0.18445, 1),
         "the sixth and seventh people, the toggle moving down", QHReducedMotion::Fade, [] { return upcomingScene(false); },
         std::nullopt, {foldedToggle}},
        {"upcoming preview", "the attendee list folds", QHAnimation::spring(0.18445, 1),
         "the sixth and seventh people, the toggle moving up", QHReducedMotion::Fade, [] { return upcomingScene(true); },
         std::nullopt, {openToggle}},
    };
    return table;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named without that ending. The tests build their own Fixture, so the data and the
// clock's time do not carry over from one to the next.
class tst_MeetingSidePanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A finished meeting whose digest its one read cannot find keeps the placeholder until the
    // library's whole index is built; then the preview tells its status without a digest.
    void unreadableDigestWaitsForTheIndexThenShowsTheStatus()
    {
        Fixture f;
        const QUuid id = f.addMeeting(MeetingPhase::Ready).id;
        // Declared before the panel, so it outlives the panel that starts the read waiting on it.
        Gate gate;
        int refreshes = 0;
        bool readEnded = false;
        // The lambda captures locals by reference and the coroutine uses them after it resumes.
        // They have to live until the read has ended.
        f.services.refreshMeeting = [&](QUuid) -> QCoro::Task<void> {
            ++refreshes;
            co_await qCoro(&gate, &Gate::released);
            readEnded = true;
        };
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(id));
        QCOMPARE(panel.shows(), Shows::Skeleton);
        // A redraw while the read is still held open at the gate; it must not start a second one.
        f.services.notifyChanged();
        QCOMPARE(refreshes, 1); // one read per meeting, not one per redraw
        gate.release(); // the read ends and still no digest
        QTRY_VERIFY(readEnded);
        // Lets work queued by the end of the read run first. Without this the placeholder could
        // still be there merely because the panel had not yet reacted.
        QCoreApplication::processEvents();
        QCOMPARE(panel.shows(), Shows::Skeleton);
        f.services.notifyChanged();
        QCOMPARE(refreshes, 1); // nor read again while the index is built
        QCOMPARE(panel.shows(), Shows::Skeleton);
        // From here the meeting counts as indexed though it still has no digest, so there is
        // nothing left to wait for.
        f.indexed = true;
        f.services.notifyChanged();
        QCOMPARE(panel.shows(), Shows::Meeting);
        auto *preview = qobject_cast<MeetingPreviewPanel *>(panel.preview());
        QVERIFY(preview);
        // The preview came up without a digest, which shows that the index and not a late digest
        // ended the wait.
        QVERIFY(!preview->digest());
        QVERIFY(preview->shownTexts().contains("No notes were written for this meeting."));
    }

    void digestArrivingReplacesTheSkeleton()
    {
        Fixture f;
        const QUuid id = f.addMeeting(MeetingPhase::Ready).id;
        Gate gate;
        // Stays suspended until the end of the test, so the digest below arrives while the read is
        // still under way.
        f.services.refreshMeeting = [&](QUuid) -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::released); };
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(id));
        QCOMPARE(panel.shows(), Shows::Skeleton);
        library::Digest digest;
        digest.overview = QStringLiteral("We agreed.");
        f.digests.insert(id, digest);
        // The gate is still closed. The notification alone has to replace the skeleton, without
        // the read having ended.
        f.services.notifyChanged();
        QCOMPARE(panel.shows(), Shows::Meeting);
        QVERIFY(qobject_cast<MeetingPreviewPanel *>(panel.preview())->shownTexts().contains("We agreed."));
        // Emits the signal the read has been waiting for while the gate, the panel and the fixture
        // still exist.
        gate.release();
    }

    // Notes the service holds while the record still says "pending" read in the preview as in the
    // meeting's row, and follow the service as it moves on, the meeting's entry unchanged.
    void notesTheServiceHoldsReadAsInTheRow()
    {
        using Activity = MeetingNotesService::Activity::Kind;
        Fixture f;
        MeetingStore::IndexEntry &entry = f.addMeeting(MeetingPhase::Ready);
        // Changes the stored record through the reference, before the panel first reads it. The
        // entry is not touched again; what follows comes from activity.
        entry.notes = MeetingNotesState::Pending;
        const QUuid id = entry.id;
        // An empty digest is enough to get past the skeleton to the meeting's preview.
        f.digests.insert(id, library::Digest{});
        MeetingNotesActivityKind activity = Activity::Queued;
        // Captures the variable by reference, so assigning activity below changes the service's
        // next answer.
        f.services.notesActivity = [&](const QUuid &) { return activity; };
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(id));
        QCOMPARE(panel.shows(), Shows::Meeting);
        // Asks the panel for its preview each time, so the checks hold whether the panel keeps its
        // preview or makes a new one on a change.
        const auto preview = [&] { return qobject_cast<MeetingPreviewPanel *>(panel.preview()); };
        QVERIFY(preview()->shownTexts().contains(QStringLiteral("Writing notes…")));
        // Each text is checked twice, against the row's own status function and against the
        // preview. If one of the two is reworded alone, the test fails.
        for (const auto &[held, text] : {std::pair{Activity::WaitingForAI, QStringLiteral("Waiting for AI")},
                                         std::pair{Activity::WaitingForConnection, QStringLiteral("Waiting for a connection")},
                                         std::pair{Activity::Failed, QStringLiteral("The notes couldn’t be written")}}) {
            activity = held;
            MeetingRowStatusInputs row;
            row.phase = MeetingPhase::Ready;
            row.notes = MeetingNotesState::Pending;
            row.activity = held;
            QCOMPARE(meetingRowStatus(row).text, text);
            f.services.notifyChanged();
            QVERIFY2(preview()->shownTexts().contains(text), qPrintable(preview()->shownTexts().join(QLatin1Char('|'))));
        }
    }

    // Outside text: markup in it stays text, and a copy is the plain words.
    void overviewCanBeSelectedAndCopiedAsPlainText()
    {
        Fixture f;
        const QUuid id = f.addMeeting(MeetingPhase::Ready).id;
        library::Digest digest;
        // Holds tags and an ampersand. Read as rich text, the tags would vanish from the text and
        // the offsets below would be wrong.
        digest.overview = QStringLiteral("We agreed <b>not</b> to ship & wait.");
        f.digests.insert(id, digest);
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(id));
        QCOMPARE(panel.shows(), Shows::Meeting);
        auto *text = panel.preview()->findChild<SelectableText *>();
        QVERIFY(text);
        // Mouse and keyboard selection are separate flags, and the text has to have both.
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(text->plainText(), *digest.overview);
        // Start 3, length 6: "We " takes positions 0 to 2, so "agreed" is at 3 to 8.
        text->setSelection(3, 6);
        QCOMPARE(text->selectedText(), QStringLiteral("agreed"));
        // A marker on the system clipboard. The copy has to go to the pasteboard given to the
        // services, so the marker must still be there afterwards.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keySequence(text, QKeySequence::Copy);
        QCOMPARE(f.clipboard.text, std::optional<QString>(QStringLiteral("agreed")));
        // The plain words alone were written, with no further form of them beside.
        QVERIFY(f.clipboard.forms.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        // "We agreed " is 10 characters long and "<b>not</b>" is 3 + 3 + 4 = 10, so the tags are
        // counted and selected like any other characters.
        text->setSelection(10, 10);
        QCOMPARE(text->selectedText(), QStringLiteral("<b>not</b>"));
    }

    // A newer digest for the meeting on show must reach the preview without a second mention
    // document being made. The preview object stays the same too.
    void theSameMeetingKeepsItsMentionDocument()
    {
        Fixture f;
        const QUuid id = f.addMeeting(MeetingPhase::Ready).id;
        int documents = 0;
        // Counts how often a document is asked for, which is compared with 1 after the digest has
        // changed.
        f.services.mentionDocument = [&](const QUuid &) {
            ++documents;
            auto port = std::make_shared<MeetingMentionDocument>();
            port->load = [](CancellationToken) -> QCoro::Task<void> { co_return; };
            port->hasLoaded = [] { return true; };
            port->isReadOnly = [] { return false; };
            // The document calls speaker S1 "Ana Lopez" while the digest below says "Speaker 1".
            // The text shown therefore tells which of the two sources was used.
            port->overviewRuns = [] { return std::vector<MeetingMentionRun>{{"Ana Lopez", MeetingMentionTarget::forSpeaker("S1"), {}, true, true}}; };
            return port;
        };
        library::Digest digest;
        digest.overviewRuns = {MeetingMentionRun{"Speaker 1", MeetingMentionTarget::forSpeaker("S1"), {}, false, true}};
        f.digests.insert(id, digest);
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(id));
        auto *preview = qobject_cast<MeetingPreviewPanel *>(panel.preview());
        QVERIFY(preview->mentions());
        // Loading is a coroutine, so the mentions may become editable a little after the selection
        // is set.
        QTRY_VERIFY(preview->mentions()->isEditable());
        // Once loaded, the document's name for the speaker is shown in place of the digest's.
        QTRY_VERIFY(preview->shownTexts().contains("Ana Lopez"));
        digest.overviewRuns.front().text = QStringLiteral("Speaker One"); // a newer digest
        // The map holds a copy, so the changed digest has to be inserted again to replace the old
        // one.
        f.digests.insert(id, digest);
        f.services.notifyChanged();
        QCOMPARE(panel.preview(), preview);
        QCOMPARE(documents, 1);
        // The new runs arrived in the mentions already there, as the same preview and the single
        // document show.
        QTRY_COMPARE(preview->mentions()->loadedRuns(), std::optional(digest.overviewRuns));
    }

    // The cases in which a missing digest is not waited for: the meeting is unfinished, or the
    // index is built. The first test has a finished meeting without an index, which does wait.
    void builtIndexOrAnUnfinishedMeetingNeverWaits_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("indexed");
        // The phase travels as an int, which needs no metatype of its own, and the test casts it
        // back.
        QTest::newRow("processing") << int(MeetingPhase::Processing) << false;
        QTest::newRow("recording") << int(MeetingPhase::Recording) << false;
        QTest::newRow("whole index built") << int(MeetingPhase::Ready) << true;
    }
    // None of the rows has a digest, yet the preview must be there as soon as the selection is
    // set, with no skeleton and no read.
    void builtIndexOrAnUnfinishedMeetingNeverWaits()
    {
        QFETCH(int, phase);
        QFETCH(bool, indexed);
        Fixture f;
        f.indexed = indexed;
        const QUuid id = f.addMeeting(MeetingPhase(phase)).id;
        bool refreshed = false;
        // Sets its flag before any suspension. QCoro tasks start running when they are called, so
        // a read begun by setSelection() has set the flag by the time it returns.
        f.services.refreshMeeting = [&](QUuid) -> QCoro::Task<void> {
            refreshed = true;
            co_return;
        };
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(id));
        QCOMPARE(panel.shows(), Shows::Meeting);
        QVERIFY(!refreshed);
    }

    // A selection can outlive its item. For each of the three kinds an id that matches nothing
    // must give the empty state and no preview widget.
    void goneItemsShowNothing()
    {
        Fixture f;
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(QUuid::createUuid()));
        QCOMPARE(panel.shows(), Shows::Nothing);
        panel.setSelection(Selection::upcoming("none@1.0"));
        QCOMPARE(panel.shows(), Shows::Nothing);
        panel.setSelection(Selection::folder(QUuid::createUuid()));
        QCOMPARE(panel.shows(), Shows::Nothing);
        QVERIFY(!panel.preview());
    }

    // The label "Up next" belongs to the first of the upcoming events and not to the second. A
    // notification that leaves the selection alone must keep the preview object, and with it
    // whatever state it has.
    void upNextOnlyForTheFirstEventAndStateKeptForTheSameEvent()
    {
        Fixture f;
        UpcomingDay day;
        // At 11:30 and 12:30, so the order in the list is also the order in time.
        day.events = {f.event("first", 30), f.event("second", 90)};
        f.days = {day};
        f.lastTime = MeetingsLibrary::LastTime{QUuid::createUuid(), f.clock.wallNow().addDays(-7), {"Send the deck"}, {}};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::upcoming(day.events[0].id()));
        auto *first = qobject_cast<UpcomingPreviewPanel *>(panel.preview());
        QVERIFY(first);
        // The earlier meeting is fetched by a coroutine, so it may come in after the preview is
        // made.
        QTRY_VERIFY(first->lastTime());
        QVERIFY(first->shownTexts().contains("Up next"));
        QVERIFY(first->shownTexts().contains("Send the deck"));
        f.services.notifyChanged();
        QCOMPARE(panel.preview(), first); // same event, same panel
        // Another event gets a preview of its own. The pointer first is not used after this, since
        // its widget may be gone.
        panel.setSelection(Selection::upcoming(day.events[1].id()));
        auto *second = qobject_cast<UpcomingPreviewPanel *>(panel.preview());
        QVERIFY(second);
        QVERIFY(!second->shownTexts().contains("Up next"));
    }

    // A meeting's day is named from the clock: past midnight "Today" turns into "Yesterday" on
    // its own, while nothing else about the meeting changes.
    void aMeetingsDayFollowsTheClockPastMidnight()
    {
        Fixture f;
        f.clock.advance(std::chrono::seconds(12 * 3600 + 59 * 60 + 30)); // 23:59:30
        MeetingStore::IndexEntry &entry = f.addMeeting(MeetingPhase::Ready);
        // Replaces the start that addMeeting() set, an hour before the clock, with 23:00, so that
        // midnight falls between the meeting and the last check.
        entry.startedAt = QDateTime(QDate(2026, 3, 4), QTime(23, 0), Qt::UTC);
        // With no digest the finished meeting would otherwise stay at the skeleton and have no
        // date to read.
        f.indexed = true;
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::meeting(entry.id));
        // Finds the text with the date and returns what stands before its first comma, the day's
        // name. Each text is taken by value because replace() edits it in place, turning no-break
        // spaces into plain ones so that "Mar 4" can match. With no such text the result is empty
        // and the comparison fails.
        const auto day = [&] {
            for (QString text : qobject_cast<MeetingPreviewPanel *>(panel.preview())->shownTexts())
                if (text.replace(QChar(0x00A0), QChar(' ')).contains(QStringLiteral("Mar 4")))
                    return text.section(QLatin1Char(','), 0, 0);
            return QString();
        };
        QCOMPARE(day(), QStringLiteral("Today"));
        // 23:59:59, the last second of the day. The test does not call notifyChanged() anywhere,
        // so the preview has to follow the clock by itself.
        f.clock.advance(std::chrono::seconds(29));
        QCOMPARE(day(), QStringLiteral("Today"));
        f.clock.advance(std::chrono::seconds(1)); // 00:00:00
        QCOMPARE(day(), QStringLiteral("Yesterday"));
    }

    // The countdown changes when the wall clock's minute does, not a minute after the preview was
    // made. Starting at 11:00:30 sets the two apart, and nothing is notified in between.
    void timeLineFollowsTheMinutes()
    {
        Fixture f;
        f.clock.advance(std::chrono::seconds(30)); // 11:00:30
        UpcomingDay day;
        day.events = {f.event("soon", 30)}; // 11:30:30
        f.days = {day};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::upcoming(day.events[0].id()));
        // Picks out the line that begins with the day and returns a copy with no-break spaces made
        // plain, so that the endings below can be written with ordinary spaces.
        const auto line = [&] {
            for (const QString &text : qobject_cast<UpcomingPreviewPanel *>(panel.preview())->shownTexts())
                if (text.startsWith("Today"))
                    return QString(text).replace(QChar(0x00A0), QChar(' '));
            return QString();
        };
        // From 11:00:00 to 11:30:30 is 30.5 minutes, rounded up to 31.
        QVERIFY2(line().endsWith("in 31 min"), qPrintable(line())); // from the start of the minute, rounded up
        // 11:00:59 is still in the same minute, so the count stays.
        f.clock.advance(std::chrono::seconds(29));
        QVERIFY(line().endsWith("in 31 min"));
        f.clock.advance(std::chrono::seconds(1)); // 11:01:00
        // From 11:01:00 to 11:30:30 is 29.5 minutes, rounded up to 30.
        QVERIFY2(line().endsWith("in 30 min"), qPrintable(line()));
    }

    // Follows the list from folded to open and back. The count of revealed people and the toggle's
    // label change at once, while the opacity and the leaving names wait for the clock.
    void attendeeToggleExpandsAndFolds()
    {
        Fixture f;
        UpcomingDay day;
        auto e = f.event("big", 30, 7);
        day.events = {e};
        f.days = {day};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::upcoming(e.id()));
        auto *preview = qobject_cast<UpcomingPreviewPanel *>(panel.preview());
        QVERIFY(preview->shownTexts().contains("+2 more"));
        QVERIFY(!preview->shownTexts().contains("P6"));
        QCOMPARE(preview->revealedPeopleCount(), 0);
        // Each person has the people's own letter avatar.
        QVERIFY(preview->findChildren<LetterAvatar *>().size() >= 5); // one for each of the five shown
        // The hidden two show as ringed faces, and the toggle's hover fill reaches 6 past its
        // content without moving that content off the names' edge.
        const auto faces = preview->findChildren<OverlappingFaces *>();
        QCOMPARE(faces.size(), 1);
        QCOMPARE(faces[0]->shownNames(), (QStringList{"P6", "P7"}));
        // The positions compared below are final once the panel has a size and is on screen.
        panel.resize(280, 640);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QAbstractButton *toggle = nullptr;
        for (auto *button : preview->findChildren<QAbstractButton *>())
            if (button->accessibleName() == "+2 more")
                toggle = button;
        QVERIFY(toggle);
        // The left edge of the first avatar stands for the names' edge. The toggle begins 6 to its
        // left and the faces inside the toggle lie back on it.
        const int namesEdge = preview->findChildren<LetterAvatar *>().first()->mapTo(preview, QPoint()).x();
        QCOMPARE(toggle->mapTo(preview, QPoint()).x(), namesEdge - 6);
        QCOMPARE(faces[0]->mapTo(preview, QPoint()).x(), namesEdge);
        preview->setShowsAllPeople(true);
        QVERIFY(preview->shownTexts().contains("P7"));
        QVERIFY(preview->shownTexts().contains("Show less"));
        // The sixth and seventh come in together, from clear.
        QCOMPARE(preview->revealedPeopleCount(), 2);
        // The clock has not moved since the list was opened, so the reveal is still at its very
        // start.
        QCOMPARE(preview->peopleRevealOpacity(), 0.0);
        // One second is enough for the reveal to finish; the opacity is then awaited because it
        // may be updated from the event loop.
        f.clock.advance(std::chrono::seconds(1));
        QTRY_COMPARE(preview->peopleRevealOpacity(), 1.0);
        preview->setShowsAllPeople(false);
        // Already 0 although the two are still in the preview: the count tells where the list is
        // heading, not which names are left in it.
        QCOMPARE(preview->revealedPeopleCount(), 0);
        QVERIFY(preview->shownTexts().contains("+2 more"));
        // They fade out as the list folds, and leave once it has.
        QVERIFY(preview->shownTexts().contains("P6"));
        f.clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(!preview->shownTexts().contains("P6"));
        QCOMPARE(preview->peopleRevealOpacity(), 0.0);
    }

    // A declined attendee is struck through and dimmed; a reader hears the word, also for the
    // user, and stops hearing it once the answer changes.
    void aDeclinedAttendeeIsHeardAsDeclined()
    {
        Fixture f;
        UpcomingDay day;
        auto e = f.event("sync", 30);
        // The last argument marks the attendee as the user and is false unless given, so Mia alone
        // is the user here.
        const auto attendee = [](const QString &name, UpcomingAttendee::Status status, bool me = false) {
            UpcomingAttendee a;
            a.name = name;
            a.status = status;
            a.isCurrentUser = me;
            return a;
        };
        e.attendees << attendee(QStringLiteral("Ada"), UpcomingAttendee::Status::Accepted)
                    << attendee(QStringLiteral("Jon"), UpcomingAttendee::Status::Declined)
                    << attendee(QStringLiteral("Mia"), UpcomingAttendee::Status::Declined, true)
                    << attendee(QStringLiteral("Lee"), UpcomingAttendee::Status::Tentative);
        day.events = {e};
        f.days = {day};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::upcoming(e.id()));
        auto *preview = qobject_cast<UpcomingPreviewPanel *>(panel.preview());
        QVERIFY(preview);
        // Looks up a label by the text it shows and returns the name a screen reader gets for it.
        // A missing label gives a text of its own, so a failure tells it from a label with the
        // wrong name.
        const auto heard = [preview](const QString &shown) {
            for (RowLabel *label : preview->findChildren<RowLabel *>())
                if (label->text() == shown)
                    return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
            return QStringLiteral("<not shown>");
        };
        QCOMPARE(heard(QStringLiteral("Ada")), QStringLiteral("Ada"));
        QCOMPARE(heard(QStringLiteral("Jon")), QStringLiteral("Jon, declined"));
        // The visible text has "(you)" but not the word "declined", which is added to the spoken
        // name after it.
        QCOMPARE(heard(QStringLiteral("Mia (you)")), QStringLiteral("Mia (you), declined"));
        QCOMPARE(heard(QStringLiteral("Lee")), QStringLiteral("Lee"));

        // Index 1 is Jon. The list of days holds copies of the event, so the day and the list are
        // both assigned again to bring the change to the services.
        e.attendees[1].status = UpcomingAttendee::Status::Accepted;
        day.events = {e};
        f.days = {day};
        f.services.notifyChanged();
        // The preview was updated in place. That also keeps heard valid, as it holds this pointer.
        QCOMPARE(panel.preview(), preview);
        QCOMPARE(heard(QStringLiteral("Jon")), QStringLiteral("Jon"));
    }

    // The icons drawn beside words (the toggle's chevron, a recap line's square or question
    // mark) are pictures of what the words say: a reader walking the panel meets no empty part.
    void theUpcomingPreviewHasNoSilentParts()
    {
        Fixture f;
        UpcomingDay day;
        auto e = f.event("big", 30, 7);
        day.events = {e};
        f.days = {day};
        MeetingsLibrary::LastTime last;
        last.date = f.clock.wallNow().addDays(-7);
        // A task and a question, so that both kinds of recap line, with their different icons, are
        // part of the walk.
        last.tasks = {QStringLiteral("Send the deck")};
        last.questions = {QStringLiteral("Who owns the launch?")};
        f.lastTime = last;
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::upcoming(e.id()));
        auto *preview = qobject_cast<UpcomingPreviewPanel *>(panel.preview());
        QVERIFY(preview);
        // The recap arrives from a coroutine. Walking the panel before that would miss its lines.
        QTRY_VERIFY(preview->lastTime().has_value());
        panel.resize(320, 800);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QStringList silent;
        // Goes through the accessibility tree from the top and collects the path of each silent
        // part, with "?" for an unnamed step. A part is silent if it has no children, no name and
        // is not invisible; an unnamed container passes, as its children speak for it. The
        // function calls itself through the reference it captures.
        const std::function<void(QAccessibleInterface *, const QString &)> walk = [&](QAccessibleInterface *face, const QString &path) {
            const QString here = path + u'/' + (face->text(QAccessible::Name).isEmpty() ? QStringLiteral("?") : face->text(QAccessible::Name));
            if (face->childCount() == 0 && face->text(QAccessible::Name).isEmpty() && !face->state().invisible)
                silent << here;
            for (int i = 0; i < face->childCount(); ++i)
                if (QAccessibleInterface *child = face->child(i))
                    walk(child, here);
        };
        walk(QAccessible::queryAccessibleInterface(preview), QString());
        // On failure the message lists the path of each silent part on a line of its own.
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(u'\n')));
    }

    // Tab stops at the attendee toggle; the keyboard's place shows as the kit's ring, which a
    // click leaves off.
    void theAttendeeToggleTheKeyboardIsOnWearsTheRing()
    {
        Fixture f;
        UpcomingDay day;
        auto e = f.event("big", 30, 7);
        day.events = {e};
        f.days = {day};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::upcoming(e.id()));
        panel.resize(280, 640);
        panel.show();
        // Widgets get the keyboard focus in an active window, so being on screen is not enough
        // here.
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QAbstractButton *toggle = nullptr;
        for (auto *button : panel.preview()->findChildren<QAbstractButton *>())
            if (button->accessibleName() == "+2 more")
                toggle = button;
        QVERIFY(toggle);
        // The toggle has focus in both pictures and just the reason differs, so a difference
        // between them comes from the way focus arrived.
        toggle->setFocus(Qt::MouseFocusReason);
        QVERIFY(toggle->hasFocus());
        const QImage clicked = toggle->grab().toImage();
        // Giving focus to a widget that already has it does nothing, so without this the Tab
        // reason would never reach the toggle.
        toggle->clearFocus();
        toggle->setFocus(Qt::TabFocusReason);
        QVERIFY(toggle->grab().toImage() != clicked);
    }

    // The toggle's chevron, down while folded and up while open, is drawn with the heavier
    // 2.25 stroke, not the icons' usual one.
    void theAttendeeTogglesChevronTakesItsHeavierStroke()
    {
        Fixture f;
        UpcomingDay day;
        auto e = f.event("big", 30, 7);
        day.events = {e};
        f.days = {day};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::upcoming(e.id()));
        auto *preview = qobject_cast<UpcomingPreviewPanel *>(panel.preview());
        QVERIFY(preview);
        // Looks for either label, since the toggle is renamed when the list opens or folds, and
        // looks again on each pass. The return type is spelled out because the two returns, a
        // button pointer and nullptr, would not deduce to one type.
        const auto toggle = [&]() -> QAbstractButton * {
            for (auto *button : preview->findChildren<QAbstractButton *>())
                if (button->accessibleName() == "+2 more" || button->accessibleName() == "Show less")
                    return button;
            return nullptr;
        };
        // Makes the reference picture: the size of the real glyph, on a clear ground and with
        // antialiasing, so that it can be compared pixel by pixel with the chevron as rendered.
        const auto drawn = [](QWidget *glyph, const std::function<void(QPainter &)> &paint) {
            QImage image(glyph->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p);
            return image;
        };
        for (const auto &[open, chevronName] : {std::pair{false, QHIconName::chevronDown}, std::pair{true, QHIconName::chevronUp}}) {
            // An ordinary variable for icon14 to capture; before C++20 a lambda cannot capture a
            // structured binding.
            const QHIconName icon = chevronName;
            preview->setShowsAllPeople(open);
            QAbstractButton *button = toggle();
            QVERIFY(button);
            QLayout *row = button->layout();
            // The chevron is the last item in the toggle's layout. Anything added after it there
            // would be picked up instead.
            QWidget *chevron = row->itemAt(row->count() - 1)->widget();
            QVERIFY(chevron);
            // Resolved for the chevron's own appearance, so the reference has the same colour in
            // light and dark.
            const QColor ink = QHColor::foreground.resolve(QHDrawContext::of(chevron).appearance);
            const auto icon14 = [&](double stroke) {
                return drawn(chevron, [&](QPainter &p) {
                    QHIcon::paint(p, QRectF(0, 0, 14, chevron->height()), icon, ink, {14, stroke, false});
                });
            };
            QImage shown(chevron->size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            // Draws without the window background, as DrawWindowBackground is not among the flags.
            // The ground stays clear, as in the reference.
            chevron->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            // Makes sure that the two strokes give different pictures at this size; otherwise the
            // comparison after it would prove nothing.
            QVERIFY(icon14(2.25) != icon14(QHIcon::defaultStroke));
            QCOMPARE(shown, icon14(2.25));
        }
    }

    void folderStopsSyncingAndRespectsReadOnly_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only") << true;
    }
    // A read-only folder still lists its series and the Stop button, but the button is disabled.
    // In a writable folder a click has to hand exactly this rule to the service.
    void folderStopsSyncingAndRespectsReadOnly()
    {
        QFETCH(bool, readOnly);
        Fixture f;
        f.readOnly = readOnly;
        MeetingFolder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("Customers");
        folder.details = QStringLiteral("   "); // only spaces still shows the description
        f.folders = {folder};
        // The rule has no series title, so the row falls back to "A calendar series".
        MeetingSeriesRule rule;
        rule.id = QUuid::createUuid();
        rule.folderID = folder.id;
        f.rules = {rule};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::folder(folder.id));
        auto *preview = qobject_cast<FolderPreviewPanel *>(panel.preview());
        QVERIFY(preview);
        const QStringList texts = preview->shownTexts();
        QVERIFY(texts.contains("Description"));
        QVERIFY(texts.contains("Adds by itself"));
        QVERIFY(texts.contains("A calendar series"));
        QCOMPARE(preview->stopButtons().size(), 1);
        QCOMPARE(preview->stopButtons().first()->isEnabled(), !readOnly);
        if (!readOnly) {
            preview->stopButtons().first()->click();
            QTRY_COMPARE(f.stopped.size(), 1);
            QCOMPARE(f.stopped.first().id, rule.id);
        }
    }

    // A series that files meetings here marks the folder's icon and lists itself, its Stop kept
    // clear of a long title by the row's spacing on both sides of the gap. A series stopped from
    // the keyboard hands it to the Stop now in its place; once the last one is stopped and the
    // folders reload, the mark, the section and its divider go, and the keyboard moves on.
    void stoppingTheSeriesOneByOneTakesTheMarkSectionAndDivider()
    {
        Fixture f;
        MeetingFolder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("Customers");
        f.folders = {folder};
        MeetingSeriesRule planning;
        planning.id = QUuid::createUuid();
        planning.folderID = folder.id;
        planning.series.title = QStringLiteral("Weekly planning with the whole customer success team and friends");
        // Copied for the folder it belongs to, then given an id and a title of its own. With the
        // same id the two series could not be told apart.
        MeetingSeriesRule review = planning;
        review.id = QUuid::createUuid();
        review.series.title = QStringLiteral("Review");
        f.rules = {planning, review};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::folder(folder.id));
        panel.resize(280, 640);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        auto *preview = qobject_cast<FolderPreviewPanel *>(panel.preview());
        QVERIFY(preview);
        auto *box = preview->findChild<FolderIconBox *>();
        QVERIFY(box);
        // Counts the dividers that are not hidden within the preview, so one that is kept but
        // hidden counts as gone.
        const auto shownDividers = [&] {
            int shown = 0;
            for (QHDivider *divider : preview->findChildren<QHDivider *>())
                shown += divider->isVisibleTo(preview) ? 1 : 0;
            return shown;
        };
        QVERIFY(box->hasRules());
        QVERIFY(preview->shownTexts().contains("Adds by itself"));
        QCOMPARE(shownDividers(), 1);
        QCOMPARE(preview->stopButtons().size(), 2);
        // The first button belongs to planning, whose title is too long for a panel 280 wide. That
        // makes its row the one where text and button could run into each other.
        QHButton *first = preview->stopButtons().first();
        const RowLabel *title = first->parentWidget()->findChild<RowLabel *>();
        QVERIFY(title);
        // The title's right edge and the button are 20 apart: the row's spacing of 8, the gap of 4
        // and the spacing of 8 again.
        QCOMPARE(first->x() - (title->x() + title->width()), 8 + 4 + 8);

        // Stops the series from the keyboard, so the focus is on the button when its row goes
        // away.
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Space);
        QTRY_COMPARE(f.stopped.size(), 1);
        QCOMPARE(f.stopped.first().id, planning.id);
        // Plays the reload that follows a stop, as the fake service leaves the rules alone. After
        // this, first is not used again because its button may be gone.
        f.rules = {review};
        f.services.notifyChanged();
        QCOMPARE(preview->stopButtons().size(), 1);
        QHButton *second = preview->stopButtons().first();
        // The Stop that moved up into the first place has the focus, so pressing Space again stops
        // the next series.
        QCOMPARE(QApplication::focusWidget(), second);
        QVERIFY(box->hasRules());

        QTest::keyClick(second, Qt::Key_Space);
        QTRY_COMPARE(f.stopped.size(), 2);
        f.rules.clear();
        f.services.notifyChanged();
        // The folder's preview itself stays. Just the parts that depended on the rules leave it.
        QCOMPARE(qobject_cast<FolderPreviewPanel *>(panel.preview()), preview);
        QVERIFY(!box->hasRules());
        QVERIFY(!preview->shownTexts().contains("Adds by itself"));
        QCOMPARE(shownDividers(), 0);
        QVERIFY(preview->stopButtons().isEmpty());
        // Here second serves as an address to compare with and is not dereferenced, so it does not
        // matter whether the button still exists.
        QVERIFY(QApplication::focusWidget() != second);
    }

    // The keyboard in a preview that goes with its selection (pointing at another row, the item
    // gone) lands in the preview that takes its place, on its first control; with nothing in its
    // place it moves on, never left on a hidden control.
    void theKeyboardInAPreviewThatGoesLandsInTheNext()
    {
        Fixture f;
        MeetingFolder customers;
        customers.id = QUuid::createUuid();
        customers.name = QStringLiteral("Customers");
        MeetingFolder hiring = customers;
        hiring.id = QUuid::createUuid();
        hiring.name = QStringLiteral("Hiring");
        f.folders = {customers, hiring};
        MeetingSeriesRule rule;
        rule.id = QUuid::createUuid();
        f.rules = {rule}; // each folder lists it
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // One control before the panel and one after it, so that the focus has somewhere to go on
        // either side. The default tab order in Qt follows the order of construction, which is why
        // the three are made in this order.
        auto *before = new QHButton(QStringLiteral("Before"), {}, &window);
        auto *panel = new MeetingSidePanel(f.services, &window);
        auto *after = new QHButton(QStringLiteral("After"), {}, &window);
        column->addWidget(before);
        column->addWidget(panel);
        column->addWidget(after);
        panel->setSelection(Selection::folder(customers.id));
        window.resize(280, 640);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *first = qobject_cast<FolderPreviewPanel *>(panel->preview());
        QVERIFY(first);
        // Puts the keyboard inside the preview that is about to be replaced.
        first->stopButtons().first()->setFocus(Qt::TabFocusReason);

        panel->setSelection(Selection::folder(hiring.id));
        auto *second = qobject_cast<FolderPreviewPanel *>(panel->preview());
        QVERIFY(second && second != first);
        // The focus went over to the first control of the new preview and was neither lost nor
        // moved out of the panel.
        QCOMPARE(QApplication::focusWidget(), second->stopButtons().first());

        panel->setSelection(Selection::meeting(QUuid::createUuid())); // no such meeting
        QCOMPARE(panel->shows(), Shows::Nothing);
        // With no preview left the focus must be on one of the neighbours. Which of the two is
        // left open.
        QWidget *landed = QApplication::focusWidget();
        QVERIFY(landed == before || landed == after);
    }

    // No description and no rules. The whole list of texts is compared, so a stray heading or an
    // empty section fails the test too.
    void bareFolderShowsOnlyItsHeader()
    {
        Fixture f;
        MeetingFolder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("Plain");
        f.folders = {folder};
        MeetingSidePanel panel(f.services);
        panel.setSelection(Selection::folder(folder.id));
        const QStringList texts = qobject_cast<FolderPreviewPanel *>(panel.preview())->shownTexts();
        QCOMPARE(texts, (QStringList{"Plain", "0 meetings"}));
    }

    // Covers the width at which the column docks, the room it takes and the colours it draws.
    // Undocked, the column stays in place with a maximum width of 0.
    void columnDocksAt920()
    {
        QVERIFY(!MeetingsPreviewColumn::isDockedAt(919));
        QVERIFY(MeetingsPreviewColumn::isDockedAt(920));
        Fixture f;
        f.indexed = true;
        f.addMeeting(MeetingPhase::Ready);
        MeetingsPreviewColumn column(f.services);
        QCOMPARE(column.maximumWidth(), 0);
        column.setDocked(true);
        QCOMPARE(column.maximumWidth(), 280);
        // Nothing was selected by the test; the column chose the one meeting there is.
        QCOMPARE(column.panel()->shows(), Shows::Meeting);
        // The preview lies on the column's tint, not on the window colour.
        column.resize(280, 600);
        // The column is never shown, so its layout has to be run by hand before the geometry is
        // read.
        column.layout()->activate();
        // The panel keeps all 280 points; the divider is drawn over its leading edge.
        QCOMPARE(column.panel()->geometry(), QRect(0, 0, 280, 600));
        const QImage shot = column.grab().toImage();
        // Sampled 10 above the bottom edge, below the preview's content, where the background
        // shows. The point at x = 0 in the same row lies on the divider and must have another
        // colour.
        QCOMPARE(shot.pixelColor(200, 590), QHColor::sidePanel.resolve(QHAppearance::light));
        QVERIFY(shot.pixelColor(0, 590) != QHColor::sidePanel.resolve(QHAppearance::light));
    }

    // Until it is settled the column leaves the navigator's selection alone. Settling writes its
    // choice once, and a later notification with the same data does not write it again.
    void columnWritesTheSelectionOnlyOnceSettled()
    {
        Fixture f;
        f.indexed = true;
        UpcomingDay day;
        day.events = {f.event("today", 30)};
        f.days = {day};
        f.addMeeting(MeetingPhase::Ready);
        MeetingsPreviewColumn column(f.services); // narrow: it settles all the same
        QVERIFY(!f.navigator.selection());
        // Connected after the column is built, so it counts the writes from here on; the line
        // before has checked that building it selected nothing.
        QSignalSpy writes(&f.navigator, &MeetingsNavigator::selectionChanged);
        column.setSettled(true);
        // With both an event today and a finished meeting to choose from, the upcoming event is
        // taken.
        QCOMPARE(f.navigator.selection(), std::optional(Selection::upcoming(day.events[0].id())));
        QCOMPARE(writes.count(), 1);
        f.services.notifyChanged();
        QCOMPARE(writes.count(), 1);
    }

    // With nothing to preview the column takes no width even when docked, and settling leaves the
    // selection unset.
    void emptyListsWriteNothing()
    {
        Fixture f;
        MeetingsPreviewColumn column(f.services);
        column.setDocked(true);
        column.setSettled(true);
        QCOMPARE(column.maximumWidth(), 0);
        QVERIFY(!f.navigator.selection());
    }

    // Once the selected meeting has gone from the reloaded list, the column moves the navigator's
    // selection to one that is still there.
    void deletedSelectionMovesOnAfterReload()
    {
        Fixture f;
        f.indexed = true;
        const QUuid first = f.addMeeting(MeetingPhase::Ready).id;
        const QUuid second = f.addMeeting(MeetingPhase::Ready).id;
        f.navigator.select(Selection::meeting(second));
        MeetingsPreviewColumn column(f.services);
        column.setDocked(true);
        column.setSettled(true);
        QCOMPARE(f.navigator.selection(), std::optional(Selection::meeting(second)));
        // Takes away the meeting added last, which is the selected one.
        f.entries.pop_back();
        f.services.notifyChanged();
        QCOMPARE(f.navigator.selection(), std::optional(Selection::meeting(first)));
    }

    // The rows refer to the table by position, so this slot and keeping() must use the same one.
    void keeping_data() { keep_check::addRows(previewKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        // The check returns a description of what went wrong, which becomes the failure message;
        // an empty one is a pass.
        const QString fault = keep_check::check(previewKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Works like the pair above, with the table of attendee list movements; here too both slots
    // must use the same table.
    void motion_data() { motion_check::addRows(upcomingMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(upcomingMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// Supplies main(), which sets up the application and runs the slots above. The moc file is
// included afterwards because the Q_OBJECT classes are defined in this source file and not in a
// header.
QTEST_MAIN(tst_MeetingSidePanel)
#include "tst_MeetingSidePanel.moc"
