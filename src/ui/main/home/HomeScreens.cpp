/*
 * Builds the Home page over invented data and registers it in the catalogue as a set of named
 * screens. Each registered builder calls homeScreen, which creates a Fixture, lets setUp fill it,
 * builds the page inside a PageCardFrame and last runs the optional step that needs a finished
 * page. homeScreenPage instead returns the bare page, using the caller's toasts and undo stack.
 * The sample times count from ScreenContext::fixedNow and the ids come from fixed strings, so
 * neither depends on when a screen is built.
 */
#include "ui/main/home/HomeScreens.h"

#include "doubles/FixedHomeSources.h"

#include "core/AppDefaults.h"
#include "core/StoredJson.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/home/HistoryList.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/main/home/HomePage.h"
#include "ui/main/pagekit/PageCardFrame.h"
#include "ui/screens/ScreenCatalogue.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QUndoStack>

namespace qh {

namespace {

using namespace std::chrono_literals;

const QSize designed(1126, 798); // the page card of a 1350 × 850 window
const QSize smallest(976, 668);  // and of a 1200 × 720 one

// Owns what the page reaches through the plain pointers in HomePageContext, so it must outlive the
// page. Member order matters: defaults needs the path from dir, and destruction runs backwards, so
// the undo stack goes first, then the toasts and the store, and the directory is removed last.
struct Fixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Screens")};
    // A pointer because the store needs the screen's clock, which is known only after the fixture
    // exists; toasts is one for the same reason.
    std::unique_ptr<TranscriptHistoryStore> store;
    FixedHomeStatus status;
    FixedKeptRecordings recordings;
    FixedHomeMeetings meetings;
    std::unique_ptr<ToastCenter> toasts;
    QUndoStack undo;
};

// The id is derived from the raw text, so it is the same on each run, and two samples with the
// same raw text would share an id.
HistoryTranscript transcript(const QString &raw, const QDateTime &at, std::optional<QString> enhanced = std::nullopt)
{
    HistoryTranscript t;
    t.id = QUuid::createUuidV5(QUuid(), raw);
    t.rawText = raw;
    t.enhancedText = enhanced;
    t.capturedAt = at;
    t.audioDuration = 6;
    // Taken last so that the JSON holds the fields set above.
    t.stored = t.toJson();
    return t;
}

// Covers the kinds of row the page has to show: enhanced and raw only, pinned, hidden and
// recovered, spread from ten minutes to four days before the fixed time.
std::vector<HistoryTranscript> sampleHistory()
{
    const QDateTime now = ScreenContext::fixedNow();
    HistoryTranscript pinned = transcript(QStringLiteral("my address is twelve example street springfield"), now.addDays(-3),
                                          QStringLiteral("My address is 12 Example Street, Springfield."));
    pinned.pinned = true;
    HistoryTranscript hidden = transcript(QStringLiteral("note to self call the bank"), now.addSecs(-3600));
    hidden.dismissed = true;
    HistoryTranscript recovered = transcript(QStringLiteral("Can you send me the slides before the review tomorrow?"),
                                             now.addDays(-1).addSecs(-7200));
    // The recovery time has no field set here; HomePresentation::recoveredAt reads it from the
    // stored JSON, so it is added once transcript() has filled that.
    recovered.stored["recoveredAt"] = json::fromDate(now.addDays(-1));
    return {transcript(QStringLiteral("um so the deploy went fine just a few warnings"), now.addSecs(-600),
                       QStringLiteral("The deploy went fine, just a few warnings in the logs. I'll look into them after "
                                      "lunch and write up what I find for the team.")),
            hidden,
            transcript(QStringLiteral("Thanks for the quick turnaround on the contract."), now.addSecs(-5400)),
            pinned,
            recovered,
            transcript(QStringLiteral("Let's move the retro to Thursday at three."), now.addDays(-1).addSecs(-9000)),
            transcript(QStringLiteral("Remind me to order more coffee filters."), now.addDays(-4))};
}

// setUp runs before the page is built and sees only the data; after runs once the page sits in its
// frame and may drive it. Setting service state in setUp means the page finds it on its first
// read.
QWidget *homeScreen(ScreenContext &context, const std::function<void(Fixture &)> &setUp,
                    const std::function<void(HomePage &, Fixture &)> &after = {})
{
    auto fixture = std::make_shared<Fixture>();
    fixture->toasts = std::make_unique<ToastCenter>(context.clock());
    fixture->store = std::make_unique<TranscriptHistoryStore>(fixture->dir.filePath(QStringLiteral("TranscriptHistory.json")),
                                                              fixture->defaults, context.clock());
    // The store and the toasts must exist by now, since withHistory writes straight into the
    // store.
    setUp(*fixture);
    auto *frame = new PageCardFrame(context.clock(), fixture->toasts.get());
    // The frame shares ownership of the fixture. Without this the last reference would go when
    // this function returns, and the page would be left with dangling pointers.
    frame->keep(fixture);
    HomePageContext c;
    c.history = fixture->store.get();
    c.keptRecordings = &fixture->recordings;
    c.status = &fixture->status;
    c.meetings = &fixture->meetings;
    c.toasts = fixture->toasts.get();
    c.undoStack = &fixture->undo;
    c.clock = &context.clock();
    // Reports success without touching the clipboard, so building a screen leaves the user's
    // clipboard alone.
    c.copyText = [](const QString &) { return true; };
    c.fullName = [] { return QStringLiteral("Mary Major"); };
    auto *page = new HomePage(c);
    frame->setPage(page);
    if (after)
        after(*page, *fixture);
    return frame;
}

// Fills the history, one failed and one queued recording, and a meeting. The status is left as it
// is, so a screen can add its own alert on top.
void withHistory(Fixture &f)
{
    f.store->setTranscripts(sampleHistory());
    f.recordings.list = {{QUuid::createUuidV5(QUuid(), QStringLiteral("kept")), ScreenContext::fixedNow().addSecs(-300), true},
                         {QUuid::createUuidV5(QUuid(), QStringLiteral("queued")), ScreenContext::fixedNow().addSecs(-200), false}};
    // Starts 25 minutes after the fixed time, which countdownText words as "in 25 min" when given
    // that same time.
    f.meetings.meeting = HomeMeeting{QStringLiteral("Design review"), ScreenContext::fixedNow().addSecs(25 * 60),
                                     QUrl(QStringLiteral("https://meet.example.com/design-review"))};
}

// The blocker for a machine with no downloaded speech model: kind says the model selection is at
// fault, issue.kind says why.
dictation::StartBlocker noModel()
{
    dictation::StartBlocker b;
    b.kind = dictation::StartBlocker::Kind::ModelSelection;
    b.issue.kind = dictation::ModelSelectionIssue::Kind::NoDownloadedModels;
    return b;
}

} // namespace

// There is no frame here to hold the fixture, so the page itself must. The fixture's own toasts
// stay null and its undo stack unused; the caller's are passed on instead and have to outlive the
// page.
QWidget *homeScreenPage(ScreenContext &context, ToastCenter *toasts, QUndoStack *undo)
{
    auto fixture = std::make_shared<Fixture>();
    fixture->store = std::make_unique<TranscriptHistoryStore>(fixture->dir.filePath(QStringLiteral("TranscriptHistory.json")),
                                                              fixture->defaults, context.clock());
    withHistory(*fixture);
    HomePageContext c;
    c.history = fixture->store.get();
    c.keptRecordings = &fixture->recordings;
    c.status = &fixture->status;
    c.meetings = &fixture->meetings;
    c.toasts = toasts;
    c.undoStack = undo;
    c.clock = &context.clock();
    c.copyText = [](const QString &) { return true; };
    c.fullName = [] { return QStringLiteral("Mary Major"); };
    // The connection below holds the fixture through its captured pointer. QObject emits destroyed
    // from its own destructor, after HomePage's has run, so the data is still there while the page
    // tears down.
    auto *page = new HomePage(c);
    // The data goes once the page is gone.
    QObject::connect(page, &QObject::destroyed, [fixture] {});
    return page;
}

void registerHomeScreens(ScreenCatalogue &catalogue)
{
    // Each pass adds two screens, giving home-history and home-empty at the designed size and the
    // same names with "-small" at the smallest.
    for (const auto &[suffix, size] : {std::pair{QString(), designed}, std::pair{QStringLiteral("-small"), smallest}}) {
        catalogue.add(QStringLiteral("home-history") + suffix, size,
                      [](ScreenContext &context) { return homeScreen(context, withHistory); });
        catalogue.add(QStringLiteral("home-empty") + suffix, size, [](ScreenContext &context) {
            // withHistory is not called, so the store stays empty, and no dictation key is
            // selected.
            return homeScreen(context, [](Fixture &f) { f.status.input.hotkey = HotkeyOption::None; });
        });
    }
    catalogue.add(QStringLiteral("home-download"), designed, [](ScreenContext &context) {
        return homeScreen(context, [](Fixture &f) {
            withHistory(f);
            f.status.input.startBlocker = noModel();
            // A fraction of one, here 42.4 percent. The blocker is the same as in
            // home-alert-attention; only the running download sets this screen apart.
            f.status.input.modelDownloadProgress = 0.424;
        });
    });
    catalogue.add(QStringLiteral("home-alert-attention"), designed, [](ScreenContext &context) {
        return homeScreen(context, [](Fixture &f) {
            withHistory(f);
            f.status.input.startBlocker = noModel();
        });
    });
    catalogue.add(QStringLiteral("home-alert-error"), designed, [](ScreenContext &context) {
        return homeScreen(context, [](Fixture &f) {
            withHistory(f);
            f.status.input.preferencesCanSave = false;
        });
    });
    catalogue.add(QStringLiteral("home-search"), designed, [](ScreenContext &context) {
        // As the user searches: the field opened, then the words typed into it.
        return homeScreen(context, withHistory, [](HomePage &page, Fixture &) {
            page.searchField()->setSearching(true);
            // Four samples contain "the" and are visible; the note about the bank contains it too
            // but is hidden, so searchResults leaves it out.
            page.setSearchText(QStringLiteral("the"));
        });
    });
    catalogue.add(QStringLiteral("home-no-results"), smallest, [](ScreenContext &context) {
        return homeScreen(context, withHistory, [](HomePage &page, Fixture &) {
            page.searchField()->setSearching(true);
            // No sample text contains this word, so the search finds nothing.
            page.setSearchText(QStringLiteral("zebra"));
        });
    });
    catalogue.add(QStringLiteral("home-scrolled"), smallest, [](ScreenContext &context) {
        return homeScreen(context, withHistory, [&context](HomePage &page, Fixture &) {
            // Scrolled into the pinned section: its header sticks to the top of the list.
            HistoryList *list = page.list();
            // Deferred because a scroll bar clamps its value to its range, and the range is known
            // only after layout. The list pointer is captured by value since the local variable is
            // gone by then.
            context.afterShown([list] { list->verticalScrollBar()->setValue(200); });
        });
    });
    catalogue.add(QStringLiteral("home-hover-and-toast"), designed, [](ScreenContext &context) {
        return homeScreen(context, withHistory, [](HomePage &page, Fixture &f) {
            // A deletion shows its toast; a row under the pointer shows its buttons.
            page.remove(f.store->transcripts().back());
            const auto &items = page.list()->items();
            for (int i = 0; i < items.size(); ++i) {
                // Items hold more than rows, so the index has to be searched for by type, section
                // and row. Sections count from zero: this is the first row of the third. If none
                // fits, no row is hovered.
                if (items[i].type == HistoryList::Item::Type::row && items[i].section == 2 && items[i].row == 0) {
                    page.list()->setHoveredItem(i);
                    break;
                }
            }
        });
    });
}

} // namespace qh
