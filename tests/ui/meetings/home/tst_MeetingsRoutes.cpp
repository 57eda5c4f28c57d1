#include "../../../meetings/library/LibraryFixture.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/controls/QHLeavingPicture.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/design/tokens/QHMotion.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;
using namespace qh::test;
using Route = MeetingsNavigator::Route;

namespace {

class NoEvents final : public UpcomingEventSource {
public:
    QCoro::Task<QList<UpcomingMeetingEvent>> upcomingEvents(QDateTime, int) override { co_return {}; }
};

// A page that paints itself in `color`, or nothing.
QWidget *page(const char *name, std::optional<QColor> color, QWidget *parent)
{
    auto *shown = new QWidget(parent);
    shown->setObjectName(QString::fromLatin1(name));
    shown->setMinimumSize(300, 200);
    if (color) {
        shown->setAutoFillBackground(true);
        QPalette palette = shown->palette();
        palette.setColor(QPalette::Window, *color);
        shown->setPalette(palette);
    }
    return shown;
}

// The routes shown on `from`; the navigator opens `to`. Every page paints a colour of its own,
// so the picture shows both sides of a cross-fade.
motion_check::Scene routesScene(Route from, Route to)
{
    auto navigator = std::make_shared<MeetingsNavigator>();
    navigator->open(from);
    MeetingsNavigator *raw = navigator.get();
    MeetingsRoutesServices services;
    services.home = [](QWidget *parent) { return page("home", QColor(40, 90, 200), parent); };
    services.askPage = [](const QUuid &, QWidget *parent) { return page("ask", QColor(200, 60, 40), parent); };
    services.destination = [raw](QWidget *parent) {
        auto *destination = new MeetingPageDestination(*raw, {}, parent);
        destination->setAutoFillBackground(true);
        QPalette palette = destination->palette();
        palette.setColor(QPalette::Window, QColor(40, 160, 80));
        destination->setPalette(palette);
        return destination;
    };
    auto *routes = new MeetingsRoutes(*navigator, services);
    motion_check::Scene scene;
    scene.keep = navigator;
    scene.root = motion_check::window(routes, {400, 300});
    scene.change = [raw, to] {
        if (to.kind == Route::Kind::Home)
            raw->goBack();
        else
            raw->open(to);
    };
    return scene;
}

// Another page of the meetings area cross-fades with the one it replaces: ease-out over 0.2 s,
// the kit's fade under reduce motion.
const QList<motion_check::Row> &routesMotion()
{
    using motion_check::Row;
    const QHAnimation fade = QHAnimation::timingCurve(QHMotion::easeOut, 0.2);
    const QUuid meeting = QUuid::createUuidV5(QUuid(), QStringLiteral("meeting"));
    static const QList<Row> table{
        {"meetings routes", "the questions page opens", fade, "the home's picture out, the questions page's opacity in",
         QHReducedMotion::Fade, [] { return routesScene(Route::home(), Route::ask()); }},
        {"meetings routes", "back home from the questions page", fade,
         "the questions page's picture out, the home's opacity in", QHReducedMotion::Fade,
         [] { return routesScene(Route::ask(), Route::home()); }},
        {"meetings routes", "the questions page opens from a meeting", fade,
         "the meeting page's picture out, the questions page's opacity in", QHReducedMotion::Fade,
         [meeting] { return routesScene(Route::meeting(meeting), Route::ask()); }},
    };
    return table;
}

// The routes on the home, whose page holds a button and a field; the navigator opens a folder,
// which the home shows itself: the page stays, and what the user holds in it with it.
keep_check::Scene homeKeptScene()
{
    struct Stands {
        MeetingsNavigator navigator;
        QPointer<QPushButton> button;
        QPointer<QLineEdit> field;
    };
    auto stands = std::make_shared<Stands>();
    MeetingsRoutesServices services;
    Stands *raw = stands.get();
    services.home = [raw](QWidget *parent) {
        auto *home = page("home", std::nullopt, parent);
        auto *layout = new QVBoxLayout(home);
        raw->button = new QPushButton(QStringLiteral("New Folder"), home);
        raw->field = new QLineEdit(QStringLiteral("Roadmap sync"), home);
        layout->addWidget(raw->button);
        layout->addWidget(raw->field);
        return home;
    };
    services.askPage = [](const QUuid &, QWidget *parent) { return page("ask", std::nullopt, parent); };
    auto *routes = new MeetingsRoutes(stands->navigator, services);
    keep_check::Scene scene;
    scene.keep = stands;
    scene.root = keep_check::window(routes, {420, 320});
    scene.pressed = stands->button;
    scene.focused = stands->field;
    scene.selectable = stands->field;
    scene.publish = [raw] { raw->navigator.open(Route::folder(QUuid::createUuidV5(QUuid(), QStringLiteral("folder")))); };
    return scene;
}

const QList<keep_check::Row> &routesKeeping()
{
    static const QList<keep_check::Row> table{
        {"MeetingsRoutes", "the home opens a folder", homeKeptScene},
    };
    return table;
}

} // namespace

class tst_MeetingsRoutes : public QObject {
    Q_OBJECT

    MeetingsRoutesServices pages(QLineEdit **field = nullptr)
    {
        MeetingsRoutesServices services;
        services.home = [field](QWidget *parent) {
            auto *home = new QWidget(parent);
            home->setObjectName(QStringLiteral("home"));
            auto *edit = new QLineEdit(home);
            new QVBoxLayout(home);
            home->layout()->addWidget(edit);
            if (field)
                *field = edit;
            return home;
        };
        services.askPage = [](const QUuid &, QWidget *parent) {
            auto *ask = new QWidget(parent);
            ask->setObjectName(QStringLiteral("ask"));
            return ask;
        };
        return services;
    }

    // A ready meeting in the fixture's store, for the deletion tests.
    static MeetingRecord storeReadyMeeting(LibraryFixture &f, const QString &title)
    {
        MeetingRecord record = readyRecord(title);
        f.call([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
        });
        return record;
    }

    MeetingsRoutesServices deletionPages(MeetingsLibrary &library, ToastCenter &toasts)
    {
        MeetingsRoutesServices services = pages();
        services.library = &library;
        services.toasts = &toasts;
        return services;
    }

private Q_SLOTS:
    // A route change that keeps its page keeps what the user holds there.
    void keeping_data() { keep_check::addRows(routesKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(routesKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(routesMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(routesMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The page left fades out as a picture over the one coming in: it takes no clicks and no
    // focus, the page coming in is live at once, and the picture goes when the fade ends.
    void theLeavingPageIsAPictureThatGoes()
    {
        MeetingsNavigator navigator;
        QLineEdit *field = nullptr;
        MeetingsRoutes routes(navigator, pages(&field));
        routes.resize(400, 300);
        routes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&routes));
        navigator.open(Route::ask());
        const auto pictures = routes.findChildren<QHLeavingPicture *>();
        QCOMPARE(pictures.size(), 1);
        QHLeavingPicture *leaving = pictures.first();
        QVERIFY(leaving->isVisible());
        QVERIFY(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(leaving->focusPolicy(), Qt::NoFocus);
        QCOMPARE(leaving->geometry(), routes.homePage()->geometry());
        // Over the page coming in, made after it; the children's order is the stacking order.
        QVERIFY(routes.children().indexOf(leaving) > routes.children().indexOf(routes.shownPage()));
        QCOMPARE(routes.childAt(QPoint(200, 150)), routes.shownPage()); // clicks reach the questions page
        QPointer<QHLeavingPicture> held(leaving);
        QTRY_VERIFY(!held);
        QVERIFY(!routes.shownPage()->graphicsEffect());
        // Back home at once, mid-fade: one picture at a time, and it goes too.
        navigator.goBack();
        navigator.open(Route::ask());
        QCOMPARE(routes.findChildren<QHLeavingPicture *>().size(), 1);
        QTRY_COMPARE(routes.findChildren<QHLeavingPicture *>().size(), 0);
        // The home opening a folder stays the one page: it shows that change itself.
        navigator.goBack();
        QTRY_COMPARE(routes.findChildren<QHLeavingPicture *>().size(), 0);
        QTRY_VERIFY(!routes.homePage()->graphicsEffect());
        navigator.open(Route::folder(QUuid::createUuidV5(QUuid(), QStringLiteral("f"))));
        QCOMPARE(routes.findChildren<QHLeavingPicture *>().size(), 0);
        QVERIFY(!routes.homePage()->graphicsEffect());
    }

    void backNeedsTwoRoutes()
    {
        MeetingsNavigator navigator;
        MeetingsRoutes routes(navigator, pages());
        QVERIFY(!routes.backShortcut()->isEnabled());
        routes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&routes));
        routes.setFocus();
        QTest::keyClick(&routes, Qt::Key_Escape);
        QCOMPARE(navigator.stack().size(), size_t(1));

        navigator.open(Route::folder(QUuid::createUuidV5(QUuid(), QStringLiteral("f"))));
        navigator.open(Route::ask());
        QVERIFY(routes.backShortcut()->isEnabled());
        QCOMPARE(routes.shownPage()->objectName(), QStringLiteral("ask"));
        routes.setFocus();
        QTest::keyClick(&routes, Qt::Key_Escape);
        QCOMPARE(navigator.currentRoute().kind, Route::Kind::Folder);
        QCOMPARE(routes.shownPage(), routes.homePage()); // a folder route shows the home page
        QTest::keySequence(routes.window(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
        QCOMPARE(navigator.currentRoute(), Route::home());
        QVERIFY(!routes.backShortcut()->isEnabled());
    }

    // Ctrl+K asks for the meeting search from the routes beyond the home, also from a text field;
    // on the home (and a folder, which shows it) the home's title row carries the key, so the
    // routes leave it alone there.
    void ctrlKAsksForTheSearchBeyondTheHome()
    {
        MeetingsNavigator navigator;
        QLineEdit *field = nullptr;
        MeetingsRoutes routes(navigator, pages(&field));
        int requests = 0;
        connect(&navigator, &MeetingsNavigator::searchRequestChanged, this, [&] {
            if (navigator.searchRequest()) {
                QCOMPARE(*navigator.searchRequest(), MeetingSearchSeed{});
                ++requests;
                navigator.setSearchRequest(std::nullopt);
            }
        });
        routes.show();
        routes.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&routes));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(requests, 0);
        navigator.open(Route::ask());
        routes.setFocus();
        QTest::keyClick(&routes, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(requests, 1);
        navigator.goBack();
        navigator.open(Route::folder(QUuid::createUuidV5(QUuid(), QStringLiteral("f"))));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(requests, 1);
    }

    // A text view holding the focus keeps Escape for itself, a read-only one too: the route
    // stays, and so does the text the user selected there.
    void escapeInATextViewStays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("field") << QStringLiteral("line") << false;
        QTest::newRow("read-only field") << QStringLiteral("line") << true;
        QTest::newRow("read-only rich text") << QStringLiteral("text") << true;
        QTest::newRow("read-only plain text") << QStringLiteral("plain") << true;
    }
    void escapeInATextViewStays()
    {
        QFETCH(QString, kind);
        QFETCH(bool, readOnly);
        MeetingsNavigator navigator;
        QLineEdit *line = nullptr;
        MeetingsRoutes routes(navigator, pages(&line));
        navigator.open(Route::folder(QUuid::createUuidV5(QUuid(), QStringLiteral("f"))));
        const QString words = QStringLiteral("We agreed to ship on Friday.");
        QWidget *view = line;
        std::function<QString()> selected = [line] { return line->selectedText(); };
        std::function<void()> select = [line] { line->selectAll(); };
        line->setText(words);
        line->setReadOnly(readOnly);
        if (kind == QStringLiteral("text")) {
            auto *text = new QTextEdit(words, routes.homePage());
            text->setReadOnly(readOnly);
            routes.homePage()->layout()->addWidget(text);
            view = text;
            selected = [text] { return text->textCursor().selectedText(); };
            select = [text] { text->selectAll(); };
        } else if (kind == QStringLiteral("plain")) {
            auto *plain = new QPlainTextEdit(words, routes.homePage());
            plain->setReadOnly(readOnly);
            routes.homePage()->layout()->addWidget(plain);
            view = plain;
            selected = [plain] { return plain->textCursor().selectedText(); };
            select = [plain] { plain->selectAll(); };
        }
        routes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&routes));
        routes.activateWindow();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        select();
        QCOMPARE(selected(), words);
        QTest::keyClick(view, Qt::Key_Escape);
        QCOMPARE(navigator.stack().size(), size_t(2));
        QCOMPARE(selected(), words);
    }

    void borderFollowsTheRoute_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<int>("border");
        QTest::newRow("home") << Route::home() << 1;
        QTest::newRow("folder") << Route::folder(QUuid::createUuidV5(QUuid(), QStringLiteral("f"))) << 1;
        QTest::newRow("questions") << Route::ask() << 4;
        QTest::newRow("meeting") << Route::meeting(QUuid::createUuidV5(QUuid(), QStringLiteral("m"))) << 4;
    }
    void borderFollowsTheRoute()
    {
        QFETCH(Route, route);
        QFETCH(int, border);
        MeetingsNavigator navigator;
        MeetingsRoutes routes(navigator, pages());
        navigator.open(route);
        QCOMPARE(routes.property(MeetingsRoutes::pageSheetBorderProperty).toInt(), border);
    }

    void deletingAMeetingOffersUndo()
    {
        LibraryFixture f;
        const MeetingRecord record = storeReadyMeeting(f, QStringLiteral("Design review"));
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        QCoro::waitFor(library.refresh());
        ToastCenter toasts(f.clock);
        MeetingsNavigator navigator;
        const MeetingsRoutesServices services = deletionPages(library, toasts);
        MeetingsRoutes routes(navigator, services);

        QCoro::waitFor(library.deleteMeeting(record.id));
        QVERIFY(toasts.current());
        QCOMPARE(toasts.current()->message, QStringLiteral("Meeting deleted."));
        QCOMPARE(toasts.current()->kind, ToastCenter::Toast::Kind::info);
        QVERIFY(toasts.current()->undo && toasts.current()->undo->takesCommandZ);
        QCOMPARE(toasts.current()->undo->title, QStringLiteral("Undo"));
        QVERIFY(library.entries().empty());
        toasts.undo();
        QTRY_COMPARE(library.entries().size(), size_t(1));
    }

    // A page that comes back while a deletion can still be undone offers the undo only for the
    // rest of the window: no Undo stays on screen once the meeting was purged.
    void undoOfferedLateLastsOnlyTheRestOfTheWindow()
    {
        LibraryFixture f;
        const MeetingRecord record = storeReadyMeeting(f, QStringLiteral("Design review"));
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        QCoro::waitFor(library.refresh());
        ToastCenter toasts(f.clock);
        QCoro::waitFor(library.deleteMeeting(record.id));
        QCOMPARE(library.undoTimeLeft(), Duration(8s));
        f.clock.advance(6s);
        QCOMPARE(library.undoTimeLeft(), Duration(2s));

        MeetingsNavigator navigator;
        const MeetingsRoutesServices services = deletionPages(library, toasts);
        MeetingsRoutes routes(navigator, services);
        routes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&routes));
        QVERIFY(toasts.current() && toasts.current()->undo);
        f.clock.advance(2s);
        QTRY_VERIFY(!library.lastDeleted());
        QCOMPARE(library.undoTimeLeft(), Duration::zero());
        QVERIFY(!toasts.current());
    }

    // The page leaves and comes back while its deletion can still be undone. Its toast still on
    // screen stays as it is, said once; one that another toast replaced meanwhile is offered again.
    void aPageBackWithinTheUndoWindow_data()
    {
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::newRow("the toast still on screen") << false;
        QTest::newRow("another toast in its place") << true;
    }
    void aPageBackWithinTheUndoWindow()
    {
        QFETCH(bool, replacedMeanwhile);
        LibraryFixture f;
        const MeetingRecord record = storeReadyMeeting(f, QStringLiteral("Design review"));
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        QCoro::waitFor(library.refresh());
        ToastCenter toasts(f.clock);
        MeetingsNavigator navigator;
        const MeetingsRoutesServices services = deletionPages(library, toasts);
        MeetingsRoutes routes(navigator, services);
        routes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&routes));
        QStringList heard;
        connect(&toasts, &ToastCenter::announcementRequested, this, [&heard](const QString &text) { heard << text; });

        QCoro::waitFor(library.deleteMeeting(record.id));
        QVERIFY(toasts.current());
        const QUuid shown = toasts.current()->id;
        routes.hide();
        f.clock.advance(3s);
        if (replacedMeanwhile) {
            ToastCenter::Toast other;
            other.message = QStringLiteral("Notes copied");
            toasts.show(other, 3s);
        }
        routes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&routes));

        QVERIFY(toasts.current());
        QCOMPARE(toasts.current()->message, QStringLiteral("Meeting deleted."));
        QVERIFY(toasts.current()->undo);
        if (replacedMeanwhile) {
            QCOMPARE(heard, (QStringList{QStringLiteral("Meeting deleted."), QStringLiteral("Notes copied"),
                                         QStringLiteral("Meeting deleted.")}));
        } else {
            QCOMPARE(toasts.current()->id, shown);
            QCOMPARE(heard, QStringList{QStringLiteral("Meeting deleted.")});
        }
        // Either way it goes when the deletion can no longer be undone.
        f.clock.advance(5s);
        QTRY_VERIFY(!library.lastDeleted());
        QVERIFY(!toasts.current());
    }

    // An undo that cannot bring the meeting back says so: its toast went with the press.
    void anUndoThatCannotRestoreSaysSo()
    {
        LibraryFixture f;
        const MeetingRecord record = storeReadyMeeting(f, QStringLiteral("Design review"));
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        QCoro::waitFor(library.refresh());
        ToastCenter toasts(f.clock);
        MeetingsNavigator navigator;
        const MeetingsRoutesServices services = deletionPages(library, toasts);
        MeetingsRoutes routes(navigator, services);

        QCoro::waitFor(library.deleteMeeting(record.id));
        QVERIFY(QDir(f.root() + QStringLiteral("/.trash/") + record.id.toString(QUuid::WithoutBraces).toUpper()).removeRecursively());
        toasts.undo();
        QTRY_VERIFY(toasts.current());
        QCOMPARE(toasts.current()->message, QStringLiteral("Couldn’t restore the meeting."));
        QCOMPARE(toasts.current()->kind, ToastCenter::Toast::Kind::error);
        QVERIFY(library.entries().empty());
    }

    void aFailedDeleteSaysWhy()
    {
        LibraryFixture f;
        const MeetingRecord record = storeReadyMeeting(f, QStringLiteral("Design review"));
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        MeetingsLibrary::Hooks hooks;
        hooks.beginDeleting = [](QUuid) -> QCoro::Task<bool> { co_return false; };
        library.setHooks(hooks);
        QCoro::waitFor(library.refresh());
        ToastCenter toasts(f.clock);
        MeetingsNavigator navigator;
        const MeetingsRoutesServices services = deletionPages(library, toasts);
        MeetingsRoutes routes(navigator, services);

        // The summary edits could not be saved: the meeting opens on its Summary tab.
        QCoro::waitFor(library.deleteMeeting(record.id));
        QCOMPARE(navigator.currentRoute(), Route::meeting(record.id, MeetingPageTab::Summary));
        QVERIFY(toasts.current());
        QCOMPARE(toasts.current()->message, QStringLiteral("Couldn’t save changes"));
        QCOMPARE(toasts.current()->kind, ToastCenter::Toast::Kind::error);
        QVERIFY(!toasts.current()->undo);
        QCOMPARE(library.entries().size(), size_t(1));
    }

    // The list's refresh and the coming week's loop run while the page is on screen: hiding its
    // window (closing the main window) stops both, showing it again starts both again. A
    // minimised window keeps them.
    void loopsRunWhileThePageIsOnScreen()
    {
        LibraryFixture f;
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        NoEvents events;
        UpcomingMeetings upcoming(events, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return f.clock.wallNow(); }, f.clock);
        MeetingsNavigator navigator;
        MeetingsRoutesServices services = pages();
        services.library = &library;
        services.upcoming = &upcoming;
        QWidget window;
        auto *routes = new MeetingsRoutes(navigator, services, &window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(routes);
        QVERIFY(!upcoming.isRunning());
        for (int round = 0; round < 2; ++round) {
            window.show();
            QVERIFY(upcoming.isRunning());
            QTRY_VERIFY(library.isRefreshing());
            window.setWindowState(Qt::WindowMinimized);
            QCoreApplication::processEvents();
            QVERIFY(upcoming.isRunning());
            window.setWindowState(Qt::WindowNoState);
            window.close();
            QVERIFY(!upcoming.isRunning());
            QVERIFY(!library.isRefreshing());
        }
        // Hidden before its lists have loaded: no refresh client is left behind.
        window.show();
        window.hide();
        QTest::qWait(20);
        QVERIFY(!library.isRefreshing());
    }

    // The page a route leaves is deleted later, but goes out of sight, the layout, the focus and
    // the accessible tree's showing pages as the route changes: no frame, click or screen reader
    // meets it beside the home.
    void aLeavingPageGoesAtOnce_data()
    {
        QTest::addColumn<Route>("from");
        QTest::newRow("meeting") << Route::meeting(QUuid::createUuidV5(QUuid(), QStringLiteral("m")));
        QTest::newRow("questions") << Route::ask();
    }
    void aLeavingPageGoesAtOnce()
    {
        QFETCH(Route, from);
        MeetingsNavigator navigator;
        MeetingsRoutesServices services = pages();
        QPointer<QLineEdit> field;
        auto withField = [&field](QWidget *page) {
            field = new QLineEdit(page);
            if (!page->layout())
                new QVBoxLayout(page);
            page->layout()->addWidget(field);
        };
        services.destination = [&](QWidget *parent) {
            auto *destination = new MeetingPageDestination(navigator, {}, parent);
            withField(destination);
            return destination;
        };
        const auto askPage = services.askPage;
        services.askPage = [&, askPage](const QUuid &chat, QWidget *parent) {
            QWidget *ask = askPage(chat, parent);
            withField(ask);
            return ask;
        };
        MeetingsRoutes routes(navigator, services);
        routes.show();
        routes.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&routes));
        navigator.open(from);
        const QPointer<QWidget> leaving = routes.shownPage();
        QVERIFY(leaving && field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        navigator.goBack();
        QVERIFY(leaving); // not deleted yet
        QVERIFY(!leaving->isVisible());
        QVERIFY(!field->hasFocus());
        QCOMPARE(routes.layout()->indexOf(leaving), -1);
        QCOMPARE(routes.shownPage(), routes.homePage());
        QVERIFY(routes.homePage()->isVisible());
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&routes);
        QVERIFY(tree);
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface *child = tree->child(i);
            QVERIFY(child);
            if (child->object() == leaving.data())
                QVERIFY(child->state().invisible);
        }
        QTRY_VERIFY(!leaving);
    }

    // A route that changes the page hands the focus held in the leaving page to the coming one
    // before the leaving one hides (the sentinel sees the focus taken otherwise): to the page
    // itself when it takes the focus, else to its first control, else to the page, which the reader
    // names. Focus held outside the routes (the sidebar row that opened them) stays there.
    void aRouteChangeHandsTheFocusOver_data()
    {
        const QUuid meeting = QUuid::createUuidV5(QUuid(), QStringLiteral("m"));
        QTest::addColumn<Route>("from");
        QTest::addColumn<Route>("to");
        QTest::addColumn<QString>("lands");
        QTest::addColumn<bool>("inAnotherWindow");
        QTest::newRow("home to the questions: its first control") << Route::home() << Route::ask() << "askField" << false;
        QTest::newRow("questions to the home: its first control") << Route::ask() << Route::home() << "homeField" << false;
        QTest::newRow("home to a meeting: the page takes it") << Route::home() << Route::meeting(meeting) << "meetingPage" << false;
        QTest::newRow("meeting to the questions") << Route::meeting(meeting) << Route::ask() << "askField" << false;
        QTest::newRow("focus outside stays") << Route::home() << Route::ask() << "outside" << false;
        // The user in another window while a route changes (a meeting opened from the tray menu):
        // the window keeps its keyboard for the coming page, which has it when the window is back.
        QTest::newRow("the user in another window") << Route::home() << Route::meeting(meeting) << "meetingPage" << true;
        QTest::newRow("the user in another window, focus outside") << Route::home() << Route::ask() << "outside" << true;
    }
    void aRouteChangeHandsTheFocusOver()
    {
        QFETCH(Route, from);
        QFETCH(Route, to);
        QFETCH(QString, lands);
        QFETCH(bool, inAnotherWindow);
        MeetingsNavigator navigator;
        const auto withField = [](QWidget *page, const char *name) {
            auto *field = new QLineEdit(page);
            field->setObjectName(QString::fromLatin1(name));
            if (!page->layout())
                new QVBoxLayout(page);
            // A control that takes no Tab comes first: the focus skips it.
            auto *label = new QPushButton(QStringLiteral("Picture"), page);
            label->setFocusPolicy(Qt::NoFocus);
            page->layout()->addWidget(label);
            page->layout()->addWidget(field);
            return page;
        };
        MeetingsRoutesServices services;
        services.home = [&](QWidget *parent) { return withField(page("home", std::nullopt, parent), "homeField"); };
        services.askPage = [&](const QUuid &, QWidget *parent) { return withField(page("ask", std::nullopt, parent), "askField"); };
        services.destination = [&](QWidget *parent) {
            auto *destination = new MeetingPageDestination(navigator, {}, parent);
            destination->setObjectName(QStringLiteral("meetingPage"));
            destination->setFocusPolicy(Qt::StrongFocus);
            withField(destination, "meetingField");
            return destination;
        };
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *outside = new QLineEdit(&window);
        outside->setObjectName(QStringLiteral("outside"));
        column->addWidget(outside);
        navigator.open(from);
        auto *routes = new MeetingsRoutes(navigator, services, &window);
        column->addWidget(routes);
        window.resize(400, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *held = lands == QLatin1String("outside") ? outside : routes->shownPage()->findChild<QLineEdit *>();
        QVERIFY(held);
        held->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), held);
        QWidget other;
        if (inAnotherWindow) {
            // The user types in the other window: the keyboard and the reader are there.
            auto *typing = new QLineEdit(&other);
            other.resize(200, 200);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            typing->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), typing);
            QCOMPARE(window.focusWidget(), held);
        }

        navigator.open(to);
        QWidget *focus = inAnotherWindow ? window.focusWidget() : QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), lands);
        QVERIFY(focus == outside || routes->shownPage() == focus || routes->shownPage()->isAncestorOf(focus));
    }

    void askWithoutASessionShowsNothing()
    {
        MeetingsNavigator navigator;
        MeetingsRoutesServices services = pages();
        services.askPage = nullptr;
        MeetingsRoutes routes(navigator, services);
        navigator.open(Route::ask());
        QCOMPARE(routes.shownPage(), nullptr);
        QVERIFY(!routes.homePage()->isVisibleTo(&routes));
    }
};

QTEST_MAIN(tst_MeetingsRoutes)
#include "tst_MeetingsRoutes.moc"
