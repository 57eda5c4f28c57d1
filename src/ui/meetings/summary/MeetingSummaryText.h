#pragma once

#include "meetings/document/MeetingSummaryDraft.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingSummaryField.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class MeetingDocument;
class MeetingMentionText;
class MeetingSummaryDrafts;
class Pasteboard;
class QHButton;
class SummaryLabel;
class QHNoticeAnnouncement;
class SummaryNativeField;

// One editable piece of the summary. It shows its text (with mentions where it has any); a click
// turns it, in place, into the editor bound to the piece's draft, and ending the edit brings the
// text back and saves the draft at once. A read-only meeting only shows selectable text.
class MeetingSummaryText final : public QWidget {
    Q_OBJECT
public:
    // Begins an inline edit of the field; none when it cannot be edited now.
    using Start = std::function<std::shared_ptr<MeetingSummaryDraft>(const MeetingSummaryField &)>;
    struct Inputs {
        MeetingSummaryField field;
        QString display;
        QHTextStyle style;
        Start start;
        bool readOnly = false;
        QPointer<MeetingDocument> meeting;
        std::vector<MeetingMentionRun> runs;
        // The colour of the shown text (the editor writes in foreground).
        const QHColorValue *color = &QHColor::foreground;
        // Struck through, in `color`, while shown (a done action item); the editor is not.
        bool struck = false;
        // Brings the library up to date after a mention was linked to another person; none
        // skips it.
        MeetingsLibrary::EditRefresh refreshLibrary;
    };

    // `pasteboard` carries the editor's copies and pastes, mentions included.
    MeetingSummaryText(Inputs inputs, Pasteboard &pasteboard, QWidget *parent = nullptr);
    ~MeetingSummaryText() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    bool isEditing() const { return bool(m_draft); }
    const std::shared_ptr<MeetingSummaryDraft> &draft() const { return m_draft; }
    SummaryNativeField *editor() const { return m_editor; }
    MeetingMentionText *shownText() const { return m_shown; }
    // What a click (or keyboard activation, without a point) on the text does.
    void beginEditing(std::optional<QPointF> click = std::nullopt);
    // The end action of the editor made for `draft`: a late end of an older edit closes nothing.
    void endEditing(const MeetingSummaryDraft *draft);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void editingChanged(bool editing);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *current() const;
    static QCoro::Task<void> refreshThrough(QPointer<MeetingSummaryText> self, QUuid meeting);

    Inputs m_inputs;
    Pasteboard &m_pasteboard;
    std::shared_ptr<MeetingSummaryDraft> m_draft;
    MeetingMentionText *m_shown = nullptr;
    QString m_shownKey;       // what the shown text was made with
    std::optional<QHTextStyle> m_shownStyle;
    SummaryNativeField *m_editor = nullptr;
};

// The notice of one draft whose save failed: what happened, the edited text (three lines at
// most), and Keep My Edit (a conflict) or Retry (a disk failure), Copy and Discard Edit. Shows
// nothing while the draft has no failure.
class SummaryDraftNotice final : public QWidget {
    Q_OBJECT
public:
    SummaryDraftNotice(std::shared_ptr<MeetingSummaryDraft> draft, MeetingDocument &document, Pasteboard &pasteboard,
                       QWidget *parent = nullptr);

    const std::shared_ptr<MeetingSummaryDraft> &draft() const { return m_draft; }
    QString title() const;
    // The buttons shown now, by title, and whether each is enabled.
    QList<QHButton *> buttons() const;
    QHButton *button(const QString &title) const;
    bool canKeep() const;

    void keepMyEdit();
    void retry();
    void copyEdit();
    void discardEdit();

private:
    void refresh();

    std::shared_ptr<MeetingSummaryDraft> m_draft;
    QPointer<MeetingDocument> m_document;
    Pasteboard &m_pasteboard;
    SummaryLabel *m_title;
    QHNoticeAnnouncement *m_heard = nullptr;
    SummaryLabel *m_excerpt;
    QHButton *m_keep;
    QHButton *m_retry;
    QHButton *m_copy;
    QHButton *m_discard;
};

// The notices of the open meeting's drafts that still have work pending, in the registry's
// order. The meeting page stacks it at the top of the Summary tab.
class MeetingSummarySaveStatus final : public QWidget {
    Q_OBJECT
public:
    MeetingSummarySaveStatus(MeetingSummaryDrafts &drafts, MeetingDocument &document, Pasteboard &pasteboard,
                             QWidget *parent = nullptr);

    QList<SummaryDraftNotice *> notices() const { return m_notices; }

private:
    void rebuild();

    QPointer<MeetingSummaryDrafts> m_drafts;
    QPointer<MeetingDocument> m_document;
    Pasteboard &m_pasteboard;
    QList<SummaryDraftNotice *> m_notices;
};

} // namespace qh
