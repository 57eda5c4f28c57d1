#include "sentinel/Sentinel.h"
#include "shell/ShellServices.h"
#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "core/StoredJson.h"
#include "ui/design/controls/TooltipRegions.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/controls/CopyFeedback.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/lists/PageMessageView.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/main/home/HistoryList.h"
#include "ui/main/home/HomePage.h"
#include "ui/main/home/HomeServiceSources.h"
#include "ui/main/home/HomeWidgets.h"
#include "ui/main/pagekit/PageText.h"
#include "vocabulary/history/TranscriptHistoryStore.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHTimeText.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>
#include <QUndoStack>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// The design kit's icon label under `root` with this title.
const QHLabel *kitLabel(const QWidget *root, const QString &title)
{
    for (const QHLabel *label : root->findChildren<QHLabel *>())
        if (label->title() == title)
            return label;
    return nullptr;
}

class FakeStatus final : public HomeStatusSource {
public:
    HomeAlertPresentation::Input input;
    std::optional<QString> key;
    int cancelled = 0;
    HomeAlertPresentation::Input alertInput() const override { return input; }
    void cancelDownloads() override { ++cancelled; }
    bool requestPasting() override { return false; }
    void requestInputPermissions() override {}
    void retryFn() override {}
    std::optional<QString> dictationKeyLabel() const override { return key; }
    void set(std::function<void(HomeAlertPresentation::Input &)> change)
    {
        change(input);
        Q_EMIT changed();
    }
};

class FakeRecordings final : public HomeKeptRecordings {
public:
    QList<KeptRecording> list;
    QList<QUuid> retried;
    QList<KeptRecording> pending() const override { return list; }
    void retry(const QUuid &id) override { retried << id; }
    void discard(const QUuid &id) override
    {
        list.removeIf([&](const KeptRecording &r) { return r.id == id; });
        Q_EMIT changed();
    }
};

class FakeMeetings final : public HomeMeetingSource {
public:
    std::optional<HomeMeeting> meeting;
    QList<QUrl> joined;
    std::optional<HomeMeeting> nextMeeting() const override { return meeting; }
    void join(const QUrl &link) override { joined << link; }
};

// 2026-05-06 14:00 local time, a Wednesday.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 5, 6), QTime(14, 0), QTimeZone::systemTimeZone());
}

HistoryTranscript transcript(const QString &raw, const QDateTime &at, std::optional<QString> enhanced = std::nullopt)
{
    HistoryTranscript t;
    t.id = QUuid::createUuid();
    t.rawText = raw;
    t.enhancedText = enhanced;
    t.capturedAt = at;
    t.audioDuration = 3;
    t.stored = t.toJson();
    return t;
}

struct Home {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Test")};
    ManualClock clock{fixedNow()};
    ManualClock bootClock{fixedNow()}; // stands for the clock that counts the time asleep
    std::unique_ptr<TranscriptHistoryStore> store;
    FakeStatus status;
    FakeRecordings recordings;
    FakeMeetings meetings;
    ToastCenter toasts{clock};
    QUndoStack undo;
    QStringList clipboard;
    bool clipboardWorks = true;
    QList<std::pair<SettingsTab, std::optional<SettingsAnchor>>> settings;
    QWidget window;
    std::unique_ptr<HomePage> page;

    explicit Home(const std::function<void(Home &)> &before = {})
    {
        if (before)
            before(*this);
        store = std::make_unique<TranscriptHistoryStore>(dir.filePath(QStringLiteral("TranscriptHistory.json")), defaults, clock);
        window.resize(1126, 798);
        env::set(&window, qhStaticRendering, true);
        new QHOverlayHost(&window, clock);
    }
    HomePage &open(MenuBarManager *menuBar = nullptr)
    {
        HomePageContext c;
        c.history = store.get();
        c.keptRecordings = &recordings;
        c.status = &status;
        c.meetings = &meetings;
        c.menuBar = menuBar;
        c.toasts = &toasts;
        c.undoStack = &undo;
        c.clock = &clock;
        c.bootClock = &bootClock;
        c.copyText = [this](const QString &text) {
            if (clipboardWorks)
                clipboard << text;
            return clipboardWorks;
        };
        c.fullName = [] { return QStringLiteral("Zezer Dudo"); };
        c.requests.openSettings = [this](SettingsTab tab, std::optional<SettingsAnchor> anchor) { settings.append({tab, anchor}); };
        page = std::make_unique<HomePage>(c, &window);
        page->resize(window.size());
        return *page;
    }
    QStringList sectionTitles() const
    {
        QStringList out;
        for (const auto &s : page->list()->sections())
            out << s.title;
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &s : page->list()->sections())
            for (const auto &r : s.rows)
                out << (r.type == HistoryList::Row::Type::kept ? QStringLiteral("(kept)") : r.transcript.rawText);
        return out;
    }
};

// The pointer moving over the list's rows, delivered to the list itself.
void hover(HistoryList *list, const QPointF &point)
{
    QMouseEvent move(QEvent::MouseMove, point, list->viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
}

// A history of one section in a window, on a clock of its own, at rest; the change is the
// scene's.
motion_check::Scene historyList(const QList<HistoryTranscript> &transcripts, bool searchMode,
                                const std::function<void(HistoryList &)> &change,
                                const std::function<void(HistoryList &)> &before = {})
{
    auto clock = std::make_shared<ManualClock>(fixedNow());
    auto *list = new HistoryList(nullptr, nullptr, *clock);
    list->setFixedSize(560, 160);
    QList<HistoryList::Row> rows;
    for (const HistoryTranscript &t : transcripts)
        rows << HistoryList::Row{HistoryList::Row::Type::transcript, t, {}};
    list->setSections({{QStringLiteral("Today"), std::nullopt, rows}}, searchMode);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(list, {600, 200});
    scene.moves = list;
    if (before)
        before(*list);
    scene.change = [list, change] { change(*list); };
    return scene;
}

// The pointer over the first row, and away over the section's header.
void overFirstRow(HistoryList &list)
{
    hover(&list, list.itemRect(1).center());
}
void awayFromTheRows(HistoryList &list)
{
    hover(&list, list.itemRect(0).center());
}

HistoryTranscript pinnedTranscript()
{
    HistoryTranscript t = transcript("pinned words", fixedNow().addSecs(-60));
    t.pinned = true;
    return t;
}

const QList<motion_check::Row> &historyRows()
{
    using motion_check::Row;
    // An original of two lines behind an enhanced text of one: the swap changes the row's height.
    static const HistoryTranscript enhanced =
        transcript(QStringLiteral("so um the thing is we should probably uh move the launch review to thursday because the "
                                  "deck is not ready and half the team is out on wednesday anyway"),
                   fixedNow().addSecs(-30), QStringLiteral("Move the launch review to Thursday."));
    static const QList<Row> table{
        {"history row", "the pointer comes over it", QHMotion::spring150(), "the fill, the Copy, Pin and More buttons",
         QHReducedMotion::Keep, [] { return historyList({enhanced}, false, overFirstRow); }},
        {"history row", "the pointer leaves it", QHMotion::spring150(), "the fill and the buttons", QHReducedMotion::Keep,
         [] { return historyList({enhanced}, false, awayFromTheRows, overFirstRow); }},
        {"pinned history row in a search", "the pointer comes over it", QHMotion::spring150(),
         "the pin mark giving way to the buttons", QHReducedMotion::Keep,
         [] { return historyList({pinnedTranscript()}, true, overFirstRow); }},
        {"pinned history row in a search", "the pointer leaves it", QHMotion::spring150(),
         "the buttons giving way to the pin mark", QHReducedMotion::Keep,
         [] { return historyList({pinnedTranscript()}, true, awayFromTheRows, overFirstRow); }},
        {"history row", "Show Original", QHMotion::spring150(), "the enhanced text fading into the original, the row's height",
         QHReducedMotion::Fade,
         [] {
             return historyList({enhanced}, false, [](HistoryList &list) {
                 list.perform(enhanced, HomePresentation::RowAction::showOriginal);
             });
         }},
        {"history row", "Show Enhanced", QHMotion::spring150(), "the original fading into the enhanced text, the row's height",
         QHReducedMotion::Fade,
         [] {
             return historyList(
                 {enhanced}, false,
                 [](HistoryList &list) { list.perform(enhanced, HomePresentation::RowAction::showEnhanced); },
                 [](HistoryList &list) { list.setShowsOriginal(enhanced.id, true); });
         }},
    };
    return table;
}

// The meetings feature's calendar pick.
class FakeNextMeeting final : public NextMeetingSource {
public:
    std::optional<ShellMeetingEvent> next;
    std::optional<ShellMeetingEvent> event() const override { return next; }
    QString countdownText(const QDateTime &, const QDateTime &) const override { return {}; }
    void publish(std::optional<ShellMeetingEvent> event)
    {
        next = std::move(event);
        Q_EMIT eventChanged();
    }
};

// The meetings coordinator, which every Join goes through.
class FakeCoordinator final : public MeetingCoordinatorService {
public:
    QList<QUrl> joined;
    MeetingRecordingState state() const override { return MeetingRecordingState::Idle; }
    void prepareForTermination(Done done) override { done(); }
    void join(const QUrl &link) override { joined << link; }
};
// The header's download banner over the download's next report, its Cancel button held.
const QList<keep_check::Row> &homeKeeping()
{
    static const QList<keep_check::Row> table{
        {"home header", "the download reports its next percent", [] {
             auto h = std::make_shared<Home>();
             HomePage &page = h->open();
             const auto downloading = [status = &h->status](double progress) {
                 status->set([progress](HomeAlertPresentation::Input &i) {
                     dictation::StartBlocker b;
                     b.kind = dictation::StartBlocker::Kind::ModelSelection;
                     b.issue.kind = dictation::ModelSelectionIssue::Kind::NoDownloadedModels;
                     i.startBlocker = b;
                     i.modelDownloadProgress = progress;
                 });
             };
             downloading(0.42);
             h->window.show();
             (void)QTest::qWaitForWindowExposed(&h->window);
             keep_check::Scene scene;
             scene.keep = h;
             scene.root = std::shared_ptr<QWidget>(h, &h->window);
             HomeAlertBanner *banner = page.header()->banner();
             scene.pressed = banner ? banner->findChild<QHBannerButton *>() : nullptr;
             scene.focused = scene.pressed;
             scene.publish = [downloading] { downloading(0.431); };
             return scene;
         }},
        // The copy check's glyph is held while another row's copy moves the check: the one glyph
        // goes over there, never one made anew.
        {"history list", "another row is copied while the check shows", [] {
             auto h = std::make_shared<Home>();
             const HistoryTranscript a = transcript("first", fixedNow().addSecs(-10));
             const HistoryTranscript b = transcript("second", fixedNow().addSecs(-20));
             h->store->setTranscripts({a, b});
             HomePage *page = &h->open();
             h->window.show();
             (void)QTest::qWaitForWindowExposed(&h->window);
             page->copy(a, QStringLiteral("first"));
             keep_check::Scene scene;
             scene.keep = h;
             scene.root = std::shared_ptr<QWidget>(h, &h->window);
             HistoryList *list = page->list();
             scene.pressed = list->copyGlyph();
             scene.publish = [page, b] { page->copy(b, QStringLiteral("second")); };
             return scene;
         }},
        {"next meeting card", "the minute turns and the calendar reads the meeting again", [] {
             auto h = std::make_shared<Home>();
             h->meetings.meeting = HomeMeeting{QStringLiteral("Design review"), fixedNow().addSecs(30 * 60),
                                               QUrl(QStringLiteral("https://meet.example.com/abc"))};
             HomePage &page = h->open();
             h->window.show();
             (void)QTest::qWaitForWindowExposed(&h->window);
             keep_check::Scene scene;
             scene.keep = h;
             scene.root = std::shared_ptr<QWidget>(h, &h->window);
             HomeNextMeetingCard *card = page.nextMeetingCard();
             for (QHButton *button : card->findChildren<QHButton *>())
                 if (button->text() == QStringLiteral("Join"))
                     scene.pressed = button;
             scene.focused = scene.pressed;
             Home *home = h.get();
             scene.publish = [home] {
                 home->clock.advance(60s);
                 Q_EMIT home->meetings.changed();
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_HomePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The history's rows move as they promise: the buttons and the pin mark fade with the fill,
    // Show Original and Show Enhanced cross-fade the text while the row's height springs.
    void historyMotion_data() { motion_check::addRows(historyRows()); }
    void historyMotion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(historyRows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void theHistoryListsKeptPinnedAndDays()
    {
        Home h;
        HistoryTranscript pinned = transcript("pinned one", fixedNow().addSecs(-60));
        pinned.pinned = true;
        HistoryTranscript hidden = transcript("hidden one", fixedNow().addSecs(-120));
        hidden.dismissed = true;
        h.store->setTranscripts({pinned, hidden, transcript("today's", fixedNow().addSecs(-300)),
                                 transcript("yesterday's", fixedNow().addDays(-1)), transcript("old", fixedNow().addDays(-30))});
        h.recordings.list = {{QUuid::createUuid(), fixedNow().addSecs(-30), true}};
        HomePage &page = h.open();
        QCOMPARE(page.content(), HomePage::Content::list);
        QCOMPARE(h.sectionTitles(), (QStringList{"Not Transcribed", "Pinned", "Today", "Yesterday", "Apr 6"}));
        QCOMPARE(h.texts(), (QStringList{"(kept)", "pinned one", "hidden one", "today's", "yesterday's", "old"}));
        QCOMPARE(page.list()->sections().at(2).rows.first().type, HistoryList::Row::Type::hidden);
        // The keyboard goes through the pinned rows and the days, not the kept recordings.
        QCOMPARE(page.list()->keyboardOrder().first(), pinned.id);
        QCOMPARE(page.list()->keyboardOrder().size(), 5);
        QCOMPARE(page.header()->greeting()->text(), QStringLiteral("Welcome back, Zezer"));
        // The notice is the kit's icon label, not a text that draws an icon of its own.
        const QHLabel *notice = kitLabel(&page, QStringLiteral("Not kept: this history is cleared when you quit Quillhaven."));
        QVERIFY(notice);
        QCOMPARE(notice->icon(), QHIconName::eyeOff);
    }

    void anEmptyHistoryExplainsHowToDictate()
    {
        Home h;
        h.status.key = QStringLiteral("Fn");
        HomePage &page = h.open();
        QCOMPARE(page.content(), HomePage::Content::empty);
        QCOMPARE(HomePage::emptyDescription(QStringLiteral("Fn")),
                 QStringLiteral("Hold Fn and speak in any app. Your transcripts appear here."));
        QCOMPARE(HomePage::emptyDescription(std::nullopt), QStringLiteral("Dictate in any app and your transcripts appear here."));
        QCOMPARE(page.header()->greeting()->text(), QStringLiteral("Welcome, Zezer"));
        // One kept recording: only its section, and no search field.
        h.recordings.list = {{QUuid::createUuid(), fixedNow(), false}};
        Q_EMIT h.recordings.changed();
        QCOMPARE(page.content(), HomePage::Content::list);
        QCOMPARE(h.sectionTitles(), QStringList{"Not Transcribed"});
        QVERIFY(page.searchField()->isHidden());
        QCOMPARE(page.list()->menuItems(page.list()->sections().first().rows.first(), true).size(), 1);
    }

    // The page left open across midnight (or asleep through it) titles its days by the new
    // date: this afternoon's dictation is "Yesterday" from the first moment of the next day.
    void theDaysMoveOnWhileThePageStaysOpen()
    {
        Home h;
        h.store->setTranscripts({transcript("this afternoon", fixedNow().addSecs(-60)),
                                 transcript("the day before", fixedNow().addDays(-1))});
        HomePage &page = h.open();
        QCOMPARE(h.sectionTitles(), (QStringList{"Today", "Yesterday"}));
        const qint64 toMidnight = fixedNow().msecsTo(QDateTime(fixedNow().date().addDays(1), QTime(0, 0), fixedNow().timeZone()));
        h.clock.advance(std::chrono::milliseconds(toMidnight - 1));
        QCOMPARE(h.sectionTitles(), (QStringList{"Today", "Yesterday"}));
        h.clock.advance(1ms);
        QCOMPARE(h.sectionTitles(), (QStringList{"Yesterday", "Tuesday, May 5"}));
        // And the night after, again.
        h.clock.advance(24h);
        QCOMPARE(h.sectionTitles(), (QStringList{"Wednesday, May 6", "Tuesday, May 5"}));
        QCOMPARE(page.content(), HomePage::Content::list);
    }

    // The search field stands 4 points above the list, over its top-trailing corner, and is
    // drawn whole: nothing around it cuts its top off.
    void theSearchFieldIsDrawnWhole()
    {
        Home h;
        h.store->setTranscripts({transcript("words", fixedNow().addSecs(-60))});
        HomePage &page = h.open();
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QHExpandingSearchField *field = page.searchField();
        QVERIFY(field->isVisible());
        const QRect inPage(field->mapTo(&page, QPoint(0, 0)), field->size());
        const QRect list(page.list()->mapTo(&page, QPoint(0, 0)), page.list()->size());
        QCOMPARE(inPage.top(), list.top() - 4);
        QCOMPARE(inPage.right(), list.right());
        QCOMPARE(field->visibleRegion().boundingRect(), field->rect());
        // Opened, it grows leftwards over the list, its trailing edge where it was.
        field->setSearching(true);
        h.clock.advance(1s);
        QVERIFY(field->width() > 200);
        QCOMPARE(field->mapTo(&page, QPoint(field->width() - 1, 0)), inPage.topRight());
        QCOMPARE(field->visibleRegion().boundingRect(), field->rect());
    }

    void searchFindsVisibleTranscriptsByRawOrEnhancedText()
    {
        Home h;
        HistoryTranscript pinned = transcript("Lunch at the café", fixedNow().addSecs(-60));
        pinned.pinned = true;
        HistoryTranscript hidden = transcript("hidden cafe", fixedNow().addSecs(-70));
        hidden.dismissed = true;
        HistoryTranscript clean = transcript("um", fixedNow().addSecs(-80));
        clean.localCleanText = QStringLiteral("cafe in the clean text only");
        h.store->setTranscripts({pinned, hidden, clean, transcript("see you", fixedNow().addDays(-1), QStringLiteral("CAFÉ later"))});
        HomePage &page = h.open();
        page.setSearchText(QStringLiteral("  cafe "));
        QCOMPARE(h.texts(), (QStringList{"Lunch at the café", "see you"}));
        QCOMPARE(h.sectionTitles(), (QStringList{"Today", "Yesterday"}));
        QVERIFY(page.list()->isSearchMode());
        page.setSearchText(QStringLiteral("zebra"));
        QCOMPARE(page.content(), HomePage::Content::noResults);
        page.setSearchText(QStringLiteral(" \n "));
        QCOMPARE(h.sectionTitles().first(), QStringLiteral("Pinned"));
    }

    // Deleting the last transcript while searching takes the search field away; the query goes
    // with it, so the kept recordings show instead of "No matching transcripts" nobody can clear.
    void theSearchEndsWithTheLastTranscript()
    {
        Home h;
        const HistoryTranscript only = transcript("only words", fixedNow().addSecs(-60));
        h.store->setTranscripts({only});
        h.recordings.list = {{QUuid::createUuid(), fixedNow().addSecs(-30), true}};
        HomePage &page = h.open();
        page.searchField()->setSearching(true);
        page.setSearchText(QStringLiteral("only"));
        QCOMPARE(h.texts(), QStringList{"only words"});
        page.remove(only);
        QVERIFY(page.searchField()->isHidden());
        QCOMPARE(page.content(), HomePage::Content::list);
        QCOMPARE(h.sectionTitles(), QStringList{"Not Transcribed"});
        // A new transcript brings the field back closed and empty, over the whole history.
        h.store->restore(only);
        QVERIFY(!page.searchField()->isHidden());
        QVERIFY(!page.searchField()->isSearching());
        QCOMPARE(page.searchText(), QString());
        QCOMPARE(h.sectionTitles(), (QStringList{"Not Transcribed", "Today"}));
    }

    void copyingConfirmsOnlyWhatReachedTheClipboard()
    {
        Home h;
        HistoryTranscript t = transcript("raw words", fixedNow(), QStringLiteral("Enhanced words."));
        HistoryTranscript hidden = transcript("secret", fixedNow().addSecs(-5));
        hidden.dismissed = true;
        h.store->setTranscripts({t, hidden});
        HomePage &page = h.open();
        QSignalSpy announced(&page, &HomePage::announced);
        page.copy(t, QStringLiteral("Enhanced words."));
        QCOMPARE(h.clipboard, QStringList{"Enhanced words."});
        QCOMPARE(announced.size(), 1);
        // Read out through the page's announcer, which carries the words.
        QCOMPARE(page.announcer()->accessibleName(), QStringLiteral("Copied to the clipboard"));
        page.copy(hidden, QStringLiteral("secret"));
        page.copy(t, QStringLiteral("  \n"));
        QCOMPARE(h.clipboard.size(), 1);
        h.clipboardWorks = false;
        page.copy(t, QStringLiteral("raw words"));
        QCOMPARE(announced.size(), 1);
    }

    // The copied row's copy button turns into the check glyph; copying another row moves the check
    // there at once, and the hold's end turns it back. The hold counts the time asleep: the
    // window's clock, which stops then, never ends it.
    void theCopiedRowShowsTheCheckGlyph()
    {
        Home h;
        const HistoryTranscript a = transcript("first", fixedNow().addSecs(-10));
        const HistoryTranscript b = transcript("second", fixedNow().addSecs(-20));
        h.store->setTranscripts({a, b});
        HomePage &page = h.open();
        h.window.show();
        HistoryList *list = page.list();
        const auto rowUnder = [list](QHCopyGlyph *glyph) {
            const auto item = list->itemAt(QRectF(glyph->geometry()).center());
            if (!item || list->items().at(*item).type != HistoryList::Item::Type::row)
                return QUuid();
            const HistoryList::Item &it = list->items().at(*item);
            return list->sections().at(it.section).rows.at(it.row).id();
        };
        QVERIFY(!list->copyGlyph());

        page.copy(a, QStringLiteral("first"));
        QPointer<QHCopyGlyph> first = list->copyGlyph();
        QVERIFY(first);
        QVERIFY(first->isCopied());
        QVERIFY(first->isVisible());
        QCOMPARE(rowUnder(first), a.id);

        h.bootClock.advance(std::chrono::milliseconds(500));
        page.copy(b, QStringLiteral("second"));
        // The same glyph, moved.
        QHCopyGlyph *second = list->copyGlyph();
        QCOMPARE(second, first.data());
        QVERIFY(second->isCopied());
        QCOMPARE(rowUnder(second), b.id);

        // A's cancelled reset never clears B early; B's own hold does, and with no pointer on
        // the row its buttons and glyph go.
        h.bootClock.advance(std::chrono::milliseconds(1200));
        h.clock.advance(std::chrono::seconds(10));
        QVERIFY(list->copyGlyph() && list->copyGlyph()->isCopied());
        h.bootClock.advance(std::chrono::milliseconds(300));
        QVERIFY(!list->copyGlyph());
    }

    // A row whose menu is open stays highlighted after the pointer leaves for the menu; its
    // "More options" menu also keeps its buttons. Closing the menu lets both go.
    void aRowKeepsItsMarkWhileItsMenuIsOpen()
    {
        Home h;
        const HistoryTranscript a = transcript("first", fixedNow().addSecs(-10));
        h.store->setTranscripts({a});
        HomePage &page = h.open();
        h.window.show();
        HistoryList *list = page.list();
        QHPopoverCenter *popovers = QHOverlayHost::popoversOf(list);
        QVERIFY(popovers);
        const QRectF row = list->itemRect(1);
        const QPoint middle = row.center().toPoint();
        const auto leave = [list] {
            QEvent left(QEvent::Leave);
            QCoreApplication::sendEvent(list, &left);
        };

        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, middle);
        QVERIFY(popovers->current());
        leave();
        QVERIFY(list->isRowHighlighted(a.id));
        QVERIFY(!list->rowShowsButtons(a.id));
        popovers->dismiss();
        QVERIFY(!list->isRowHighlighted(a.id));

        hover(list, middle);
        QVERIFY(list->rowShowsButtons(a.id));
        // The row's buttons say what they do as soon as the pointer reaches them, in the kit's
        // tooltip over the button.
        hover(list, QPointF(row.right() - 86, middle.y()));
        auto *tooltips = list->viewport()->findChild<TooltipRegions *>();
        QVERIFY(tooltips && tooltips->current());
        QCOMPARE(tooltips->current()->content.text, QStringLiteral("Copy transcript"));
        QCOMPARE(tooltips->current()->delay, TooltipDelay::immediate);
        QVERIFY(tooltips->current()->rect.contains(QPoint(int(row.right()) - 86, middle.y())));
        QCOMPARE(TooltipPresenter::shared().currentAnchor(), tooltips->anchor());
        QVERIFY(QToolTip::text().isEmpty());
        // More options is the trailing button, 8 in from the row's edge.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(int(row.right()) - 8 - 12, middle.y()));
        QVERIFY(popovers->current());
        // A 220-wide menu hanging from the button, trailing edges together.
        QCOMPARE(popovers->current()->width, std::optional<double>(220));
        QCOMPARE(popovers->current()->placement.kind, QHPopoverPlacementMode::Kind::Anchored);
        QCOMPARE(popovers->current()->placement.alignment, QHPopoverAlignment::Trailing);
        leave();
        QVERIFY(list->isRowHighlighted(a.id));
        QVERIFY(list->rowShowsButtons(a.id));
        popovers->dismiss();
        QVERIFY(!list->isRowHighlighted(a.id));
        QVERIFY(!list->rowShowsButtons(a.id));
    }

    // A row's "More options" menu stays with its row while the history changes under it: a
    // dictation landing above moves it down with the row's button, an enhancement arriving
    // brings its copy and show actions, and the row deleted elsewhere takes the menu with it.
    void aRowsMenuStaysWithItsRow()
    {
        Home h;
        HistoryTranscript a = transcript("first", fixedNow().addSecs(-10));
        h.store->setTranscripts({a});
        HomePage &page = h.open();
        h.window.show();
        HistoryList *list = page.list();
        QHPopoverCenter *popovers = QHOverlayHost::popoversOf(list);
        const QRectF row = list->itemRect(1);
        hover(list, row.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(int(row.right()) - 8 - 12, int(row.center().y())));
        QVERIFY(popovers->current() && popovers->current()->menu);
        const QRectF anchor = popovers->current()->anchor;
        QCOMPARE(popovers->current()->menu->items.size(), 3); // Hide, divider, Delete

        (void)h.store->add(transcript("a newer one", fixedNow().addSecs(-5)));
        QCOMPARE(h.texts(), (QStringList{"a newer one", "first"}));
        QVERIFY(popovers->current());
        QVERIFY(qAbs(popovers->current()->anchor.top() - anchor.top() - (list->itemRect(2).top() - row.top())) <= 1);
        QCOMPARE(popovers->current()->anchor.size(), anchor.size());

        a.enhancedText = QStringLiteral("First.");
        std::vector<HistoryTranscript> now = h.store->transcripts();
        now[1] = a;
        h.store->setTranscripts(now);
        QVERIFY(popovers->current() && popovers->current()->menu);
        QCOMPARE(popovers->current()->menu->items.size(), 5); // Copy Original, Show Original, Hide, divider, Delete

        {
            const sentinel::Allowance allow("the row is deleted elsewhere while its menu is open");
            h.store->deleteTranscript(a.id);
        }
        QVERIFY(!popovers->current());
        QVERIFY(!list->isRowHighlighted(a.id));
    }

    // The pointer fades a row's fill in (and a hidden row's link colour), it does not jump.
    void hoverFadesIn()
    {
        Home h;
        const HistoryTranscript a = transcript("first", fixedNow().addSecs(-10));
        HistoryTranscript hidden = transcript("second", fixedNow().addSecs(-20));
        hidden.dismissed = true;
        h.store->setTranscripts({a, hidden});
        HomePage &page = h.open();
        h.window.show();
        HistoryList *list = page.list();
        hover(list, list->itemRect(1).center());
        QVERIFY(list->isRowHighlighted(a.id));
        QCOMPARE(list->hoverStrength(a.id), 0.0);
        h.clock.advance(2s);
        QTRY_VERIFY(list->hoverStrength(a.id) > 0.999);

        // "Show Again" follows the row's time column and "Transcript hidden.".
        const QRectF row = list->itemRect(2);
        const QFontMetricsF metrics(QHTextStyle::body.font());
        const QPointF link(row.left() + 16 + 92 + 6 + metrics.horizontalAdvance(QStringLiteral("Transcript hidden.")) + 6 + 4,
                           row.top() + 26);
        hover(list, link);
        QCOMPARE(list->linkHoverStrength(hidden.id), 0.0);
        h.clock.advance(2s);
        QTRY_VERIFY(list->linkHoverStrength(hidden.id) > 0.999);
        QTRY_COMPARE(list->hoverStrength(a.id), 0.0);
    }

    // A transcript of several lines has its time level with the middle of the text.
    void theTimeSitsMidwayAlongALongTranscript()
    {
        Home h;
        const HistoryTranscript a = transcript(QStringLiteral("words ").repeated(120), fixedNow().addSecs(-10));
        h.store->setTranscripts({a});
        HomePage &page = h.open();
        h.window.show();
        HistoryList *list = page.list();
        const QRect row = list->itemRect(1).toRect();
        QVERIFY(row.height() > 80); // several lines
        const QImage image = list->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRgb ground = image.pixel(int(3 * ratio), int((row.top() + row.height() / 2) * ratio));
        int top = -1, bottom = -1;
        for (int y = row.top() + 2; y < row.bottom() - 2; ++y)
            for (int x = 16; x < 16 + 60; ++x)
                if (image.pixel(int(x * ratio), int(y * ratio)) != ground) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        QVERIFY(top >= 0);
        QVERIFY2(std::abs((top + bottom) / 2.0 - (row.top() + row.height() / 2.0)) < 4,
                 qPrintable(QStringLiteral("time %1-%2 in row %3-%4").arg(top).arg(bottom).arg(row.top()).arg(row.bottom())));
    }

    void theKeyboardMovesCopiesSwitchesAndDeletes()
    {
        Home h;
        const HistoryTranscript a = transcript("first", fixedNow().addSecs(-10), QStringLiteral("First."));
        const HistoryTranscript b = transcript("second", fixedNow().addSecs(-20));
        h.store->setTranscripts({a, b});
        HomePage &page = h.open();
        h.window.show();
        h.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        HistoryList *list = page.list();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selection(), std::optional<QUuid>(a.id));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(list->showsOriginal(a.id));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(h.clipboard, QStringList{"first"});
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selection(), std::optional<QUuid>(b.id));
        // Deleting the last row selects the one before it.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(h.store->transcripts().size(), size_t(1));
        QCOMPARE(list->selection(), std::optional<QUuid>(a.id));
    }

    // A click on a row's own controls selects that row and hands the list the keyboard, as a
    // click on its text does, so the arrows go on from the row the user just acted on.
    void aClickOnARowsControlsSelectsTheRow_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("control"); // the control's tooltip, which finds it
        QTest::newRow("copy button") << false << QStringLiteral("Copy transcript");
        QTest::newRow("pin button") << false << QStringLiteral("Pin");
        QTest::newRow("a hidden row's Show Again") << true << QStringLiteral("Show this transcript in the history again");
    }
    void aClickOnARowsControlsSelectsTheRow()
    {
        QFETCH(bool, hidden);
        QFETCH(QString, control);
        Home h;
        const HistoryTranscript other = transcript("other words", fixedNow().addSecs(-10));
        HistoryTranscript target = transcript("target words", fixedNow().addSecs(-20));
        target.dismissed = hidden;
        h.store->setTranscripts({other, target});
        HomePage &page = h.open();
        h.window.show();
        HistoryList *list = page.list();
        const QRectF row = list->itemRect(2);
        QCOMPARE(list->sections().first().rows.at(1).id(), target.id);
        hover(list, QPointF(row.left() + 40, row.center().y()));
        std::optional<QPoint> at;
        for (int x = int(row.left()); x < int(row.right()) && !at; ++x) {
            const QPoint p(x, int(row.center().y()));
            if (const auto region = list->tooltipAt(p); region && region->content.text == control)
                at = region->rect.center();
        }
        QVERIFY2(at, qPrintable(control));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, *at);
        QCOMPARE(list->selection(), std::optional<QUuid>(target.id));
        QCOMPARE(h.window.focusWidget(), static_cast<QWidget *>(list));
    }

    void deletingShowsAToastWhoseUndoRestoresThatTranscript()
    {
        Home h;
        const HistoryTranscript a = transcript("alpha", fixedNow().addSecs(-10));
        const HistoryTranscript b = transcript("beta", fixedNow().addSecs(-20));
        const HistoryTranscript c = transcript("gamma", fixedNow().addSecs(-30));
        h.store->setTranscripts({a, b, c});
        HomePage &page = h.open();
        page.remove(b);
        QCOMPARE(h.toasts.current()->message, QStringLiteral("Transcript deleted."));
        QCOMPARE(h.undo.undoText(), QStringLiteral("Delete Transcript"));
        const ToastCenter::UndoAction firstUndo = *h.toasts.current()->undo;
        page.remove(a);
        // The first toast's Undo brings back its own transcript, in its place, and only it.
        firstUndo.perform();
        QCOMPARE(h.texts(), (QStringList{"beta", "gamma"}));
        h.undo.undo();
        QCOMPARE(h.texts(), (QStringList{"alpha", "beta", "gamma"}));
        // A second route afterwards duplicates nothing.
        firstUndo.perform();
        QCOMPARE(h.store->transcripts().size(), size_t(3));
        QTRY_VERIFY(!h.undo.canUndo());
    }

    void metricsIncludeTheArchive()
    {
        Home h([](Home &home) {
            HistoryMetricsArchive archive;
            archive.wordCount = 1'249'990;
            archive.timedWordCount = 1200;
            archive.minutes = 10;
            archive.days = {QStringLiteral("2026-05-05")};
            QVERIFY(json::writeFile(home.dir.filePath(QStringLiteral("HistoryMetrics.json")), archive.toJson()).ok());
        });
        h.store->setTranscripts({transcript("one two three four five six seven eight nine ten", fixedNow())});
        HomePage &page = h.open();
        Q_UNUSED(page);
        const auto lines = HomeMetricsCard::lines(h.store->overallMetrics().totalWordCount,
                                                  h.store->overallMetrics().averageWPM, 2);
        QCOMPARE(h.store->overallMetrics().totalWordCount, 1'250'000);
        QCOMPARE(lines.at(0).value, QStringLiteral("1.3M"));
        QCOMPARE(lines.at(0).help, QStringLiteral("1,250,000 words dictated, not counting hidden transcripts."));
        QCOMPARE(lines.at(2).label, QStringLiteral("day streak"));
        QCOMPARE(HomeMetricsCard::lines(1, 0, 1).at(2).accessibleName, QStringLiteral("Current streak: 1 day"));
        QCOMPARE(HomeMetricsCard::lines(1, 0, 1).at(0).label, QStringLiteral("word in total"));
        // The reading keeps one phrase from 1 to 2 words.
        QCOMPARE(HomeMetricsCard::lines(1, 0, 1).at(0).accessibleName, QStringLiteral("1 total word"));
        QCOMPARE(HomeMetricsCard::lines(2, 0, 1).at(0).accessibleName, QStringLiteral("2 total words"));
        QCOMPARE(HomeMetricsCard::lines(1, 0, 1).at(0).help, QStringLiteral("1 word dictated, not counting hidden transcripts."));
    }

    // The card's lines are read with the values they show now, not those of the first showing.
    void metricsDescribeTheirCurrentValues()
    {
        HomeMetricsCard card;
        card.setValues(1280, 1, 12);
        QStringList descriptions;
        QStringList names;
        for (QWidget *w : card.findChildren<QWidget *>()) {
            if (!w->accessibleDescription().isEmpty())
                descriptions << w->accessibleDescription();
            if (!w->accessibleName().isEmpty())
                names << w->accessibleName();
        }
        QVERIFY2(descriptions.contains(QStringLiteral("1,280 words dictated, not counting hidden transcripts.")),
                 qPrintable(descriptions.join(QLatin1Char('|'))));
        QVERIFY(names.contains(QStringLiteral("1,280 total words")));
        QVERIFY(names.contains(QStringLiteral("1 word per minute")));
        QVERIFY(names.contains(QStringLiteral("Current streak: 12 days")));
    }

    // The home gives the card its values again at every refresh; a line is renamed only when its
    // phrase changes, or a reader hears the same figures again at each refresh.
    void aMetricIsRenamedOnlyWhenItsPhraseChanges()
    {
        HomeMetricsCard card;
        card.setValues(1280, 1, 12);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        test::AccessibilityEvents told;
        card.setValues(1280, 1, 12);
        QCOMPARE(told.objects(QAccessible::NameChanged).size(), 0);
        card.setValues(1281, 1, 12);
        QList<QObject *> renamed = told.objects(QAccessible::NameChanged);
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(qobject_cast<QWidget *>(renamed.first())->accessibleName(), QStringLiteral("1,281 total words"));
    }

    // Each metric is heard once, as its whole phrase: its value and label are not read again.
    void aMetricIsReadAsOnePhrase()
    {
        HomeMetricsCard card;
        card.setValues(1280, 1, 12);
        card.show();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&card);
        QStringList heard;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child->text(QAccessible::Name).isEmpty())
                    heard << child->text(QAccessible::Name);
                walk(child);
            }
        };
        walk(accessible);
        QCOMPARE(heard, (QStringList{"1,280 total words", "1 word per minute", "Current streak: 12 days"}));
    }

    // A metric's label stands on its value's baseline ("100" and "total words" have no
    // descenders, so the lowest ink of each is that baseline).
    void metricLabelsStandOnTheValuesBaseline()
    {
        HomeMetricsCard card;
        card.setValues(100, 1, 12);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QWidget *line = card.lineWidgets().first();
        const QImage image = line->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QList<QWidget *> texts{line->findChild<QHRollingText *>(), line->findChild<PageText *>()};
        QVERIFY(texts.at(0) && texts.at(1));
        const auto lowestInk = [&](const QWidget *text) {
            const QRect r(text->mapTo(line, QPoint(0, 0)), text->size());
            int lowest = -1;
            for (int y = int(r.top() * ratio); y < int((r.bottom() + 1) * ratio); ++y)
                for (int x = int(r.left() * ratio); x < int(r.right() * ratio); ++x)
                    if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128)
                        lowest = y;
            return lowest;
        };
        const int value = lowestInk(texts.at(0));
        const int label = lowestInk(texts.at(1));
        QVERIFY(value > 0 && label > 0);
        QVERIFY2(std::abs(value - label) <= int(ratio), qPrintable(QStringLiteral("%1 vs %2").arg(value).arg(label)));

        // A new figure rolls in over the old one, not in its place at once.
        ManualClock clock;
        HomeMetricsCard rolling(nullptr, clock);
        rolling.setValues(9, 1, 1);
        rolling.setValues(10, 1, 1);
        const QHRollingText *words = rolling.lineWidgets().first()->findChild<QHRollingText *>();
        QVERIFY(words && words->isRolling());
        QCOMPARE(words->outgoingText(), QStringLiteral("9"));
        QCOMPARE(words->text(), QStringLiteral("10"));
    }

    void theAlertFollowsTheServicesAndItsButtonsAct()
    {
        Home h;
        HomePage &page = h.open();
        QVERIFY(!page.header()->currentAlert());
        h.status.set([](HomeAlertPresentation::Input &i) {
            dictation::StartBlocker b;
            b.kind = dictation::StartBlocker::Kind::ModelSelection;
            b.issue.kind = dictation::ModelSelectionIssue::Kind::NoDownloadedModels;
            i.startBlocker = b;
            i.modelDownloadProgress = 0.5;
        });
        QVERIFY(page.header()->currentAlert());
        QCOMPARE(page.header()->currentAlert()->kind, HomeAlert::Kind::speechModelDownloading);
        page.header()->handle(HomeAlert::Action::cancelDownload);
        QCOMPARE(h.status.cancelled, 1);
        page.header()->handle(HomeAlert::Action::chooseShortcut);
        page.header()->handle(HomeAlert::Action::downloadModel);
        QCOMPARE(h.settings.size(), 2);
        QCOMPARE(h.settings.at(0).first, SettingsTab::General);
        QCOMPARE(h.settings.at(0).second, std::optional<SettingsAnchor>(SettingsAnchor::DictationKey));
        QCOMPARE(h.settings.at(1).first, SettingsTab::SpeechModel);
        QVERIFY(!h.settings.at(1).second);
        // The alert clears; the slot keeps the leaving banner while it closes.
        h.status.set([](HomeAlertPresentation::Input &i) { i.startBlocker.reset(); });
        QVERIFY(!page.header()->currentAlert());
        QVERIFY(!page.header()->alertSlot()->isExpanded());
        QVERIFY(page.header()->banner());
    }

    // The download's next percent keeps the banner and its bar: the spring runs from the old
    // value, the message and the Cancel button stay in place (a press on it is not lost).
    void keeping_data() { keep_check::addRows(homeKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(homeKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A status publish (a download's report, a dictation phase) leaves the history's rows as they
    // were: the row under a still pointer keeps its buttons, and assistive technology keeps the
    // rows' objects, the reader's focus on its row. A transcript arriving above moves the rows:
    // each keeps its object, and the row now under the pointer is the hovered one. The reader's
    // row deleted elsewhere: the reader hears where the focus went.
    void historyRowsOutlivePublishesThatKeepThem()
    {
        Home h;
        const HistoryTranscript a = transcript("first", fixedNow().addSecs(-60));
        const HistoryTranscript b = transcript("second", fixedNow().addSecs(-120));
        h.store->setTranscripts({a, b});
        HomePage &page = h.open();
        h.window.show();
        h.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        HistoryList *list = page.list();
        QCOMPARE(h.texts(), (QStringList{"first", "second"}));
        list->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(list->hasFocus());
        list->select(a.id);
        const QPointF still = list->itemRect(1).center();
        hover(list, still);
        QVERIFY(list->rowShowsButtons(a.id));
        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface *first = rows->child(1);
        QVERIFY(first);
        const QAccessible::Id firstId = QAccessible::uniqueId(first);
        QCOMPARE(rows->focusChild(), first);

        h.status.set([](HomeAlertPresentation::Input &i) { i.modelDownloadProgress = 0.42; });
        h.status.set([](HomeAlertPresentation::Input &i) { i.modelDownloadProgress = 0.43; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QAccessible::accessibleInterface(firstId), first);
        QCOMPARE(rows->focusChild(), first);
        QCOMPARE(list->hoveredItem(), std::optional<int>(1));
        QVERIFY(list->rowShowsButtons(a.id));

        const HistoryTranscript c = transcript("third", fixedNow().addSecs(-10));
        h.store->restore(c);
        QCOMPARE(h.texts(), (QStringList{"third", "first", "second"}));
        QCOMPARE(QAccessible::accessibleInterface(firstId), first);
        QCOMPARE(rows->indexOfChild(first), 2);
        QCOMPARE(first->text(QAccessible::Value), QStringLiteral("first"));
        QVERIFY(list->rowShowsButtons(c.id));
        QVERIFY(!list->rowShowsButtons(a.id));

        test::AccessibilityEvents told;
        {
            const sentinel::Allowance allow("the user deletes the row they are on");
            h.store->deleteTranscript(a.id);
        }
        QVERIFY(!QAccessible::accessibleInterface(firstId));
        QList<QAccessibleInterface *> focused;
        for (const auto &e : told.events())
            if (e.type == QAccessible::Focus)
                focused << e.interface;
        QCOMPARE(focused.size(), 1);
        QCOMPARE(focused.constFirst(), rows);
    }

    // A change that keeps the list's shape lays out only the row it changes: a new dictation at
    // the top of today's rows, an enhancement arriving, a row hidden in its place; and the search
    // makes forms only of the texts that are new. A new day's first dictation, a pin or a
    // deletion lay the list out again. Either way the row the user is on keeps its selection and
    // the keyboard focus, the list its scroll, and the search finds what changed.
    void aChangeLaysOutOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("firstTexts");
        QTest::addColumn<bool>("onlyOneRow");
        QTest::addColumn<int>("formsMade");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a new dictation today") << 0 << QStringList{"pinned", "a new thought", "ay", "bee"} << true << 1
                                               << "thought" << QStringList{"a new thought"};
        QTest::newRow("an enhancement arrives") << 1 << QStringList{"pinned", "ay", "bee", "sea"} << true << 1 << "polished"
                                                << QStringList{"bee"};
        QTest::newRow("a row hidden") << 2 << QStringList{"pinned", "ay", "bee", "sea"} << true << 0 << "bee" << QStringList{};
        QTest::newRow("a pin") << 3 << QStringList{"pinned", "bee", "ay", "sea"} << false << 0 << "bee" << QStringList{"bee"};
        QTest::newRow("a deletion") << 4 << QStringList{"pinned", "bee", "sea"} << false << 0 << "ay" << QStringList{};
        QTest::newRow("the first dictation of a new day") << 5 << QStringList{"pinned", "a new thought", "ay", "bee"} << false
                                                          << 1 << "thought" << QStringList{"a new thought"};
    }
    void aChangeLaysOutOnlyWhatChanged()
    {
        QFETCH(int, change);
        QFETCH(QStringList, firstTexts);
        QFETCH(bool, onlyOneRow);
        QFETCH(int, formsMade);
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        Home h;
        HistoryTranscript pinned = transcript("pinned", fixedNow().addSecs(-60));
        pinned.pinned = true;
        const HistoryTranscript a = transcript("ay", fixedNow().addSecs(-120));
        const HistoryTranscript b = transcript("bee", fixedNow().addSecs(-300));
        const HistoryTranscript c = transcript("sea", fixedNow().addDays(-1));
        std::vector<HistoryTranscript> all{pinned, a, b, c};
        for (int day = 2; day < 12; ++day)
            for (int i = 0; i < 3; ++i)
                all.push_back(transcript(QStringLiteral("older %1 %2").arg(day).arg(i), fixedNow().addDays(-day).addSecs(-i)));
        h.store->setTranscripts(all);
        HomePage &page = h.open();
        h.window.show();
        h.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        HistoryList *list = page.list();
        list->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(list->hasFocus());
        list->select(c.id);
        list->verticalScrollBar()->setValue(120);
        QCOMPARE(list->verticalScrollBar()->value(), 120);

        const HistoryTranscript thought = transcript("a new thought", fixedNow().addDays(change == 5 ? 1 : 0).addSecs(-10));
        switch (change) {
        case 0:
            (void)h.store->add(thought);
            break;
        case 1: {
            std::vector<HistoryTranscript> now = h.store->transcripts();
            now[2].enhancedText = QStringLiteral("Bee, polished.");
            h.store->setTranscripts(now);
            break;
        }
        case 2:
            h.store->dismiss(b.id);
            break;
        case 3:
            h.store->pin(b.id);
            break;
        case 4:
            h.store->deleteTranscript(a.id);
            break;
        case 5:
            h.clock.advance(24h);
            (void)h.store->add(thought);
            break;
        }
        QCOMPARE(h.texts().mid(0, firstTexts.size()), firstTexts);
        int rows = 0;
        for (const auto &section : list->sections())
            rows += int(section.rows.size());
        QCOMPARE(list->laidOutRows(), onlyOneRow ? 1 : rows);
        QCOMPARE(page.searchFormsMade(), formsMade);
        // What assistive technology holds of each row and header is read where it now stands,
        // the later days' headers too: the same as after a fresh layout.
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(list);
        const auto heard = [reader] {
            QStringList names;
            for (int i = 0; i < reader->childCount(); ++i)
                names << reader->child(i)->text(QAccessible::Name);
            return names;
        };
        const QStringList heardInPlace = heard();
        // Laid out in place or again, the items stand where a fresh layout puts them.
        const QList<HistoryList::Item> items = list->items();
        list->relayout();
        QCOMPARE(items.size(), list->items().size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].type, list->items()[i].type);
            QCOMPARE(items[i].top, list->items()[i].top);
            QCOMPARE(items[i].row, list->items()[i].row);
            QCOMPARE(items[i].section, list->items()[i].section);
            QCOMPARE(items[i].height, list->items()[i].height);
        }
        QCOMPARE(heardInPlace, heard());
        QCOMPARE(list->selection(), std::optional(c.id));
        QVERIFY(list->hasFocus());
        QCOMPARE(list->verticalScrollBar()->value(), 120);

        // The user types the query in the field.
        page.searchField()->setSearching(true);
        page.searchField()->setFieldFocused(true);
        QTRY_VERIFY(!list->hasFocus());
        page.setSearchText(query);
        QCOMPARE(page.content(), found.isEmpty() ? HomePage::Content::noResults : HomePage::Content::list);
        QCOMPARE(h.texts(), found);
    }

    void theDownloadBannerMovesInPlace()
    {
        Home h;
        HomePage &page = h.open();
        env::set(&h.window, qhStaticRendering, false); // the bar's spring is the point here
        const auto downloading = [&](double progress) {
            h.status.set([progress](HomeAlertPresentation::Input &i) {
                dictation::StartBlocker b;
                b.kind = dictation::StartBlocker::Kind::ModelSelection;
                b.issue.kind = dictation::ModelSelectionIssue::Kind::NoDownloadedModels;
                i.startBlocker = b;
                i.modelDownloadProgress = progress;
            });
        };
        downloading(0.42);
        QPointer<HomeAlertBanner> banner = page.header()->banner();
        QVERIFY(banner && banner->progressBar());
        QPointer<QHProgressBar> bar = banner->progressBar();
        QPointer<QAbstractButton> cancel = banner->findChild<QHBannerButton *>();
        QVERIFY(cancel);
        downloading(0.431);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(banner && bar && cancel);
        QCOMPARE(page.header()->banner(), banner.data());
        QCOMPARE(banner->banner()->message(), QStringLiteral("Downloading the speech model… 43%"));
        QCOMPARE(bar->value(), 0.43);
        QVERIFY(bar->runningAnimation());
    }

    // Cancel pressed from the keyboard brings another alert: the keyboard (and a screen reader)
    // stays in the header, on the new banner's button with its ring, or, when the new banner has
    // none, on the next control, never dropped with the banner that went.
    void aNewAlertTakesTheKeyboardFromTheOldBanner_data()
    {
        QTest::addColumn<bool>("missingMicrophone");
        QTest::addColumn<QString>("focusedButton");
        QTest::newRow("the model is still missing") << false << QStringLiteral("Download\u2026");
        QTest::newRow("then the microphone goes") << true << QString();
    }
    void aNewAlertTakesTheKeyboardFromTheOldBanner()
    {
        QFETCH(bool, missingMicrophone);
        QFETCH(QString, focusedButton);
        Home h;
        h.store->setTranscripts({transcript("first", fixedNow().addSecs(-60))});
        HomePage &page = h.open();
        h.window.show();
        h.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        h.status.set([](HomeAlertPresentation::Input &i) {
            dictation::StartBlocker b;
            b.kind = dictation::StartBlocker::Kind::ModelSelection;
            b.issue.kind = dictation::ModelSelectionIssue::Kind::NoDownloadedModels;
            i.startBlocker = b;
            i.modelDownloadProgress = 0.5;
        });
        auto *cancel = page.header()->banner()->findChild<QHBannerButton *>();
        QVERIFY(cancel);
        QTRY_VERIFY(cancel->isVisible());
        cancel->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cancel->hasFocus());
        h.status.set([missingMicrophone](HomeAlertPresentation::Input &i) {
            i.modelDownloadProgress.reset();
            if (missingMicrophone)
                i.startBlocker->kind = dictation::StartBlocker::Kind::MissingInputDevice;
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (focusedButton.isEmpty()) {
            QVERIFY(!page.header()->banner()->findChild<QHBannerButton *>());
            QVERIFY(page.isAncestorOf(focused));
            QVERIFY(!page.header()->isAncestorOf(focused));
        } else {
            auto *button = qobject_cast<QHBannerButton *>(focused);
            QVERIFY(button);
            QVERIFY(page.header()->banner()->isAncestorOf(button));
            QCOMPARE(button->text(), focusedButton);
            QVERIFY(button->showsFocusRing());
        }
    }

    // No setting of the desktop adds the X server's XTest: a refused "Allow…" says under the
    // alert what would let Quillhaven type, as the settings' own row does, and keeps the button
    // the user pressed. The words go when the alert does.
    void aRefusedPasteRequestSaysWhatWouldMendIt()
    {
        Home h;
        HomePage &page = h.open();
        h.status.set([](HomeAlertPresentation::Input &i) { i.canPaste = false; });
        QPointer<HomeAlertBanner> banner = page.header()->banner();
        QVERIFY(banner);
        QCOMPARE(banner->alert().kind, HomeAlert::Kind::pastingNotAllowed);
        QVERIFY(!banner->banner()->detail());
        QPointer<QHBannerButton> allow = banner->findChild<QHBannerButton *>();
        QVERIFY(allow);
        allow->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(allow && page.header()->banner() == banner.data());
        const QString guidance = QStringLiteral("Your display server doesn\u2019t let Quillhaven type. Use an X11 session with "
                                                "the XTest extension, then restart Quillhaven.");
        QCOMPARE(banner->banner()->detail(), std::optional<QString>(guidance));

        h.status.set([](HomeAlertPresentation::Input &i) { i.canPaste = true; });
        h.status.set([](HomeAlertPresentation::Input &i) { i.canPaste = false; });
        QVERIFY(page.header()->banner());
        QVERIFY(!page.header()->banner()->banner()->detail());
    }

    void aPendingSearchIsTakenOnce()
    {
        Home h;
        h.store->setTranscripts({transcript("find me", fixedNow()), transcript("not this", fixedNow().addSecs(-5))});
        MenuBarManager menuBar(h.defaults, QStringLiteral("Test"), h.clock);
        menuBar.setPendingHistorySearch(QStringLiteral("find"));
        HomePage &page = h.open(&menuBar);
        h.window.show();
        QCOMPARE(page.searchText(), QStringLiteral("find"));
        QVERIFY(page.searchField()->isSearching());
        QCOMPARE(h.texts(), QStringList{"find me"});
        QVERIFY(!menuBar.pendingHistorySearch());
        menuBar.setPendingHistorySearch(QString());
        QVERIFY(page.searchText().isEmpty());
        QCOMPARE(h.texts().size(), 2);
    }

    void theNextMeetingCardJoinsOnlyWebLinks()
    {
        Home h;
        h.meetings.meeting = HomeMeeting{QString(), fixedNow().addSecs(30 * 60), QUrl(QStringLiteral("https://meet.example.com/abc"))};
        h.clock.advance(40s); // 29 min 20 s before the meeting
        HomePage &page = h.open();
        HomeNextMeetingCard *card = page.nextMeetingCard();
        QVERIFY(card->collapsible()->isExpanded());
        QVERIFY(card->timeLine().endsWith(QStringLiteral(" \u00B7 in 30 min")));
        const auto shownTexts = [card] {
            QStringList out;
            for (const PageText *text : card->findChildren<PageText *>())
                out << text->text();
            return out;
        };
        // The heading is the kit's icon label.
        const QHLabel *heading = kitLabel(card, QStringLiteral("Next Meeting"));
        QVERIFY(heading && heading->icon() == QHIconName::calendar);
        QVERIFY(shownTexts().join(QLatin1Char('|')).contains(QStringLiteral("in 30 min")));
        // The countdown moves on when the clock's minute starts, not a minute after the card came.
        h.clock.advance(20s);
        QVERIFY2(shownTexts().join(QLatin1Char('|')).contains(QStringLiteral("in 29 min")), qPrintable(shownTexts().join(QLatin1Char('|'))));
        // A long title keeps to two lines.
        h.meetings.meeting->title = QStringLiteral("A very long meeting title ").repeated(6);
        Q_EMIT h.meetings.changed();
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        const PageText *title = nullptr;
        for (const PageText *text : card->findChildren<PageText *>())
            if (text->text() == h.meetings.meeting->title)
                title = text;
        QVERIFY(title);
        QCOMPARE(title->visibleLines().size(), 2);
        card->join(QUrl(QStringLiteral("javascript:alert(1)")));
        card->join(QUrl(QStringLiteral("file:///etc/passwd")));
        card->join(QUrl(QStringLiteral("http://meet.example.com/abc")));
        card->join(*h.meetings.meeting->link);
        QCOMPARE(h.meetings.joined, QList<QUrl>{*h.meetings.meeting->link});
        // A meeting without a link hides the card, which keeps the last one while it goes.
        h.meetings.meeting->link.reset();
        Q_EMIT h.meetings.changed();
        QVERIFY(!card->collapsible()->isExpanded());
        QVERIFY(card->shown()->link);
        // So does one whose link Join would not open: nothing is offered that does nothing.
        h.meetings.meeting->link = QUrl(QStringLiteral("zoommtg://zoom.us/join?confno=1"));
        Q_EMIT h.meetings.changed();
        QVERIFY(!card->visibleEvent());
        QVERIFY(!card->collapsible()->isExpanded());
    }

    // A kept recording offers Try Again only once its transcription failed: a retry of one being
    // recovered would queue a second run of it. The menu and a reader's actions say the same.
    void aKeptRecordingOffersWhatItsStateAllows_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("failed") << true << QStringLiteral("This dictation couldn\u2019t be transcribed.")
                                << QStringList{"retry", "divider.delete", "delete"} << QStringList{"Try Again", "Delete Recording"};
        QTest::newRow("being recovered") << false << QStringLiteral("Recovering a dictation\u2026") << QStringList{"delete"}
                                         << QStringList{"Delete Recording"};
    }
    void aKeptRecordingOffersWhatItsStateAllows()
    {
        QFETCH(bool, failed);
        QFETCH(QString, name);
        QFETCH(QStringList, menu);
        QFETCH(QStringList, actions);
        Home h;
        const QUuid id = QUuid::createUuid();
        h.recordings.list = {{id, fixedNow(), failed}};
        HomePage &page = h.open();
        h.window.show();
        QStringList ids;
        for (const QHMenuItem &item : page.list()->menuItems(page.list()->sections().first().rows.first(), true))
            ids << item.id();
        QCOMPARE(ids, menu);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(page.list())->child(1);
        QVERIFY(row && row->actionInterface());
        QCOMPARE(row->text(QAccessible::Name), name);
        QCOMPARE(row->actionInterface()->actionNames(), actions);
        for (const QString &action : actions)
            if (action != QStringLiteral("Delete Recording"))
                row->actionInterface()->doAction(action);
        QCOMPARE(h.recordings.retried, failed ? QList<QUuid>{id} : QList<QUuid>{});
        QAccessible::queryAccessibleInterface(page.list())->child(1)->actionInterface()->doAction(QStringLiteral("Delete Recording"));
        QVERIFY(h.recordings.list.isEmpty());
    }

    void rowsReadOutForAssistiveTechnology()
    {
        Home h;
        HistoryTranscript t = transcript("raw", fixedNow(), QStringLiteral("Polished."));
        h.store->setTranscripts({t});
        HomePage &page = h.open();
        h.window.show();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.list());
        QCOMPARE(list->child(0)->role(), QAccessible::Heading);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Today"));
        QAccessibleInterface *row = list->child(1);
        QCOMPARE(row->role(), QAccessible::Button);
        QVERIFY(row->text(QAccessible::Name).startsWith(QStringLiteral("Transcript, ")));
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Polished."));
        // The bus drops a button's value: the words lead its description.
        QCOMPARE(row->text(QAccessible::Description), QStringLiteral("Polished. Copies the transcript"));
        QVERIFY(row->actionInterface()->actionNames().contains(QStringLiteral("Show Original")));
        row->actionInterface()->doAction(QStringLiteral("Show Original"));
        QCOMPARE(list->child(1)->text(QAccessible::Description), QStringLiteral("raw. Copies the transcript"));
        list->child(1)->actionInterface()->doAction(QStringLiteral("Show Enhanced"));
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(h.clipboard, QStringList{"Polished."});
        list->child(1)->actionInterface()->doAction(QStringLiteral("Hide"));
        QVERIFY(h.store->transcripts().front().dismissed);
    }

    // A transcript with no text is a disabled button for assistive technology and the keyboard
    // too: its press asks for no copy, where one with text copies.
    void anEmptyRowsPressCopiesNothing_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("a reader's press") << false;
        QTest::newRow("Return on the selected row") << true;
    }
    void anEmptyRowsPressCopiesNothing()
    {
        QFETCH(bool, byKeyboard);
        HistoryList list(nullptr, nullptr);
        const HistoryTranscript empty = transcript(" \n", fixedNow());
        const HistoryTranscript spoken = transcript("Spoken words", fixedNow().addSecs(-60));
        list.setSections({{QStringLiteral("Today"), std::nullopt,
                           {{HistoryList::Row::Type::transcript, empty, {}}, {HistoryList::Row::Type::transcript, spoken, {}}}}},
                         false);
        QStringList copied;
        list.onCopy = [&](const HistoryTranscript &, const QString &text) { copied << text; };
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&list);
        QAccessibleInterface *emptyRow = accessible->child(1);
        QAccessibleInterface *spokenRow = accessible->child(2);
        QVERIFY(emptyRow->state().disabled);
        QVERIFY(!spokenRow->state().disabled);
        const auto press = [&](const HistoryTranscript &t, QAccessibleInterface *row) {
            if (byKeyboard) {
                list.select(t.id);
                QTest::keyClick(&list, Qt::Key_Return);
            } else {
                row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
        };
        press(empty, emptyRow);
        QVERIFY(copied.isEmpty());
        press(spoken, spokenRow);
        QCOMPARE(copied, QStringList{"Spoken words"});
    }

    // The list keeps the measured height of what its rows show, and of nothing else: a row
    // deleted or expired, a text replaced, the other text shown or a width left behind gives
    // its entry back, so a long session keeps as many as there are rows.
    void measuredHeightsFollowTheListedRows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a row deleted or expired") << QStringLiteral("delete");
        QTest::newRow("a row's text replaced") << QStringLiteral("replace");
        QTest::newRow("the original shown") << QStringLiteral("original");
        QTest::newRow("the width changed") << QStringLiteral("resize");
    }
    void measuredHeightsFollowTheListedRows()
    {
        QFETCH(QString, change);
        HistoryList list(nullptr, nullptr);
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const HistoryTranscript a = transcript("first words", fixedNow());
        const HistoryTranscript b = transcript("so um second words", fixedNow().addSecs(-60), QStringLiteral("Second words."));
        const HistoryTranscript c = transcript("third words", fixedNow().addSecs(-120));
        const auto row = [](const HistoryTranscript &t) { return HistoryList::Row{HistoryList::Row::Type::transcript, t, {}}; };
        list.setSections({{QStringLiteral("Today"), std::nullopt, {row(a), row(b), row(c)}}}, false);
        QCOMPARE(list.measuredTexts(), qsizetype(3));
        qsizetype listed = 3;
        if (change == QLatin1String("delete")) {
            list.setSections({{QStringLiteral("Today"), std::nullopt, {row(b), row(c)}}}, false);
            listed = 2;
        } else if (change == QLatin1String("replace")) {
            HistoryTranscript edited = a;
            edited.rawText = QStringLiteral("first words, edited");
            list.replaceRow(0, 0, row(edited));
        } else if (change == QLatin1String("original")) {
            list.setShowsOriginal(b.id, true);
        } else {
            const int before = list.viewport()->width();
            list.resize(480, 400);
            QVERIFY(list.viewport()->width() < before);
        }
        QCOMPARE(list.measuredTexts(), listed);
    }

    // A recovered transcript's badge says what it means; its time, and a row not recovered,
    // show nothing on a pause.
    void theRecoveredBadgeExplainsItselfAndNothingElse()
    {
        HistoryList list(nullptr, nullptr);
        list.resize(600, 200);
        HistoryTranscript recovered = transcript("Back again", fixedNow());
        recovered.stored["recoveredAt"] = recovered.stored["capturedAt"];
        const HistoryTranscript plain = transcript("Never lost", fixedNow().addSecs(-60));
        list.setSections({{QStringLiteral("Today"), std::nullopt,
                           {{HistoryList::Row::Type::transcript, recovered, {}}, {HistoryList::Row::Type::transcript, plain, {}}}}},
                         false);
        QVERIFY(HomePresentation::recoveredAt(list.sections().first().rows.first().transcript));
        const QRectF row = list.itemRect(1);
        const double timeWidth = QFontMetricsF(QHTextStyle::captionNumericLight.font())
                                     .horizontalAdvance(shortTimeText(recovered.capturedAt, QLocale(), QTimeZone::systemTimeZone()));
        const double timeMiddle = row.top() + 16 + 10;
        const auto tooltip = list.tooltipAt(QPointF(row.left() + 16 + timeWidth + 4 + 7, timeMiddle));
        QVERIFY(tooltip);
        QCOMPARE(tooltip->content.text, QStringLiteral("Recovered after an interruption."));
        QVERIFY(!list.tooltipAt(QPointF(row.left() + 16 + timeWidth / 2, timeMiddle)));
        QVERIFY(!list.tooltipAt(QPointF(row.left() + 16 + timeWidth + 4 + 7, list.itemRect(2).top() + 26)));
    }

    // The next-meeting card over the calendar pick: it follows the pick, and its Join goes to the
    // meetings coordinator, which decides what opens (the tray's Join goes there too).
    void calendarMeetingsJoinThroughTheCoordinator_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("meeting page") << QStringLiteral("https://meet.example.com/abc");
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://meet.example.com/abc");
    }
    void calendarMeetingsJoinThroughTheCoordinator()
    {
        QFETCH(QString, link);
        FakeNextMeeting next;
        FakeCoordinator coordinator;
        CalendarHomeMeetings meetings(&next, &coordinator);
        QSignalSpy changed(&meetings, &HomeMeetingSource::changed);
        QVERIFY(!meetings.nextMeeting());

        const QDateTime start = fixedNow().addSecs(600);
        next.publish(ShellMeetingEvent{QStringLiteral("Design review"), start, start.addSecs(1800), QUrl(link)});
        QCOMPARE(changed.count(), 1);
        const std::optional<HomeMeeting> meeting = meetings.nextMeeting();
        QVERIFY(meeting);
        QCOMPARE(meeting->title, QStringLiteral("Design review"));
        QCOMPARE(meeting->link, std::optional(QUrl(link)));
        meetings.join(*meeting->link);
        QCOMPARE(coordinator.joined, QList<QUrl>{QUrl(link)});

        next.publish(std::nullopt);
        QVERIFY(!meetings.nextMeeting());
        // Without the coordinator (the feature gone at quit) a Join opens nothing.
        CalendarHomeMeetings orphan(&next, nullptr);
        orphan.join(QUrl(link));
        QCOMPARE(coordinator.joined.size(), 1);
    }
};

QTEST_MAIN(tst_HomePage)
#include "tst_HomePage.moc"
