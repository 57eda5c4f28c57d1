#include "ai/service/llama/AiStandardBackends.h"

#include "ai/service/OpenAiBackend.h"
#include "ai/service/llama/LlamaBackend.h"

namespace qh {

AiResult<std::unique_ptr<AiModelBackend>> AiStandardBackends::create(const AiBackendConfig &config, const CancellationToken &cancel)
{
    if (config.kind == AiBackendConfig::Kind::Local) {
        LlamaBackendConfig local;
        local.modelPath = config.modelPath;
        local.threads = config.threads;
        local.contextCap = config.contextTokens;
        auto made = LlamaBackend::create(local, cancel);
        if (!made)
            return made.error();
        return std::unique_ptr<AiModelBackend>(std::move(*made));
    }
    OpenAiBackendConfig server;
    server.baseUrl = config.baseUrl;
    server.model = config.model;
    server.apiKey = config.apiKey;
    server.insecureHttpConfirmed = config.insecureHttpConfirmed;
    server.contextTokens = config.contextTokens;
    for (const QByteArray &pem : config.authorities)
        server.authorities += QSslCertificate::fromData(pem, QSsl::Pem);
    server.trustedCertificates = config.trustedCertificates;
    auto made = OpenAiBackend::create(server, cancel);
    if (!made)
        return made.error();
    return std::unique_ptr<AiModelBackend>(std::move(*made));
}

} // namespace qh
