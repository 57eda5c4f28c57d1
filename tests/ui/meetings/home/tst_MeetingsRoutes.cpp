#include "../../../meetings/library/LibraryFixture.h"

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/Toast.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/home/MeetingsRoutes.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;
using namespace qh::test;
using Route = MeetingsNavigator::Route;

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

private Q_SLOTS:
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

    void escapeInATextFieldStays()
    {
        MeetingsNavigator navigator;
        QLineEdit *field = nullptr;
        MeetingsRoutes routes(navigator, pages(&field));
        navigator.open(Route::folder(QUuid::createUuidV5(QUuid(), QStringLiteral("f"))));
        routes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&routes));
        routes.activateWindow();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(navigator.stack().size(), size_t(2));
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
        MeetingRecord record = readyRecord(QStringLiteral("Design review"));
        f.call([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
        });
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        QCoro::waitFor(library.refresh());
        ToastCenter toasts(f.clock);
        MeetingsNavigator navigator;
        MeetingsRoutesServices services = pages();
        services.library = &library;
        services.toasts = &toasts;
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

    void aFailedDeleteSaysWhy()
    {
        LibraryFixture f;
        MeetingRecord record = readyRecord(QStringLiteral("Design review"));
        f.call([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
        });
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        MeetingsLibrary::Hooks hooks;
        hooks.beginDeleting = [](QUuid) -> QCoro::Task<bool> { co_return false; };
        library.setHooks(hooks);
        QCoro::waitFor(library.refresh());
        ToastCenter toasts(f.clock);
        MeetingsNavigator navigator;
        MeetingsRoutesServices services = pages();
        services.library = &library;
        services.toasts = &toasts;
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
