#pragma once

#include "core/Clock.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/transcript/MeetingUserNotesDraft.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qh {


// The working copy of the user's own notes on a finished meeting and the rules that keep it in
// step with the store: every line command makes a new draft, the draft is saved through the
// meeting document two seconds after the last change (and at once when the editor goes), and
// notes changed elsewhere replace the draft only while it holds nothing unsaved. The baseline is
// the stored form the editor last knows the store to hold; the draft counts as changed exactly
// when its notes differ from it. Knows no widget. Main thread; the document outlives it or is
// watched through QPointer, and a save still running when the model goes finishes without it.
class MyNotesEditorModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyNotesEditorModel)
public:
    static constexpr Duration kSaveDelay = std::chrono::seconds(2);

    // Takes the document's notes at once. `clock` times the delayed save and stamps the edit.
    MyNotesEditorModel(MeetingDocument &document, Clock &clock, QObject *parent = nullptr);
    // Saves what is unsaved, as leaving the tab does.
    ~MyNotesEditorModel() override;

    MeetingDocument *document() const { return m_document; }
    const std::optional<MeetingUserNotesDraft> &draft() const { return m_draft; }
    const std::vector<MeetingUserNote> &baseline() const { return m_baseline; }
    bool isChanged() const;
    bool hasPendingSave() const { return bool(m_saveTimer); }
    const std::optional<QUuid> &focused() const { return m_focused; }
    // Whether "Update Summary" is offered, given the page's say on writing the notes again.
    bool offersRewrite(bool canRewrite) const;

    // The line commands, each for one line. Without a draft they do nothing and answer false.
    void write(const QUuid &line, const QString &text, const std::vector<MeetingMentionSpan> &spans);
    void focus(const QUuid &line, bool gained);
    void submit(const QUuid &line);
    bool removeEmpty(const QUuid &line);
    bool move(const QUuid &line, int offset);
    void toggle(const QUuid &line);

    // The editor goes: the pending timer is dropped and the save runs now.
    void flush();
    // The same, for whoever waits for the save (the application's way out).
    QCoro::Task<void> saveNow();
    // One save of the draft against the baseline; nothing when nothing changed.
    QCoro::Task<void> save();

Q_SIGNALS:
    void draftChanged();
    void focusedChanged();
    // The document's AI notes or edits changed: the rewrite offer may come or go.
    void offerChanged();

private:
    void takeDocumentNotes();
    void followDuration();
    // The edit step: the changed copy becomes the draft and the delayed save starts again.
    void commit(MeetingUserNotesDraft next);
    // A save's answer: the stored notes for the notes it sent (a failed save answers nothing and
    // leaves draft and baseline as they are, so the next save sends it again).
    void answered(std::vector<MeetingUserNote> sent, const std::vector<MeetingUserNote> &stored);
    void setFocused(std::optional<QUuid> line);
    double recordDuration() const;

    QPointer<MeetingDocument> m_document;
    Clock &m_clock;
    std::optional<MeetingUserNotesDraft> m_draft;
    std::vector<MeetingUserNote> m_baseline;
    std::optional<QUuid> m_focused;
    std::shared_ptr<void> m_saveTimer;
    // The editor's own saves still running, and whether the document published notes meanwhile:
    // the document publishes a save's result before the save answers here, so those notes are
    // taken only once the baseline has followed the answer.
    int m_saving = 0;
    bool m_notesWhileSaving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
