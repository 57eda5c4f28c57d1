/*
 * Sends a note, or part of it, to the AI service and turns the answer into suggestions or a
 * transform outcome. ScratchpadAIService fills and cleans the request body, then hands it to the
 * client, which posts it and decodes the reply. Failures travel back as values in the result at
 * each step. The service refuses before building anything when it cannot send, and looks at the
 * cancellation once more after the wait.
 */
#include "scratchpad/notes/ScratchpadAI.h"

#include "ai/contracts/AiAnswerChecks.h"
#include "core/Logging.h"
#include "scratchpad/notes/ScratchpadLogging.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>

namespace qh {

// ---- client -------------------------------------------------------------------------------------

ScratchpadAIClient::ScratchpadAIClient(QNetworkAccessManager &session, AiServiceTarget &target, Clock &clock)
    : m_call(session, clock, target)
{
}

// The deadline set here bounds the exchange as a whole; each caller adds its own shorter transfer
// timeout.
AiServiceCall::Post ScratchpadAIClient::post(const char *path, QByteArray body) const
{
    AiServiceCall::Post post;
    post.path = QLatin1String(path);
    post.body = std::move(body);
    post.deadline = std::chrono::milliseconds(resourceTimeoutMs);
    post.errorBodyLimit = errorBodyLimit;
    // Never send a note or a token unprotected off this machine.
    post.unavailable = ScratchpadAIService::unavailable();
    post.refreshOnTokenRefusal = false;
    return post;
}

QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> ScratchpadAIClient::suggest(ScratchpadSuggestBody body, CancellationToken cancel)
{
    AiServiceCall::Post request = post(kScratchpadSuggestionsPath, body.toJson());
    request.transferTimeoutMs = suggestTimeoutMs;
    // One answer read whole, a refusal too: the bound on a refusal's body is the stream's.
    request.errorBodyLimit = -1;
    auto sending = m_call.post(std::move(request), {}, cancel);
    const auto sent = co_await std::move(sending);
    if (!sent)
        co_return sent.error();
    co_return decodeScratchpadSuggestions(sent->body);
}

QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> ScratchpadAIClient::transform(ScratchpadTransformBody body, CancellationToken cancel)
{
    AiServiceCall::Post request = post(kScratchpadTransformPath, body.toJson());
    request.transferTimeoutMs = transformTimeoutMs;
    request.eventStream = true;
    // The first "result" or "error" ends the stream; the rest is not read.
    std::optional<ScratchpadAIResult<ScratchpadAIOutcome>> outcome;
    // An event that decodes to nothing answers false and the stream goes on. The handler writes to
    // a local by reference, which holds because this coroutine's frame outlives the awaited call.
    auto handler = [&outcome](const EventStreamParser::Event &event) {
        outcome = decodeScratchpadTransformEvent(event.name, event.data);
        return outcome.has_value();
    };
    auto sending = m_call.post(std::move(request), handler, cancel);
    const auto sent = co_await std::move(sending);
    if (!sent)
        co_return sent.error();
    // The exchange succeeded but the stream ended without a result or an error event, so there is
    // no answer to pass on.
    if (!outcome)
        co_return AiServiceFailure::network();
    // Whatever service answered: nothing, a lone mark, a refusal or a few letters of none of its
    // words never replaces the note.
    if (outcome->ok()) {
        const ScratchpadAIOutcome &result = outcome->value();
        // A rewrite carries its answer in markdown, the other outcomes in text; the check needs
        // the one that is filled.
        const QString text = result.kind == ScratchpadAIOutcome::Kind::Rewrite ? result.markdown : result.text;
        if (const QString problem = aianswers::transformProblem(body.content, result.kind, text); !problem.isEmpty()) {
            qCWarning(lcScratchpad).noquote()
                << LogEvent(QStringLiteral("transform_answer_refused")).add(QStringLiteral("problem"), problem);
            co_return AiServiceFailure::invalidResponse();
        }
    }
    // Also the way out for a failure the service reported in the stream itself.
    co_return *outcome;
}

// ---- service ------------------------------------------------------------------------------------

ScratchpadAIService::ScratchpadAIService(ScratchpadAIServing *client, Sources sources)
    : m_client(client)
    , m_sources(std::move(sources))
{
}

AiServiceFailure ScratchpadAIService::unavailable()
{
    return {QStringLiteral("scratchpad_unavailable"), false, {}, {}};
}

// Keeps the well-formed tags in their given order: "pt-BR" and "zh-Hant-TW" pass, "en_US" and "C"
// do not.
QStringList ScratchpadAIService::languageHints() const
{
    // Anchored whole: a bare "$" also matches before a final line break, which would let "fr\n" through.
    static const QRegularExpression tag(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*")));
    QStringList kept;
    for (const QString &code : m_sources.languages()) {
        if (tag.match(code).hasMatch())
            kept.append(code);
    }
    // At most 34 tags go out; of 40 the first 34 stay.
    if (kept.size() >= 35)
        kept = kept.mid(0, 34);
    return kept;
}

QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> ScratchpadAIService::suggest(QString note, QStringList previousLabels,
                                                                                          CancellationToken cancel)
{
    if (!canSend())
        co_return unavailable();
    ScratchpadSuggestBody body;
    body.operationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    body.safetyIdentifier = m_sources.safetyIdentifier();
    body.languageHints = languageHints();
    body.note = scratchpadSanitized(note);
    body.previousLabels = previousLabels.mid(0, 6);
    auto task = m_client->suggest(body, cancel);
    auto result = co_await std::move(task);
    // An answer that arrives after the caller cancelled is discarded, even a good one. No member
    // is read after the wait.
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    co_return result;
}

// Only the scope, the Markdown and the number of images go into the body; the target's revision,
// range and original text stay here.
QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> ScratchpadAIService::transform(ScratchpadTransformTarget target,
                                                                                    ScratchpadTransformBody::Source source,
                                                                                    QString instruction, CancellationToken cancel)
{
    if (!canSend())
        co_return unavailable();
    ScratchpadTransformBody body;
    body.operationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    body.safetyIdentifier = m_sources.safetyIdentifier();
    body.languageHints = languageHints();
    // The C locale keeps the digits ASCII whatever the user's language.
    body.today = QLocale::c().toString(m_sources.now().date(), QStringLiteral("yyyy-MM-dd"));
    body.scope = target.scope;
    // The brackets of the image placeholders lie outside the ranges the cleaning drops, so the
    // placeholders reach the service intact and their numbers run from 1 to imageCount.
    body.content = scratchpadSanitized(target.encoded.markdown);
    body.imageCount = int(target.encoded.images.size());
    body.instructionSource = source;
    body.instructionText = scratchpadSanitized(instruction);
    auto task = m_client->transform(body, cancel);
    auto result = co_await std::move(task);
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    co_return result;
}

QString scratchpadSanitized(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        // A surrogate pair is joined before the test, because tag characters lie above U+FFFF:
        // U+E0041 is stored as DB40 DC41, and neither half alone falls into a dropped range.
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        // Tab and line feed must be let through first, since the test for control characters below
        // 0x20 would drop them.
        if (c == 0x09 || c == 0x0A) {
            out += QChar(c);
            continue;
        }
        if (c == 0x0D) {
            out += QLatin1Char('\n');
            continue;
        }
        const bool dropped = c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
        if (!dropped)
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// Always 64 characters, for empty text too. The text is hashed as given, so callers must clean it
// the same way each time to get the same key.
QString scratchpadFingerprint(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace qh

