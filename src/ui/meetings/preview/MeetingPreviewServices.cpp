/*
 * Gathers what the meeting previews ask for into replaceable functions, so that a preview needs no
 * direct access to the library, the folders or the coordinator. The first constructor fills in
 * neutral answers, and the second runs it and then puts functions over a live feature in their
 * place. These read the current state at each call and store no results. One change signal without
 * details is therefore enough: whoever hears it asks again.
 */
#include "ui/meetings/preview/MeetingPreviewServices.h"

#include "core/Clock.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "ui/meetings/folders/MeetingFolderActions.h"
#include "ui/meetings/kit/MeetingStatusTexts.h"
#include "ui/meetings/preview/MeetingPreviewMentionsText.h"

#include <QPointer>

namespace qh {

// The defaults answer as an empty library would: no entries, digests, folders or days, and a count
// of 0. A caller can replace just the functions it needs.
MeetingPreviewServices::MeetingPreviewServices(Pasteboard &clipboard, QObject *parent)
    : QObject(parent), clipboard(clipboard)
{
    now = [] { return QDateTime::currentDateTimeUtc(); };
    entries = [] { return std::vector<MeetingStore::IndexEntry>(); };
    digest = [](const QUuid &) { return std::optional<library::Digest>(); };
    // True, so that with no library behind it a meeting isn't taken for one still waiting to be
    // indexed.
    isIndexed = [](const QUuid &) { return true; };
    liveState = [](const QUuid &) { return std::optional<bool>(); };
    notesWithAI = [] { return false; };
    appName = [](const MeetingStore::IndexEntry &entry) { return entry.appDisplayName(MeetingCatalog::appLookup()); };
    days = [] { return QList<UpcomingDay>(); };
    folders = [] { return std::vector<MeetingFolder>(); };
    rules = [](const QUuid &) { return std::vector<MeetingSeriesRule>(); };
    meetingCount = [](const QUuid &) { return 0; };
    foldersReadOnly = [] { return false; };
    // The navigator is read when the function is called, not here. It therefore also works for the
    // second constructor, which sets the navigator after this one has run; without one the past
    // tab is the answer.
    homeTab = [this] { return navigator ? navigator->homeTab() : MeetingsNavigator::HomeTab::Past; };
    // The clock is likewise read at the call. The refresh function is empty, since there is no
    // library to bring up to date.
    makeMentions = [this](MeetingPreviewMentions &mentions, QWidget *parent) -> QWidget * {
        return new MeetingPreviewMentionsText(mentions, {}, clock, this->clipboard, parent);
    };
}

// Delegates first, so anything not replaced below keeps its default; that holds for appName and
// homeTab. The clock, the clipboard and the upcoming meetings are held by reference and must
// outlive the functions made here.
MeetingPreviewServices::MeetingPreviewServices(MeetingFeature &feature, UpcomingMeetings &upcoming,
                                               const FolderActionsEnvironment &folderActions, Clock &clock, Pasteboard &clipboard,
                                               QObject *parent)
    : MeetingPreviewServices(clipboard, parent)
{
    navigator = feature.navigator();
    this->clock = &clock;
    now = [&clock] { return clock.wallNow(); };
    // These four are captured as plain pointers by most functions below, so they must live as long
    // as those can be called.
    MeetingsLibrary *library = feature.library();
    MeetingCoordinator *coordinator = feature.coordinator();
    MeetingPreferences *preferences = feature.preferences();
    MeetingFolderLibrary *folderLibrary = feature.folders();

    entries = [library] { return library->entries(); };
    digest = [library](const QUuid &id) -> std::optional<library::Digest> {
        const auto found = library->digests().constFind(id);
        // A meeting without a digest gives nullopt, which a caller can tell apart from a digest
        // that is there but empty.
        if (found == library->digests().constEnd())
            return std::nullopt;
        return *found;
    };
    isIndexed = [library](const QUuid &id) { return library->isIndexed(id); };
    refreshMeeting = [library](QUuid id) -> QCoro::Task<void> { co_await library->refreshMeeting(id); };
    liveState = [coordinator](const QUuid &id) { return liveRecordingPaused(id, *coordinator); };
    // The notes service may be absent. Then notesActivity isn't set here and no signal is
    // connected for it.
    if (MeetingNotesService *notes = feature.notes()) {
        notesActivity = [notes = QPointer<MeetingNotesService>(notes)](const QUuid &id) -> MeetingNotesActivityKind {
            // Held weakly, so once the service is gone the answer is the same as for a meeting
            // with no activity.
            if (!notes)
                return std::nullopt;
            const auto found = notes->activity().constFind(id);
            return found == notes->activity().constEnd() ? MeetingNotesActivityKind() : MeetingNotesActivityKind(found->kind);
        };
        connect(notes, &MeetingNotesService::activityChanged, this, &MeetingPreviewServices::changed);
    }
    notesWithAI = [preferences] { return preferences->notesWithAI(); };
    // An empty reason is returned once the feature is gone.
    aiUnavailable = [feature = QPointer<MeetingFeature>(&feature)] { return feature ? feature->aiUnavailableReason() : QString(); };
    connect(&feature, &MeetingFeature::aiAvailabilityChanged, this, &MeetingPreviewServices::notifyChanged);
    days = [&upcoming] { return upcoming.days(); };
    lastTime = [library](MeetingSeriesKey key, QDateTime start) -> QCoro::Task<std::optional<MeetingsLibrary::LastTime>> {
        co_return co_await library->lastTime(std::move(key), std::move(start));
    };
    folders = [folderLibrary] { return folderLibrary->folders(); };
    rules = [folderLibrary](const QUuid &id) { return folderLibrary->rules(id); };
    // The folder library finds the folder's meetings among the entries passed in, so the count
    // follows the library's entries at the moment of the call.
    meetingCount = [folderLibrary, library](const QUuid &id) { return int(folderLibrary->meetings(id, library->entries()).size()); };
    foldersReadOnly = [folderLibrary] { return folderLibrary->isReadOnly(); };
    QPointer<MeetingFeature> owner(&feature);
    mentionDocument = [owner](const QUuid &id) -> std::shared_ptr<MeetingMentionDocument> {
        if (!owner)
            return nullptr;
        // The shared pointer takes over the opened document, and the port made from it keeps it
        // alive. If no document was opened, the port is null too.
        return MeetingMentionDocument::over(std::shared_ptr<MeetingDocument>(owner->openDocument(id)));
    };
    // A re-pointed mention changes the meeting's digest and may change its tasks' people.
    QPointer<MeetingsLibrary> libraryRef(library);
    MeetingPreviewMentionsText::RefreshLibrary refresh = [libraryRef](QUuid id) -> QCoro::Task<void> {
        // A refresh can be asked for after the library is gone; it then ends without doing
        // anything.
        if (libraryRef)
            co_await libraryRef->refreshEdited(id);
    };
    // Replaces the default maker with one that passes the refresh on, so a re-pointed mention also
    // reaches the library.
    makeMentions = [refresh, &clock, &clipboard](MeetingPreviewMentions &mentions, QWidget *parent) -> QWidget * {
        return new MeetingPreviewMentionsText(mentions, refresh, &clock, clipboard, parent);
    };
    // The actions object is built once and moves into the function, which keeps it for later
    // calls.
    stopSyncing = [actions = MeetingFolderActions(folderActions)](MeetingSeriesRule rule) -> QCoro::Task<void> {
        co_await actions.stopSyncing(std::move(rule));
    };

    // Signals are connected straight to the change signal, so a change in any of these sources
    // leads listeners to ask again. A function added above over another source needs its own
    // connection here, or previews would go on showing the old answer.
    for (auto signal : {&MeetingsLibrary::entriesChanged, &MeetingsLibrary::digestsChanged, &MeetingsLibrary::hasIndexedChanged})
        connect(library, signal, this, &MeetingPreviewServices::changed);
    connect(coordinator, &MeetingCoordinator::stateChanged, this, &MeetingPreviewServices::changed);
    connect(coordinator, &MeetingCoordinator::snapshotChanged, this, &MeetingPreviewServices::changed);
    connect(preferences, &MeetingPreferences::changed, this, &MeetingPreviewServices::changed);
    connect(folderLibrary, &MeetingFolderLibrary::changed, this, &MeetingPreviewServices::changed);
    connect(&upcoming, &UpcomingMeetings::daysChanged, this, &MeetingPreviewServices::changed);
    // Belongs to the default homeTab function, which reads the navigator set at the top of this
    // constructor.
    connect(feature.navigator(), &MeetingsNavigator::homeTabChanged, this, &MeetingPreviewServices::changed);
}

} // namespace qh

#include "moc_MeetingPreviewServices.cpp"
