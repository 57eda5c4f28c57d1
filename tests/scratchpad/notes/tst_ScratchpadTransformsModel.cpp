/*
 * Checks the model behind the scratchpad's AI transforms: the suggestion chips, the instruction
 * field, and what becomes of an answer or a failure. Requests go from the model through a real
 * ScratchpadAIService to a fake client, which records them and holds them until the test supplies
 * a reply. The effects are read from the chips, the collected notices and the fake session that
 * receives rewrites and answers. Replies travel through coroutines, so a test waits with the QTRY
 * macros after answering, while requests are counted directly after the call that makes them.
 */
#include "ScratchpadFakes.h"
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "scratchpad/notes/ScratchpadWake.h"

#include <QTest>

// Lets the chips' state be a column of test data.
Q_DECLARE_METATYPE(qh::ScratchpadTransformsModel::Chips::State)

using namespace qh;
using namespace qh::test;

namespace {

// An AI client whose answers the test hands out one by one.
class FakeAI final : public QObject, public ScratchpadAIServing {
public:
    // Bodies are recorded as a request arrives, before any reply, so their number tells how many
    // requests were really sent.
    QList<ScratchpadSuggestBody> suggestBodies;
    // Kept so that a test can see whether the model called a request off. The fake itself does not
    // react to cancellation and still answers, which lets tests deliver late replies.
    QList<CancellationToken> suggestTokens;
    QList<ScratchpadTransformBody> transformBodies;
    // Holds one reply at a time. It is filled by the answer functions and emptied by the request
    // that takes it.
    std::optional<ScratchpadAIResult<QList<ScratchpadSuggestion>>> suggestReply;
    std::optional<ScratchpadAIResult<ScratchpadAIOutcome>> transformReply;
    // Shared by both kinds of request, so an answer to a transform also wakes waiting suggestions,
    // and the other way round.
    ScratchpadWake replied{this};

    QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> suggest(ScratchpadSuggestBody body, CancellationToken cancel) override
    {
        suggestBodies.append(body);
        suggestTokens.append(cancel);
        // A loop and not a single wait: a wake may be meant for the other kind of request, or
        // another waiting request may have taken the reply first. A reply that is already there is
        // used without waiting.
        while (!suggestReply)
            co_await replied.next();
        // The exchange clears the slot, so one answer serves exactly one request and the next
        // request waits for its own.
        co_return *std::exchange(suggestReply, std::nullopt);
    }
    QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> transform(ScratchpadTransformBody body, CancellationToken) override
    {
        transformBodies.append(body);
        while (!transformReply)
            co_await replied.next();
        co_return *std::exchange(transformReply, std::nullopt);
    }
    // The reply must be in place before notify(), because a woken request looks for it and goes
    // back to waiting if there is none.
    void answerSuggestions(ScratchpadAIResult<QList<ScratchpadSuggestion>> r)
    {
        suggestReply = std::move(r);
        replied.notify();
    }
    void answerTransform(ScratchpadAIResult<ScratchpadAIOutcome> r)
    {
        transformReply = std::move(r);
        replied.notify();
    }
};

// Three suggestions with the labels A, B and C, which a later forced refresh has to send back as
// previousLabels.
QList<ScratchpadSuggestion> three()
{
    return {{"a", "A", "Do a."}, {"b", "B", "Do b."}, {"c", "C", "Do c."}};
}

// Leaves the kind at its default, which the model handles as a rewrite. An answer has to set
// Kind::Answer.
ScratchpadAIOutcome rewrite(const QString &markdown)
{
    ScratchpadAIOutcome o;
    o.markdown = markdown;
    return o;
}

} // namespace

class tst_ScratchpadTransformsModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void startersForShortNotes();
    void suggestionsAreRequestedOnceAndCached();
    void staleSuggestionsAreDropped();
    void requestStopsWhenTheNoteLeavesItsRange_data();
    void requestStopsWhenTheNoteLeavesItsRange();
    void emptyOrFailedSuggestions();
    void limits();
    void rewriteFromAChip();
    void answerAndInsert();
    void failuresAndRefusedRewrites();
    void failureNotices_data();
    void failureNotices();
    void noService();

private:
    // The service holds a plain pointer to the client, and the model one to the session. Members
    // are destroyed in reverse order, so each user goes before what it points to.
    std::unique_ptr<FakeAI> m_client;
    std::unique_ptr<ScratchpadAIService> m_ai;
    std::unique_ptr<FakeSession> m_session;
    std::unique_ptr<ScratchpadTransformsModel> m_model;
    QList<std::pair<QString, bool>> m_notices;
    // Only replaces the blocks with one paragraph. The tests call refreshSuggestions() themselves
    // to make the model look at the new text.
    void setText(const QString &text) { m_session->edit.blocks = {para(text)}; }
};

void tst_ScratchpadTransformsModel::init()
{
    m_client = std::make_unique<FakeAI>();
    m_ai = std::make_unique<ScratchpadAIService>(m_client.get(), ScratchpadAIService::Sources{});
    m_session = std::make_unique<FakeSession>();
    m_model = std::make_unique<ScratchpadTransformsModel>();
    m_model->setSession(m_session.get());
    m_notices.clear();
    // The flag is true for errors and false for plain hints, and the tests compare it along with
    // the text.
    m_model->onNotice = [this](const QString &t, bool e) { m_notices.append({t, e}); };
}

void tst_ScratchpadTransformsModel::startersForShortNotes()
{
    // Two words are too few for a request, so the model shows built-in starters at once, without a
    // loading state. Three words, as in the next test, are enough.
    setText(QStringLiteral("two words"));
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Loaded);
    QCOMPARE(m_model->chips().suggestions.first().label, QStringLiteral("More concise"));
    // A forced refresh on a short note moves on to other starters instead of asking the service.
    m_model->refreshSuggestions(m_ai.get(), true);
    QCOMPARE(m_model->chips().suggestions.first().label, QStringLiteral("Make a list"));
    m_model->refreshSuggestions(m_ai.get(), true);
    QCOMPARE(m_model->chips().suggestions.last().label, QStringLiteral("More casual"));
    QVERIFY(m_client->suggestBodies.isEmpty());
}

void tst_ScratchpadTransformsModel::suggestionsAreRequestedOnceAndCached()
{
    setText(QStringLiteral("three words here"));
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Loading);
    m_model->refreshSuggestions(m_ai.get(), false); // already running
    QCOMPARE(m_client->suggestBodies.size(), 1);
    m_client->answerSuggestions(three());
    // Waits by running the event loop, which gives the suspended request the chance to resume and
    // hand its answer to the model.
    QTRY_COMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Loaded);

    // A forced refresh sends the shown labels even though the text is cached.
    m_model->refreshSuggestions(m_ai.get(), true);
    QCOMPARE(m_client->suggestBodies.size(), 2);
    QCOMPARE(m_client->suggestBodies.last().previousLabels, (QStringList{"A", "B", "C"}));
    // This single suggestion replaces the three cached for the text, which the size of 1 at the
    // end of the test confirms.
    m_client->answerSuggestions(QList<ScratchpadSuggestion>{{"d", "D", "Do d."}});
    QTRY_COMPARE(m_model->chips().suggestions.size(), 1);

    // Another text, then back: the cached chips show at once.
    setText(QStringLiteral("a different longer text"));
    m_model->refreshSuggestions(m_ai.get(), false);
    m_client->answerSuggestions(three());
    QTRY_COMPARE(m_model->chips().suggestions.size(), 3);
    setText(QStringLiteral("three words here"));
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_model->chips().suggestions.size(), 1);
    // Three requests in all: the first, the forced one and the one for the other text. Coming back
    // to the first text added none.
    QCOMPARE(m_client->suggestBodies.size(), 3);
}

void tst_ScratchpadTransformsModel::staleSuggestionsAreDropped()
{
    setText(QStringLiteral("first text of note"));
    m_model->refreshSuggestions(m_ai.get(), false);
    setText(QStringLiteral("second text of note"));
    // Both requests now wait in the client. The second belongs to the current text, so the chips
    // must stay in the loading state until that one is answered.
    m_model->refreshSuggestions(m_ai.get(), false);
    m_client->answerSuggestions(three()); // the first request's answer
    // Once the answer is taken, the model has had it: what it does with it is done.
    QTRY_VERIFY(!m_client->suggestReply.has_value());
    // Handles events that are still queued, so a wrong change to the chips would show before the
    // comparison.
    QCoreApplication::processEvents();
    QCOMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Loading);
}

void tst_ScratchpadTransformsModel::requestStopsWhenTheNoteLeavesItsRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ScratchpadTransformsModel::Chips::State>("chips");
    QTest::newRow("down to two words") << QStringLiteral("two words") << ScratchpadTransformsModel::Chips::State::Loaded;
    // The text has three words, enough for suggestions, but 40,001 + 4 = 40,005 units, above the
    // limit of 40,000. So only the length can hide the chips.
    QTest::newRow("over the length limit") << QString(40'001, QLatin1Char('x')) + QStringLiteral(" y z")
                                           << ScratchpadTransformsModel::Chips::State::Hidden;
}

void tst_ScratchpadTransformsModel::requestStopsWhenTheNoteLeavesItsRange()
{
    QFETCH(QString, text);
    QFETCH(ScratchpadTransformsModel::Chips::State, chips);
    setText(QStringLiteral("three words here"));
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_client->suggestTokens.size(), 1);
    setText(text);
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_model->chips().state, chips);
    // The request for the earlier text is called off, not left to run on the AI service.
    QVERIFY(m_client->suggestTokens.first().isCancelled());
    // The fake answers despite the cancellation. The late suggestions must change neither the
    // starters nor the hidden chips.
    m_client->answerSuggestions(three());
    QTRY_VERIFY(!m_client->suggestReply.has_value());
    QCoreApplication::processEvents();
    QCOMPARE(m_model->chips().state, chips);
}

void tst_ScratchpadTransformsModel::emptyOrFailedSuggestions()
{
    setText(QStringLiteral("three words here"));
    m_model->refreshSuggestions(m_ai.get(), false);
    // An empty list is a successful reply, yet there is nothing to show, so the model treats it as
    // a failure and does not cache it.
    m_client->answerSuggestions(QList<ScratchpadSuggestion>{});
    QTRY_COMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Failed);
    m_model->refreshSuggestions(m_ai.get(), false); // not cached: asked again
    QCOMPARE(m_client->suggestBodies.size(), 2);
    // Has to come before the reply that causes the message. It also makes the test fail if the
    // message is never logged.
    QTest::ignoreMessage(QtInfoMsg, "Scratchpad suggestions failed: network");
    m_client->answerSuggestions(AiServiceFailure::network());
    QTRY_COMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Failed);
    // A failure that names no code is logged as the connection, as a failed transform is.
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_client->suggestBodies.size(), 3);
    QTest::ignoreMessage(QtInfoMsg, "Scratchpad suggestions failed: network");
    m_client->answerSuggestions(AiServiceFailure{});
    QTRY_COMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Failed);
}

void tst_ScratchpadTransformsModel::limits()
{
    const QString word = QStringLiteral("word ");
    setText(word.repeated(8000)); // 40,000 units with the last space trimmed: 39,999
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Loading);
    setText(QString(40'001, QLatin1Char('x')) + QStringLiteral(" y z"));
    m_model->refreshSuggestions(m_ai.get(), false);
    QCOMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Hidden);
    // Hidden chips do not stop a direct call, so applySuggestion() checks the length itself and
    // explains the refusal.
    m_model->applySuggestion(QStringLiteral("A"), QStringLiteral("Do a."), m_ai.get());
    QCOMPARE(m_notices.last(), std::make_pair(QStringLiteral("This note is too long to transform. Select part of it."), true));

    setText(QStringLiteral("short"));
    // 2,003 units with the surrounding white space, 2,000 without it. The limit applies to the
    // trimmed text, and the trimmed text is what is sent.
    m_model->setInput(QStringLiteral("  ") + QString(2000, QLatin1Char('i')) + QStringLiteral("\n"));
    QVERIFY(m_model->canSubmit());
    m_model->submitInstruction(m_ai.get());
    QCOMPARE(m_client->transformBodies.size(), 1);
    QCOMPARE(m_client->transformBodies.last().instructionText.size(), 2000);
    // Ends the pending transform, since nothing more can be submitted while the model is working.
    m_client->answerTransform(AiServiceFailure::cancelled());
    QTRY_VERIFY(!m_model->isWorking());

    m_model->setInput(QString(2001, QLatin1Char('i')));
    m_model->submitInstruction(m_ai.get());
    QCOMPARE(m_notices.last(), std::make_pair(QStringLiteral("This instruction is too long. Shorten it and try again."), true));
    // The refused instruction stays in the field in full, so the user can shorten it as the notice
    // asks.
    QCOMPARE(m_model->input().size(), 2001);

    // Zero width spaces are enough for canSubmit(), but submitInstruction() finds no instruction
    // in them: the count stays at the one body sent above.
    m_model->setInput(QStringLiteral(u"\u200B\u200B"));
    QVERIFY(m_model->canSubmit());
    m_model->submitInstruction(m_ai.get());
    QCOMPARE(m_client->transformBodies.size(), 1);

    // An empty note gets a hint and not an error, hence the false.
    setText(QString());
    m_model->applySuggestion(QStringLiteral("A"), QStringLiteral("Do a."), m_ai.get());
    QCOMPARE(m_notices.last(), std::make_pair(QStringLiteral("Write or dictate something first."), false));
}

void tst_ScratchpadTransformsModel::rewriteFromAChip()
{
    setText(QStringLiteral("some words to rewrite"));
    m_model->applySuggestion(QStringLiteral("Shorter"), QStringLiteral("Make it shorter."), m_ai.get());
    QCOMPARE(m_session->flushes, 1); // saved before the transform
    QVERIFY(m_model->isWorking());
    // The session is marked as transforming for as long as the request runs, and the mark must go
    // again once the reply is in.
    QVERIFY(m_session->edit.transforming);
    m_model->setInput(QStringLiteral("while working"));
    // The field has text, so it is the running transform that blocks submitting. Typing the next
    // instruction meanwhile is allowed.
    QVERIFY(!m_model->canSubmit());
    m_client->answerTransform(rewrite(QStringLiteral("Shorter words")));
    QTRY_VERIFY(!m_model->isWorking());
    QVERIFY(!m_session->edit.transforming);
    QCOMPARE(m_session->rewrites.size(), 1);
    // The session gets the full instruction of the chip and not its label "Shorter".
    QCOMPARE(m_session->rewrites.first(), std::make_tuple(QStringLiteral("Shorter words"), false, QStringLiteral("Make it shorter.")));
    QCOMPARE(m_client->transformBodies.first().instructionSource, ScratchpadTransformBody::Source::Suggestion);
}

void tst_ScratchpadTransformsModel::answerAndInsert()
{
    setText(QStringLiteral("a question about this"));
    m_model->applySuggestion(QStringLiteral("Explain"), QStringLiteral("Explain it."), m_ai.get());
    ScratchpadAIOutcome answer;
    // An answer leaves the note alone: the model keeps it for display until the user inserts it.
    answer.kind = ScratchpadAIOutcome::Kind::Answer;
    answer.text = QStringLiteral("Because.");
    m_client->answerTransform(answer);
    QTRY_VERIFY(m_model->answer());
    // The prompt shown with the answer is the chip's label and not the longer instruction.
    QCOMPARE(m_model->answer()->prompt, QStringLiteral("Explain"));
    // Hands the answer to the session and clears it from the model, so it cannot be inserted
    // twice.
    m_model->insertAnswer();
    QVERIFY(!m_model->answer());
    QCOMPARE(m_session->edit.answers.size(), 1);
    QCOMPARE(m_session->edit.answers.first().second, ScratchpadEditSource::transform(true, QStringLiteral("Explain")));
}

void tst_ScratchpadTransformsModel::failuresAndRefusedRewrites()
{
    setText(QStringLiteral("text for failures here"));
    m_model->setInput(QStringLiteral("Fix it"));
    m_model->submitInstruction(m_ai.get());
    // The notice is chosen by the code "provider_rate_limited", which shares its text with the
    // other rate and quota codes.
    m_client->answerTransform(AiServiceFailure{QStringLiteral("provider_rate_limited"), true, 1.0, 200});
    QTRY_VERIFY(!m_model->isWorking());
    QCOMPARE(m_notices.last(), std::make_pair(QStringLiteral("Too many transforms right now. Try again in a moment."), true));
    QCOMPARE(m_model->input(), QStringLiteral("Fix it")); // kept after a failure

    // From here on the session refuses each rewrite. The model has to find out why, and the two
    // cases below differ only in whether the revision moved.
    m_session->acceptRewrite = false;
    m_model->submitInstruction(m_ai.get());
    // Set after the submit, so the revision no longer matches the one the transform started from,
    // and the notice blames the change.
    m_session->edit.rev = 5; // the note changed meanwhile
    m_client->answerTransform(rewrite(QStringLiteral("x")));
    QTRY_VERIFY(!m_model->isWorking());
    QCOMPARE(m_notices.last().first, QStringLiteral("The note changed, so the transform wasn’t applied."));

    // This transform starts and ends at revision 5. The note did not change, so the refusal is put
    // down to the toggle content.
    m_model->submitInstruction(m_ai.get());
    m_client->answerTransform(rewrite(QStringLiteral("x")));
    QTRY_VERIFY(!m_model->isWorking());
    QCOMPARE(m_notices.last().first, QStringLiteral("The rewrite would move unselected toggle content. Try a different selection."));

    const int before = m_notices.size();
    m_model->submitInstruction(m_ai.get());
    m_client->answerTransform(AiServiceFailure::cancelled());
    QTRY_VERIFY(!m_model->isWorking());
    // A cancelled transform ends silently: no notice is added, although the model stops working as
    // after other failures.
    QCOMPARE(m_notices.size(), before);
}

// A failure another try can mend invites one; one that only a change in Settings (or another
// request) mends says why instead of inviting a try that fails the same way.
void tst_ScratchpadTransformsModel::failureNotices_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("notice");
    const QString again = QStringLiteral("Transform didn’t work. Try again.");
    const QString busy = QStringLiteral("Too many transforms right now. Try again in a moment.");
    // An empty code gets the general text, the same as a code the model does not know, such as
    // "something_new" below.
    QTest::newRow("no code") << QString() << again;
    QTest::newRow("network") << "network" << QStringLiteral("No connection. Try again when you’re online.");
    QTest::newRow("rate limited") << "rate_limited" << busy;
    QTest::newRow("quota") << "quota_exceeded" << busy;
    QTest::newRow("provider rate limited") << "provider_rate_limited" << busy;
    QTest::newRow("declined") << "provider_refused" << QStringLiteral("The AI declined this transform.");
    QTest::newRow("unusable output") << "invalid_provider_output" << again;
    QTest::newRow("unreadable answer") << "invalid_response" << again;
    QTest::newRow("incomplete answer") << "provider_incomplete" << again;
    QTest::newRow("too slow") << "deadline_exceeded" << again;
    QTest::newRow("overloaded") << "provider_overloaded" << again;
    QTest::newRow("service unavailable") << "service_unavailable" << again;
    QTest::newRow("503 without a code") << "http_503" << again;
    // Only the named rate and quota codes give the busy text. A bare 429 status falls back to the
    // general one.
    QTest::newRow("429 without a code") << "http_429" << again;
    QTest::newRow("a code of no list") << "something_new" << again;
    QTest::newRow("certificate refused") << "untrusted_certificate"
                                         << QStringLiteral("Transform didn’t work. The AI service’s certificate isn’t trusted: "
                                                           "see Settings › AI Enhancement.");
    QTest::newRow("key refused") << "provider_unauthorized"
                                 << QStringLiteral("Transform didn’t work. The AI server refused its key. Set the key again in "
                                                   "Settings › AI Enhancement.");
    QTest::newRow("401 without a code") << "http_401"
                                        << QStringLiteral("Transform didn’t work. The AI service refused the sign-in. Sign in "
                                                          "again in Settings › AI Enhancement.");
}

void tst_ScratchpadTransformsModel::failureNotices()
{
    QFETCH(QString, code);
    QFETCH(QString, notice);
    // message() needs only the code, so the wording is tested without a request or a session.
    QCOMPARE(ScratchpadTransformsModel::message(code), notice);
}

void tst_ScratchpadTransformsModel::noService()
{
    // A service without a client. The note has three words, enough for a request, so the chips are
    // hidden only because nobody can answer.
    ScratchpadAIService none(nullptr, {});
    setText(QStringLiteral("three words here"));
    m_model->refreshSuggestions(&none, false);
    QCOMPARE(m_model->chips().state, ScratchpadTransformsModel::Chips::State::Hidden);
    m_model->applySuggestion(QStringLiteral("A"), QStringLiteral("Do a."), &none);
    QVERIFY(!m_model->isWorking());
    // The missing service is noticed before the transform begins, so the note is not saved for a
    // request that cannot be sent.
    QCOMPARE(m_session->flushes, 0);
}

// Provides the application object and event loop that the waiting macros and processEvents() rely
// on, without needing a display.
QTEST_GUILESS_MAIN(tst_ScratchpadTransformsModel)
#include "tst_ScratchpadTransformsModel.moc"
