/*
 * Registers the meeting search dialog's screens in the catalogue, each drawn over a real library
 * in a temporary directory. ScreenData writes the sample meetings and waits until they are
 * indexed; searchScreen then puts the dialog in a modal layer over a backdrop that keeps the data
 * alive. What needs a visible dialog, the debounced lookup and the date menu, is left to callbacks
 * that run after the screen is shown. The lookup moves only when the manual clock is advanced, so
 * the picture does not depend on real typing time.
 */
#include "ui/meetings/search/MeetingSearchScreens.h"

#include "core/StoredJson.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingTranscript.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/main/shell/ModalOverlay.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

namespace qh {

namespace {

const QSize kScreen(760, 540);

using Json = meetingjson::Json;

// Two speakers' lines, 10 s apart; the first speaker is the user.
Json transcriptOf(const QStringList &lines)
{
    MeetingTranscript transcript;
    MeetingTranscript::Speaker self;
    self.id = QStringLiteral("S0");
    self.isSelf = true;
    MeetingTranscript::Speaker other;
    other.id = QStringLiteral("S1");
    transcript.speakers = {self, other};
    for (int i = 0; i < lines.size(); ++i) {
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("m%1").arg(i * 10000);
        u.speaker = i % 2 ? QStringLiteral("S1") : QStringLiteral("S0");
        u.start = double(i) * 10;
        u.end = u.start + 9;
        u.text = lines[i];
        transcript.utterances.push_back(u);
    }
    return transcript.toJson();
}

// AI notes whose overview is `overview`.
Json notesOf(const QString &overview)
{
    // The notes proper are nested under "notes" in an outer document that carries the version and
    // generation fields.
    Json payload = Json::object();
    payload["actionItems"] = Json::array();
    payload["gist"] = "Where the team stands";
    payload["overview"] = json::fromString(overview);
    payload["openQuestions"] = Json::array();
    payload["title"] = "Notes";
    payload["language"] = "en";
    Json document = Json::object();
    document["version"] = 2;
    document["generation"] = "screens";
    document["generatedAt"] = 800000000;
    document["transcriptRevision"] = 0;
    document["notes"] = payload;
    return document;
}

// A small meetings library on disk, loaded and indexed when made.
struct ScreenData {
    // Declared first so that it is destroyed last: the directory must still be there while the
    // stores and libraries below are torn down.
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<MeetingPeopleStore> people;
    std::unique_ptr<MeetingsLibrary> library;
    std::unique_ptr<MeetingFolderStore> folderStore;
    std::unique_ptr<MeetingFolderLibrary> folders;
    MeetingsNavigator navigator;
    ScreenAskSession ask;
    // Set only when the sample folder was created, so it stays empty for a library without
    // meetings.
    std::optional<QUuid> finance;

    ScreenData(Clock &clock, const QDateTime &now, bool withMeetings)
    {
        const QString root = dir.path() + QStringLiteral("/Meetings");
        QDir().mkpath(root);
        store = std::make_unique<MeetingStore>(root, clock);
        people = std::make_unique<MeetingPeopleStore>(root + QStringLiteral("/people.json"));
        folderStore = std::make_unique<MeetingFolderStore>(root + QStringLiteral("/folders.json"), clock);
        if (withMeetings) {
            // Three titles hold the word "budget". The other two meetings, Design sync and Hiring
            // plan, get it from a transcript line and from the notes, so the query "budget" has
            // something to find in each of the three places.
            const QStringList titles{QStringLiteral("Budget review"), QStringLiteral("Q3 budget with finance"),
                                     QStringLiteral("Design sync"), QStringLiteral("Hiring plan"), QStringLiteral("Budget wrap-up")};
            for (int i = 0; i < titles.size(); ++i) {
                MeetingRecord record;
                // Derived from the title, so the folder step below can work out the same id again
                // without keeping the records.
                record.id = QUuid::createUuidV5(QUuid(), titles[i]);
                // Each meeting starts 20 hours before the one above it: 3, 23, 43, 63 and 83 hours
                // before `now`.
                record.startedAt = now.addSecs(-3600 * (3 + 20 * i));
                record.title = titles[i];
                record.titleSource = MeetingTitleSource::User;
                record.phase = MeetingPhase::Ready;
                record.notes = MeetingNotesState::Ready;
                // The lambda borrows `record` and `i` from this pass of the loop, so it must have
                // run before the pass ends.
                store->sync([&](MeetingStore &s) {
                    QDir().mkpath(s.meetingFolder(record.id));
                    (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
                    // Words that only the transcript or the notes hold, for the full-text hits.
                    if (i == 2)
                        (void)s.writeFile(transcriptOf({QStringLiteral("Let's look at the launch screens first."),
                                                        QStringLiteral("The illustrations went over budget, so we cut two of them.")}),
                                          QStringLiteral("transcript.json"), record.id);
                    if (i == 3)
                        (void)s.writeFile(notesOf(QStringLiteral("Two engineers join in the autumn; the budget allows a third in spring.")),
                                          QStringLiteral("notes.json"), record.id);
                });
            }
            const auto created = folderStore->sync([](MeetingFolderStore &s) {
                return s.createFolder(QStringLiteral("Finance"), QString(), {FolderIcon::Chart, FolderColor::Green});
            });
            if (created) {
                finance = created->id;
                // Only the first two meetings go into the folder, so filtering by it leaves out
                // the other three, Budget wrap-up among them.
                for (const QString &title : {titles[0], titles[1]})
                    (void)folderStore->sync([&](MeetingFolderStore &s) {
                        return s.setMeeting(QUuid::createUuidV5(QUuid(), title), *finance, true);
                    });
            }
        }
        library = std::make_unique<MeetingsLibrary>(*store, *people, clock);
        folders = std::make_unique<MeetingFolderLibrary>(*folderStore);
        QEventLoop loop;
        // Connected before refresh starts, so an end of indexing that comes early is not lost
        // between the two.
        QObject::connect(library.get(), &MeetingsLibrary::indexingFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QCoro::waitFor(library->refresh());
        // If indexing ended during refresh, the quit came before the loop ran and had no effect;
        // entering the loop now would wait for a signal that has already passed.
        if (!library->hasIndexed())
            loop.exec();
        QCoro::waitFor(folders->load());
    }

    MeetingSearchModel::Services services(Clock &clock)
    {
        // The route for opening a meeting, the window callback and the time zone are left to the
        // constructor and the defaults of Services. The session belongs to this object, like
        // everything else referred to here.
        return {*library, *folders, navigator, clock, std::ref(ask.session())};
    }
};

// A page under the main window's modal layer, which holds the card as the application shows
// it: centred over the scrim, with the shadow the card asks for.
class Backdrop final : public ScreenBackdrop {
public:
    Backdrop() : ScreenBackdrop(QHColor::backgroundTertiary) {}
};

QWidget *searchScreen(ScreenContext &context, bool withMeetings, const QString &query, bool openDates, bool inFolder = false)
{
    auto data = std::make_shared<ScreenData>(context.clock(), ScreenContext::fixedNow(), withMeetings);
    auto *backdrop = new Backdrop;
    // The dialog's model keeps references into the data, so the backdrop shares ownership and the
    // library lives as long as the screen needs it.
    backdrop->hold(data);
    new QHOverlayHost(backdrop, context.clock());
    const auto services = data->services(context.clock());
    // Without the sample folder this is empty, and the dialog opens with no folder filter.
    const std::optional<QUuid> folder = inFolder ? data->finance : std::nullopt;
    auto *dialog = new MeetingSearchDialog(services, {query, folder}, [] {});
    (new ModalLayer(backdrop, context.clock()))->setCard(dialog);
    // Puts the highlight on the second row, as the index counts from 0.
    dialog->model().setSelected(1);
    if (!query.isEmpty()) {
        ManualClock &clock = context.clock();
        context.afterShown([dialog, &clock] {
            // The manual clock does not move by itself: the debounce of 150 ms has to be stepped
            // over before the full-text lookup can begin.
            clock.advance(MeetingSearchModel::kDebounce);
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                // The lookup's end is read from the model every 5 ms, while the loop lets its work
                // go on. After 5 s the wait is given up and the screen is drawn with what there
                // is.
                if (!dialog->model().isLookingUp())
                    loop.quit();
            });
            poll.start(5);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
            // Selected again because the results may have changed with the lookup; the picture
            // should show the second row highlighted either way.
            dialog->model().setSelected(1);
        });
    }
    // Registered after the lookup's callback. The menu is opened only once the dialog is shown.
    if (openDates)
        context.afterShown([dialog] { dialog->openDateMenu(); });
    return backdrop;
}

} // namespace

void registerMeetingSearchScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meeting-search-results"), kScreen,
                  [](ScreenContext &c) { return searchScreen(c, true, QStringLiteral("budget"), false); });
    catalogue.add(QStringLiteral("meeting-search-recent-date-menu"), kScreen,
                  [](ScreenContext &c) { return searchScreen(c, true, QString(), true); });
    // An empty query with the folder set: the dialog starts on the Finance folder and its two
    // meetings.
    catalogue.add(QStringLiteral("meeting-search-folder-filter"), kScreen,
                  [](ScreenContext &c) { return searchScreen(c, true, QString(), false, true); });
    catalogue.add(QStringLiteral("meeting-search-empty"), kScreen, [](ScreenContext &c) { return searchScreen(c, false, QString(), false); });
}

} // namespace qh
