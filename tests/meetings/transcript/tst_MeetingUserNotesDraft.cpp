/*
 * Checks how a draft turns meeting notes into editable lines and back into notes. A test builds a
 * draft from a note list and a duration, changes lines by their id, and reads the live state from
 * lines() or the trimmed, blank-free result from noteRecords(). Ids outlive edits, so a test may
 * hold one across several calls; indices into lines() shift when lines are added or removed. The
 * last test leaves editing aside and checks the three-way merge of a base list, the caller's list
 * and the list on disk.
 */
#include "meetings/transcript/MeetingUserNotesDraft.h"
#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using Kind = MeetingUserNote::Kind;
using Draft = MeetingUserNotesDraft;

namespace {

// The random id makes two notes with equal text distinct, which merging depends on. The done state
// is left unset, even for a to-do.
MeetingUserNote note(const QString &text, double at, Kind kind = Kind::Text)
{
    MeetingUserNote n;
    n.id = QUuid::createUuid();
    n.text = text;
    n.at = at;
    n.kind = kind;
    return n;
}

// Relies on a draft having at least one line, which building() checks for an empty note list;
// front() on an empty list would be undefined.
QUuid firstID(const Draft &d)
{
    return d.lines().front().id;
}

} // namespace

class tst_MeetingUserNotesDraft : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void building()
    {
        // With no notes the draft still offers one plain, untimed line to type into, and the
        // negative duration is raised to 0.
        const Draft empty({}, -3);
        QCOMPARE(empty.lines().size(), size_t(1));
        QCOMPARE(empty.lines()[0].kind, Kind::Text);
        QVERIFY(!empty.lines()[0].at);
        QCOMPARE(empty.duration(), 0.0);
        QVERIFY(empty.noteRecords().empty());
        QVERIFY(Draft({note(QStringLiteral("  "), 3), note(QStringLiteral("\n"), 1)}, 10).noteRecords().empty());

        MeetingUserNote todo = note(QStringLiteral("Send"), 5, Kind::Todo);
        // The notes arrive timed 9, 5, 1 and come out ordered 1, 5, 9, so index 0 is "Intro", 1
        // the to-do and 2 the trimmed "later".
        const Draft d({note(QStringLiteral(" later "), 9), todo, note(QStringLiteral("Intro"), 1)}, 60);
        QCOMPARE(d.lines()[0].text, QStringLiteral("Intro"));
        // The to-do came in without a done state; the draft fills in false, while the plain line
        // stays unset.
        QCOMPARE(d.lines()[1].done, std::optional<bool>(false));
        QVERIFY(!d.lines()[0].done);
        const auto records = d.noteRecords();
        QCOMPARE(records[2].text, QStringLiteral("later"));
        QCOMPARE(records[1].done, std::optional<bool>(false));

        // Mentions move with the trimmed text.
        MeetingUserNote mention = note(QStringLiteral("  Ann called "), 1);
        // Two leading spaces are trimmed off, so a mention at 2 has to end up at 2 - 2 = 0 to stay
        // on "Ann".
        mention.mentions = {{2, QStringLiteral("Ann"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
        const auto trimmed = Draft({mention}, 0).noteRecords();
        QCOMPARE(trimmed[0].mentions.size(), size_t(1));
        QCOMPARE(trimmed[0].mentions[0].location, qint64(0));
    }

    void prefixes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("done"); // -1 none
        QTest::newRow("dash") << "- item" << int(Kind::Bullet) << "item" << -1;
        QTest::newRow("star") << "* item" << int(Kind::Bullet) << "item" << -1;
        QTest::newRow("bullet sign") << "\u2022 item" << int(Kind::Bullet) << "item" << -1;
        QTest::newRow("empty box") << "[] task" << int(Kind::Todo) << "task" << 0;
        QTest::newRow("box") << "[ ] task" << int(Kind::Todo) << "task" << 0;
        QTest::newRow("ticked") << "[x] task" << int(Kind::Todo) << "task" << 1;
        QTest::newRow("ticked upper") << "[X] task" << int(Kind::Todo) << "task" << 1;
        // The space after the marker is part of the prefix; without it the typed text is kept
        // whole as a plain line.
        QTest::newRow("no space after box") << "[x]task" << int(Kind::Text) << "[x]task" << -1;
        QTest::newRow("heading") << "# Title" << int(Kind::Heading) << "Title" << -1;
        QTest::newRow("hash word") << "#Title" << int(Kind::Text) << "#Title" << -1;
    }
    void prefixes()
    {
        QFETCH(QString, typed);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, done);
        Draft d({}, 0);
        d.setText(typed, firstID(d));
        QCOMPARE(int(d.lines()[0].kind), kind);
        QCOMPARE(d.lines()[0].text, text);
        // The int column cannot hold an optional, so -1 becomes nullopt. That keeps "no checkbox"
        // apart from "unticked", which is 0.
        QCOMPARE(d.lines()[0].done, done < 0 ? std::nullopt : std::optional<bool>(done == 1));
    }

    void prefixOnlyOnPlainLines()
    {
        Draft d({note(QStringLiteral("item"), 2)}, 0);
        d.setText(QStringLiteral("- item"), firstID(d));
        QCOMPARE(d.lines()[0].kind, Kind::Bullet);
        QCOMPARE(d.lines()[0].text, QStringLiteral("item"));
        // The line is a bullet by now, so the same input is taken literally and the dash stays in
        // the text.
        d.setText(QStringLiteral("- item"), firstID(d));
        QCOMPARE(d.lines()[0].text, QStringLiteral("- item"));
    }

    void pastingLines()
    {
        Draft d({}, 1800);
        // Four pieces are pasted: the blank one is dropped, and the \r\n ending leaves no \r on
        // "two". The call returns the id of the last line it made.
        const auto last = d.setText(QStringLiteral("one\n   \n- two\r\nthree"), firstID(d));
        QCOMPARE(d.lines().size(), size_t(3));
        QCOMPARE(last, d.lines()[2].id);
        QCOMPARE(d.lines()[1].kind, Kind::Bullet);
        QCOMPARE(d.lines()[1].text, QStringLiteral("two"));
        // New text after the meeting is timed at its end.
        QCOMPARE(d.lines()[0].at, std::optional<double>(1800));
        QCOMPARE(d.lines()[0].addedAfter, std::optional<bool>(true));

        // A line that already has a time keeps it: 12 is not replaced by the duration of 1800, and
        // the line is not marked as added afterwards.
        Draft timed({note(QStringLiteral("x"), 12)}, 1800);
        timed.setText(QStringLiteral("y"), firstID(timed));
        QCOMPARE(timed.lines()[0].at, std::optional<double>(12));
        QVERIFY(!timed.lines()[0].addedAfter);

        // Text is cut at 1000 characters, so 200 of the 1200 are dropped.
        d.setText(QString(1200, u'a'), firstID(d));
        QCOMPARE(d.lines()[0].text.size(), 1000);
    }

    void limits()
    {
        std::vector<MeetingUserNote> notes;
        for (int i = 0; i < 999; ++i)
            notes.push_back(note(QStringLiteral("n"), i));
        Draft d(notes, 0);
        // Replacing one of 999 lines with three would make 1001; the draft stops at 1000. A
        // further insertLine then returns no id.
        d.setText(QStringLiteral("a\nb\nc"), firstID(d));
        QCOMPARE(d.lines().size(), size_t(1000));
        QVERIFY(!d.insertLine(firstID(d)));
    }

    void returnAndBackspace()
    {
        Draft d({}, 0);
        const QUuid first = firstID(d);
        d.setText(QStringLiteral("[x] done"), first);
        // The new line inherits the to-do kind but not the tick, so it starts with done set to
        // false.
        const auto next = d.insertLine(first);
        QCOMPARE(d.lines()[1].kind, Kind::Todo);
        QCOMPARE(d.lines()[1].done, std::optional<bool>(false));
        // Return in the empty to-do makes it plain; Backspace then removes it.
        QCOMPARE(d.insertLine(*next), next);
        QCOMPARE(d.lines()[1].kind, Kind::Text);
        // Removing a line returns the id of the line before it.
        QCOMPARE(d.deleteBackward(*next), std::optional<QUuid>(first));
        QCOMPARE(d.lines().size(), size_t(1));

        // A prefix typed on a to-do stays text; on a plain line it makes a heading.
        d.setText(QStringLiteral("# Head"), first);
        QCOMPARE(d.lines()[0].kind, Kind::Todo);
        d = Draft({}, 0);
        const QUuid heading = firstID(d);
        d.setText(QStringLiteral("# Head"), heading);
        const auto afterHeading = d.insertLine(heading);
        QCOMPARE(d.lines()[1].kind, Kind::Text);
        QVERIFY(!d.deleteBackward(heading)); // not empty
        // A marker with nothing after it still converts the line. Backspace on that empty bullet
        // first drops the kind and returns the same id; the line itself stays.
        d.setText(QStringLiteral("- "), *afterHeading);
        QCOMPARE(d.lines()[1].kind, Kind::Bullet);
        QCOMPARE(d.deleteBackward(*afterHeading), afterHeading);
        QCOMPARE(d.lines()[1].kind, Kind::Text);

        Draft single({}, 0);
        // The sole line cannot be removed even though it is empty, which keeps lines() from
        // running empty.
        QVERIFY(!single.deleteBackward(firstID(single)));
        // An offset that leads outside the list gives no id; from the heading at index 0, an
        // offset of 1 gives the line below.
        QVERIFY(!single.lineID(firstID(single), -1));
        QCOMPARE(d.lineID(heading, 1), afterHeading);
    }

    void toggling()
    {
        MeetingUserNote todo = note(QStringLiteral("t"), 1, Kind::Todo);
        Draft d({todo, note(QStringLiteral("p"), 2)}, 0);
        d.toggleDone(todo.id);
        QCOMPARE(d.lines()[0].done, std::optional<bool>(true));
        d.toggleDone(todo.id);
        QCOMPARE(d.lines()[0].done, std::optional<bool>(false));
        // Toggling a plain line does nothing; it must not gain a done state.
        d.toggleDone(d.lines()[1].id);
        QVERIFY(!d.lines()[1].done);
    }

    void merging()
    {
        const MeetingUserNote a = note(QStringLiteral("a"), 1), b = note(QStringLiteral("b"), 2), c = note(QStringLiteral("c"), 3);
        // The copies keep the ids of b and c, so the merge sees them as edits of those notes
        // rather than new ones.
        MeetingUserNote bTheirs = b, cMine = c;
        bTheirs.text = QStringLiteral("b edited on disk");
        cMine.text = QStringLiteral("c edited by me");
        const MeetingUserNote mineNew = note(QStringLiteral("mine"), 5), theirsNew = note(QStringLiteral("theirs"), 4);
        // a deleted by me and untouched on disk; b deleted by me but edited on disk; c edited by
        // me and deleted on disk.
        const auto merged = Draft::merge({a, b, c}, {cMine, mineNew}, {a, bTheirs, theirsNew});
        // The expected order follows the note times: b at 2, c at 3, theirs at 4, mine at 5. An
        // edit on either side outweighs a deletion on the other.
        QStringList texts;
        for (const auto &n : merged)
            texts << n.text;
        QCOMPARE(texts, (QStringList{"b edited on disk", "c edited by me", "theirs", "mine"}));

        // Unchanged by me: the disk's version wins, deletions included.
        const auto kept = Draft::merge({a, b}, {a, b}, {bTheirs});
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].text, bTheirs.text);

        // Over the stored lists: a caller's list that does not read is saved as it came.
        const auto json = Draft::mergeJson(MeetingUserNote::listToJson({a}), MeetingUserNote::listToJson({a, mineNew}),
                                           MeetingUserNote::listToJson({}));
        QCOMPARE(MeetingUserNote::listFromJson(json)->size(), size_t(1));
        // An object stands where a list is expected, so it cannot be read as notes.
        const meetingjson::Json broken = meetingjson::Json::object();
        QVERIFY(Draft::mergeJson(MeetingUserNote::listToJson({a}), broken, MeetingUserNote::listToJson({a})) == broken);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingUserNotesDraft)
#include "tst_MeetingUserNotesDraft.moc"
