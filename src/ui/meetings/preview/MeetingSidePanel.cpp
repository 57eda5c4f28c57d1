#include "ui/meetings/preview/MeetingSidePanel.h"

#include "core/Clock.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/PreviewPanels.h"

#include <QPointer>
#include <QVBoxLayout>

#include <optional>

namespace qh {

namespace {

std::optional<MeetingStore::IndexEntry> entryOf(MeetingPreviewServices &services, const QUuid &id)
{
    for (auto &entry : services.entries())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

struct FoundEvent {
    UpcomingMeetingEvent event;
    bool isNext = false;
};
std::optional<FoundEvent> eventOf(MeetingPreviewServices &services, const QString &key)
{
    const auto days = services.days();
    for (const auto &day : days)
        for (const auto &event : day.events)
            if (event.id() == key) {
                const bool next = !days.isEmpty() && !days.first().events.isEmpty() && days.first().events.first().id() == key;
                return FoundEvent{event, next};
            }
    return std::nullopt;
}

std::optional<MeetingFolder> folderOf(MeetingPreviewServices &services, const QUuid &id)
{
    for (auto &folder : services.folders())
        if (folder.id == id)
            return folder;
    return std::nullopt;
}

} // namespace

MeetingSidePanel::MeetingSidePanel(MeetingPreviewServices &services, QWidget *parent)
    : QScrollArea(parent)
    , m_services(services)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(&services, &MeetingPreviewServices::changed, this, &MeetingSidePanel::refresh);
}

void MeetingSidePanel::setSelection(const std::optional<MeetingsNavigator::Selection> &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    refresh();
}

MeetingSidePanel::Shows MeetingSidePanel::showsFor(const MeetingsNavigator::Selection &selection,
                                                   MeetingPreviewServices &services)
{
    using Kind = MeetingsNavigator::Selection::Kind;
    switch (selection.kind) {
    case Kind::Folder:
        return folderOf(services, selection.id) ? Shows::Folder : Shows::Nothing;
    case Kind::UpcomingEvent:
        return eventOf(services, selection.eventID) ? Shows::Upcoming : Shows::Nothing;
    case Kind::Meeting: {
        const auto entry = entryOf(services, selection.id);
        if (!entry)
            return Shows::Nothing;
        // A digest its one read could not find waits for the library's whole index, which its
        // first sync builds: from then on the preview tells the meeting's status without it.
        if (services.isIndexed(selection.id) || entry->phase != MeetingPhase::Ready)
            return Shows::Meeting;
        return Shows::Skeleton;
    }
    }
    return Shows::Nothing;
}

void MeetingSidePanel::refresh()
{
    Shows shows = m_selection ? showsFor(*m_selection, m_services) : Shows::Nothing;
    QWidget *next = nullptr;
    QString key;
    switch (shows) {
    case Shows::Nothing:
        break;
    case Shows::Skeleton:
        key = QStringLiteral("skeleton:") + m_selection->id.toString();
        if (key != m_shownKey)
            next = m_services.makeSkeleton ? m_services.makeSkeleton(this)
                                           : new MeetingPanelSkeleton(this, m_services.clock ? *m_services.clock : SystemClock::monotonic());
        startRefresh(m_selection->id);
        break;
    case Shows::Meeting: {
        const auto entry = entryOf(m_services, m_selection->id);
        const auto digest = m_services.digest(m_selection->id);
        key = QStringLiteral("meeting:") + entry->id.toString();
        auto *current = qobject_cast<MeetingPreviewPanel *>(widget());
        // The same meeting keeps its panel, and with it the overview's mention document.
        if (current && m_shownKey == key)
            current->setData(*entry, digest);
        else
            next = new MeetingPreviewPanel(*entry, digest, m_services, this);
        break;
    }
    case Shows::Folder: {
        key = QStringLiteral("folder:") + m_selection->id.toString();
        auto *current = qobject_cast<FolderPreviewPanel *>(widget());
        // The same folder keeps its panel: a Stop held or text selected in it stays.
        if (current && m_shownKey == key)
            current->setFolder(*folderOf(m_services, m_selection->id));
        else
            next = new FolderPreviewPanel(*folderOf(m_services, m_selection->id), m_services, this);
        break;
    }
    case Shows::Upcoming: {
        key = QStringLiteral("upcoming:") + m_selection->eventID;
        const auto found = eventOf(m_services, m_selection->eventID);
        auto *current = qobject_cast<UpcomingPreviewPanel *>(widget());
        // The same event keeps its panel (its recap and its open attendee list); newer details
        // of it land in the panel.
        if (current && m_shownKey == key)
            current->setEvent(found->event, found->isNext);
        else
            next = new UpcomingPreviewPanel(found->event, found->isNext, m_services, this);
        break;
    }
    }
    // A preview may go while one of its own buttons is still handling its click. One that goes
    // with the keyboard in it (the selection moved on under a keyboard user, or its item went)
    // hands the keyboard on before it hides: to the panel while a new preview comes, which then
    // gives it to that preview's first control; with nothing in its place, past the panel.
    const auto dropShown = [this](bool replaced) -> std::optional<Qt::FocusReason> {
        QWidget *old = widget();
        if (!old)
            return std::nullopt;
        std::optional<Qt::FocusReason> held;
        if (holdsFocus(old)) {
            held = handOverReason(windowFocus(old));
            if (replaced)
                setFocus(*held);
            else
                handFocusToNext(old);
        }
        takeWidget();
        old->hide();
        old->deleteLater();
        return held;
    };
    if (shows == Shows::Nothing) {
        dropShown(false);
        m_shownKey.clear();
    } else if (next) {
        const std::optional<Qt::FocusReason> held = dropShown(true);
        setWidget(next);
        // setWidget turns the content's own fill on, which would paint the window colour over
        // the column's tint.
        next->setAutoFillBackground(false);
        m_shownKey = key;
        if (held)
            handFocusOver(this, next, *held);
    }
    if (shows != m_shows) {
        m_shows = shows;
        Q_EMIT showsChanged();
    }
}

void MeetingSidePanel::startRefresh(const QUuid &id)
{
    if (m_refreshing.contains(id) || m_refreshEnded.contains(id))
        return;
    if (!m_services.refreshMeeting) {
        m_refreshEnded.insert(id);
        return;
    }
    m_refreshing.insert(id);
    [](QPointer<MeetingSidePanel> self, std::shared_ptr<bool> alive, std::function<QCoro::Task<void>(QUuid)> refresh,
       QUuid id) -> QCoro::Task<void> {
        co_await refresh(id);
        if (!*alive || !self)
            co_return;
        self->m_refreshing.remove(id);
        self->m_refreshEnded.insert(id);
        self->refresh();
    }(this, m_alive, m_services.refreshMeeting, id);
}

} // namespace qh

#include "moc_MeetingSidePanel.cpp"
