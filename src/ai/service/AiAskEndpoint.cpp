/*
 * Takes a posted question about meetings, refuses a bad one with a plain HTTP error, and otherwise
 * queues a job that streams the answer. A body passes the contract check, then the check of its
 * lines and speakers, before the model host sees it. The queued job turns the answerer's callbacks
 * into events and closes the stream with one result or one error.
 */
#include "ai/service/AiAskEndpoint.h"

#include "ai/service/AiAskAnswerer.h"
#include "ai/service/AiEndpointSupport.h"
#include "ai/service/AiModelHost.h"
#include "ai/service/AiServiceLogging.h"
#include "core/Logging.h"

#include <QSet>

namespace qh {

namespace {

// Returns an empty string when the request can be answered, else words that fit after "The
// question has". Line ids must be unique across all meetings, since a citation names lines by id
// alone: two meetings that both hold u1 give "line u1 twice".
QString requestProblem(const MeetingAskWireRequest &request)
{
    if (request.sources.empty())
        return QStringLiteral("no meetings");
    QSet<QString> speakers;
    for (const auto &speaker : request.speakers)
        speakers.insert(speaker.id);
    QSet<QString> labels;
    for (const auto &source : request.sources) {
        for (const auto &utterance : source.utterances) {
            if (labels.contains(utterance.id))
                return QStringLiteral("line %1 twice").arg(utterance.id);
            if (!speakers.contains(utterance.speaker))
                return QStringLiteral("line %1 of an unlisted speaker").arg(utterance.id);
            labels.insert(utterance.id);
        }
    }
    // A meeting without lines passes as long as another one has some.
    if (labels.isEmpty())
        return QStringLiteral("no lines");
    return {};
}

void write(AiHttpResponder &responder, const MeetingAskEvent &event)
{
    const auto [name, data] = event.encode();
    responder.write(eventBytes(name, data));
}

} // namespace

void AiAskEndpoint::registerRoutes(AiHttpServer &server)
{
    server.setRoute("POST", u'/' + QString::fromLatin1(kMeetingAskPath), [this](const AiHttpRequest &http, const std::shared_ptr<AiHttpResponder> &responder) {
        auto decoded = acceptedBody(*responder, MeetingAskWireRequest::fromJson(http.body), QStringLiteral("a question"), {QStringLiteral("a1")});
        if (!decoded)
            return;
        if (const QString problem = requestProblem(*decoded); !problem.isEmpty()) {
            sendFailure(*responder, invalidRequest(QStringLiteral("The question has %1.").arg(problem)));
            return;
        }
        auto request = std::make_shared<const MeetingAskWireRequest>(std::move(*decoded));
        // The job can run after this handler has returned, so it holds its own shares of the
        // request and the cache.
        std::shared_ptr<AiStepCache> cache = m_cache;
        submitAnswer(m_model, responder, [responder, request, cache](AiModelBackend &backend, const CancellationToken &cancel) {
            AiAskAnswerer answerer(backend, *request,
                                   {[&](qint64 block, const QString &text) { write(*responder, {MeetingAskEvent::Text{block, text}}); },
                                    [&](qint64 block, const QStringList &lines) { write(*responder, {MeetingAskEvent::Citation{block, lines}}); }},
                                   cache.get());
            const auto answered = withinTheWindow(backend, [&] { return answerer.answer(cancel); });
            if (!answered) {
                qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("ask_failed")).add(QStringLiteral("code"), answered.error().failure.code).add(QStringLiteral("why"), answered.error().message);
                finishWithFailure(*responder, answered.error());
                return;
            }
            // An answer cut short still ends as a result, with the flag set.
            write(*responder, {MeetingAskEvent::Finished{*answered}});
            responder->finish();
        }, AiAnswerForm::Stream);
    });
}

} // namespace qh
