/*
 * Runs MeetingDocument against a store in a test folder and checks what it publishes, what it
 * writes and which signals it sends. The usual test builds a Meeting, opens one or two documents
 * on it, waits for their coroutines and compares the document with the files on disk. Tests of
 * overlapping work start several coroutines before waiting for the first, and some hold the
 * store's thread with a semaphore to fix the order of its jobs. The last tests need no document:
 * they cover the date line, first names, sorting and contact names.
 */
#include "DocumentFixture.h"

#include "meetings/document/MeetingDocument.h"

#include <QSignalSpy>
#include <QSemaphore>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

using MeetingSpanList = std::vector<MeetingMentionSpan>;

namespace {

// waitFor() needs a default value; results of fallible saves have none.
template<typename T>
T result(QCoro::Task<T> task)
{
    // Starts empty and is filled from the awaited value, so T needs no default constructor.
    std::optional<T> out;
    // The lambda holds references to the task and to the result. That is sound because waitFor()
    // below returns only when the coroutine has ended, while both are still alive.
    auto waiting = [&]() -> QCoro::Task<void> { out.emplace(co_await task); };
    QCoro::waitFor(waiting());
    return std::move(*out);
}

// A file that cannot be opened gives a null value. Broken JSON gives a discarded value and throws
// nothing, because the last argument of parse() turns exceptions off. The two cases are therefore
// different for a caller that tests is_null().
Json readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// Reads the file itself and not a document's copy, so a test sees what was really written. A
// missing file counts as edits without any change, which is how a meeting starts.
MeetingEdits storedEdits(LibraryFixture &f, const QUuid &id)
{
    const Json json = readJson(f.path(id, QStringLiteral("edits.json")));
    if (json.is_null())
        return {};
    return MeetingEdits::fromJson(json).value();
}

// Each call makes a new identifier, so two notes with the same text are still different notes. A
// test that needs the same note twice has to keep the value.
MeetingUserNote note(const QString &text, std::vector<MeetingMentionSpan> mentions = {})
{
    MeetingUserNote n;
    n.id = QUuid::createUuid();
    n.text = text;
    n.mentions = std::move(mentions);
    return n;
}

// A meeting of two speakers (S0 the user, S1), three lines and notes of generation "g1".
struct Meeting {
    // Documents are opened on this fixture's store and people, so a test declares its Meeting
    // before them and the documents are destroyed first.
    LibraryFixture f;
    QUuid id;
    explicit Meeting(const Json &edits = {}, const Json &userNotes = {}, bool withNotes = true)
    {
        // The tests address the three lines as m0, m10000 and m20000, in this order. With
        // withNotes false the record stays the same but no notes are given.
        id = f.addMeeting(readyRecord(QStringLiteral("Weekly")),
                          transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello there")},
                                          {QStringLiteral("S1"), QStringLiteral("Hi")},
                                          {QStringLiteral("S1"), QStringLiteral("Bye")}}),
                          withNotes ? aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck"), QStringLiteral("Book a room"),
                                                                    QStringLiteral("Call Ana")})
                                    : Json(),
                          edits, userNotes);
    }
    // With load false the document is handed out before its first load, for tests that start the
    // load themselves. Each call makes a separate document, so two of them can be open on one
    // meeting.
    std::unique_ptr<MeetingDocument> open(bool load = true)
    {
        auto document = std::make_unique<MeetingDocument>(id, *f.store, *f.people, QStringLiteral("Ada"));
        if (load)
            QCoro::waitFor(document->load());
        return document;
    }
    MeetingEdits edits() { return storedEdits(f, id); }
    void writeEdits(const MeetingEdits &edits)
    {
        // Goes through the store and past any open document, which keeps its older edits until it
        // loads or saves. The result of the write is dropped, so a failure shows only in the
        // checks that follow.
        f.call([&](MeetingStore &s) { (void)s.writeFile(edits.toJson(), QStringLiteral("edits.json"), id); });
    }
};

// Stand-ins for the summary corrections: the overview, its mentions (`spans`) as the last
// correction left them, and corrections applied by replacing the overview.
MeetingDocument::Hooks overviewHooks(const MeetingSpanList &spans)
{
    MeetingDocument::Hooks hooks;
    hooks.fieldText = [](const MeetingNotesDocument &d, const QString &field) {
        // Any other field has no text, which is why asking for the runs of "gist" gives an empty
        // list.
        return field == QStringLiteral("overview") ? std::optional(d.notes.overview) : std::nullopt;
    };
    // The spans are copied into the hook, because it runs long after the caller's reference may
    // have ended. They are handed out only while the overview still contains an "@": "Ask @dd
    // today" has them, "Ask Doz Duv today" does not.
    hooks.fieldMentions = [spans](const MeetingNotesDocument &d, const QString &) {
        return d.notes.overview.contains(QLatin1Char('@')) ? std::optional(spans) : std::nullopt;
    };
    // The generation is taken from the notes on disk and not from the ones shown, so a correction
    // belongs to the notes it will be applied to. The text before the change is kept as the
    // original.
    hooks.recordCorrection = [](MeetingEdits &edits, const QString &field, const QString &text, const MeetingNotesDocument &,
                                const QString &previous, const MeetingSpanList &mentions, const QDateTime &, const MeetingNotesDocument &disk) {
        MeetingSummaryCorrection c;
        c.id = QUuid::createUuid();
        c.generation = disk.generation;
        // The test's only field is the overview.
        c.field = field == QStringLiteral("overview") ? MeetingSummaryField::overview() : MeetingSummaryField::gist();
        c.text = text;
        c.originalText = previous;
        c.mentions = mentions;
        edits.summaryCorrections.push_back(c);
        return Status();
    };
    // The notes come in by value, so only a copy is changed. The last correction wins, and without
    // corrections the overview stays as generated.
    hooks.applyingCorrections = [](MeetingNotesDocument d, const MeetingEdits &edits) {
        if (!edits.summaryCorrections.empty())
            d.notes.overview = edits.summaryCorrections.back().text;
        return d;
    };
    return hooks;
}

// Empty apart from the version, so a document that turns read-only can have only the version as
// its reason.
MeetingEdits newerEdits()
{
    MeetingEdits edits;
    edits.version = 3;
    return edits;
}

} // namespace

// Each test builds its own meeting and folder, so no test depends on what another left behind or
// on their order.
class tst_MeetingDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newDocumentShowsNothing()
    {
        Meeting m;
        auto doc = m.open(false);
        // A document is read-only until a load has shown what the meeting is, so a page cannot
        // save over something it has not read.
        QVERIFY(doc->isReadOnly());
        QVERIFY(!doc->hasLoaded());
        QVERIFY(!doc->speakerNames());
        QVERIFY(!doc->audioPath());
        QVERIFY(!doc->notesAreStale());
        QCOMPARE(MeetingDocument::speakerLabels().person(3), QStringLiteral("Person 3"));
    }

    void loadPublishesTheMeeting()
    {
        Meeting m({}, userNotesJson({}));
        auto doc = m.open();
        QVERIFY(doc->hasLoaded());
        QVERIFY(!doc->isReadOnly());
        QVERIFY(doc->summaryAvailable());
        QCOMPARE(doc->record()->title.value_or(QString()), QStringLiteral("Weekly"));
        QCOMPARE(doc->transcript()->utterances.size(), size_t(3));
        QCOMPARE(doc->notes()->generation, QStringLiteral("g1"));
        QVERIFY(doc->speakerNames());
        // No edit names S0 here. The name comes from the user name "Ada" that open() passes in,
        // since S0 is the user.
        QCOMPARE(doc->speakerNames()->nameUsingFirstName(QStringLiteral("S0")), QStringLiteral("Ada"));
    }

    void unusableMeetingsAreReadOnly()
    {
        { // The record says the notes are ready, but there are none.
            Meeting m({}, {}, false);
            auto doc = m.open();
            QVERIFY(!doc->summaryAvailable());
            QVERIFY(doc->isReadOnly());
            QVERIFY(!doc->notes());
        }
        { // A newer format of the edits.
            Meeting m(newerEdits().toJson());
            auto doc = m.open();
            // The summary itself is fine. The version of the edits alone is enough to lock the
            // meeting.
            QVERIFY(doc->summaryAvailable());
            QVERIFY(doc->isReadOnly());
        }
        { // No meeting at all.
            LibraryFixture f;
            // The identifier was never added to the store. The load still completes, so
            // hasLoaded() lets a page tell a meeting that does not exist from one still being
            // read.
            MeetingDocument doc(QUuid::createUuid(), *f.store, *f.people);
            QCoro::waitFor(doc.load());
            QVERIFY(doc.hasLoaded());
            QVERIFY(!doc.record());
            QVERIFY(!doc.notes());
            QVERIFY(doc.edits() == MeetingEdits());
            QVERIFY(doc.isReadOnly());
        }
    }

    void unreadableNotesKeepWhatWasShown()
    {
        Meeting m;
        // The first load has to succeed, so that there are notes in memory that the failing second
        // load could wrongly clear.
        auto doc = m.open();
        QFile notes(m.f.path(m.id, QStringLiteral("notes.json")));
        // Truncating matters: without it, the end of the old JSON could remain behind the short
        // broken text.
        QVERIFY(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        notes.write("{ not json");
        notes.close();
        QCoro::waitFor(doc->load());
        // What was shown stays, but the document turns read-only, because a save would build on
        // notes that can no longer be compared with the file.
        QCOMPARE(doc->notes()->generation, QStringLiteral("g1"));
        QVERIFY(!doc->summaryAvailable());
        QVERIFY(doc->isReadOnly());
    }

    void onlyTheNewestLoadPublishes()
    {
        Meeting m;
        auto doc = m.open(false);
        int firstAsked = 0, secondAsked = 0;
        // The callback is the load's question whether it may still publish. Both loads are started
        // before either is awaited, so the first is already overtaken when its reads come back and
        // never gets to ask.
        auto first = doc->load([&] { ++firstAsked; return true; });
        auto second = doc->load([&] { ++secondAsked; return true; });
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(firstAsked, 0);
        QCOMPARE(secondAsked, 1);
        QVERIFY(doc->hasLoaded());

        auto refused = m.open(false);
        // A callback that says no ends the load without publishing, and the document stays as new.
        QCoro::waitFor(refused->load([] { return false; }));
        QVERIFY(!refused->hasLoaded());

        // Cancelled while its reads wait behind other work on the store's thread. (Without the
        // gate, a busy machine may finish every read before the load is first awaited.)
        CancellationSource cancel;
        auto cancelled = m.open(false);
        // The semaphore starts at zero, so the job below blocks the store's thread until release()
        // is called.
        QSemaphore gate;
        auto blocking = m.f.store->run([&gate](MeetingStore &) { gate.acquire(); });
        auto loading = cancelled->loadIfNotCancelled(cancel.token());
        // Cancelled before the gate opens: the reads are still waiting at that point, so the load
        // is certain to see the cancellation before it could publish.
        cancel.cancel();
        gate.release();
        QCoro::waitFor(blocking);
        QCoro::waitFor(loading);
        QVERIFY(!cancelled->hasLoaded());
    }

    // A page left while its meeting still loads deletes the document under the load (the load's
    // reads wait behind other work on the store's thread): the load ends without touching it.
    void aDocumentDeletedWhileItLoadsIsLeftAlone()
    {
        Meeting m;
        auto doc = m.open(false);
        QSemaphore gate;
        auto blocking = m.f.store->run([&gate](MeetingStore &) { gate.acquire(); });
        auto loading = doc->load();
        // The load's coroutine is suspended here and its task lives on in "loading", while the
        // document it was started on is gone.
        doc.reset();
        gate.release();
        QCoro::waitFor(blocking);
        // There is nothing left to compare. The test passes when the load runs to its end without
        // reaching into the deleted document.
        QCoro::waitFor(loading);
    }

    void aSaveDuringALoadWins()
    {
        Meeting m;
        auto doc = m.open(false);
        // Neither task is awaited before the other has started, so the load and the save overlap.
        auto loading = doc->load();
        auto renaming = doc->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Bea"));
        QCoro::waitFor(renaming);
        QCoro::waitFor(loading);
        // Whether the load's read came before or after the save's is the executors' choice; either
        // way the saved name stands, in the document and on disk.
        QCOMPARE(doc->edits().speakerNames.value(QStringLiteral("S1")), QStringLiteral("Bea"));
        QCOMPARE(m.edits().speakerNames.value(QStringLiteral("S1")), QStringLiteral("Bea"));

        // A title saved after the load read the record but before it published: the load's
        // older record must not replace the saved one. The gate queues the save's job right
        // behind the load's first read.
        auto fresh = m.open(false);
        QSemaphore gate;
        auto blocking = m.f.store->run([&gate](MeetingStore &) { gate.acquire(); });
        auto overtaken = fresh->load();
        auto titling = fresh->setTitle(QStringLiteral("Renamed"));
        // Opened only after both are queued. The store then runs the load's first read, which
        // still sees "Weekly", and after it the save that writes "Renamed".
        gate.release();
        QCoro::waitFor(blocking);
        QCoro::waitFor(titling);
        QCoro::waitFor(overtaken);
        QVERIFY(!fresh->saveFailed());
        QCOMPARE(fresh->record()->title.value_or(QString()), QStringLiteral("Renamed"));
        QVERIFY(!fresh->hasLoaded()); // the overtaken load published nothing at all
    }

    void concurrentEditsAllLand()
    {
        Meeting m;
        auto doc = m.open();
        // Each document holds its own copy of the edits. If a save wrote that copy as it is, it
        // would drop what the other document saved in the meantime, so a save has to apply its
        // change to the edits on disk.
        auto other = m.open();
        // All three saves are started before the first is awaited, and they come from both
        // documents in turn.
        auto rename = doc->renameSpeaker(QStringLiteral("S0"), QStringLiteral("Me"));
        auto line = other->setLineText(QStringLiteral("m10000"), QStringLiteral("Hi all"));
        auto remove = doc->setLineRemoved(QStringLiteral("m20000"), true);
        QCoro::waitFor(rename);
        QCoro::waitFor(line);
        QCoro::waitFor(remove);
        const MeetingEdits stored = m.edits();
        QCOMPARE(stored.speakerNames.value(QStringLiteral("S0")), QStringLiteral("Me"));
        QCOMPARE(stored.utteranceText.value(QStringLiteral("m10000")), QStringLiteral("Hi all"));
        QVERIFY(stored.removedUtterances.contains(QStringLiteral("m20000")));
        // The last save of this document also took over the line text written by the other one, so
        // its edits equal the file and do not just contain its own two changes.
        QVERIFY(doc->edits() == stored);
    }

    void readOnlySavesFailUntilOneSucceeds()
    {
        Meeting m;
        auto doc = m.open();
        // Written behind the open document after its load. The document still takes the meeting
        // for writable, and only the save finds the newer version.
        m.writeEdits(newerEdits());
        QSignalSpy edits(doc.get(), &MeetingDocument::editsChanged);
        QCoro::waitFor(doc->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Bea")));
        QVERIFY(doc->saveFailed());
        QCOMPARE(edits.count(), 1); // re-assigned unchanged, so views drop stale names
        // The refused name is not kept in memory either, so the page does not show a name that was
        // never stored.
        QVERIFY(doc->edits().speakerNames.isEmpty());
        // The file still has the newer version, so the failed save did not write it back in the
        // older format.
        QCOMPARE(m.edits().version, 3);

        QVERIFY(!QCoro::waitFor(doc->unlinkSpeaker(QStringLiteral("S1"))) || doc->saveFailed());
        QCoro::waitFor(doc->deleteAudio());
        QVERIFY(doc->saveFailed());
        // The lock covers more than the edits: the audio is not deleted either, and the record
        // keeps its state.
        QCOMPARE(doc->record()->audio, MeetingAudioState::Uncompressed);

        QFile::remove(m.f.path(m.id, QStringLiteral("edits.json")));
        // The store remembers read-only meetings for its run: a new store sees the file anew.
        LibraryFixture &f = m.f;
        f.store = std::make_unique<MeetingStore>(f.root(), f.clock);
        auto fresh = m.open();
        QCoro::waitFor(fresh->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Bea")));
        QVERIFY(!fresh->saveFailed());
    }

    void speakerDecisions()
    {
        Meeting m;
        // The contact is saved in the directory first, because linkSpeaker() below accepts only
        // people it finds there.
        MeetingPerson dan = m.f.people->sync([](MeetingPeopleStore &p) {
            return p.save(std::nullopt, QStringLiteral("Dan Doe"), QStringLiteral("dan@example.org"));
        }).value();
        MeetingEdits edits;
        // Put into the file before the document opens, so the load finds a binding that no user
        // has confirmed.
        edits.automaticSpeakerContacts.insert(QStringLiteral("S1"), dan.id);
        m.writeEdits(edits);
        auto doc = m.open();

        // An automatic binding never names a person.
        QVERIFY(!doc->person(MeetingMentionTarget::forSpeaker(QStringLiteral("S1"))));

        // Linking writes three things in one save: the contact, its name as the speaker's name,
        // and the removal of the automatic binding that it replaces.
        QVERIFY(QCoro::waitFor(doc->linkSpeaker(QStringLiteral("S1"), dan)));
        QCOMPARE(m.edits().speakerContacts.value(QStringLiteral("S1")), dan.id);
        QCOMPARE(m.edits().speakerNames.value(QStringLiteral("S1")), dan.name);
        QVERIFY(!m.edits().automaticSpeakerContacts.contains(QStringLiteral("S1")));
        QCOMPARE(doc->person(MeetingMentionTarget::forSpeaker(QStringLiteral("S1")))->name, dan.name);

        // Typing a name detaches the contact; only white space removes the name too.
        QCoro::waitFor(doc->renameSpeaker(QStringLiteral("S1"), QStringLiteral(" \n ")));
        QVERIFY(m.edits().speakerNames.isEmpty());
        QVERIFY(m.edits().speakerContacts.isEmpty());
        // The speaker is also marked as suppressed, so the automatic binding is not made again
        // after the user has cleared it.
        QVERIFY(m.edits().suppressedAutomaticSpeakers.contains(QStringLiteral("S1")));

        // Linking needs a listed speaker and a known person.
        QVERIFY(!QCoro::waitFor(doc->linkSpeaker(QStringLiteral("S9"), dan)));
        QVERIFY(!QCoro::waitFor(doc->linkSpeaker(QStringLiteral("S1"), MeetingPerson{QUuid::createUuid(), QStringLiteral("X"), {}})));

        // Unlinking a speaker without binding still writes and suppresses.
        QVERIFY(QCoro::waitFor(doc->unlinkSpeaker(QStringLiteral("S0"))));
        QVERIFY(m.edits().suppressedAutomaticSpeakers.contains(QStringLiteral("S0")));

        // Merges: into itself does nothing; chains are followed by later decisions.
        QCOMPARE(QCoro::waitFor(doc->mergeSpeaker(QStringLiteral("S1"), QStringLiteral("S1"))), std::nullopt);
        // A merge answers with the speaker that was merged away, or with nothing when there was
        // nothing to do.
        QCOMPARE(QCoro::waitFor(doc->mergeSpeaker(QStringLiteral("S1"), QStringLiteral("S0"))), QStringLiteral("S1"));
        // S1 already stands for S0, so merging S0 into S1 comes out as S0 into itself and does
        // nothing. Without following the chain, the two would point at each other in a circle.
        QCOMPARE(QCoro::waitFor(doc->mergeSpeaker(QStringLiteral("S0"), QStringLiteral("S1"))), std::nullopt);
        // Asked for S1, but stored under S0, the speaker S1 was merged into. Reading the person of
        // S1 follows the same way back.
        QVERIFY(QCoro::waitFor(doc->linkSpeaker(QStringLiteral("S1"), dan)));
        QCOMPARE(m.edits().speakerContacts.value(QStringLiteral("S0")), dan.id);
        QCOMPARE(doc->person(MeetingMentionTarget::forSpeaker(QStringLiteral("S1")))->id, dan.id);
        // S1 shares the index of S0 while merged and gets its own, 1, after the merge is undone. A
        // speaker the meeting does not have, such as S7, gets 0.
        QCOMPARE(doc->colorIndex(QStringLiteral("S1")), 0);
        QCOMPARE(doc->colorIndex(QStringLiteral("S7")), 0);
        // The two calls differ on a merged speaker: markSelfSpeaker() follows the merge and stores
        // S0, while setSelfSpeaker() stores S1 exactly as given.
        QCoro::waitFor(doc->markSelfSpeaker(QStringLiteral("S1")));
        QCOMPARE(m.edits().selfSpeaker, QStringLiteral("S0"));
        QCoro::waitFor(doc->setSelfSpeaker(QStringLiteral("S1")));
        QCOMPARE(m.edits().selfSpeaker, QStringLiteral("S1"));
        QCoro::waitFor(doc->unmergeSpeaker(QStringLiteral("S1")));
        QVERIFY(m.edits().merges.isEmpty());
        QCOMPARE(doc->colorIndex(QStringLiteral("S1")), 1);
        QVERIFY(!doc->saveFailed());

        // Without a transcript only renaming works, on the speaker as given.
        QFile::remove(m.f.path(m.id, QStringLiteral("transcript.json")));
        // The document has to load again to notice that the transcript is gone. Until then it
        // still knows its speakers.
        QCoro::waitFor(doc->load());
        QVERIFY(!QCoro::waitFor(doc->unlinkSpeaker(QStringLiteral("S1"))));
        QCoro::waitFor(doc->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Bea")));
        QCOMPARE(m.edits().speakerNames.value(QStringLiteral("S1")), QStringLiteral("Bea"));
    }

    void contactsReachOpenDocuments()
    {
        Meeting m;
        auto doc = m.open();
        auto other = m.open();
        // Refused before anything is stored, so the list of people stays empty.
        const auto invalid = result(doc->addContact(QStringLiteral("Eve"), QStringLiteral("not an address")));
        QVERIFY(!invalid);
        QVERIFY(MeetingPeopleStore::is(invalid.error(), MeetingPeopleStore::Failure::InvalidEmail));
        QVERIFY(doc->people().isEmpty());

        const auto eve = result(doc->addContact(QStringLiteral("Eve"), QStringLiteral("eve@example.org")));
        QVERIFY(eve);
        QCOMPARE(doc->people().size(), 1);
        // The directory's change notice makes the other open document read it again.
        QTRY_COMPARE_WITH_TIMEOUT(other->people().size(), 1, 10000);
        const auto twice = result(doc->addContact(QStringLiteral("Eve 2"), QStringLiteral("EVE@example.org")));
        QVERIFY(MeetingPeopleStore::is(twice.error(), MeetingPeopleStore::Failure::DuplicateEmail));

        // The copy keeps Eve's identifier, so upserting it replaces her entry. Zed has a new one
        // and is added, which makes two people and not three.
        MeetingPerson renamed = *eve;
        renamed.name = QStringLiteral("Eve Ray");
        doc->upsertPerson(MeetingPerson{QUuid::createUuid(), QStringLiteral("Zed"), {}});
        doc->upsertPerson(renamed);
        QCOMPARE(doc->people().size(), 2);
        QCOMPARE(doc->people().first().name, QStringLiteral("Eve Ray"));
    }

    void noteMentionsBindToContacts()
    {
        // The location counts characters from the start of the text: "Email " has six, so "@dd"
        // begins at 6.
        MeetingMentionSpan span{6, QStringLiteral("@dd"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true};
        MeetingUserNote seen = note(QStringLiteral("Email @dd today"), {span});
        Meeting m({}, userNotesJson({}));
        // Replaces the notes file before the document is opened, so the stored note and "seen" are
        // the same note with the same text.
        m.f.call([&](MeetingStore &s) {
            (void)s.writeFile(MeetingUserNote::listToJson({seen}), QStringLiteral("user-notes.json"), m.id);
        });
        auto doc = m.open();
        const MeetingPerson doz{QUuid::createUuid(), QStringLiteral("Doz Duv"), {}};

        // Text without mentions is still one run, so a page can draw it the same way as text with
        // mentions.
        const auto plain = doc->runs(QStringLiteral("No one"), {});
        QCOMPARE(plain.size(), size_t(1));
        QVERIFY(!plain[0].target && !plain[0].isLinked && !plain[0].isExplicit);
        QVERIFY(!QCoro::waitFor(doc->linkNoteMention(seen, 0, doz))); // plain text
        // The note splits into three runs, "Email ", "@dd" and " today", with indexes 0 to 2. So 3
        // and -1 lie outside and are refused without a change.
        QVERIFY(!QCoro::waitFor(doc->linkNoteMention(seen, 3, doz)));
        QVERIFY(!QCoro::waitFor(doc->linkNoteMention(seen, -1, doz)));

        QVERIFY(QCoro::waitFor(doc->linkNoteMention(seen, 1, doz)));
        QCOMPARE(doc->userNotes().size(), size_t(1));
        const MeetingUserNote linked = doc->userNotes().front();
        // The whole label "@dd" is replaced by the contact's name, without the "@". The mention
        // still starts at 6, its label is now "Doz Duv", and its target has changed from the
        // speaker to the contact.
        QCOMPARE(linked.text, QStringLiteral("Email Doz Duv today"));
        QCOMPARE(linked.mentions.size(), size_t(1));
        QCOMPARE(linked.mentions[0].location, 6);
        QCOMPARE(linked.mentions[0].label, QStringLiteral("Doz Duv"));
        QVERIFY(linked.mentions[0].target == MeetingMentionTarget::forContact(doz.id));
        // Linking a mention changes the user's own notes, so it stamps their edit time as typing
        // would.
        QVERIFY(m.edits().userNotesEditedAt);

        // The note as first seen no longer matches what is stored.
        const MeetingPerson ann{QUuid::createUuid(), QStringLiteral("Ann Lee"), {}};
        // "seen" still says "Email @dd today" while the file says "Email Doz Duv today". The link
        // is refused, since run 1 of the old text need not be the same words in the new one.
        QVERIFY(!QCoro::waitFor(doc->linkNoteMention(seen, 1, ann)));
        QVERIFY(doc->saveFailed());
    }

    void summaryMentionsBindToContacts()
    {
        Meeting m;
        // "Ask " has four characters, so the mention begins at 4.
        const MeetingSpanList spans{MeetingMentionSpan{4, QStringLiteral("@dd"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
        Json notes = aiNotes(QStringLiteral("g1"), {});
        notes["notes"]["overview"] = "Ask @dd today";
        m.f.call([&](MeetingStore &s) { (void)s.writeFile(notes, QStringLiteral("notes.json"), m.id); });
        MeetingDocument doc(m.id, *m.f.store, *m.f.people, QStringLiteral("Ada"), overviewHooks(spans));
        QCoro::waitFor(doc.load());
        const auto fieldRuns = doc.runs(QStringLiteral("overview"));
        // "Ask ", "@dd" and " today": run 1 is the mention, and runs 0 and 2 are plain text.
        QCOMPARE(fieldRuns.size(), size_t(3));
        QVERIFY(doc.runs(QStringLiteral("gist")).empty());
        const MeetingPerson doz{QUuid::createUuid(), QStringLiteral("Doz Duv"), {}};
        // A copy, because it stands for what the user looked at. The document's own notes change
        // later in the test.
        const MeetingNotesDocument seen = *doc.notes();
        // Plain text cannot be linked. That is an answer of false and not an error, unlike the
        // conflict below.
        QCOMPARE(result(doc.linkSummaryMention(QStringLiteral("overview"), seen, fieldRuns, 0, doz)).value(), false);

        // The notes written again since the user looked: a conflict, nothing written.
        Json regenerated = notes;
        regenerated["generation"] = "g2";
        // The document is not loaded again and still shows g1. Only the save, which reads the
        // file, can notice that the notes on disk are now g2.
        m.f.call([&](MeetingStore &s) { (void)s.writeFile(regenerated, QStringLiteral("notes.json"), m.id); });
        const auto refused = result(doc.linkSummaryMention(QStringLiteral("overview"), seen, fieldRuns, 1, doz));
        QVERIFY(MeetingSummarySaveErrors::is(refused.error(), MeetingSummarySaveErrors::Kind::Conflict));
        QVERIFY(doc.saveFailed());
        QVERIFY(m.edits().summaryCorrections.empty());

        // Puts generation g1 back, so the same "seen" and the same runs fit the file again and the
        // link goes through.
        m.f.call([&](MeetingStore &s) { (void)s.writeFile(notes, QStringLiteral("notes.json"), m.id); });
        QVERIFY(result(doc.linkSummaryMention(QStringLiteral("overview"), seen, fieldRuns, 1, doz)).value());
        QVERIFY(!doc.saveFailed());
        // The notes file still has the old overview. The new one comes from the stored correction,
        // applied on top of the notes.
        QCOMPARE(doc.notes()->notes.overview, QStringLiteral("Ask Doz Duv today"));
        const auto stored = m.edits().summaryCorrections;
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].originalText, QStringLiteral("Ask @dd today"));
        QCOMPARE(stored[0].mentions->front().label, QStringLiteral("Doz Duv"));
        QVERIFY(stored[0].mentions->front().target == MeetingMentionTarget::forContact(doz.id));
    }

    void replacingNoteText_data()
    {
        // The text of the note on disk at the time of the save. With sameNote false the note there
        // has another identifier, as if the one seen had been deleted.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("sameNote");
        QTest::addColumn<QString>("expected"); // empty: a conflict
        QTest::newRow("unchanged since seen") << "old" << true << "new";
        // Someone has already stored exactly the wanted text. Nothing is lost by accepting that,
        // so it counts as a success and not as a conflict.
        QTest::newRow("already the new text") << "new" << true << "new";
        QTest::newRow("changed elsewhere") << "other" << true << "";
        QTest::newRow("deleted elsewhere") << "old" << false << "";
    }
    void replacingNoteText()
    {
        QFETCH(QString, stored);
        QFETCH(bool, sameNote);
        QFETCH(QString, expected);
        const MeetingUserNote seen = note(QStringLiteral("old"));
        // Copies the identifier too, so by default only the text differs from the note that was
        // seen.
        MeetingUserNote onDisk = seen;
        onDisk.text = stored;
        if (!sameNote)
            onDisk.id = QUuid::createUuid();
        std::vector<MeetingUserNote> list{onDisk};
        // Works on a list in memory, so the cases need no meeting and no file.
        const Status status = MeetingDocument::replaceNoteText(list, seen, QStringLiteral("new"), {});
        if (expected.isEmpty()) {
            QVERIFY(!status);
            QVERIFY(MeetingSummarySaveErrors::is(status.error(), MeetingSummarySaveErrors::Kind::Conflict));
            // A conflict leaves the list as it was, so the other change is not lost.
            QCOMPARE(list.front().text, stored);
        } else {
            QVERIFY(status);
            QCOMPARE(list.front().text, expected);
        }
    }

    void lineCorrections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty: no correction
        QTest::newRow("spaces only") << " \n " << "";
        // Without its spaces the text is "Hi", just what was transcribed for m10000. Storing it
        // would mark the line as corrected although nothing differs.
        QTest::newRow("transcribed text with spaces") << "  Hi \n" << "";
        QTest::newRow("one letter changed") << " Ho " << "Ho";
    }
    void lineCorrections()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        MeetingEdits edits;
        // There is a correction to begin with, so an empty result shows that it was taken out and
        // not merely that none was written.
        edits.utteranceText.insert(QStringLiteral("m10000"), QStringLiteral("Earlier fix"));
        Meeting m(edits.toJson());
        auto doc = m.open();
        QCoro::waitFor(doc->setLineText(QStringLiteral("m10000"), text));
        // A missing key reads as an empty string, which is what the rows expect when there is no
        // correction.
        QCOMPARE(m.edits().utteranceText.value(QStringLiteral("m10000")), stored);
        QCOMPARE(doc->line(QStringLiteral("m10000"))->text, stored.isEmpty() ? QStringLiteral("Hi") : stored);
    }

    void lineSpeakersAndRemoval()
    {
        Meeting m;
        auto doc = m.open();
        QCoro::waitFor(doc->reassignLine(QStringLiteral("m10000"), QStringLiteral("S0")));
        QCOMPARE(doc->line(QStringLiteral("m10000"))->speaker, QStringLiteral("S0"));
        // S1 is the speaker in the transcript, so giving the line back removes the change and does
        // not store a second one.
        QCoro::waitFor(doc->reassignLine(QStringLiteral("m10000"), QStringLiteral("S1")));
        QVERIFY(m.edits().utteranceSpeakers.isEmpty());
        QCoro::waitFor(doc->reassignLine(QStringLiteral("m0"), QStringLiteral("S1")));
        // Passing no speaker has the same effect as naming the transcribed one: the stored change
        // goes away.
        QCoro::waitFor(doc->reassignLine(QStringLiteral("m0"), std::nullopt));
        QVERIFY(m.edits().utteranceSpeakers.isEmpty());

        QCoro::waitFor(doc->setLineRemoved(QStringLiteral("m0"), true));
        // Asking twice is not a toggle: the line stays removed and is listed once.
        QCoro::waitFor(doc->setLineRemoved(QStringLiteral("m0"), true));
        QCOMPARE(m.edits().removedUtterances.size(), 1);
        // A removed line can still be looked up with its text, so a page is able to show it and
        // offer it back.
        QCOMPARE(doc->line(QStringLiteral("m0"))->text, QStringLiteral("Hello there"));
        QVERIFY(!doc->line(QStringLiteral("nope")));
        QVERIFY(!doc->saveFailed());
    }

    // A change that leaves the edits as they were writes nothing: the file keeps a key that
    // only a rewrite would drop. A real change rewrites it.
    void anUnchangedEditWritesNothing()
    {
        Meeting m;
        auto doc = m.open();
        const QString path = m.f.path(m.id, QStringLiteral("edits.json"));
        // Valid edits with one key more, which MeetingEdits does not keep. A save that writes the
        // file again drops the key.
        Json kept = MeetingEdits().toJson();
        kept["keptUntilRewritten"] = true;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(kept.dump()));
        file.close();

        // Both calls ask for what is already so: m0 is not removed, and S0 is its speaker in the
        // transcript.
        QCoro::waitFor(doc->setLineRemoved(QStringLiteral("m0"), false));
        QCoro::waitFor(doc->reassignLine(QStringLiteral("m0"), QStringLiteral("S0")));
        QVERIFY(!doc->saveFailed());
        QVERIFY(readJson(path).contains("keptUntilRewritten"));

        QCoro::waitFor(doc->setLineRemoved(QStringLiteral("m0"), true));
        QVERIFY(!readJson(path).contains("keptUntilRewritten"));
        QCOMPARE(m.edits().removedUtterances.size(), 1);
    }

    // Lines are found by their identifier from the transcript read last: one gone from a
    // transcript written again is not found, and the others read as they now are.
    void linesFollowTheTranscriptReadLast()
    {
        Meeting m;
        auto doc = m.open();
        QCOMPARE(doc->line(QStringLiteral("m20000"))->text, QStringLiteral("Bye"));
        // Written past the document, which goes on using the old transcript until the load below.
        // The new one has two lines, found again as m0 and m10000.
        m.f.call([&](MeetingStore &s) {
            (void)s.writeFile(transcriptJson({{QStringLiteral("S1"), QStringLiteral("Hello again")}, {QStringLiteral("S0"), QStringLiteral("Hi")}}),
                              QStringLiteral("transcript.json"), m.id);
        });
        QCoro::waitFor(doc->load());
        QVERIFY(!doc->line(QStringLiteral("m20000")));
        QCOMPARE(doc->line(QStringLiteral("m0"))->text, QStringLiteral("Hello again"));
        // The identifier stays while the line behind it has changed: m10000 was spoken by S1
        // before and by S0 now.
        QCOMPARE(doc->line(QStringLiteral("m10000"))->speaker, QStringLiteral("S0"));
    }

    void actionItemsOfOldNotesDropTheirLegacyKey()
    {
        // Notes of version 1, whose finished items may be stored under a bare key such as "a3",
        // without the generation.
        const Json notes = aiNotes(QStringLiteral("g1"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 1);
        MeetingEdits edits;
        edits.completedActions.insert(QStringLiteral("a3"), true);
        Meeting m(edits.toJson());
        // Replaces the version 2 notes that the Meeting constructor wrote, before the document is
        // opened.
        m.f.call([&](MeetingStore &s) { (void)s.writeFile(notes, QStringLiteral("notes.json"), m.id); });
        auto doc = m.open();
        // The argument counts from zero and the key from one: item 2 is the third, "C", and is
        // stored as "g1/a3".
        QCoro::waitFor(doc->setActionItemDone(2, true));
        QVERIFY(m.edits().completedActions.value(QStringLiteral("g1/a3")));
        QCoro::waitFor(doc->setActionItemDone(2, false));
        // Both keys have to go. If the old "a3" were left, the item would still count as done
        // after the user cleared it.
        QVERIFY(m.edits().completedActions.isEmpty());
    }

    void userNotesSave()
    {
        Meeting m;
        auto doc = m.open();
        QSignalSpy failed(doc.get(), &MeetingDocument::saveFailedChanged);
        const QDateTime first = json::fromReferenceSeconds(800000100);
        // An empty list over no notes changes nothing, so there is no result and no edit time.
        // Otherwise just opening and closing the editor would make the notes look edited.
        QCOMPARE(QCoro::waitFor(doc->saveUserNotes({}, std::nullopt, first)), std::nullopt);
        QVERIFY(!m.edits().userNotesEditedAt);

        const MeetingUserNote a = note(QStringLiteral("Agenda"));
        const auto saved = QCoro::waitFor(doc->saveUserNotes({a}, std::nullopt, first));
        QVERIFY(saved);
        QCOMPARE(doc->userNotes().size(), size_t(1));
        QCOMPARE(m.edits().userNotesEditedAt, first);
        // The edit at 800000100 is 100 s later than the generation of the AI notes, so they no
        // longer cover everything the user wrote.
        QVERIFY(doc->userNotesEditedSinceNotes());

        const QDateTime atGeneration = json::fromReferenceSeconds(800000000);
        // Saving an empty list over existing notes is a real change: the file is deleted and the
        // edit time is still written.
        QVERIFY(QCoro::waitFor(doc->saveUserNotes({}, std::nullopt, atGeneration)));
        QVERIFY(!QFile::exists(m.f.path(m.id, QStringLiteral("user-notes.json"))));
        QCOMPARE(m.edits().userNotesEditedAt, atGeneration);
        // An edit at the very moment of the generation does not count as later.
        QVERIFY(!doc->userNotesEditedSinceNotes());
        // The first save returned nothing as well, but having nothing to do is not a failure and
        // sends no signal.
        QCOMPARE(failed.count(), 0);

        // Someone else wrote the file; a reload publishes it.
        m.f.call([&](MeetingStore &s) { (void)s.writeFile(MeetingUserNote::listToJson({a}), QStringLiteral("user-notes.json"), m.id); });
        QSignalSpy changed(doc.get(), &MeetingDocument::userNotesChanged);
        QCOMPARE(QCoro::waitFor(doc->reloadUserNotes()).size(), size_t(1));
        QCoro::waitFor(doc->reloadUserNotes());
        // The first reload finds a new note and reports it. The second reads the same content and
        // stays silent, so there is one signal for two reloads.
        QCOMPARE(changed.count(), 1);
    }

    // The notepad writes the notes file while the open page is busy with it; the reload that
    // follows the write shows the notepad's notes, and nothing read before the write, but
    // published after the reload, puts the older ones back.
    void aReloadIsNeverUndoneByAnOlderRead_data()
    {
        QTest::addColumn<bool>("byLoad");
        QTest::newRow("a load that read the file before the write") << true;
        QTest::newRow("a save written before it, still stamping its edit time") << false;
    }
    void aReloadIsNeverUndoneByAnOlderRead()
    {
        QFETCH(bool, byLoad);
        Meeting m({}, userNotesJson({}));
        auto doc = m.open();
        const MeetingUserNote venue = note(QStringLiteral("Book the venue"));
        // Writes through the store without telling the document, as another part of the
        // application would.
        const auto writeNotepad = [&] {
            m.f.call([&](MeetingStore &s) { (void)s.writeFile(MeetingUserNote::listToJson({venue}), QStringLiteral("user-notes.json"), m.id); });
        };
        if (byLoad) {
            // Shows that the callback really ran. Without it the test could pass although the
            // write and the load never overlapped.
            bool reloaded = false;
            // The callback is called when the load has read its files but has not published yet.
            // Writing and reloading in there makes the load's own copy of the notes out of date at
            // the worst moment.
            QCoro::waitFor(doc->load([&] {
                writeNotepad();
                QCoro::waitFor(doc->reloadUserNotes());
                reloaded = true;
                return true;
            }));
            QVERIFY(reloaded);
        } else {
            // Started but not awaited, so its write is queued ahead of the notepad's, while the
            // step that stamps the edit time is still to come.
            auto saving = doc->saveUserNotes({note(QStringLiteral("Agenda"))}, std::nullopt, json::fromReferenceSeconds(800000100));
            writeNotepad();
            auto reloading = doc->reloadUserNotes();
            QVERIFY(QCoro::waitFor(std::move(saving)));
            QCoro::waitFor(std::move(reloading));
        }
        // In both cases the work started earlier ends after the notepad's write, and its older
        // notes must not appear again.
        QCOMPARE(doc->userNotes(), std::vector<MeetingUserNote>{venue});
    }

    // A reload after the meeting was rewritten (a new title, transcript, summary and own notes):
    // whichever change a view hears first, what it reads is all of one load, never the new
    // record beside the summary, lines or notes of the load before.
    void aLoadIsHeardWhole()
    {
        Meeting m({}, userNotesJson({}));
        auto doc = m.open();
        QCOMPARE(doc->notes()->generation, QStringLiteral("g1"));
        MeetingRecord record = m.f.call([&](MeetingStore &s) { return s.record(m.id); }).value();
        record.title = QStringLiteral("Retro");
        m.f.call([&](MeetingStore &s) {
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), m.id);
            (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), QStringLiteral("Wrap up")}}), QStringLiteral("transcript.json"), m.id);
            (void)s.writeFile(aiNotes(QStringLiteral("g2"), {QStringLiteral("Ship it")}), QStringLiteral("notes.json"), m.id);
            (void)s.writeFile(MeetingUserNote::listToJson({note(QStringLiteral("Retro board"))}), QStringLiteral("user-notes.json"), m.id);
        });
        // What each part of the document says: the load before (false) or the new one (true).
        const auto parts = [&] {
            // Each entry is something that differs between the two loads, so a list with both true
            // and false means that the document shows a mixture.
            return QList<bool>{doc->record() && doc->record()->title == QStringLiteral("Retro"),
                               doc->transcript() && doc->transcript()->utterances.size() == 1,
                               doc->notes() && doc->notes()->generation == QStringLiteral("g2"),
                               doc->userNotes().size() == 1};
        };
        QStringList mixed;
        int heard = 0;
        for (auto [signal, name] : {std::pair{&MeetingDocument::recordChanged, "record"}, {&MeetingDocument::transcriptChanged, "transcript"},
                                    {&MeetingDocument::notesChanged, "notes"}, {&MeetingDocument::editsChanged, "edits"},
                                    {&MeetingDocument::userNotesChanged, "user notes"}, {&MeetingDocument::peopleChanged, "people"},
                                    {&MeetingDocument::isReadOnlyChanged, "read-only"}}) {
            // The name is copied because the loop variable is gone when the signal arrives. The
            // counter and the lists are taken by reference, as they outlive the load.
            connect(doc.get(), signal, this, [&, name = name] {
                ++heard;
                const QList<bool> now = parts();
                // All false is accepted here: a signal sent before anything was replaced shows the
                // old state, and that is still one whole load.
                if (now.contains(true) && now.contains(false))
                    mixed << QString::fromLatin1(name);
            });
        }
        QCoro::waitFor(doc->load());
        QCOMPARE(parts(), (QList<bool>{true, true, true, true}));
        // Record, transcript, notes and user notes have all changed, so at least four signals are
        // due. Without this check a document that sent none would pass.
        QVERIFY(heard >= 4);
        QVERIFY2(mixed.isEmpty(), qPrintable(QStringLiteral("a mixed state heard at: ") + mixed.join(QStringLiteral(", "))));
        // The connected lambdas refer to local variables that are destroyed before the document,
        // so a late signal must not reach them.
        doc->disconnect(this);
    }

    // Each save after a failed one: whichever change a view hears first (the save state cleared,
    // the notes, the edits, the own notes or the record), what it reads is all of the save,
    // never the saved notes beside the edits before them, nor "saved" beside what was not yet.
    void anEditIsHeardWhole_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("a summary mention linked") << "summary mention";
        QTest::newRow("a note mention linked") << "note mention";
        QTest::newRow("own notes saved") << "own notes";
        QTest::newRow("a speaker renamed") << "rename";
        QTest::newRow("the title set") << "title";
    }
    void anEditIsHeardWhole()
    {
        QFETCH(QString, edit);
        const MeetingMentionSpan noteSpan{6, QStringLiteral("@dd"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true};
        const MeetingUserNote seenNote = note(QStringLiteral("Email @dd today"), {noteSpan});
        Meeting m({}, MeetingUserNote::listToJson({seenNote}));
        const MeetingSpanList spans{MeetingMentionSpan{4, QStringLiteral("@dd"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
        Json notes = aiNotes(QStringLiteral("g1"), {});
        notes["notes"]["overview"] = "Ask @dd today";
        m.f.call([&](MeetingStore &s) { (void)s.writeFile(notes, QStringLiteral("notes.json"), m.id); });
        MeetingDocument doc(m.id, *m.f.store, *m.f.people, QStringLiteral("Ada"), overviewHooks(spans));
        QCoro::waitFor(doc.load());
        const MeetingPerson doz{QUuid::createUuid(), QStringLiteral("Doz Duv"), {}};
        // A note no longer stored: its link is refused, and the document says a save failed.
        QVERIFY(!QCoro::waitFor(doc.linkNoteMention(note(QStringLiteral("Email @dd now"), {noteSpan}), 1, doz)));
        // Starting with a failed save makes the clearing of that state one of the changes a view
        // can hear, along with the change itself.
        QVERIFY(doc.saveFailed());

        const QDateTime editedAt = json::fromReferenceSeconds(800000100);
        // A function without a result, because QVERIFY leaves the function it stands in with a
        // plain return. A failure inside is still recorded for the test.
        std::function<void()> act;
        // What the save changes in the document, each true once the document says it.
        std::function<QList<bool>()> parts;
        if (edit == QLatin1String("summary mention")) {
            const auto fieldRuns = doc.runs(QStringLiteral("overview"));
            const MeetingNotesDocument seen = *doc.notes();
            // The runs and the notes are copied into the lambda, since they belong to this block
            // and act() is called after it has ended.
            act = [&, fieldRuns, seen] { QVERIFY(result(doc.linkSummaryMention(QStringLiteral("overview"), seen, fieldRuns, 1, doz)).value()); };
            parts = [&] {
                return QList<bool>{doc.notes() && doc.notes()->notes.overview == QStringLiteral("Ask Doz Duv today"),
                                   doc.edits().summaryCorrections.size() == 1};
            };
        } else if (edit == QLatin1String("note mention") || edit == QLatin1String("own notes")) {
            if (edit == QLatin1String("note mention"))
                act = [&] { QVERIFY(QCoro::waitFor(doc.linkNoteMention(seenNote, 1, doz))); };
            else
                act = [&] { QVERIFY(QCoro::waitFor(doc.saveUserNotes({seenNote, note(QStringLiteral("Agenda"))}, std::nullopt, editedAt))); };
            parts = [&, edit] {
                const bool saved = edit == QLatin1String("note mention")
                                       ? doc.userNotes().size() == 1 && doc.userNotes().front().text == QStringLiteral("Email Doz Duv today")
                                       : doc.userNotes().size() == 2;
                // Both kinds of change to the user's notes touch two files, the notes and the edit
                // time in the edits, so there are two parts that could be heard apart.
                return QList<bool>{saved, doc.edits().userNotesEditedAt.has_value()};
            };
        } else if (edit == QLatin1String("rename")) {
            act = [&] { QCoro::waitFor(doc.renameSpeaker(QStringLiteral("S1"), QStringLiteral("Bea"))); };
            // A rename touches only the edits. The save state added by all() is then the second
            // part it could be out of step with.
            parts = [&] { return QList<bool>{doc.edits().speakerNames.value(QStringLiteral("S1")) == QStringLiteral("Bea")}; };
        } else {
            act = [&] { QCoro::waitFor(doc.setTitle(QStringLiteral("Retro"))); };
            parts = [&] { return QList<bool>{doc.record() && doc.record()->title == QStringLiteral("Retro")}; };
        }
        // The save state joins the other parts, turned around so that true means the new state
        // here too.
        const auto all = [&] { return parts() << !doc.saveFailed(); };
        // Everything has to be false before the save. A part that was already true would be
        // reported as a mixture at the first signal.
        QVERIFY(!all().contains(true));

        QStringList mixed;
        int heard = 0;
        for (auto [signal, name] : {std::pair{&MeetingDocument::recordChanged, "record"}, {&MeetingDocument::transcriptChanged, "transcript"},
                                    {&MeetingDocument::notesChanged, "notes"}, {&MeetingDocument::editsChanged, "edits"},
                                    {&MeetingDocument::userNotesChanged, "user notes"}, {&MeetingDocument::peopleChanged, "people"},
                                    {&MeetingDocument::isReadOnlyChanged, "read-only"}, {&MeetingDocument::saveFailedChanged, "save state"}}) {
            connect(&doc, signal, this, [&, name = name] {
                ++heard;
                const QList<bool> now = all();
                if (now.contains(true) && now.contains(false))
                    mixed << QString::fromLatin1(name);
            });
        }
        act();
        QVERIFY(!all().contains(false));
        // At least the cleared save state and one changed part have to be heard, or the search for
        // mixtures would have had nothing to look at.
        QVERIFY(heard >= 2);
        QVERIFY2(mixed.isEmpty(), qPrintable(QStringLiteral("a mixed state heard at: ") + mixed.join(QStringLiteral(", "))));
        // The document is declared before the variables used in the lambdas and is therefore
        // destroyed after them.
        doc.disconnect(this);
    }

    void audioAndStaleness()
    {
        Meeting m;
        MeetingRecord record = m.f.call([&](MeetingStore &s) { return s.record(m.id); }).value();
        record.audio = MeetingAudioState::Compressed;
        // Only the transcript's revision is raised. The notes still belong to revision 0, which
        // makes them stale.
        record.transcriptRevision = 1;
        m.f.call([&](MeetingStore &s) { (void)s.writeRecord(m.id, record); });
        auto doc = m.open();
        // The record says the audio is compressed, but that alone is not enough: a path is given
        // only when the file is there.
        QVERIFY(!doc->audioPath()); // no file
        QFile audio(m.f.path(m.id, QStringLiteral("audio.m4a")));
        // Opening the file for writing creates it empty, which is enough, since only its presence
        // counts here.
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.close();
        // Looked for when asked: a page opened while the file was away (a restore from a backup,
        // a disk mounted late) offers it as soon as it is there, and a load keeps offering it.
        QCOMPARE(doc->audioPath(), audio.fileName());
        QCoro::waitFor(doc->load());
        QCOMPARE(doc->audioPath(), audio.fileName());
        QVERIFY(doc->notesAreStale()); // notes of revision 0, transcript of revision 1

        QCoro::waitFor(doc->deleteAudio());
        QVERIFY(!doc->saveFailed());
        // The record keeps the fact that there was audio which has been deleted, and the file
        // itself is gone as well.
        QCOMPARE(doc->record()->audio, MeetingAudioState::Deleted);
        QVERIFY(!doc->audioPath());
        QVERIFY(!audio.exists());

        // White space at the ends is cut and each run inside becomes one space, so the title fits
        // on a single line: "  Plan\n\nreview " is stored as "Plan review".
        QCoro::waitFor(doc->setTitle(QStringLiteral("  Plan\n\nreview ")));
        QVERIFY(!doc->saveFailed());
        QCOMPARE(doc->record()->title.value_or(QString()), QStringLiteral("Plan review"));
    }

    // Compressed audio deleted behind the open page (a file manager, a clean-up) is not offered
    // for playback: the page asks again each time and hears that it is gone.
    void audioDeletedAfterTheLoadIsNotOffered()
    {
        Meeting m;
        MeetingRecord record = m.f.call([&](MeetingStore &s) { return s.record(m.id); }).value();
        record.audio = MeetingAudioState::Compressed;
        m.f.call([&](MeetingStore &s) { (void)s.writeRecord(m.id, record); });
        QFile audio(m.f.path(m.id, QStringLiteral("audio.m4a")));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.close();
        auto doc = m.open();
        QCOMPARE(doc->audioPath(), audio.fileName());
        QVERIFY(audio.remove());
        QVERIFY(!doc->audioPath());
    }

    void keptTracksAreReadWithTheRecord()
    {
        // The page asks on every refresh: the answer is the one the load read off the main
        // thread, and only the next load (the record rewritten) reads the folder again.
        Meeting m;
        auto doc = m.open();
        QVERIFY(!doc->keepsUncompressedAudio()); // no track: a meeting without audio
        QFile track(m.f.path(m.id, QStringLiteral("mic-0000.wav")));
        QVERIFY(track.open(QIODevice::WriteOnly));
        track.close();
        // The file is there now, but the answer is still the one of the last load.
        QVERIFY(!doc->keepsUncompressedAudio());
        QCoro::waitFor(doc->load());
        QVERIFY(doc->keepsUncompressedAudio());
        QVERIFY(track.remove());
        // The same the other way round: the track is gone, and the document says so only after the
        // next load.
        QVERIFY(doc->keepsUncompressedAudio());
        QCoro::waitFor(doc->load());
        QVERIFY(!doc->keepsUncompressedAudio());
    }

    void copyAndExport()
    {
        Meeting m;
        auto doc = m.open();
        const QString text = doc->notesText().value();
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("# Weekly"));
        QCOMPARE(lines.value(2), doc->exportHeader()->summaryLine);
        QVERIFY(lines.value(4).startsWith(QStringLiteral("**") + MeetingNotesHeadings::forLanguage(QStringLiteral("en")).speakers));
        QVERIFY(text.contains(QStringLiteral("Overview\n")));
        QVERIFY(text.contains(QStringLiteral("Send the deck")));
        // The copy ends with exactly one line break, so that text can be put after it without a
        // gap of unknown size.
        QVERIFY(text.endsWith(QLatin1Char('\n')) && !text.endsWith(QStringLiteral("\n\n")));
        QVERIFY(!doc->sectionText(QStringLiteral("no-such-block")));
        QVERIFY(doc->sectionText(QStringLiteral("next-steps")).value().contains(QStringLiteral("Call Ana")));
        const auto exported = doc->markdownExport().value();
        QVERIFY(exported.second.endsWith(QStringLiteral(" Weekly.md")));
        QVERIFY(exported.first.contains(QStringLiteral("Hello there")));
        // The copy is the file's notes part to the letter: only the transcript follows it there.
        QVERIFY(exported.first.startsWith(text + QStringLiteral("\n## ")
                                          + MeetingNotesHeadings::forLanguage(QStringLiteral("en")).transcript + QStringLiteral("\n\n")));
        // The line begins ten seconds into the meeting, shown as minutes and seconds.
        QCOMPARE(doc->timestamp(QStringLiteral("m10000")), QStringLiteral("00:10"));
        QVERIFY(!doc->timestamp(QStringLiteral("nope")));

        // Without notes the copy is the export's header and transcript.
        for (const auto &[title, heading] : {std::pair{std::optional<QString>(), QStringLiteral("# Untitled meeting\n")},
                                             std::pair{std::optional<QString>(QString()), QStringLiteral("# \n")}}) {
            // A missing title and an empty one differ: the first is replaced by "Untitled
            // meeting", the second is written as it is, which leaves a bare "# ".
            MeetingRecord record = readyRecord(QString());
            record.title = title;
            // Notes that were never requested are not missing notes. The copy then consists of the
            // header and the transcript.
            record.notes = MeetingNotesState::NotRequested;
            const QUuid id = m.f.addMeeting(record, transcriptJson({{QStringLiteral("S1"), QStringLiteral("Only line")}}));
            MeetingDocument bare(id, *m.f.store, *m.f.people);
            QCoro::waitFor(bare.load());
            QVERIFY(bare.notesText()->startsWith(heading));
            QVERIFY(bare.notesText()->contains(QStringLiteral("Only line")));
        }

        QFile::remove(m.f.path(m.id, QStringLiteral("transcript.json")));
        QCoro::waitFor(doc->load());
        // The notes file is still there, but without a transcript neither the copy nor the export
        // is offered.
        QVERIFY(!doc->notesText() && !doc->markdownExport());
    }

    // Between the speakers line and the first block: the gist in bold, then the overview, each
    // after an empty line and each left out (with its empty line) when there is nothing to say.
    void notesTextLeadsWithGistAndOverview_data()
    {
        // Kept apart from the text, so that a gist that is absent and one that is empty can both
        // be described.
        QTest::addColumn<bool>("hasGist");
        QTest::addColumn<QString>("gist");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("lead");
        QTest::newRow("both") << true << QStringLiteral("Ship on Friday") << QStringLiteral("We met.")
                              << QStringList{QString(), QStringLiteral("**Ship on Friday**"), QString(), QStringLiteral("We met.")};
        QTest::newRow("no gist") << false << QString() << QStringLiteral("We met.")
                                 << QStringList{QString(), QStringLiteral("We met.")};
        // With nothing to say the expected lead is empty, and the blocks follow the speakers line
        // at once.
        QTest::newRow("empty gist and overview") << true << QString() << QString() << QStringList{};
    }
    void notesTextLeadsWithGistAndOverview()
    {
        QFETCH(bool, hasGist);
        QFETCH(QString, gist);
        QFETCH(QString, overview);
        QFETCH(QStringList, lead);
        MeetingNotesDocument notes = aiNotesDocument(QStringLiteral("g1"), {QStringLiteral("Send the deck")});
        notes.notes.gist = hasGist ? std::optional(gist) : std::nullopt;
        notes.notes.overview = overview;
        LibraryFixture f;
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("Weekly")),
                                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello there")}}), notes.toJson());
        MeetingDocument doc(id, *f.store, *f.people, QStringLiteral("Ada"));
        QCoro::waitFor(doc.load());
        const QStringList lines = doc.notesText().value().split(QLatin1Char('\n'));
        QVERIFY(lines.value(4).startsWith(QStringLiteral("**") + MeetingNotesHeadings::forLanguage(QStringLiteral("en")).speakers));
        QCOMPARE(lines.mid(5, lead.size()), lead);
        // Then the blocks, each after an empty line.
        QCOMPARE(lines.value(5 + lead.size()), QString());
        QVERIFY(!lines.value(6 + lead.size()).isEmpty());
        // Four asterisks in a row would be the bold marks around an empty gist.
        QVERIFY(!doc.notesText()->contains(QStringLiteral("****")));
    }

    void questionSources()
    {
        MeetingEdits edits;
        // The edits touch all three lines. The removed m0 drops out, m10000 goes to S2 and through
        // the merge to S1, and m20000 keeps its speaker S1 but gets a corrected text.
        edits.removedUtterances.insert(QStringLiteral("m0"));
        edits.utteranceSpeakers.insert(QStringLiteral("m10000"), QStringLiteral("S2"));
        edits.merges.insert(QStringLiteral("S2"), QStringLiteral("S1"));
        edits.utteranceText.insert(QStringLiteral("m20000"), QStringLiteral("Goodbye"));
        Meeting m(edits.toJson());
        auto doc = m.open();
        const MeetingAskSources sources = doc->askSources().value();
        QCOMPARE(sources.meetings.size(), size_t(1));
        const auto &lines = sources.meetings[0].lines;
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].speaker, QStringLiteral("S1"));
        QCOMPARE(lines[1].text, QStringLiteral("Goodbye"));
        // S0, the user, spoke only in the removed line, so neither line left is the user's own.
        QVERIFY(!lines[0].isUser && !lines[1].isUser);
        QCOMPARE(sources.names.size(), 1);
        // Names are stored by meeting and speaker together, because the same "S1" would be someone
        // else in another meeting. S2 has no entry, as it was merged into S1.
        QVERIFY(sources.names.contains({m.id, QStringLiteral("S1")}));
        QCOMPARE(sources.userName, QStringLiteral("Ada")); // nobody spoke as the user
        QCOMPARE(sources.meetings[0].title, QStringLiteral("Weekly"));
        QVERIFY(!sources.coverage);
    }

    // The copy's date line reads as the meetings list does, in hours and minutes, also under a
    // locale whose short time carries the seconds (the C locale of containers and minimal installs).
    void dateLineHasNoSeconds()
    {
        // Holds the default locale of the moment, so it can be put back afterwards.
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        MeetingRecord record;
        record.startedAt = QDateTime(QDate(2026, 1, 5), QTime(12, 30, 27), QTimeZone::utc());
        record.durationSeconds = 2700;
        const QString line = meetingDateLine(record);
        // Put back before the check, because a failing QVERIFY2 returns at once and would leave
        // the C locale to the tests that follow.
        QLocale::setDefault(before);
        // The clock time is left open, but the pattern has no room for a third number: the 27
        // seconds of the start would make it fail.
        QVERIFY2(QRegularExpression(QStringLiteral("^Jan 5, 2026, \\d{1,2}:\\d{2} · 45 min$")).match(line).hasMatch(), qPrintable(line));
    }

    // The copy's and the export's line is the summary line the list says: whole minutes to the
    // nearest, hours and minutes as the locale joins them, and no name for a call in the browser.
    void dateLineIsTheSummaryLine_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tail");
        // 2690 s are 44.8 minutes, which round to 45. Cutting off the rest would give 44.
        QTest::newRow("44 min 50 s") << 2690.0 << QString() << QString() << QStringLiteral(" · 45 min");
        // 3900 s are 65 minutes, that is one hour and five minutes.
        QTest::newRow("an hour and more") << 3900.0 << QString() << QString() << QStringLiteral(" · 1 hr, 5 min");
        QTest::newRow("a call in the browser") << 2700.0 << QStringLiteral("org.mozilla.firefox")
                                               << QStringLiteral("Firefox Web Browser") << QStringLiteral(" · 45 min");
        // The name shown is "Zoom" and not the "zoom.us" kept in the record.
        QTest::newRow("a call app") << 2700.0 << QStringLiteral("us.zoom.Zoom") << QStringLiteral("zoom.us")
                                    << QStringLiteral(" · 45 min · Zoom");
    }
    void dateLineIsTheSummaryLine()
    {
        QFETCH(double, seconds);
        QFETCH(QString, bundle);
        QFETCH(QString, name);
        QFETCH(QString, tail);
        const QLocale before;
        // The expected texts, such as "1 hr, 5 min", are those of American English, so the result
        // must not depend on the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MeetingRecord record;
        record.startedAt = QDateTime(QDate(2026, 1, 5), QTime(12, 30), QTimeZone::utc());
        record.durationSeconds = seconds;
        if (!bundle.isEmpty())
            record.app = MeetingApp{bundle, name, std::nullopt};
        const QString line = meetingDateLine(record);
        QLocale::setDefault(before);
        QVERIFY2(line.endsWith(tail), qPrintable(line));
        // The end alone would not notice an application's name placed before the length: "Firefox
        // Web Browser · 45 min" ends correctly as well. The number of separators does.
        QCOMPARE(line.count(QStringLiteral(" · ")), tail.count(QStringLiteral(" · ")));
    }

    void firstNames_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("first"); // empty: none
        QTest::newRow("two spaces") << "Ada  Lovelace" << "Ada";
        QTest::newRow("one word") << "Ada" << "Ada";
        QTest::newRow("leading space") << " Ada Lovelace" << "Ada";
        QTest::newRow("spaces only") << "   " << "";
        QTest::newRow("empty") << "" << "";
    }
    void firstNames()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, first);
        // No first name and an empty one look the same here, which the rows with an empty
        // expectation rely on.
        QCOMPARE(defaultUserFirstName(fullName).value_or(QString()), first);
    }

    void utterancesSortStably()
    {
        std::vector<MeetingTranscript::Utterance> list(4);
        // Sorted by start this gives 1, 2, 5, 5, that is the identifiers 3, 1, 0, 2. The two lines
        // at 5 keep their order, 0 before 2, which an unstable sort would not promise.
        const double starts[] = {5, 2, 5, 1};
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].id = QString::number(i);
            list[i].start = starts[i];
        }
        sortByStart(list);
        QStringList ids;
        for (const auto &u : list)
            ids << u.id;
        QCOMPARE(ids, (QStringList{"3", "1", "0", "2"}));
        const QUuid known = QUuid::createUuid(), unknown = QUuid::createUuid();
        // A contact that is no longer known keeps its place with an empty name, so there are still
        // two pairs for two identifiers.
        const auto pairs = contactNamePairs({known, unknown}, {{known, QStringLiteral("Bo")}});
        QCOMPARE(pairs.size(), size_t(2));
        for (const auto &[id, name] : pairs)
            QCOMPARE(name, id == known ? QStringLiteral("Bo") : QString());
    }
};

// Runs without a display, but with the application object whose event loop the coroutines and the
// signals between threads need.
QTEST_GUILESS_MAIN(tst_MeetingDocument)
#include "tst_MeetingDocument.moc"
