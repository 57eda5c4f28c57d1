/*
 * Shows the overview's mentions through one child text widget and keeps it in step with the
 * mentions' state. Each change signal runs a rebuild, which takes the runs to show and, only while
 * editing is open, supplies the document and an action that links a person. The first rebuild runs
 * in the constructor and creates the child, so the size and resize methods can use it without a
 * check. The child fills this widget, and its height for a width is passed on unchanged.
 */
#include "ui/meetings/preview/MeetingPreviewMentionsText.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/preview/MeetingPreviewMentions.h"

#include <QPointer>
#include <QResizeEvent>

namespace qh {

MeetingPreviewMentionsText::MeetingPreviewMentionsText(MeetingPreviewMentions &mentions, RefreshLibrary refreshLibrary,
                                                       Clock *clock, Pasteboard &clipboard, QWidget *parent)
    : QWidget(parent)
    , m_mentions(mentions)
    , m_refreshLibrary(std::move(refreshLibrary))
    , m_clock(clock)
    , m_clipboard(clipboard)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&mentions, &MeetingPreviewMentions::changed, this, &MeetingPreviewMentionsText::rebuild);
    rebuild();
}

void MeetingPreviewMentionsText::rebuild()
{
    const QString hint = tr("Edit summary text");
    MeetingMentionContext context;
    context.clipboard = &m_clipboard;
    MeetingMentionText::Choose choose;
    // The document's live runs while editable, so a re-pointed mention shows its person at once.
    std::vector<MeetingMentionRun> runs = m_mentions.shownRuns();
    MeetingDocument *document = m_mentions.document() ? m_mentions.document()->document.data() : nullptr;
    // When this fails, the context has no document and `choose` stays empty, which leaves the
    // mentions shown but not changeable. An action from an earlier rebuild is replaced in the same
    // way.
    if (m_mentions.isEditable() && document) {
        context.document = document;
        context.refreshLibrary = m_refreshLibrary;
        context.clock = m_clock;
        // The choice is made against what the user saw: these runs and these notes.
        QPointer<MeetingDocument> target(document);
        // A copy, so edits made to the notes after this rebuild don't alter what a choice is
        // checked against.
        const std::optional<MeetingNotesDocument> notes = document->notes();
        const QString field = MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview());
        // The action may run long after this method returns, so it holds its own copies of the
        // runs and notes. The document is held weakly, and a choice made after it is gone ends
        // with false.
        choose = [target, runs, notes, field](qsizetype index, MeetingPerson person) -> QCoro::Task<bool> {
            if (!target)
                co_return false;
            co_return co_await MeetingMentionText::linkRun(index, std::move(person), runs, notes, target.data(), field);
        };
    }
    // One text for the panel's life: new runs and actions land in it, so a card open on a
    // mention that stays, the focus and a selection are kept.
    if (m_text) {
        // The action already has its copy of the runs, so they can be moved here. The runs go in
        // before the actions, whose index refers to them.
        m_text->setRuns(std::move(runs));
        m_text->setActions(context, choose, {});
    } else {
        m_text = new MeetingMentionText(std::move(runs), QHTextStyle::prose, context, choose, {}, hint, this);
        m_text->setTextColor(QHColor::foreground);
        // No layout manages the child, so its geometry is set by hand here and again on each
        // resize.
        m_text->setGeometry(rect());
        m_text->show();
    }
    updateGeometry();
}

QSize MeetingPreviewMentionsText::sizeHint() const
{
    // The height depends on the width, so the current one is used; at zero width the text's
    // preferred width stands in for it.
    const int width = this->width() > 0 ? this->width() : m_text->sizeHint().width();
    return {m_text->sizeHint().width(), heightForWidth(width)};
}

QSize MeetingPreviewMentionsText::minimumSizeHint() const
{
    return m_text->minimumSizeHint();
}

int MeetingPreviewMentionsText::heightForWidth(int width) const
{
    return m_text->heightForWidth(width);
}

void MeetingPreviewMentionsText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_text->setGeometry(rect());
}

} // namespace qh

#include "moc_MeetingPreviewMentionsText.cpp"
