#pragma once

#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/records/MeetingSummaryField.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/summary/ActionItemDueLabel.h"
#include "ui/meetings/summary/SummaryEditing.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace qh {

class Clock;
class MeetingCitationPills;
class MeetingDocument;
class MeetingNotesCopies;
class MeetingStore;
class MeetingSummaryDrafts;
class MeetingSummaryText;
class Pasteboard;
class SummaryHeading;

// The Summary tab of a meeting page: the AI notes of the open meeting as a column of sections
// (header with reading time and Copy, the stale notice, gist and overview, Next Steps, Decisions,
// the topics, Key Facts, Quotes, Participants, Open Questions, Risks, the user's detached
// corrections and Your Notes, always in that order). Every AI text can be edited in place; the
// tab rebuilds whenever the document publishes a change, and when the library's tasks of the
// meeting change, keeping each shown part and row whose inputs did not change (a changed action
// item keeps its row and check box). It does not scroll: the page hosts it in its scroll area. Sections and rows
// carry their identifiers as object names ("decisions", "section-2", "action-0", ...), by which
// the page can scroll to them.
class MeetingSummaryTab final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Where inline edits are tracked and saved.
        MeetingSummaryDrafts &drafts;
        MeetingStore &store;
        Clock &clock;
        // The clipboard the editor copies and pastes mentions through.
        Pasteboard &pasteboard;
        // The tasks the action items became, and the library told of every edit (a correction,
        // a mention linked to another person).
        MeetingsLibrary &library;
        // Copy Notes and the sections' Copy.
        MeetingNotesCopies &copies;
        // Now, the zone and the locale for due labels (default: this computer's).
        std::function<ActionItemDueLabel::Now()> now = {};
    };
    // What the page knows of the meeting's notes.
    struct NotesState {
        // They can be written again now: AI notes are on and no notes job of the meeting runs.
        // Only then do stale notes show their notice.
        bool canRewrite = false;
        // New notes are being written or wait their turn: the text stays read-only meanwhile.
        bool writing = false;
        bool operator==(const NotesState &) const = default;
    };

    MeetingSummaryTab(MeetingDocument &document, Services services, NotesState state, QWidget *parent = nullptr);
    ~MeetingSummaryTab() override;

    void setNotesState(NotesState state);
    const NotesState &notesState() const { return m_state; }
    // The library's task of the action item, if it became one: the task made from the item of
    // these very notes (their generation and the item's key), never one of notes written before.
    std::optional<library::TaskItem> task(qsizetype index) const;
    // Whether the user deleted the action item: a deletion the library is still saving counts at
    // once, then the library's reading of the meeting, and the meeting's own edits only where
    // the library has not read it.
    bool isDeleted(qsizetype index) const;

    // Rebuilds from the document; while a field is being edited, once the edit ends.
    void rebuild();
    bool isEditing() const;
    bool rebuildPending() const { return m_rebuildPending; }
    const QSet<QString> &folded() const { return m_folded; }
    void toggleSection(const QString &id);
    int readingMinutes() const;
    QWidget *find(const QString &identifier) const;
    SummaryHeading *heading(const QString &sectionID) const;

    // The whole notes, or one section, copied by the page.
    void copyNotes();
    void copySection(const QString &sectionID);

Q_SIGNALS:
    // A citation pressed: the transcript line and the section or row that cites it.
    void cited(const QString &lineID, const QString &anchor);
    void rewriteRequested();
    // The check box of an action item: the item and the done state asked for.
    void actionToggleRequested(qsizetype index, bool done);
    void openMyNotesRequested();

private:
    struct Context;
    // A part or row to show: its name, the inputs it is built from and how to build it (a
    // section's rows apart, each a plan of its own). A plan lives only through the rebuild that
    // made it: its `make` may read that rebuild's context. A plan kept as shown has no `make`.
    using Make = std::function<QWidget *()>;
    struct Plan {
        QString name;
        QString inputs;
        Make make;
        std::vector<Plan> rows;
    };
    Plan planHeader();
    Plan planStaleNotice();
    Plan planLead(const Context &c);
    Plan planSection(const Context &c, const QString &title, std::optional<MeetingSummaryField> headingField, const QString &id,
                     std::optional<std::pair<QString, QString>> citation, std::vector<Plan> rows);
    Make summaryText(const Context &c, const MeetingSummaryField &field, const QString &display, const QHTextStyle &style,
                     const QHColorValue &color = QHColor::foreground, bool struck = false);
    Make bulletRow(const Context &c, int depth, const MeetingSummaryField &field, const QString &raw, const QStringList &sources,
                   const QString &anchor);
    Make pills(const Context &c, const QStringList &sources, const QString &anchor);
    Make speakerLabel(const Context &c, const QString &speaker, const QHTextStyle &style);
    Plan actionRow(const Context &c, const MeetingNotesPayload::ActionItem &item, qsizetype index);
    Plan quoteRow(const Context &c, const MeetingNotesPayload::Quote &quote, qsizetype index);
    std::vector<Plan> yourNotesRows(const Context &c);
    void libraryChanged();
    // What the part or row being planned is built from, noted as it is planned; `plan` takes
    // what was noted.
    void note(std::initializer_list<QString> parts);
    void noteNumbers(std::initializer_list<double> numbers);
    // A field's text key (its object name, the editor's address): made once per field, since each
    // takes a JSON document written out.
    QString keyOf(const MeetingSummaryField &field);
    // A plan of the part or row noted; its builder is kept only while the plans are made to be
    // built (`m_making`).
    template <typename Build>
    Plan plan(const QString &name, Build &&make, std::vector<Plan> rows = {});
    Plan planned(const QString &name, Make make, std::vector<Plan> rows);
    std::vector<Plan> planParts(const Context &c);
    // The part or row of this name is being planned: it gets its builders if it is to be built.
    void begin(const QString &name);
    // A builder left out of the plan being made.
    Make skipped();
    // Notes in `m_toBuild` the plans that placing them in `layout` would build: those it does not
    // show from the same inputs, and the rows of each section built afresh.
    void noteToBuild(const QLayout *layout, const std::vector<Plan> &plans);
    void noteAllToBuild(const Plan &plan);
    // A part or row shown, as it was planned: two plans of the same inputs show the same.
    struct Shown {
        QString name;
        QString inputs;
        QWidget *widget = nullptr;
        // A section's rows.
        QVBoxLayout *rows = nullptr;
    };
    QWidget *build(const Plan &plan);
    // Puts the planned parts (or a section's rows) where `layout` shows the current ones: a shown
    // one of the same name built from the same inputs stays and only the others are built.
    void merge(QVBoxLayout *layout, const std::vector<Plan> &plans, bool rows);
    void place(const std::vector<Plan> &parts);
    // Takes a part or row that went out of the tab's layout; `place` lets it go.
    void discard(QWidget *w);
    // A changed action item keeps its row and check box, told the new state and text.
    bool updateActionRow(QWidget *shown, QWidget *fresh);
    // A changed text beside its pills keeps its row and the pills that stay, told the new text and
    // sources, so that a press or the focus on a pill outlasts notes rewritten part by part.
    bool updateCitedRow(QWidget *shown, QWidget *fresh);
    // Puts what the new line `from` has around its pills into the shown line `to` around its own,
    // which follow the new ones; the layouts on the way to the pills stay.
    void replaceAround(QBoxLayout *to, QBoxLayout *from, MeetingCitationPills *toPills, MeetingCitationPills *fromPills);

    QPointer<MeetingDocument> m_document;
    Services m_services;
    NotesState m_state;
    SummaryEditing m_editing;
    QSet<QString> m_folded;
    QVBoxLayout *m_column;
    // The meeting's tasks the rows were last built with, and where each action item's is.
    std::vector<library::TaskItem> m_shownTasks;
    QHash<QString, qsizetype> m_shownTaskOf; // by task key
    // The texts with an editor open.
    QList<QPointer<MeetingSummaryText>> m_editors;
    QString m_signature;
    // Which plans get their builders. A rebuild first plans without any; if something is to be
    // built, it plans again with the builders of what is (`m_toBuild`), so that no row it keeps
    // pays for builders it never uses; and should a plan to be built have missed one, with all.
    enum class Making { none, some, all };
    Making m_mode = Making::all;
    QSet<QString> m_toBuild;
    // Whether the plan being made gets its builders, whether one was left out since the last plan
    // was made, and whether a plan to be built missed one.
    bool m_making = true;
    bool m_skipped = false;
    bool m_incomplete = false;
    // What each layout of the tab shows, in its order.
    QHash<const QLayout *, std::vector<Shown>> m_shown;
    QHash<MeetingSummaryField, QString> m_keys;
    qsizetype m_keysAsked = 0;
    // What this rebuild took down, until it leaves the tab.
    QWidget *m_discarded = nullptr;
    bool m_rebuildPending = false;
    bool m_rebuildQueued = false;
};

} // namespace qh
