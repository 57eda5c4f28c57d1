/*
 * Builds a throwaway meetings library in a temporary directory for a search model to run on. The
 * constructor writes the sample records first, then creates the libraries over the stores and
 * blocks until the meetings are indexed and the folders loaded. The services refer to the
 * libraries and the navigator kept here, so this object has to outlive the models that use them.
 */
#include "ui/meetings/search/MeetingSearchScreenData.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

namespace qh {

// Members are destroyed from last to first: the libraries go before the stores they were built on,
// and the directory is removed last, when nothing here works in it any more.
struct MeetingSearchScreenData::Private {
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<MeetingPeopleStore> people;
    std::unique_ptr<MeetingsLibrary> library;
    std::unique_ptr<MeetingFolderStore> folderStore;
    std::unique_ptr<MeetingFolderLibrary> folders;
    MeetingsNavigator navigator;
};

MeetingSearchScreenData::MeetingSearchScreenData(Clock &clock, const QDateTime &now, bool withMeetings) : d(std::make_unique<Private>())
{
    const QString root = d->dir.path() + QStringLiteral("/Meetings");
    QDir().mkpath(root);
    d->store = std::make_unique<MeetingStore>(root, clock);
    d->people = std::make_unique<MeetingPeopleStore>(root + QStringLiteral("/people.json"));
    d->folderStore = std::make_unique<MeetingFolderStore>(root + QStringLiteral("/folders.json"), clock);
    if (withMeetings) {
        const QStringList titles{QStringLiteral("Budget review"), QStringLiteral("Q3 budget with finance"), QStringLiteral("Design sync"),
                                 QStringLiteral("Hiring plan"), QStringLiteral("Budget wrap-up")};
        for (int i = 0; i < titles.size(); ++i) {
            MeetingRecord record;
            // The id is derived from the title, so it is the same on every run; two equal titles
            // would share one id.
            record.id = QUuid::createUuidV5(QUuid(), titles[i]);
            // The starts lie 3, 23, 43, 63 and 83 hours before `now`, newest first.
            record.startedAt = now.addSecs(-3600 * (3 + 20 * i));
            record.title = titles[i];
            record.titleSource = MeetingTitleSource::User;
            record.phase = MeetingPhase::Ready;
            record.notes = MeetingNotesState::Ready;
            d->store->sync([&](MeetingStore &s) {
                QDir().mkpath(s.meetingFolder(record.id));
                (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            });
        }
        (void)d->folderStore->sync([](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("Finance"), QString(), {}); });
    }
    d->library = std::make_unique<MeetingsLibrary>(*d->store, *d->people, clock);
    d->folders = std::make_unique<MeetingFolderLibrary>(*d->folderStore);
    QEventLoop loop;
    QObject::connect(d->library.get(), &MeetingsLibrary::indexingFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QCoro::waitFor(d->library->refresh());
    // Indexing may already have ended while refresh was awaited. The signal then reached a loop
    // that was not running, and waiting for it here would miss it.
    if (!d->library->hasIndexed())
        loop.exec();
    QCoro::waitFor(d->folders->load());
}

// Defaulted here because the unique_ptr can delete Private only where the struct is complete.
MeetingSearchScreenData::~MeetingSearchScreenData() = default;

MeetingSearchModel::Services MeetingSearchScreenData::services(Clock &clock) const
{
    return {*d->library, *d->folders, d->navigator, clock, nullptr, [] { return true; }, {}, {}, QTimeZone::systemTimeZone()};
}

} // namespace qh
