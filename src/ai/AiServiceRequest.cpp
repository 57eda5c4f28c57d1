/*
 * Sets up the request policy for calls to the AI service and arms the two ways a running reply can
 * be cut short. The deadline and the cancellation share one atomic reason, and each must swap it
 * from None to its own value before it may abort. Only one can win, so code that reads the reason
 * afterwards learns which of the two it was.
 */
#include "ai/AiServiceRequest.h"

#include "core/Cancellation.h"

#include <QNetworkReply>
#include <QPointer>

namespace qh {

QNetworkRequest aiServiceRequest(const QUrl &url, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

ReplyAborts abortOnDeadlineOrCancel(QNetworkReply *reply, Clock &clock, Duration timeout, const CancellationToken &token,
                                    const std::shared_ptr<std::atomic<ReplyAbortReason>> &reason)
{
    QPointer<QNetworkReply> guard(reply);
    ReplyAborts out;
    out.deadline = clock.callAfter(timeout, reply, [guard, reason] {
        ReplyAbortReason expected = ReplyAbortReason::None;
        // isRunning() is tested before the swap, so a deadline that fires after the reply has
        // finished leaves the reason at None.
        if (guard && guard->isRunning() && reason->compare_exchange_strong(expected, ReplyAbortReason::Deadline))
            guard->abort();
    });
    out.cancelId = token.onCancel([guard, reason] {
        ReplyAbortReason expected = ReplyAbortReason::None;
        if (!reason->compare_exchange_strong(expected, ReplyAbortReason::Cancelled))
            return;
        // Abort on the reply's own thread, outside whatever code is cancelling.
        QMetaObject::invokeMethod(
            guard, [guard] {
                // The reply may have finished or been deleted while this call was queued.
                if (guard && guard->isRunning())
                    guard->abort();
            },
            Qt::QueuedConnection);
    });
    return out;
}

} // namespace qh
