#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/records/MeetingMentions.h"

#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

// The in-memory edit of one piece of a meeting's AI summary. Saves itself 0.65 s after the last
// change, on flush() and never over a stored text that changed underneath it (a conflict the
// user resolves with keepEdit()). A disk failure keeps the edit for a retry. Main thread only;
// held by shared pointers: the registry keeps drafts with unsaved work alive.
class MeetingSummaryDraft : public QObject, public std::enable_shared_from_this<MeetingSummaryDraft> {
    Q_OBJECT
public:
    enum class Failure { Disk, Conflict };
    Q_ENUM(Failure)

    using Mentions = std::vector<MeetingMentionSpan>;
    // Records `value` as the user's correction of `field`, expecting the store to hold
    // `expected`; answers the notes with every correction applied. Fails with the summary save
    // error "conflict" when the stored text is not the expected one.
    using SaveFunction = std::function<QCoro::Task<Result<MeetingNotesDocument>>(
        QString field, QString value, std::optional<Mentions> authored, MeetingNotesDocument base, QString expected)>;
    // What the summary corrections know about fields; each default treats the field as prose
    // without speaker placeholders that cannot be found again.
    struct Fields {
        std::function<bool(const MeetingNotesDocument &, const QString &field)> isLiteral;
        std::function<bool(const MeetingNotesDocument &, const QString &field)> isVerbatim;
        std::function<std::optional<QString>(const MeetingNotesDocument &, const QString &field)> text;
        std::function<std::optional<QString>(const MeetingNotesDocument &newer, const QString &field,
                                             const MeetingNotesDocument &older)> relocatedField;
        std::function<QString(const QString &raw, const QString &oldDisplay, const QString &newDisplay,
                              std::optional<MeetingTextRange> range)> applyEdit;
    };
    struct ReferenceState {
        QString text;
        QString raw;
        Mentions references;
        std::optional<Mentions> authored;
    };

    static constexpr auto kDebounce = std::chrono::milliseconds(650);

    MeetingSummaryDraft(const QUuid &meeting, QString field, MeetingNotesDocument base, const QString &text, const QString &display,
                        std::function<QString(const QString &)> render, SaveFunction save, Clock &clock, Fields fields = {});
    ~MeetingSummaryDraft() override;
    Q_DISABLE_COPY_MOVE(MeetingSummaryDraft)

    const QUuid &id() const { return m_id; }
    const QUuid &meeting() const { return m_meeting; }
    const QString &field() const { return m_field; }
    const QString &text() const { return m_text; }
    const QString &raw() const { return m_raw; }
    const QString &expected() const { return m_expected; }
    const MeetingNotesDocument &base() const { return m_base; }
    std::optional<Failure> failure() const { return m_failure; }
    bool isFrozen() const { return m_frozen; }
    bool isInvalidated() const { return m_invalidated; }
    bool isWriting() const { return m_writing; }
    const Mentions &references() const { return m_references; }
    const std::optional<Mentions> &authoredReferences() const { return m_authored; }
    bool hasUnsavedChanges() const;

    void attachReferences(const std::vector<MeetingMentionRun> &runs, const std::optional<Mentions> &authored, SaveFunction writer);
    void update(const QString &newText, std::optional<MeetingTextRange> changedRange = {});
    void insertMention(qsizetype location, const QString &label, const MeetingMentionTarget &target);
    bool restore(const ReferenceState &state);
    QCoro::Task<void> flush();
    QCoro::Task<void> keepEdit(MeetingNotesDocument current);

    // For the registry.
    void setFrozen(bool frozen);
    void invalidate();
    void cancelDebounce() { m_debounce.reset(); }
    std::function<void()> changed = [] {};
    std::function<void()> saved = [] {};

Q_SIGNALS:
    void textChanged();
    void failureChanged();
    void frozenChanged();
    void referencesChanged();
    void writerFinished();

private:
    void scheduleSave();
    QCoro::Task<void> write();
    void setText(const QString &text);
    void setFailure(std::optional<Failure> failure);
    void setReferences(const Mentions &references);
    bool literal(const MeetingNotesDocument &document, const QString &field) const;

    const QUuid m_id;
    const QUuid m_meeting;
    QString m_field;
    QString m_text;
    std::optional<Failure> m_failure;
    bool m_invalidated = false;
    bool m_frozen = false;
    MeetingNotesDocument m_base;
    QString m_expected;
    QString m_expectedDisplay;
    QString m_raw;
    const std::function<QString(const QString &)> m_render;
    SaveFunction m_referenceWriter;
    Mentions m_references;
    std::optional<Mentions> m_savedReferences;
    std::optional<Mentions> m_authored;
    const SaveFunction m_save;
    Clock &m_clock;
    const Fields m_fields;
    std::shared_ptr<void> m_debounce;
    bool m_writing = false;
};

} // namespace qh
