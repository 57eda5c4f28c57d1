#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The two endpoints every AI service answers besides the contracts of the features: the health
// check and instant dictation's live socket, which a service may refuse.
namespace qh::aiservice {

// HEAD, no authorization, no body: 200 when the service can answer, 503 while its model loads.
inline constexpr char kHealthPath[] = "/health";
inline constexpr int kHealthReady = 200;
inline constexpr int kHealthLoading = 503;

// "/health" as an absolute path on the base's scheme, host and port; none when not possible.
inline std::optional<QUrl> healthUrl(const QUrl &base)
{
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return std::nullopt;
    const QUrl url = base.resolved(QUrl(QString::fromLatin1(kHealthPath)));
    if (!url.isValid())
        return std::nullopt;
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Instant dictation's socket. A service without live transcription refuses the upgrade with
// 503 and this code; the application then dictates with the local model ("upgrade_503").
inline constexpr char kLivePath[] = "/v1/live";
inline constexpr int kLiveUnavailableStatus = 503;
inline constexpr char kLiveUnavailableCode[] = "provider_unavailable";

} // namespace qh::aiservice
