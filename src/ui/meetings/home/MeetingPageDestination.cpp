/*
 * Shows one meeting at a time and keeps its page in step with the route and the stored data. Route
 * changes, library updates and note activity all reach readChanged, which compares a snapshot of
 * the meeting with the last one and starts load only when they differ. Loads carry a generation
 * number: a newer load, a move to another route or destruction raises m_generation, and an older
 * load then no longer puts its document on screen. show swaps the document and rebuildPage makes
 * its widget, with the plain-text MeetingReadBackPage as the fallback.
 */
#include "ui/meetings/home/MeetingPageDestination.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/main/pagekit/PageText.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qh {

MeetingPageDestination::MeetingPageDestination(MeetingsNavigator &navigator, MeetingPageDestinationServices services,
                                               QWidget *parent)
    : QWidget(parent), m_navigator(&navigator), m_services(std::move(services))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_services.library)
        connect(m_services.library, &MeetingsLibrary::entriesChanged, this, &MeetingPageDestination::readChanged);
    if (m_services.notes)
        connect(m_services.notes, &MeetingNotesService::activityChanged, this, [this](const QUuid &id) {
            if (id == m_id)
                readChanged();
        });
    // Another route: a running load no longer matters.
    connect(&navigator, &MeetingsNavigator::stackChanged, this, [this] {
        if (m_navigator && !m_navigator->currentRoute().isMeeting(m_id))
            ++m_generation;
    });
}

// QPointers to this object are cleared only later, in a base destructor; until then the raised
// number makes the tests of running loads fail.
MeetingPageDestination::~MeetingPageDestination()
{
    ++m_generation;
}

void MeetingPageDestination::setRoute(const QUuid &id, std::optional<MeetingPageTab> tab)
{
    // Compared before m_tab is overwritten. Both members are set before readChanged, because a
    // load can build a page from them at once. If the shown page cannot take the new tab through
    // requestTab, it is rebuilt on the same document.
    const bool tabChanged = tab != m_tab;
    m_id = id;
    m_tab = tab;
    readChanged();
    // Another tab of the meeting shown: the same page shows it.
    if (tabChanged && m_document && m_document->id() == m_id
        && !(m_page && m_services.requestTab && m_services.requestTab(m_page, m_tab)))
        rebuildPage();
}

// The id is part of the snapshot, so two meetings differ even when neither has an entry or
// activity. An entry that appears or disappears counts as a change too.
MeetingPageDestination::Read MeetingPageDestination::read() const
{
    Read read{m_id, std::nullopt, std::nullopt};
    if (m_services.library)
        for (const auto &entry : m_services.library->entries())
            if (entry.id == m_id) {
                read.entry = entry;
                break;
            }
    if (m_services.notes) {
        const auto &activity = m_services.notes->activity();
        if (const auto found = activity.constFind(m_id); found != activity.cend())
            read.activity = *found;
    }
    return read;
}

void MeetingPageDestination::readChanged()
{
    if (m_id.isNull())
        return;
    const Read now = read();
    if (m_read == now)
        return;
    // Stored before the load starts, so a signal during it that brings the same values does not
    // start another.
    m_read = now;
    // A new key cancels the running load.
    [[maybe_unused]] auto task = load(this, ++m_generation, m_document);
}

// Both tests are needed: the number rules out older loads, the route a navigator that has moved
// on. If load 4 is suspended when a change starts load 5, isCurrent(4) is false from then on.
bool MeetingPageDestination::isCurrent(quint64 generation) const
{
    return generation == m_generation && m_navigator && m_navigator->currentRoute().isMeeting(m_id);
}

std::function<bool()> MeetingPageDestination::currentTest(quint64 generation)
{
    QPointer<MeetingPageDestination> self(this);
    return [self, generation] { return self && self->isCurrent(generation); };
}

// Leaves the shown document alone. deleteLater lets calls still running on the other one return
// first.
void MeetingPageDestination::releaseUnshown(MeetingDocument *document)
{
    if (document && document != m_document)
        document->deleteLater();
}

// Static, with a QPointer for self, because the widget can go during either co_await; self is
// tested after each one before it is used.
QCoro::Task<void> MeetingPageDestination::load(QPointer<MeetingPageDestination> self, quint64 generation,
                                               QPointer<MeetingDocument> current)
{
    if (!self || !self->m_services.makeDocument)
        co_return;
    const QUuid id = self->m_id;
    // The same meeting's document is reloaded in place; no document, or another meeting's, calls
    // for a new one.
    const bool fresh = !(current && current->id() == id);
    QPointer<MeetingDocument> picked = fresh ? self->m_services.makeDocument(id, self) : current.data();
    if (!picked)
        co_return;
    // Pending summary edits are written before the first load, so that the load can read them.
    if (!picked->hasLoaded() && self->m_services.flushDrafts)
        co_await self->m_services.flushDrafts(id);
    // Overtaken while flushing: a document made for this load is dropped, while a reused one still
    // belongs to the page.
    if (!self || !self->isCurrent(generation)) {
        if (self && fresh)
            self->releaseUnshown(picked);
        co_return;
    }
    // Nothing loaded on screen yet: show the new document at once and let it load in place.
    if (fresh && !(current && current->hasLoaded()))
        self->show(picked);
    // With loaded meeting A on screen, A stays until B has finished loading and is swapped in
    // below; if A had not loaded, B is already showing here.
    co_await picked->load(self->currentTest(generation));
    if (!self || !picked)
        co_return;
    if (self->isCurrent(generation) && self->m_document != picked)
        self->show(picked);
    // Does nothing if the new document made it to the screen, since it is then m_document.
    if (fresh)
        self->releaseUnshown(picked);
}

void MeetingPageDestination::show(MeetingDocument *document)
{
    if (m_document == document)
        return;
    MeetingDocument *old = m_document;
    m_document = document;
    // The old page goes here, before the document it was built on is released. The signal comes
    // last, so listeners find the new page in place.
    rebuildPage();
    if (old)
        old->deleteLater();
    Q_EMIT documentShown(document);
}

void MeetingPageDestination::rebuildPage()
{
    const QPointer<QWidget> old = m_page;
    m_page = nullptr;
    // Taken out of the layout but not deleted yet, so it can hold the focus until its successor is
    // ready.
    if (old)
        layout()->removeWidget(old);
    if (m_document) {
        // The page gets the route's tab only once its own meeting's document is shown.
        const std::optional<MeetingPageTab> tab = m_document->id() == m_id ? m_tab : std::nullopt;
        m_page = m_services.meetingPage ? m_services.meetingPage(*m_document, tab, this) : nullptr;
        // Reached when no page factory is set or when it returns null.
        if (!m_page)
            m_page = new MeetingReadBackPage(*m_document, this);
        layout()->addWidget(m_page);
        // The new page takes the focus the old one holds before that one goes.
        if (old && isVisible()) {
            m_page->show();
            handFocusToPage(this, m_page);
        }
    }
    delete old;
}

MeetingReadBackPage::MeetingReadBackPage(MeetingDocument &document, QWidget *parent) : QWidget(parent), m_document(&document)
{
    setObjectName(QStringLiteral("meetingReadBackPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 24);
    column->setSpacing(8);
    m_title = new PageText(QString(), QHTextStyle::pageTitle, QHColor::foreground, Qt::AlignLeft, this);
    m_title->setHeading(true);
    m_date = new PageText(QString(), QHTextStyle::caption, QHColor::foregroundTertiary, Qt::AlignLeft, this);
    m_body = new QPlainTextEdit(this);
    m_body->setReadOnly(true);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setFont(QHTextStyle::prose.font());
    m_body->setAccessibleName(tr("Meeting notes and transcript"));
    column->addWidget(m_title);
    column->addWidget(m_date);
    column->addSpacing(16);
    column->addWidget(m_body, 1);
    // The list deduces a single pointer type, so these signals must share one signature.
    for (auto signal : {&MeetingDocument::recordChanged, &MeetingDocument::notesChanged, &MeetingDocument::transcriptChanged,
                        &MeetingDocument::hasLoadedChanged})
        connect(&document, signal, this, &MeetingReadBackPage::update);
    // Fills in whatever the document already holds, without waiting for a signal.
    update();
}

QString MeetingReadBackPage::titleText() const
{
    return m_title->text();
}

QString MeetingReadBackPage::bodyText() const
{
    return m_body->toPlainText();
}

// Hides QWidget::update: called on this class, it refills the texts and does not just schedule a
// repaint.
void MeetingReadBackPage::update()
{
    if (!m_document)
        return;
    const auto header = m_document->exportHeader();
    m_title->setText(header ? header->title : QString());
    m_title->setAccessibleName(m_title->text());
    m_date->setText(header ? QLocale().toString(header->startedAt.toLocalTime(), QLocale::LongFormat) : QString());
    // The first source available wins: the Markdown export, then the notes, then the transcript
    // with one utterance per line, so "Hi" and "Bye" become two lines. With none of them the body
    // is empty.
    QString body;
    if (const auto exported = m_document->markdownExport())
        body = exported->first;
    else if (const auto notes = m_document->notesText())
        body = *notes;
    else if (const auto &transcript = m_document->transcript()) {
        QStringList lines;
        for (const auto &utterance : transcript->utterances)
            lines << utterance.text;
        body = lines.join(u'\n');
    }
    // Plain text: the notes and transcript are the meeting's own words, never markup. Set only
    // when they changed, so a reload for the title keeps what the reader selected.
    if (body != m_body->toPlainText())
        m_body->setPlainText(body);
}

} // namespace qh

#include "moc_MeetingPageDestination.cpp"
