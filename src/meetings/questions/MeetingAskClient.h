#pragma once

#include "ai/AiServiceCall.h"
#include "ai/contracts/AiServiceFailure.h"
#include "ai/contracts/MeetingAskContract.h"
#include "core/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace qh {

class Clock;

// The question session's road to the AI service.
class MeetingAsking {
public:
    virtual ~MeetingAsking() = default;
    // Posts the body and hands each event to `onEvent` as it arrives; ends with none after the
    // finished event, or with the failure that ended the answer.
    virtual QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray body, std::function<void(const MeetingAskEvent &)> onEvent,
                                                             CancellationToken cancel) = 0;
};

// Posts a question to "meetings/v1/ask" and reads the streamed answer: one request, plus one
// resend when the service refuses the access token. https only (http to loopback for tests);
// 45 s without data ends the transfer, 300 s ends any request. An answer whose text holds no
// word is refused as "invalid_response", none of it handed on. Main thread.
class MeetingAskClient final : public MeetingAsking {
public:
    static constexpr int kTransferTimeoutMs = 45'000;
    static constexpr int kResourceTimeoutMs = 300'000;

    // To wherever `target` says at each request.
    MeetingAskClient(QNetworkAccessManager &session, AiServiceTarget &target, Clock &clock, std::function<bool()> permitsRequest);

    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray body, std::function<void(const MeetingAskEvent &)> onEvent,
                                                     CancellationToken cancel) override;

    static AiServiceFailure disabled() { return {QStringLiteral("ask_disabled"), true, {}, {}}; }

private:
    AiServiceCall m_call;
    std::function<bool()> m_permitsRequest;
};

} // namespace qh
