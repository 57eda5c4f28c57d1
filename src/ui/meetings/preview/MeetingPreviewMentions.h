#pragma once

#include "core/Cancellation.h"
#include "meetings/records/MeetingMentions.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class MeetingDocument;

// What the preview needs of a meeting's document to let the user re-point the overview's
// mentions: its load, whether it loaded and may be changed, and the overview's live runs.
struct MeetingMentionDocument {
    std::function<QCoro::Task<void>(CancellationToken)> load;
    std::function<bool()> hasLoaded;
    std::function<bool()> isReadOnly;
    std::function<std::vector<MeetingMentionRun>()> overviewRuns;
    // The document itself, which a mention needs to show its person and to re-point it; without
    // it nothing can be chosen. Its published changes count as changes of the mentions.
    QPointer<MeetingDocument> document;

    // The port over a meeting's document, which it keeps alive.
    static std::shared_ptr<MeetingMentionDocument> over(std::shared_ptr<MeetingDocument> document);
};

// The overview's mentions in the side panel. They show as the digest has them, read-only, until
// the meeting's document has loaded for exactly those runs; then the document's live runs show
// and can be changed. Newer runs (a newer digest) cancel a load under way and make the mentions
// read-only again until the next load ends. The document is made on first use. Main thread.
class MeetingPreviewMentions : public QObject {
    Q_OBJECT
public:
    using DocumentFactory = std::function<std::shared_ptr<MeetingMentionDocument>()>;

    MeetingPreviewMentions(std::vector<MeetingMentionRun> runs, DocumentFactory makeDocument, QObject *parent = nullptr);
    ~MeetingPreviewMentions() override;

    const std::vector<MeetingMentionRun> &runs() const { return m_runs; }
    void setRuns(std::vector<MeetingMentionRun> runs);
    const std::optional<std::vector<MeetingMentionRun>> &loadedRuns() const { return m_loadedRuns; }
    bool isEditable() const;
    // The document's runs while editable, else the digest's.
    std::vector<MeetingMentionRun> shownRuns() const;
    const std::shared_ptr<MeetingMentionDocument> &document() const { return m_document; }

Q_SIGNALS:
    void changed();

private:
    void startLoad();
    void followDocument();

    std::vector<MeetingMentionRun> m_runs;
    DocumentFactory m_makeDocument;
    std::shared_ptr<MeetingMentionDocument> m_document;
    std::optional<std::vector<MeetingMentionRun>> m_loadedRuns;
    std::optional<CancellationSource> m_load;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
