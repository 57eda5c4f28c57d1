// The meeting document's summary hooks over the summary engine and a real store: corrections
// that find their piece again on regenerated notes, and prose whose speaker placeholders survive
// an edit and follow renamed speakers.
#include "meetings/feature/MeetingSummaryWiring.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingTaskCarryOver.h"
#include "meetings/library/MeetingLibraryIndex.h"
#include "meetings/library/MeetingTaskChanges.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/store/MeetingStore.h"

#include "../document/DocumentFixture.h"

#include "../../ai/AwaitTask.h"

#include <QtTest>

#include <qcoro/qcorotask.h>

#include <algorithm>

using namespace qh;
using namespace qh::test;

namespace {

// Puts the run texts end to end with nothing between them, so a comparison sees the prose as a
// reader would and does not depend on where a mention run starts or ends. No runs give an empty
// string.
QString joined(const std::vector<MeetingMentionRun> &runs)
{
    QString text;
    for (const auto &run : runs)
        text += run.text;
    return text;
}

// AI notes with an overview and action items of (text, owner, first source).
Json notes(const QString &generation, const QString &overview, const std::vector<std::array<QString, 3>> &actions = {})
{
    MeetingNotesDocument d = aiNotesDocument(generation, {});
    d.notes.overview = overview;
    // Each item is filled by position: a[0] is the text, a[1] the owner's speaker id, a[2] the
    // single source line; the rest stay unset. A change in the order of the item's fields has to
    // be followed here.
    for (const auto &a : actions)
        d.notes.actionItems.push_back({std::nullopt, a[0], a[1], std::nullopt, std::nullopt, {a[2]}});
    return d.toJson();
}

} // namespace

// The tests share one pattern: put a meeting in the store, correct it through a save or a task
// change, then change what lies beneath (new notes, a renamed speaker or contact) and read again
// through a new document or a new index. Reading anew matters, because it shows what was stored
// rather than what an open document still remembers.
class tst_MeetingSummaryWiring : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Stands still for the whole run, so the time stamps that the task changes take from wallNow()
    // are the same each time.
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingPeopleStore> m_people;

    // Dereferences m_dir, so it can be called only between init() and cleanup().
    QString root() const { return m_dir->path() + QStringLiteral("/Meetings"); }

    // Writes the first generation of a meeting straight into its folder and returns its id. The
    // notes go in with writeFile; regenerated notes go through saveNotes instead, as that is the
    // step under test. The tests cite m0 for the line S0 says about the deck and m10000 for the
    // line S1 says about the room, so the order of these transcript lines matters to them.
    QUuid addMeeting(const Json &notes)
    {
        MeetingRecord record = readyRecord(QStringLiteral("Planning"));
        const QUuid id = record.id;
        const Json transcript = transcriptJson({{QStringLiteral("S0"), QStringLiteral("I will send the deck to Ana.")},
                                                {QStringLiteral("S1"), QStringLiteral("Then I book the room.")},
                                                {QStringLiteral("S1"), QStringLiteral("Here is the plan.")}});
        // The write results are dropped: a write that failed would show up later, as a document or
        // digest without the expected notes.
        m_store->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), id);
            (void)s.writeFile(transcript, QStringLiteral("transcript.json"), id);
            (void)s.writeFile(notes, QStringLiteral("notes.json"), id);
        });
        return id;
    }

    // The library index after it read the meeting, with the user's corrections laid over the notes.
    template<typename Fn>
    auto readIndex(const QUuid &id, Fn fn)
    {
        // A new index for each call, so nothing read before a change can leak into the result. The
        // correction hook has to be set before refreshDigest, which builds the digest. The index
        // is gone when this returns, so fn must hand back a value of its own and no reference into
        // the index.
        MeetingLibraryIndex index(*m_store, *m_people);
        return index.sync([&](MeetingLibraryIndex &i) {
            i.setCorrectNotes(MeetingSummaryWiring::correctedNotes());
            i.refreshDigest(id, true);
            return fn(i);
        });
    }

    // Copies the meeting's digest out of the short-lived index. A task taken from it is a
    // snapshot, which goes stale once the notes are written again; some tests rely on that.
    library::Digest digest(const QUuid &id)
    {
        return readIndex(id, [&](MeetingLibraryIndex &i) { return i.digests().value(id); });
    }

    // Loads the meeting before returning: waitFor runs the event loop until the load has ended, so
    // callers can use notes() and runs() at once. The document works on the store and the people
    // store of this fixture and has to be gone before cleanup(), which holds as long as tests keep
    // it in a local variable.
    std::unique_ptr<MeetingDocument> open(const QUuid &id)
    {
        auto document = std::make_unique<MeetingDocument>(id, *m_store, *m_people, std::nullopt, MeetingSummaryWiring::documentHooks());
        QCoro::waitFor(document->load());
        return document;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(root());
        MeetingStore::Ports ports;
        // The port is built on the same taskAnchors() that the tests pass to taskReanchor and
        // taskCorrection, so saving new notes and editing a task match items by one rule. It has
        // to be in the ports before the store is constructed, since they are moved into it.
        ports.carryOver = MeetingTaskCarryOver::storePort(MeetingSummaryWiring::taskAnchors());
        m_store = std::make_unique<MeetingStore>(root(), m_clock, std::move(ports));
        m_people = std::make_unique<MeetingPeopleStore>(root() + QStringLiteral("/people.json"));
    }

    // The stores go before the folder: the temporary directory deletes its contents when it is
    // destroyed, and nothing should still be working on files in there.
    void cleanup()
    {
        m_store.reset();
        m_people.reset();
        m_dir.reset();
    }

    // One row for each shape of address: a bare name, one index, three indexes, a text id and a
    // UUID. The three indexes in the detail row differ, so a key that swapped or dropped one would
    // not compare equal.
    void fieldKeysRoundTrip_data()
    {
        QTest::addColumn<MeetingSummaryField>("field");
        using Kind = MeetingSummaryField::Kind;
        QTest::newRow("gist") << MeetingSummaryField::gist();
        QTest::newRow("overview") << MeetingSummaryField::overview();
        QTest::newRow("action") << MeetingSummaryField::indexed(Kind::Action, 3);
        QTest::newRow("detail") << MeetingSummaryField::detail(1, 2, 4);
        QTest::newRow("addition") << MeetingSummaryField::addition(QStringLiteral("line-7"));
        // The UUID is new on each run, so the test can compare only the round trip and not a fixed
        // key text.
        QTest::newRow("correction") << MeetingSummaryField::forCorrection(QUuid::createUuid());
    }

    void fieldKeysRoundTrip()
    {
        QFETCH(MeetingSummaryField, field);
        const auto back = MeetingSummaryWiring::field(MeetingSummaryWiring::fieldKey(field));
        // Checked before the dereference below, as a key that cannot be read gives no field.
        QVERIFY(back);
        QCOMPARE(*back, field);
    }

    void keysThatAreNoAddressNameNoField()
    {
        // Four ways to miss: a null string, a bare word that is not JSON, a well-formed object
        // whose name is no field, and JSON that is cut off. The key is passed as the failure
        // message because the loop has no data rows to name the case.
        for (const QString &key : {QString(), QStringLiteral("overview"), QStringLiteral("{\"Nope\":{}}"), QStringLiteral("{")})
            QVERIFY2(!MeetingSummaryWiring::field(key), qPrintable(key));
        // A document asked about such a key has no text for it, and records nothing.
        const QUuid id = addMeeting(notes(QStringLiteral("g1"), QStringLiteral("Overview"),
                                          {{QStringLiteral("Book the room"), QStringLiteral("S1"), QStringLiteral("m10000")}}));
        auto document = open(id);
        // The meeting does have an overview, so the empty result comes from the key and not from
        // missing text. The next line proves it by asking with the real key.
        QVERIFY(document->runs(QStringLiteral("overview")).empty());
        QVERIFY(!document->runs(MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview())).empty());
    }

    // The user reworded an action item; the notes are written again with the items in another
    // order: the correction follows its item, and the user's done mark comes along.
    void correctionsLandOnRegeneratedNotes()
    {
        const QUuid id = addMeeting(notes(QStringLiteral("g1"), QStringLiteral("We agreed on the plan."),
                                          {{QStringLiteral("Send the deck to Ana"), QStringLiteral("S0"), QStringLiteral("m0")},
                                           {QStringLiteral("Book the room"), QStringLiteral("S1"), QStringLiteral("m10000")}}));
        auto document = open(id);
        QVERIFY(document->notes());
        // A copy and not a reference: it has to stay what the user saw before the first save, as
        // the second save below is made against it.
        const MeetingNotesDocument shown = *document->notes();

        const auto action0 = MeetingSummaryWiring::fieldKey(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, 0));
        // The returned function takes the field key, the new text, the mentions or nullopt, the
        // notes the user was looking at and the text they saw in that field. The last two tell the
        // save what the edit was based on.
        auto save = MeetingSummaryWiring::draftSave(*m_store, id);
        const auto saved = awaitTask(save(action0, QStringLiteral("Send the final deck to Ana"), std::nullopt, shown,
                                               QStringLiteral("Send the deck to Ana")));
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error().message));
        QCOMPARE(saved->notes.actionItems[0].text, QStringLiteral("Send the final deck to Ana"));
        // Goes by position. The deck item is still at 0 here because the notes have not been
        // regenerated yet.
        QCoro::waitFor(document->setActionItemDone(0, true));

        // A second save against what the user saw before the first one is a conflict, not a
        // silent overwrite.
        const auto stale = awaitTask(save(action0, QStringLiteral("Send nothing"), std::nullopt, shown,
                                               QStringLiteral("Send the deck to Ana")));
        QVERIFY(!stale);
        // The kind is checked too, so that a save failing for some other reason does not pass as a
        // conflict.
        QVERIFY(MeetingSummarySaveErrors::is(stale.error(), MeetingSummarySaveErrors::Kind::Conflict));

        // The deck item moves from 0 to 1 and the room item from 1 to 0, the latter with new
        // wording. Owner and source line stay with each item: S0 and m0 for the deck, S1 and
        // m10000 for the room. A correction kept by position alone would land on the room item.
        const Json regenerated = notes(QStringLiteral("g2"), QStringLiteral("We agreed on the plan."),
                                       {{QStringLiteral("Book the meeting room"), QStringLiteral("S1"), QStringLiteral("m10000")},
                                        {QStringLiteral("Send the deck to Ana"), QStringLiteral("S0"), QStringLiteral("m0")}});
        const auto written = m_store->sync([&](MeetingStore &s) { return s.saveNotes(regenerated, id, Json::object(), Json::object()); });
        QVERIFY2(written, written ? "" : qPrintable(written.error().message));

        auto reopened = open(id);
        QVERIFY(reopened->notes());
        // Makes sure the new generation is the one being read before the items are compared by
        // position.
        QCOMPARE(reopened->notes()->generation, QStringLiteral("g2"));
        const auto &items = reopened->notes()->notes.actionItems;
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].text, QStringLiteral("Book the meeting room"));
        QCOMPARE(items[1].text, QStringLiteral("Send the final deck to Ana"));
        const auto action1 = MeetingSummaryWiring::fieldKey(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, 1));
        // The same correction is read by a second route: notes() gives the corrected item, runs()
        // the pieces that the page shows. Both have to agree.
        QCOMPARE(joined(reopened->runs(action1)), QStringLiteral("Send the final deck to Ana"));
        // Nothing of the user's work went to the other item.
        const auto action0Now = MeetingSummaryWiring::fieldKey(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, 0));
        QCOMPARE(joined(reopened->runs(action0Now)), QStringLiteral("Book the meeting room"));
    }

    // A task ticked on the task list after the notes were written again, items in another
    // order: the item is found by its place in the notes it was read from, not refused.
    void taskEditFindsItsItemInRegeneratedNotes()
    {
        const QUuid id =
            addMeeting(notes(QStringLiteral("g1"), QStringLiteral("We agreed on the plan."),
                             {{QStringLiteral("Send the deck to Ana"), QStringLiteral("S0"), QStringLiteral("m0")},
                              {QStringLiteral("Book the room"), QStringLiteral("S1"), QStringLiteral("m10000")}}));
        const auto read = digest(id);
        QCOMPARE(read.tasks.size(), size_t(2));
        // Taken from the first generation and kept across the rewrite, as a task list would hold
        // it while the notes change beneath it. Its anchor, checked next, is its place in those
        // notes.
        const library::TaskItem room = read.tasks[1];
        QVERIFY(room.notesAnchor);

        // The room item goes from 1 to 0 and is worded differently, so neither the old position
        // nor the old text finds it. Applied by position, the tick would go to the deck item,
        // which is why the end of the test also checks that ticked[1] is not done.
        const Json regenerated =
            notes(QStringLiteral("g2"), QStringLiteral("We agreed on the plan."),
                  {{QStringLiteral("Book a room"), QStringLiteral("S1"), QStringLiteral("m10000")},
                   {QStringLiteral("Send the deck to Ana"), QStringLiteral("S0"), QStringLiteral("m0")}});
        QVERIFY(m_store->sync(
            [&](MeetingStore &s) { return s.saveNotes(regenerated, id, Json::object(), Json::object()); }));

        const auto reanchor = MeetingTaskCarryOver::taskReanchor(MeetingSummaryWiring::taskAnchors());
        QVERIFY(m_store->sync([&](MeetingStore &s) {
            return applyTaskChange(s, MeetingTaskChange::done(true), {room}, m_clock.wallNow(), reanchor);
        }));
        const auto ticked = digest(id).tasks;
        QCOMPARE(ticked.size(), size_t(2));
        QCOMPARE(ticked[0].text, QStringLiteral("Book a room"));
        QVERIFY(ticked[0].isDone);
        QVERIFY(!ticked[1].isDone);
    }

    // A deleted task leaves the tasks and the notes' search, yet the line its action item cites
    // stays among the lines the notes cite (a library question falls back on those).
    void aDeletedActionItemStillCitesItsLine()
    {
        const QUuid id = addMeeting(notes(QStringLiteral("g1"), QStringLiteral("We agreed on the plan."),
                                          {{QStringLiteral("Send the deck to Ana"), QStringLiteral("S0"), QStringLiteral("m0")},
                                           {QStringLiteral("Book the room"), QStringLiteral("S1"), QStringLiteral("m10000")}}));
        const library::TaskItem deck = digest(id).tasks.at(0);
        // No reanchor function is passed: the notes are still the ones the task was read from, so
        // its place in them holds.
        QVERIFY(m_store->sync([&](MeetingStore &s) {
            return applyTaskChange(s, MeetingTaskChange::of(MeetingTaskChange::Kind::Deleted), {deck}, m_clock.wallNow());
        }));

        const library::Digest read = digest(id);
        QCOMPARE(read.tasks.size(), size_t(1));
        QCOMPARE(read.tasks[0].text, QStringLiteral("Book the room"));
        QCOMPARE(read.notedLines, (QStringList{QStringLiteral("m0"), QStringLiteral("m10000")}));
        const auto hits = readIndex(id, [](MeetingLibraryIndex &i) { return i.text().prefixSearch(u"deck", 10); });
        // Other kinds of hit are allowed, because the transcript itself contains the word "deck"
        // in the line S0 says. Only a hit in the notes would mean that the deleted item is still
        // searchable there.
        QVERIFY(std::none_of(hits.begin(), hits.end(),
                             [](const MeetingTextIndex::Hit &hit) { return hit.document.kind == MeetingTextIndex::Kind::Notes; }));
    }

    void rewordedTaskKeepsItsMentions_data()
    {
        QTest::addColumn<bool>("canCorrect");
        QTest::newRow("a correction can be made") << true;
        QTest::newRow("none can be made") << false;
    }
    // An action item read with a mention but with no correction of its own: its new wording
    // keeps the mention in a correction made then, or is not saved at all, never as plain text.
    void rewordedTaskKeepsItsMentions()
    {
        QFETCH(bool, canCorrect);
        const QUuid id = addMeeting(notes(QStringLiteral("g1"), QStringLiteral("We agreed on the plan."),
                                          {{QStringLiteral("Ask Ana to book the room"), QStringLiteral("S1"), QStringLiteral("m10000")}}));
        // A changeable copy: the lines below shape it into a task that shows a mention, has no
        // stored mentions and has no anchor to find its item by.
        library::TaskItem room = digest(id).tasks.at(0);
        room.notesAnchor.reset();
        // "Ask " is four characters long, so the name starts at 4. The new wording "Ask Ana to
        // book the big room" changes only text after the name, so the same span must still fit,
        // and the check on kept.mentions expects it unchanged.
        const std::vector<MeetingMentionSpan> ana{{4, QStringLiteral("Ana"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
        room.mentions = ana;
        room.storedMentions = {};

        const auto reanchor = MeetingTaskCarryOver::taskReanchor(MeetingSummaryWiring::taskAnchors());
        // A default-made TaskCorrection stands for the case in which no correction can be made.
        // The change must then be refused as a whole, since saving the words alone would lose the
        // mention.
        const TaskCorrection correction =
            canCorrect ? MeetingTaskCarryOver::taskCorrection(MeetingSummaryWiring::taskAnchors()) : TaskCorrection{};
        const QString reworded = QStringLiteral("Ask Ana to book the big room");
        const bool saved = m_store->sync([&](MeetingStore &s) {
            return applyTaskChange(s, MeetingTaskChange::text(reworded), {room}, m_clock.wallNow(), reanchor, correction);
        });
        QCOMPARE(saved, canCorrect);
        const MeetingEdits edits = m_store->sync([&](MeetingStore &s) { return s.edits(id); }).value();
        // Both places are checked, the plain wording and the correction, because a refusal must
        // leave neither behind. The rest of the test is about the accepted edit and would not
        // apply.
        if (!canCorrect) {
            QVERIFY2(edits.actionText.isEmpty(), "nothing of a refused edit is written");
            QVERIFY(edits.summaryActionOrigins.isEmpty());
            return;
        }
        // The wording is kept twice under the task's key, once as plain action text and once in
        // the correction with its mentions, and the two must match.
        QCOMPARE(edits.actionText.value(room.key), reworded);
        QVERIFY(edits.summaryActionOrigins.contains(room.key));
        const MeetingSummaryCorrection kept = edits.summaryActionOrigins.value(room.key);
        QCOMPARE(kept.text, reworded);
        QCOMPARE(kept.mentions, std::optional(ana));
        QCOMPARE(edits.version, 2);
        // Read again, the mention shows the speaker under the name the meeting gives them.
        const library::TaskItem read = digest(id).tasks.at(0);
        // storedMentions are the spans as saved, so they equal the input. mentions are worked out
        // for display and may carry another name, so only their target is compared.
        QCOMPARE(read.storedMentions, ana);
        QCOMPARE(read.mentions.size(), size_t(1));
        QVERIFY(read.mentions[0].target == MeetingMentionTarget::forSpeaker(QStringLiteral("S1")));
        QVERIFY(read.text.endsWith(QStringLiteral(" to book the big room")));
    }

    // A corrected overview that mentions a contact shows the contact under its current name in
    // the library, as a mention the side panel can show, as its text and in search.
    void correctedOverviewMentionsFollowTheContact()
    {
        auto ada = m_people->sync(
            [](MeetingPeopleStore &p) { return p.save(std::nullopt, QStringLiteral("Ada"), std::nullopt); });
        QVERIFY(ada);
        const QUuid id = addMeeting(notes(QStringLiteral("g1"), QStringLiteral("We agreed on the plan.")));
        auto document = open(id);
        const QString overview = MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview());
        // The name opens the sentence, so its span starts at 0, and the first run of the shown
        // overview must be the mention.
        const std::vector<MeetingMentionSpan> mentions{
            {0, QStringLiteral("Ada"), MeetingMentionTarget::forContact(ada->id), true}};
        auto save = MeetingSummaryWiring::draftSave(*m_store, id);
        const auto saved = awaitTask(save(overview, QStringLiteral("Ada agreed on the plan."), mentions,
                                          *document->notes(), QStringLiteral("We agreed on the plan.")));
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error().message));

        // Saving with the existing id renames the contact instead of adding one. The correction
        // was saved while the name was still "Ada", so the digest can show "Ada King" only by
        // looking the contact up through its id.
        QVERIFY(m_people->sync(
            [&](MeetingPeopleStore &p) { return p.save(ada->id, QStringLiteral("Ada King"), std::nullopt); }));
        const library::Digest read = digest(id);
        QCOMPARE(joined(read.overviewRuns), QStringLiteral("Ada King agreed on the plan."));
        QVERIFY(read.overviewRuns.at(0).target == MeetingMentionTarget::forContact(ada->id));
        QVERIFY(read.overviewRuns[0].isLinked);
        QCOMPARE(read.overview, QStringLiteral("Ada King agreed on the plan."));
        // "King" occurs neither in the transcript nor in the notes nor in the correction as it was
        // typed. A hit therefore shows that the search was fed the text with the current name
        // filled in.
        const auto hits = readIndex(id, [](MeetingLibraryIndex &i) { return i.text().prefixSearch(u"king", 10); });
        QCOMPARE(hits.size(), size_t(1));
        QCOMPARE(hits[0].document.text, QStringLiteral("Ada King agreed on the plan."));
    }

    // An action item corrected in the summary with a mention of a contact: its task reads as
    // the meeting page shows the item, the contact under its current name and as a mention.
    void correctedActionItemTaskReadsAsThePageShowsIt()
    {
        auto ada = m_people->sync(
            [](MeetingPeopleStore &p) { return p.save(std::nullopt, QStringLiteral("Ada"), std::nullopt); });
        QVERIFY(ada);
        const QUuid id = addMeeting(notes(QStringLiteral("g1"), QStringLiteral("We agreed on the plan."),
                                          {{QStringLiteral("Send the deck"), QStringLiteral("S0"), QStringLiteral("m0")}}));
        auto document = open(id);
        const QString action0 = MeetingSummaryWiring::fieldKey(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, 0));
        // "Send the deck to " is 17 characters long, so the name starts at 17. The later rename
        // lengthens the name but nothing before it, so the task's mention is still expected at 17.
        const std::vector<MeetingMentionSpan> mentions{
            {17, QStringLiteral("Ada"), MeetingMentionTarget::forContact(ada->id), true}};
        auto save = MeetingSummaryWiring::draftSave(*m_store, id);
        const auto saved = awaitTask(save(action0, QStringLiteral("Send the deck to Ada"), mentions, *document->notes(),
                                          QStringLiteral("Send the deck")));
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error().message));
        QVERIFY(m_people->sync(
            [&](MeetingPeopleStore &p) { return p.save(ada->id, QStringLiteral("Ada King"), std::nullopt); }));

        auto reopened = open(id);
        QCOMPARE(joined(reopened->runs(action0)), QStringLiteral("Send the deck to Ada King"));
        const library::TaskItem task = digest(id).tasks.at(0);
        QCOMPARE(task.text, QStringLiteral("Send the deck to Ada King"));
        QCOMPARE(task.mentions.size(), size_t(1));
        QVERIFY(task.mentions[0].target == MeetingMentionTarget::forContact(ada->id));
        QCOMPARE(task.mentions[0].location, qint64(17));
    }

    // Summary prose names speakers by placeholder: an edit of the shown text keeps the
    // placeholders it did not touch, so the prose follows every later rename.
    void proseKeepsPlaceholdersUnderRenamedSpeakers()
    {
        const QUuid id = addMeeting(notes(QStringLiteral("g1"), QStringLiteral("{{S1}} presented the plan to {{S0}}.")));
        auto document = open(id);
        QCoro::waitFor(document->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Bo")));
        const QString overview = MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview());
        const QString before = joined(document->runs(overview));
        QVERIFY2(before.startsWith(QStringLiteral("Bo presented the plan to ")), qPrintable(before));

        // The lambda asks for the speaker names on each call, so it follows a rename. It holds a
        // plain pointer, so fields must not be used once the document is gone.
        const MeetingDocument *names = document.get();
        const auto fields = MeetingSummaryWiring::draftFields([names](const QString &placeholder) {
            return names->makeSpeakerNames().displayText(placeholder);
        });
        // The stored form with its placeholders, unlike before, which has the names filled in.
        const QString raw = *fields.text(*document->notes(), overview);
        const QString after = QString(before).replace(QStringLiteral("the plan"), QStringLiteral("the new plan"));
        // The change between before and after is carried over into raw. The shown text went from
        // "the plan" to "the new plan" and the names did not change, so {{S1}} and {{S0}} come
        // through and "Bo" is not written into the prose.
        const QString edited = fields.applyEdit(raw, before, after, std::nullopt);
        QCOMPARE(edited, QStringLiteral("{{S1}} presented the new plan to {{S0}}."));
        QVERIFY(!fields.isLiteral(*document->notes(), overview));

        auto save = MeetingSummaryWiring::draftSave(*m_store, id);
        // The base text is raw and not before: the notes hold the placeholder form, so that is
        // what the save has to be compared with.
        const auto saved = awaitTask(save(overview, edited, std::nullopt, *document->notes(), raw));
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error().message));

        QCoro::waitFor(document->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Cy")));
        auto reopened = open(id);
        const QString shown = joined(reopened->runs(overview));
        QVERIFY2(shown.startsWith(QStringLiteral("Cy presented the new plan to ")), qPrintable(shown));
        // Covers the second speaker as well, whose shown name the test does not set and the check
        // above therefore leaves open.
        QVERIFY(!shown.contains(QStringLiteral("{{")));
    }
};

// Runs with a QCoreApplication and no window system; the event loop it brings is what the awaited
// tasks need.
QTEST_GUILESS_MAIN(tst_MeetingSummaryWiring)
#include "tst_MeetingSummaryWiring.moc"
