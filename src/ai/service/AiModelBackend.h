#pragma once

#include "core/Cancellation.h"
#include "core/Result.h"

#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace qh {

// Why a model back end could not load or answer. The codes are the service's own words for logs
// and for the endpoints, which turn them into their contract's error codes.
struct AiBackendError {
    enum class Kind {
        ModelMissing,    // no file at the path
        ModelInvalid,    // not a GGUF, or a GGUF llama.cpp cannot load
        ModelTruncated,  // a GGUF whose tensors run past the end of the file
        ContextOverflow, // the prompt does not fit the model's context window
        Cancelled,
        Unauthorized,    // the server refused the key (401, 403)
        RateLimited,     // 429, also after one wait for its Retry-After
        Timeout,         // no answer, or no first token, in time
        StreamCut,       // the answer's stream ended before it was complete
        InvalidAnswer,   // not JSON of the schema, also after one retry; or cut at the token limit
        Unreachable,     // no connection to the server
        Server,          // any other refusal by the server
        Insecure,        // plain http to a host that is not this computer, unconfirmed
        UntrustedCertificate, // the server's TLS certificate was refused; nothing was sent
        Failed,          // anything else
    };

    Kind kind = Kind::Failed;
    QString message;                 // for the log and the service's event line; never holds a key
    std::optional<double> retryAfter; // seconds, for RateLimited
    std::optional<int> httpStatus;

    QString code() const;
    bool operator==(const AiBackendError &) const = default;

    static AiBackendError make(Kind kind, QString message) { return {kind, std::move(message), {}, {}}; }
    static AiBackendError cancelled() { return make(Kind::Cancelled, QStringLiteral("cancelled")); }
};

QString toString(AiBackendError::Kind kind);
QDebug operator<<(QDebug debug, AiBackendError::Kind kind);
QDebug operator<<(QDebug debug, const AiBackendError &error);

template<typename T>
using AiResult = Result<T, AiBackendError>;

struct AiChatMessage {
    enum class Role { System, User, Assistant };
    Role role = Role::User;
    QString content;

    static QString roleName(Role role);
    bool operator==(const AiChatMessage &) const = default;
};

// A JSON schema as a model is given it. Its text keeps each object's properties in the order
// they were written: llama.cpp's grammar, and so the model, writes them in that order, which is
// the order a model should think in (a text before the labels it cites, an overview before the
// tasks it grounds). object() is the same schema for the checks, where order does not matter.
class AiSchema {
public:
    AiSchema() = default;
    // A schema whose order does not matter (its keys come out sorted).
    AiSchema(const QJsonObject &schema); // NOLINT(google-explicit-constructor): a schema as it is
    // The text of a JSON object, its members in the order they are to be written.
    static AiSchema ordered(const QByteArray &json);

    const QByteArray &text() const { return m_text; }
    const QJsonObject &object() const { return m_object; }
    bool operator==(const AiSchema &other) const { return m_text == other.m_text; }

private:
    QByteArray m_text;
    QJsonObject m_object;
};

// One completion.
struct AiGeneration {
    QList<AiChatMessage> messages;
    std::optional<AiSchema> jsonSchema; // the answer must be JSON of this schema
    int maxTokens = 1024;
    double temperature = 0.2;
};

using AiTextSink = std::function<void(QStringView)>;

// The model behind the service's endpoints: llama.cpp on this computer or an OpenAI-compatible
// server. One request at a time; every call comes from one thread (the service's model thread),
// and a back end may block it for as long as an answer takes.
class AiModelBackend {
public:
    virtual ~AiModelBackend() = default;

    // The context window in tokens, read from the model or the server (capped by the settings).
    virtual int contextTokens() const = 0;
    // The name the model goes by (its file's or the server's).
    virtual QString modelName() const = 0;
    // The messages in the model's own tokens, its chat template included.
    virtual int countTokens(const QList<AiChatMessage> &messages) const = 0;
    // Whether countTokens() only estimates (a server's tokenizer is not ours to run): plans made
    // with an estimate keep a wider margin.
    virtual bool tokenCountsAreEstimates() const = 0;
    // Streams text pieces to onText as they come (whole characters only); returns the whole text
    // or a typed error. With a schema the text is JSON of that schema.
    virtual AiResult<QString> generate(const AiGeneration &generation, const AiTextSink &onText,
                                       const CancellationToken &cancel) = 0;
};

} // namespace qh
