/*
 * Answers a dictation clean-up request with one model call and one whole JSON body. The route
 * handler decodes the request and refuses a bad one at once; a good one goes to the model host as
 * a lambda that runs enhance(). There the prompt is measured against the context window, the model
 * answers within a schema and a check, and the text and its usage figures become the response.
 * Failures come back as AiEndpointFailure values, and the lambda logs and sends them. Request and
 * responder are held by shared pointers, so the submitted work does not depend on the handler
 * still running.
 */
#include "ai/service/AiEnhancementEndpoint.h"

#include "ai/contracts/AiAnswerChecks.h"
#include "ai/contracts/EnhancementWireFormat.h"
#include "ai/service/AiAnswerSchemas.h"
#include "ai/service/AiEndpointSupport.h"
#include "ai/service/AiModelHost.h"
#include "ai/service/AiPrompts.h"
#include "ai/service/AiServiceLogging.h"
#include "ai/service/AiStructuredStep.h"
#include "ai/service/AiTranscriptChunks.h"
#include "core/Logging.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace qh {

namespace {

// A string version outside this list is refused before the body is decoded in full.
const QStringList kContracts{QStringLiteral("v4"), QStringLiteral("v5"), QStringLiteral("v6")};

Result<EnhancementResponse, AiEndpointFailure> enhance(AiModelBackend &backend, const EnhancementRequestBody &body, const CancellationToken &cancel)
{
    // Started inside the submitted work, so workerTotalMs leaves out the decoding of the body and
    // whatever passed before this call.
    QElapsedTimer worker;
    worker.start();
    const AiWindow window = AiWindow::of(backend);
    const AiTokenMeter meter(backend);
    AiStructuredStep step;
    step.messages = {{AiChatMessage::Role::System, aiprompts::enhancementSystem(body)},
                     {AiChatMessage::Role::User, aiprompts::enhancementUser(body)}};
    const int promptTokens = meter.prompt(step.messages);
    // The cleaned text is about as long as the dictation; twice its length is room enough.
    const int answerTokens = 2 * meter.line(body.transcript) + 32;
    // Prompt and answer must fit together. A transcript of 300 tokens reserves 2 * 300 + 32 = 632
    // for the answer; one of a single token still gets 34.
    if (!window.fits(promptTokens, answerTokens)) {
        return AiEndpointFailure::of(413, QStringLiteral("request_too_large"), false,
                                     QStringLiteral("The dictation does not fit the model’s context window of %1 tokens.").arg(window.contextTokens));
    }
    step.schema = aischemas::enhancement();
    // The smaller of the two limits holds: what the window leaves after the prompt, and what a
    // clean-up of this length needs.
    step.maxTokens = std::min(window.maxTokensAfter(promptTokens), answerTokens);
    step.temperature = 0.1;
    // A clean-up that throws the dictation away is asked for again, then refused: the
    // application then pastes its own text.
    step.check = [&body](const QJsonObject &answer) {
        // An answer whose "text" is missing or not a string reaches the check as an empty string.
        return aianswers::enhancementProblem(body.transcript, answer.value(QLatin1String("text")).toString(),
                                             body.vocabulary, body.termHints);
    };
    AiStepUsage usage;
    auto answer = runStructuredStep(backend, step, usage, cancel);
    if (!answer)
        return failureFor(answer.error());
    QString text = answer->value(QLatin1String("text")).toString().trimmed();
    // A single-line destination must not receive line breaks, so this runs last, on text already
    // trimmed: no break is left at either end to turn into a stray space.
    if (body.destination && body.destination->traits.contains(QLatin1String("single_line"))) {
        // Takes in the white space around a break as well: "Hello \r\n\r\n  world" becomes "Hello
        // world". Static, so the pattern is built once.
        static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n\\x{2028}\\x{2029}]+\\s*"));
        text.replace(breaks, QStringLiteral(" "));
    }
    EnhancementResponse response;
    response.text = text;
    EnhancementResponseMetadata &m = response.metadata;
    m.model = backend.modelName();
    m.reasoningEffort = QStringLiteral("none");
    m.promptPolicyVersion = QString::fromLatin1(aiprompts::kPolicyVersion);
    m.finishReason = QStringLiteral("stop");
    m.responseId = body.operationID;
    m.requestedServiceTier = EnhancementServiceTier::Default;
    m.cacheStatus = EnhancementPromptCacheStatus::Ineligible;
    m.inputTokens = usage.inputTokens;
    m.outputTokens = usage.outputTokens;
    m.totalTokens = usage.inputTokens + usage.outputTokens;
    // A negative value means that no first-text time was taken; the field then stays unset instead
    // of reporting a false time.
    if (usage.firstTextMs >= 0)
        m.providerTtftMs = usage.firstTextMs;
    m.providerTtltMs = usage.modelMs;
    m.workerTotalMs = double(worker.nsecsElapsed()) / 1e6;
    m.retryCount = usage.retries;
    return response;
}

} // namespace

void AiEnhancementEndpoint::registerRoutes(AiHttpServer &server)
{
    server.setRoute("POST", QStringLiteral("/"), [this](const AiHttpRequest &http, const std::shared_ptr<AiHttpResponder> &responder) {
        // A body that is not JSON gives an undefined version here and falls through to the decoder
        // below, which words the refusal. Only a version that is a string and unknown gets the
        // contract error.
        const QJsonValue version = QJsonDocument::fromJson(http.body).object().value(QLatin1String("requestVersion"));
        if (version.isString() && !kContracts.contains(version.toString())) {
            sendFailure(*responder, unsupportedContract(QStringLiteral("an enhancement request"), version.toString()));
            return;
        }
        auto decoded = EnhancementRequestBody::fromJson(http.body);
        if (const QString *why = std::get_if<QString>(&decoded)) {
            sendFailure(*responder, invalidRequest(QStringLiteral("The body is not an enhancement request: %1").arg(*why)));
            return;
        }
        auto body = std::make_shared<const EnhancementRequestBody>(std::get<EnhancementRequestBody>(std::move(decoded)));
        // The lambda owns a reference to the responder. If it is dropped without answering, the
        // responder's destructor still answers the client.
        submitAnswer(m_model, responder, [responder, body](AiModelBackend &backend, const CancellationToken &cancel) {
            const auto enhanced = withinTheWindow(backend, [&] { return enhance(backend, *body, cancel); });
            if (!enhanced) {
                qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("enhancement_failed")).add(QStringLiteral("code"), enhanced.error().failure.code);
                sendFailure(*responder, enhanced.error());
                return;
            }
            responder->send(200, encodeEnhancementResponse(*enhanced), {{"Content-Type", "application/json"}});
        }, AiAnswerForm::Whole);
    });
}

} // namespace qh
