/*
 * Builds a meeting page on its Summary tab over a fixture's store and library, then drives it
 * through the tab's own signals and checks what comes back. Each test follows one order: prepare
 * the library or a notes job, let MeetingPageTabs::install fill the services, and only then make
 * the view from those services. A tick takes one of two paths: through the library, with undo,
 * when the library has read the meeting, or into the meeting's edits when it has not. Work
 * finishes asynchronously, so the checks wait on signals, pending writes or QTRY conditions.
 */
#include "PageFixture.h"
#include "../../../meetings/document/DocumentFixture.h"

#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/notes/MeetingNotesService.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/pagetabs/MeetingPageTabs.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"
#include "ui/meetings/summary/MeetingSummaryText.h"

#include <qcorosignal.h>

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

class SwitchableConnectivity final : public MeetingConnectivity {
public:
    bool online = false;
    bool isOnline() const override { return online; }
};

// Holds each request until opened, so the notes stay "being written" meanwhile; then fails it.
class HeldRequester final : public QObject, public MeetingNotesRequesting {
    Q_OBJECT
public:
    // Set as soon as the service calls in, so a test can wait for the moment the request is held.
    bool asked = false;
    QCoro::Task<Result<MeetingNotesResult, AiServiceFailure>>
    requestNotes(QByteArray, std::function<void(MeetingNotesStage)> onStage, CancellationToken) override
    {
        asked = true;
        // An empty std::function throws when called, hence the test first.
        if (onStage)
            onStage(MeetingNotesStage::Writing);
        // The signal is not remembered: emitting it before a request waits here releases nothing.
        co_await qCoro(this, &HeldRequester::opened);
        co_return AiServiceFailure{};
    }
Q_SIGNALS:
    void opened();
};

} // namespace

// The meeting's page with the tabs the application gives it.
class tst_MeetingPageTabs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An action item ticked on the Summary is a task the library saves; when that save fails the
    // tick goes back, and the page says why, as the task lists do.
    void aTickTheLibraryCannotSaveSaysSo()
    {
        PageFixture f(readyRecord(QStringLiteral("Weekly")), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}}),
                      notesJson(QStringLiteral("g"), {{QStringLiteral("Send the deck"), QString(), QString()}}));
        QSignalSpy indexed(&f.library, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(f.library.refresh());
        QTRY_VERIFY(indexed.count() > 0);
        // The tick must go through the library for its save to fail, so the item has to be a task
        // before the page is tried.
        QCOMPARE(f.library.tasks(f.id).size(), size_t(1));

        // Declared before the view, so it is destroyed after the view that uses it.
        MeetingSummaryDrafts drafts;
        MeetingPageServices services = f.services();
        MeetingPageTabs::install(services, MeetingPageTabServices{f.library, drafts, *f.f.store});
        MeetingPageView view(*f.document, MeetingPageTab::Summary, services, f.pasteboard);
        auto *summary = view.findChild<MeetingSummaryTab *>();
        QVERIFY(summary);

        // Made read-only only now: the indexing has already succeeded, and the tick's save is what
        // fails.
        f.f.store->markReadOnly(f.id);
        Q_EMIT summary->actionToggleRequested(0, true);
        // The failure is counted once the write has been tried, so the counter is read after the
        // writes settle.
        QCoro::waitFor(f.library.pendingWrites());
        QCOMPARE(f.library.taskSaveFailures(), 1);
        QVERIFY(!f.library.tasks(f.id).front().isDone);
        QTRY_VERIFY(f.toasts.current());
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Couldn’t save the change to the task."));
        QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::error);
    }

    // An action item that is a task is ticked through the library, undoable from the window
    // ("Mark as Done", "Mark as Not Done") back and forth; one the library has not read yet is
    // ticked in the meeting's edits, with nothing to undo.
    // The summary cannot be edited while new notes are written over it; a notes job that only
    // waits (for the connection here) leaves it editable, as do no job at all.
    void summaryEditingFollowsTheNotesJob_data()
    {
        // 0 queues nothing, 1 queues while offline, 2 queues while online and is held by the
        // requester.
        QTest::addColumn<int>("job");
        QTest::addColumn<bool>("editable");
        QTest::newRow("no job") << 0 << true;
        QTest::newRow("waiting for the connection") << 1 << true;
        QTest::newRow("being written") << 2 << false;
    }
    void summaryEditingFollowsTheNotesJob()
    {
        QFETCH(int, job);
        QFETCH(bool, editable);
        // Long enough for a notes job.
        PageFixture f(readyRecord(QStringLiteral("Weekly")),
                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("We agreed to ship the release on Friday and to "
                                                                            "ask design for the final icons.")},
                                      {QStringLiteral("S1"), QStringLiteral("Then everyone can test it before the review "
                                                                            "next week, and Maria writes the notes.")}}),
                      aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck")}));
        // The service keeps pointers to this and to the requester, so both are declared before it
        // and outlive it.
        SwitchableConnectivity connectivity;
        connectivity.online = job == 2;
        HeldRequester requester;
        MeetingNotesService::Dependencies deps;
        deps.store = f.f.store.get();
        deps.requester = &requester;
        deps.connectivity = &connectivity;
        deps.clock = &f.f.clock;
        deps.settings = [] { return MeetingNotesService::Settings{}; };
        MeetingNotesService notes(deps);

        MeetingSummaryDrafts drafts;
        MeetingPageServices services = f.services();
        services.notes = &notes;
        MeetingPageTabs::install(services, MeetingPageTabServices{f.library, drafts, *f.f.store});
        MeetingPageView view(*f.document, MeetingPageTab::Summary, services, f.pasteboard);
        if (job == 1) {
            QCoro::waitFor(notes.enqueue(f.id));
            // Queueing returns before the job has settled into its state, so the state is waited
            // for.
            QTRY_COMPARE(notes.activity().value(f.id).kind, MeetingNotesService::Activity::Kind::WaitingForConnection);
        } else if (job == 2) {
            QCoro::waitFor(notes.enqueue(f.id));
            QTRY_VERIFY(requester.asked);
            QCOMPARE(notes.activity().value(f.id).kind, MeetingNotesService::Activity::Kind::Generating);
        }
        // Looked up by object name at each call, so no pointer is kept to a field the page may
        // have replaced.
        const auto overview = [&view] {
            return view.findChild<MeetingSummaryText *>(MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview()));
        };
        QTRY_VERIFY(overview());
        overview()->beginEditing();
        // A refused edit raises no error; it shows only in the field not entering editing.
        QCOMPARE(overview()->isEditing(), editable);
        if (overview()->isEditing())
            overview()->endEditing(overview()->draft().get());
        // For job 2 the signal resumes the held request, which then fails; for job 1 no request is
        // waiting, and the cancel alone ends the job. Both happen while the service and requester
        // still exist.
        if (job != 0) {
            Q_EMIT requester.opened();
            QCoro::waitFor(notes.cancel(f.id));
        }
    }

    void tickingAnActionItem_data()
    {
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("undoText");
        QTest::newRow("a task, ticked") << true << true << QStringLiteral("Mark as Done");
        QTest::newRow("a task, unticked") << true << false << QStringLiteral("Mark as Not Done");
        QTest::newRow("not read by the library") << false << true << QString();
    }
    void tickingAnActionItem()
    {
        QFETCH(bool, indexed);
        QFETCH(bool, done);
        QFETCH(QString, undoText);
        PageFixture f(readyRecord(QStringLiteral("Weekly")), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}}),
                      notesJson(QStringLiteral("g"), {{QStringLiteral("Send the deck"), QString(), QString()}}));
        // Takes the first task without checking, so it may be called only in the rows where the
        // library has indexed the meeting.
        const auto isDone = [&f] { return f.library.tasks(f.id).front().isDone; };
        if (indexed) {
            QSignalSpy read(&f.library, &MeetingsLibrary::indexingFinished);
            QCoro::waitFor(f.library.refresh());
            QTRY_VERIFY(read.count() > 0);
            // Unticking needs a task that is already done, so it is marked through the library
            // before the page exists.
            if (!done) {
                QCoro::waitFor(f.library.apply(MeetingTaskChange::done(true), f.library.tasks(f.id)));
                QVERIFY(isDone());
            }
        }
        MeetingSummaryDrafts drafts;
        MeetingPageServices services = f.services();
        MeetingPageTabs::install(services, MeetingPageTabServices{f.library, drafts, *f.f.store});
        MeetingPageView view(*f.document, MeetingPageTab::Summary, services, f.pasteboard);
        auto *summary = view.findChild<MeetingSummaryTab *>();
        QVERIFY(summary);
        Q_EMIT summary->actionToggleRequested(0, done);
        if (!indexed) {
            // The edits are keyed by the action item's key, not by its position; a missing key
            // reads as not done.
            const QString key = f.document->notes()->actionItemKey(0);
            QTRY_VERIFY(f.document->edits().completedActions.value(key, false));
            QCOMPARE(f.undo.count(), 0);
            return;
        }
        // Compared without waiting: the library must show the change before its write ends. For
        // the unticked row, done is false, so the state runs false, true after undo, false after
        // redo, under the same text both ways.
        QCOMPARE(isDone(), done);
        QCOMPARE(f.undo.undoText(), undoText);
        f.undo.undo();
        QCOMPARE(isDone(), !done);
        QCOMPARE(f.undo.redoText(), undoText);
        f.undo.redo();
        QCOMPARE(isDone(), done);
        // Lets the writes from the tick, undo and redo finish before the fixture goes.
        QCoro::waitFor(f.library.pendingWrites());
    }
};

QTEST_MAIN(tst_MeetingPageTabs)
#include "tst_MeetingPageTabs.moc"
