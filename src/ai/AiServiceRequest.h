#pragma once

#include <QNetworkRequest>
#include <QUrl>

namespace qh {

// A request to the AI service: always from the network, nothing cached, no cookies, redirects
// only within the origin (so a redirect never carries the text or the token elsewhere), and
// `transferTimeoutMs` without data ends it.
QNetworkRequest aiServiceRequest(const QUrl &url, int transferTimeoutMs);

} // namespace qh
