/*
 * Keeps one edited field in two forms, the text on display and the raw text to be stored, together
 * with the state last known to be stored. Edits through update(), insertMention() and restore()
 * change these and end in scheduleSave(), whose timer calls flush(), which runs write(). write()
 * loops until nothing differs from the stored state, so edits made during a save are picked up by
 * its next pass. A failed save ends the loop, and after a conflict only keepEdit() or a return to
 * the stored state lets saving go on.
 */
#include "meetings/document/MeetingSummaryDraft.h"

#include "meetings/document/MeetingDocument.h"

#include <qcoro/qcorosignal.h>

namespace qh {

namespace {

// Ranges are half-open. A four-character label at 5 covers 5 to 9: a range at 8 of length 3
// overlaps by one, a range at 9 only touches and doesn't count. An empty range never intersects.
bool intersects(const MeetingMentionSpan &span, qsizetype location, qsizetype length)
{
    const qsizetype start = std::max<qsizetype>(span.location, location);
    const qsizetype end = std::min<qsizetype>(span.location + span.label.size(), location + length);
    return end - start > 0;
}

QString joined(const std::vector<MeetingMentionRun> &runs)
{
    QString text;
    for (const MeetingMentionRun &run : runs)
        text += run.text;
    return text;
}

} // namespace

// Raw and display start equal to their expected counterparts and no references are authored, so a
// new draft has no unsaved changes.
MeetingSummaryDraft::MeetingSummaryDraft(const QUuid &meeting, QString field, MeetingNotesDocument base, const QString &text,
                                         const QString &display, std::function<QString(const QString &)> render, SaveFunction save,
                                         Clock &clock, Fields fields)
    : m_id(QUuid::createUuid()), m_meeting(meeting), m_field(std::move(field)), m_text(display), m_base(std::move(base)),
      m_expected(text), m_expectedDisplay(display), m_raw(text), m_render(std::move(render)), m_save(std::move(save)),
      m_clock(clock), m_fields(std::move(fields))
{
}

MeetingSummaryDraft::~MeetingSummaryDraft() = default;

// An absent authored list differs from an empty one, so removing the last authored mention still
// counts as a change.
bool MeetingSummaryDraft::hasUnsavedChanges() const
{
    return m_raw != m_expected || m_text != m_expectedDisplay || m_authored != m_savedReferences;
}

bool MeetingSummaryDraft::literal(const MeetingNotesDocument &document, const QString &field) const
{
    return m_fields.isLiteral && m_fields.isLiteral(document, field);
}

void MeetingSummaryDraft::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void MeetingSummaryDraft::setFailure(std::optional<Failure> failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

void MeetingSummaryDraft::setReferences(const Mentions &references)
{
    if (references == m_references)
        return;
    m_references = references;
    Q_EMIT referencesChanged();
}

// Freezing drops the pending timer and unfreezing doesn't start a new one; an unsaved edit then
// waits for the next change or flush().
void MeetingSummaryDraft::setFrozen(bool frozen)
{
    if (frozen == m_frozen)
        return;
    m_frozen = frozen;
    if (frozen)
        cancelDebounce();
    Q_EMIT frozenChanged();
}

// Final: nothing here clears the flag, and a save still running has its result discarded by
// write().
void MeetingSummaryDraft::invalidate()
{
    m_invalidated = true;
    cancelDebounce();
    changed();
}

void MeetingSummaryDraft::attachReferences(const std::vector<MeetingMentionRun> &runs, const std::optional<Mentions> &authored,
                                           SaveFunction writer)
{
    if (!writer)
        return;
    // From here on write() uses this writer in place of m_save, which is how authored mentions
    // reach the store.
    m_referenceWriter = std::move(writer);
    const QString text = joined(runs);
    // Span positions count characters of the joined runs, so without authored mentions they are
    // adopted only if that text is the one on display; elsewhere they would point at the wrong
    // characters.
    if (!authored) {
        if (text == m_text)
            setReferences(MeetingMentions::spans(runs));
    } else {
        setReferences(MeetingMentions::spans(runs));
        setText(text);
        // Moves along with the text, so that attaching isn't taken for an edit.
        m_expectedDisplay = text;
    }
    m_authored = authored;
    m_savedReferences = authored;
}

void MeetingSummaryDraft::update(const QString &newText, std::optional<MeetingTextRange> changedRange)
{
    if (m_invalidated || m_frozen)
        return;
    // The range refers to the old text. With 10 characters, location 8 and length 3 reach 11, so
    // the range is dropped but the edit is kept.
    if (changedRange && (changedRange->location < 0 || changedRange->length < 0
                         || changedRange->location + changedRange->length > m_text.size()))
        changedRange.reset();
    // Retyping the same characters over a mention leaves the text equal yet can change the
    // mention, so only a range that overlaps one goes on.
    if (newText == m_text) {
        if (!changedRange)
            return;
        if (std::none_of(m_references.begin(), m_references.end(),
                         [&](const MeetingMentionSpan &s) { return intersects(s, changedRange->location, changedRange->length); }))
            return;
    }
    // Must run before setText(), since the adjustment, like applyEdit below, needs the old text.
    const Mentions references = MeetingMentions::adjusted(m_references, m_text, newText, changedRange);
    if (m_authored) {
        m_authored = references;
        m_raw = newText;
    } else if (!changedRange && newText == m_expectedDisplay) {
        m_raw = m_expected; // back at the stored text, placeholders and all
    } else if (literal(m_base, m_field)) {
        m_raw = newText;
        if (!references.empty())
            m_authored = references;
    } else {
        m_raw = m_fields.applyEdit ? m_fields.applyEdit(m_raw, m_text, newText, changedRange) : newText;
    }
    setReferences(references);
    setText(newText);
    scheduleSave();
}

// Adds no text: the label must already stand at the location. In "Ask Ann", "Ann" is accepted at 4
// and refused elsewhere. Mentions it overlaps are replaced.
void MeetingSummaryDraft::insertMention(qsizetype location, const QString &label, const MeetingMentionTarget &target)
{
    if (m_frozen || m_invalidated)
        return;
    const MeetingMentionSpan span{location, label, target, true};
    if (label.isEmpty() || location < 0 || location + label.size() > m_text.size()
        || QStringView(m_text).mid(location, label.size()) != label)
        return;
    Mentions kept;
    for (const MeetingMentionSpan &s : m_references)
        if (!intersects(s, location, label.size()))
            kept.push_back(s);
    kept.push_back(span);
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.location < b.location; });
    setReferences(kept);
    m_authored = kept;
    m_raw = m_text; // a field with the user's own mentions is stored as displayed
    scheduleSave();
}

// Brings back raw text and mentions, not the display; it is refused unless the state's text is
// already on display.
bool MeetingSummaryDraft::restore(const ReferenceState &state)
{
    if (m_invalidated || m_frozen || state.text != m_text)
        return false;
    m_raw = state.raw;
    setReferences(state.references);
    m_authored = state.authored;
    scheduleSave();
    return true;
}

void MeetingSummaryDraft::scheduleSave()
{
    // Returning to the stored state clears a failure, and has to happen before the check below
    // that holds back saving.
    if (!hasUnsavedChanges() && !m_writing)
        setFailure(std::nullopt);
    changed();
    m_debounce.reset();
    // A blank field never saves by itself, nor does one whose last save failed.
    if (m_text.trimmed().isEmpty() || m_failure)
        return;
    // The timer holds a weak pointer, so a pending save doesn't keep the draft alive.
    std::weak_ptr<MeetingSummaryDraft> weak = weak_from_this();
    m_debounce = m_clock.callAfter(kDebounce, this, [weak] {
        if (auto draft = weak.lock())
            draft->flush();
    });
}

QCoro::Task<void> MeetingSummaryDraft::flush()
{
    m_debounce.reset();
    // Keeps the draft alive while the coroutine is suspended.
    auto self = shared_from_this();
    // A second caller waits for the running loop instead of starting another.
    if (m_writing) {
        co_await qCoro(this, &MeetingSummaryDraft::writerFinished);
        co_return;
    }
    // A disk failure isn't listed, so calling flush() again is the retry; a conflict is held back.
    if (m_invalidated || m_frozen || !hasUnsavedChanges() || m_failure == Failure::Conflict)
        co_return;
    auto writing = write();
    co_await writing;
}

QCoro::Task<void> MeetingSummaryDraft::write()
{
    auto self = shared_from_this();
    m_writing = true;
    while (!m_invalidated && !m_frozen && hasUnsavedChanges()) {
        // A field of blanks only is stored as an empty string.
        const QString value = m_raw.trimmed().isEmpty() ? QString() : m_raw;
        // Copies taken before the wait, because the draft can be edited while the save runs;
        // comparing with them afterwards shows whether it was.
        const QString raw = m_raw;
        const QString text = m_text;
        const std::optional<Mentions> authored = m_authored;
        auto saving = m_referenceWriter ? m_referenceWriter(m_field, value, authored, m_base, m_expected)
                                        : m_save(m_field, value, std::nullopt, m_base, m_expected);
        const Result<MeetingNotesDocument> result = co_await saving;
        if (m_invalidated)
            break;
        if (!result) {
            const bool conflict = MeetingSummarySaveErrors::is(result.error(), MeetingSummarySaveErrors::Kind::Conflict);
            setFailure(conflict ? Failure::Conflict : Failure::Disk);
            break;
        }
        // Notes of another generation don't replace the base.
        if (result->generation == m_base.generation)
            m_base = *result;
        m_expected = value;
        m_savedReferences = authored;
        m_expectedDisplay = (authored || literal(m_base, m_field)) ? value : m_render(value);
        // An edit made while the write ran survives and is saved by the next pass.
        if (m_raw == raw && m_text == text && m_authored == authored) {
            // Raw takes the stored value, so a blank field now equals m_expected and the loop can
            // end.
            m_raw = value;
            setText(m_expectedDisplay);
        }
        setFailure(std::nullopt);
        saved();
    }
    // Cleared before the signal, so that resumed flush() callers find the write finished.
    m_writing = false;
    changed();
    Q_EMIT writerFinished();
}

// Rebases the edit on the current notes: field, base and expected text are replaced, while the
// user's raw and displayed text stay. Without the needed callbacks, or if the field isn't found
// again, the conflict remains.
QCoro::Task<void> MeetingSummaryDraft::keepEdit(MeetingNotesDocument current)
{
    if (m_failure != Failure::Conflict || !m_fields.relocatedField || !m_fields.text)
        co_return;
    const auto field = m_fields.relocatedField(current, m_field, m_base);
    if (!field)
        co_return;
    const auto stored = m_fields.text(current, *field);
    if (!stored)
        co_return;
    m_field = *field;
    m_base = current;
    m_expected = *stored;
    m_expectedDisplay = (m_fields.isVerbatim && m_fields.isVerbatim(current, *field)) ? *stored : m_render(*stored);
    // Must come before flush(), which returns at once while the failure is a conflict.
    setFailure(std::nullopt);
    changed();
    auto flushing = flush();
    co_await flushing;
}

} // namespace qh

#include "moc_MeetingSummaryDraft.cpp"
