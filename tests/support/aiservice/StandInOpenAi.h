#pragma once

#include "StandInAiService.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace qh::test {

// The OpenAI chat-completions wire format on a StandInAiService: "GET <base>/models" and
// "POST <base>/chat/completions" (streamed as server-sent events when the request asks, else one
// JSON answer), and the probes some servers answer ("GET /props", "POST /api/show"), for the
// service's OpenAI-compatible back end. Answers are taken from `answers` in turn (the last one
// repeats). Faults are set per test; the requests are the service's (`requests()`).
class StandInOpenAi {
public:
    enum class Fault {
        None,
        Unauthorized,     // 401 on every route
        RateLimited,      // 429 with "Retry-After" `retryAfter` for the first `rateLimitedTimes` completions
        SlowFirstToken,   // completions: headers, then nothing
        CutStream,        // completions: the first piece, then the connection drops
        RefuseJsonSchema, // completions: 400 naming "response_format" when the request has one
    };

    explicit StandInOpenAi(StandInAiService &service, QString base = QStringLiteral("/v1"));

    QUrl baseUrl() const;

    QStringList models{QStringLiteral("tiny")};
    // Fields added to every entry of the model list ("context_length", "max_model_len", "meta").
    QJsonObject modelFields;
    std::optional<QJsonObject> props;    // "GET /props", when set
    std::optional<QJsonObject> ollamaShow; // "POST /api/show", when set
    std::optional<QJsonObject> ollamaPs;   // "GET /api/ps", when set
    // How prompts are counted: a token per four bytes of each message, plus four a message; or
    // each run of letters and digits and each other mark a token, plus three a message, so that
    // prose, labels and numbers come to different shares of the service's estimate.
    enum class Tokenizer { Bytes, Words };
    Tokenizer tokenizer = Tokenizer::Bytes;
    // Counts every prompt by `tokenizer` and says so in "usage" (a stream's last chunk when
    // "stream_options" asks), unless `reportsUsage` is off. With a window, a longer prompt is cut
    // to its last `window` tokens without a word, as Ollama does, and counted so.
    std::optional<int> window;
    bool reportsUsage = true;
    // "POST /tokenize" counts a text's "content" by `tokenizer`, as llama.cpp's server does.
    bool tokenizes = false;
    // Each answer made from the request's JSON schema (every property, an array's one item, an
    // enum's first value) instead of `answers`, so any step of the service gets a fitting one.
    bool answersFromSchema = false;
    // The server refuses "stream_options" with a 400 that names it.
    bool refusesStreamOptions = false;
    QStringList answers{QStringLiteral("Hello there.")};
    int piecesPerAnswer = 3;
    Fault fault = Fault::None;
    QByteArray retryAfter = "1";
    int rateLimitedTimes = 1;

    // The completion requests' bodies so far.
    QList<QJsonObject> completions() const;
    // The prompt of each completion as counted, and whether it was cut, in the order they came;
    // a cut's `dropped` is the text it took from the start: the whole messages it took, each
    // followed by a line feed, then the start of the message it cut into.
    struct Counted {
        int tokens = 0;
        bool cut = false;
        QString dropped;
    };
    QList<Counted> counted;

    // The request's prompt as this server counts it.
    int promptTokens(const QJsonObject &body) const;
    // Where each token of a text ends, by `tokenizer`.
    QList<qsizetype> tokenEnds(const QString &text) const;
    // A value that fits `schema` (within `root`, whose "$defs" its references name).
    static QJsonValue fitting(const QJsonObject &schema, const QJsonObject &root);

private:
    void answer(const StandInRequest &request, const std::shared_ptr<StandInResponder> &responder);

    StandInAiService &m_service;
    QString m_base;
    int m_answered = 0;
    int m_limited = 0;
};

} // namespace qh::test
