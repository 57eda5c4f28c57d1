#include "meetings/questions/MeetingAskClient.h"

namespace qh {

MeetingAskClient::MeetingAskClient(QNetworkAccessManager &session, AiServiceTarget &target, Clock &clock,
                                   std::function<bool()> permitsRequest)
    : m_call(session, clock, target), m_permitsRequest(std::move(permitsRequest))
{
}

QCoro::Task<std::optional<AiServiceFailure>> MeetingAskClient::ask(QByteArray body, std::function<void(const MeetingAskEvent &)> onEvent,
                                                                   CancellationToken cancel)
{
    AiServiceCall::Post post;
    post.path = QLatin1String(kMeetingAskPath);
    post.body = std::move(body);
    post.eventStream = true;
    post.transferTimeoutMs = kTransferTimeoutMs;
    post.deadline = std::chrono::milliseconds(kResourceTimeoutMs);
    // The question carries transcripts and the token: never off this machine unprotected.
    post.unavailable = AiServiceFailure{QStringLiteral("ask_unavailable"), false, {}, {}};
    post.permitted = m_permitsRequest;
    post.notPermitted = disabled();

    // Each answer event goes on as it arrives; the finished event or an error ends the answer.
    std::optional<AiServiceFailure> failure;
    auto handler = [&failure, onEvent](const EventStreamParser::Event &event) {
        const auto decoded = MeetingAskEvent::decode(event.name, event.data);
        if (!decoded)
            return false;
        if (const auto *refused = std::get_if<AiServiceFailure>(&*decoded)) {
            failure = *refused;
            return true;
        }
        const auto &answer = std::get<MeetingAskEvent>(*decoded);
        onEvent(answer);
        return std::holds_alternative<MeetingAskEvent::Finished>(answer.value);
    };
    auto sending = m_call.post(std::move(post), handler, cancel);
    const auto sent = co_await std::move(sending);
    if (!sent)
        co_return sent.error();
    co_return failure;
}

} // namespace qh
