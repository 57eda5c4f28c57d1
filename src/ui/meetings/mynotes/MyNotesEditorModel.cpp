#include "ui/meetings/mynotes/MyNotesEditorModel.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/meetings/people/MentionTextEdits.h"

#include <QStringList>

#include <cmath>

namespace qh {

MyNotesEditorModel::MyNotesEditorModel(MeetingDocument &document, Clock &clock, QObject *parent)
    : QObject(parent), m_document(&document), m_clock(clock)
{
    connect(&document, &MeetingDocument::userNotesChanged, this, &MyNotesEditorModel::takeDocumentNotes);
    connect(&document, &MeetingDocument::recordChanged, this, &MyNotesEditorModel::followDuration);
    connect(&document, &MeetingDocument::notesChanged, this, &MyNotesEditorModel::offerChanged);
    connect(&document, &MeetingDocument::editsChanged, this, &MyNotesEditorModel::offerChanged);
    takeDocumentNotes();
}

MyNotesEditorModel::~MyNotesEditorModel()
{
    flush();
    *m_alive = false;
}

bool MyNotesEditorModel::isChanged() const
{
    return m_draft && m_draft->noteRecords() != m_baseline;
}

bool MyNotesEditorModel::offersRewrite(bool canRewrite) const
{
    return canRewrite && m_document && m_document->userNotesEditedSinceNotes();
}

double MyNotesEditorModel::recordDuration() const
{
    if (!m_document || !m_document->record())
        return 0;
    const double seconds = m_document->record()->durationSeconds;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void MyNotesEditorModel::takeDocumentNotes()
{
    if (!m_document)
        return;
    if (m_saving > 0) {
        m_notesWhileSaving = true;
        return;
    }
    // Unsaved work wins; the store merges both on the next save.
    if (isChanged())
        return;
    const std::vector<MeetingUserNote> &notes = m_document->userNotes();
    if (m_draft && notes == m_baseline)
        return;
    MeetingUserNotesDraft next(notes, recordDuration());
    m_baseline = next.noteRecords();
    m_draft = std::move(next);
    Q_EMIT draftChanged();
}

void MyNotesEditorModel::followDuration()
{
    if (!m_draft || !m_document || !m_document->record())
        return;
    MeetingUserNotesDraft next = *m_draft;
    next.setDuration(m_document->record()->durationSeconds);
    if (next == *m_draft)
        return;
    // Saved with the next edit or when the editor goes; a longer recording alone is no edit.
    m_draft = std::move(next);
    Q_EMIT draftChanged();
}

void MyNotesEditorModel::commit(MeetingUserNotesDraft next)
{
    if (!m_draft || next == *m_draft)
        return;
    m_draft = std::move(next);
    m_saveTimer = m_clock.callAfter(kSaveDelay, this, [this] {
        m_saveTimer.reset();
        [[maybe_unused]] auto task = save();
    });
    Q_EMIT draftChanged();
}

void MyNotesEditorModel::setFocused(std::optional<QUuid> line)
{
    if (m_focused == line)
        return;
    m_focused = line;
    Q_EMIT focusedChanged();
}

void MyNotesEditorModel::write(const QUuid &line, const QString &text, const std::vector<MeetingMentionSpan> &spans)
{
    if (!m_draft)
        return;
    MeetingUserNotesDraft next = *m_draft;
    const std::optional<QUuid> last = next.setText(text, line);
    const auto &lines = next.lines();
    const qsizetype from = lineIndex(lines, line);
    if (from < 0)
        return;
    qsizetype to = last ? lineIndex(lines, *last) : from;
    if (to < from)
        to = from;
    auto changes = changedLineMentions(lines, from, to, text, spans);
    for (auto &[id, mentions] : changes)
        next.setMentions(id, std::move(mentions));
    commit(std::move(next));
    if (last)
        setFocused(*last);
}

void MyNotesEditorModel::focus(const QUuid &line, bool gained)
{
    if (gained)
        setFocused(line);
    else if (m_focused == line)
        setFocused(std::nullopt);
}

void MyNotesEditorModel::submit(const QUuid &line)
{
    if (!m_draft)
        return;
    MeetingUserNotesDraft next = *m_draft;
    const std::optional<QUuid> target = next.insertLine(line);
    commit(std::move(next));
    if (target)
        setFocused(*target);
}

bool MyNotesEditorModel::removeEmpty(const QUuid &line)
{
    if (!m_draft)
        return false;
    MeetingUserNotesDraft next = *m_draft;
    const std::optional<QUuid> target = next.deleteBackward(line);
    commit(std::move(next));
    if (target)
        setFocused(*target);
    return target.has_value();
}

bool MyNotesEditorModel::move(const QUuid &line, int offset)
{
    if (!m_draft)
        return false;
    const std::optional<QUuid> target = m_draft->lineID(line, offset);
    if (target)
        setFocused(*target);
    return target.has_value();
}

void MyNotesEditorModel::toggle(const QUuid &line)
{
    if (!m_draft)
        return;
    MeetingUserNotesDraft next = *m_draft;
    next.toggleDone(line);
    commit(std::move(next));
}

void MyNotesEditorModel::flush()
{
    m_saveTimer.reset();
    [[maybe_unused]] auto task = save();
}

QCoro::Task<void> MyNotesEditorModel::saveNow()
{
    m_saveTimer.reset();
    auto saving = save();
    co_await std::move(saving);
}

QCoro::Task<void> MyNotesEditorModel::save()
{
    if (!m_draft || !m_document)
        co_return;
    std::vector<MeetingUserNote> sent = m_draft->noteRecords();
    if (sent == m_baseline)
        co_return;
    // The save is a task of its own: the timer's cancellation never reaches it, and it outlives
    // the model when the editor goes mid-save.
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<MeetingDocument> document = m_document;
    ++m_saving;
    const auto stored = co_await document->saveUserNotes(sent, m_baseline, m_clock.wallNow());
    if (!*alive)
        co_return;
    --m_saving;
    if (stored)
        answered(std::move(sent), *stored);
    // Notes the document published meanwhile (this save's own among them) meet the baseline as
    // it is now.
    if (m_saving == 0 && m_notesWhileSaving) {
        m_notesWhileSaving = false;
        takeDocumentNotes();
    }
}

void MyNotesEditorModel::answered(std::vector<MeetingUserNote> sent, const std::vector<MeetingUserNote> &stored)
{
    if (stored == sent) {
        m_baseline = stored;
        return;
    }
    if (m_draft && m_draft->noteRecords() == sent) {
        // The store merged in changes made elsewhere and nothing was typed meanwhile.
        m_draft = MeetingUserNotesDraft(stored, recordDuration());
        m_baseline = stored;
        Q_EMIT draftChanged();
        return;
    }
    // Typing went on during the save: the next save sends it against what was sent.
    m_baseline = std::move(sent);
}

} // namespace qh

#include "moc_MyNotesEditorModel.cpp"
