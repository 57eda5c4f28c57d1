#pragma once

#include "core/Clock.h"

#include <QNetworkRequest>
#include <QUrl>

#include <atomic>
#include <memory>

class QNetworkReply;

namespace qh {

// A request to the AI service: always from the network, nothing cached, no cookies, redirects
// only within the origin (so a redirect never carries the text or the token elsewhere), and
// `transferTimeoutMs` without data ends it.
QNetworkRequest aiServiceRequest(const QUrl &url, int transferTimeoutMs);

class CancellationToken;

// Why a reply was aborted, when we aborted it; the first reason stays.
enum class ReplyAbortReason { None, Deadline, Cancelled };

// What keeps a reply's aborts armed: the deadline's handle (dropping it ends the timer) and the
// token's callback, for removeCallback().
struct ReplyAborts {
    std::shared_ptr<void> deadline;
    quint64 cancelId = 0;
};

// Aborts `reply` when `timeout` has passed or `token` is cancelled, whichever comes first, and
// writes which into `reason`. A cancellation aborts on the reply's own thread, queued.
ReplyAborts abortOnDeadlineOrCancel(QNetworkReply *reply, Clock &clock, Duration timeout, const CancellationToken &token,
                                    const std::shared_ptr<std::atomic<ReplyAbortReason>> &reason);

} // namespace qh
