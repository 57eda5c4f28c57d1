#include "ui/meetings/summary/MeetingSummaryTab.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/summary/MeetingSummaryRows.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHNewLayout.h"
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

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <charconv>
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
    auto *layout = qhNewLayout<QHBoxLayout>(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

QVBoxLayout *column(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = qhNewLayout<QVBoxLayout>(owner);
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

// The line of a note: its mark and its text, as tall as the text's lines at the width it has.
// The tab's columns align their rows to the top, which gives a row no more than its size hint
// and, for a row of a height for its width, the height of one unwrapped line: so, like the
// summary texts, the line has no height for width and hints the height of its width instead.
class NoteLine final : public QWidget {
public:
    NoteLine()
    {
        m_layout = qhNewLayout<QHBoxLayout>(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(6);
    }
    QHBoxLayout *line() const { return m_layout; }
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override
    {
        QSize hint = m_layout->sizeHint();
        if (width() > 0)
            hint.setHeight(m_layout->totalHeightForWidth(width()));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Another width, another height: the columns ask again once the layout that gave this
        // width is done (asked during it, they would keep the height they are laying out).
        if (event->size().width() != event->oldSize().width())
            QMetaObject::invokeMethod(this, &QWidget::updateGeometry, Qt::QueuedConnection);
    }

private:
    QHBoxLayout *m_layout;
};

// A note that opens My Notes when clicked: a button with no look of its own (the row's hover is
// the look), as tall as the note it holds. The kit's text buttons are of fixed heights, which cut
// a note of several lines to its first.
class NoteButton final : public QAbstractButton {
public:
    explicit NoteButton(QWidget *content)
    {
        auto *layout = qhNewLayout<QVBoxLayout>(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QHPointerModifier::attach(this);
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus() || !m_keyboardFocus)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QHColor::ring.resolve(QHDrawContext::of(this).appearance), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

private:
    bool m_keyboardFocus = false;
};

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

// The box layout in `layout` (or `layout` itself) that holds `w`.
QBoxLayout *holding(QLayout *layout, QWidget *w)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w)
            return qobject_cast<QBoxLayout *>(layout);
        if (QBoxLayout *inner = holding(item->layout(), w))
            return inner;
    }
    return nullptr;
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

// Where each plan's shown counterpart is in a layout's record: at the plan's own place when it
// has the plan's name, else the first of that name not taken yet.
template <typename Shown>
class ShownFinder {
public:
    explicit ShownFinder(const std::vector<Shown> &record) : m_record(record), m_taken(record.size(), false) {}
    // The one shown for the plan at `i` named `name`, taken; none if none is left.
    const Shown *take(qsizetype i, const QString &name)
    {
        qsizetype found = -1;
        if (i < qsizetype(m_record.size()) && !m_taken[size_t(i)] && m_record[size_t(i)].name == name) {
            found = i;
        } else {
            if (!m_indexed) {
                // The first of a name is the one kept, as the layout reads.
                for (qsizetype j = qsizetype(m_record.size()) - 1; j >= 0; --j)
                    m_at.insert(m_record[size_t(j)].name, j);
                m_indexed = true;
            }
            const qsizetype j = m_at.value(name, -1);
            found = j >= 0 && !m_taken[size_t(j)] ? j : -1;
        }
        if (found < 0)
            return nullptr;
        m_taken[size_t(found)] = true;
        return &m_record[size_t(found)];
    }
    bool taken(size_t j) const { return m_taken[j]; }

private:
    const std::vector<Shown> &m_record;
    std::vector<bool> m_taken;
    QHash<QString, qsizetype> m_at;
    bool m_indexed = false;
};

} // namespace

struct MeetingSummaryTab::Context {
    const MeetingNotesDocument &notes;
    MeetingSpeakerNames names;
    MeetingNotesHeadings headings;
    bool readOnly;
    // What the due labels count from.
    ActionItemDueLabel::Now now;
    // Each speaker's name, worked out once a rebuild: every pill of every row asks for it.
    mutable QHash<QString, QString> speakerNames;
    const QString &speakerName(const QString &speaker) const
    {
        auto at = speakerNames.constFind(speaker);
        if (at == speakerNames.cend())
            at = speakerNames.insert(speaker, names.name(speaker));
        return *at;
    }
};

template <typename Build>
MeetingSummaryTab::Plan MeetingSummaryTab::plan(const QString &name, Build &&make, std::vector<Plan> rows)
{
    return planned(name, m_making ? Make(std::forward<Build>(make)) : Make(), std::move(rows));
}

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
    if (!m_document || !m_document->notes())
        return std::nullopt;
    // By key, not by position: until the library has read notes written again, its tasks are
    // those of the earlier notes, whose items need not be these.
    const QString key = m_document->notes()->actionItemKey(index);
    for (const auto &task : m_services.library.tasks(m_document->id()))
        if (task.key == key)
            return task;
    return std::nullopt;
}

bool MeetingSummaryTab::isDeleted(qsizetype index) const
{
    if (!m_document || !m_document->notes())
        return false;
    library::TaskItem probe;
    probe.meetingID = m_document->id();
    probe.key = m_document->notes()->actionItemKey(index);
    // A deletion made in a task list reaches the library, not this document's edits. The
    // identity is made only when something is pending: it is asked for every action item.
    const auto &pendingTasks = m_services.library.pendingTasks();
    if (!pendingTasks.isEmpty()) {
        const auto pending = pendingTasks.constFind(probe.identity());
        if (pending != pendingTasks.cend() && pending->isDeleted)
            return *pending->isDeleted;
    }
    const auto digest = m_services.library.digests().constFind(probe.meetingID);
    if (digest != m_services.library.digests().cend())
        return digest->deletedKeys.contains(probe.key);
    return m_document->edits().deletedActions.contains(probe.key);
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
    return std::any_of(m_editors.begin(), m_editors.end(), [](const QPointer<MeetingSummaryText> &t) { return t && t->isEditing(); });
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
    // Every part and row is planned from its inputs, then placed: one planned from the same
    // inputs as the one shown is not built again and the shown one stays, so what the user holds
    // in it (a press, the focus, a menu, a selection) survives a change elsewhere, and notes that
    // grow part by part build only the parts that came.
    std::vector<Plan> parts;
    m_signature.clear();
    if (!m_document || !m_document->notes()) {
        place(parts);
        return;
    }
    // Where each task is, worked out again only when the tasks changed.
    if (auto tasks = m_services.library.tasks(m_document->id()); tasks != m_shownTasks) {
        m_shownTasks = std::move(tasks);
        m_shownTaskOf.clear();
        m_shownTaskOf.reserve(qsizetype(m_shownTasks.size()));
        for (qsizetype t = 0; t < qsizetype(m_shownTasks.size()); ++t) {
            const QString &key = m_shownTasks[size_t(t)].key;
            if (!m_shownTaskOf.contains(key))
                m_shownTaskOf.insert(key, t);
        }
    }
    const MeetingNotesDocument &notes = *m_document->notes();
    const MeetingNotesPayload &p = notes.notes;
    const bool readOnly = m_document->isReadOnly() || m_state.writing;
    const Context c{notes, m_document->makeSpeakerNames(), MeetingNotesHeadings::forLanguage(p.language), readOnly,
                    (m_services.now ? m_services.now()
                                    : ActionItemDueLabel::Now{QDateTime::currentDateTime(), QTimeZone::systemTimeZone(), QLocale()})
                        .withToday(),
                    {}};
    // Planned first without builders, then again with the builders of only what is to be built:
    // a row kept (the notes published again, a part arriving beside it) makes none, where each
    // was a few allocations that a long summary paid the more dearly the more rows it had.
    const auto planAs = [&](Making mode) {
        m_mode = mode;
        m_making = mode != Making::none;
        m_skipped = m_incomplete = false;
        parts = planParts(c);
    };
    planAs(Making::none);
    m_toBuild.clear();
    noteToBuild(m_column, parts);
    if (!m_toBuild.isEmpty()) {
        planAs(Making::some);
        if (m_incomplete)
            planAs(Making::all);
    }
    m_mode = Making::all;
    m_making = true;
    place(parts);
    // The keys of fields that went are not kept for long.
    if (m_keys.size() > 2 * std::exchange(m_keysAsked, 0) + 64)
        m_keys.clear();
}

void MeetingSummaryTab::noteToBuild(const QLayout *layout, const std::vector<Plan> &plans)
{
    // As `merge` finds them: what it would not keep, it builds.
    static const std::vector<Shown> none;
    const auto shown = m_shown.constFind(layout);
    ShownFinder<Shown> finder(shown == m_shown.cend() ? none : *shown);
    for (qsizetype i = 0; i < qsizetype(plans.size()); ++i) {
        const Plan &plan = plans[size_t(i)];
        const Shown *old = finder.take(i, plan.name);
        if (old && old->inputs == plan.inputs) {
            if (old->rows)
                noteToBuild(old->rows, plan.rows);
        } else {
            noteAllToBuild(plan);
        }
    }
}

void MeetingSummaryTab::noteAllToBuild(const Plan &plan)
{
    m_toBuild.insert(plan.name);
    for (const Plan &row : plan.rows)
        noteAllToBuild(row);
}

void MeetingSummaryTab::begin(const QString &name)
{
    m_making = m_mode == Making::all || (m_mode == Making::some && m_toBuild.contains(name));
}

MeetingSummaryTab::Make MeetingSummaryTab::skipped()
{
    m_skipped = true;
    return {};
}

std::vector<MeetingSummaryTab::Plan> MeetingSummaryTab::planParts(const Context &c)
{
    const MeetingNotesDocument &notes = c.notes;
    const MeetingNotesPayload &p = notes.notes;
    std::vector<Plan> parts;
    parts.push_back(planHeader());
    // Stale notes offer to be written again only where that can start: with AI notes off the
    // offer could do nothing, and while a notes job runs the page shows that job instead.
    if (m_document->notesAreStale() && m_state.canRewrite)
        parts.push_back(planStaleNotice());
    parts.push_back(planLead(c));

    const auto listed = SummaryTabModel::listedActions(notes, [this](qsizetype i) { return isDeleted(i); });
    if (!listed.empty()) {
        std::vector<Plan> rows;
        rows.reserve(listed.size());
        for (qsizetype i : listed)
            rows.push_back(actionRow(c, p.actionItems[size_t(i)], i));
        parts.push_back(planSection(c, c.headings.nextSteps, std::nullopt, QStringLiteral("next-steps"), std::nullopt, std::move(rows)));
    }
    // A bullet's row: its text, its depth and its citations.
    auto bullet = [&](const QString &id, int depth, const MeetingSummaryField &field, const QString &raw, const QStringList &sources) {
        begin(id);
        return plan(id, [content = bulletRow(c, depth, field, raw, sources, id)] { return new SummaryRow(content()); });
    };
    auto items = [&](const std::vector<MeetingNotesPayload::Item> &list, MeetingSummaryField::Kind kind, const QString &prefix) {
        std::vector<Plan> rows;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].text.isEmpty())
                rows.push_back(bullet(prefix + QString::number(i), 1, MeetingSummaryField::indexed(kind, qint64(i)), list[i].text, list[i].sources));
        }
        return rows;
    };
    if (auto rows = items(p.decisions, MeetingSummaryField::Kind::Decision, QStringLiteral("decision-")); !rows.empty())
        parts.push_back(planSection(c, c.headings.decisions, std::nullopt, QStringLiteral("decisions"), std::nullopt, std::move(rows)));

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
        std::vector<Plan> rows;
        for (size_t b = 0; b < section.bullets.size(); ++b) {
            const auto &point = section.bullets[b];
            const QString bulletID = QStringLiteral("section-%1-%2").arg(s).arg(b);
            if (!point.text.isEmpty())
                rows.push_back(bullet(bulletID, 1, MeetingSummaryField::bullet(qint64(s), qint64(b)), point.text, point.sources));
            for (qsizetype d = 0; d < point.details.size(); ++d) {
                if (!point.details[d].isEmpty())
                    rows.push_back(bullet(bulletID + QStringLiteral("-detail-%1").arg(d), 2,
                                          MeetingSummaryField::detail(qint64(s), qint64(b), qint64(d)), point.details[d], {}));
            }
        }
        std::optional<std::pair<QString, QString>> citation;
        if (const auto label = SummaryTabModel::topicCitation(section, line))
            citation = std::pair{*label, *section.firstSource};
        parts.push_back(planSection(c, c.names.displayText(section.heading),
                                    MeetingSummaryField::indexed(MeetingSummaryField::Kind::TopicHeading, qint64(s)), id, citation,
                                    std::move(rows)));
    }

    {
        std::vector<Plan> rows;
        for (size_t i = 0; i < p.keyFacts.size(); ++i) {
            const auto &fact = p.keyFacts[i];
            if (fact.label.isEmpty() && fact.value.isEmpty())
                continue;
            const QString name = QStringLiteral("fact-%1").arg(i);
            begin(name);
            Make label, value;
            if (!fact.label.isEmpty())
                label = summaryText(c, MeetingSummaryField::indexed(MeetingSummaryField::Kind::FactLabel, qint64(i)),
                                    c.names.displayText(fact.label), bodyStyle(), QHColor::foregroundTertiary);
            if (!fact.value.isEmpty())
                value = summaryText(c, MeetingSummaryField::indexed(MeetingSummaryField::Kind::FactValue, qint64(i)),
                                    c.names.displayText(fact.value), figtree(15, 550, 28));
            Make cited = pills(c, fact.sources, name);
            rows.push_back(plan(name, [label = std::move(label), value = std::move(value), cited = std::move(cited)] {
                auto *content = new QWidget;
                QHBoxLayout *line = row(content, 12);
                if (label) {
                    QWidget *shown = label();
                    shown->setMinimumWidth(120);
                    line->addWidget(shown);
                }
                if (value)
                    line->addWidget(value());
                line->addWidget(cited());
                line->addStretch(1);
                return new SummaryRow(content);
            }));
        }
        if (!rows.empty())
            parts.push_back(planSection(c, c.headings.keyFacts, std::nullopt, QStringLiteral("key-facts"), std::nullopt, std::move(rows)));
    }
    {
        std::vector<Plan> rows;
        for (size_t i = 0; i < p.quotes.size(); ++i)
            if (!p.quotes[i].text.isEmpty())
                rows.push_back(quoteRow(c, p.quotes[i], qsizetype(i)));
        if (!rows.empty())
            parts.push_back(planSection(c, c.headings.quotes, std::nullopt, QStringLiteral("quotes"), std::nullopt, std::move(rows)));
    }
    {
        std::vector<Plan> rows;
        for (size_t i = 0; i < p.participants.size(); ++i) {
            const auto &participant = p.participants[i];
            if (participant.summary.isEmpty())
                continue;
            const QString name = QStringLiteral("participant-%1").arg(i);
            begin(name);
            Make speaker = speakerLabel(c, participant.speaker, figtree(15, 600, 28));
            Make summary = summaryText(c, MeetingSummaryField::indexed(MeetingSummaryField::Kind::Participant, qint64(i)),
                                       c.names.displayText(participant.summary), bodyStyle());
            Make cited = pills(c, participant.sources, name);
            rows.push_back(plan(name, [speaker = std::move(speaker), summary = std::move(summary), cited = std::move(cited)] {
                auto *content = new QWidget;
                QHBoxLayout *line = row(content, 8);
                QWidget *name = speaker();
                name->setMinimumWidth(88);
                line->addWidget(name);
                line->addWidget(summary());
                line->addWidget(cited());
                line->addStretch(1);
                return new SummaryRow(content);
            }));
        }
        if (!rows.empty())
            parts.push_back(planSection(c, c.headings.participants, std::nullopt, QStringLiteral("participants"), std::nullopt, std::move(rows)));
    }
    if (auto rows = items(p.openQuestions, MeetingSummaryField::Kind::Question, QStringLiteral("question-")); !rows.empty())
        parts.push_back(planSection(c, c.headings.openQuestions, std::nullopt, QStringLiteral("open-questions"), std::nullopt, std::move(rows)));
    if (auto rows = items(p.risks, MeetingSummaryField::Kind::Risk, QStringLiteral("risk-")); !rows.empty())
        parts.push_back(planSection(c, c.headings.risks, std::nullopt, QStringLiteral("risks"), std::nullopt, std::move(rows)));
    if (!notes.summaryPresentation.detached.empty()) {
        std::vector<Plan> rows;
        for (const auto &correction : notes.summaryPresentation.detached) {
            if (!correction.text.isEmpty())
                rows.push_back(bullet(correction.id.toString(QUuid::WithoutBraces).toUpper(), 1, MeetingSummaryField::forCorrection(correction.id),
                                      correction.text, correction.sources));
        }
        parts.push_back(planSection(c, c.headings.corrections, std::nullopt, QStringLiteral("user-corrections"), std::nullopt, std::move(rows)));
    }
    if (!m_document->userNotes().empty())
        parts.push_back(planSection(c, c.headings.yourNotes, std::nullopt, QStringLiteral("your-notes"), std::nullopt, yourNotesRows(c)));
    return parts;
}

void MeetingSummaryTab::place(const std::vector<Plan> &parts)
{
    merge(m_column, parts, false);
    // What went leaves the tab at once, so that finding a row by its name finds the one shown, and
    // is deleted once the events under way are done with it. It leaves in one holder: a widget
    // taken out of its window has Qt walk the window's whole focus chain, which for each row
    // would cost the square of the rows.
    if (QWidget *holder = std::exchange(m_discarded, nullptr)) {
        holder->setParent(nullptr);
        holder->deleteLater();
    }
}

void MeetingSummaryTab::discard(QWidget *w)
{
    if (!m_discarded) {
        m_discarded = new QWidget(this);
        m_discarded->hide();
    }
    w->hide();
    w->setParent(m_discarded);
}

QString MeetingSummaryTab::keyOf(const MeetingSummaryField &field)
{
    ++m_keysAsked;
    auto at = m_keys.constFind(field);
    if (at == m_keys.cend())
        at = m_keys.insert(field, MeetingSummaryWiring::fieldKey(field));
    return *at;
}

void MeetingSummaryTab::note(std::initializer_list<QString> parts)
{
    for (const QString &part : parts) {
        m_signature += part;
        m_signature += QChar(0x1f);
    }
}

void MeetingSummaryTab::noteNumbers(std::initializer_list<double> numbers)
{
    // Written straight into the signature (the shortest text that reads back as the same
    // number), with no string made for each: every text of every row notes a few.
    for (const double number : numbers) {
        char text[32];
        const char *end = std::to_chars(text, text + sizeof text, number).ptr;
        m_signature += QLatin1StringView(text, end - text);
        m_signature += QChar(0x1f);
    }
}

MeetingSummaryTab::Plan MeetingSummaryTab::planned(const QString &name, Make make, std::vector<Plan> rows)
{
    // The plan takes a copy of the inputs' own size and the buffer keeps its room for the next
    // one: grown afresh for every row, it was reallocated several times a row, and a long
    // summary's rebuild spent its time more in the allocator the more rows there were.
    if (m_mode == Making::some && (!make || m_skipped) && m_toBuild.contains(name))
        m_incomplete = true;
    m_skipped = false;
    Plan made{name, QString(m_signature.constData(), m_signature.size()), std::move(make), std::move(rows)};
    m_signature.resize(0);
    return made;
}

QWidget *MeetingSummaryTab::build(const Plan &plan)
{
    QWidget *built = plan.make();
    built->setObjectName(plan.name);
    return built;
}

void MeetingSummaryTab::merge(QVBoxLayout *layout, const std::vector<Plan> &plans, bool rows)
{
    // What the layout shows is read from the tab's own record of it, not from each widget: a
    // widget's name and inputs lie far apart in memory, and reading them for every row of a long
    // summary cost more a row the more rows there were.
    std::vector<Shown> record = std::exchange(m_shown[layout], {});
    QList<QWidget *> current;
    current.reserve(qsizetype(record.size()));
    for (const Shown &s : record)
        current << s.widget;
    // Where each name is shown, looked up only when a plan is not where its name was.
    ShownFinder<Shown> finder(record);
    std::vector<Shown> next;
    next.reserve(plans.size());
    QList<QWidget *> placed;
    QList<QWidget *> gone;
    for (qsizetype i = 0; i < qsizetype(plans.size()); ++i) {
        const Plan &plan = plans[size_t(i)];
        const Shown *old = finder.take(i, plan.name);
        if (old && old->inputs == plan.inputs) {
            if (old->rows)
                merge(old->rows, plan.rows, true);
            placed << old->widget;
            next.push_back(*old);
            continue;
        }
        QWidget *fresh = build(plan);
        if (old && rows && (updateActionRow(old->widget, fresh) || updateCitedRow(old->widget, fresh))) {
            placed << old->widget;
            next.push_back({plan.name, plan.inputs, old->widget, nullptr});
            delete fresh;
            continue;
        }
        QVBoxLayout *freshRows = rows ? nullptr : sectionRows(fresh);
        if (freshRows)
            merge(freshRows, plan.rows, true);
        if (old) {
            gone << old->widget;
            if (old->rows)
                m_shown.remove(old->rows);
        }
        placed << fresh;
        next.push_back({plan.name, plan.inputs, fresh, freshRows});
    }
    for (size_t j = 0; j < record.size(); ++j) {
        if (finder.taken(j))
            continue;
        gone << record[j].widget;
        if (record[j].rows)
            m_shown.remove(record[j].rows);
    }
    m_shown.insert(layout, std::move(next));
    // Nothing came or went: the layout is left alone, and nothing is laid out again.
    if (placed == current)
        return;
    // Taking out what goes and putting in what comes where it reads: the kept widgets keep their
    // place in the layout, and what Qt knows of their sizes.
    const QSet<QWidget *> kept(placed.cbegin(), placed.cend());
    const QSet<QWidget *> had(current.cbegin(), current.cend());
    QList<QWidget *> keptBefore, keptAfter;
    for (QWidget *w : std::as_const(current))
        if (kept.contains(w))
            keptBefore << w;
    for (QWidget *w : std::as_const(placed))
        if (had.contains(w))
            keptAfter << w;
    // Shown one by one, each new widget would have Qt lay out its whole column again, and a
    // rebuild would cost the square of its rows: they are shown with the column's layout off,
    // and it lays out once. Hiding the tab instead would take the focus the kept rows hold.
    QWidget *owner = layout->parentWidget();
    QLayout *top = owner && owner->layout() ? owner->layout() : layout;
    const bool enabled = top->isEnabled();
    top->setEnabled(false);
    // The new widgets to show, hidden until then: put into a shown layout, a widget not hidden
    // on purpose is queued an event to show it, and every later layout request posted to it
    // would search the whole queue for an earlier one.
    const bool shown = owner && owner->isVisible();
    QList<QWidget *> toShow;
    for (QWidget *w : std::as_const(placed)) {
        if (had.contains(w) || w->isVisible() || (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden)))
            continue;
        toShow << w;
        if (shown)
            w->hide();
    }
    if (keptBefore == keptAfter) {
        for (int i = layout->count() - 1; i >= 0; --i) {
            QWidget *w = layout->itemAt(i)->widget();
            if (w && !kept.contains(w))
                delete layout->takeAt(i);
        }
        for (int at = 0; at < placed.size(); ++at) {
            QLayoutItem *item = layout->itemAt(at);
            if (!item || item->widget() != placed[at])
                layout->insertWidget(at, placed[at]);
        }
    } else {
        takeWidgets(layout);
        for (QWidget *w : std::as_const(placed))
            layout->addWidget(w);
    }
    if (!rows && (layout->count() == 0 || !layout->itemAt(layout->count() - 1)->spacerItem()))
        layout->addStretch(1);
    for (QWidget *w : std::as_const(gone))
        discard(w);
    if (shown) {
        // Qt posts each widget it makes a polish request, and whenever a layout request is posted
        // to a widget that has any event waiting it searches its whole queue of posted events for
        // an earlier one: showing the new rows would search it for each of their widgets, in a
        // queue as long as the widgets made. Their polish requests are answered in one pass first
        // (showing them would polish them anyway).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        // Each widget shown posts itself a request to be painted, which puts it in the window's
        // list of widgets to paint, on screen or not, and painting walks for each widget of that
        // list the siblings after it: a thousand new sections would each walk the sections after
        // them. The requests the new widgets post are dropped and what holds them is painted
        // once, which paints them where they show (those waiting from before are answered first).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        for (QWidget *w : std::as_const(toShow))
            w->show();
        if (!toShow.isEmpty()) {
            QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
            owner->update();
        }
    }
    top->setEnabled(enabled);
    // A column not shown lays out as it shows.
    if (!owner || owner->isVisible())
        top->activate();
}

namespace {

// The index in `layout` of the item that is or holds `w`, or -1.
int indexHolding(QLayout *layout, QWidget *w)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w || (item->widget() && item->widget()->isAncestorOf(w)) || (item->layout() && holding(item->layout(), w)))
            return i;
    }
    return -1;
}

// The box layout that lays out what the item at `i` of `layout` holds, going down toward `pills`.
QBoxLayout *inner(QLayout *layout, int i)
{
    QLayoutItem *item = layout->itemAt(i);
    return qobject_cast<QBoxLayout *>(item->layout() ? item->layout() : item->widget() ? item->widget()->layout() : nullptr);
}

// Whether the line `to` holding `toPills` can take the new line `from` holding `fromPills`
// around the pills: down to them, the same path of box layouts, and beside it only widgets and
// spaces, which can move from one to the other.
bool fitsAround(QBoxLayout *to, QBoxLayout *from, QWidget *toPills, QWidget *fromPills)
{
    const int t = indexHolding(to, toPills);
    const int f = indexHolding(from, fromPills);
    if (t < 0 || f < 0)
        return false;
    for (QBoxLayout *line : {to, from})
        for (int i = 0; i < line->count(); ++i)
            if (i != (line == to ? t : f) && line->itemAt(i)->layout())
                return false;
    const bool toHere = to->itemAt(t)->widget() == toPills;
    const bool fromHere = from->itemAt(f)->widget() == fromPills;
    if (toHere || fromHere)
        return toHere && fromHere;
    QBoxLayout *toInner = inner(to, t);
    QBoxLayout *fromInner = inner(from, f);
    return toInner && fromInner && fitsAround(toInner, fromInner, toPills, fromPills);
}

} // namespace

void MeetingSummaryTab::replaceAround(QBoxLayout *to, QBoxLayout *from, MeetingCitationPills *toPills, MeetingCitationPills *fromPills)
{
    int t = indexHolding(to, toPills);
    const int f = indexHolding(from, fromPills);
    // Out goes everything of the shown line but the way to the pills; its widgets go once what
    // takes their place is in.
    QList<QWidget *> outBefore, outAfter;
    for (int i = to->count() - 1; i >= 0; --i) {
        if (i == t)
            continue;
        QLayoutItem *item = to->takeAt(i);
        if (QWidget *w = item->widget())
            (i < t ? outBefore : outAfter).prepend(w);
        delete item;
        if (i < t)
            --t;
    }
    // In comes what the new line has around them, where it has it.
    struct Moved {
        QLayoutItem *item;
        int stretch;
    };
    std::vector<Moved> before, after;
    for (int i = from->count() - 1; i >= 0; --i) {
        if (i == f)
            continue;
        const int stretch = from->stretch(i);
        (i < f ? before : after).insert((i < f ? before : after).begin(), Moved{from->takeAt(i), stretch});
    }
    auto put = [to](int at, const Moved &m) {
        if (QWidget *w = m.item->widget()) {
            to->insertWidget(at, w, m.stretch, m.item->alignment());
            delete m.item;
        } else {
            to->insertItem(at, m.item);
            to->setStretch(at, m.stretch);
        }
    };
    // What comes in, read before its layout items go.
    const auto widgets = [](const std::vector<Moved> &in) {
        QList<QWidget *> coming;
        for (const Moved &m : in)
            if (QWidget *w = m.item->widget())
                coming << w;
        return coming;
    };
    const QList<QWidget *> inBefore = widgets(before), inAfter = widgets(after);
    for (size_t i = 0; i < before.size(); ++i)
        put(int(i), before[i]);
    t = int(before.size());
    for (size_t i = 0; i < after.size(); ++i)
        put(t + 1 + int(i), after[i]);
    // The keyboard on a part that goes (the task's title, renamed or ticked elsewhere) moves to
    // the part that takes its place on the same side of the pills, shown for it.
    const auto handOver = [](const QList<QWidget *> &out, const QList<QWidget *> &coming) {
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (!holdsFocus(out[k]))
                continue;
            QWidget *successor = k < coming.size() ? coming[k] : coming.value(coming.size() - 1);
            if (successor && successor->parentWidget() && successor->parentWidget()->isVisible()) {
                successor->show();
                handFocusOver(out[k], successor);
            }
        }
    };
    // A text that stays the same text (its field, and the same parts beside it) is kept and told
    // its new inputs in place, so the focus, a press or the pointer on it stay; only what differs
    // is remade.
    const auto keepTexts = [to](QList<QWidget *> &out, QList<QWidget *> &coming) {
        for (qsizetype k = 0; k < std::min(out.size(), coming.size()); ++k) {
            QLayout *had = out[k]->layout();
            QLayout *comes = coming[k]->layout();
            if (!had || !comes || had->count() != comes->count() || had->count() == 0)
                continue;
            auto *kept = qobject_cast<MeetingSummaryText *>(had->itemAt(0)->widget());
            auto *fresh = qobject_cast<MeetingSummaryText *>(comes->itemAt(0)->widget());
            if (!kept || !fresh || kept->objectName() != fresh->objectName() || kept->isEditing())
                continue;
            QLayoutItem *replaced = to->replaceWidget(coming[k], out[k]);
            if (!replaced)
                continue;
            delete replaced;
            kept->setInputs(fresh->inputs());
            out[k]->show();
            std::swap(out[k], coming[k]);
        }
    };
    QList<QWidget *> keptBefore = inBefore, keptAfter = inAfter;
    keepTexts(outBefore, keptBefore);
    keepTexts(outAfter, keptAfter);
    handOver(outBefore, keptBefore);
    handOver(outAfter, keptAfter);
    for (QWidget *w : std::as_const(outBefore) + outAfter)
        discard(w);
    if (to->itemAt(t)->widget() == toPills)
        toPills->follow(*fromPills);
    else
        replaceAround(inner(to, t), inner(from, indexHolding(from, fromPills)), toPills, fromPills);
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
    // The title, owner and due day are drawn afresh beside the box that keeps the focus, and
    // beside the pills, which keep a press or the focus on one of them.
    auto *oldLines = qobject_cast<QBoxLayout *>(oldText->layout());
    auto *newLines = qobject_cast<QBoxLayout *>(newText->layout());
    auto *toPills = oldText->findChild<MeetingCitationPills *>();
    auto *fromPills = newText->findChild<MeetingCitationPills *>();
    if (oldLines && newLines && toPills && fromPills && fitsAround(oldLines, newLines, toPills, fromPills)) {
        replaceAround(oldLines, newLines, toPills, fromPills);
        return true;
    }
    fromLine->removeWidget(newText);
    delete toLine->replaceWidget(oldText, newText);
    if (holdsFocus(oldText) && to->isVisible()) {
        newText->show();
        handFocusOver(oldText, newText);
    }
    discard(oldText);
    return true;
}

bool MeetingSummaryTab::updateCitedRow(QWidget *shown, QWidget *fresh)
{
    auto *to = qobject_cast<SummaryRow *>(shown);
    auto *from = qobject_cast<SummaryRow *>(fresh);
    if (!to || !from)
        return false;
    const auto toPills = to->findChildren<MeetingCitationPills *>();
    const auto fromPills = from->findChildren<MeetingCitationPills *>();
    if (toPills.size() != 1 || fromPills.size() != 1)
        return false;
    auto *toLine = qobject_cast<QBoxLayout *>(to->content()->layout());
    auto *fromLine = qobject_cast<QBoxLayout *>(from->content()->layout());
    if (!toLine || !fromLine || !fitsAround(toLine, fromLine, toPills.first(), fromPills.first()))
        return false;
    replaceAround(toLine, fromLine, toPills.first(), fromPills.first());
    return true;
}

MeetingSummaryTab::Plan MeetingSummaryTab::planHeader()
{
    begin(QStringLiteral("summary-header"));
    const int minutes = readingMinutes();
    const auto &p = m_document->notes()->notes;
    const auto type = meetingTypeLabel(p.meetingType, p.language);
    note({QString::number(minutes), type.value_or(QString())});
    return plan(QStringLiteral("summary-header"), [this, minutes, type] {
        auto *header = new QWidget;
        QHBoxLayout *line = row(header, 8, {12, 0, 12, 0});
        line->setAlignment(Qt::AlignVCenter);
        const QHTextStyle &caption = QHTextStyle::caption;
        line->addWidget(new SummaryLabel(tabText("%1 min read").arg(minutes), caption, QHColor::foregroundTertiary, 1));
        if (type) {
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
    });
}

MeetingSummaryTab::Plan MeetingSummaryTab::planStaleNotice()
{
    begin(QStringLiteral("stale-notice"));
    return plan(QStringLiteral("stale-notice"), [this] {
        auto *notice = new Panel;
        QHBoxLayout *line = row(notice, 12, {12, 12, 12, 12});
        line->setAlignment(Qt::AlignVCenter);
        line->addWidget(new SummaryLabel(tabText("You changed the transcript after these notes were written."),
                                         QHTextStyle{QHTextStyle::body.spec, 20, 0, false}, QHColor::neutral600),
                        1);
        // At least 8 clear between the text and the button, with the row's 12 on both sides of
        // it: Qt spaces a spacer item on one side only.
        line->addSpacing(12);
        line->addSpacing(8);
        auto *update = new QHButton(tabText("Update Summary"),
                                    {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs, QHButtonStyle::Shape::rounded, false, false});
        update->setLeadingIcon(QHIconName::rotateCw);
        connect(update, &QAbstractButton::clicked, this, &MeetingSummaryTab::rewriteRequested);
        line->addWidget(update);
        return notice;
    });
}

MeetingSummaryTab::Plan MeetingSummaryTab::planLead(const Context &c)
{
    begin(QStringLiteral("lead"));
    const auto &p = c.notes.notes;
    Make gist, overview;
    if (p.gist && !p.gist->isEmpty())
        gist = summaryText(c, MeetingSummaryField::gist(), c.names.displayText(*p.gist), figtree(15, 600, 28));
    if (!p.overview.isEmpty())
        overview = summaryText(c, MeetingSummaryField::overview(), c.names.displayText(p.overview), QHTextStyle::prose);
    return plan(QStringLiteral("lead"), [gist = std::move(gist), overview = std::move(overview)] {
        auto *lead = new QWidget;
        QVBoxLayout *stack = column(lead, 8, {12, 0, 12, 8});
        if (gist)
            stack->addWidget(gist());
        if (overview)
            stack->addWidget(overview());
        return lead;
    });
}

MeetingSummaryTab::Plan MeetingSummaryTab::planSection(const Context &c, const QString &title, std::optional<MeetingSummaryField> headingField,
                                                       const QString &id, std::optional<std::pair<QString, QString>> citation,
                                                       std::vector<Plan> rows)
{
    begin(id);
    // The fold is kept by the shown heading itself (toggleSection), so it is no input here.
    note({title, c.readOnly ? QStringLiteral("r") : QString(), headingField ? keyOf(*headingField) : QString()});
    const QHTextStyle headingStyle = figtree(15, 700, 28);
    Make editable;
    std::vector<MeetingMentionRun> runs;
    if (headingField && !title.isEmpty() && !c.readOnly) {
        editable = summaryText(c, *headingField, title, headingStyle);
    } else if (headingField && c.readOnly) {
        runs = MeetingSummaryWiring::runs(c.notes, c.names, *headingField);
        note({runsSignature(runs)});
        if (std::none_of(runs.begin(), runs.end(), [](const MeetingMentionRun &r) { return r.target.has_value(); }))
            runs.clear();
    }
    if (citation)
        note({citation->first, citation->second});
    // The rows are placed into the built section as into a kept one.
    return plan(id, [this, title, editable = std::move(editable), runs = std::move(runs), headingStyle, citation, id] {
        auto *section = new QWidget;
        QVBoxLayout *stack = column(section, 0);
        stack->setAlignment(Qt::AlignTop);
        auto *heading = new SummaryHeading(title, section);
        heading->setFolded(m_folded.contains(id));
        heading->foldButton()->turnAnimator()->setValue(m_folded.contains(id) ? 0 : 1);
        if (editable)
            heading->setEditableTitle(editable());
        else if (!runs.empty())
            heading->setStaticTitle(new MeetingMentionText(runs, headingStyle, MeetingMentionContext{{}, {}, nullptr, &m_services.pasteboard},
                                                           {}, {}, tabText("Edit summary text")));
        if (citation) {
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
        column(content, 0, {24, 0, 0, 0});
        stack->addWidget(new QHCollapsible(content, !m_folded.contains(id), QHCollapsible::Style::accordion, section));
        return section;
    }, std::move(rows));
}

MeetingSummaryTab::Make MeetingSummaryTab::summaryText(const Context &c, const MeetingSummaryField &field, const QString &display,
                                                       const QHTextStyle &style, const QHColorValue &color, bool struck)
{
    const bool quote = field.kind == MeetingSummaryField::Kind::Quote;
    const bool corrected = MeetingSummaryRows::isCorrected(c.notes, field);
    const QString key = keyOf(field);
    std::vector<MeetingMentionRun> runs;
    if (!quote || corrected) {
        runs = MeetingSummaryWiring::runs(c.notes, c.names, field);
        if (std::any_of(runs.begin(), runs.end(), [](const MeetingMentionRun &r) { return r.target.has_value(); }))
            note({runsSignature(runs)});
        else
            runs.clear();
    }
    note({key, display});
    // The colour is one of the kit's, told apart by its address, which a double holds exactly.
    noteNumbers({double(quintptr(&color)), style.lineHeight.value_or(0), style.spec.weight, double(style.spec.italic),
                 double(int(struck) | int(c.readOnly) << 1 | int(corrected) << 2)});
    if (!m_making)
        return skipped();
    MeetingSummaryText::Inputs in;
    in.field = field;
    in.display = display;
    in.style = style;
    in.start = [this](const MeetingSummaryField &f) { return m_editing.begin(f); };
    in.readOnly = c.readOnly;
    in.meeting = m_document;
    in.runs = std::move(runs);
    in.color = &color;
    in.struck = struck;
    in.refreshLibrary = MeetingsLibrary::editRefresh(m_services.library);
    const bool edited = corrected && !quote && field.kind != MeetingSummaryField::Kind::Correction;
    return [this, in = std::move(in), key, edited] {
        auto *element = new QWidget;
        QHBoxLayout *line = row(element, 6);
        auto *text = new MeetingSummaryText(in, m_services.pasteboard);
        text->setObjectName(key);
        // The texts being edited are noted as they open, so that a rebuild need not look through
        // every text for them.
        connect(text, &MeetingSummaryText::editingChanged, this, [this, text](bool editing) {
            m_editors.removeIf([text](const QPointer<MeetingSummaryText> &t) { return !t || t == text; });
            if (editing)
                m_editors << text;
            if (!editing && m_rebuildPending)
                QMetaObject::invokeMethod(this, &MeetingSummaryTab::rebuild, Qt::QueuedConnection);
        });
        line->addWidget(text, 1);
        if (edited)
            line->addWidget(new SummaryLabel(tabText("Edited"), QHTextStyle::caption, QHColor::foregroundTertiary, 1));
        return element;
    };
}

MeetingSummaryTab::Make MeetingSummaryTab::pills(const Context &c, const QStringList &sources, const QString &anchor)
{
    MeetingCitedLineLookup line = [doc = m_document](const QString &id) -> std::optional<MeetingCitedLine> {
        if (!doc)
            return std::nullopt;
        const auto found = doc->line(id);
        return found ? std::optional(MeetingCitedLine{found->speaker, found->start, found->text}) : std::nullopt;
    };
    note({anchor});
    for (const QString &source : sources) {
        if (const auto cited = line(source)) {
            note({source, c.speakerName(cited->speaker), cited->text});
            noteNumbers({cited->start});
        } else {
            note({source});
        }
    }
    if (!m_making)
        return skipped();
    return [this, &c, sources, line = std::move(line), anchor] {
        auto *p = new MeetingCitationPills(sources, line, c.names);
        connect(p, &MeetingCitationPills::cited, this, [this, anchor](const QString &source) { Q_EMIT cited(source, anchor); });
        return p;
    };
}

MeetingSummaryTab::Make MeetingSummaryTab::bulletRow(const Context &c, int depth, const MeetingSummaryField &field, const QString &raw,
                                                     const QStringList &sources, const QString &anchor)
{
    const QString display = MeetingSummaryRows::isVerbatim(c.notes, field) ? raw : c.names.displayText(raw);
    note({QString::number(depth)});
    Make text = summaryText(c, field, display, bodyStyle(), depth == 1 ? QHColor::foreground : QHColor::neutral600);
    Make cited = sources.isEmpty() ? Make() : pills(c, sources, anchor);
    if (!m_making)
        return skipped();
    return [depth, text = std::move(text), cited = std::move(cited)] {
        auto *bullet = new QWidget;
        QHBoxLayout *line = row(bullet, 6, {depth >= 2 ? 24 : 0, 0, 0, 0});
        line->addWidget(new SummaryBulletMarker(depth));
        // The pills follow the text, 8 after it; long text wraps before them.
        auto *textAndPills = new QHBoxLayout;
        textAndPills->setSpacing(8);
        textAndPills->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        textAndPills->addWidget(text());
        if (cited)
            textAndPills->addWidget(cited());
        line->addLayout(textAndPills);
        line->addStretch(1);
        return bullet;
    };
}

MeetingSummaryTab::Make MeetingSummaryTab::speakerLabel(const Context &c, const QString &speaker, const QHTextStyle &style)
{
    MeetingMentionRun run{c.names.name(speaker), MeetingMentionTarget::forSpeaker(speaker), std::max(0, m_document->colorIndex(speaker)),
                          c.names.contactID(speaker).has_value(), false};
    note({runsSignature({run}), QString::number(style.lineHeight.value_or(0)), c.readOnly ? QStringLiteral("r") : QString()});
    if (!m_making)
        return skipped();
    return [this, run, style, speaker, readOnly = c.readOnly] {
        MeetingMentionContext context;
        context.clipboard = &m_services.pasteboard;
        MeetingMentionText::Choose choose;
        if (!readOnly) {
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
    };
}

MeetingSummaryTab::Plan MeetingSummaryTab::actionRow(const Context &c, const MeetingNotesPayload::ActionItem &item, qsizetype index)
{
    const QString name = QStringLiteral("action-%1").arg(index);
    begin(name);
    const auto shownTask = m_shownTaskOf.constFind(c.notes.actionItemKey(index));
    const library::TaskItem *task = shownTask == m_shownTaskOf.cend() ? nullptr : &m_shownTasks[size_t(*shownTask)];
    const bool done = task ? task->isDone : c.notes.isActionItemDone(index, m_document->edits().completedActions);
    const MeetingSummaryField field = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, index);
    const QString title = task ? task->text : MeetingSummaryRows::isVerbatim(c.notes, field) ? item.text : c.names.displayText(item.text);
    std::optional<QString> owner;
    if (task)
        owner = task->owner;
    else if (item.owner)
        owner = c.names.name(*item.owner);
    const QDateTime started = m_document->record() ? m_document->record()->startedAt : QDateTime();
    const auto due = ActionItemDueLabel::compute(item, task, done, started, c.now);
    note({title, done ? QStringLiteral("done") : QString(), owner.value_or(QString()), due ? due->text + QString::number(int(due->state)) + due->said.value_or(QString()) : QString()});
    // Done or not, the title stays editable in place; done, it is struck through.
    Make text = summaryText(c, field, title, bodyStyle(), done ? QHColor::taskDoneText : QHColor::foreground, done);
    Make cited = pills(c, item.sources, name);
    return plan(name, [this, index, title, done, owner, due, text = std::move(text), cited = std::move(cited)] {
        auto *content = new tasks::TaskLine;
        // The line starts the box's click rim before the row's inset, so that rim lies inside
        // it: a child takes no clicks where it hangs outside its parent.
        QHBoxLayout *line = row(content, 12, {QHCheckbox::hitOutset, 6, 0, 6});
        auto *box = new QHCheckbox(QHCheckbox::Size::Small, title, content);
        box->setChecked(done);
        // The box stays while its item lives and is told its state in place, so it asks from what it shows.
        connect(box, &QHCheckbox::toggleRequested, this, [this, index, box] { Q_EMIT actionToggleRequested(index, !box->isChecked()); });
        // 16 points in the row, the box 3 below the title's first baseline; its 28-point target
        // reaches over the row's inset and the text.
        line->addWidget(tasks::taskCheckboxSlot(box, bodyStyle(), content), 0, Qt::AlignTop);
        auto *lines = new QWidget;
        QVBoxLayout *stack = column(lines, 2);
        auto *first = new QWidget;
        QHBoxLayout *titleLine = row(first, 8);
        titleLine->addWidget(text());
        titleLine->addWidget(cited());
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
        line->addWidget(lines, 1);
        // Over the title from the start: raised now, while nothing of the row is shown, it only
        // moves among its siblings.
        box->raise();
        auto *shown = new SummaryRow(content);
        shown->layout()->setContentsMargins(12 - QHCheckbox::hitOutset, 0, 12, 0);
        return shown;
    });
}

MeetingSummaryTab::Plan MeetingSummaryTab::quoteRow(const Context &c, const MeetingNotesPayload::Quote &quote, qsizetype index)
{
    const QString name = QStringLiteral("quote-%1").arg(index);
    begin(name);
    const MeetingSummaryField field = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Quote, index);
    const bool corrected = MeetingSummaryRows::isCorrected(c.notes, field);
    Make text = corrected ? summaryText(c, field, quote.text, bodyStyle(), QHColor::neutral600)
                          : summaryText(c, field, MeetingMarkdownExporter::quoted(quote.text, c.notes.notes.language), figtree(15, 400, 28, true),
                                        QHColor::neutral600);
    Make speaker = corrected ? Make() : speakerLabel(c, quote.speaker, QHTextStyle::caption);
    const QHDynamicColor bar = corrected ? QHDynamicColor(QHColor::dawn700) : speakerColor(m_document->colorIndex(quote.speaker));
    const QColor light = bar.resolve(QHAppearance::light);
    const QColor dark = bar.resolve(QHAppearance::dark);
    const QString correction = corrected ? c.headings.correction : QString();
    note({light.name(), dark.name(), correction});
    Make cited = pills(c, {quote.source}, name);
    return plan(name, [text = std::move(text), speaker = std::move(speaker), light, dark, correction, cited = std::move(cited)] {
        auto *content = new QWidget;
        QHBoxLayout *line = row(content, 8);
        auto *body = new QWidget;
        QVBoxLayout *stack = column(body, 4, {16, 0, 0, 0});
        stack->addWidget(text());
        if (speaker)
            stack->addWidget(speaker());
        else
            stack->addWidget(new SummaryLabel(correction, QHTextStyle::caption, QHColor::foregroundTertiary, 1));
        new QuoteBar(light, dark, body);
        line->addWidget(body);
        line->addWidget(cited());
        line->addStretch(1);
        return new SummaryRow(content);
    });
}

std::vector<MeetingSummaryTab::Plan> MeetingSummaryTab::yourNotesRows(const Context &c)
{
    std::vector<Plan> rows;
    for (const auto &entry : SummaryTabModel::yourNotes(m_document->userNotes(), c.notes.notes)) {
        const MeetingUserNote &u = entry.note;
        const QString id = QStringLiteral("your-note-") + u.id.toString(QUuid::WithoutBraces).toUpper();
        begin(id);
        const QHTextStyle style = u.kind == MeetingUserNote::Kind::Heading ? figtree(15, 600, 28) : bodyStyle();
        auto runs = MeetingMentions::runs(u.text, u.mentions, [&c](const MeetingMentionSpan &span) {
            return c.names.mentionRun(span.target, span.label, span.isExplicit);
        });
        const bool interactive = !c.readOnly && !u.mentions.empty();
        note({u.text, QString::number(int(u.kind)), QString::number(u.at), QString::number(u.done ? int(*u.done) : -1),
              QString::number(int(interactive)), runsSignature(runs)});
        rows.push_back(plan(id, [this, u, style, runs, interactive] {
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
            auto *content = new NoteLine;
            QHBoxLayout *line = content->line();
            const bool isDone = u.done.value_or(false);
            QString boxName;
            if (u.kind == MeetingUserNote::Kind::Text || u.kind == MeetingUserNote::Kind::Bullet)
                line->addWidget(new SummaryBulletMarker(1));
            if (u.kind == MeetingUserNote::Kind::Todo) {
                auto *icon = new NoteIcon(isDone ? QHIconName::squareCheckBig : QHIconName::square, content);
                boxName = isDone ? tabText("Done") : tabText("Not done");
                icon->setAccessibleName(boxName);
                line->addWidget(icon);
            }
            // A ticked to-do is the same text, its mentions showing people's current names and still
            // usable, only struck through in the done colour.
            auto *text = new MeetingMentionText(runs, style, context, choose, edit, tabText("Edit in My Notes"));
            if (u.kind == MeetingUserNote::Kind::Todo && isDone) {
                text->setTextColor(QHColor::taskDoneText);
                text->setStruck(true);
            }
            // Aligned, the text takes the height its lines need: a text of fixed height laid out
            // without an alignment keeps the height of one line.
            line->addWidget(text, 1, Qt::AlignTop);
            QWidget *rowContent = content;
            if (!interactive) {
                // The whole note opens My Notes.
                content->setAttribute(Qt::WA_TransparentForMouseEvents);
                auto *button = new NoteButton(content);
                button->setAccessibleDescription(tabText("Edit in My Notes"));
                // Heard as it reads: the to-do's box first, then the words with mentions under
                // their people's current names. A reader on the button hears its name alone.
                button->setAccessibleName(boxName.isEmpty() ? text->text() : boxName + QStringLiteral(", ") + text->text());
                button->setMinimumHeight(28);
                connect(button, &QAbstractButton::clicked, this, &MeetingSummaryTab::openMyNotesRequested);
                rowContent = button;
            }
            return new SummaryRow(rowContent);
        }));
        if (entry.addition) {
            const QString additionID = id + QStringLiteral("-addition");
            begin(additionID);
            Make text = summaryText(c, MeetingSummaryField::addition(entry.addition->lineID), c.names.displayText(entry.addition->addition),
                                    bodyStyle(), AIAdditionStyle::textColor());
            Make cited = pills(c, entry.addition->sources, additionID);
            rows.push_back(plan(additionID, [text = std::move(text), cited = std::move(cited)] {
                auto *additionContent = new QWidget;
                QHBoxLayout *additionLine = row(additionContent, 8);
                additionLine->addWidget(text());
                additionLine->addWidget(cited());
                additionLine->addStretch(1);
                auto *styled = new AIAdditionStyle(additionContent);
                auto *padded = new QWidget;
                auto *pad = qhNewLayout<QVBoxLayout>(padded);
                pad->setContentsMargins(16, 0, 0, 0);
                pad->addWidget(styled);
                return new SummaryRow(padded);
            }));
        }
    }
    return rows;
}

} // namespace qh

#include "moc_MeetingSummaryTab.cpp"
