/*
 * Drives summary drafts through typing, saving, failing, mentions and deletions, with a hand-moved
 * clock and a scripted save. Each test builds a Drafts fixture, whose make() creates a draft and
 * adds it to the registry. An update() leads to a save either when the test advances the clock far
 * enough or when it flushes the draft or the registry. The save ends in FakeSave, and the tests
 * read its recorded calls to see which text was sent and which stored text the draft expected to
 * replace. Deletions go through the registry, which freezes, releases or invalidates the drafts of
 * a meeting.
 */
#include "core/Clock.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Stands in for the meeting page's save: records the calls, answers with a scripted outcome,
// and can hold a save open until released.
struct FakeSave : QObject {
    Q_OBJECT
public:
    // Keeps the arguments the tests compare. The meeting, the document and the first string passed
    // to the save are dropped.
    struct Call {
        QString value;
        QString expected;
        // No value means the draft sent no mention list at all, which differs from sending an
        // empty one.
        std::optional<std::vector<MeetingMentionSpan>> authored;
    };
    std::vector<Call> calls;
    // Stays set until a test resets it, so every later save fails in the same way.
    std::optional<Error> error;
    // Goes into the document a successful save returns. The default equals the generation of
    // base(), so a save normally stays within the draft's own notes.
    QString generation = QStringLiteral("g1");
    bool hold = false;

    // The lambda is a coroutine that uses its captured pointer again after waiting, so both this
    // object and the stored function must outlive a save that is still open. The strings are taken
    // by value because references could dangle across the wait.
    MeetingSummaryDraft::SaveFunction function()
    {
        return [this](QString, QString value, std::optional<std::vector<MeetingMentionSpan>> authored, MeetingNotesDocument,
                      QString expected) -> QCoro::Task<Result<MeetingNotesDocument>> {
            // Recorded before the wait, so a test can count a save that is still held open.
            calls.push_back({value, expected, authored});
            if (hold)
                co_await qCoro(this, &FakeSave::released);
            // Read after the wait, so the outcome is the one set at the moment of release.
            if (error)
                co_return *error;
            MeetingNotesDocument document;
            document.generation = generation;
            co_return document;
        };
    }
    void release()
    {
        // Cleared before the signal: if the waiting save resumes inside the emit and the draft
        // starts its next save at once, that one must not wait for a second release that nobody
        // sends.
        hold = false;
        Q_EMIT released();
    }
Q_SIGNALS:
    void released();
};

MeetingNotesDocument base()
{
    MeetingNotesDocument d;
    d.generation = QStringLiteral("g1");
    return d;
}

// Turns stored text into shown text: "{{S1}} agreed" becomes "Bo agreed". Any other placeholder
// stays as it is. The copy is needed because replace() changes the string in place.
QString render(const QString &raw)
{
    QString text = raw;
    return text.replace(QStringLiteral("{{S1}}"), QStringLiteral("Bo"));
}

// Members are destroyed in reverse order, so the registry goes before the save and the clock that
// its drafts were built with.
struct Drafts {
    ManualClock clock;
    FakeSave save;
    MeetingSummaryDrafts registry;
    // Without arguments each call gets a new meeting id, so two drafts share a meeting only when a
    // test passes the same id twice.
    std::shared_ptr<MeetingSummaryDraft> make(const QUuid &meeting = QUuid::createUuid(), const QString &raw = QStringLiteral("{{S1}} agreed"),
                                              MeetingSummaryDraft::Fields fields = {})
    {
        auto draft = std::make_shared<MeetingSummaryDraft>(meeting, QStringLiteral("overview"), base(), raw, render(raw), render,
                                                           save.function(), clock, std::move(fields));
        // Registering is what lets pending(), the registry's flush and the deletions reach the
        // draft. A draft added while its meeting is being deleted starts frozen.
        registry.add(draft);
        return draft;
    }
    // Runs the event loop until the flush has ended. It must not be used while the save is held,
    // because the release would have to come from the same test.
    void wait(const std::shared_ptr<MeetingSummaryDraft> &draft) { QCoro::waitFor(draft->flush()); }
};

// Declares every field literal, for tests whose texts hold no placeholders.
MeetingSummaryDraft::Fields literalFields()
{
    MeetingSummaryDraft::Fields fields;
    fields.isLiteral = [](const MeetingNotesDocument &, const QString &) { return true; };
    return fields;
}

} // namespace

class tst_MeetingSummaryDrafts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three edits come 200 ms apart and each one starts the pause again. After the loop 200 ms
    // have passed since the last edit, and 650 ms after the next advance, so the pause must end
    // between those two.
    void typingSavesOnceAfterThePause()
    {
        Drafts d;
        auto draft = d.make();
        for (const QString &text : {QStringLiteral("Bo agreed."), QStringLiteral("Bo agreed.."), QStringLiteral("Bo agreed...")}) {
            draft->update(text);
            d.clock.advance(200ms);
        }
        QCOMPARE(d.save.calls.size(), size_t(0));
        QCOMPARE(d.registry.pending().size(), size_t(1));
        d.clock.advance(450ms);
        // The save is a coroutine and may finish in the event loop, so the check is repeated until
        // it holds.
        QTRY_COMPARE(d.save.calls.size(), size_t(1));
        QCOMPARE(d.save.calls[0].value, QStringLiteral("Bo agreed..."));
        // The expected value is the stored text with its placeholder, not the shown "Bo agreed".
        QCOMPARE(d.save.calls[0].expected, QStringLiteral("{{S1}} agreed"));
        QTRY_VERIFY(d.registry.pending().empty());
        QVERIFY(!draft->hasUnsavedChanges());

        // Typing back the text shown before keeps the stored placeholders.
        draft->update(QStringLiteral("Bo agreed!"));
        draft->update(QStringLiteral("Bo agreed..."));
        // The save above replaced the stored value, so the text typed back equals it and nothing
        // is left to save.
        QCOMPARE(draft->raw(), QStringLiteral("Bo agreed..."));
        QVERIFY(!draft->hasUnsavedChanges());
    }

    // Emptying a field may be a step in retyping it, so the pause alone does not save blank text.
    // A flush does, and it sends whitespace as an empty value.
    void blankTextSavesOnlyOnFlush()
    {
        Drafts d;
        auto draft = d.make();
        draft->update(QStringLiteral(" \n "));
        // One second is well past the pause that triggers a save in the typing test.
        d.clock.advance(1s);
        QCOMPARE(d.save.calls.size(), size_t(0));
        d.wait(draft);
        QCOMPARE(d.save.calls.size(), size_t(1));
        QCOMPARE(d.save.calls[0].value, QString());
        QCOMPARE(draft->raw(), QString());
        QCOMPARE(draft->text(), QString());
    }

    // An unavailable store and a conflict are treated differently: the first is tried again by
    // every flush, the second blocks saving until the user decides.
    void failures()
    {
        Drafts d;
        auto draft = d.make();
        d.save.error = MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Unavailable);
        draft->update(QStringLiteral("Changed"));
        d.wait(draft);
        QCOMPARE(draft->failure(), MeetingSummaryDraft::Failure::Disk);
        d.clock.advance(1s); // a failed draft does not save by itself
        QCOMPARE(d.save.calls.size(), size_t(1));
        d.wait(draft); // but every flush tries again
        QCOMPARE(d.save.calls.size(), size_t(2));

        d.save.error = MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Conflict);
        d.wait(draft);
        QCOMPARE(draft->failure(), MeetingSummaryDraft::Failure::Conflict);
        d.wait(draft);
        // The third call was the one that met the conflict. The flush after it sends nothing, so
        // the count stays at three.
        QCOMPARE(d.save.calls.size(), size_t(3));
        QVERIFY(!QCoro::waitFor(d.registry.flush()));

        // Keeping the edit needs the field found again in the current notes.
        QCoro::waitFor(draft->keepEdit(base()));
        // This draft was made without field functions, so the field cannot be found again and the
        // conflict stays.
        QCOMPARE(draft->failure(), MeetingSummaryDraft::Failure::Conflict);

        MeetingSummaryDraft::Fields fields;
        fields.relocatedField = [](const MeetingNotesDocument &, const QString &field, const MeetingNotesDocument &) { return std::optional(field); };
        fields.text = [](const MeetingNotesDocument &, const QString &) { return std::optional(QStringLiteral("Stored meanwhile")); };
        auto kept = d.make(QUuid::createUuid(), QStringLiteral("Old"), fields);
        d.save.error = MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Conflict);
        kept->update(QStringLiteral("Mine"));
        d.wait(kept);
        // The error has to be cleared first, because keepEdit() itself saves and no flush follows
        // it.
        d.save.error.reset();
        QCoro::waitFor(kept->keepEdit(base()));
        QVERIFY(!kept->failure());
        QCOMPARE(d.save.calls.back().value, QStringLiteral("Mine"));
        // The kept edit now expects the text stored in the meantime instead of "Old", so the save
        // can replace it.
        QCOMPARE(d.save.calls.back().expected, QStringLiteral("Stored meanwhile"));
    }

    // One flush makes two saves: "AB" is held open, "ABC" is typed meanwhile, and the release lets
    // the flush go on with the newer text.
    void typingDuringASaveIsSavedNext()
    {
        Drafts d;
        auto draft = d.make(QUuid::createUuid(), QStringLiteral("A"), literalFields());
        d.save.generation = QStringLiteral("g2");
        d.save.hold = true;
        draft->update(QStringLiteral("AB"));
        // Not awaited here. The flush runs as far as the held save and then returns control to the
        // test.
        auto flushing = draft->flush();
        QCOMPARE(d.save.calls.size(), size_t(1));
        draft->update(QStringLiteral("ABC"));
        d.save.release();
        QCoro::waitFor(flushing);
        QCOMPARE(d.save.calls.size(), size_t(2));
        QCOMPARE(d.save.calls[1].value, QStringLiteral("ABC"));
        // The second save builds on what the first one stored, so it expects "AB" and not the
        // original "A".
        QCOMPARE(d.save.calls[1].expected, QStringLiteral("AB"));
        QCOMPARE(draft->text(), QStringLiteral("ABC"));
        QCOMPARE(draft->base().generation, QStringLiteral("g1")); // a newer generation is no base
        QVERIFY(!draft->hasUnsavedChanges());
    }

    // In "Ask Bo and Cy" the text "Bo" starts at 4 and "Cy" at 11. A mention is accepted only
    // where its label really stands in the text.
    void mentions()
    {
        Drafts d;
        auto draft = d.make(QUuid::createUuid(), QStringLiteral("Ask Bo and Cy"), literalFields());
        const auto bo = MeetingMentionTarget::forSpeaker(QStringLiteral("S1"));
        // Mentions are saved only through the writer that stores them.
        draft->attachReferences({MeetingMentionRun{draft->text(), std::nullopt, std::nullopt, false, false}}, std::nullopt,
                                d.save.function());
        draft->insertMention(3, QStringLiteral("Cy"), bo); // not at that place
        QVERIFY(draft->references().empty());
        draft->insertMention(11, QStringLiteral("Cy"), bo);
        draft->insertMention(4, QStringLiteral("Bo"), bo);
        draft->insertMention(4, QStringLiteral("Bo and"), MeetingMentionTarget::forSpeaker(QStringLiteral("S2")));
        // "Bo and" covers 4 to 9 and replaces the overlapping "Bo", which leaves two mentions.
        // They are ordered by position, although "Cy" was inserted first.
        QCOMPARE(draft->references().size(), size_t(2));
        QCOMPARE(draft->references()[0].label, QStringLiteral("Bo and"));
        QCOMPARE(draft->references()[1].location, 11);

        // This state belongs to the text "Other", which the draft does not hold, so restoring it
        // is refused and the mentions stay.
        const MeetingSummaryDraft::ReferenceState other{QStringLiteral("Other"), {}, {}, {}};
        QVERIFY(!draft->restore(other));
        QCOMPARE(draft->references().size(), size_t(2));

        // An unchanged text with a range over a mention adjusts the mentions.
        QSignalSpy references(draft.get(), &MeetingSummaryDraft::referencesChanged);
        draft->update(draft->text());
        QCOMPARE(references.count(), 0);
        // The range touches the "C" of "Cy", so that mention is dropped and "Bo and" remains.
        draft->update(draft->text(), MeetingTextRange{11, 1});
        QCOMPARE(draft->references().size(), size_t(1));
        d.wait(draft);
        QCOMPARE(d.save.calls.size(), size_t(1));
        // The text is the same as before, yet the changed mentions alone cause a save, and the
        // list goes along with it.
        QVERIFY(d.save.calls.back().authored);
        QCOMPARE(d.save.calls.back().authored->size(), size_t(1));
    }

    // Deletions of one meeting are counted: prepareToDelete() starts one and beginDeleting() a
    // second, so the draft thaws only after two finishes.
    void frozenDraftsWaitOutDeletions()
    {
        Drafts d;
        const QUuid meeting = QUuid::createUuid();
        auto draft = d.make(meeting);
        draft->update(QStringLiteral("Edited"));
        QVERIFY(QCoro::waitFor(d.registry.prepareToDelete(meeting)));
        QCOMPARE(d.save.calls.size(), size_t(1)); // saved before the deletion
        QVERIFY(draft->isFrozen());
        d.registry.beginDeleting(meeting);
        draft->update(QStringLiteral("Ignored"));
        QCOMPARE(draft->text(), QStringLiteral("Edited"));
        auto late = d.make(meeting);
        QVERIFY(late->isFrozen());

        d.registry.finishDeleting(meeting, false);
        QVERIFY(draft->isFrozen()); // the second deletion still runs
        d.registry.finishDeleting(meeting, false);
        QVERIFY(!draft->isFrozen());
        QVERIFY(!d.registry.isDeleting(meeting));
        // A finish without a running deletion has no effect, and the meeting can be prepared for
        // deletion again below.
        d.registry.finishDeleting(meeting, false);
        QVERIFY(!d.registry.isDeleting(meeting));

        late->update(QStringLiteral("Pending"));
        QVERIFY(QCoro::waitFor(d.registry.prepareToDelete(meeting)));
        // With true the meeting is gone, and both of its drafts become invalid, including the one
        // without a pending edit.
        d.registry.finishDeleting(meeting, true);
        QVERIFY(draft->isInvalidated() && late->isInvalidated());
    }

    // A meeting's deletion and the deletion of every meeting overlap: whichever ends first, the
    // drafts stay frozen until the other one has ended too.
    void overlappingDeletionsOfOneAndAllMeetings()
    {
        for (const bool meetingEndsFirst : {true, false}) {
            Drafts d;
            const QUuid meeting = QUuid::createUuid();
            auto draft = d.make(meeting);
            // No meeting id means a deletion of every meeting.
            d.registry.beginDeleting(std::nullopt);
            QVERIFY(QCoro::waitFor(d.registry.prepareToDelete(meeting)));
            if (meetingEndsFirst)
                d.registry.finishDeleting(meeting, false);
            else
                d.registry.finishDeletingAll(std::nullopt);
            QVERIFY(draft->isFrozen());
            QVERIFY(d.registry.isDeleting(meeting));
            if (meetingEndsFirst)
                d.registry.finishDeletingAll(std::nullopt);
            else
                d.registry.finishDeleting(meeting, false);
            QVERIFY(!draft->isFrozen());
            QVERIFY(!d.registry.isDeleting(meeting));
            QVERIFY(!draft->isInvalidated());
        }
    }

    // An edit that cannot be saved would be lost with the meeting. The preparation therefore
    // returns false and leaves the draft editable and the meeting unmarked.
    void aConflictRefusesTheDeletion()
    {
        Drafts d;
        const QUuid meeting = QUuid::createUuid();
        auto draft = d.make(meeting);
        d.save.error = MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Conflict);
        draft->update(QStringLiteral("Edited"));
        QVERIFY(!QCoro::waitFor(d.registry.prepareToDelete(meeting)));
        QVERIFY(!d.registry.isDeleting(meeting));
        QVERIFY(!draft->isFrozen());
    }

    void flushAndDeleteAll()
    {
        Drafts d;
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        auto first = d.make(a);
        auto second = d.make(b);
        first->update(QStringLiteral("One"));
        second->update(QStringLiteral("Two"));
        QVERIFY(QCoro::waitFor(d.registry.flush(a)));
        // Flushing one meeting leaves the other draft's edit pending.
        QCOMPARE(d.registry.pending().size(), size_t(1));
        QVERIFY(QCoro::waitFor(d.registry.flush()));
        QCOMPARE(d.save.calls.size(), size_t(2));

        QCOMPARE(d.registry.beginDeleting(std::nullopt).size(), size_t(2));
        // Without a set nothing was deleted, so the drafts are released and stay valid.
        d.registry.finishDeletingAll(std::nullopt);
        QVERIFY(!first->isInvalidated() && !first->isFrozen());
        d.registry.beginDeleting(std::nullopt);
        // The set names the meetings that are still there: b keeps its draft, and the draft of a
        // becomes invalid.
        d.registry.finishDeletingAll(QSet<QUuid>{b});
        QVERIFY(first->isInvalidated());
        QVERIFY(!second->isInvalidated());
    }

    void savesAreAnnounced()
    {
        Drafts d;
        QSignalSpy saved(&d.registry, &MeetingSummaryDrafts::didSave);
        auto draft = d.make();
        draft->update(QStringLiteral("New"));
        d.wait(draft);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).value<QUuid>(), draft->meeting());
    }
};

// The coroutines need an event loop but no windows, so a core application is enough. The moc file
// is included because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(tst_MeetingSummaryDrafts)
#include "tst_MeetingSummaryDrafts.moc"
