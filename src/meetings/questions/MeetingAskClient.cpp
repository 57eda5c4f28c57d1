#include "meetings/questions/MeetingAskClient.h"

#include "ai/contracts/AiAnswerChecks.h"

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

    // Each answer event goes on as it arrives, once the answer's text holds a word: whatever
    // service answered, one that ends with none (a lone mark and its citation) is refused before
    // any of it is shown. The finished event or an error ends the answer.
    std::optional<AiServiceFailure> failure;
    QList<MeetingAskEvent> held;
    QString written;
    bool shown = false;
    auto handler = [&](const EventStreamParser::Event &event) {
        const auto decoded = MeetingAskEvent::decode(event.name, event.data);
        if (!decoded)
            return false;
        if (const auto *refused = std::get_if<AiServiceFailure>(&*decoded)) {
            failure = *refused;
            return true;
        }
        const auto &answer = std::get<MeetingAskEvent>(*decoded);
        const bool finished = std::holds_alternative<MeetingAskEvent::Finished>(answer.value);
        if (!shown) {
            if (const auto *text = std::get_if<MeetingAskEvent::Text>(&answer.value))
                written += text->text;
            shown = aianswers::answerProblem(written).isEmpty();
            if (!shown && finished) {
                failure = AiServiceFailure::invalidResponse();
                return true;
            }
            held << answer;
            if (!shown)
                return false;
            for (const MeetingAskEvent &e : std::as_const(held))
                onEvent(e);
            held.clear();
            return finished;
        }
        onEvent(answer);
        return finished;
    };
    auto sending = m_call.post(std::move(post), handler, cancel);
    const auto sent = co_await std::move(sending);
    if (!sent)
        co_return sent.error();
    co_return failure;
}

} // namespace qh
