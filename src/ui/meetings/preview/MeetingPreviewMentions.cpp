/*
 * Decides which runs of an overview's mentions to show and whether they can be changed. Each set
 * of runs starts a load of the meeting's document, and the runs a load was started for are
 * remembered when it ends. Editing is open only while those equal the current runs, so a result
 * for older runs can't unlock newer ones. Changes in the document and ends of loads both reach the
 * view through one signal.
 */
#include "ui/meetings/preview/MeetingPreviewMentions.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingSummaryWiring.h"

#include <QPointer>

namespace qh {

std::shared_ptr<MeetingMentionDocument> MeetingMentionDocument::over(std::shared_ptr<MeetingDocument> document)
{
    if (!document)
        return nullptr;
    auto port = std::make_shared<MeetingMentionDocument>();
    // The functions each hold a share of the document, which keeps it alive as long as the port;
    // the port's own pointer to it holds none.
    port->load = [document](CancellationToken token) -> QCoro::Task<void> { co_await document->loadIfNotCancelled(token); };
    port->hasLoaded = [document] { return document->hasLoaded(); };
    port->isReadOnly = [document] { return document->isReadOnly(); };
    port->overviewRuns = [document] { return document->runs(MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview())); };
    port->document = document.get();
    return port;
}

MeetingPreviewMentions::MeetingPreviewMentions(std::vector<MeetingMentionRun> runs, DocumentFactory makeDocument, QObject *parent)
    : QObject(parent)
    , m_runs(std::move(runs))
    , m_makeDocument(std::move(makeDocument))
{
    startLoad();
}

MeetingPreviewMentions::~MeetingPreviewMentions()
{
    *m_alive = false;
    // A load still waiting sees the cancelled token or the cleared flag when it resumes, and
    // leaves without touching this object.
    if (m_load)
        m_load->cancel();
}

void MeetingPreviewMentions::setRuns(std::vector<MeetingMentionRun> runs)
{
    if (runs == m_runs)
        return;
    m_runs = std::move(runs);
    // The remembered runs no longer match, so the signal below makes the view read-only at once,
    // without waiting for the new load.
    startLoad();
    Q_EMIT changed();
}

bool MeetingPreviewMentions::isEditable() const
{
    // Before the first load the remembered runs are nullopt, which equals no vector, not even an
    // empty one. Without isReadOnly the document counts as changeable, but without hasLoaded it is
    // never editable.
    return m_document && m_loadedRuns == m_runs && m_document->hasLoaded && m_document->hasLoaded()
        && !(m_document->isReadOnly && m_document->isReadOnly());
}

std::vector<MeetingMentionRun> MeetingPreviewMentions::shownRuns() const
{
    if (isEditable() && m_document->overviewRuns)
        return m_document->overviewRuns();
    return m_runs;
}

void MeetingPreviewMentions::startLoad()
{
    if (m_load)
        m_load->cancel();
    m_load.emplace();
    // The document is kept for later loads. If the factory returns null, it is asked again at the
    // next start.
    if (!m_document && m_makeDocument) {
        m_document = m_makeDocument();
        followDocument();
    }
    if (!m_document || !m_document->load)
        return;
    // The values are parameters and not captures, because parameters are copied into the coroutine
    // while the lambda is gone after this statement.
    [](QPointer<MeetingPreviewMentions> self, std::shared_ptr<bool> alive, std::shared_ptr<MeetingMentionDocument> document,
       CancellationToken token, std::vector<MeetingMentionRun> runs) -> QCoro::Task<void> {
        co_await document->load(token);
        // Newer runs or the destructor may have come during the wait, so this is checked before
        // any member is touched.
        if (token.isCancelled() || !*alive || !self)
            co_return;
        self->m_loadedRuns = std::move(runs);
        Q_EMIT self->changed();
    }(this, m_alive, m_document, m_load->token(), m_runs);
}

void MeetingPreviewMentions::followDocument()
{
    MeetingDocument *document = m_document ? m_document->document.data() : nullptr;
    if (!document)
        return;
    // A re-pointed mention lands in the edits or the people; the live runs follow at once.
    for (auto signal : {&MeetingDocument::notesChanged, &MeetingDocument::editsChanged, &MeetingDocument::peopleChanged,
                        &MeetingDocument::transcriptChanged, &MeetingDocument::isReadOnlyChanged})
        connect(document, signal, this, &MeetingPreviewMentions::changed);
}

} // namespace qh

#include "moc_MeetingPreviewMentions.cpp"
