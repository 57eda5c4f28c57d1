/*
 * Checks what the library index keeps of each meeting and when it reads one again. A test writes
 * meetings with addMeeting(), calls sync() and compares the digest, the tasks, the search text or
 * the question lines. sync() tells whether the index changed, while reads() counts the reads begun
 * for one meeting; the two can differ, since an unreadable meeting is read and changes nothing.
 * Names come from the people directory and the transcript, so a rename there can also cause a
 * read. The index and the people are reached through their own sync(), the store through call(),
 * each with a lambda.
 */
#include "LibraryFixture.h"

#include "meetings/library/MeetingLibraryIndex.h"
#include "meetings/records/MeetingNotesDocument.h"

#include <QFile>
#include <QTest>

using namespace qh;
using namespace qh::test;
using library::TaskItem;
using library::UserNote;

namespace {

struct IndexFixture : LibraryFixture {
    MeetingLibraryIndex index{*store, *people, QStringLiteral("Ada")};

    // True when the index changed, not merely when something was read. The list of entries is
    // taken first and handed in, so a meeting added later is unknown until the next call.
    bool sync()
    {
        const auto list = entries();
        return index.sync([&](MeetingLibraryIndex &i) { return i.sync(list); });
    }
    // Counts from the creation of the index, so a test compares totals: 1 after the first
    // synchronisation, 2 after one more read.
    qint64 reads(const QUuid &id)
    {
        return index.sync([&](MeetingLibraryIndex &i) { return i.readsStarted(id); });
    }
    // An unknown meeting gives an empty Digest rather than a failure. Tests that need to know a
    // meeting is absent ask digests().contains() instead.
    library::Digest digest(const QUuid &id)
    {
        return index.sync([&](MeetingLibraryIndex &i) { return i.digests().value(id); });
    }
    // Leaves the contents alone and moves the modification time five seconds ahead, so that it
    // differs even where file times are coarse. A failed QVERIFY ends only this helper: the
    // failure is recorded, but the calling test carries on.
    void touch(const QUuid &id, const QString &name)
    {
        QFile file(path(id, name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime));
    }
};

// An open to-do noted at second 42 of the meeting. Mention locations count characters of text, so
// they have to be worked out for the very string passed here.
UserNote todo(const QString &text, std::vector<MeetingMentionSpan> mentions = {})
{
    UserNote note;
    note.id = QUuid::createUuid();
    note.text = text;
    note.kind = UserNote::Kind::Todo;
    note.at = 42;
    note.mentions = std::move(mentions);
    return note;
}

// Keeps the order of the tasks, which the tests check along with the texts.
QStringList taskTexts(const std::vector<TaskItem> &tasks)
{
    QStringList out;
    for (const auto &t : tasks)
        out << t.text;
    return out;
}

} // namespace

class tst_MeetingLibraryIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsChangedMeetingsOnly()
    {
        IndexFixture f;
        // The lines get the ids m0 and m10000. The action item names m10000 as its source, which
        // is what the noted line and the start of 10 s below are derived from.
        const QUuid budget = f.addMeeting(readyRecord(QStringLiteral("Budget review"), 800000000),
                                          transcriptJson({{"S0", "We need the budget by Friday"}, {"S1", "The revenue forecast slipped"}}),
                                          notesJson(QStringLiteral("g1"), {{"Send the forecast to {{S1}}", "S1", "m10000"}},
                                                    QStringLiteral("{{S1}} reviewed revenue")));
        // A meeting still being recorded is left alone by the index: it has a transcript, but its
        // read count stays 0.
        MeetingRecord recording = readyRecord(QStringLiteral("Live"), 800100000);
        recording.phase = MeetingPhase::Recording;
        const QUuid live = f.addMeeting(recording, transcriptJson({{"S0", "still talking"}}));
        const QUuid plain = f.addMeeting(readyRecord(QStringLiteral("Hiring sync"), 800050000));

        QVERIFY(f.sync());
        QCOMPARE(f.reads(live), 0);
        const auto d = f.digest(budget);
        QCOMPARE(d.title, QStringLiteral("Budget review"));
        // One voice for everyone else (the tracks were not told apart), as the meeting's page says.
        QCOMPARE(d.overview, QStringLiteral("Everyone else reviewed revenue"));
        QCOMPARE(d.gist, QStringLiteral("A short gist"));
        QCOMPARE(d.notedLines, QStringList{QStringLiteral("m10000")});
        QCOMPARE(d.voices.size(), size_t(2));
        QVERIFY(d.voices[0].isUser);
        QCOMPARE(taskTexts(d.tasks), QStringList{QStringLiteral("Send the forecast to Everyone else")});
        // The source line m10000 starts ten seconds in; the id counts milliseconds, sourceStart
        // seconds.
        QCOMPARE(d.tasks[0].sourceStart, 10.0);
        QCOMPARE(d.tasks[0].ownerToken, QStringLiteral("S1"));
        // 6 + 4 words, below the 30 that notes need. The meeting without a transcript cannot have
        // notes written either.
        QVERIFY(!d.canWriteNotes); // 10 words
        QVERIFY(!f.digest(plain).canWriteNotes);

        // Search and question lines come from the same read.
        auto hits = f.index.sync([](MeetingLibraryIndex &i) { return i.text().prefixSearch(u"forec", 200); });
        QCOMPARE(hits.size(), size_t(2)); // the transcript line and the action item
        auto lines = f.index.sync([&](MeetingLibraryIndex &i) { return i.lines().value(budget); });
        // order holds the ids in the sequence of the transcript, while byID and names are looked
        // up by key.
        QCOMPARE(lines.order, (QStringList{QStringLiteral("m0"), QStringLiteral("m10000")}));
        QCOMPARE(lines.names.value(QStringLiteral("S0")), QStringLiteral("Ada"));
        QVERIFY(lines.byID.value(QStringLiteral("m0")).isUser);

        // Nothing changed: nothing is read. One file touched: that meeting only.
        QVERIFY(!f.sync());
        // The count is still 1 although sync() ran twice: the unchanged files were recognised
        // without reading the meeting.
        QCOMPARE(f.reads(budget), 1);
        f.touch(budget, QStringLiteral("meeting.json"));
        QVERIFY(f.sync());
        QCOMPARE(f.reads(budget), 2);
        QCOMPARE(f.reads(plain), 1);

        // A file that appears changes the signature too.
        MeetingEdits edits;
        // An action item's key is the id given to notesJson(), a slash, and "a" with the position
        // counted from 1. The text stored under it replaces the one in the notes.
        edits.actionText.insert(QStringLiteral("g1/a1"), QStringLiteral("Send the deck"));
        QVERIFY(f.call([&](MeetingStore &s) { return s.writeFile(edits.toJson(), QStringLiteral("edits.json"), budget); }));
        QVERIFY(f.sync());
        // Proof that the new file was read: the edited text stands in place of the sentence about
        // the forecast, not beside it.
        QCOMPARE(taskTexts(f.digest(budget).tasks), QStringList{QStringLiteral("Send the deck")});

        // A meeting that leaves the store leaves the index, documents included.
        QVERIFY(f.call([&](MeetingStore &s) { return s.moveToTrash(budget); }));
        QVERIFY(f.sync());
        QVERIFY(!f.index.sync([&](MeetingLibraryIndex &i) { return i.digests().contains(budget); }));
        // After the edit only the transcript line still spoke of a forecast. It has to go with its
        // meeting, or a search would lead to one that is no longer there.
        hits = f.index.sync([](MeetingLibraryIndex &i) { return i.text().prefixSearch(u"forec", 200); });
        QVERIFY(hits.empty());
    }

    // Notes that are no JSON, or JSON the meeting's page cannot read as notes: no digest, and
    // every synchronisation tries again until the file is rewritten.
    // Notes can be written from 30 words as heard: a line the user removed still counts, and a
    // correction neither adds nor takes words away.
    void notesCanBeWrittenFromTheWordsHeard_data()
    {
        QTest::addColumn<bool>("removeLong");
        QTest::addColumn<QString>("correction"); // of the long line; empty: none
        QTest::addColumn<bool>("canWrite");
        // 22 + 8 = 30 words: the limit itself is enough.
        QTest::newRow("30 words") << false << QString() << true;
        QTest::newRow("trimmed to 8 words") << true << QString() << true;
        QTest::newRow("corrected to one word") << false << QStringLiteral("Agreed.") << true;
    }
    void notesCanBeWrittenFromTheWordsHeard()
    {
        QFETCH(bool, removeLong);
        QFETCH(QString, correction);
        QFETCH(bool, canWrite);
        IndexFixture f;
        // 22 words on the first line, 8 on the second.
        const QString longLine = QStringLiteral("We went through the budget line by line and agreed that the marketing team "
                                                "gets the extra money for the spring campaign");
        const QString shortLine = QStringLiteral("Then we booked the studio for next week");
        // Guards the premise of the rows: if words were counted differently, the test would fail
        // here and not with a puzzling result below.
        QCOMPARE(MeetingTranscript::wordCount(longLine) + MeetingTranscript::wordCount(shortLine), 30);
        MeetingEdits edits;
        if (removeLong)
            edits.removedUtterances.insert(QStringLiteral("m0"));
        if (!correction.isEmpty())
            edits.utteranceText.insert(QStringLiteral("m0"), correction);
        // The edits are stored along with the transcript, so the first read already sees them. The
        // empty argument stands for the notes.
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("Budget"), 800000000),
                                      transcriptJson({{"S0", longLine}, {"S1", shortLine}}), {}, edits.toJson());
        QVERIFY(f.sync());
        QCOMPARE(f.digest(id).canWriteNotes, canWrite);
    }

    void unreadableMeetingIsTriedAgain_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{not json");
        // Valid JSON, but "notes" is a string where the other tests have an object. It parses and
        // still gives no notes.
        QTest::newRow("not notes") << QByteArray(R"({"notes":"x","version":2})");
    }

    void unreadableMeetingIsTriedAgain()
    {
        QFETCH(QByteArray, contents);
        IndexFixture f;
        // Creates notes.json through the fixture; the raw bytes of the row then replace its
        // contents, since text that is no JSON cannot be passed as a Json value.
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("Broken")), {}, Json::object({{"notes", "x"}, {"version", 2}}));
        QFile notes(f.path(id, QStringLiteral("notes.json")));
        QVERIFY(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        notes.write(contents);
        notes.close();
        QVERIFY(!f.sync());
        QVERIFY(!f.sync());
        // Two calls, two reads, and both returned false: a failed read is not remembered as done,
        // and without a digest nothing in the index has changed.
        QCOMPARE(f.reads(id), 2);
        QVERIFY(!f.index.sync([&](MeetingLibraryIndex &i) { return i.digests().contains(id); }));

        QVERIFY(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        notes.write(QByteArray::fromStdString(notesJson(QStringLiteral("g1"), {}).dump()));
        notes.close();
        // Gives the rewritten file a time of its own, so that this step does not hang on two
        // writes in quick succession having different times.
        f.touch(id, QStringLiteral("notes.json"));
        QVERIFY(f.sync());
        QCOMPARE(f.digest(id).gist, QStringLiteral("A short gist"));
    }

    void renamedContactRereadsItsMeetings()
    {
        IndexFixture f;
        // Without an id save() creates a contact; with the id, further down, it renames that one.
        // The id is what ties the mention to the contact.
        auto ada = f.people->sync([](MeetingPeopleStore &p) { return p.save(std::nullopt, QStringLiteral("Ada"), std::nullopt); });
        QVERIFY(ada);
        // Location 5 is the A in "Call Ada today". The label is the name at the time of writing;
        // the target is what a later rename follows.
        const MeetingMentionSpan mention{5, QStringLiteral("Ada"), MeetingMentionTarget::forContact(ada->id), true};
        const QUuid mentions = f.addMeeting(readyRecord(QStringLiteral("One")), {}, {}, {},
                                            userNotesJson({todo(QStringLiteral("Call Ada today"), {mention})}));
        // Mentions nobody, and so shows below that a rename rereads only the meetings it concerns.
        const QUuid other = f.addMeeting(readyRecord(QStringLiteral("Two")));
        QVERIFY(f.sync());
        QCOMPARE(taskTexts(f.digest(mentions).tasks), QStringList{QStringLiteral("Call Ada today")});

        QVERIFY(f.people->sync([&](MeetingPeopleStore &p) { return p.save(ada->id, QStringLiteral("Ada King"), std::nullopt); }));
        QVERIFY(f.sync());
        // No file of either meeting was touched: the changed name alone caused this second read.
        QCOMPARE(f.reads(mentions), 2);
        QCOMPARE(f.reads(other), 1);
        const auto task = f.digest(mentions).tasks.at(0);
        QCOMPARE(task.text, QStringLiteral("Call Ada King today"));
        // The stored mention keeps the label as written, the shown one has the current name. The
        // text is rebuilt to match: "Ada" became "Ada King" within the sentence.
        QCOMPARE(task.storedMentions.at(0).label, QStringLiteral("Ada"));
        QCOMPARE(task.mentions.at(0).label, QStringLiteral("Ada King"));

        // An unreadable directory: the last readable one stands, nothing looks renamed.
        QFile file(f.root() + QStringLiteral("/people.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{");
        file.close();
        // Taking the broken directory for an empty one would make Ada look renamed or gone and
        // cost a read of each meeting that mentions her.
        QVERIFY(!f.sync());
        QCOMPARE(f.reads(mentions), 2);
    }

    // Owners, voices, prose and question lines name speakers as the meeting's own page does:
    // people told apart are numbered in the order they first spoke, the user goes first, and a
    // placeholder in the notes is a mention of its speaker.
    void speakersAreNamedAsOnTheMeetingPage()
    {
        IndexFixture f;
        MeetingTranscript transcript;
        // With this set each voice gets its own label. Otherwise those beside the user share
        // "Everyone else", as in the first test.
        transcript.speakersSeparated = true;
        for (const char *id : {"S0", "S1", "S2"}) {
            MeetingTranscript::Speaker speaker;
            speaker.id = QString::fromLatin1(id);
            speaker.isSelf = speaker.id == u"S0";
            transcript.speakers.push_back(speaker);
        }
        // The order of speaking differs from that of the speaker list on purpose: S2 speaks before
        // S1 and so becomes Person 1, which numbering by list or by id would give to S1.
        const std::pair<const char *, double> spoken[] = {{"S2", 0}, {"S0", 5}, {"S1", 9}};
        for (const auto &[speaker, start] : spoken) {
            MeetingTranscript::Utterance u;
            u.id = QStringLiteral("u%1").arg(start);
            u.speaker = QString::fromLatin1(speaker);
            u.start = start;
            u.end = start + 1;
            u.text = QStringLiteral("words");
            transcript.utterances.push_back(u);
        }
        const QUuid id = f.addMeeting(
            readyRecord(QStringLiteral("Sync")), transcript.toJson(),
            notesJson(QStringLiteral("g"), {{QStringLiteral("Send {{S2}} the deck"), QStringLiteral("S2"), QString()}},
                      QStringLiteral("{{S2}} met {{S0}}")));
        QVERIFY(f.sync());
        const auto d = f.digest(id);
        QStringList voices;
        for (const auto &voice : d.voices)
            voices << voice.token + QLatin1Char('=') + voice.label;
        // The user leads although S2 spoke first, and takes no number: the others count from 1
        // without a gap.
        QCOMPARE(voices, (QStringList{"S0=You", "S2=Person 1", "S1=Person 2"}));
        const TaskItem &task = d.tasks.at(0);
        QCOMPARE(task.owner, QStringLiteral("Person 1"));
        QCOMPARE(task.text, QStringLiteral("Send Person 1 the deck"));
        QCOMPARE(task.mentions.size(), size_t(1));
        // The mention is placed in the finished text: "Send " is 5 characters long, and there
        // "Person 1" starts.
        QCOMPARE(task.mentions[0].location, qint64(5));
        QVERIFY(task.mentions[0].target == MeetingMentionTarget::forSpeaker(QStringLiteral("S2")));
        // The overview's runs carry the mentions the side panel shows; the user by first name.
        QCOMPARE(d.overview, QStringLiteral("Person 1 met Ada"));
        // Three runs: the mention of S2, the words between, the mention of the user. Joined they
        // give the overview text.
        QCOMPARE(d.overviewRuns.size(), size_t(3));
        QVERIFY(d.overviewRuns[0].target == MeetingMentionTarget::forSpeaker(QStringLiteral("S2")));
        // Colour 2 with the label "Person 1": the colour does not follow the number in the label.
        QCOMPARE(d.overviewRuns[0].colorIndex, std::optional<qint64>(2));
        QCOMPARE(d.overviewRuns[2].text, QStringLiteral("Ada"));
    }

    void tasksOfAMeeting_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("todoText");
        QTest::addColumn<QStringList>("expected");
        const QString todoKept = QStringLiteral("to-do");
        // Words in common over all distinct words: send, deck, to, finance are shared and "the" is
        // extra, so 4 / 5 = 0.8. The to-do covers the action item, and of the two only the user's
        // wording is kept.
        QTest::newRow("covered at 0.8") << QStringLiteral("Send the deck to finance") << QStringLiteral("Send deck to finance")
                                        << QStringList{QStringLiteral("Send deck to finance")};
        // Three words shared out of five distinct ones, 3 / 5 = 0.6. The limit itself counts as
        // covered.
        QTest::newRow("covered at exactly 0.6") << QStringLiteral("alpha beta gamma delta") << QStringLiteral("alpha beta gamma epsilon")
                                                << QStringList{QStringLiteral("alpha beta gamma epsilon")};
        // Two shared out of four, 2 / 4 = 0.5: both stay, the action item ahead of the to-do.
        QTest::newRow("kept at 0.5") << QStringLiteral("alpha beta gamma") << QStringLiteral("alpha beta delta")
                                     << QStringList{QStringLiteral("alpha beta gamma"), QStringLiteral("alpha beta delta")};
        // Neither side has a word to compare. Two empty sets must not count as equal, or unrelated
        // entries would swallow one another.
        QTest::newRow("placeholders only never cover")
            << QStringLiteral("{{S1}}") << QStringLiteral("!!")
            << QStringList{QStringLiteral("Everyone else"), QStringLiteral("!!")};
        // Compared without accents and case the two are the same, but the to-do is shown as it was
        // typed.
        QTest::newRow("accents and case") << QStringLiteral("Café REVIEW") << QStringLiteral("cafe review")
                                          << QStringList{QStringLiteral("cafe review")};
    }
    void tasksOfAMeeting()
    {
        QFETCH(QString, action);
        QFETCH(QString, todoText);
        QFETCH(QStringList, expected);
        IndexFixture f;
        // One action item and one to-do in one meeting; no owner and no source, so that only the
        // wording decides.
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("T")), transcriptJson({{"S0", "hello"}}),
                                      notesJson(QStringLiteral("g"), {{action, QString(), QString()}}), {}, userNotesJson({todo(todoText)}));
        QVERIFY(f.sync());
        QCOMPARE(taskTexts(f.digest(id).tasks), expected);
    }

    void previousMeetingOfASeries()
    {
        IndexFixture f;
        // All three records carry the series id "s", so what separates them is the recurring flag,
        // the start and the title. An empty title leaves calendarTitle unset.
        const auto meeting = [&](double start, std::optional<bool> recurring, const QString &calendarTitle) {
            MeetingRecord record = readyRecord(QStringLiteral("M"), start);
            record.calendarSeriesID = QStringLiteral("s");
            record.calendarRecurring = recurring;
            if (!calendarTitle.isEmpty())
                record.calendarTitle = calendarTitle;
            return f.addMeeting(record, {}, {}, {});
        };
        // The later of two is added first: the start decides, not the order.
        const QUuid later = meeting(800001000, true, {});
        const QUuid earlier = meeting(800000000, true, {});
        // The latest of the three and not recurring. It shares the series id, so a match by id
        // alone would return it wrongly.
        const QUuid oneOff = meeting(800002000, false, QStringLiteral("Café Sync"));
        QVERIFY(f.sync());
        // Reduces the digest to its id, so that a result can be compared with a meeting or with
        // nullopt.
        const auto previous = [&](const MeetingSeriesKey &key, double moment) -> std::optional<QUuid> {
            const auto digest = f.index.sync([&](MeetingLibraryIndex &i) { return i.previousMeeting(key, json::fromReferenceSeconds(moment)); });
            return digest ? std::optional(digest->id) : std::nullopt;
        };
        const MeetingSeriesKey series{QStringLiteral("s"), {}, {}, {}};
        // Has the series id as well as a title. A meeting may match through either, and the latest
        // match wins.
        const MeetingSeriesKey titled{QStringLiteral("s"), {}, {}, QStringLiteral(" cafe SYNC\n")};
        // A meeting that does not repeat is never found through the series match...
        QCOMPARE(previous(series, 800003000), std::optional(later));
        // ...but is through its calendar title, folded and trimmed.
        QCOMPARE(previous(titled, 800003000), std::optional(oneOff));
        // 59 s before the moment is too recent, 61 s is not.
        QCOMPARE(previous(titled, 800002059), std::optional(later));
        // With the one-off meeting at 800002000 too recent, the line above fell back to the
        // series; two seconds later it is old enough and wins.
        QCOMPARE(previous(titled, 800002061), std::optional(oneOff));
        // The moment is the start of the later meeting, which is therefore not its own
        // predecessor. At 800000000, in the next line, nothing lies before.
        QCOMPARE(previous(series, 800001000), std::optional(earlier));
        QCOMPARE(previous(series, 800000000), std::nullopt);
        // A title of white space is no title.
        QCOMPARE(previous(MeetingSeriesKey{{}, {}, {}, QStringLiteral("  ")}, 800003000), std::nullopt);
    }

    // The task lists and the meeting page read one done state: a true under either key of
    // first-version notes counts, whatever the other key says.
    void actionItemDoneAsTheMeetingPageReadsIt_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QVariantMap>("completed");
        QTest::addColumn<bool>("done");
        QTest::newRow("key true") << 2 << QVariantMap{{"g/a1", true}} << true;
        // "a1" alone is the older form of the key, without the id of the notes. It is honoured for
        // version 1 only.
        QTest::newRow("older key, first version") << 1 << QVariantMap{{"a1", true}} << true;
        QTest::newRow("older key, later version") << 2 << QVariantMap{{"a1", true}} << false;
        // The two keys are joined by "or": a false under the full key does not cancel a true under
        // the older one.
        QTest::newRow("key false, older key true, first version") << 1 << QVariantMap{{"g/a1", false}, {"a1", true}} << true;
        // From the later version only the full key is read, so the true under "a1" has no effect
        // here.
        QTest::newRow("key false, older key true, later version") << 2 << QVariantMap{{"g/a1", false}, {"a1", true}} << false;
        QTest::newRow("both false") << 1 << QVariantMap{{"g/a1", false}, {"a1", false}} << false;
    }
    void actionItemDoneAsTheMeetingPageReadsIt()
    {
        QFETCH(int, version);
        QFETCH(QVariantMap, completed);
        QFETCH(bool, done);
        IndexFixture f;
        MeetingEdits edits;
        for (auto it = completed.cbegin(); it != completed.cend(); ++it)
            edits.completedActions.insert(it.key(), it.value().toBool());
        // The single item has position 1 and hence the keys "g/a1" and "a1" used in the rows. The
        // version is then overwritten with that of the row.
        Json notes = notesJson(QStringLiteral("g"), {{QStringLiteral("Ship it"), QString(), QString()}});
        notes["version"] = version;
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("T")), transcriptJson({{"S0", "a"}}), notes, edits.toJson());
        QVERIFY(f.sync());
        const auto d = f.digest(id);
        QCOMPARE(d.tasks.size(), size_t(1));
        QCOMPARE(d.tasks[0].isDone, done);
        const auto page = MeetingNotesDocument::fromJson(notes);
        QVERIFY(page);
        // The page works from the same notes and the same edits, but takes the position counted
        // from 0. Both sides are held to one expected value, so neither can drift alone.
        QCOMPARE(page->isActionItemDone(0, edits.completedActions), done);
    }

    void taskEditsAndOwners()
    {
        IndexFixture f;
        MeetingEdits edits;
        // S2 becomes the user's own voice. The action item owned by S2 should then belong to the
        // user without its owner having been edited.
        edits.merges.insert(QStringLiteral("S2"), QStringLiteral("S0"));
        edits.deletedActions.insert(QStringLiteral("g/a2"));
        edits.actionOwner.insert(QStringLiteral("g/a3"), QString()); // cleared
        edits.actionDue.insert(QStringLiteral("g/a1"), QString());  // cleared day drops the AI's words too
        edits.completedActions.insert(QStringLiteral("g/a1"), true);
        MeetingUserTask own = *MeetingUserTask::make(QStringLiteral("My own"), json::fromReferenceSeconds(800000100));
        // An empty owner is a choice of nobody and is expected to show as set by the user, unlike
        // a task whose owner was left alone.
        own.owner = QString();
        edits.userTasks.push_back(own);
        // Each item tries one edit: a1 the merge, the due day and the tick, a2 the deletion, a3
        // the cleared owner. The third has an empty source.
        Json notes = notesJson(QStringLiteral("g"), {{QStringLiteral("Merged owner"), QStringLiteral("S2"), QStringLiteral("m0")},
                                                     {QStringLiteral("Deleted"), QString(), QStringLiteral("m10000")},
                                                     {QStringLiteral("Cleared owner"), QStringLiteral("S1"), QString()}});
        // Due words in the notes to be overruled: if the cleared day were ignored, "next week"
        // would come through below.
        notes["notes"]["actionItems"][0]["due"] = "next week";
        UserNote later = todo(QStringLiteral("Written later"));
        // Written after the meeting, so its 42 s are no place in the recording and must not become
        // a sourceStart.
        later.addedAfter = true;
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("T")), transcriptJson({{"S0", "a"}, {"S1", "b"}}), notes, edits.toJson(),
                                      userNotesJson({later}));
        QVERIFY(f.sync());
        const auto d = f.digest(id);
        // Action items come first, then to-dos from the notes, then tasks the user added. The
        // checks by index below rely on this order.
        QCOMPARE(taskTexts(d.tasks), (QStringList{"Merged owner", "Cleared owner", "Written later", "My own"}));
        // A deleted item leaves the task list, but its key remains known.
        QVERIFY(d.deletedKeys.contains(QStringLiteral("g/a2")));
        const TaskItem &merged = d.tasks[0];
        QCOMPARE(merged.ownerToken, QStringLiteral("S0"));
        // The merge changes whose task it is, not who decided so: mine, yet not set by the user.
        QVERIFY(merged.isMine && !merged.ownerSetByUser && merged.isDone);
        QVERIFY(!merged.due && !merged.dueDay && merged.dueSetByUser);
        const TaskItem &cleared = d.tasks[1];
        // No owner, and that by the user's choice. ownerSetByUser keeps this apart from an item
        // that never had one.
        QVERIFY(!cleared.owner && !cleared.isMine && cleared.ownerSetByUser);
        // The empty source in the notes ends up as no source at all, so there is no start to
        // derive from it either.
        QVERIFY(!cleared.source && !cleared.sourceStart);
        const TaskItem &note = d.tasks[2];
        QVERIFY(note.isMine && !note.sourceStart);
        QCOMPARE(note.identity().size(), 78);
        const TaskItem &mine = d.tasks[3];
        // The added task has an emptied owner and so is not mine, whereas the to-do above is mine
        // without any owner being given.
        QVERIFY(!mine.isMine && mine.ownerSetByUser);
        QCOMPARE(mine.createdAt, own.createdAt);

        // The latest meeting's tasks come first.
        const QUuid newer = f.addMeeting(readyRecord(QStringLiteral("N"), 900000000), {}, {}, {}, userNotesJson({todo(QStringLiteral("Newer"))}));
        QVERIFY(f.sync());
        const auto all = f.index.sync([](MeetingLibraryIndex &i) { return i.tasks(); });
        QCOMPARE(all.front().meetingID, newer);
        // Four tasks from the first meeting and one from the newer; the deleted action item is not
        // counted.
        QCOMPARE(all.size(), size_t(5));
    }
};

// No GUI application is needed. The .moc include has to follow the class, whose Q_OBJECT code it
// defines.
QTEST_GUILESS_MAIN(tst_MeetingLibraryIndex)
#include "tst_MeetingLibraryIndex.moc"
