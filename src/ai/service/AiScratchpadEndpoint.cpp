/*
 * Answers the scratchpad's two requests with a model: rewriting a note or answering from it, and
 * proposing what could be done with it. A route's handler decodes the body when the request
 * arrives and hands the model work to submitAnswer, which supplies the backend and the
 * cancellation token. Both model functions take the same path: measure the prompt against the
 * window, fill a structured step with schema, token limit and check, run it, and turn the JSON
 * into the contract's types. They part ways on long notes: a transform refuses one that does not
 * fit, while suggestions read only its start.
 */
#include "ai/service/AiScratchpadEndpoint.h"

#include "ai/contracts/AiAnswerChecks.h"
#include "ai/contracts/ScratchpadContract.h"
#include "ai/service/AiAnswerSchemas.h"
#include "ai/service/AiEndpointSupport.h"
#include "ai/service/AiModelHost.h"
#include "ai/service/AiPrompts.h"
#include "ai/service/AiServiceLogging.h"
#include "ai/service/AiStructuredStep.h"
#include "ai/service/AiTranscriptChunks.h"
#include "core/Logging.h"

#include <QJsonArray>
#include <QSet>

namespace qh {

namespace {

// Suggestions are wanted within a few seconds: the note is read up to this many tokens.
constexpr int kSuggestionNoteTokens = 1500;
// The count is clamped to this before the prompt, the schema and the token limit are built from
// it, so the three agree.
constexpr int kMaxSuggestions = 6;

// Image 2 gives "⟦image 2⟧". An image counts as kept only if the rewrite holds this text character
// for character, and the closing bracket keeps image 1 from matching image 12.
QString placeholder(int image)
{
    return QStringLiteral("\u27e6image %1\u27e7").arg(image);
}

AiEndpointFailure tooLarge(const AiWindow &window)
{
    return AiEndpointFailure::of(413, QStringLiteral("request_too_large"), false,
                                 QStringLiteral("The text and its rewrite do not fit the model’s context window of %1 tokens.")
                                     .arg(window.contextTokens));
}

} // namespace

Result<ScratchpadAIOutcome, AiEndpointFailure> scratchpadTransform(AiModelBackend &backend, const ScratchpadTransformBody &body, const CancellationToken &cancel)
{
    const AiWindow window = AiWindow::of(backend);
    const AiTokenMeter meter(backend);
    AiStructuredStep step;
    step.messages = {{AiChatMessage::Role::System, aiprompts::transformSystem(body)},
                     {AiChatMessage::Role::User, aiprompts::transformUser(body)}};
    const int promptTokens = meter.prompt(step.messages);
    // A rewrite is about as long as what it rewrites; the note is never cut to make room.
    const int rewriteTokens = meter.line(body.content) * 3 / 2 + 32;
    // With a note of 1000 tokens the reserve is 1000 * 3 / 2 + 32 = 1532. The 32 matters for tiny
    // notes: one token still gets 33.
    if (!window.fits(promptTokens, rewriteTokens, window.contextTokens))
        return tooLarge(window);
    step.schema = aischemas::transform();
    // Taking the larger of the two keeps a long note's rewrite from being held to the usual answer
    // limit.
    step.maxTokens = window.maxTokensAfter(promptTokens, std::max(rewriteTokens, AiWindow::kMaxAnswerTokens));
    step.temperature = 0.3;
    // Shorter is fine; nothing, a lone mark, a refusal or a few letters of none of its words
    // would replace the note with nothing.
    step.check = [&body](const QJsonObject &answer) {
        // A kind other than "answer" counts as a rewrite. The same test picks the outcome below;
        // if the two differed, a text could be checked as one kind and returned as the other.
        const bool isAnswer = answer.value(QLatin1String("kind")).toString() == QLatin1String("answer");
        return aianswers::transformProblem(body.content, isAnswer ? ScratchpadAIOutcome::Kind::Answer : ScratchpadAIOutcome::Kind::Rewrite,
                                           answer.value(QLatin1String("text")).toString());
    };
    AiStepUsage usage;
    auto answer = runStructuredStep(backend, step, usage, cancel);
    if (!answer)
        return failureFor(answer.error());
    ScratchpadAIOutcome outcome;
    const QString text = answer->value(QLatin1String("text")).toString();
    if (answer->value(QLatin1String("kind")).toString() == QLatin1String("answer")) {
        outcome.kind = ScratchpadAIOutcome::Kind::Answer;
        outcome.text = text.trimmed();
        return outcome;
    }
    // The Markdown is kept as the model wrote it, untrimmed, unlike an answer's text.
    outcome.kind = ScratchpadAIOutcome::Kind::Rewrite;
    outcome.markdown = text;
    // Images are numbered from 1. With three images and a text that holds the marks of 1 and 3,
    // missingImages becomes [2]; a lost image is reported and does not fail the transform.
    for (int image = 1; image <= body.imageCount; ++image) {
        if (!text.contains(placeholder(image)))
            outcome.missingImages.append(image);
    }
    return outcome;
}

Result<QList<ScratchpadSuggestion>, AiEndpointFailure> scratchpadSuggestions(AiModelBackend &backend, const ScratchpadSuggestBody &body, const CancellationToken &cancel)
{
    const AiWindow window = AiWindow::of(backend);
    const AiTokenMeter meter(backend);
    // The copy carries the clamped count into the prompt: 0 becomes 1, and 20 becomes 6.
    ScratchpadSuggestBody asked = body;
    asked.count = std::clamp(body.count, 1, kMaxSuggestions);
    const QString system = aiprompts::suggestionsSystem(asked);
    // Measured with an empty note, this is the cost of everything but the note, so the rest of the
    // prompt limit is the note's.
    const int fixed = meter.prompt({{AiChatMessage::Role::System, system}, {AiChatMessage::Role::User, aiprompts::suggestionsUser(QString())}});
    // A limit of 2000 with 600 fixed leaves 1400 for the note; a limit of 8000 leaves the full
    // 1500. In a tiny window the result can be negative, which the next test also refuses.
    const int room = std::min(kSuggestionNoteTokens, window.promptLimit() - fixed);
    if (room < 16)
        return tooLarge(window);
    QString note = body.note;
    if (meter.line(note) > room) {
        // Only the first piece is used, and value(0) yields an empty string should there be none.
        // The ellipsis shows the model that the note goes on.
        note = splitText(note, room, [&](const QString &piece) { return meter.line(piece); }).value(0) + QStringLiteral(" \u2026");
        qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("suggestions_read_the_start")).add(QStringLiteral("tokens"), room);
    }
    // Labels are compared trimmed and case-folded, so " Shorten" and "shorten" are the same.
    QSet<QString> previous;
    for (const QString &label : body.previousLabels)
        previous.insert(label.trimmed().toCaseFolded());
    // Used both to check an answer and to build the result, so whatever passes the check gives at
    // least one suggestion. Each call starts again from the earlier labels, so a rejected answer
    // leaves nothing behind in the set.
    const auto usable = [&](const QJsonObject &answer) {
        QList<ScratchpadSuggestion> out;
        QSet<QString> seen = previous;
        for (const QJsonValue &v : answer.value(QLatin1String("suggestions")).toArray()) {
            const QString label = v.toObject().value(QLatin1String("label")).toString().trimmed();
            const QString instruction = v.toObject().value(QLatin1String("instruction")).toString().trimmed();
            if (label.isEmpty() || instruction.isEmpty() || seen.contains(label.toCaseFolded()))
                continue;
            seen.insert(label.toCaseFolded());
            // Ids count the suggestions kept: if the second of three is dropped, the third becomes
            // "s2".
            out.append({QStringLiteral("s%1").arg(out.size() + 1), label, instruction});
        }
        return out;
    };
    AiStructuredStep step;
    step.messages = {{AiChatMessage::Role::System, system}, {AiChatMessage::Role::User, aiprompts::suggestionsUser(note)}};
    step.schema = aischemas::suggestions(asked.count);
    // Three suggestions get at most 96 * 3 + 32 = 320 tokens, or less if the window has less left.
    step.maxTokens = std::min(window.maxTokensAfter(meter.prompt(step.messages)), 96 * asked.count + 32);
    step.temperature = 0.7;
    // One usable suggestion is enough, so the result can be shorter than the count asked for.
    step.check = [&](const QJsonObject &answer) -> QString {
        return usable(answer).isEmpty() ? QStringLiteral("no suggestion has a label and an instruction unlike the earlier ones") : QString();
    };
    AiStepUsage usage;
    auto answer = runStructuredStep(backend, step, usage, cancel);
    if (!answer)
        return failureFor(answer.error());
    return usable(*answer);
}

void AiScratchpadEndpoint::registerRoutes(AiHttpServer &server)
{
    server.setRoute("POST", u'/' + QString::fromLatin1(kScratchpadTransformPath), [this](const AiHttpRequest &http, const std::shared_ptr<AiHttpResponder> &responder) {
        auto decoded = acceptedBody(*responder, ScratchpadTransformBody::fromJson(http.body), QStringLiteral("a transform"), {QStringLiteral("t1")});
        if (!decoded)
            return;
        // The work shares ownership of the decoded body because it may run after this handler has
        // returned, when the request can no longer be relied on.
        auto body = std::make_shared<const ScratchpadTransformBody>(std::move(*decoded));
        submitAnswer(m_model, responder, [responder, body](AiModelBackend &backend, const CancellationToken &cancel) {
            // Sent before the model is asked, so the client hears something during the wait. From
            // here on the stream has begun, and a failure has to end it instead of being a plain
            // reply.
            responder->write(eventBytes(QStringLiteral("progress"), QByteArrayLiteral("{\"stage\":\"thinking\"}")));
            const auto outcome = withinTheWindow(backend, [&] { return scratchpadTransform(backend, *body, cancel); });
            if (!outcome) {
                qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("transform_failed")).add(QStringLiteral("code"), outcome.error().failure.code).add(QStringLiteral("why"), outcome.error().message);
                finishWithFailure(*responder, outcome.error());
                return;
            }
            responder->write(eventBytes(QStringLiteral("result"), encodeScratchpadTransformResult(*outcome)));
            responder->finish();
        }, AiAnswerForm::Stream);
    });

    server.setRoute("POST", u'/' + QString::fromLatin1(kScratchpadSuggestionsPath), [this](const AiHttpRequest &http, const std::shared_ptr<AiHttpResponder> &responder) {
        auto decoded = acceptedBody(*responder, ScratchpadSuggestBody::fromJson(http.body), QStringLiteral("a suggestions request"),
                                    {QStringLiteral("s1")});
        if (!decoded)
            return;
        auto body = std::make_shared<const ScratchpadSuggestBody>(std::move(*decoded));
        submitAnswer(m_model, responder, [responder, body](AiModelBackend &backend, const CancellationToken &cancel) {
            // Nothing is sent before the outcome is known, so a failure can still be the whole
            // reply.
            const auto suggestions = withinTheWindow(backend, [&] { return scratchpadSuggestions(backend, *body, cancel); });
            if (!suggestions) {
                qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("suggestions_failed")).add(QStringLiteral("code"), suggestions.error().failure.code);
                sendFailure(*responder, suggestions.error());
                return;
            }
            responder->send(200, encodeScratchpadSuggestions(*suggestions), {{"Content-Type", "application/json"}});
        }, AiAnswerForm::Whole);
    });
}

} // namespace qh
