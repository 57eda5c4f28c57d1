#include "ui/meetings/summary/MeetingSummaryTab.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/summary/MeetingSummaryRows.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/meetings/kit/MeetingNotesCopies.h"
#include "ui/meetings/kit/MeetingTypeLabel.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/summary/MeetingSummaryText.h"
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/meetings/summary/SummaryTabModel.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace qh {

namespace {

QString tabText(const char *text)
{
    return QCoreApplication::translate("MeetingSummaryTab", text);
}

QHTextStyle figtree(double size, double weight, double lineHeight, bool italic = false)
{
    return QHTextStyle{QHFontSpec{QHFontFamily::figtree, size, weight, italic, {}}, lineHeight, 0, false};
}

const QHTextStyle &bodyStyle()
{
    return QHTextStyle::prose;
}

QHBoxLayout *row(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QHBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

QVBoxLayout *column(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

// A rounded panel behind its children (the stale notice).
class Panel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 12);
        painter.fillPath(shape, QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
    }
};

// The bar along a quote: the speaker's colour, or the accent for a corrected quote. It stands at
// the leading edge of its parent and is as tall as the parent, however long the quote.
class QuoteBar final : public QWidget {
public:
    QuoteBar(QColor light, QColor dark, QWidget *parent)
        : QWidget(parent)
        , m_light(light)
        , m_dark(dark)
    {
        setObjectName(QStringLiteral("quote-bar"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
        setGeometry(0, 0, 4, parent->height());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(0, 0, 4, parentWidget()->height());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, 4, height()), isDark(QHDrawContext::of(this).appearance) ? m_dark : m_light);
    }

private:
    QColor m_light;
    QColor m_dark;
};

// A 14-point icon in a 16-point frame (a to-do note's box).
class NoteIcon final : public QWidget {
public:
    NoteIcon(QHIconName icon, QWidget *parent) : QWidget(parent), m_icon(icon) { setFixedSize(16, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(painter, QRectF(0, 7, 14, 14), m_icon, QHColor::foregroundTertiary.resolve(QHDrawContext::of(this).appearance),
                      {14, std::nullopt, false});
    }

private:
    QHIconName m_icon;
};

// The inputs a part or row was built from, on the widget; two builds that note the same show the same.
constexpr const char *signatureProperty = "qh-summary-inputs";

QString signatureOf(const QWidget *w)
{
    return w->property(signatureProperty).toString();
}

QString runsSignature(const std::vector<MeetingMentionRun> &runs)
{
    QString s;
    for (const auto &r : runs) {
        s += r.text + QChar(0x1e);
        if (r.target)
            s += QString::number(int(r.target->kind)) + r.target->speaker + r.target->contact.toString();
        s += QChar(0x1e) + (r.colorIndex ? QString::number(*r.colorIndex) : QString()) + QChar(r.isLinked ? u'l' : u'-')
             + QChar(r.isExplicit ? u'e' : u'-') + QChar(0x1d);
    }
    return s;
}

// The rows of a section: the column inside its fold.
QVBoxLayout *sectionRows(QWidget *section)
{
    auto *fold = section->findChild<QHCollapsible *>(QString(), Qt::FindDirectChildrenOnly);
    return fold && fold->content() ? qobject_cast<QVBoxLayout *>(fold->content()->layout()) : nullptr;
}

// Takes every item out of `layout`; the widgets stay where they are.
QList<QWidget *> takeWidgets(QLayout *layout)
{
    QList<QWidget *> widgets;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            widgets << w;
        delete item;
    }
    return widgets;
}

// Out of the tab at once, so that finding a row by its name finds the one shown; deleted once
// the events under way are done with it.
void discard(QWidget *w)
{
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

} // namespace

struct MeetingSummaryTab::Context {
    const MeetingNotesDocument &notes;
    MeetingSpeakerNames names;
    MeetingNotesHeadings headings;
    bool readOnly;
};

MeetingSummaryTab::MeetingSummaryTab(MeetingDocument &document, Services services, NotesState state, QWidget *parent)
    : QWidget(parent), m_document(&document), m_services(std::move(services)), m_state(state),
      m_editing{&document, &m_services.drafts, &m_services.store, &m_services.clock, &m_services.library}
{
    m_column = column(this, 8);
    for (auto signal : {&MeetingDocument::notesChanged, &MeetingDocument::editsChanged, &MeetingDocument::userNotesChanged,
                        &MeetingDocument::peopleChanged, &MeetingDocument::isReadOnlyChanged, &MeetingDocument::transcriptChanged})
        connect(&document, signal, this, &MeetingSummaryTab::rebuild, Qt::QueuedConnection);
    // A ticked action item, a renamed task or a named owner reaches the rows through the library.
    for (auto signal : {&MeetingsLibrary::indexedTasksChanged, &MeetingsLibrary::pendingTasksChanged})
        connect(&m_services.library, signal, this, &MeetingSummaryTab::libraryChanged);
    rebuild();
}

MeetingSummaryTab::~MeetingSummaryTab() = default;

void MeetingSummaryTab::setNotesState(NotesState state)
{
    if (state == m_state)
        return;
    m_state = state;
    rebuild();
}

std::optional<library::TaskItem> MeetingSummaryTab::task(qsizetype index) const
{
    if (!m_document)
        return std::nullopt;
    for (const auto &task : m_services.library.tasks(m_document->id()))
        if (task.origin.kind == library::TaskItem::Origin::Kind::Notes && task.origin.index == index)
            return task;
    return std::nullopt;
}

void MeetingSummaryTab::libraryChanged()
{
    if (m_rebuildQueued || !m_document)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_rebuildQueued = false;
        if (m_document && m_services.library.tasks(m_document->id()) != m_shownTasks)
            rebuild();
    }, Qt::QueuedConnection);
}

int MeetingSummaryTab::readingMinutes() const
{
    return m_document && m_document->notes() ? SummaryTabModel::readingMinutes(m_document->notes()->notes) : 1;
}

QWidget *MeetingSummaryTab::find(const QString &identifier) const
{
    return findChild<QWidget *>(identifier);
}

SummaryHeading *MeetingSummaryTab::heading(const QString &sectionID) const
{
    QWidget *section = find(sectionID);
    return section ? section->findChild<SummaryHeading *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void MeetingSummaryTab::toggleSection(const QString &id)
{
    if (m_folded.contains(id))
        m_folded.remove(id);
    else
        m_folded.insert(id);
    if (SummaryHeading *h = heading(id))
        h->setFolded(m_folded.contains(id));
    if (QWidget *section = find(id))
        if (auto *content = section->findChild<QHCollapsible *>(QString(), Qt::FindDirectChildrenOnly))
            content->setExpanded(!m_folded.contains(id));
}

void MeetingSummaryTab::copyNotes()
{
    m_services.copies.startCopyNotes();
}

void MeetingSummaryTab::copySection(const QString &sectionID)
{
    m_services.copies.startCopySection(sectionID);
}

bool MeetingSummaryTab::isEditing() const
{
    const auto texts = findChildren<MeetingSummaryText *>();
    return std::any_of(texts.begin(), texts.end(), [](const MeetingSummaryText *t) { return t->isEditing(); });
}

void MeetingSummaryTab::rebuild()
{
    // A save publishes new notes while the user may still be typing: the open editor stays, and
    // the tab catches up when the edit ends.
    if (isEditing()) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    // Every part and row is built afresh, then placed: one built from the same inputs as the one
    // shown is dropped and the shown one stays, so what the user holds in it (a press, the focus,
    // a menu, a selection) survives a change elsewhere.
    QList<QWidget *> fresh;
    m_signature.clear();
    auto add = [this, &fresh](QWidget *part) {
        stamp(part);
        fresh << part;
    };
    if (!m_document || !m_document->notes()) {
        place(fresh);
        return;
    }
    m_shownTasks = m_services.library.tasks(m_document->id());
    const MeetingNotesDocument &notes = *m_document->notes();
    const MeetingNotesPayload &p = notes.notes;
    const bool readOnly = m_document->isReadOnly() || m_state.writing;
    const Context c{notes, m_document->makeSpeakerNames(), MeetingNotesHeadings::forLanguage(p.language), readOnly};

    add(buildHeader());
    // "Update Summary" only where writing the notes again can start now.
    if (m_document->notesAreStale() && m_state.canRewrite)
        add(buildStaleNotice());
    add(buildLead(c));

    const auto listed = SummaryTabModel::listedActions(notes, [this, &notes](qsizetype i) {
        return m_document->edits().deletedActions.contains(notes.actionItemKey(i));
    });
    if (!listed.empty()) {
        QList<QWidget *> rows;
        for (qsizetype i : listed)
            rows << actionRow(c, p.actionItems[size_t(i)], i);
        add(buildSection(c, c.headings.nextSteps, std::nullopt, QStringLiteral("next-steps"), std::nullopt, rows));
    }
    auto items = [&](const std::vector<MeetingNotesPayload::Item> &list, MeetingSummaryField::Kind kind, const QString &prefix) {
        QList<QWidget *> rows;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].text.isEmpty())
                continue;
            const QString id = prefix + QString::number(i);
            auto *r = new SummaryRow(bulletRow(c, 1, MeetingSummaryField::indexed(kind, qint64(i)), list[i].text, list[i].sources, id));
            r->setObjectName(id);
            stamp(r);
            rows << r;
        }
        return rows;
    };
    if (const auto rows = items(p.decisions, MeetingSummaryField::Kind::Decision, QStringLiteral("decision-")); !rows.isEmpty())
        add(buildSection(c, c.headings.decisions, std::nullopt, QStringLiteral("decisions"), std::nullopt, rows));

    const MeetingCitedLineLookup line = [this](const QString &id) -> std::optional<MeetingCitedLine> {
        if (!m_document)
            return std::nullopt;
        const auto found = m_document->line(id);
        if (!found)
            return std::nullopt;
        return MeetingCitedLine{found->speaker, found->start, found->text};
    };
    for (size_t s = 0; s < p.sections.size(); ++s) {
        const auto &section = p.sections[s];
        if (!SummaryTabModel::showsTopic(section))
            continue;
        const QString id = QStringLiteral("section-%1").arg(s);
        QList<QWidget *> rows;
        for (size_t b = 0; b < section.bullets.size(); ++b) {
            const auto &bullet = section.bullets[b];
            const QString bulletID = QStringLiteral("section-%1-%2").arg(s).arg(b);
            if (!bullet.text.isEmpty()) {
                auto *r = new SummaryRow(bulletRow(c, 1, MeetingSummaryField::bullet(qint64(s), qint64(b)), bullet.text, bullet.sources, bulletID));
                r->setObjectName(bulletID);
                stamp(r);
                rows << r;
            }
            for (qsizetype d = 0; d < bullet.details.size(); ++d) {
                if (bullet.details[d].isEmpty())
                    continue;
                const QString detailID = bulletID + QStringLiteral("-detail-%1").arg(d);
                auto *r = new SummaryRow(bulletRow(c, 2, MeetingSummaryField::detail(qint64(s), qint64(b), qint64(d)), bullet.details[d], {},
                                                   detailID));
                r->setObjectName(detailID);
                stamp(r);
                rows << r;
            }
        }
        std::optional<std::pair<QString, QString>> citation;
        if (const auto label = SummaryTabModel::topicCitation(section, line))
            citation = std::pair{*label, *section.firstSource};
        add(buildSection(c, c.names.displayText(section.heading),
                                         MeetingSummaryField::indexed(MeetingSummaryField::Kind::TopicHeading, qint64(s)), id, citation, rows));
    }

    {
        QList<QWidget *> rows;
        for (size_t i = 0; i < p.keyFacts.size(); ++i) {
            const auto &fact = p.keyFacts[i];
            if (fact.label.isEmpty() && fact.value.isEmpty())
                continue;
            auto *content = new QWidget;
            QHBoxLayout *line = row(content, 12);
            if (!fact.label.isEmpty()) {
                QWidget *label = summaryText(c, MeetingSummaryField::indexed(MeetingSummaryField::Kind::FactLabel, qint64(i)),
                                             c.names.displayText(fact.label), bodyStyle(), QHColor::foregroundTertiary);
                label->setMinimumWidth(120);
                line->addWidget(label);
            }
            if (!fact.value.isEmpty())
                line->addWidget(summaryText(c, MeetingSummaryField::indexed(MeetingSummaryField::Kind::FactValue, qint64(i)),
                                            c.names.displayText(fact.value), figtree(15, 550, 28)));
            line->addWidget(pills(c, fact.sources, QStringLiteral("fact-%1").arg(i)));
            line->addStretch(1);
            auto *r = new SummaryRow(content);
            r->setObjectName(QStringLiteral("fact-%1").arg(i));
            stamp(r);
            rows << r;
        }
        if (!rows.isEmpty())
            add(buildSection(c, c.headings.keyFacts, std::nullopt, QStringLiteral("key-facts"), std::nullopt, rows));
    }
    {
        QList<QWidget *> rows;
        for (size_t i = 0; i < p.quotes.size(); ++i)
            if (!p.quotes[i].text.isEmpty())
                rows << quoteRow(c, p.quotes[i], qsizetype(i));
        if (!rows.isEmpty())
            add(buildSection(c, c.headings.quotes, std::nullopt, QStringLiteral("quotes"), std::nullopt, rows));
    }
    {
        QList<QWidget *> rows;
        for (size_t i = 0; i < p.participants.size(); ++i) {
            const auto &participant = p.participants[i];
            if (participant.summary.isEmpty())
                continue;
            auto *content = new QWidget;
            QHBoxLayout *line = row(content, 8);
            QWidget *speaker = speakerLabel(c, participant.speaker, figtree(15, 600, 28));
            speaker->setMinimumWidth(88);
            line->addWidget(speaker);
            line->addWidget(summaryText(c, MeetingSummaryField::indexed(MeetingSummaryField::Kind::Participant, qint64(i)),
                                        c.names.displayText(participant.summary), bodyStyle()));
            line->addWidget(pills(c, participant.sources, QStringLiteral("participant-%1").arg(i)));
            line->addStretch(1);
            auto *r = new SummaryRow(content);
            r->setObjectName(QStringLiteral("participant-%1").arg(i));
            stamp(r);
            rows << r;
        }
        if (!rows.isEmpty())
            add(buildSection(c, c.headings.participants, std::nullopt, QStringLiteral("participants"), std::nullopt, rows));
    }
    if (const auto rows = items(p.openQuestions, MeetingSummaryField::Kind::Question, QStringLiteral("question-")); !rows.isEmpty())
        add(buildSection(c, c.headings.openQuestions, std::nullopt, QStringLiteral("open-questions"), std::nullopt, rows));
    if (const auto rows = items(p.risks, MeetingSummaryField::Kind::Risk, QStringLiteral("risk-")); !rows.isEmpty())
        add(buildSection(c, c.headings.risks, std::nullopt, QStringLiteral("risks"), std::nullopt, rows));
    if (!notes.summaryPresentation.detached.empty()) {
        QList<QWidget *> rows;
        for (const auto &correction : notes.summaryPresentation.detached) {
            if (correction.text.isEmpty())
                continue;
            const QString id = correction.id.toString(QUuid::WithoutBraces).toUpper();
            auto *r = new SummaryRow(bulletRow(c, 1, MeetingSummaryField::forCorrection(correction.id), correction.text, correction.sources, id));
            r->setObjectName(id);
            stamp(r);
            rows << r;
        }
        add(buildSection(c, c.headings.corrections, std::nullopt, QStringLiteral("user-corrections"), std::nullopt, rows));
    }
    if (!m_document->userNotes().empty())
        add(buildSection(c, c.headings.yourNotes, std::nullopt, QStringLiteral("your-notes"), std::nullopt, yourNotesRows(c)));
    place(fresh);
}

void MeetingSummaryTab::note(std::initializer_list<QString> parts)
{
    for (const QString &part : parts) {
        m_signature += part;
        m_signature += QChar(0x1f);
    }
}

void MeetingSummaryTab::stamp(QWidget *built)
{
    built->setProperty(signatureProperty, std::exchange(m_signature, QString()));
}

void MeetingSummaryTab::merge(QVBoxLayout *layout, const QList<QWidget *> &fresh, bool rows)
{
    QHash<QString, QWidget *> shown;
    for (QWidget *w : takeWidgets(layout)) {
        if (shown.contains(w->objectName()))
            discard(w);
        else
            shown.insert(w->objectName(), w);
    }
    QList<QWidget *> placed;
    for (QWidget *f : fresh) {
        QWidget *old = shown.take(f->objectName());
        if (old && signatureOf(old) == signatureOf(f)) {
            if (!rows)
                if (QVBoxLayout *oldRows = sectionRows(old))
                    if (QVBoxLayout *freshRows = sectionRows(f))
                        merge(oldRows, takeWidgets(freshRows), true);
            placed << old;
            delete f;
        } else if (old && rows && updateActionRow(old, f)) {
            placed << old;
            delete f;
        } else {
            if (old)
                discard(old);
            placed << f;
        }
    }
    for (QWidget *w : std::as_const(shown))
        discard(w);
    // Shown one by one, each new widget would have Qt lay out its whole column again, and a
    // rebuild would cost the square of its rows: they are shown with the column's layout off,
    // and it lays out once. Hiding the tab instead would take the focus the kept rows hold.
    QWidget *owner = layout->parentWidget();
    QLayout *top = owner && owner->layout() ? owner->layout() : layout;
    const bool enabled = top->isEnabled();
    top->setEnabled(false);
    for (QWidget *w : placed)
        layout->addWidget(w);
    if (!rows)
        layout->addStretch(1);
    if (owner && owner->isVisible()) {
        for (QWidget *w : placed) {
            if (!w->isVisible() && !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden)))
                w->show();
        }
    }
    top->setEnabled(enabled);
    top->activate();
}

bool MeetingSummaryTab::updateActionRow(QWidget *shown, QWidget *fresh)
{
    auto *to = qobject_cast<SummaryRow *>(shown);
    auto *from = qobject_cast<SummaryRow *>(fresh);
    if (!to || !from || !to->objectName().startsWith(QStringLiteral("action-")))
        return false;
    auto *toLine = qobject_cast<QHBoxLayout *>(to->content()->layout());
    auto *fromLine = qobject_cast<QHBoxLayout *>(from->content()->layout());
    auto *toBox = to->findChild<QHCheckbox *>();
    auto *fromBox = from->findChild<QHCheckbox *>();
    if (!toLine || !fromLine || toLine->count() < 2 || fromLine->count() < 2 || !toBox || !fromBox)
        return false;
    QWidget *oldText = toLine->itemAt(1)->widget();
    QWidget *newText = fromLine->itemAt(1)->widget();
    if (!oldText || !newText)
        return false;
    toBox->setText(fromBox->text());
    toBox->setChecked(fromBox->isChecked());
    // The title, owner and due day are drawn afresh beside the box that keeps the focus.
    fromLine->removeWidget(newText);
    delete toLine->replaceWidget(oldText, newText);
    discard(oldText);
    to->setProperty(signatureProperty, signatureOf(from));
    return true;
}

QWidget *MeetingSummaryTab::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("summary-header"));
    QHBoxLayout *line = row(header, 8, {12, 0, 12, 0});
    line->setAlignment(Qt::AlignVCenter);
    const QHTextStyle &caption = QHTextStyle::caption;
    line->addWidget(new SummaryLabel(tabText("%1 min read").arg(readingMinutes()), caption, QHColor::foregroundTertiary, 1));
    note({QString::number(readingMinutes())});
    const auto &p = m_document->notes()->notes;
    if (const auto type = meetingTypeLabel(p.meetingType, p.language)) {
        note({*type});
        line->addWidget(new SummaryLabel(QStringLiteral("•"), caption, QHColor::foregroundTertiary, 1));
        line->addWidget(new SummaryLabel(*type, caption, QHColor::foregroundTertiary, 1));
    }
    line->addStretch(1);
    auto *copy = new QHIconButton(QHIconName::copy, tabText("Copy Notes"),
                                  {QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm, false, std::nullopt});
    copy->setObjectName(QStringLiteral("copy-notes"));
    TooltipModifier::attach(copy, {tabText("Copy Notes"), std::nullopt}, TooltipDelay::immediate);
    copy->setAccessibleName(tabText("Copy Notes"));
    connect(copy, &QAbstractButton::clicked, this, &MeetingSummaryTab::copyNotes);
    line->addWidget(copy);
    return header;
}

QWidget *MeetingSummaryTab::buildStaleNotice()
{
    auto *notice = new Panel;
    notice->setObjectName(QStringLiteral("stale-notice"));
    QHBoxLayout *line = row(notice, 12, {12, 12, 12, 12});
    line->setAlignment(Qt::AlignVCenter);
    line->addWidget(new SummaryLabel(tabText("You changed the transcript after these notes were written."),
                                     QHTextStyle{QHTextStyle::body.spec, 20, 0, false}, QHColor::neutral600),
                    1);
    line->addSpacing(8);
    auto *update = new QHButton(tabText("Update Summary"),
                                {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs, QHButtonStyle::Shape::rounded, false, false});
    update->setLeadingIcon(QHIconName::rotateCw);
    connect(update, &QAbstractButton::clicked, this, &MeetingSummaryTab::rewriteRequested);
    line->addWidget(update);
    return notice;
}

QWidget *MeetingSummaryTab::buildLead(const Context &c)
{
    auto *lead = new QWidget;
    lead->setObjectName(QStringLiteral("lead"));
    QVBoxLayout *stack = column(lead, 8, {12, 0, 12, 8});
    const auto &p = c.notes.notes;
    if (p.gist && !p.gist->isEmpty())
        stack->addWidget(summaryText(c, MeetingSummaryField::gist(), c.names.displayText(*p.gist), figtree(15, 600, 28)));
    if (!p.overview.isEmpty())
        stack->addWidget(summaryText(c, MeetingSummaryField::overview(), c.names.displayText(p.overview), QHTextStyle::prose));
    return lead;
}

QWidget *MeetingSummaryTab::buildSection(const Context &c, const QString &title, std::optional<MeetingSummaryField> headingField,
                                         const QString &id, std::optional<std::pair<QString, QString>> citation,
                                         const QList<QWidget *> &rows)
{
    auto *section = new QWidget;
    section->setObjectName(id);
    QVBoxLayout *stack = column(section, 0);
    stack->setAlignment(Qt::AlignTop);
    // The fold is kept by the shown heading itself (toggleSection), so it is no input here.
    note({title, c.readOnly ? QStringLiteral("r") : QString(), headingField ? MeetingSummaryWiring::fieldKey(*headingField) : QString()});
    auto *heading = new SummaryHeading(title, section);
    heading->setFolded(m_folded.contains(id));
    heading->foldButton()->turnAnimator()->setValue(m_folded.contains(id) ? 0 : 1);
    const QHTextStyle headingStyle = figtree(15, 700, 28);
    if (headingField && !title.isEmpty() && !c.readOnly) {
        heading->setEditableTitle(summaryText(c, *headingField, title, headingStyle));
    } else if (headingField && c.readOnly) {
        const auto runs = m_document->runs(MeetingSummaryWiring::fieldKey(*headingField));
        note({runsSignature(runs)});
        if (std::any_of(runs.begin(), runs.end(), [](const MeetingMentionRun &r) { return r.target.has_value(); }))
            heading->setStaticTitle(new MeetingMentionText(runs, headingStyle, MeetingMentionContext{{}, {}, nullptr, &m_services.pasteboard},
                                                           {}, {}, tabText("Edit summary text")));
    }
    if (citation) {
        note({citation->first, citation->second});
        auto *pill = new CitationPillButton(citation->first);
        TooltipModifier::attach(pill, {tabText("Play from when this was discussed"), std::nullopt});
        pill->setAccessibleName(tabText("Discussed %1, show in the transcript").arg(citation->first));
        const QString lineID = citation->second;
        connect(pill, &QAbstractButton::clicked, this, [this, lineID, id] { Q_EMIT cited(lineID, id); });
        heading->setAccessory(pill);
    }
    connect(heading, &SummaryHeading::toggleRequested, this, [this, id] { toggleSection(id); });
    connect(heading, &SummaryHeading::copyRequested, this, [this, id] { copySection(id); });
    stack->addWidget(heading);
    auto *content = new QWidget;
    QVBoxLayout *list = column(content, 0, {24, 0, 0, 0});
    for (QWidget *r : rows)
        list->addWidget(r);
    stack->addWidget(new QHCollapsible(content, !m_folded.contains(id), QHCollapsible::Style::accordion, section));
    return section;
}

QWidget *MeetingSummaryTab::summaryText(const Context &c, const MeetingSummaryField &field, const QString &display,
                                        const QHTextStyle &style, const QHColorValue &color, bool struck)
{
    auto *element = new QWidget;
    QHBoxLayout *line = row(element, 6);
    MeetingSummaryText::Inputs in;
    in.field = field;
    in.display = display;
    in.style = style;
    in.start = [this](const MeetingSummaryField &f) { return m_editing.begin(f); };
    in.readOnly = c.readOnly;
    in.meeting = m_document;
    in.color = &color;
    in.struck = struck;
    in.refreshLibrary = MeetingsLibrary::editRefresh(m_services.library);
    const bool quote = field.kind == MeetingSummaryField::Kind::Quote;
    const bool corrected = MeetingSummaryRows::isCorrected(c.notes, field);
    if (m_document && (!quote || corrected)) {
        auto runs = m_document->runs(MeetingSummaryWiring::fieldKey(field));
        if (std::any_of(runs.begin(), runs.end(), [](const MeetingMentionRun &r) { return r.target.has_value(); })) {
            note({runsSignature(runs)});
            in.runs = std::move(runs);
        }
    }
    note({MeetingSummaryWiring::fieldKey(field), display, QString::number(quintptr(&color)), QString::number(style.lineHeight.value_or(0)),
          QString::number(style.spec.weight) + (style.spec.italic ? QStringLiteral("i") : QString()), QString::number(int(struck) | int(c.readOnly) << 1 | int(corrected) << 2)});
    auto *text = new MeetingSummaryText(std::move(in), m_services.pasteboard);
    text->setObjectName(MeetingSummaryWiring::fieldKey(field));
    connect(text, &MeetingSummaryText::editingChanged, this, [this](bool editing) {
        if (!editing && m_rebuildPending)
            QMetaObject::invokeMethod(this, &MeetingSummaryTab::rebuild, Qt::QueuedConnection);
    });
    line->addWidget(text, 1);
    if (corrected && !quote && field.kind != MeetingSummaryField::Kind::Correction)
        line->addWidget(new SummaryLabel(tabText("Edited"), QHTextStyle::caption, QHColor::foregroundTertiary, 1));
    return element;
}

QWidget *MeetingSummaryTab::pills(const Context &c, const QStringList &sources, const QString &anchor)
{
    const MeetingCitedLineLookup line = [doc = m_document](const QString &id) -> std::optional<MeetingCitedLine> {
        if (!doc)
            return std::nullopt;
        const auto found = doc->line(id);
        return found ? std::optional(MeetingCitedLine{found->speaker, found->start, found->text}) : std::nullopt;
    };
    note({anchor});
    for (const QString &source : sources)
        if (const auto cited = line(source))
            note({source, c.names.name(cited->speaker), QString::number(cited->start), cited->text});
        else
            note({source});
    auto *p = new MeetingCitationPills(sources, line, c.names);
    connect(p, &MeetingCitationPills::cited, this, [this, anchor](const QString &source) { Q_EMIT cited(source, anchor); });
    return p;
}

QWidget *MeetingSummaryTab::bulletRow(const Context &c, int depth, const MeetingSummaryField &field, const QString &raw,
                                      const QStringList &sources, const QString &anchor)
{
    const QString display = MeetingSummaryRows::isVerbatim(c.notes, field) ? raw : c.names.displayText(raw);
    note({QString::number(depth)});
    auto *bullet = new QWidget;
    QHBoxLayout *line = row(bullet, 6, {depth >= 2 ? 24 : 0, 0, 0, 0});
    line->addWidget(new SummaryBulletMarker(depth));
    // The pills follow the text, 8 after it; long text wraps before them.
    auto *cited = new QHBoxLayout;
    cited->setSpacing(8);
    cited->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cited->addWidget(summaryText(c, field, display, bodyStyle(), depth == 1 ? QHColor::foreground : QHColor::neutral600));
    if (!sources.isEmpty())
        cited->addWidget(pills(c, sources, anchor));
    line->addLayout(cited);
    line->addStretch(1);
    return bullet;
}

QWidget *MeetingSummaryTab::speakerLabel(const Context &c, const QString &speaker, const QHTextStyle &style)
{
    MeetingMentionRun run{c.names.name(speaker), MeetingMentionTarget::forSpeaker(speaker), std::max(0, m_document->colorIndex(speaker)),
                          c.names.contactID(speaker).has_value(), false};
    note({runsSignature({run}), QString::number(style.lineHeight.value_or(0)), c.readOnly ? QStringLiteral("r") : QString()});
    MeetingMentionContext context;
    context.clipboard = &m_services.pasteboard;
    MeetingMentionText::Choose choose;
    if (!c.readOnly) {
        context.document = m_document;
        context.refreshLibrary = MeetingsLibrary::editRefresh(m_services.library);
        QPointer<MeetingDocument> doc = m_document;
        choose = [doc, speaker](qsizetype, MeetingPerson person) -> QCoro::Task<bool> {
            if (!doc)
                co_return false;
            co_return co_await doc->linkSpeaker(speaker, std::move(person));
        };
    }
    return new MeetingMentionText({run}, style, context, choose, {}, tabText("Edit summary text"));
}

QWidget *MeetingSummaryTab::actionRow(const Context &c, const MeetingNotesPayload::ActionItem &item, qsizetype index)
{
    const auto task = this->task(index);
    const bool done = task ? task->isDone : c.notes.isActionItemDone(index, m_document->edits().completedActions);
    const MeetingSummaryField field = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, index);
    const QString title = task ? task->text : MeetingSummaryRows::isVerbatim(c.notes, field) ? item.text : c.names.displayText(item.text);
    std::optional<QString> owner;
    if (task)
        owner = task->owner;
    else if (item.owner)
        owner = c.names.name(*item.owner);
    const ActionItemDueLabel::Now now = m_services.now ? m_services.now()
                                                       : ActionItemDueLabel::Now{QDateTime::currentDateTime(), QTimeZone::systemTimeZone(), QLocale()};
    const QDateTime started = m_document->record() ? m_document->record()->startedAt : QDateTime();
    const auto due = ActionItemDueLabel::compute(item, task ? &*task : nullptr, done, started, now);

    auto *content = new tasks::TaskLine;
    QHBoxLayout *line = row(content, 12, {0, 6, 0, 6});
    auto *box = new QHCheckbox(QHCheckbox::Size::Small, title, content);
    box->setChecked(done);
    // The box stays while its item lives and is told its state in place, so it asks from what it shows.
    connect(box, &QHCheckbox::toggleRequested, this, [this, index, box] { Q_EMIT actionToggleRequested(index, !box->isChecked()); });
    note({title, done ? QStringLiteral("done") : QString(), owner.value_or(QString()), due ? due->text + QString::number(int(due->state)) + due->said.value_or(QString()) : QString()});
    // 16 points in the row, the box 3 below the title's first baseline; its 28-point target
    // reaches over the row's inset and the text.
    line->addWidget(tasks::taskCheckboxSlot(box, bodyStyle(), content), 0, Qt::AlignTop);
    auto *text = new QWidget;
    QVBoxLayout *stack = column(text, 2);
    auto *first = new QWidget;
    QHBoxLayout *titleLine = row(first, 8);
    // Done or not, the title stays editable in place; done, it is struck through.
    titleLine->addWidget(
        summaryText(c, field, title, bodyStyle(), done ? QHColor::taskDoneText : QHColor::foreground, done));
    titleLine->addWidget(pills(c, item.sources, QStringLiteral("action-%1").arg(index)));
    titleLine->addStretch(1);
    stack->addWidget(first);
    if (owner || due) {
        auto *meta = new QWidget;
        QHBoxLayout *metaLine = row(meta, 8);
        if (owner)
            metaLine->addWidget(new SummaryLabel(*owner, QHTextStyle::captionMedium, QHColor::neutral600, 1));
        if (due)
            metaLine->addWidget(new ActionItemDueLabelView(*due));
        metaLine->addStretch(1);
        stack->addWidget(meta);
    }
    line->addWidget(text, 1);
    auto *r = new SummaryRow(content);
    r->setObjectName(QStringLiteral("action-%1").arg(index));
    stamp(r);
    return r;
}

QWidget *MeetingSummaryTab::quoteRow(const Context &c, const MeetingNotesPayload::Quote &quote, qsizetype index)
{
    const MeetingSummaryField field = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Quote, index);
    const bool corrected = MeetingSummaryRows::isCorrected(c.notes, field);
    auto *content = new QWidget;
    QHBoxLayout *line = row(content, 8);
    auto *body = new QWidget;
    QVBoxLayout *stack = column(body, 4, {16, 0, 0, 0});
    if (corrected)
        stack->addWidget(summaryText(c, field, quote.text, bodyStyle(), QHColor::neutral600));
    else
        stack->addWidget(summaryText(c, field, MeetingMarkdownExporter::quoted(quote.text, c.notes.notes.language), figtree(15, 400, 28, true),
                                     QHColor::neutral600));
    if (corrected)
        stack->addWidget(new SummaryLabel(c.headings.correction, QHTextStyle::caption, QHColor::foregroundTertiary, 1));
    else
        stack->addWidget(speakerLabel(c, quote.speaker, QHTextStyle::caption));
    const QHDynamicColor bar = corrected ? QHDynamicColor(QHColor::dawn700) : speakerColor(m_document->colorIndex(quote.speaker));
    new QuoteBar(bar.resolve(QHAppearance::light), bar.resolve(QHAppearance::dark), body);
    note({bar.resolve(QHAppearance::light).name(), bar.resolve(QHAppearance::dark).name(), corrected ? c.headings.correction : QString()});
    line->addWidget(body);
    line->addWidget(pills(c, {quote.source}, QStringLiteral("quote-%1").arg(index)));
    line->addStretch(1);
    auto *r = new SummaryRow(content);
    r->setObjectName(QStringLiteral("quote-%1").arg(index));
    stamp(r);
    return r;
}

QList<QWidget *> MeetingSummaryTab::yourNotesRows(const Context &c)
{
    QList<QWidget *> rows;
    for (const auto &entry : SummaryTabModel::yourNotes(m_document->userNotes(), c.notes.notes)) {
        const MeetingUserNote &u = entry.note;
        const QString id = QStringLiteral("your-note-") + u.id.toString(QUuid::WithoutBraces).toUpper();
        const QHTextStyle style = u.kind == MeetingUserNote::Kind::Heading ? figtree(15, 600, 28) : bodyStyle();
        const auto runs = MeetingMentions::runs(u.text, u.mentions, [&c](const MeetingMentionSpan &span) {
            return c.names.mentionRun(span.target, span.label, span.isExplicit);
        });
        const bool interactive = !c.readOnly && !u.mentions.empty();
        note({u.text, QString::number(int(u.kind)), QString::number(u.at), QString::number(u.done ? int(*u.done) : -1),
              QString::number(int(interactive)), runsSignature(runs)});
        MeetingMentionContext context;
        context.clipboard = &m_services.pasteboard;
        MeetingMentionText::Choose choose;
        MeetingMentionText::Edit edit;
        if (interactive) {
            context.document = m_document;
            context.refreshLibrary = MeetingsLibrary::editRefresh(m_services.library);
            QPointer<MeetingDocument> doc = m_document;
            choose = [doc, u](qsizetype run, MeetingPerson person) -> QCoro::Task<bool> {
                if (!doc)
                    co_return false;
                co_return co_await doc->linkNoteMention(u, run, std::move(person));
            };
            edit = [this](std::optional<QPointF>) { Q_EMIT openMyNotesRequested(); };
        }
        auto *content = new QWidget;
        QHBoxLayout *line = row(content, 6);
        const bool isDone = u.done.value_or(false);
        if (u.kind == MeetingUserNote::Kind::Text || u.kind == MeetingUserNote::Kind::Bullet)
            line->addWidget(new SummaryBulletMarker(1));
        if (u.kind == MeetingUserNote::Kind::Todo) {
            auto *icon = new NoteIcon(isDone ? QHIconName::squareCheckBig : QHIconName::square, content);
            icon->setAccessibleName(isDone ? tabText("Done") : tabText("Not done"));
            line->addWidget(icon);
        }
        // A ticked to-do is the same text, its mentions showing people's current names and still
        // usable, only struck through in the done colour.
        auto *text = new MeetingMentionText(runs, style, context, choose, edit, tabText("Edit in My Notes"));
        if (u.kind == MeetingUserNote::Kind::Todo && isDone) {
            text->setTextColor(QHColor::taskDoneText);
            text->setStruck(true);
        }
        line->addWidget(text, 1);
        QWidget *rowContent = content;
        if (!interactive) {
            // The whole note opens My Notes.
            auto *button = new QHButton(QString(), {QHButtonStyle::Variant::ghost, QHButtonStyle::Size::md, QHButtonStyle::Shape::rounded, false, true});
            button->setAccessibleDescription(tabText("Edit in My Notes"));
            button->setAccessibleName(u.text);
            auto *layout = new QVBoxLayout(button);
            layout->setContentsMargins(0, 0, 0, 0);
            content->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(content);
            button->setMinimumHeight(28);
            connect(button, &QAbstractButton::clicked, this, &MeetingSummaryTab::openMyNotesRequested);
            rowContent = button;
        }
        auto *noteRow = new SummaryRow(rowContent);
        noteRow->setObjectName(id);
        stamp(noteRow);
        rows << noteRow;
        if (entry.addition) {
            auto *additionContent = new QWidget;
            QHBoxLayout *additionLine = row(additionContent, 8);
            additionLine->addWidget(summaryText(c, MeetingSummaryField::addition(entry.addition->lineID),
                                                c.names.displayText(entry.addition->addition), bodyStyle(), AIAdditionStyle::textColor()));
            additionLine->addWidget(pills(c, entry.addition->sources, id + QStringLiteral("-addition")));
            additionLine->addStretch(1);
            auto *styled = new AIAdditionStyle(additionContent);
            auto *padded = new QWidget;
            auto *pad = new QVBoxLayout(padded);
            pad->setContentsMargins(16, 0, 0, 0);
            pad->addWidget(styled);
            auto *additionRow = new SummaryRow(padded);
            additionRow->setObjectName(id + QStringLiteral("-addition"));
            stamp(additionRow);
            rows << additionRow;
        }
    }
    return rows;
}

} // namespace qh

#include "moc_MeetingSummaryTab.cpp"
