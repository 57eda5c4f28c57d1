/*
 * Wraps parts of the meetings feature in closures that a page can keep without keeping the feature
 * alive. The closures hold QPointers and pass them by value to the small coroutines at the top,
 * which test them and finish with nothing, an empty list or no value when the object is gone.
 * folderEnvironment works differently: it hands out plain references, so it checks each service up
 * front.
 */
#include "ui/meetings/home/MeetingFeatureServices.h"

#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/meetings/folders/FolderMeetings.h"

#include <QPointer>

namespace qh::MeetingFeatureServices {

namespace {

// A free coroutine and not a coroutine lambda: its parameter is copied into the coroutine's frame,
// while a lambda's captures would go with the closure if that were destroyed during the load.
QCoro::Task<void> load(QPointer<MeetingFolderLibrary> folders)
{
    if (folders)
        co_await folders->load();
}

QCoro::Task<void> flush(QPointer<MeetingSummaryDrafts> drafts, QUuid meeting)
{
    if (drafts)
        co_await drafts->flush(meeting);
}

// The preference is read on each call, so turning calendars off takes effect in closures already
// handed out.
QCoro::Task<QStringList> attendees(QPointer<MeetingFeature> feature, QString eventID)
{
    // The calendar is the feature's and lives as long as it.
    if (!feature || !feature->calendar() || !feature->preferences() || !feature->preferences()->calendarEnabled())
        co_return QStringList{};
    co_return co_await feature->calendar()->attendees(std::move(eventID));
}

QCoro::Task<std::optional<MeetingAskSources>> documentSources(QPointer<MeetingDocument> document)
{
    co_return document ? document->askSources() : std::nullopt;
}

} // namespace

std::function<QCoro::Task<void>()> loadFolders(MeetingFeature &feature)
{
    // The library is looked up once, when the closure is made; if there is none then, calling the
    // closure does nothing.
    return [folders = QPointer<MeetingFolderLibrary>(feature.folders())] { return load(folders); };
}

std::function<QCoro::Task<void>(QUuid)> flushDrafts(MeetingFeature &feature)
{
    return [drafts = QPointer<MeetingSummaryDrafts>(feature.summaryDrafts())](QUuid id) { return flush(drafts, id); };
}

std::function<QCoro::Task<QStringList>(QString)> calendarAttendees(MeetingFeature &feature)
{
    return [weak = QPointer<MeetingFeature>(&feature)](QString eventID) { return attendees(weak, std::move(eventID)); };
}

std::function<std::shared_ptr<MeetingAskSession>(MeetingDocument &)> documentAskSession(MeetingFeature &feature)
{
    return [weak = QPointer<MeetingFeature>(&feature)](MeetingDocument &document) -> std::shared_ptr<MeetingAskSession> {
        if (!weak || !weak->asker())
            return nullptr;
        // Weak as well, because the session can outlive the document; a question asked after that
        // gets no sources.
        const QPointer<MeetingDocument> source(&document);
        return weak->askSession(std::optional(document.id()),
                                [source](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) {
                                    return documentSources(source);
                                });
    };
}

std::optional<FolderActionsEnvironment> folderEnvironment(MeetingFeature &feature, const MainWindowContext &context, QObject *owner)
{
    // Checked before the adapter is made, so a refusal leaves nothing behind under the owner.
    if (!feature.folders() || !feature.library() || !context.dialogs || !context.toasts)
        return std::nullopt;
    auto *meetings = new LibraryFolderMeetings(*feature.library(), owner);
    return FolderActionsEnvironment{*feature.folders(), *meetings, *context.dialogs, *context.toasts};
}

} // namespace qh::MeetingFeatureServices
