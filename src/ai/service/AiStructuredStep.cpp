#include "ai/service/AiStructuredStep.h"

#include "ai/service/AiPrompts.h"
#include "ai/service/AiServiceLogging.h"
#include "ai/service/AiTranscriptChunks.h"
#include "core/Logging.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace qh {

namespace {

// A code fence around the JSON, as some servers' models write it without a schema.
QByteArray withoutFence(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1String("```"))) {
        text = text.mid(text.indexOf(u'\n') + 1);
        if (text.endsWith(QLatin1String("```")))
            text.chop(3);
    }
    return text.trimmed().toUtf8();
}

} // namespace

QByteArray AiStepCache::key(const QString &model, const AiStructuredStep &step)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(model.toUtf8());
    for (const AiChatMessage &message : step.messages) {
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(AiChatMessage::roleName(message.role).toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(message.content.toUtf8());
    }
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(step.schema.text());
    hash.addData(QByteArray::number(step.maxTokens));
    return hash.result();
}

std::optional<QJsonObject> AiStepCache::find(const QByteArray &key) const
{
    std::lock_guard guard(m_mutex);
    const auto it = m_answers.constFind(key);
    if (it == m_answers.constEnd())
        return std::nullopt;
    return *it;
}

void AiStepCache::insert(const QByteArray &key, const QJsonObject &answer)
{
    std::lock_guard guard(m_mutex);
    if (!m_answers.contains(key))
        m_order.append(key);
    m_answers.insert(key, answer);
    while (m_order.size() > m_capacity)
        m_answers.remove(m_order.takeFirst());
}

int AiStepCache::size() const
{
    std::lock_guard guard(m_mutex);
    return int(m_answers.size());
}

AiTokenMeter::AiTokenMeter(const AiModelBackend &backend)
    : m_backend(backend)
    , m_empty(backend.countTokens({{AiChatMessage::Role::User, QStringLiteral("x")}}))
{
}

int AiTokenMeter::line(const QString &text) const
{
    // "x\n" + text against "x": the line as it follows another in one message.
    return std::max(1, m_backend.countTokens({{AiChatMessage::Role::User, QStringLiteral("x\n") + text}}) - m_empty);
}

AiResult<QJsonObject> runStructuredStep(AiModelBackend &backend, const AiStructuredStep &step, AiStepUsage &usage,
                                        const CancellationToken &cancel, const AiTextSink &onText,
                                        const std::function<void()> &onRetry, AiStepCache *cache)
{
    const QByteArray cacheKey = cache ? AiStepCache::key(backend.modelName(), step) : QByteArray();
    if (cache) {
        if (auto earlier = cache->find(cacheKey)) {
            if (onText)
                onText(QString::fromUtf8(QJsonDocument(*earlier).toJson(QJsonDocument::Compact)));
            return *earlier;
        }
    }
    AiGeneration generation;
    generation.messages = step.messages;
    generation.jsonSchema = step.schema;
    generation.maxTokens = step.maxTokens;
    generation.temperature = step.temperature;
    QString problem;
    // Text that went out as it came (a streamed answer) cannot be taken back: no second try then.
    bool stopAfterThis = false;
    for (int attempt = 0; attempt < 2 && !stopAfterThis; ++attempt) {
        if (attempt == 1) {
            ++usage.retries;
            if (onRetry)
                onRetry();
            // The problem goes with the last message rather than as another turn, and takes its
            // room from the answer's, so that the request stays within the window the step was
            // planned for; an answer that was only too long is sampled again as it was asked.
            if (!problem.isEmpty()) {
                generation.messages.last().content += aiprompts::retryNote(problem);
                generation.maxTokens = std::min(step.maxTokens, AiWindow::of(backend).maxTokensAfter(backend.countTokens(generation.messages)));
            }
        }
        QElapsedTimer clock;
        clock.start();
        bool wrote = false;
        const auto answer = backend.generate(generation, [&](QStringView piece) {
            if (!wrote && usage.firstTextMs < 0)
                usage.firstTextMs = usage.modelMs + double(clock.nsecsElapsed()) / 1e6;
            wrote = true;
            if (onText)
                onText(piece);
        }, cancel);
        usage.modelMs += double(clock.nsecsElapsed()) / 1e6;
        usage.inputTokens += backend.countTokens(generation.messages);
        if (!answer) {
            // A local model's answer cut at its token limit is sampled once more, which usually
            // ends sooner; a server's back end has already asked twice.
            if (attempt == 0 && answer.error().kind == AiBackendError::Kind::InvalidAnswer && !backend.tokenCountsAreEstimates()
                && !(wrote && onText)) {
                problem.clear();
                continue;
            }
            return answer.error();
        }
        usage.outputTokens += std::max(0, backend.countTokens({{AiChatMessage::Role::Assistant, *answer}})
                                              - backend.countTokens({{AiChatMessage::Role::Assistant, QString()}}));
        if (wrote && onText)
            stopAfterThis = true;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(withoutFence(*answer), &parseError);
        if (!document.isObject()) {
            problem = QStringLiteral("it is not a JSON object (%1)").arg(parseError.errorString());
        } else {
            problem = step.check ? step.check(document.object()) : QString();
            if (problem.isEmpty()) {
                if (cache)
                    cache->insert(cacheKey, document.object());
                return document.object();
            }
        }
        qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("answer_unusable")).add(QStringLiteral("attempt"), attempt + 1).add(QStringLiteral("problem"), problem);
    }
    return AiBackendError::make(AiBackendError::Kind::InvalidAnswer, QStringLiteral("The model’s answer cannot be used: %1").arg(problem));
}

} // namespace qh
