#include "ai/service/AiModelBackend.h"

#include <QJsonDocument>

namespace qh {

AiSchema::AiSchema(const QJsonObject &schema)
    : m_text(QJsonDocument(schema).toJson(QJsonDocument::Compact))
    , m_object(schema)
{}

AiSchema AiSchema::ordered(const QByteArray &json)
{
    AiSchema schema;
    schema.m_text = json;
    schema.m_object = QJsonDocument::fromJson(json).object();
    return schema;
}

QString toString(AiBackendError::Kind kind)
{
    using K = AiBackendError::Kind;
    switch (kind) {
    case K::ModelMissing: return QStringLiteral("model-missing");
    case K::ModelInvalid: return QStringLiteral("model-invalid");
    case K::ModelTruncated: return QStringLiteral("model-truncated");
    case K::ContextOverflow: return QStringLiteral("context-overflow");
    case K::Cancelled: return QStringLiteral("cancelled");
    case K::Unauthorized: return QStringLiteral("unauthorized");
    case K::RateLimited: return QStringLiteral("rate-limited");
    case K::Timeout: return QStringLiteral("timeout");
    case K::StreamCut: return QStringLiteral("stream-cut");
    case K::InvalidAnswer: return QStringLiteral("invalid-answer");
    case K::Unreachable: return QStringLiteral("unreachable");
    case K::Server: return QStringLiteral("server");
    case K::Insecure: return QStringLiteral("insecure");
    case K::UntrustedCertificate: return QStringLiteral("untrusted-certificate");
    case K::Failed: return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

QString AiBackendError::code() const
{
    return toString(kind);
}

QString AiChatMessage::roleName(Role role)
{
    switch (role) {
    case Role::System: return QStringLiteral("system");
    case Role::User: return QStringLiteral("user");
    case Role::Assistant: return QStringLiteral("assistant");
    }
    return QStringLiteral("user");
}

QDebug operator<<(QDebug debug, AiBackendError::Kind kind)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << toString(kind);
    return debug;
}

QDebug operator<<(QDebug debug, const AiBackendError &error)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "AiBackendError(" << error.code() << ", " << error.message << ')';
    return debug;
}

} // namespace qh
