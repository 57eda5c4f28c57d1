#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qh {

// Which model answers, and how to reach it.
struct AiBackendConfig {
    enum class Kind { Local, OpenAi };
    Kind kind = Kind::Local;
    // Local: a GGUF model file for llama.cpp.
    QString modelPath;
    int threads = 0;       // 0: chosen for each request from the processors other work leaves free
    int contextTokens = 0; // local: a cap on the model's window; server: the window when it does not tell
    // OpenAi: any OpenAI-compatible chat-completions server.
    QUrl baseUrl;
    QString model;
    QString apiKey;                     // never logged, never on the command line
    bool insecureHttpConfirmed = false; // plain http to another computer, confirmed by the user
    // https: authorities to add to this computer's (PEM), and the SHA-256 of each server
    // certificate the user trusted for the server's origin.
    QList<QByteArray> authorities;
    QList<QByteArray> trustedCertificates;
};

struct AiServiceConfig {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    QByteArray token;
    int idleExitSeconds = 0; // 0: never
    QString tlsCertificatePath;
    QString tlsKeyPath;
    bool insecureHttp = false; // plain http on an address other computers reach
    AiBackendConfig backend;

    bool tls() const { return !tlsCertificatePath.isEmpty(); }
};

// The one line of JSON the application writes to "quillhaven-ai --stdin-config":
//   {"listen":"127.0.0.1:0","token":"…","idleExitSeconds":0,
//    "backend":{"kind":"local","model":"/abs/model.gguf","threads":4,"contextTokens":8192}}
//   "backend":{"kind":"openai","baseUrl":"https://…/v1","model":"…","apiKey":"…",
//              "insecureHttp":false,"contextTokens":8192,
//              "authorities":["-----BEGIN CERTIFICATE-----…"],"trustedCertificates":["<sha256 hex>"]}
// Errors have the code "config-invalid" and say which field.
Result<AiServiceConfig> parseStdinConfig(const QByteArray &line);

// The team flags: --listen HOST:PORT, --tls-cert FILE, --tls-key FILE, --token-file FILE,
// --model FILE [--threads N] [--context-tokens N] or --openai-base-url URL --openai-model NAME
// [--openai-key-file FILE] [--openai-insecure-http], --idle-exit-seconds N, --insecure-http.
// `arguments` leaves out the program's name.
Result<AiServiceConfig> parseCommandLine(const QStringList &arguments);

// What the flags mean, for --help.
QString commandLineHelp();

// The checks both forms share: a token of at least 16 characters, an absolute model path or an
// http(s) server address, TLS certificate and key together, and no plain http on an address
// other computers reach unless insecureHttp says so.
Status validate(const AiServiceConfig &config);

} // namespace qh
