#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace qh {

// The AI service's base URL ("EnhancementProxyURL"): compiled in from the CMake cache variable
// QUILLHAVEN_ENHANCEMENT_PROXY_URL, overridden by the environment variable of the same name.
// Only https is taken; plain http only for loopback hosts (the stand-in service of the tests),
// so a transcript or a token never leaves the machine unprotected.
struct EnhancementProxyUrl {
    // https with a host, or http to 127.0.0.0/8, ::1 or "localhost"; no user information.
    static bool isAllowed(const QUrl &url);
    // A configured value: not empty, not an unexpanded "$(…)" setting, a valid allowed URL.
    static std::optional<QUrl> parse(const QString &value);
    // The environment value when set and non-empty, else the compiled one; none in a test-runner host.
    static std::optional<QUrl> resolve(const QString &compiledValue, const QByteArray &environmentValue,
                                       bool isTestRunnerHost);
    // resolve() with this build's values, computed once per process.
    static std::optional<QUrl> defaultUrl();
    // Scheme, host, port and path: never user information or a query, which may hold secrets.
    static QString forLog(const QUrl &url);
};

} // namespace qh
