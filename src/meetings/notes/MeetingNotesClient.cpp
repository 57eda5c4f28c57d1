/*
 * Sends one notes request through AiServiceCall and turns the event stream that comes back into a
 * single outcome. The event handler passes stages to the caller and stores the first notes or
 * failure in a local variable, which the coroutine unpacks once the post has finished. An error of
 * the call itself takes precedence over whatever the stream held.
 */
#include "meetings/notes/MeetingNotesClient.h"

namespace qh {

MeetingNotesClient::MeetingNotesClient(QNetworkAccessManager &session, AiServiceTarget &target, Clock &clock)
    : m_call(session, clock, target)
{
}

QCoro::Task<Result<MeetingNotesResult, AiServiceFailure>>
MeetingNotesClient::requestNotes(QByteArray body, std::function<void(MeetingNotesStage)> onStage, CancellationToken cancel)
{
    AiServiceCall::Post post;
    post.path = QLatin1String(kMeetingNotesPath);
    post.body = std::move(body);
    post.eventStream = true;
    post.transferTimeoutMs = kTransferTimeoutMs;
    post.deadline = std::chrono::milliseconds(kResourceTimeoutMs);
    post.deadlineFromLastEvent = true;
    post.errorBodyLimit = kErrorBodyLimit;
    post.unavailable = AiServiceFailure{QStringLiteral("unavailable"), false, {}, {}};

    // The first result or error ends the stream; progress goes on to the caller.
    std::optional<std::variant<MeetingNotesStreamEvent::Notes, AiServiceFailure>> ended;
    // `ended` is captured by reference, which holds because this coroutine's frame lives on while
    // it awaits the post below.
    auto onEvent = [&ended, onStage](const EventStreamParser::Event &event) {
        auto decoded = MeetingNotesStreamEvent::decode(event.name, event.data);
        // An event that does not decode is passed over, and reading goes on.
        if (!decoded)
            return false;
        if (const auto *progress = std::get_if<MeetingNotesStreamEvent::Progress>(&decoded->value)) {
            if (onStage)
                onStage(progress->stage);
            return false;
        }
        if (auto *notes = std::get_if<MeetingNotesStreamEvent::Notes>(&decoded->value))
            ended = std::move(*notes);
        else
            ended = std::get<AiServiceFailure>(decoded->value);
        return true;
    };
    auto sending = m_call.post(std::move(post), onEvent, cancel);
    const auto sent = co_await std::move(sending);
    if (!sent)
        co_return sent.error();
    // The call succeeded but brought neither notes nor a failure, so it counts as a network
    // failure.
    if (!ended)
        co_return AiServiceFailure::network();
    if (const auto *failure = std::get_if<AiServiceFailure>(&*ended))
        co_return *failure;
    const auto &notes = std::get<MeetingNotesStreamEvent::Notes>(*ended);
    co_return MeetingNotesResult{notes.notes, notes.metadata, WorkerIdentity::fromHeaders(sent->headers)};
}

} // namespace qh
