/*
 * Exercises MeetingRowModel by filling a MeetingRowServices with lambdas and fakes, building a row
 * from one index entry, and checking what the row reports or does. Plain state such as titles,
 * menus, status and task counts is read straight off the row, while copy, export, retry, write and
 * delete run as coroutines. Those are either waited for with QCoro::waitFor or polled with the
 * QTRY macros, which keep the event loop turning. The lambdas often capture locals by reference,
 * so a test can change its data or count calls after the row exists, and those locals must outlive
 * the row's use of them.
 */
#include "../people/FakePasteboard.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/rows/MeetingRowModel.h"
#include "ui/meetings/rows/MeetingRowServices.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace qh;

// Holds a fake service call open. The coroutine waits on released(), so a test can look at the row
// while the call is still in flight and then let it finish with release().
class Gate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

namespace {

// Builds the entry most tests start from. The id is random on each call, so two entries don't
// share one, while the start is fixed at 9:30 UTC and the length at 1800 seconds, which the
// expected subtitles depend on.
MeetingStore::IndexEntry entry(MeetingPhase phase, MeetingNotesState notes)
{
    MeetingStore::IndexEntry e;
    e.id = QUuid::createUuid();
    e.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC);
    e.durationSeconds = 1800;
    e.title = QStringLiteral("Weekly sync");
    e.phase = phase;
    e.notes = notes;
    return e;
}

// Two parallel lists: enabled[i] belongs to ids[i]. Both must grow together.
struct Ids {
    QStringList ids;
    QList<bool> enabled;
};
// Flattens a menu into comparable lists. Items that aren't actions are kept as "-" with false, so
// positions still line up with the menu; that is why the expected enabled lists hold false at each
// "-".
Ids actionsOf(const QList<QHMenuItem> &items)
{
    Ids out;
    for (const auto &item : items) {
        if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row)) {
            out.ids << action->id;
            out.enabled << action->isEnabled;
        } else {
            out.ids << QStringLiteral("-");
            out.enabled << false;
        }
    }
    return out;
}
QStringList titles(const QList<MeetingRowAction> &actions)
{
    QStringList out;
    for (const auto &a : actions)
        out << a.title;
    return out;
}
// Runs the menu action with the given id. It takes its own copy of the list and doesn't look at
// isEnabled, so a disabled action would run too. An id that isn't in the menu does nothing, so the
// caller's later checks have to catch that.
void perform(QList<QHMenuItem> items, const QString &id)
{
    for (auto &item : items)
        if (auto *action = std::get_if<QHMenuItem::Action>(&item.row); action && action->id == id)
            action->perform();
}

} // namespace

class tst_MeetingRowModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the other tests. Fixing the default locale to US English makes the short time
    // format give "9:30 AM" on a machine with any regional settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void titleAndSubtitle_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<QString>>("app");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("untitled") << std::optional<QString>() << 1800.0 << std::optional<QString>("Zoom") << "Untitled meeting"
                                  << "9:30 AM • 30 min • Zoom";
        // 59 and 60 seconds sit on either side of the limit: below one minute the length and its
        // bullet are left out, from 60 seconds on it reads "1 min".
        QTest::newRow("59 seconds has no length") << std::optional<QString>("A") << 59.0 << std::optional<QString>("Zoom") << "A"
                                                  << "9:30 AM • Zoom";
        QTest::newRow("60 seconds has one") << std::optional<QString>("A") << 60.0 << std::optional<QString>() << "A"
                                            << "9:30 AM • 1 min";
        // 3900 seconds is 65 minutes, which has to be split into "1 hr, 5 min".
        QTest::newRow("empty app name") << std::optional<QString>("A") << 3900.0 << std::optional<QString>("") << "A"
                                        << "9:30 AM • 1 hr, 5 min";
    }
    void titleAndSubtitle()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(double, seconds);
        QFETCH(std::optional<QString>, app);
        MeetingRowServices services;
        // Formats in UTC to match the entry's UTC start; local time would move 9:30 with the time
        // zone of the machine.
        services.timeText = [](const QDateTime &d) { return QLocale().toString(d.toUTC().time(), QLocale::ShortFormat); };
        services.appName = [app](const MeetingStore::IndexEntry &) { return app; };
        auto e = entry(MeetingPhase::Ready, MeetingNotesState::Ready);
        e.title = title;
        e.durationSeconds = seconds;
        MeetingRowModel row(e, services, {});
        QTEST(row.title(), "shownTitle");
        // Locale data may put a narrow no-break space (U+202F) before AM. Turning it into a plain
        // space lets the expected strings be typed normally and match either form.
        QTEST(row.subtitle().replace(QChar(0x202F), QChar(' ')), "subtitle");
    }

    // A row names the call by its service wherever the app resolves to one, the app's own id
    // included; only an app that names no service keeps the name it was recorded with.
    void rowAppNameIsTheServicesName_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("recordedName");
        QTest::addColumn<std::optional<QString>>("providerID");
        QTest::addColumn<QString>("shown");
        QTest::newRow("known app id") << "us.zoom.Zoom" << "zoom" << std::optional<QString>() << "Zoom";
        // The bundle id and the recorded name both say Zoom here, yet the provider id "teams"
        // wins.
        QTest::newRow("provider decides") << "us.zoom.Zoom" << "Zoom" << std::optional<QString>("teams") << "Microsoft Teams";
        QTest::newRow("browser keeps its name") << "firefox" << "Firefox" << std::optional<QString>() << "Firefox";
        QTest::newRow("unknown app") << "org.example.Talk" << "Talk" << std::optional<QString>() << "Talk";
    }
    void rowAppNameIsTheServicesName()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, recordedName);
        QFETCH(std::optional<QString>, providerID);
        // Nothing is replaced in the services, because the appName they come with is what this
        // test calls.
        MeetingRowServices services;
        auto e = entry(MeetingPhase::Ready, MeetingNotesState::Ready);
        e.appBundleID = bundleID;
        e.appName = recordedName;
        e.providerID = providerID;
        // A missing name becomes an empty string, so it fails the comparison instead of reading an
        // empty optional.
        QTEST(services.appName(e).value_or(QString()), "shown");
    }

    void taskCount()
    {
        MeetingRowServices services;
        std::vector<library::TaskItem> items(3);
        for (auto &item : items)
            item.isArchived = true;
        // The lambda refers to the local vector, so the edits below reach the row. The test
        // therefore also relies on taskCount() asking the service again on each call.
        services.tasks = [&items](const QUuid &) { return items; };
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services, {});
        QVERIFY(!row.taskCount()); // archived tasks only
        // With all three tasks unarchived and done, the count is {3, 3}: done first, then total.
        for (auto &item : items) {
            item.isArchived = false;
            item.isDone = true;
        }
        QCOMPARE(row.taskCount(), (MeetingTaskCount{3, 3}));
        QVERIFY(row.taskCount()->allDone());
        QCOMPARE(MeetingRowModel::taskCountText(*row.taskCount()), QString("3 / 3"));
        // Item 1 is now open and item 2 archived. The archived one leaves both numbers even though
        // it is done, so items 0 and 1 remain, with one of them done: {1, 2}.
        items[1].isDone = false;
        items[2].isArchived = true;
        QCOMPARE(row.taskCount(), (MeetingTaskCount{1, 2}));
        QCOMPARE(MeetingRowModel::taskCountHelp(*row.taskCount()), QString("1 of 2 tasks done"));
    }

    void menusAndAccessibilityActions_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("coordinatorHoldsIt");
        QTest::addColumn<QList<bool>>("contextEnabled");
        QTest::addColumn<QStringList>("accessibility");
        // The order is open, folder, separator, copy, markdown, export, separator, delete. Only
        // the two separators are false for a ready meeting.
        const QList<bool> ready{true, true, false, true, true, true, false, true};
        QTest::newRow("ready") << int(MeetingPhase::Ready) << false << ready
                               << QStringList{"Add to Folder", "Copy Notes", "Delete"};
        // While processing, the three entries that need notes are switched off but delete stays
        // on. The accessibility list has no disabled state to show, so Copy Notes is missing from
        // it altogether.
        QTest::newRow("processing") << int(MeetingPhase::Processing) << false
                                    << QList<bool>{true, true, false, false, false, false, false, true}
                                    << QStringList{"Add to Folder", "Delete"};
        // The stored phase is still Ready, so the notes can be copied and exported; only delete is
        // blocked, because the coordinator holds the meeting.
        QTest::newRow("being recorded") << int(MeetingPhase::Ready) << true
                                        << QList<bool>{true, true, false, true, true, true, false, false}
                                        << QStringList{"Add to Folder", "Copy Notes"};
    }
    void menusAndAccessibilityActions()
    {
        QFETCH(int, phase);
        QFETCH(bool, coordinatorHoldsIt);
        QFETCH(QList<bool>, contextEnabled);
        QFETCH(QStringList, accessibility);
        MeetingRowServices services;
        auto e = entry(MeetingPhase(phase), MeetingNotesState::Ready);
        // Answers only for this entry's id. The optional holds false, so the row must go by
        // whether there is a value, not by the value itself, to pass the showsRecording() check
        // below.
        services.liveState = [&](const QUuid &id) { return coordinatorHoldsIt && id == e.id ? std::optional(false) : std::nullopt; };
        MeetingRowModel row(e, services, {});
        const Ids context = actionsOf(row.contextMenu());
        QCOMPARE(context.ids, (QStringList{"open", "folder", "-", "copy", "markdown", "export", "-", "delete"}));
        QCOMPARE(context.enabled, contextEnabled);
        const Ids menu = actionsOf(row.actionMenu());
        QCOMPARE(menu.ids, (QStringList{"copy", "markdown", "export", "-", "delete"}));
        // The action menu is the context menu without open, folder and the first separator, so
        // dropping the first three flags gives its expected states.
        QCOMPARE(menu.enabled, contextEnabled.mid(3));
        QCOMPARE(titles(row.accessibilityActions()), accessibility);
        QCOMPARE(row.showsRecording(), coordinatorHoldsIt);
    }

    // The same command has two timings: from the context menu the folders appear only after the
    // event loop has run, from the accessibility action they appear at once.
    void addToFolderFromTheContextMenuWaitsATurn()
    {
        MeetingRowServices services;
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services, {});
        perform(row.contextMenu(), "folder");
        // Must be checked before anything turns the event loop, since the next line's polling lets
        // the delayed change through.
        QVERIFY(!row.showsFolders());
        QTRY_VERIFY(row.showsFolders());
        // A fresh row is needed, as the first one already shows its folders and would pass without
        // the action doing anything.
        MeetingRowModel other(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services, {});
        for (const auto &action : other.accessibilityActions())
            if (action.title == "Add to Folder")
                action.perform();
        QVERIFY(other.showsFolders());
    }

    void openAndTasks()
    {
        MeetingRowServices services;
        // Records each tab passed to the open callback. Opening the row passes no tab, while
        // openTasks() names Tasks, and the order of the two calls is kept.
        QList<std::optional<MeetingPageTab>> opened;
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services,
                            [&](std::optional<MeetingPageTab> tab) { opened << tab; });
        perform(row.contextMenu(), "open");
        row.openTasks();
        QCOMPARE(opened, (QList<std::optional<MeetingPageTab>>{std::nullopt, MeetingPageTab::Tasks}));
    }

    void writeNotesRunsOnceAtATime()
    {
        MeetingRowServices services;
        // Together with the NotRequested state below, a true answer here and from notesWithAI
        // makes the row offer WriteNotes.
        services.canWriteNotes = [](const QUuid &) { return std::optional(true); };
        services.notesWithAI = [] { return true; };
        Gate gate;
        int started = 0;
        // The count goes up before the wait, so started shows a call as soon as it begins. The
        // captures live in the lambda object and not in the coroutine, so that object has to stay
        // alive while a call is suspended.
        services.writeNotes = [&](QUuid) -> QCoro::Task<void> {
            ++started;
            co_await qCoro(&gate, &Gate::released);
        };
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::NotRequested), services, {});
        QCOMPARE(row.status().kind, MeetingRowStatus::Kind::WriteNotes);
        row.writeNotes();
        // No event loop has run yet, so the busy flag has to be set within writeNotes() itself.
        // The offer disappears from the status and the accessibility actions at the same time.
        QVERIFY(row.isWritingNotes());
        QCOMPARE(row.status().kind, MeetingRowStatus::Kind::None);
        QVERIFY(!titles(row.accessibilityActions()).contains("Write notes"));
        // A second press while the gate is closed must be dropped, not queued; started stays at 1
        // here and only reaches 2 after the later, separate press.
        row.writeNotes();
        for (const auto &action : row.accessibilityActions())
            QVERIFY(action.title != "Write notes");
        QCOMPARE(started, 1);
        gate.release();
        QTRY_VERIFY(!row.isWritingNotes());
        // Once the first call has ended the row accepts another, which shows that the busy flag is
        // cleared and not left set.
        row.writeNotes();
        QCOMPARE(started, 2);
        // Lets the second call go too, so it isn't left waiting on a gate that is about to go out
        // of scope.
        gate.release();
    }

    // The enums travel through the table as int and are cast back in the test.
    void retryRunsOnceAtATimeAndGoesWhereTheFailureIs_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("notes");
        QTest::newRow("processing failed") << int(MeetingPhase::ProcessingFailed) << int(MeetingNotesState::NotRequested);
        QTest::newRow("notes failed") << int(MeetingPhase::Ready) << int(MeetingNotesState::Failed);
        QTest::newRow("no connection") << int(MeetingPhase::Ready) << int(MeetingNotesState::WaitingForConnection);
    }
    void retryRunsOnceAtATimeAndGoesWhereTheFailureIs()
    {
        QFETCH(int, phase);
        QFETCH(int, notes);
        MeetingRowServices services;
        Gate gate;
        QList<MeetingPhase> retried;
        // Keeps the phase the row hands over. The first data row must give ProcessingFailed and
        // the other two Ready, which is how the receiver can tell failed processing from failed
        // notes.
        services.retry = [&](QUuid, MeetingPhase p) -> QCoro::Task<void> {
            retried << p;
            co_await qCoro(&gate, &Gate::released);
        };
        MeetingRowModel row(entry(MeetingPhase(phase), MeetingNotesState(notes)), services, {});
        QVERIFY(row.status().offersRetry);
        row.retry();
        // While the retry is held at the gate the offer is withdrawn, and the second retry() below
        // adds nothing to the list.
        QVERIFY(!row.status().offersRetry);
        QVERIFY(!titles(row.accessibilityActions()).contains("Retry"));
        row.retry();
        QCOMPARE(retried, QList<MeetingPhase>{MeetingPhase(phase)});
        gate.release();
        // The entry still describes a failure after the call returns, so Retry has to come back
        // for another attempt.
        QTRY_VERIFY(row.status().offersRetry);
    }

    // Failed notes offer Retry on the row and among its actions whatever the service says of the
    // failure: a key refused while the AI can't be used, a window too small, a certificate not
    // trusted. The press goes on to the notes service.
    void everyFailureOffersRetry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("aiUnavailable");
        QTest::newRow("key refused, the AI unusable until it is set again")
            << "provider_unauthorized" << "Your server ai.example.org refused the key.";
        QTest::newRow("window too small") << "context_too_small" << "";
        QTest::newRow("certificate not trusted") << "untrusted_certificate" << "";
    }
    void everyFailureOffersRetry()
    {
        QFETCH(QString, code);
        QFETCH(QString, aiUnavailable);
        MeetingRowServices services;
        // The activity and the entry's notes state both say Failed; only the failure code and the
        // AI message change between data rows, and the expected result is the same for all of
        // them.
        services.activity = [](const QUuid &) { return std::optional(MeetingNotesService::Activity::Kind::Failed); };
        services.failureCode = [code](const QUuid &) { return code; };
        services.aiUnavailable = [aiUnavailable] { return aiUnavailable; };
        QList<MeetingPhase> retried;
        services.retry = [&](QUuid, MeetingPhase phase) -> QCoro::Task<void> {
            retried << phase;
            // Makes the lambda a coroutine that ends without waiting, so no gate is needed.
            co_return;
        };
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Failed), services, {});
        QCOMPARE(row.status().kind, MeetingRowStatus::Kind::Stalled);
        QVERIFY(row.status().offersRetry);
        QVERIFY(row.offersRetry());
        QVERIFY(titles(row.accessibilityActions()).contains("Retry"));
        row.retry();
        QTRY_COMPARE(retried, QList<MeetingPhase>{MeetingPhase::Ready});
    }

    void copyWithoutNotesToastsAndKeepsTheClipboard_data()
    {
        QTest::addColumn<bool>("markdown");
        QTest::newRow("rich text") << false;
        QTest::newRow("markdown") << true;
    }
    void copyWithoutNotesToastsAndKeepsTheClipboard()
    {
        QFETCH(bool, markdown);
        ManualClock clock;
        ToastCenter toasts(clock);
        MeetingRowServices services;
        services.toasts = &toasts;
        test::FakePasteboard clipboard;
        // Text put there beforehand shows that a failed copy neither replaces nor clears it.
        clipboard.text = QStringLiteral("kept");
        services.clipboard = &clipboard;
        services.notesText = [](QUuid) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services, {});
        // Calls the coroutine directly and runs the event loop until it ends, so the toast and the
        // clipboard can be checked without polling.
        QCoro::waitFor(markdown ? row.runCopyMarkdown() : row.runCopyNotes());
        QVERIFY(toasts.current());
        QCOMPARE(toasts.current()->message, QString("Couldn’t copy the meeting notes."));
        QCOMPARE(toasts.current()->kind, ToastCenter::Toast::Kind::error);
        QCOMPARE(clipboard.text, std::optional<QString>("kept"));
        QCOMPARE(clipboard.count, 0);
    }

    void copyPutsTheNotesOnTheClipboard_data()
    {
        QTest::addColumn<bool>("markdown");
        QTest::newRow("rich text") << false;
        QTest::newRow("markdown") << true;
    }
    void copyPutsTheNotesOnTheClipboard()
    {
        QFETCH(bool, markdown);
        ManualClock clock;
        ToastCenter toasts(clock);
        MeetingRowServices services;
        services.toasts = &toasts;
        test::FakePasteboard clipboard;
        services.clipboard = &clipboard;
        // Seeds the application's own clipboard so that the last check can tell whether the row
        // wrote to it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        services.notesText = [](QUuid) -> QCoro::Task<std::optional<QString>> { co_return QString("# Notes\n\n- **one**\n"); };
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services, {});
        QCoro::waitFor(markdown ? row.runCopyMarkdown() : row.runCopyNotes());
        QVERIFY(!toasts.current()); // success is silent
        QCOMPARE(clipboard.text, std::optional<QString>("# Notes\n\n- **one**\n"));
        // Copy Notes carries a rich form too; Copy as Markdown the Markdown alone.
        const auto html = clipboard.data(0, QStringLiteral("text/html"));
        // The rich form is checked only for the word "one", which leaves the exact HTML free to
        // change.
        if (markdown)
            QCOMPARE(clipboard.types(0), QStringList{QStringLiteral("text/plain")});
        else
            QVERIFY(html && html->contains("one"));
        // Only the given clipboard: the toolkit's is never written behind its back.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void unsavedDraftsOpenTheSummaryInstead()
    {
        MeetingRowServices services;
        bool loaded = false;
        // Reports that the drafts could not be saved. Both copy and export must then stop and open
        // the Summary tab, before notesText is asked for anything.
        services.flushDrafts = [](QUuid) -> QCoro::Task<bool> { co_return false; };
        services.notesText = [&](QUuid) -> QCoro::Task<std::optional<QString>> {
            loaded = true;
            co_return QString("x");
        };
        QList<std::optional<MeetingPageTab>> opened;
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services,
                            [&](std::optional<MeetingPageTab> tab) { opened << tab; });
        QCoro::waitFor(row.runCopyNotes());
        QCoro::waitFor(row.runExport());
        // One Summary for each of the two commands, so neither of them skips the draft check.
        QCOMPARE(opened, (QList<std::optional<MeetingPageTab>>{MeetingPageTab::Summary, MeetingPageTab::Summary}));
        QVERIFY(!loaded);
    }

    void exportWithoutARecordShowsTheDialog()
    {
        QHDialogCenter dialogs;
        MeetingRowServices services;
        services.dialogs = &dialogs;
        bool asked = false;
        // Returns no path, as a cancelled file dialog would, but should not be reached: the record
        // is fetched first, and without one there is nothing to ask a place for.
        services.chooseSaveFile = [&](const QString &) -> std::optional<QString> {
            asked = true;
            return std::nullopt;
        };
        services.markdownExport = [](QUuid) -> QCoro::Task<std::optional<MeetingMarkdownFile>> { co_return std::nullopt; };
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services, {});
        QCoro::waitFor(row.runExport());
        QVERIFY(!asked);
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->title, QString("The meeting couldn’t be exported"));
        // The dialog carries a title alone, with no detail text.
        QVERIFY(!dialogs.current()->message);
    }

    void deleteGoesToTheLibraryWithoutConfirmation()
    {
        QHDialogCenter dialogs;
        MeetingRowServices services;
        services.dialogs = &dialogs;
        QList<QUuid> deleted;
        // Records the id so the test can see that the row deletes its own meeting, exactly once.
        services.deleteMeeting = [&](QUuid id) -> QCoro::Task<void> {
            deleted << id;
            co_return;
        };
        MeetingRowModel row(entry(MeetingPhase::Ready, MeetingNotesState::Ready), services, {});
        perform(row.actionMenu(), "delete");
        // The action starts a coroutine, so the result is polled for. The entry was built inline,
        // so its random id is read back from the row.
        QTRY_COMPARE(deleted, QList<QUuid>{row.entry().id});
        QVERIFY(!dialogs.current());
    }
};

// Supplies main() and the application object that the event loop and the clipboard need. The moc
// output is included after it because classes with Q_OBJECT are declared in this source file and
// not in a header.
QTEST_MAIN(tst_MeetingRowModel)
#include "tst_MeetingRowModel.moc"
