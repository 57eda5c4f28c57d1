/*
 * Fetches suggestion chips and runs AI transforms for the open note, turning replies into chips, a
 * rewrite applied through the session, or an answer held until it is inserted. The two requests
 * run as coroutines, and after waiting they check their token and that the model still exists
 * before they touch any state. refreshSuggestions ties chips to a fingerprint of the note text, so
 * a late reply for other text is dropped. The working flag keeps transforms to one at a time and
 * holds back chip refreshes meanwhile. A session must be set before either request can start.
 */
#include "scratchpad/notes/ScratchpadTransformsModel.h"

#include "ai/AiFailureReason.h"
#include "scratchpad/notes/ScratchpadLogging.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadPorts.h"

#include <QElapsedTimer>
#include <QSet>

namespace qh {

namespace {

// Counts the steps from white space to anything else, so "  a  b" gives 2 and an empty or blank
// text gives 0.
qsizetype wordCount(const QString &text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

// Strips white space, line breaks included, from the two ends of the whole text; the lines inside
// keep their own indentation.
QString trimmedLines(const QString &text)
{
    return text.trimmed();
}

// True for the listed codes and for most 4xx statuses: "http_404" is lasting, "http_429" and
// "http_503" are not.
bool isLastingFailure(const QString &code)
{
    static const QSet<QString> lasting{
        QStringLiteral("untrusted_certificate"), QStringLiteral("provider_unauthorized"), QStringLiteral("token_expired"),
        QStringLiteral("invalid_token"),         QStringLiteral("request_unauthorized"),  QStringLiteral("context_too_small"),
        QStringLiteral("request_too_large"),     QStringLiteral("ai_service_stopped_again"), QStringLiteral("invalid_request"),
        QStringLiteral("unsupported_contract"),  QStringLiteral("bad_request"),           QStringLiteral("length_required"),
        QStringLiteral("not_found"),             QStringLiteral("method_not_allowed"),
    };
    if (lasting.contains(code))
        return true;
    // A refusal without a code of its own: the statuses a retry may get past are 408 and 429.
    if (code.startsWith(QLatin1String("http_"))) {
        // mid(5) skips "http_"; a remainder that is not a number counts as a passing failure.
        bool isNumber = false;
        const int status = code.mid(5).toInt(&isNumber);
        return isNumber && status >= 400 && status < 500 && status != 408 && status != 429;
    }
    return false;
}

} // namespace

ScratchpadTransformsModel::ScratchpadTransformsModel(QObject *parent)
    : QObject(parent)
{
}

ScratchpadTransformsModel::~ScratchpadTransformsModel() = default;

void ScratchpadTransformsModel::setSession(ScratchpadSessionPort *session)
{
    m_session = session;
}

// Labels are translated, the instructions are not. The order matters: refreshSuggestions shows
// either the first three or the last three.
QList<ScratchpadSuggestion> ScratchpadTransformsModel::starters()
{
    return {
        {QStringLiteral("concise"), tr("More concise"), QStringLiteral("Make the writing more concise.")},
        {QStringLiteral("professional"), tr("More professional"), QStringLiteral("Use a professional tone.")},
        {QStringLiteral("casual"), tr("More casual"), QStringLiteral("Use a casual tone.")},
        {QStringLiteral("list"), tr("Make a list"), QStringLiteral("Turn the content into a list.")},
        {QStringLiteral("summarize"), tr("Summarize"), QStringLiteral("Summarize the content.")},
        {QStringLiteral("clarify"), tr("Make it clearer"), QStringLiteral("Clarify the wording.")},
    };
}

// The specific codes are matched first. A passing failure such as "http_503" ends at the retry
// text even when aiFailureReason has a reason for it.
QString ScratchpadTransformsModel::message(const QString &code)
{
    if (code == QLatin1String("network"))
        return tr("No connection. Try again when you’re online.");
    if (code == QLatin1String("rate_limited") || code == QLatin1String("quota_exceeded") || code == QLatin1String("provider_rate_limited"))
        return tr("Too many transforms right now. Try again in a moment.");
    if (code == QLatin1String("provider_refused"))
        return tr("The AI declined this transform.");
    // Only a failure that another try cannot mend says why instead: a refused certificate, key or
    // sign-in stays refused, and a request the service does not take is not taken the next time.
    if (const QString reason = aiFailureReason(code); !reason.isEmpty() && isLastingFailure(code))
        return tr("Transform didn’t work.") + u' ' + reason;
    return tr("Transform didn’t work. Try again.");
}

QString ScratchpadTransformsModel::noteText(const ScratchpadBlocks &editorBlocks)
{
    return ScratchpadAIDialect::encode(ScratchpadDocument::normalize(editorBlocks)).markdown;
}

// The value is stored before the signal goes out, so a slot that reads it back gets the new one;
// an equal value stays silent. The other setters work the same way.
void ScratchpadTransformsModel::setChips(const Chips &chips)
{
    if (m_chips == chips)
        return;
    m_chips = chips;
    Q_EMIT chipsChanged();
}

void ScratchpadTransformsModel::setInput(const QString &input)
{
    if (m_input == input)
        return;
    m_input = input;
    Q_EMIT inputChanged();
}

void ScratchpadTransformsModel::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
}

void ScratchpadTransformsModel::setAnswer(const std::optional<Answer> &answer)
{
    if (m_answer == answer)
        return;
    m_answer = answer;
    Q_EMIT answerChanged();
}

void ScratchpadTransformsModel::notice(const QString &text, bool isError)
{
    // Calling an empty std::function throws, hence the test.
    if (onNotice)
        onNotice(text, isError);
}

// ---- suggestions --------------------------------------------------------------------------------

void ScratchpadTransformsModel::refreshSuggestions(ScratchpadAIService *service, bool force)
{
    // Tested before the working flag, so a service that can no longer send also ends a running
    // transform, through hideSuggestions.
    if (!service || !service->canSend()) {
        hideSuggestions();
        return;
    }
    // Chips stay as they are during a transform; a rewrite that was applied refreshes them
    // afterwards.
    if (!m_session || m_isWorking)
        return;
    const QString note = noteText(m_session->editor()->projectedBlocks());
    // Two words or fewer get the fixed starters, without a request.
    if (wordCount(note) <= 2) {
        // Called off, not only forgotten: its answer is no longer wanted, and the AI service
        // would go on generating it.
        if (m_suggestTask)
            m_suggestTask->cancel();
        m_suggestTask.reset();
        m_shownFor.reset();
        if (force)
            m_alternateStarters = !m_alternateStarters;
        // The flag picks the half: mid(0, 3) or mid(3, 3). On a new model the first forced refresh
        // shows the second half.
        setChips(Chips::loaded(starters().mid(m_alternateStarters ? 3 : 0, 3)));
        return;
    }
    // Counts UTF-16 units, not characters: 40,000 still pass, 40,001 hide the chips.
    if (note.size() > longestContent) {
        if (m_suggestTask)
            m_suggestTask->cancel();
        setChips(Chips::hidden());
        m_shownFor.reset();
        return;
    }
    const QString fingerprint = scratchpadFingerprint(note);
    // A forced refresh skips both the cache and the running request; a non-empty reply then
    // replaces the cached entry for this text.
    if (!force) {
        if (const auto it = m_cache.constFind(fingerprint); it != m_cache.constEnd()) {
            setChips(Chips::loaded(*it));
            // A request still running for other text is not cancelled here; its reply no longer
            // matches m_shownFor and is dropped.
            m_shownFor = fingerprint;
            return;
        }
        // Only the loading state counts, so after a failure an unforced refresh of the same text
        // asks again.
        if (m_shownFor == fingerprint && m_chips.state == Chips::State::Loading)
            return; // the request for this text is already running
    }
    QStringList previous;
    // The labels on show must be collected before setChips(Chips::loading()) below empties the
    // list.
    if (force && m_chips.state == Chips::State::Loaded) {
        for (const ScratchpadSuggestion &s : std::as_const(m_chips.suggestions))
            previous.append(s.label);
    }
    m_shownFor = fingerprint;
    setChips(Chips::loading());
    if (m_suggestTask)
        m_suggestTask->cancel();
    // Each request gets a source of its own, because the previous one has just been cancelled.
    m_suggestTask = std::make_unique<CancellationSource>();
    requestSuggestions(service, note, fingerprint, previous, m_suggestTask->token());
}

// The strings and the token are taken by value, since the coroutine outlives the caller's
// variables. The service is used again after the wait, so it must live that long.
QCoro::Task<void> ScratchpadTransformsModel::requestSuggestions(ScratchpadAIService *service, QString note, QString fingerprint,
                                                                QStringList previous, CancellationToken cancel)
{
    QPointer<ScratchpadTransformsModel> self(this);
    auto task = service->suggest(note, previous, cancel);
    const auto result = co_await std::move(task);
    // The token is the coroutine's own copy and can be read even when the model is gone; members
    // may be touched only after this test.
    if (cancel.isCancelled() || !self)
        co_return;
    if (m_shownFor != fingerprint)
        co_return; // the note moved on
    if (result) {
        // An empty list is shown as a failure and not cached, so the next refresh asks again.
        if (result->isEmpty()) {
            setChips(Chips::failed());
        } else {
            m_cache.insert(fingerprint, *result);
            setChips(Chips::loaded(*result));
        }
        co_return;
    }
    // The service may have become unable to send during the wait; the chips then disappear instead
    // of showing a failure.
    if (!service->canSend()) {
        hideSuggestions();
        co_return;
    }
    const QString code = result.error().code.isEmpty() ? QStringLiteral("network") : result.error().code;
    qCInfo(lcScratchpad, "Scratchpad suggestions failed: %s", qUtf8Printable(code));
    setChips(Chips::failed());
}

// Also ends a running transform. The cancel has to come before stopTransform, which drops the
// source it is called on.
void ScratchpadTransformsModel::hideSuggestions()
{
    if (m_isWorking) {
        if (m_transformTask)
            m_transformTask->cancel();
        stopTransform();
    }
    if (m_suggestTask)
        m_suggestTask->cancel();
    setChips(Chips::hidden());
    m_shownFor.reset();
}

// ---- transforms ---------------------------------------------------------------------------------

void ScratchpadTransformsModel::applySuggestion(const QString &label, const QString &instruction, ScratchpadAIService *service)
{
    // Without a session this falls through to runTransform, which returns silently.
    if (m_session && m_session->editor()->isEmpty()) {
        notice(tr("Write or dictate something first."), false);
        return;
    }
    runTransform(ScratchpadTransformBody::Source::Suggestion, instruction, label, service);
}

// Tests the raw input, while submitInstruction tests it after scratchpadSanitized, and does not
// ask whether the service can send.
bool ScratchpadTransformsModel::canSubmit() const
{
    return m_session && !m_session->isReadOnly() && !m_isWorking && !trimmedLines(m_input).isEmpty()
        && !m_session->editor()->isEmpty();
}

void ScratchpadTransformsModel::submitInstruction(ScratchpadAIService *service)
{
    const QString cleaned = trimmedLines(scratchpadSanitized(m_input));
    if (cleaned.isEmpty())
        return;
    // Measured after cleaning: 2,000 units pass, 2,001 are refused. The typed input stays in
    // place, so it can be shortened.
    if (cleaned.size() > longestInstruction) {
        notice(tr("This instruction is too long. Shorten it and try again."), true);
        return;
    }
    runTransform(ScratchpadTransformBody::Source::Custom, cleaned, cleaned, service);
}

void ScratchpadTransformsModel::runTransform(ScratchpadTransformBody::Source source, const QString &instruction, const QString &label,
                                             ScratchpadAIService *service)
{
    if (m_isWorking || !service || !service->canSend() || !m_session || m_session->isReadOnly() || m_session->editor()->isEmpty())
        return;
    // The state before the transform is saved (and versioned) first.
    m_session->flush();
    ScratchpadEditorPort *editor = m_session->editor();
    // Made after the flush. It carries the revision that transform() later compares to tell
    // whether the note was edited during the wait.
    const ScratchpadTransformTarget target = editor->makeTransformTarget();
    if (trimmedLines(target.encoded.markdown).isEmpty())
        return;
    // The limit applies to the target, so a selection in a longer note can still pass.
    if (target.encoded.markdown.size() > longestContent) {
        notice(tr("This note is too long to transform. Select part of it."), true);
        return;
    }
    // All state is set before the coroutine is called: a QCoro task starts running inside the
    // call, and a reply that is ready at once would reach stopTransform before the call returns.
    setWorking(true);
    setAnswer(std::nullopt);
    editor->setTransforming(true);
    m_transformTask = std::make_unique<CancellationSource>();
    transform(service, target, source, instruction, label, m_session->noteID(), m_transformTask->token());
}

QCoro::Task<void> ScratchpadTransformsModel::transform(ScratchpadAIService *service, ScratchpadTransformTarget target,
                                                       ScratchpadTransformBody::Source source, QString instruction, QString label,
                                                       QUuid noteID, CancellationToken cancel)
{
    QPointer<ScratchpadTransformsModel> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    auto task = service->transform(target, source, instruction, cancel);
    const auto result = co_await std::move(task);
    // A reply for a note that is no longer the session's is dropped.
    if (cancel.isCancelled() || !self || !m_session || m_session->noteID() != noteID)
        co_return;
    // Must come before the reply is handled: refreshSuggestions below returns early while the
    // working flag is set.
    stopTransform();
    const bool custom = source == ScratchpadTransformBody::Source::Custom;
    const QString scope = ScratchpadTransformBody::scopeName(target.scope);
    if (result) {
        const bool answer = result->kind == ScratchpadAIOutcome::Kind::Answer;
        qCInfo(lcScratchpad, "Scratchpad transform scope=%s outcome=%s ms=%lld", qUtf8Printable(scope),
               answer ? "answer" : "rewrite", qint64(elapsed.elapsed()));
        if (answer) {
            // The label becomes the prompt that insertAnswer records. Input is cleared only for a
            // typed instruction, so using a chip keeps a half-written one.
            setAnswer(Answer{result->text, label});
            if (custom)
                setInput(QString());
            co_return;
        }
        // The prompt recorded with the version is the instruction, never a chip's label.
        if (m_session->applyRewrite(result->markdown, target, custom, instruction)) {
            if (custom)
                setInput(QString());
            // The text has changed, so the chips need a new fingerprint; unforced, so cached
            // suggestions are reused.
            refreshSuggestions(service, false);
        } else if (m_session->editor()->revision() == target.revision) {
            // The revision is still the target's, so no edit during the wait explains the refusal.
            notice(tr("The rewrite would move unselected toggle content. Try a different selection."), true);
        } else {
            notice(tr("The note changed, so the transform wasn’t applied."), true);
        }
        co_return;
    }
    if (!service->canSend())
        co_return;
    const QString code = result.error().code.isEmpty() ? QStringLiteral("network") : result.error().code;
    qCInfo(lcScratchpad, "Scratchpad transform scope=%s failed=%s", qUtf8Printable(scope), qUtf8Printable(code));
    // A cancelled request is logged but shows no notice.
    if (code != QLatin1String("cancelled"))
        notice(message(code), true);
}

// Only resets state, so a request still running must be cancelled first, as cancelTransform does.
// After a reply there is nothing left to cancel.
void ScratchpadTransformsModel::stopTransform()
{
    setWorking(false);
    m_transformTask.reset(); // dropped, not cancelled
    if (m_session)
        m_session->editor()->setTransforming(false);
}

void ScratchpadTransformsModel::insertAnswer()
{
    if (!m_answer || !m_session || m_session->isReadOnly())
        return;
    // Uses m_answer, so it has to run before the answer is cleared.
    m_session->editor()->insertAnswer(m_answer->text, ScratchpadEditSource::transform(true, m_answer->prompt));
    setAnswer(std::nullopt);
}

void ScratchpadTransformsModel::cancelTransform()
{
    if (m_transformTask)
        m_transformTask->cancel();
    stopTransform();
}

// Hiding comes first: it cancels both requests, so no late reply can refill the cache or the chips
// cleared here. The session stays set.
void ScratchpadTransformsModel::reset()
{
    hideSuggestions();
    setInput(QString());
    setAnswer(std::nullopt);
    m_alternateStarters = false;
    m_cache.clear();
}

} // namespace qh

#include "moc_ScratchpadTransformsModel.cpp"
