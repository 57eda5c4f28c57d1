#include "ui/meetings/summary/MeetingSummaryText.h"

#include "insertion/paste/Pasteboard.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/meetings/summary/SummaryNativeField.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

QString summaryText(const char *text)
{
    return QCoreApplication::translate("MeetingSummaryText", text);
}

// Saves the draft now; holds it until the save is done, whatever happens to the view.
void flushSoon(std::shared_ptr<MeetingSummaryDraft> draft)
{
    [](std::shared_ptr<MeetingSummaryDraft> held) -> QCoro::Task<void> { co_await held->flush(); }(std::move(draft));
}

const QHTextStyle &noticeTitleStyle()
{
    return QHTextStyle::captionMedium;
}

} // namespace

MeetingSummaryText::MeetingSummaryText(Inputs inputs, Pasteboard &pasteboard, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_pasteboard(pasteboard)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

MeetingSummaryText::~MeetingSummaryText()
{
    // Leaving the page with the editor open saves the edit as closing it would.
    if (m_draft)
        flushSoon(m_draft);
}

QCoro::Task<void> MeetingSummaryText::refreshThrough(QPointer<MeetingSummaryText> self, QUuid meeting)
{
    if (!self || !self->m_inputs.refreshLibrary)
        co_return;
    // A copy: the inputs may change while the refresh runs.
    const MeetingsLibrary::EditRefresh refresh = self->m_inputs.refreshLibrary;
    co_await refresh(meeting);
}

void MeetingSummaryText::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    if (m_inputs.readOnly && m_draft) {
        flushSoon(std::exchange(m_draft, nullptr));
        Q_EMIT editingChanged(false);
    }
    rebuild();
}

void MeetingSummaryText::beginEditing(std::optional<QPointF> click)
{
    if (m_inputs.readOnly || m_draft || !m_inputs.start)
        return;
    auto draft = m_inputs.start(m_inputs.field);
    if (!draft)
        return;
    m_draft = std::move(draft);
    const MeetingSummaryDraft *made = m_draft.get();
    QPointer<MeetingSummaryText> self(this);
    m_editor = new SummaryNativeField(m_draft, m_inputs.style, click, m_inputs.meeting, [self, made] {
        if (self)
            self->endEditing(made);
    }, &m_pasteboard, this);
    rebuild();
    Q_EMIT editingChanged(true);
}

void MeetingSummaryText::endEditing(const MeetingSummaryDraft *draft)
{
    if (!m_draft || m_draft.get() != draft)
        return;
    auto ended = std::exchange(m_draft, nullptr);
    rebuild();
    flushSoon(std::move(ended));
    Q_EMIT editingChanged(false);
}

void MeetingSummaryText::rebuild()
{
    if (m_draft) {
        if (m_editor) {
            m_editor->setGeometry(rect());
            m_editor->show();
        }
        // The editor takes the keyboard the shown text holds before that text hides (its own
        // first focus, which also puts the caret where the text was clicked).
        if (m_shown) {
            if (m_editor && holdsFocus(m_shown))
                m_editor->textView()->focusForEditing();
            m_shown->hide();
        }
        updateGeometry();
        return;
    }
    // An editor that closed goes once the text shown again holds the keyboard it had: Return and
    // Escape let go of the keyboard to end the edit, and leave the user on the text just edited
    // (the screen reader too), not nowhere.
    const auto closeEditor = qScopeGuard([this] {
        if (!m_editor)
            return;
        const bool dropped = !QApplication::focusWidget() && isActiveWindow();
        if (m_shown && (holdsFocus(m_editor) || dropped))
            m_shown->setFocus(Qt::OtherFocusReason);
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    });
    // With a meeting the stored mentions are shown; otherwise the text alone.
    std::vector<MeetingMentionRun> runs = m_inputs.runs;
    const bool withMentions = !runs.empty() && (m_inputs.readOnly || m_inputs.meeting);
    if (!withMentions)
        runs = {MeetingMentionRun{m_inputs.display, std::nullopt, std::nullopt, false, false}};
    // The shown text stays while what it was made with does (its look, whether it edits and
    // links, its meeting): new runs, colour and strike go into it, so a press or the focus in it
    // outlives the change. Its actions read the inputs when they run, so they stay right.
    const QString shownKey = QString::number(int(m_inputs.readOnly) | int(withMentions) << 1 | int(bool(m_inputs.refreshLibrary)) << 2)
                             + QLatin1Char(' ') + QString::number(quintptr(m_inputs.meeting.data()));
    if (m_shown && m_inputs.style == m_shownStyle && shownKey == m_shownKey) {
        m_shown->setRuns(std::move(runs));
        m_shown->setTextColor(*m_inputs.color);
        m_shown->setStruck(m_inputs.struck);
        m_shown->setGeometry(rect());
        m_shown->show();
        updateGeometry();
        return;
    }
    m_shownKey = shownKey;
    m_shownStyle = m_inputs.style;
    QPointer<MeetingSummaryText> self(this);
    MeetingMentionContext context;
    context.clipboard = &m_pasteboard;
    if (!m_inputs.readOnly && withMentions) {
        context.document = m_inputs.meeting;
        if (m_inputs.refreshLibrary)
            context.refreshLibrary = [self](QUuid meeting) { return refreshThrough(self, meeting); };
    }
    MeetingMentionText::Choose choose;
    MeetingMentionText::Edit edit;
    if (!m_inputs.readOnly) {
        edit = [self](std::optional<QPointF> at) {
            if (self)
                self->beginEditing(at);
        };
        if (withMentions) {
            choose = [self](qsizetype index, MeetingPerson person) -> QCoro::Task<bool> {
                if (!self || !self->m_inputs.meeting)
                    co_return false;
                co_return co_await MeetingMentionText::linkRun(index, std::move(person), self->m_inputs.runs,
                                                               self->m_inputs.meeting->notes(), self->m_inputs.meeting,
                                                               MeetingSummaryWiring::fieldKey(self->m_inputs.field));
            };
        }
    }
    delete m_shown;
    m_shown = new MeetingMentionText(runs, m_inputs.style, context, choose, edit, summaryText("Edit summary text"), this);
    m_shown->setTextColor(*m_inputs.color);
    m_shown->setStruck(m_inputs.struck);
    m_shown->setGeometry(rect());
    m_shown->show();
    updateGeometry();
}

QWidget *MeetingSummaryText::current() const
{
    if (m_draft && m_editor)
        return m_editor;
    return m_shown;
}

QSize MeetingSummaryText::sizeHint() const
{
    QWidget *shown = current();
    return shown ? QSize(shown->sizeHint().width(), heightForWidth(width() > 0 ? width() : shown->sizeHint().width())) : QSize();
}

QSize MeetingSummaryText::minimumSizeHint() const
{
    return {0, int(m_inputs.style.lineBoxHeight())};
}

int MeetingSummaryText::heightForWidth(int width) const
{
    QWidget *shown = current();
    return shown ? shown->heightForWidth(width) : 0;
}

void MeetingSummaryText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (QWidget *shown = current())
        shown->setGeometry(rect());
}

void MeetingSummaryText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A read-only meeting never keeps an edit open.
    if (m_inputs.readOnly && m_draft)
        endEditing(m_draft.get());
}

SummaryDraftNotice::SummaryDraftNotice(std::shared_ptr<MeetingSummaryDraft> draft, MeetingDocument &document, Pasteboard &pasteboard,
                                       QWidget *parent)
    : QWidget(parent), m_draft(std::move(draft)), m_document(&document), m_pasteboard(pasteboard)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title = new SummaryLabel(QString(), noticeTitleStyle(), QHColor::destructiveText, 0, this);
    layout->addWidget(m_title);
    const QHTextStyle excerpt{QHTextStyle::body.spec, 20, 0, false};
    m_excerpt = new SummaryLabel(QString(), excerpt, QHColor::foreground, 3, this);
    // A part of it can be taken as well as all of it (Copy).
    m_excerpt->setSelectable([this](const QString &text) {
        m_pasteboard.clear();
        m_pasteboard.writeText(text);
    });
    layout->addWidget(m_excerpt);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QHButtonStyle style{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs, QHButtonStyle::Shape::rounded, false, false};
    auto add = [&](const QString &title, void (SummaryDraftNotice::*action)()) {
        auto *b = new QHButton(title, style, this);
        connect(b, &QAbstractButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    m_keep = add(summaryText("Keep My Edit"), &SummaryDraftNotice::keepMyEdit);
    m_retry = add(summaryText("Retry"), &SummaryDraftNotice::retry);
    m_copy = add(summaryText("Copy"), &SummaryDraftNotice::copyEdit);
    m_discard = add(summaryText("Discard Edit"), &SummaryDraftNotice::discardEdit);
    row->addStretch(1);
    layout->addLayout(row);
    // Updated in place: a press on a button, or the focus there, outlasts a change of the text.
    connect(m_draft.get(), &MeetingSummaryDraft::failureChanged, this, &SummaryDraftNotice::refresh);
    connect(m_draft.get(), &MeetingSummaryDraft::textChanged, this, &SummaryDraftNotice::refresh);
    connect(&document, &MeetingDocument::notesChanged, this, &SummaryDraftNotice::refresh);
    // A save that failed or met a change turns up under the summary while the user is elsewhere.
    m_heard = QHNoticeAnnouncement::attach(this, [this] { return title(); });
    refresh();
}

QString SummaryDraftNotice::title() const
{
    if (!m_draft->failure())
        return {};
    return *m_draft->failure() == MeetingSummaryDraft::Failure::Conflict
               ? summaryText("The summary changed while you were editing.")
               : summaryText("Couldn’t save changes");
}

bool SummaryDraftNotice::canKeep() const
{
    if (!m_document || !m_document->notes())
        return false;
    const MeetingSummaryDraft::Fields fields = MeetingSummaryWiring::draftFields([](const QString &p) { return p; });
    const auto field = fields.relocatedField(*m_document->notes(), m_draft->field(), m_draft->base());
    return field && fields.text(*m_document->notes(), *field);
}

QList<QHButton *> SummaryDraftNotice::buttons() const
{
    QList<QHButton *> shown;
    for (QHButton *b : {m_keep, m_retry, m_copy, m_discard})
        if (!b->isHidden())
            shown.append(b);
    return shown;
}

QHButton *SummaryDraftNotice::button(const QString &title) const
{
    for (QHButton *b : buttons())
        if (b->text() == title)
            return b;
    return nullptr;
}

void SummaryDraftNotice::refresh()
{
    const auto failure = m_draft->failure();
    setVisible(failure.has_value());
    if (!failure)
        return;
    // The title says it, and now reads as text: a group named the same would say it twice.
    m_title->setText(title());
    const QString text = m_draft->text();
    m_excerpt->setText(text);
    m_excerpt->setVisible(!text.isEmpty());
    const bool conflict = *failure == MeetingSummaryDraft::Failure::Conflict;
    m_keep->setVisible(conflict);
    m_keep->setEnabled(conflict && canKeep());
    m_retry->setVisible(!conflict);
    m_copy->setVisible(!text.isEmpty());
    m_heard->wordsChanged();
}

void SummaryDraftNotice::keepMyEdit()
{
    [](std::shared_ptr<MeetingSummaryDraft> draft, QPointer<MeetingDocument> document) -> QCoro::Task<void> {
        if (!document)
            co_return;
        co_await document->load();
        if (document && document->notes())
            co_await draft->keepEdit(*document->notes());
    }(m_draft, m_document);
}

void SummaryDraftNotice::retry()
{
    flushSoon(m_draft);
}

void SummaryDraftNotice::copyEdit()
{
    m_pasteboard.clear();
    m_pasteboard.writeText(m_draft->text());
}

void SummaryDraftNotice::discardEdit()
{
    m_draft->invalidate();
}

MeetingSummarySaveStatus::MeetingSummarySaveStatus(MeetingSummaryDrafts &drafts, MeetingDocument &document, Pasteboard &pasteboard,
                                                   QWidget *parent)
    : QWidget(parent), m_drafts(&drafts), m_document(&document), m_pasteboard(pasteboard)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    connect(&drafts, &MeetingSummaryDrafts::pendingChanged, this, &MeetingSummarySaveStatus::rebuild);
    rebuild();
}

void MeetingSummarySaveStatus::rebuild()
{
    if (!m_drafts || !m_document)
        return;
    std::vector<std::shared_ptr<MeetingSummaryDraft>> wanted;
    for (const auto &draft : m_drafts->pending())
        if (draft->meeting() == m_document->id())
            wanted.push_back(draft);
    // Notices are kept by draft, so a notice being pressed is not replaced under the pointer.
    QList<SummaryDraftNotice *> kept;
    for (SummaryDraftNotice *notice : std::as_const(m_notices)) {
        const bool stays = std::any_of(wanted.begin(), wanted.end(), [&](const auto &d) { return d == notice->draft(); });
        if (stays) {
            kept.append(notice);
        } else {
            layout()->removeWidget(notice);
            notice->hide();
            notice->deleteLater();
        }
    }
    m_notices.clear();
    auto *column = static_cast<QVBoxLayout *>(layout());
    int at = 0;
    for (const auto &draft : wanted) {
        SummaryDraftNotice *existing = nullptr;
        for (SummaryDraftNotice *notice : std::as_const(kept))
            if (notice->draft() == draft)
                existing = notice;
        if (!existing)
            existing = new SummaryDraftNotice(draft, *m_document, m_pasteboard, this);
        // Moving an item already in place would take it out and back: leave it where it is.
        if (column->indexOf(existing) != at) {
            column->removeWidget(existing);
            column->insertWidget(at, existing);
        }
        ++at;
        m_notices.append(existing);
    }
}

} // namespace qh

#include "moc_MeetingSummaryText.cpp"
