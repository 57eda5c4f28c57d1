// The keys of the application's own windows as the application composes them (one
// QuillhavenApp, offscreen): each window and page, with and without a card over it, walked
// through every focus position, has no key that two shortcuts share there (Qt would run neither),
// none acting under the card, and every key a tooltip names reaches a shortcut; and the keys the
// windows name (tooltips, the tray menu, the Keyboard Shortcuts card) do what they say from
// where they are said to work.
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MeetingsWiring.h"
#include "app/QuillhavenApp.h"
#include "app/ScratchpadWiring.h"
#include "core/AppDefaults.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/records/MeetingRecord.h"
#include "meetings/store/MeetingStore.h"
#include "shell/MenuBarManager.h"
#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/lists/ListPage.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/shell/SidebarView.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/meetings/tasks/MyTasksView.h"
#include "ui/scratchpad/page/ScratchpadPage.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/screens/ShortcutAudit.h"
#include "sentinel/Sentinel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

// Where the window is left before a walk or a key: a page, and a card over it or none.
struct Scene {
    // A default Scene is the Home page with no card, so enter({}) gives the bare main window.
    SidebarPage page = SidebarPage::Home;
    // enter() compares this directly with activeKind(), so an empty value has to mean that no card
    // is up.
    std::optional<AppModal::Kind> card;
    // Set together with the Meetings page: enter() selects `page` first and then looks for the
    // meeting inside that page's MeetingsRoutes.
    bool meetingPage = false;
};

// What a row of keysReachTheirActions expects of its key. The row's `card` is read for cardComes
// only and its `page` for pageComes only; the other rows fill them with none and Home.
enum class Outcome {
    searchOpens,       // the page's search field opens
    searchStaysClosed, // and not under a card
    cardComes,         // the window's card becomes `card`
    fileDialogOpens,   // the import card's file dialog
    pageComes,         // the window shows `page`
    sidebarToggles,
    noSearchRequest,   // the meeting search is not asked for
    backHome,          // the Meetings page goes back from a meeting to its home
};

} // namespace

// QTest's data columns carry these types as meta types. The macro has to stand at global scope,
// outside the unnamed namespace that holds Scene and Outcome.
Q_DECLARE_METATYPE(Scene)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(qh::SidebarPage)
Q_DECLARE_METATYPE(std::optional<qh::AppModal::Kind>)

class tst_WindowKeys : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // One application serves all the tests and their rows, built in initTestCase() and torn down
    // in cleanupTestCase(). State therefore carries over from row to row, and enter() and
    // cleanup() are what reset it.
    std::unique_ptr<QuillhavenApp> m_app;
    // The meeting that initTestCase() stores; a scene with `meetingPage` opens it.
    QUuid m_meeting;

    // Null without a main window. initTestCase() verifies it once and cleanup() checks it again;
    // the other callers dereference it directly.
    MainWindowView *content() const { return m_app->mainWindow() ? m_app->mainWindow()->content() : nullptr; }
    std::optional<AppModal::Kind> activeKind() const
    {
        // Maps the active modal to its kind alone, so that "no card" and "this card" can be
        // compared in one step with a row's optional.
        const std::optional<AppModal> &active = content()->modals().activeModal();
        return active ? std::optional(active->kind) : std::nullopt;
    }
    MeetingFeature *meetings() const { return m_app->services()->meetingsWiring()->feature(); }

    // Brings the scene up in an active main window, with the focus nowhere.
    bool enter(const Scene &scene)
    {
        // A card left by an earlier row goes first, so a scene without one really starts without
        // one.
        content()->dismissModal();
        m_app->openMainWindow();
        content()->setSelectedPage(scene.page);
        // Having a destination is not enough: the wait ends when that destination is also the page
        // shown. The routes are looked up again on each poll, so no pointer to a replaced page is
        // kept.
        if (scene.meetingPage) {
            meetings()->openMeeting(m_meeting);
            const auto routes = [this] { return qobject_cast<MeetingsRoutes *>(content()->page()); };
            if (!QTest::qWaitFor([&] { return routes() && routes()->destination() && routes()->shownPage() == routes()->destination(); }))
                return false;
        } else if (scene.page == SidebarPage::Meetings) {
            // The navigator outlives a row. After a row that opened a meeting, the Meetings page
            // could still stand on it, so the home is asked for explicitly.
            meetings()->navigator()->goHome();
        }
        if (scene.card) {
            // The import card comes through the page's own header button, so its scene needs a
            // page that has one, such as the Dictionary; elsewhere enter() fails. The other kinds
            // are presented directly.
            if (*scene.card == AppModal::Kind::listImport) {
                auto *header = content()->page()->findChild<ListPageHeader *>();
                if (!header || !header->importButton())
                    return false;
                header->importButton()->click();
            } else {
                content()->modals().present(AppModal::of(*scene.card));
            }
            // Checked without waiting: the card has to be active as soon as the click or present()
            // returns.
            if (activeKind() != scene.card)
                return false;
            // The card holds the keyboard.
            if (!QTest::qWaitFor([this] { return content()->card() && content()->card()->isAncestorOf(QApplication::focusWidget()); }))
                return false;
        }
        m_app->mainWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(m_app->mainWindow()))
            return false;
        // Without a card the focus is cleared, so that a key starts from the window itself and not
        // from a field that could take it. With a card it stays inside, since that is the
        // situation under test.
        if (QWidget *focus = QApplication::focusWidget(); focus && !scene.card)
            focus->clearFocus();
        // Handles what the activation and the change of focus have queued before the caller sends
        // its key.
        QCoreApplication::processEvents();
        return true;
    }
    // Searches the page currently shown, so it is null on a page without a search field and has to
    // be called again after the page changes.
    QHExpandingSearchField *pageSearch() const { return content()->page()->findChild<QHExpandingSearchField *>(); }
    static void press(const QKeySequence &key, QWidget *window)
    {
        // The key goes where a typed one would go, to the widget with the focus. After enter({})
        // there is none, and `window` gets it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        // Sends the first chord only. Ctrl+Shift+S, for example, splits into Key_S and the
        // modifiers Ctrl and Shift.
        QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
    }
    ScratchpadPanel *scratchpadPanel() const
    {
        // Showing the windows is part of the lookup, so whoever calls this has to hide them again.
        // The last window's panel is returned, or null if none came up.
        ScratchpadWindowManager *windows = m_app->services()->scratchpadWiring()->windows();
        windows->showWindows(std::nullopt);
        return windows->windows().isEmpty() ? nullptr : &windows->windows().last()->panel();
    }
    QWidget *notepadWindow() const
    {
        // Shows the notepad as well as finding it; the caller hides the returned window when done.
        MeetingNotepadPanel *panel = m_app->services()->meetingsWiring()->notepadFeature()->panel();
        panel->show(true);
        return panel->window();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both variables have to be set before the application is built further down; they point
        // its data and configuration into the temporary home.
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // Opening a file for writing does not create its folder, so without this the dictionary
        // below could not be written.
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
        // An existing user (a personal dictionary on disk): onboarding done, the tours seen.
        QFile dictionary(m_home.filePath(QStringLiteral("data/PersonalDictionary.json")));
        QVERIFY(dictionary.open(QIODevice::WriteOnly));
        dictionary.write("{}");
        // Closing flushes the buffer, so the application finds "{}" on disk and not an empty file.
        dictionary.close();
        // The environment passed in is empty, whereas the variables set above are in the process's
        // own environment.
        m_app = std::make_unique<QuillhavenApp>(QStringList{QStringLiteral("quillhaven")}, QProcessEnvironment());
        QVERIFY(content());
        QVERIFY(QTest::qWaitForWindowExposed(m_app->mainWindow()));
        QCoreApplication::processEvents();
        // Clears any card that came up with the start, before the first scene.
        content()->dismissModal();

        // A stored meeting for a meeting's page.
        MeetingFeature *feature = meetings();
        QVERIFY(feature && feature->store() && feature->library());
        MeetingRecord record;
        record.id = QUuid::createUuid();
        // Started an hour ago (3600 seconds), in UTC, and already in the Ready phase.
        record.startedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
        record.title = QStringLiteral("Keys");
        record.phase = MeetingPhase::Ready;
        // The lambda captures `record` by reference and writes the folder, then the file in it,
        // then the index entry.
        feature->store()->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            // The store may have no index; the meeting is then on disk only.
            if (s.index())
                s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
        });
        // The meeting was written straight to the store, so the library has to read it again
        // before a scene opens it. waitFor() runs an event loop until the refresh is done.
        QCoro::waitFor(feature->library()->refresh());
        m_meeting = record.id;
    }

    void cleanup()
    {
        // Runs after each row, also after a failed one, so it cannot count on the window being
        // there.
        if (content())
            content()->dismissModal();
        // The row for Ctrl+O in the import card leaves its file dialog open, which would stand
        // over the next scene. The list is a copy, so closing a dialog does not disturb the loop.
        for (QWidget *dialog : QApplication::topLevelWidgets()) {
            if (qobject_cast<QFileDialog *>(dialog))
                dialog->close();
        }
    }

    // Every page, a meeting's page, cards over pages, a scratchpad panel and the notepad.
    void everyWindowHasOneShortcutPerKey_data()
    {
        QTest::addColumn<Scene>("scene");
        QTest::addColumn<int>("window"); // 0: the main window, 1: a scratchpad panel, 2: the notepad
        // The rows come from the list of pages itself, so a page added to that list is walked
        // without a change here.
        for (SidebarPage page : allSidebarPages())
            QTest::newRow(qPrintable(sidebarPageTitle(page))) << Scene{page, std::nullopt, false} << 0;
        QTest::newRow("a meeting's page") << Scene{SidebarPage::Meetings, std::nullopt, true} << 0;
        QTest::newRow("the import card over the Dictionary")
            << Scene{SidebarPage::Dictionary, AppModal::Kind::listImport, false} << 0;
        QTest::newRow("the settings over the Scratchpad") << Scene{SidebarPage::Scratchpad, AppModal::Kind::settings, false} << 0;
        QTest::newRow("the shortcuts over the Meetings") << Scene{SidebarPage::Meetings, AppModal::Kind::shortcuts, false} << 0;
        QTest::newRow("the meeting search over My Tasks") << Scene{SidebarPage::Tasks, AppModal::Kind::meetingSearch, false} << 0;
        // The empty scene still brings up the main window on Home; the panel, and in the next row
        // the notepad, opens beside it.
        QTest::newRow("a scratchpad panel") << Scene{} << 1;
        QTest::newRow("the meeting notepad") << Scene{} << 2;
    }
    void everyWindowHasOneShortcutPerKey()
    {
        QFETCH(Scene, scene);
        QFETCH(int, window);
        QVERIFY(enter(scene));
        // Only the chosen branch runs, which matters because scratchpadPanel() and notepadWindow()
        // show their windows. The casts give the branches one type.
        QWidget *walked = window == 0 ? static_cast<QWidget *>(m_app->mainWindow())
                        : window == 1 ? static_cast<QWidget *>(scratchpadPanel())
                                      : notepadWindow();
        QVERIFY(walked);
        // The audit returns one text for each problem, so an empty list passes and a failure
        // prints them all, one to a line.
        const QStringList problems = shortcut_audit::walk(walked, {true});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // cleanup() closes cards and file dialogs only, so the windows shown here are hidden here.
        if (window == 1)
            m_app->services()->scratchpadWiring()->windows()->hideWindows();
        if (window == 2)
            walked->hide();
    }

    void keysReachTheirActions_data()
    {
        // Names and types of these columns have to match the QFETCH lines of the test below.
        QTest::addColumn<Scene>("scene");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<std::optional<AppModal::Kind>>("card");
        QTest::addColumn<SidebarPage>("page");
        using K = AppModal::Kind;
        const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
        const std::optional<K> none;
        const Scene dictionary{SidebarPage::Dictionary, none, false};
        QTest::newRow("Ctrl+F searches the Dictionary") << dictionary << ctrl(Qt::Key_F) << Outcome::searchOpens << none << SidebarPage::Home;
        QTest::newRow("Ctrl+F searches the Scratchpad page")
            << Scene{SidebarPage::Scratchpad, none, false} << ctrl(Qt::Key_F) << Outcome::searchOpens << none << SidebarPage::Home;
        QTest::newRow("Ctrl+F searches My Tasks") << Scene{SidebarPage::Tasks, none, false} << ctrl(Qt::Key_F) << Outcome::searchOpens << none << SidebarPage::Home;
        QTest::newRow("Ctrl+N adds a word") << dictionary << ctrl(Qt::Key_N) << Outcome::cardComes << std::optional(K::dictionaryAdd) << SidebarPage::Home;
        QTest::newRow("Ctrl+O imports into the Dictionary") << dictionary << ctrl(Qt::Key_O) << Outcome::cardComes << std::optional(K::listImport) << SidebarPage::Home;
        // The same key as in the row above, one step further: with the import card already up,
        // Ctrl+O belongs to the card and not to the page.
        QTest::newRow("Ctrl+O in the import card chooses the file")
            << Scene{SidebarPage::Dictionary, K::listImport, false} << ctrl(Qt::Key_O) << Outcome::fileDialogOpens << none << SidebarPage::Home;
        QTest::newRow("Ctrl+K on the Meetings home")
            << Scene{SidebarPage::Meetings, none, false} << ctrl(Qt::Key_K) << Outcome::cardComes << std::optional(K::meetingSearch) << SidebarPage::Home;
        // The Meetings page shows a meeting here instead of its home, so the key is tried on both.
        QTest::newRow("Ctrl+K on a meeting's page")
            << Scene{SidebarPage::Meetings, none, true} << ctrl(Qt::Key_K) << Outcome::cardComes << std::optional(K::meetingSearch) << SidebarPage::Home;
        QTest::newRow("Ctrl+K on My Tasks")
            << Scene{SidebarPage::Tasks, none, false} << ctrl(Qt::Key_K) << Outcome::cardComes << std::optional(K::meetingSearch) << SidebarPage::Home;
        QTest::newRow("Ctrl+[ goes back from a meeting")
            << Scene{SidebarPage::Meetings, none, true} << ctrl(Qt::Key_BracketLeft) << Outcome::backHome << none << SidebarPage::Home;
        QTest::newRow("Ctrl+, opens the settings") << dictionary << ctrl(Qt::Key_Comma) << Outcome::cardComes << std::optional(K::settings) << SidebarPage::Home;
        QTest::newRow("Ctrl+/ shows the shortcuts") << dictionary << ctrl(Qt::Key_Slash) << Outcome::cardComes << std::optional(K::shortcuts) << SidebarPage::Home;
        // Starts on the Dictionary, so reaching My Tasks takes a real change of page.
        QTest::newRow("Ctrl+3 shows My Tasks") << dictionary << ctrl(Qt::Key_3) << Outcome::pageComes << none << SidebarPage::Tasks;
        QTest::newRow("Ctrl+Shift+S hides the sidebar")
            << dictionary << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) << Outcome::sidebarToggles << none << SidebarPage::Home;
        // Under a card the page's keys rest; the window's own Ctrl+, still opens the settings.
        QTest::newRow("Ctrl+F under a card")
            << Scene{SidebarPage::Dictionary, K::shortcuts, false} << ctrl(Qt::Key_F) << Outcome::searchStaysClosed << none << SidebarPage::Home;
        QTest::newRow("Ctrl+K under a card")
            << Scene{SidebarPage::Meetings, K::shortcuts, false} << ctrl(Qt::Key_K) << Outcome::noSearchRequest << none << SidebarPage::Home;
        // The scene starts with the shortcuts card, so finding the settings card shows that the
        // key replaced it.
        QTest::newRow("Ctrl+, over a card")
            << Scene{SidebarPage::Dictionary, K::shortcuts, false} << ctrl(Qt::Key_Comma) << Outcome::cardComes << std::optional(K::settings) << SidebarPage::Home;
    }
    void keysReachTheirActions()
    {
        QFETCH(Scene, scene);
        QFETCH(QKeySequence, key);
        QFETCH(Outcome, outcome);
        QFETCH(std::optional<AppModal::Kind>, card);
        QFETCH(SidebarPage, page);
        QVERIFY(enter(scene));
        // The spies are set up before the key is sent; a signal emitted during the press would
        // otherwise be missed.
        QSignalSpy requests(meetings()->navigator(), &MeetingsNavigator::searchRequestChanged);
        // Opened behind a card, the search would close again as the card takes the focus back.
        std::unique_ptr<QSignalSpy> searching(pageSearch() ? new QSignalSpy(pageSearch(), &QHExpandingSearchField::searchingChanged) : nullptr);
        // The state before the key, which sidebarToggles compares with.
        const bool collapsed = m_app->mainWindow()->content()->isSidebarCollapsed();
        press(key, m_app->mainWindow());
        switch (outcome) {
        case Outcome::searchOpens:
            QVERIFY(pageSearch());
            QTRY_VERIFY(pageSearch()->isSearching());
            break;
        case Outcome::searchStaysClosed:
            // There is nothing to wait for when nothing should happen, so the queued events are
            // handled once and the signals counted after that.
            QCoreApplication::processEvents();
            QVERIFY(searching);
            QCOMPARE(searching->count(), 0);
            // The key must not have closed or replaced the card either.
            QCOMPARE(activeKind(), scene.card);
            break;
        case Outcome::cardComes:
            // Also covers the rows that start with another card, as it waits for the kind to
            // become the expected one.
            QTRY_COMPARE(activeKind(), card);
            break;
        case Outcome::fileDialogOpens:
            // The dialog is looked for among the main window's descendants; cleanup() closes it.
            QTRY_VERIFY(m_app->mainWindow()->findChild<QFileDialog *>());
            break;
        case Outcome::pageComes:
            QTRY_COMPARE(content()->selectedPage(), page);
            break;
        case Outcome::sidebarToggles:
            QTRY_COMPARE(content()->isSidebarCollapsed(), !collapsed);
            // The second press checks the way back and leaves the sidebar as it was for the later
            // rows: from shown to hidden to shown, for example.
            press(key, m_app->mainWindow());
            QTRY_COMPARE(content()->isSidebarCollapsed(), collapsed);
            break;
        case Outcome::noSearchRequest:
            QCoreApplication::processEvents();
            // The spy listens to the navigator, so a request made behind the card is noticed even
            // if no search card appears.
            QCOMPARE(requests.count(), 0);
            QCOMPARE(activeKind(), scene.card);
            break;
        case Outcome::backHome:
            QTRY_COMPARE(meetings()->navigator()->current(), MeetingsNavigator::Route::home());
            break;
        }
    }

    // Ctrl+, from a scratchpad panel and from the notepad opens the settings in the main window,
    // as the tray menu's "Settings…" names it.
    void settingsFromEveryWindow_data()
    {
        // The numbers mean the same windows as in everyWindowHasOneShortcutPerKey; 0, the main
        // window, has its own Ctrl+, row.
        QTest::addColumn<int>("window");
        QTest::newRow("a scratchpad panel") << 1;
        QTest::newRow("the meeting notepad") << 2;
    }
    void settingsFromEveryWindow()
    {
        QFETCH(int, window);
        // Also dismisses any card, so a settings card found below comes from this key.
        QVERIFY(enter({}));
        QWidget *from = window == 1 ? static_cast<QWidget *>(scratchpadPanel()) : notepadWindow();
        QVERIFY(from);
        from->activateWindow();
        // press() follows the application's focus widget. Sent before this window is active, the
        // key could land in the main window and the test would pass without trying the panel.
        QVERIFY(QTest::qWaitForWindowActive(from));
        press(QKeySequence(Qt::CTRL | Qt::Key_Comma), from);
        // activeKind() reads the main window's card, although the key was sent to another window.
        QTRY_COMPARE(activeKind(), std::optional(AppModal::Kind::settings));
        if (window == 1)
            m_app->services()->scratchpadWiring()->windows()->hideWindows();
        else
            from->hide();
    }

    // Ctrl+Q from a scratchpad panel runs the application's quit, answered as from the main
    // window. Last: the application has quit.
    void quitFromAScratchpadPanel()
    {
        QVERIFY(enter({}));
        ScratchpadPanel *panel = scratchpadPanel();
        QVERIFY(panel);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        // Listens before the key is sent, since the reply may come during the press.
        QSignalSpy replies(m_app->delegate(), &AppDelegate::terminationReplied);
        press(QKeySequence(Qt::CTRL | Qt::Key_Q), panel);
        // Exactly one reply is expected, and its first argument, true, says that the quit goes
        // ahead.
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
    }

    void cleanupTestCase()
    {
        // The harness deletes the whole application under its still open windows; a user's quit
        // closes them first.
        const sentinel::Allowance allow("the test tears the application down with its windows open");
        // The termination step comes before the deletion, while the services and windows it may
        // need still exist.
        m_app->delegate()->applicationWillTerminate();
        // Reset here, not left to the member's destructor, so that the deletion happens while
        // `allow` is in scope.
        m_app.reset();
    }
};

int main(int argc, char *argv[])
{
    // Declared before the test object, so it is destroyed after it and outlives any widget the
    // test still holds.
    QApplication app(argc, argv);
    tst_WindowKeys test;
    // QTest runs the slots in the order they are declared, which is what keeps the quitting test
    // last.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WindowKeys.moc"
