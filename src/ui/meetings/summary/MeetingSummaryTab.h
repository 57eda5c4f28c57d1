#pragma once

#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/notes/MeetingNotesDocument.h"
#include "meetings/records/MeetingSummaryField.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHTextStyle.h"
#include "ui/meetings/summary/ActionItemDueLabel.h"
#include "ui/meetings/summary/SummaryEditing.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qh {

class Clock;
class MeetingDocument;
class MeetingStore;
class MeetingSummaryDrafts;
class Pasteboard;
class SummaryHeading;

// The Summary tab of a meeting page: the AI notes of the open meeting as a column of sections
// (header with reading time and Copy, the stale notice, gist and overview, Next Steps, Decisions,
// the topics, Key Facts, Quotes, Participants, Open Questions, Risks, the user's detached
// corrections and Your Notes, always in that order). Every AI text can be edited in place; the
// tab rebuilds whenever the document publishes a change. It does not scroll: the page hosts it
// in its scroll area. Sections and rows carry their identifiers as object names ("decisions",
// "section-2", "action-0", ...), by which the page can scroll to them.
class MeetingSummaryTab final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Where inline edits are tracked and saved; without them the notes show read-only.
        MeetingSummaryDrafts *drafts = nullptr;
        MeetingStore *store = nullptr;
        Clock *clock = nullptr;
        // The clipboard copies go to (none: the application's).
        Pasteboard *pasteboard = nullptr;
        // The library task of an action item, if any.
        std::function<std::optional<library::TaskItem>(qsizetype index)> task;
        // Now, the zone and the locale for due labels (default: this computer's).
        std::function<ActionItemDueLabel::Now()> now;
    };

    MeetingSummaryTab(MeetingDocument &document, Services services, QWidget *parent = nullptr);
    ~MeetingSummaryTab() override;

    // Rebuilds from the document; while a field is being edited, once the edit ends.
    void rebuild();
    bool isEditing() const;
    bool rebuildPending() const { return m_rebuildPending; }
    const QSet<QString> &folded() const { return m_folded; }
    void toggleSection(const QString &id);
    int readingMinutes() const;
    QWidget *find(const QString &identifier) const;
    SummaryHeading *heading(const QString &sectionID) const;

    // The whole notes, or one section, on the clipboard as plain text (and its HTML).
    void copyNotes();
    void copySection(const QString &sectionID);

Q_SIGNALS:
    // A citation pressed: the transcript line and the section or row that cites it.
    void cited(const QString &lineID, const QString &anchor);
    void rewriteRequested();
    // The check box of an action item: the item and the done state asked for.
    void actionToggleRequested(qsizetype index, bool done);
    void openMyNotesRequested();
    void copied();

private:
    struct Context;
    QWidget *buildHeader();
    QWidget *buildStaleNotice();
    QWidget *buildLead(const Context &c);
    QWidget *buildSection(const Context &c, const QString &title, std::optional<MeetingSummaryField> headingField, const QString &id,
                          std::optional<std::pair<QString, QString>> citation, const QList<QWidget *> &rows);
    QWidget *summaryText(const Context &c, const MeetingSummaryField &field, const QString &display, const QHTextStyle &style,
                         const QHColorValue &color = QHColor::foreground);
    QWidget *bulletRow(const Context &c, int depth, const MeetingSummaryField &field, const QString &raw, const QStringList &sources,
                       const QString &anchor);
    QWidget *pills(const Context &c, const QStringList &sources, const QString &anchor);
    QWidget *speakerLabel(const Context &c, const QString &speaker, const QHTextStyle &style);
    QWidget *actionRow(const Context &c, const MeetingNotesPayload::ActionItem &item, qsizetype index);
    QWidget *quoteRow(const Context &c, const MeetingNotesPayload::Quote &quote, qsizetype index);
    QList<QWidget *> yourNotesRows(const Context &c);
    void putOnClipboard(const QString &markdown);

    QPointer<MeetingDocument> m_document;
    Services m_services;
    SummaryEditing m_editing;
    QSet<QString> m_folded;
    QVBoxLayout *m_column;
    bool m_rebuildPending = false;
};

} // namespace qh
