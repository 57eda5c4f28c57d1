/*
 * Runs the notes editor model against a real document and store, with a clock the tests move by
 * hand. A write changes the draft at once and starts a two-second delay; when it runs out the
 * draft is saved, and the baseline then moves to the notes that later changes are measured
 * against. The store answers through the event loop, so tests advance the clock first and then
 * wait with QTRY checks. The model is declared after the meeting it uses, and so is destroyed
 * before it.
 */
#include "MyNotesFixture.h"

#include "ui/meetings/mynotes/MyNotesEditorModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Kind = MeetingUserNote::Kind;

namespace {

// Keeps the order of the lines, so comparing the result checks order as well as text. Blank lines
// of the draft are included.
QStringList texts(const MeetingUserNotesDraft &draft)
{
    QStringList out;
    for (const auto &line : draft.lines())
        out << line.text;
    return out;
}

QStringList texts(const std::vector<MeetingUserNote> &notes)
{
    QStringList out;
    for (const auto &note : notes)
        out << note.text;
    return out;
}

// The location is an index into the whole text handed to write(), before that text is split into
// lines.
MeetingMentionSpan speakerMention(qint64 location, const QString &label, const QString &speaker)
{
    MeetingMentionSpan span;
    span.location = location;
    span.label = label;
    span.target.speaker = speaker;
    span.isExplicit = true;
    return span;
}

// Needs a draft with at least one line, which the model provides even for a meeting without notes.
// Take the id once and keep it when later writes must reach the same line.
QUuid firstLine(const MyNotesEditorModel &model)
{
    return model.draft()->lines().front().id;
}

} // namespace

class tst_MyNotesEditorModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyMeetingStartsWithOneLineAndSavesNothingBlank()
    {
        NotesMeeting m;
        MyNotesEditorModel model(*m.document, m.f.clock);
        QVERIFY(model.draft());
        // The draft offers a line to type in while the baseline stays empty, so the blank line
        // does not count as a note.
        QCOMPARE(model.draft()->lines().size(), size_t(1));
        QVERIFY(model.baseline().empty());
        model.write(firstLine(model), QStringLiteral("   "), {});
        m.f.clock.advance(3s);
        // Nothing signals that a save did not happen, so the event loop gets a short real wait in
        // which a wrong save could reach the disk.
        QTest::qWait(50);
        QVERIFY(!m.hasStoredFile());
    }

    void savesTwoSecondsAfterTheLastChange()
    {
        NotesMeeting m;
        MyNotesEditorModel model(*m.document, m.f.clock);
        const QUuid line = firstLine(model);
        model.write(line, QStringLiteral("- Bud"), {});
        // The typed "- " is taken as the bullet marker and removed from the text. As the meeting
        // is over, the line is stamped with its full length, 600 s, and marked as added after it.
        const auto &written = model.draft()->lines().front();
        QCOMPARE(written.kind, Kind::Bullet);
        QCOMPARE(written.text, QStringLiteral("Bud"));
        QCOMPARE(written.at, std::optional<double>(600));
        QCOMPARE(written.addedAfter, std::optional<bool>(true));

        m.f.clock.advance(1500ms);
        // The first write was due at 2.0 s. This one comes at 1.5 s and moves the save to 3.5 s,
        // so there is no file yet at 3.0 s and the last 500 ms bring it.
        model.write(line, QStringLiteral("Budget"), {});
        m.f.clock.advance(1500ms);
        QTest::qWait(20);
        QVERIFY2(!m.hasStoredFile(), "typing postpones the save");
        m.f.clock.advance(500ms);
        QTRY_COMPARE(texts(m.stored()), QStringList{QStringLiteral("Budget")});
        // Compares whole notes, not only texts: ids, times and kinds in the baseline must equal
        // what was stored.
        QTRY_COMPARE(model.baseline(), m.stored());
        QVERIFY(!model.isChanged());
        QVERIFY(m.document->edits().userNotesEditedAt.has_value());
    }

    void leavingSavesAtOnce()
    {
        NotesMeeting m;
        {
            // The inner scope destroys the model with its delay still running. The clock is not
            // moved, so the save can only come from the destruction, and it has to finish without
            // the model.
            MyNotesEditorModel model(*m.document, m.f.clock);
            model.write(firstLine(model), QStringLiteral("Call the venue"), {});
        }
        QTRY_COMPARE(texts(m.stored()), QStringList{QStringLiteral("Call the venue")});
    }

    void emptyingEveryLineStoresNoNotes()
    {
        NotesMeeting m({userNote(QStringLiteral("Agenda"), 30)});
        MyNotesEditorModel model(*m.document, m.f.clock);
        // The emptied line stays in the draft but is left out of the save, so the stored list ends
        // up empty rather than holding a blank note.
        model.write(firstLine(model), QString(), {});
        m.f.clock.advance(2s);
        QTRY_VERIFY(m.document->userNotes().empty());
        QVERIFY(m.stored().empty());
    }

    // Unsaved work wins over a change from elsewhere; the save merges both and, since nothing was
    // typed meanwhile, the draft takes the merged notes.
    void outsideChangeIsMergedOnSave()
    {
        // The same note, with the same id, goes into both versions, which lets the merge see one
        // edited note and one new note instead of three.
        const MeetingUserNote agenda = userNote(QStringLiteral("Agenda"), 30);
        NotesMeeting m({agenda});
        MyNotesEditorModel model(*m.document, m.f.clock);
        model.write(firstLine(model), QStringLiteral("Agenda for May"), {});

        m.writeElsewhere({agenda, userNote(QStringLiteral("From the notepad"), 90)});
        QCoro::waitFor(m.document->reloadUserNotes());
        // The document already shows both notes while the draft still has one line: a draft with
        // unsaved changes is not rebuilt on reload.
        QCOMPARE(m.document->userNotes().size(), size_t(2));
        QCOMPARE(texts(*model.draft()), QStringList{QStringLiteral("Agenda for May")});

        QSignalSpy rebuilt(&model, &MyNotesEditorModel::draftChanged);
        m.f.clock.advance(2s);
        QTRY_COMPARE(texts(m.stored()), (QStringList{QStringLiteral("Agenda for May"), QStringLiteral("From the notepad")}));
        QTRY_COMPARE(texts(*model.draft()), (QStringList{QStringLiteral("Agenda for May"), QStringLiteral("From the notepad")}));
        QCOMPARE(model.baseline(), m.stored());
        QVERIFY(!model.isChanged());
    }

    // A merge that answers after more typing never drops the typing: it is sent again against
    // what the first save sent, and the store merges once more.
    void typingDuringAMergingSaveIsKept()
    {
        const MeetingUserNote agenda = userNote(QStringLiteral("Agenda"), 30);
        NotesMeeting m({agenda});
        MyNotesEditorModel model(*m.document, m.f.clock);
        const QUuid line = firstLine(model);
        model.write(line, QStringLiteral("Agenda 1"), {});
        m.writeElsewhere({agenda, userNote(QStringLiteral("Elsewhere"), 90)});

        m.f.clock.advance(2s); // the save starts and waits for the store
        // No event loop runs between the clock step and this write, so the save has already taken
        // "Agenda 1" and its answer cannot arrive first.
        model.write(line, QStringLiteral("Agenda 12"), {});
        QTRY_COMPARE(texts(m.stored()), (QStringList{QStringLiteral("Agenda 1"), QStringLiteral("Elsewhere")}));
        // The baseline takes what was sent, without "Elsewhere". If it took the merged list, the
        // draft, which lacks that note, would look as if the user had deleted it, and the next
        // save would remove it.
        QTRY_COMPARE(texts(model.baseline()), QStringList{QStringLiteral("Agenda 1")});
        QCOMPARE(texts(*model.draft()), QStringList{QStringLiteral("Agenda 12")});

        m.f.clock.advance(2s);
        // Base "Agenda 1", draft "Agenda 12", file "Agenda 1" and "Elsewhere": the edit is applied
        // and the foreign note stays. With no typing during this save, the draft takes the merged
        // list.
        QTRY_COMPARE(texts(m.stored()), (QStringList{QStringLiteral("Agenda 12"), QStringLiteral("Elsewhere")}));
        QTRY_COMPARE(texts(*model.draft()), (QStringList{QStringLiteral("Agenda 12"), QStringLiteral("Elsewhere")}));
    }

    // Typing that takes the notes back to what they were before a save, while that save runs,
    // is kept: the save's own result does not come back over it, and it is saved next.
    void typingBackDuringASaveIsKept()
    {
        const MeetingUserNote agenda = userNote(QStringLiteral("Agenda"), 30);
        NotesMeeting m({agenda});
        MyNotesEditorModel model(*m.document, m.f.clock);
        const QUuid line = firstLine(model);
        model.write(line, QStringLiteral("Agenda 1"), {});
        m.f.clock.advance(2s); // the save starts and waits for the store
        // This equals the baseline from before the save, so a check against that old baseline
        // alone would see nothing to keep.
        model.write(line, QStringLiteral("Agenda"), {});
        QTRY_COMPARE(texts(m.stored()), QStringList{QStringLiteral("Agenda 1")});
        QTRY_COMPARE(texts(model.baseline()), QStringList{QStringLiteral("Agenda 1")});
        QCOMPARE(texts(*model.draft()), QStringList{QStringLiteral("Agenda")});
        // Once the baseline is "Agenda 1", the draft "Agenda" counts as a change again, and that
        // is what the next save writes.
        QVERIFY(model.isChanged());

        m.f.clock.advance(2s);
        QTRY_COMPARE(texts(m.stored()), QStringList{QStringLiteral("Agenda")});
        QTRY_COMPARE(texts(model.baseline()), QStringList{QStringLiteral("Agenda")});
        QCOMPARE(texts(*model.draft()), QStringList{QStringLiteral("Agenda")});
    }

    void failedSaveKeepsTheTextForTheNextSave()
    {
        NotesMeeting m;
        // Marked before the reload and before the model exists, so the save is the first thing to
        // fail.
        m.f.call([&m](MeetingStore &s) { s.markReadOnly(m.id); });
        QCoro::waitFor(m.document->load());
        MyNotesEditorModel model(*m.document, m.f.clock);
        model.write(firstLine(model), QStringLiteral("Kept"), {});
        m.f.clock.advance(2s);
        QTRY_VERIFY(m.document->saveFailed());
        QCOMPARE(texts(*model.draft()), QStringList{QStringLiteral("Kept")});
        // A failed save leaves the baseline where it was. The text therefore still counts as
        // changed and remains to be saved.
        QVERIFY(model.baseline().empty());
        QVERIFY(model.isChanged());
        QVERIFY(!m.hasStoredFile());
    }

    void longerMeetingMovesLinesStampedWithTheOldLength()
    {
        // Both notes stand at 600 s, and only this flag tells them apart: one was written at the
        // last second, the other after the end. When the length grows to 720 s, just the flagged
        // one moves with it.
        MeetingUserNote after = userNote(QStringLiteral("Written after"), 600);
        after.addedAfter = true;
        MeetingUserNote during = userNote(QStringLiteral("During"), 600);
        NotesMeeting m({during, after});
        MyNotesEditorModel model(*m.document, m.f.clock);
        m.setDuration(720);
        const auto &lines = model.draft()->lines();
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].at, std::optional<double>(600));
        QCOMPARE(lines[1].at, std::optional<double>(720));
        QCOMPARE(model.draft()->duration(), 720.0);
        QVERIFY2(!model.hasPendingSave(), "a longer recording alone schedules no save");
    }

    void pastedLinesBecomeLinesAndTakeTheirMentions()
    {
        NotesMeeting m;
        MyNotesEditorModel model(*m.document, m.f.clock);
        const QUuid line = firstLine(model);
        // The line holding one space is dropped. "Call Bo" starts at index 12 of the whole text,
        // so the mention at 17 becomes 17 - 12 = 5 in its own line, while the one at 4 keeps its
        // place.
        const QString text = QStringLiteral("Ask Maria\n \nCall Bo");
        model.write(line, text, {speakerMention(4, QStringLiteral("Maria"), QStringLiteral("S1")),
                                 speakerMention(17, QStringLiteral("Bo"), QStringLiteral("S0"))});
        const auto &lines = model.draft()->lines();
        QCOMPARE(texts(*model.draft()), (QStringList{QStringLiteral("Ask Maria"), QStringLiteral("Call Bo")}));
        // The focus goes to the last pasted line, where typing would go on.
        QCOMPARE(model.focused(), std::optional<QUuid>(lines[1].id));
        QCOMPARE(lines[0].mentions.size(), size_t(1));
        QCOMPARE(lines[0].mentions[0].location, qint64(4));
        QCOMPARE(lines[1].mentions.size(), size_t(1));
        QCOMPARE(lines[1].mentions[0].location, qint64(5));
        QCOMPARE(lines[1].mentions[0].label, QStringLiteral("Bo"));
    }

    // The commands that move the focus: what they answer and where the focus goes.
    void focusCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("focusedAfter"); // -1: unchanged (the line focused before)
        QTest::addColumn<int>("lineCount");
        QTest::newRow("up in the first line") << "up" << 0 << false << -1 << 3;
        QTest::newRow("down in the last line") << "down" << 2 << false << -1 << 3;
        QTest::newRow("down in the middle") << "down" << 1 << true << 2 << 3;
        QTest::newRow("backspace in a filled line") << "removeEmpty" << 0 << false << -1 << 3;
        // The setup has already turned this line from a to-do into plain text, so this call
        // removes it, and the focus goes to the line above.
        QTest::newRow("backspace in the empty line") << "removeEmpty" << 2 << true << 1 << 2;
        // The new line goes in directly below the submitted one, at index 2, and pushes the empty
        // line to index 3.
        QTest::newRow("return after a to-do") << "submit" << 1 << true << 2 << 4;
    }
    void focusCommands()
    {
        QFETCH(QString, command);
        QFETCH(int, from);
        QFETCH(bool, answer);
        QFETCH(int, focusedAfter);
        QFETCH(int, lineCount);
        NotesMeeting m({userNote(QStringLiteral("One"), 10), userNote(QStringLiteral("Two"), 20, Kind::Todo, false)});
        MyNotesEditorModel model(*m.document, m.f.clock);
        model.submit(model.draft()->lines()[1].id); // a third, empty to-do line
        // On an empty to-do the first call only takes away the kind; the line itself stays, so the
        // count is still three.
        model.removeEmpty(model.draft()->lines()[2].id); // ... made a text line
        QCOMPARE(model.draft()->lines()[2].kind, Kind::Text);
        // Held as an id because commands insert and remove lines, after which the same index may
        // mean another line.
        const QUuid id = model.draft()->lines()[size_t(from)].id;
        model.focus(id, true);
        bool answered = false;
        if (command == QLatin1String("up"))
            answered = model.move(id, -1);
        else if (command == QLatin1String("down"))
            answered = model.move(id, 1);
        else if (command == QLatin1String("removeEmpty"))
            answered = model.removeEmpty(id);
        else
            model.submit(id), answered = true;
        QCOMPARE(answered, answer);
        QCOMPARE(int(model.draft()->lines().size()), lineCount);
        // The index is read after the command, so it refers to the new order of the lines.
        const QUuid expected = focusedAfter < 0 ? id : model.draft()->lines()[size_t(focusedAfter)].id;
        QCOMPARE(model.focused(), std::optional<QUuid>(expected));
        if (command == QLatin1String("submit"))
            QCOMPARE(model.draft()->lines()[2].kind, Kind::Todo);
    }

    void toggleIsSavedWithTheNextDelayedSave()
    {
        NotesMeeting m({userNote(QStringLiteral("Send the deck"), 10, Kind::Todo, false)});
        MyNotesEditorModel model(*m.document, m.f.clock);
        model.toggle(firstLine(model));
        QVERIFY(model.hasPendingSave());
        m.f.clock.advance(2s);
        QTRY_COMPARE(m.stored().size(), size_t(1));
        // The file holds one note from the start, so the count above passes at once; waiting for
        // the done flag is what waits for the save.
        QTRY_COMPARE(m.stored().front().done, std::optional<bool>(true));
    }

    void lostFocusClearsOnlyItsOwnLine()
    {
        NotesMeeting m({userNote(QStringLiteral("One"), 10), userNote(QStringLiteral("Two"), 20)});
        MyNotesEditorModel model(*m.document, m.f.clock);
        const QUuid one = model.draft()->lines()[0].id, two = model.draft()->lines()[1].id;
        model.focus(one, true);
        // A report of lost focus for a line that is not focused is ignored. Otherwise a late
        // report from one line would clear the focus another has just gained.
        model.focus(two, false);
        QCOMPARE(model.focused(), std::optional<QUuid>(one));
        model.focus(one, false);
        QCOMPARE(model.focused(), std::nullopt);
    }

    void offerFollowsTheFirstSavedChange()
    {
        NotesMeeting m({}, aiNotes(QStringLiteral("g1"), {}));
        MyNotesEditorModel model(*m.document, m.f.clock);
        // AI notes alone bring no offer; it needs a change to the user's notes that has been
        // saved.
        QVERIFY(!model.offersRewrite(true));
        QSignalSpy offer(&model, &MyNotesEditorModel::offerChanged);
        model.write(firstLine(model), QStringLiteral("Budget"), {});
        m.f.clock.advance(2s);
        QTRY_VERIFY(model.offersRewrite(true));
        // The same state with false as the argument gives no offer, so the saved change is not
        // enough by itself.
        QVERIFY(!model.offersRewrite(false));
        QVERIFY(offer.count() > 0);
    }
};

// Runs with a core application and no GUI, which still gives the event loop that the waits and the
// store's answers need.
QTEST_GUILESS_MAIN(tst_MyNotesEditorModel)
#include "tst_MyNotesEditorModel.moc"
