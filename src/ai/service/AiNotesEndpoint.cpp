#include "ai/service/AiNotesEndpoint.h"

#include "ai/service/AiEndpointSupport.h"
#include "ai/service/AiModelHost.h"
#include "ai/service/AiNotesWriter.h"
#include "ai/service/AiServiceLogging.h"
#include "core/Logging.h"

#include <QSet>

namespace qh {

namespace {

// Why a body breaks the contract the writer relies on: labels that repeat, lines of speakers
// it does not list. Empty when it keeps it.
QString requestProblem(const MeetingNotesRequest &request)
{
    if (request.utterances.empty())
        return QStringLiteral("no utterances");
    QSet<QString> speakers;
    for (const auto &speaker : request.speakers) {
        if (speakers.contains(speaker.id))
            return QStringLiteral("speaker %1 twice").arg(speaker.id);
        speakers.insert(speaker.id);
    }
    QSet<QString> labels;
    for (const auto &utterance : request.utterances) {
        if (labels.contains(utterance.id))
            return QStringLiteral("utterance %1 twice").arg(utterance.id);
        if (!speakers.contains(utterance.speaker))
            return QStringLiteral("utterance %1 of an unlisted speaker").arg(utterance.id);
        labels.insert(utterance.id);
    }
    for (const auto &note : request.userNotes) {
        if (labels.contains(note.id))
            return QStringLiteral("label %1 twice").arg(note.id);
        labels.insert(note.id);
    }
    return {};
}

QByteArray stageEvent(MeetingNotesStage stage)
{
    const MeetingNotesStreamEvent event{MeetingNotesStreamEvent::Progress{stage}};
    return eventBytes(event.name(), event.data());
}

} // namespace

void AiNotesEndpoint::registerRoutes(AiHttpServer &server)
{
    server.setRoute("POST", u'/' + QString::fromLatin1(kMeetingNotesPath), [this](const AiHttpRequest &http, const std::shared_ptr<AiHttpResponder> &responder) {
        auto decoded = acceptedBody(*responder, MeetingNotesRequest::fromJson(http.body), QStringLiteral("a notes request"),
                                    {QStringLiteral("m1"), QStringLiteral("m2")});
        if (!decoded)
            return;
        if (const QString problem = requestProblem(*decoded); !problem.isEmpty()) {
            sendFailure(*responder, invalidRequest(QStringLiteral("The notes request has %1.").arg(problem)));
            return;
        }
        auto request = std::make_shared<const MeetingNotesRequest>(std::move(*decoded));
        AiModelHost &host = m_model;
        std::shared_ptr<AiStepCache> cache = m_cache;
        const bool queued = submitAnswer(m_model, responder, [responder, request, &host, cache](AiModelBackend &backend, const CancellationToken &cancel) {
            AiNotesWriter writer(backend, *request,
                                 {[&](MeetingNotesStage stage) { responder->write(stageEvent(stage)); }, [&] { host.yieldToInteractive(); }},
                                 cache.get());
            const auto notes = withinTheWindow(backend, [&] { return writer.write(cancel); });
            if (!notes) {
                qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("notes_failed")).add(QStringLiteral("code"), notes.error().failure.code).add(QStringLiteral("why"), notes.error().message);
                finishWithFailure(*responder, notes.error());
                return;
            }
            qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("notes_written"))
                                                 .add(QStringLiteral("lines"), int(request->utterances.size()))
                                                 .add(QStringLiteral("parts"), int(writer.parts().size()));
            const MeetingNotesStreamEvent event{*notes};
            responder->write(eventBytes(event.name(), event.data()));
            responder->finish();
        }, AiAnswerForm::Stream, AiModelHost::Priority::Background);
        if (queued)
            responder->write(stageEvent(MeetingNotesStage::Waiting));
    });
}

} // namespace qh
