/*
 * Checks that what a user did to the tasks of earlier notes survives when new notes replace them.
 * Words and sources pair an old item with a new one. The carry-over then moves the entries in
 * MeetingEdits to the new item's key, or turns the task into one of the user's own when no item
 * fits. Edits are changed in place, and entries of other generations are pruned. A single task can
 * also be found again through its anchor, and the last test runs the carry-over through a real
 * MeetingStore. Keys have the form generation/aN with N counted from 1, while the item vectors
 * count from 0.
 */
#include "../library/LibraryFixture.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingTaskCarryOver.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
namespace carry = qh::MeetingTaskCarryOver;
using ActionItem = MeetingNotesPayload::ActionItem;

namespace {

// An empty source leaves the list of sources empty instead of adding a blank entry, so items
// without a source have none in common.
ActionItem item(const QString &text, const QString &source = {})
{
    ActionItem a;
    a.text = text;
    if (!source.isEmpty())
        a.sources = {source};
    return a;
}

// The version matters for the keys: notes of version 1 may also have edits under the bare key
// "a1", without a generation.
MeetingNotesDocument notes(const QString &generation, std::vector<ActionItem> items, qint64 version = 2)
{
    MeetingNotesDocument d;
    d.version = version;
    d.generation = generation;
    d.generatedAt = json::fromReferenceSeconds(800000000);
    d.notes.language = QStringLiteral("en");
    d.notes.actionItems = std::move(items);
    return d;
}

// Stand-in anchors: a correction remembers its item's original text, and addresses the item
// of a document that has that text.
carry::Anchors textAnchors()
{
    // Two functions work as a pair: one makes a correction from an item, the other finds that item
    // in a different document.
    carry::Anchors anchors;
    anchors.correction = [](const MeetingNotesDocument &d, qsizetype index, const QString &text) {
        MeetingSummaryCorrection c;
        c.id = QUuid::createUuid();
        c.generation = d.generation;
        c.field = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, index);
        c.text = text;
        // Taken from the document and not from the edit, so the anchor still fits after the user
        // has reworded the task. The index must be valid, as it is not checked here.
        c.originalText = d.notes.actionItems[size_t(index)].text;
        return std::optional(c);
    };
    // Compares the whole text exactly and ignores the generation. With duplicate texts the first
    // item wins, and an item that has gone gives no index.
    anchors.actionIndex = [](const MeetingNotesDocument &d, const MeetingSummaryCorrection &c) -> std::optional<qsizetype> {
        for (qsizetype i = 0; i < qsizetype(d.notes.actionItems.size()); ++i)
            if (d.notes.actionItems[size_t(i)].text == c.originalText)
                return i;
        return std::nullopt;
    };
    return anchors;
}

// Lies 1000 seconds after the time in notes(), so a time taken from the notes cannot pass for the
// time of the carry-over.
const QDateTime kNow = json::fromReferenceSeconds(800001000);

} // namespace

class tst_MeetingTaskCarryOver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tokens_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // The two speakers differ and the result is still the same, so placeholders do not count
        // as words.
        QTest::newRow("placeholders") << "{{S1}} sends the deck" << "{{S12}} sends the deck" << true;
        QTest::newRow("case and accents") << "Résumé REVIEW" << "resume review" << true;
        QTest::newRow("punctuation splits") << "follow-up, today!" << "follow up today" << true;
        QTest::newRow("other words") << "send deck" << "send report" << false;
    }
    void tokens()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(carry::tokens(a) == carry::tokens(b), same);
        // Text made only of placeholders and punctuation has no tokens, which is the case that
        // must not match anything below.
        QVERIFY(carry::tokens(QStringLiteral("{{S1}} -- !")).isEmpty());
    }

    // Similarity is the number of shared words divided by the number of different words in both
    // texts, and it must be above 0.5.
    void match_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("expected"); // -1: none
        // Shared are a, b and c, and the different words are a, b, c, d and e, which gives 3/5.
        QTest::newRow("3 of 5 words is 0.6") << "a b c d" << QStringList{"a b c e"} << 0;
        // Two shared words out of four give exactly 0.5, which is still too little.
        QTest::newRow("0.5 does not qualify") << "a b c" << QStringList{"a b d"} << -1;
        // Both later candidates reach 4/5, so index 1 wins over index 2. The "x" at index 0 shares
        // nothing.
        QTest::newRow("equal similarity: lower index") << "a b c d" << QStringList{"x", "a b c d e", "a b c d f"} << 1;
        QTest::newRow("best similarity wins") << "a b c d" << QStringList{"a b c d e", "a b c d"} << 1;
        // Two texts without words would otherwise look equal.
        QTest::newRow("no tokens never match") << "!!" << QStringList{"??"} << -1;
        QTest::newRow("used items are skipped") << "a b c" << QStringList{"a b c", "a b c"} << 1;
    }
    void match()
    {
        QFETCH(QString, earlier);
        QFETCH(QStringList, candidates);
        QFETCH(int, expected);
        std::vector<ActionItem> items;
        for (const QString &c : candidates)
            items.push_back(item(c));
        // The set of used items depends on the row's name: only a row starting with "used" marks
        // item 0 as taken, so renaming that row changes what is tested.
        const QSet<qsizetype> used = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("used")) ? QSet<qsizetype>{0}
                                                                                                              : QSet<qsizetype>{};
        const auto found = carry::match(item(earlier), items, used);
        QCOMPARE(found ? int(*found) : -1, expected);
    }

    // Item 0 has exactly the same words but no source. Item 1 shares only the source "m1" and is
    // still chosen.
    void theSameSourceWinsOverWords()
    {
        const auto found = carry::match(item(QStringLiteral("Send the deck"), QStringLiteral("m1")),
                                        {item(QStringLiteral("Send the deck")), item(QStringLiteral("Other"), QStringLiteral("m1"))}, {});
        QCOMPARE(found, 1);
    }

    // Without earlier notes there is nothing to carry, so the result is empty and only keys of
    // other generations are removed. The same holds when both documents are the same notes.
    void firstNotesOnlyPrune()
    {
        MeetingEdits edits;
        edits.completedActions.insert(QStringLiteral("old/a1"), true);
        edits.completedActions.insert(QStringLiteral("g2/a1"), true);
        const auto current = notes(QStringLiteral("g2"), {item(QStringLiteral("x"))});
        QCOMPARE(carry::apply(std::nullopt, current, {}, edits, kNow), carry::Result{});
        QCOMPARE(edits.completedActions.keys(), QStringList{QStringLiteral("g2/a1")});
        QCOMPARE(carry::apply(current, current, {}, edits, kNow), carry::Result{});
    }

    // The same four keys go into six collections, because pruning differs between them. Keys of
    // the current generation stay everywhere and those of g1 go everywhere. The "note/" key stays
    // for archiving, owners, due days and deletions, but not for ticks or texts. The "user/" key
    // stays only among the deletions.
    void prunedMapsKeepTheirOwnTasks()
    {
        MeetingEdits edits;
        for (const QString &key : {QStringLiteral("g1/a1"), QStringLiteral("note/X"), QStringLiteral("user/Y"), QStringLiteral("g2/a1")}) {
            edits.completedActions.insert(key, true);
            edits.archivedActions.insert(key, kNow);
            edits.deletedActions.insert(key);
            edits.actionText.insert(key, key);
            edits.actionOwner.insert(key, key);
            edits.actionDue.insert(key, key);
        }
        carry::prune(edits, QStringLiteral("g2"));
        const QStringList gen{QStringLiteral("g2/a1")};
        const QStringList genNote{QStringLiteral("g2/a1"), QStringLiteral("note/X")};
        QCOMPARE(edits.completedActions.keys(), gen);
        QCOMPARE(edits.archivedActions.keys(), genNote);
        QCOMPARE(edits.actionText.keys(), gen);
        QCOMPARE(edits.actionOwner.keys(), genNote);
        QCOMPARE(edits.actionDue.keys(), genNote);
        QCOMPARE(edits.deletedActions, (QSet<QString>{QStringLiteral("g2/a1"), QStringLiteral("note/X"), QStringLiteral("user/Y")}));
    }

    // Four old items cover the cases: the first has a counterpart, the second has no state and is
    // simply dropped, and the third and fourth have state but no counterpart, so they become the
    // user's own tasks.
    void stateFollowsOrBecomesTheUsersOwn()
    {
        const auto previous = notes(QStringLiteral("g1"), {item(QStringLiteral("Send the quarterly deck to Ana")),
                                                          item(QStringLiteral("Untouched item")),
                                                          item(QStringLiteral("Book the offsite venue"), QStringLiteral("m9")),
                                                          item(QStringLiteral("Archive me"))},
                                    1);
        auto current = notes(QStringLiteral("g2"), {item(QStringLiteral("Other work")), item(QStringLiteral("send the quarterly deck to ana"))});
        current.notes.actionItems[0].dueDate = QStringLiteral("2026-01-01");
        MeetingEdits edits;
        edits.completedActions.insert(QStringLiteral("a1"), true); // version 1: the legacy key
        edits.completedActions.insert(QStringLiteral("g1/a3"), true);
        // An empty string records that the user removed the due day, which is not the same as
        // having no entry.
        edits.actionDue.insert(QStringLiteral("g1/a3"), QString());
        edits.archivedActions.insert(QStringLiteral("g1/a4"), kNow.addDays(-1));
        edits.actionOwner.insert(QStringLiteral("g1/a4"), QStringLiteral("Ana"));

        // The map gives shown texts by index counted from 0, so 2 belongs to the item with the key
        // g1/a3.
        const auto result = carry::apply(previous, current, {{2, QStringLiteral("Book the offsite venue (shown)")}}, edits, kNow);
        QCOMPARE(result.carried, 1);
        QCOMPARE(result.keptAsOwn, 2);
        // The old first item has the same words as the second new one, apart from case, so the
        // tick moves from "a1" to "g2/a2".
        QVERIFY(edits.completedActions.value(QStringLiteral("g2/a2")));
        QCOMPARE(edits.completedActions.size(), 1);
        QCOMPARE(edits.userTasks.size(), size_t(2));
        const MeetingUserTask &booked = edits.userTasks[0];
        // The shown text is used instead of the text in the notes, since the user's own task no
        // longer has notes behind it.
        QCOMPARE(booked.text, QStringLiteral("Book the offsite venue (shown)"));
        QVERIFY(booked.done);
        QCOMPARE(booked.source, QStringLiteral("m9"));
        QVERIFY(!booked.dueDay); // the user removed the due day
        QVERIFY(!booked.owner);
        const MeetingUserTask &archived = edits.userTasks[1];
        // The time of archiving is the original one, while the creation time is that of the
        // carry-over.
        QCOMPARE(archived.archivedAt, kNow.addDays(-1));
        QCOMPARE(archived.owner, QStringLiteral("Ana"));
        QCOMPARE(archived.createdAt, kNow);
        // State that moved into a user task must not remain under the old keys as well.
        QVERIFY(edits.archivedActions.isEmpty() && edits.actionOwner.isEmpty() && edits.actionDue.isEmpty());
    }

    // The two texts about the beta share three of five words, so either old item could match
    // either new one. The new notes also list them in the opposite order, which shows whether
    // state follows the item or its position.
    void rewordedAndDeletedItemsFollowTheirAnchors()
    {
        const auto anchors = textAnchors();
        const auto previous = notes(QStringLiteral("g1"), {item(QStringLiteral("Ship the beta build")), item(QStringLiteral("Ship the beta builds")),
                                                          item(QStringLiteral("Drop the old API"))});
        const auto current = notes(QStringLiteral("g2"), {item(QStringLiteral("Ship the beta builds")), item(QStringLiteral("Ship the beta build"))});
        MeetingEdits edits;
        // Reworded: claims its counterpart by anchor before the similar item 0 is matched.
        edits.actionText.insert(QStringLiteral("g1/a1"), QStringLiteral("Ship beta on Friday"));
        edits.completedActions.insert(QStringLiteral("g1/a2"), true);
        // Deleted and gone from the new notes: waits as a pending deletion.
        edits.deletedActions.insert(QStringLiteral("g1/a3"));

        const auto result = carry::apply(previous, current, {}, edits, kNow, anchors);
        // The reworded and the ticked item count as carried. The deletion does not, because it has
        // no item to move to yet.
        QCOMPARE(result.carried, 2);
        QCOMPARE(result.keptAsOwn, 0);
        QCOMPARE(edits.actionText.value(QStringLiteral("g2/a2")), QStringLiteral("Ship beta on Friday"));
        QVERIFY(edits.summaryActionOrigins.contains(QStringLiteral("g2/a2")));
        QVERIFY(edits.completedActions.value(QStringLiteral("g2/a1")));
        QCOMPARE(edits.version, 2);
        QCOMPARE(edits.summaryCorrections.size(), size_t(1));
        // A correction with empty text stands for a deletion that waits for its item.
        QVERIFY(edits.summaryCorrections[0].text.isEmpty());

        // Later notes hold the deleted item again: the deletion applies there.
        const auto later = notes(QStringLiteral("g3"), {item(QStringLiteral("Drop the old API"))});
        // The anchor finds the old text at index 0 of g3, so the waiting correction turns into a
        // plain deletion under g3/a1.
        carry::apply(current, later, {}, edits, kNow, anchors);
        QVERIFY(edits.summaryCorrections.empty());
        QVERIFY(edits.deletedActions.contains(QStringLiteral("g3/a1")));
        QVERIFY(edits.summaryActionOrigins.contains(QStringLiteral("g3/a1")));
    }

    // Follows one task through reanchor(): found directly, missing, deleted, restored, edited and
    // moved. The result has two layers: it may be an error, or a success that holds no task.
    void reanchoring()
    {
        const auto anchors = textAnchors();
        const auto current = notes(QStringLiteral("g2"), {item(QStringLiteral("Call Bo"))});
        library::TaskItem task;
        task.origin = {library::TaskItem::Origin::Kind::Notes, 0, {}};
        task.key = QStringLiteral("g2/a1");
        task.text = QStringLiteral("Call Bo");
        MeetingEdits edits;
        auto same = carry::reanchor(task, current, edits, carry::ReanchorMode::Update, kNow, anchors);
        QVERIFY(same && *same && (*same)->key == task.key);
        // A task whose key still fits the current notes is returned as it is, without touching the
        // edits.
        QVERIFY(edits == MeetingEdits());
        // Without any notes there is nothing to search, which is reported as unavailable and not
        // as a conflict.
        QVERIFY(MeetingSummarySaveErrors::is(carry::reanchor(task, std::nullopt, edits, carry::ReanchorMode::Update, kNow).error(),
                                            MeetingSummarySaveErrors::Kind::Unavailable));

        // An item of earlier notes that has gone.
        task.key = QStringLiteral("g1/a1");
        // The index lies beyond the single item of the current notes and the key names an older
        // generation, so neither can lead to the task.
        task.origin.index = 3;
        QVERIFY(!carry::reanchor(task, current, edits, carry::ReanchorMode::Update, kNow, anchors)); // no anchor
        MeetingSummaryCorrection anchor;
        anchor.id = QUuid::createUuid();
        anchor.originalText = QStringLiteral("Gone item");
        task.notesAnchor = anchor;
        // Deleting twice succeeds both times without returning a task, and the second run must not
        // add another pending deletion.
        for (int i = 0; i < 2; ++i) {
            auto deleted = carry::reanchor(task, current, edits, carry::ReanchorMode::Delete, kNow, anchors);
            QVERIFY(deleted && !*deleted);
        }
        QCOMPARE(edits.summaryCorrections.size(), size_t(1));
        auto restored = carry::reanchor(task, current, edits, carry::ReanchorMode::Restore, kNow, anchors);
        QVERIFY(restored && *restored);
        // The restored task takes its key from the anchor's id. That fixed id is how a later call
        // recognizes the task.
        QCOMPARE((*restored)->key, QStringLiteral("user/") + json::uuidText(anchor.id));
        QVERIFY(edits.summaryCorrections.empty());
        QCOMPARE(edits.userTasks.size(), size_t(1));
        // The owner is set to nobody, which differs from an owner that was never set.
        QCOMPARE(edits.userTasks[0].owner, QString());
        // Now the user's own: found again without adding a second task.
        auto again = carry::reanchor(task, current, edits, carry::ReanchorMode::EditText, kNow, anchors);
        QVERIFY(again && *again);
        QCOMPARE(edits.userTasks.size(), size_t(1));
        QVERIFY(edits.userTasks[0].summaryCorrection);

        // These edits hold neither a pending deletion nor a user task for the anchor, so there is
        // nothing to restore.
        MeetingEdits empty;
        QVERIFY(MeetingSummarySaveErrors::is(carry::reanchor(task, current, empty, carry::ReanchorMode::Restore, kNow, anchors).error(),
                                            MeetingSummarySaveErrors::Kind::Conflict));

        // The anchor addresses an item of the new notes: the task moves there.
        anchor.originalText = QStringLiteral("Call Bo");
        task.notesAnchor = anchor;
        auto moved = carry::reanchor(task, current, empty, carry::ReanchorMode::EditText, kNow, anchors);
        QVERIFY(moved && *moved);
        // The anchor's text stands at index 0 of the current notes, so the stale key g1/a1 is
        // replaced by g2/a1.
        QCOMPARE((*moved)->key, QStringLiteral("g2/a1"));
        QVERIFY(empty.summaryActionOrigins.contains(QStringLiteral("g2/a1")));
    }

    void theStoreCarriesOverWhenItSavesNotes()
    {
        LibraryFixture f;
        MeetingStore::Ports ports;
        ports.carryOver = carry::storePort();
        // The port has to be in place before any notes are saved, so the fixture's store is
        // replaced first, with the same folder and clock.
        f.store = std::make_unique<MeetingStore>(f.root(), f.clock, ports);
        MeetingEdits edits;
        edits.completedActions.insert(QStringLiteral("g1/a1"), true);
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("Sync")), {},
                                      notes(QStringLiteral("g1"), {item(QStringLiteral("Write the summary"))}).toJson(), edits.toJson());
        const Json next = notes(QStringLiteral("g2"), {item(QStringLiteral("write the summary"))}).toJson();
        const auto saved = f.call([&](MeetingStore &s) { return s.saveNotes(next, id, Json::object(), json::fromDate(kNow)); });
        QVERIFY(saved);
        // The reply of the save reports how many tasks were carried. Here the texts differ only in
        // case, so the tick moves to g2/a1.
        QVERIFY((*saved)["carried"] == 1);
        const auto stored = f.call([&](MeetingStore &s) { return s.edits(id); });
        QCOMPARE(stored->completedActions.keys(), QStringList{QStringLiteral("g2/a1")});
    }
};

// Running without a GUI is enough, as these tests only work with data and files.
QTEST_GUILESS_MAIN(tst_MeetingTaskCarryOver)
#include "tst_MeetingTaskCarryOver.moc"
