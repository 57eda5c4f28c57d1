#pragma once

#include "ai/service/AiModelBackend.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <mutex>

namespace qh {

// What the steps of one answer cost, for the answer's metadata.
struct AiStepUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    int retries = 0;
    double firstTextMs = -1; // of the first step that wrote text
    double modelMs = 0;      // in the back end's generate()
};

// One generation whose answer is a JSON object of `schema` that `check` accepts.
struct AiStructuredStep {
    QList<AiChatMessage> messages;
    AiSchema schema;
    int maxTokens = 1024;
    double temperature = 0.2;
    // What is wrong with the meaning of an answer that fits the schema (a label the request does
    // not have, an empty text); empty when it can be used.
    std::function<QString(const QJsonObject &answer)> check;
};

// Answers of steps already made, for the life of the process: a notes request that is tried
// again (its client gave up on a long meeting, or the service's answer was lost) goes on from the
// parts it finished instead of starting over. Keyed by the model, the messages and the schema;
// the oldest go first beyond `capacity`: enough for a three-hour meeting at a 4,096-token
// window (some 240 steps) several times over, since one more than a request's steps makes its
// retry start over from the first. Any thread.
class AiStepCache {
public:
    explicit AiStepCache(int capacity = 1024) : m_capacity(capacity) {}

    static QByteArray key(const QString &model, const AiStructuredStep &step);
    std::optional<QJsonObject> find(const QByteArray &key) const;
    void insert(const QByteArray &key, const QJsonObject &answer);
    int size() const;

private:
    int m_capacity;
    mutable std::mutex m_mutex;
    QHash<QByteArray, QJsonObject> m_answers;
    QList<QByteArray> m_order;
};

// Runs the step on the back end (model thread). An answer that is not a JSON object, or that
// `check` refuses, is asked for once more with its problem added to the request (`onRetry` is
// called first), then the step fails with InvalidAnswer; so is a local model's answer that its
// token limit cut short. `onText` gets the text as the back end streams it; a step whose text
// went out is not asked for again. With a cache, an earlier answer to the same step is used.
AiResult<QJsonObject> runStructuredStep(AiModelBackend &backend, const AiStructuredStep &step, AiStepUsage &usage,
                                        const CancellationToken &cancel, const AiTextSink &onText = {},
                                        const std::function<void()> &onRetry = {}, AiStepCache *cache = nullptr);

// Counts in a back end's tokens: whole prompts, and the tokens one more line of a message takes
// (its own, the chat template's framing not counted), for planning which lines fit.
class AiTokenMeter {
public:
    explicit AiTokenMeter(const AiModelBackend &backend);
    int prompt(const QList<AiChatMessage> &messages) const { return m_backend.countTokens(messages); }
    int line(const QString &text) const;

private:
    const AiModelBackend &m_backend;
    int m_empty = 0;
};

} // namespace qh
