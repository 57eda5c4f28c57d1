/*
 * Runs the preview's mention text against a real meeting document in a fixture library, from the
 * first read-only runs to a saved choice of person. StoredMeeting writes the meeting and hands out
 * the document factory and the refresh callback; MeetingPreviewMentions loads the document, and
 * the text view follows it. The tests wait for that load through the event loop before they touch
 * a mention. A last check publishes the document's people again and expects the open picker, press
 * and focus to survive.
 */
#include "../people/FakePasteboard.h"
#include "../../../meetings/document/DocumentFixture.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/records/MeetingEdits.h"
#include "ui/meetings/people/MeetingMentionButton.h"
#include "ui/meetings/people/MeetingMentionHit.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/preview/MeetingPreviewMentions.h"
#include "ui/meetings/preview/MeetingPreviewMentionsText.h"

#include "keeping/KeepCheck.h"

#include <QSemaphore>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

const QString overviewKey = MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview());

// What the library index had when it last read the meeting: an older name for S1.
std::vector<MeetingMentionRun> digestRuns()
{
    // The mention is the run at index 1; several tests read or change it by that index.
    return {MeetingMentionRun{QStringLiteral("Ask "), std::nullopt, {}, false, false},
            MeetingMentionRun{QStringLiteral("Old name"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), {}, false, false},
            MeetingMentionRun{QStringLiteral(" today"), std::nullopt, {}, false, false}};
}

// A stored meeting of two voices whose overview names S1, opened through the real document
// with the real summary wiring.
struct StoredMeeting {
    test::FakePasteboard clipboard;
    LibraryFixture f;
    QUuid id;
    // Filled by refresh() with each meeting id it is asked to refresh, in order.
    QList<QUuid> refreshed;

    // The default edits describe a meeting nobody has changed; a test passes its own to store
    // something else.
    explicit StoredMeeting(const MeetingEdits &edits = {})
    {
        MeetingNotesDocument notes = aiNotesDocument(QStringLiteral("g1"), {});
        // The placeholder splits the text into three runs: "Ask ", the name of S1 and " today",
        // the same shape as digestRuns().
        notes.notes.overview = QStringLiteral("Ask {{S1}} today");
        id = f.addMeeting(readyRecord(QStringLiteral("Weekly")),
                          transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")}}),
                          notes.toJson(), edits.toJson());
    }
    // Each call makes a new document over the same store, so a second one sees only what the first
    // has saved.
    std::shared_ptr<MeetingDocument> open()
    {
        return std::make_shared<MeetingDocument>(id, *f.store, *f.people, QStringLiteral("Ada"), MeetingSummaryWiring::documentHooks());
    }
    MeetingPreviewMentions::DocumentFactory factory()
    {
        // Captures this and reads id when called, so the StoredMeeting must outlive the factory,
        // and a changed id still takes effect until then.
        return [this] { return MeetingMentionDocument::over(open()); };
    }
    MeetingPreviewMentionsText::RefreshLibrary refresh()
    {
        return [this](QUuid meeting) -> QCoro::Task<void> {
            refreshed << meeting;
            co_return;
        };
    }
    MeetingPerson addContact(const QString &name)
    {
        // Saving without an existing id creates the person; value() makes a failed save stop the
        // test instead of passing on an empty contact.
        return f.people->sync([&](MeetingPeopleStore &p) { return p.save(std::nullopt, name, std::nullopt); }).value();
    }
};

// Turns a coroutine's answer into a plain bool for QVERIFY. waitFor runs the event loop until the
// task is done, so the locals captured by reference stay alive long enough.
bool await(QCoro::Task<bool> task)
{
    bool out = false;
    auto waiting = [&]() -> QCoro::Task<void> { out = co_await task; };
    QCoro::waitFor(waiting());
    return out;
}

QString joined(const std::vector<MeetingMentionRun> &runs)
{
    QString out;
    for (const auto &run : runs)
        out += run.text;
    return out;
}

// The overview's text, loaded and editable, while the document publishes its people again: the
// mention's hit keeps the press, its picker and the focus.
struct OverviewScene {
    // Declared before mentions, whose initializer calls m.factory(), and so also destroyed after
    // it.
    StoredMeeting m;
    MeetingPreviewMentions mentions{digestRuns(), m.factory()};
};

const QList<keep_check::Row> &overviewKeeping()
{
    // Static, so the reference returned stays valid for both keeping_data() and keeping().
    static const QList<keep_check::Row> table{
        {"preview mentions text", "the document's people are published again", [] {
             auto o = std::make_shared<OverviewScene>();
             auto *view = new MeetingPreviewMentionsText(o->mentions, o->m.refresh(), &o->m.f.clock, o->m.clipboard);
             keep_check::Scene scene;
             // The scene shares ownership of the stored meeting and the mentions, which the view
             // refers to, so they last beyond this function.
             scene.keep = o;
             scene.root = keep_check::window(view, {400, 120});
             // Hits appear only once the text is interactive, after the load. On a timeout the
             // scene goes back without a button to press.
             if (!QTest::qWaitFor([view] { return !view->text()->hits().empty(); }))
                 return scene;
             // A guarded pointer, because publishing may replace the hit. The callbacks below then
             // report a closed menu instead of using a deleted object.
             QPointer<MeetingMentionHit> hit = view->text()->hits().front();
             scene.pressed = hit->button();
             scene.focused = hit->button();
             scene.openMenu = [hit] {
                 if (hit)
                     hit->interaction().pin(MeetingMentionInteraction::Panel::picker);
                 return hit && hit->interaction().isOpen();
             };
             scene.menuIsOpen = [hit] { return hit && hit->interaction().isOpen(); };
             OverviewScene *s = o.get();
             // Emits the signal without changing any person, so whatever is lost comes from
             // rebuilding the text and not from new content.
             scene.publish = [s] { Q_EMIT s->mentions.document()->document->peopleChanged(); };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingPreviewMentionsText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readOnlyUntilLoadedThenTheDocumentsRuns()
    {
        StoredMeeting m;
        MeetingPreviewMentions mentions(digestRuns(), m.factory());
        MeetingPreviewMentionsText view(mentions, m.refresh(), &m.f.clock, m.clipboard);
        // Before the load ends: the digest's runs, shown but not changeable.
        QCOMPARE(view.text()->runs(), digestRuns());
        QVERIFY(!view.text()->isInteractive());
        QVERIFY(!view.text()->isEditable());
        QCOMPARE(view.text()->editHint(), QStringLiteral("Edit summary text"));

        // The load needs the event loop, which has not run before this line; that is why the
        // checks above still see the digest's runs.
        QTRY_VERIFY(mentions.isEditable());
        const auto live = mentions.document()->document->runs(overviewKey);
        QCOMPARE(live.size(), size_t(3));
        // Only the stale name is ruled out, since what an unassigned voice is called is the
        // document's own business.
        QVERIFY(live[1].text != QStringLiteral("Old name"));
        QCOMPARE(view.text()->runs(), live);
        // Interactive and editable are separate: a mention can now be assigned, while the text
        // around it stays fixed.
        QVERIFY(view.text()->isInteractive());
        QVERIFY(!view.text()->isEditable()); // the wording is not edited here
        QCOMPARE(view.text()->editHint(), QStringLiteral("Edit summary text"));
    }

    void aChosenPersonIsSavedAndShownAtOnce()
    {
        StoredMeeting m;
        const MeetingPerson ana = m.addContact(QStringLiteral("Ana Lopez"));
        MeetingPreviewMentions mentions(digestRuns(), m.factory());
        MeetingPreviewMentionsText view(mentions, m.refresh(), &m.f.clock, m.clipboard);
        QTRY_VERIFY(view.text()->isInteractive());

        // Made without a parent, so the unique_ptr has to delete it.
        std::unique_ptr<MeetingMentionPanel> panel(view.text()->hits().front()->makePanel(nullptr));
        QVERIFY(await(panel->select(ana)));
        // Checked right after select() ends, with no waiting: the view must have taken the new
        // name by then.
        QCOMPARE(view.text()->runs()[1].text, QStringLiteral("Ana Lopez"));
        QCOMPARE(joined(view.text()->runs()), QStringLiteral("Ask Ana Lopez today"));
        // Exactly one refresh, for this meeting, so the library index can catch up with the saved
        // name.
        QCOMPARE(m.refreshed, QList<QUuid>{m.id});

        // What the next reading of the files shows.
        auto reread = m.open();
        // A fresh document has to load before it can answer, and what it answers comes from the
        // store, not from the first document's memory.
        QCoro::waitFor(reread->load());
        QCOMPARE(reread->person(MeetingMentionTarget::forSpeaker(QStringLiteral("S1"))), std::optional(ana));
    }

    void aReadOnlyMeetingStaysReadOnly_data()
    {
        QTest::addColumn<bool>("gone");
        QTest::newRow("edits of a newer version") << false;
        QTest::newRow("meeting no longer stored") << true;
    }
    void aReadOnlyMeetingStaysReadOnly()
    {
        QFETCH(bool, gone);
        MeetingEdits newer;
        newer.version = 3; // written by a newer version of the app
        StoredMeeting m(gone ? MeetingEdits() : newer);
        // An id the store has never seen. It is replaced before the mentions exist, so their
        // document is opened with it.
        if (gone)
            m.id = QUuid::createUuid();
        MeetingPreviewMentions mentions(digestRuns(), m.factory());
        MeetingPreviewMentionsText view(mentions, m.refresh(), &m.f.clock, m.clipboard);
        // The load ends in both rows even though nothing can be edited; without this wait the
        // checks below would pass merely because it was too early.
        QTRY_VERIFY(mentions.loadedRuns());
        QVERIFY(mentions.document()->document->isReadOnly());
        QVERIFY(!mentions.isEditable());
        // A read-only document does not replace the runs: the digest's older name stays on show.
        QCOMPARE(view.text()->runs(), digestRuns());
        QVERIFY(!view.text()->isInteractive());
    }

    void newerRunsAreReadOnlyUntilTheirLoadEnds()
    {
        StoredMeeting m;
        MeetingPreviewMentions mentions(digestRuns(), m.factory());
        MeetingPreviewMentionsText view(mentions, m.refresh(), &m.f.clock, m.clipboard);
        QTRY_VERIFY(view.text()->isInteractive());
        // A copy that differs only in the name, so the comparison below tells new runs from old.
        auto newer = digestRuns();
        newer[1].text = QStringLiteral("Newer name");
        // The store's reads wait behind a gate, or the new load could end before its first await.
        auto gate = std::make_shared<QSemaphore>();
        (void)m.f.store->run([gate](MeetingStore &) { gate->acquire(); });
        mentions.setRuns(newer);
        // The new runs show at once, before their load, and the text loses its interactivity with
        // them.
        QCOMPARE(view.text()->runs(), newer);
        QVERIFY(!view.text()->isInteractive());
        // Lets the held-up store go on, so the second load can finish.
        gate->release();
        QTRY_VERIFY(view.text()->isInteractive());
    }

    // Adds one data row per table entry; keeping() gets back its index in the table.
    void keeping_data() { keep_check::addRows(overviewKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        // The answer is a description of what was lost, and an empty one means that everything was
        // kept.
        const QString fault = keep_check::check(overviewKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// The views, focus and menus need a full QApplication.
QTEST_MAIN(tst_MeetingPreviewMentionsText)
#include "tst_MeetingPreviewMentionsText.moc"
