/*
 * Runs the transcript's edit actions against a real store and document, and judges them by what
 * ends up in edits.json. The Meeting fixture owns the whole chain and records the two things the
 * actions call back with: toasts and library refreshes. A test performs an edit, either waiting
 * for its coroutine or starting it and polling, then compares the file, the document, the toasts
 * and the refresh count. Several tests destroy the actions, or the document too, to show that
 * writes and undos do not depend on them.
 */
#include "../../../meetings/library/LibraryFixture.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/transcript/MeetingTranscriptTab.h"
#include "ui/meetings/transcript/TranscriptRows.h"
#include "ui/design/controls/QHButton.h"
#include "ui/meetings/transcript/SpeakerLabel.h"
#include "ui/meetings/transcript/TranscriptEditActions.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// One recorded toast. The undo function is kept and not run, so a test can call it when it likes,
// even after the page is gone.
struct Toast {
    QString message;
    QString actionName;
    std::function<void()> undo;
};

// A stored meeting of three voices, opened through the real document.
struct Meeting {
    // The order of these members matters, because they are destroyed from last to first: the
    // actions go before the document they refer to, and the document before the fixture whose
    // store it uses.
    LibraryFixture f;
    QUuid id;
    std::unique_ptr<MeetingDocument> document;
    std::vector<Toast> toasts;
    // Counts calls to the refresh callback. An edit and its undo each add one.
    int refreshes = 0;
    std::unique_ptr<TranscriptEditActions> actions;

    // Takes the edits already on disk before the document opens, so a test can begin from an
    // earlier merge or a voice already marked as the user.
    explicit Meeting(const Json &edits = {})
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.notes = MeetingNotesState::NotRequested;
        Json transcript = transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")},
                                          {QStringLiteral("S1"), QStringLiteral("Hi")},
                                          {QStringLiteral("S2"), QStringLiteral("Bye")}});
        // The third voice is given its speaker entry by hand, so that S2 has both a line and a
        // place among the speakers.
        transcript["speakers"].push_back(Json{{"id", "S2"}, {"isSelf", false}, {"tracks", Json::array({"system"})},
                                               {"talkSeconds", 9}, {"utteranceCount", 1}, {"selfConfidence", "none"}});
        id = f.addMeeting(record, transcript, {}, edits);
        document = std::make_unique<MeetingDocument>(id, *f.store, *f.people);
        // Loading is a coroutine, so it is waited for here; the tests read the transcript and the
        // names straight away.
        QCoro::waitFor(document->load());
        // Both callbacks capture this, so a Meeting has to stay where it was built for as long as
        // an edit or an undo may still report.
        actions = std::make_unique<TranscriptEditActions>(
            *document,
            [this](const QString &message, const QString &name, std::function<void()> undo) {
                toasts.push_back({message, name, std::move(undo)});
            },
            [this]() -> QCoro::Task<void> {
                ++refreshes;
                // The co_return is what makes this lambda a coroutine, as its Task return type
                // requires, though it has nothing to wait for.
                co_return;
            });
    }
    // Reads the file again on every call and not the document's memory, so it shows what was
    // really written and can be polled. A file that cannot be opened counts as no edits, which
    // gives the default value.
    MeetingEdits stored()
    {
        QFile file(f.path(id, QStringLiteral("edits.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return MeetingEdits::fromJson(Json::parse(file.readAll().toStdString())).value();
    }
    void makeReadOnly()
    {
        // Goes through the store and not the document, so the document was opened as writable and
        // learns of the change only when its write fails.
        f.call([this](MeetingStore &s) { s.markReadOnly(id); });
    }
    void waitForUndo(std::function<void()> undo)
    {
        // The spy has to exist before the undo starts or it could miss the signal. It watches the
        // actions object, so this helper works only while that object is alive;
        // undoAfterThePageWent() polls the file instead.
        QSignalSpy finished(actions.get(), &TranscriptEditActions::finished);
        undo();
        // wait() sees only signals that arrive after it is called, so the count covers an undo
        // that had already finished.
        QVERIFY(finished.wait(5000) || finished.count() > 0);
    }
};

} // namespace

class tst_TranscriptEditActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // "  Ana " must be stored as "Ana", both in the file and in the document's names. A rename
    // refreshes the library but offers no toast.
    void renameTrimsAndStores()
    {
        Meeting m;
        QCoro::waitFor(m.actions->rename(QStringLiteral("S1"), QStringLiteral("  Ana ")));
        QCOMPARE(m.stored().speakerNames.value(QStringLiteral("S1")), QStringLiteral("Ana"));
        QCOMPARE(m.document->speakerNames()->name(QStringLiteral("S1")), QStringLiteral("Ana"));
        QCOMPARE(m.refreshes, 1);
        QVERIFY(m.toasts.empty());
    }

    void mergeStoresThenOffersUndo()
    {
        Meeting m;
        QVERIFY(QCoro::waitFor(m.actions->merge(QStringLiteral("S2"), QStringLiteral("S1"))));
        QCOMPARE(m.stored().merges.value(QStringLiteral("S2")), QStringLiteral("S1"));
        QCOMPARE(m.toasts.size(), size_t(1));
        QCOMPARE(m.toasts[0].message, QStringLiteral("Voices merged."));
        // The undo is checked in the file and in the document, since the two could drift apart.
        // The second refresh shows that the library follows an undo as well.
        m.waitForUndo(m.toasts[0].undo);
        QVERIFY(!m.stored().merges.contains(QStringLiteral("S2")));
        QVERIFY(!m.document->edits().merges.contains(QStringLiteral("S2")));
        QCOMPARE(m.refreshes, 2);
    }

    // S1 already points to S0, so merging S2 into S1 is stored as S2 to S0, the end of the chain.
    // The undo must remove that one entry and leave the older S1 to S0 untouched.
    void mergeThroughAChainUndoesOnlyItsOwnEntry()
    {
        MeetingEdits edits;
        edits.merges.insert(QStringLiteral("S1"), QStringLiteral("S0"));
        Meeting m(edits.toJson());
        QVERIFY(QCoro::waitFor(m.actions->merge(QStringLiteral("S2"), QStringLiteral("S1"))));
        QCOMPARE(m.stored().merges.value(QStringLiteral("S2")), QStringLiteral("S0"));
        m.waitForUndo(m.toasts.at(0).undo);
        QCOMPARE(m.stored().merges, (QMap<QString, QString>{{QStringLiteral("S1"), QStringLiteral("S0")}}));
    }

    // The result tells whether an edit was made. Here it is false, and neither a toast nor a
    // refresh may follow.
    void mergeIntoItselfDoesNothing()
    {
        Meeting m;
        QVERIFY(!QCoro::waitFor(m.actions->merge(QStringLiteral("S1"), QStringLiteral("S1"))));
        QVERIFY(m.toasts.empty());
        QCOMPARE(m.refreshes, 0);
    }

    // Starts with S0 as the user, so the undo has to put S0 back. Simply clearing the mark would
    // fail the last comparison.
    void markAsUserUndoGivesThePreviousVoiceBack()
    {
        MeetingEdits edits;
        edits.selfSpeaker = QStringLiteral("S0");
        Meeting m(edits.toJson());
        QVERIFY(QCoro::waitFor(m.actions->markAsUser(QStringLiteral("S1"))));
        QCOMPARE(m.stored().selfSpeaker, std::optional(QStringLiteral("S1")));
        QCOMPARE(m.toasts.at(0).message, QStringLiteral("Marked as you."));
        m.waitForUndo(m.toasts.at(0).undo);
        QCOMPARE(m.stored().selfSpeaker, std::optional(QStringLiteral("S0")));
    }

    // A write that fails (the meeting turned read-only under the page) says nothing of success.
    void noSuccessToastWhenTheWriteFails_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("merge") << "merge";
        QTest::newRow("mark as you") << "me";
    }
    void noSuccessToastWhenTheWriteFails()
    {
        QFETCH(QString, action);
        Meeting m;
        m.makeReadOnly();
        const bool reported = action == QLatin1String("merge")
                                  ? QCoro::waitFor(m.actions->merge(QStringLiteral("S2"), QStringLiteral("S1")))
                                  : QCoro::waitFor(m.actions->markAsUser(QStringLiteral("S2")));
        QVERIFY(!reported);
        QVERIFY(m.toasts.empty());
        QVERIFY(m.document->saveFailed());
        // Nothing was stored before, so the file still has to read as the default edits after the
        // failed write.
        QCOMPARE(m.stored(), MeetingEdits());
        // The library is still asked to follow, as after any edit.
        QCOMPARE(m.refreshes, 1);
    }

    // The user may leave the page while an edit is still being written: the edit lands and the
    // library still follows it (the home list's names and task owners).
    void anEditOutlivesThePage_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("rename") << "rename";
        QTest::newRow("merge") << "merge";
        QTest::newRow("mark as you") << "me";
        QTest::newRow("remove a line") << "remove";
    }
    void anEditOutlivesThePage()
    {
        QFETCH(QString, action);
        Meeting m;
        // The second line, spoken by S1. Its id is what the removal is stored under.
        const QString line = m.document->transcript()->utterances.at(1).id;
        if (action == QLatin1String("rename"))
            m.actions->startRename(QStringLiteral("S1"), QStringLiteral("Ana"));
        else if (action == QLatin1String("merge"))
            m.actions->startMerge(QStringLiteral("S2"), QStringLiteral("S1"));
        else if (action == QLatin1String("me"))
            m.actions->startMarkAsUser(QStringLiteral("S2"));
        else
            m.actions->startSetLineRemoved(line, true);
        // The start calls return without being waited for, so the actions are destroyed while the
        // edit may still be on its way.
        m.actions.reset();
        // The refresh follows the write, so once the count reaches 1 the file can be read a single
        // time without polling.
        QTRY_COMPARE(m.refreshes, 1);
        const MeetingEdits stored = m.stored();
        // One condition serves all four rows. The meeting starts with no edits, so only the row's
        // own action can make its part true.
        QVERIFY(stored.speakerNames.value(QStringLiteral("S1")) == QLatin1String("Ana")
                || stored.merges.contains(QStringLiteral("S2")) || stored.selfSpeaker == QStringLiteral("S2")
                || stored.removedUtterances.contains(line));
        // A merge or a mark normally offers an undo, but with the page gone there must be no
        // toast.
        QVERIFY(m.toasts.empty());
    }

    // The toast's Undo outlives the page: leaving it (and its document) within the toast's
    // seconds still takes the merge or the mark back.
    void undoAfterThePageWent_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("merge") << "merge";
        QTest::newRow("mark as you") << "me";
    }
    void undoAfterThePageWent()
    {
        QFETCH(QString, action);
        MeetingEdits edits;
        // An earlier mark gives the undo of "mark as you" something to restore. The merge row
        // carries it along without using it.
        edits.selfSpeaker = QStringLiteral("S0");
        Meeting m(edits.toJson());
        const bool merge = action == QLatin1String("merge");
        QVERIFY(merge ? QCoro::waitFor(m.actions->merge(QStringLiteral("S2"), QStringLiteral("S1")))
                      : QCoro::waitFor(m.actions->markAsUser(QStringLiteral("S2"))));
        // Copied out first, then both objects are destroyed, so whatever the undo needs must be
        // held by the function itself.
        const std::function<void()> undo = m.toasts.at(0).undo;
        m.actions.reset();
        m.document.reset();
        undo();
        if (merge)
            QTRY_VERIFY(!m.stored().merges.contains(QStringLiteral("S2")));
        else
            QTRY_COMPARE(m.stored().selfSpeaker, std::optional(QStringLiteral("S0")));
        // One refresh for the edit and one for the undo. The second arrives after the actions
        // object is gone, so the callback has to outlive it.
        QTRY_COMPARE(m.refreshes, 2);
    }

    // Contacts are linked by the label itself, so it offers them only where a write can land.
    void contactItemOnlyForAWritableMeeting()
    {
        // Lists the ids in menu order. The checks read value(0), which gives an empty string for
        // an empty menu instead of failing hard.
        auto itemIDs = [](SpeakerLabel &label) {
            QStringList ids;
            for (const QHMenuItem &item : label.menuItems())
                ids << item.id();
            return ids;
        };
        Meeting m;
        SpeakerLabel::Inputs in;
        in.speaker = QStringLiteral("S1");
        in.names = m.document->speakerNames();
        in.edits = m.document->edits();
        SpeakerLabel label(in, m.document.get());
        QCOMPARE(itemIDs(label).value(0), QStringLiteral("contact"));
        // With no document there is nowhere to write a link, so the contact item is missing and
        // "rename" moves up to first place.
        SpeakerLabel detached(in, nullptr);
        QCOMPARE(itemIDs(detached).value(0), QStringLiteral("rename"));

        MeetingEdits newer;
        newer.version = 3; // a newer format than this build writes: the meeting opens read-only
        Meeting readOnly(newer.toJson());
        QVERIFY(readOnly.document->isReadOnly());
        // Uses the first meeting's names and edits again, so the read-only document is the only
        // thing that differs from the first label.
        SpeakerLabel locked(in, readOnly.document.get());
        QCOMPARE(itemIDs(locked).value(0), QStringLiteral("rename"));
    }

    // The tab wired to the real document: a removal goes to "edits.json" and comes back as a
    // removed row, whose Restore brings the line back.
    void tabFollowsTheDocument()
    {
        Meeting m;
        ScreenPasteboard clipboard;
        MeetingTranscriptTab tab({}, nullptr, {}, clipboard);
        tab.resize(800, 600);
        tab.show();
        tab.follow(*m.document, *m.actions);
        QCOMPARE(tab.lineCount(), 3);
        const QString line = m.document->transcript()->utterances.at(1).id;
        QSignalSpy finished(m.actions.get(), &TranscriptEditActions::finished);
        // Sends the tab's signal directly, in place of a choice in the line's menu, and so tests
        // the wiring made by follow().
        Q_EMIT tab.removeLineRequested(line, true);
        QVERIFY(finished.wait(5000) || finished.count() > 0);
        QVERIFY(m.stored().removedUtterances.contains(line));
        // The cast gives null unless the row now shows a removed line, so the check below also
        // proves that the tab has rebuilt the row.
        auto *removed = qobject_cast<RemovedLineRow *>(tab.row(line)->content());
        QVERIFY(removed);
        // From here on the pointer is not used again, because restoring replaces the row's content
        // with a bubble.
        removed->restoreButton()->click();
        QTRY_VERIFY(!m.stored().removedUtterances.contains(line));
        QTRY_VERIFY(tab.row(line)->bubble());
    }

    // Three kinds of edit on the same line are kept side by side, so none may overwrite another.
    // Taking them back removes the entry: false drops the line from the removed set, and nullopt
    // drops its assigned speaker.
    void lineEditsReachTheFile()
    {
        Meeting m;
        const QString line = m.document->transcript()->utterances.at(1).id;
        QCoro::waitFor(m.actions->editLine(line, QStringLiteral("Hi there")));
        QCoro::waitFor(m.actions->assignLine(line, QStringLiteral("S2")));
        QCoro::waitFor(m.actions->setLineRemoved(line, true));
        const MeetingEdits stored = m.stored();
        QCOMPARE(stored.utteranceText.value(line), QStringLiteral("Hi there"));
        QCOMPARE(stored.utteranceSpeakers.value(line), QStringLiteral("S2"));
        QVERIFY(stored.removedUtterances.contains(line));
        QCoro::waitFor(m.actions->setLineRemoved(line, false));
        QCoro::waitFor(m.actions->assignLine(line, std::nullopt));
        QVERIFY(!m.stored().removedUtterances.contains(line));
        QVERIFY(!m.stored().utteranceSpeakers.contains(line));
    }
};

// Defines a main() of its own, so these tests build as a separate program from the bubble's tests.
QTEST_MAIN(tst_TranscriptEditActions)
#include "tst_TranscriptEditActions.moc"
