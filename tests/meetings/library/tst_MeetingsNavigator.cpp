#include "meetings/library/MeetingsNavigator.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using Route = MeetingsNavigator::Route;
using Selection = MeetingsNavigator::Selection;

namespace {

const QUuid kA = QUuid::fromString(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"));
const QUuid kB = QUuid::fromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}"));
const QUuid kFolder = QUuid::fromString(QStringLiteral("{ffffffff-0000-0000-0000-000000000003}"));

} // namespace

class tst_MeetingsNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectSignalsOnlyChanges()
    {
        MeetingsNavigator navigator;
        QSignalSpy changed(&navigator, &MeetingsNavigator::selectionChanged);
        QCOMPARE(navigator.selection(), std::nullopt);
        navigator.select(Selection::meeting(kA));
        navigator.select(Selection::meeting(kA));
        QCOMPARE(changed.count(), 1);
        // The same identifier as a folder is another selection.
        navigator.select(Selection::folder(kA));
        navigator.select(Selection::upcoming(QStringLiteral("event-1")));
        navigator.select(std::nullopt);
        navigator.select(std::nullopt);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(navigator.selection(), std::nullopt);
    }

    void forgetDropsMeetingsThatAreGone()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::folder(kFolder));
        navigator.open(Route::meeting(kA, MeetingPageTab::Summary), std::vector<QUuid>{kB, kA});
        navigator.open(Route::ask());
        navigator.select(Selection::meeting(kA));
        QCOMPARE(navigator.routes().size(), size_t(4));
        QSignalSpy routes(&navigator, &MeetingsNavigator::routesChanged);
        QSignalSpy selection(&navigator, &MeetingsNavigator::selectionChanged);

        // Nothing is gone: nothing changes.
        navigator.forget({kA, kB});
        QCOMPARE(routes.count(), 0);
        QCOMPARE(selection.count(), 0);

        navigator.forget({kB});
        QCOMPARE(navigator.routes(), (std::vector<Route>{Route::home(), Route::folder(kFolder), Route::ask()}));
        QCOMPARE(navigator.selection(), std::nullopt);
        QCOMPARE(navigator.chronological(), std::vector<QUuid>{kB});
        QCOMPARE(navigator.pageTab(), std::nullopt); // its meeting's page went
        QCOMPARE(routes.count(), 1);
        QCOMPARE(selection.count(), 1);

        // A folder or event selection is not a meeting's; nothing left of a stack keeps home.
        navigator.select(Selection::folder(kA));
        navigator.forget({});
        QCOMPARE(navigator.selection(), Selection::folder(kA));
        QCOMPARE(navigator.chronological(), std::vector<QUuid>{});
        navigator.goHome();
        navigator.open(Route::meeting(kB, MeetingPageTab::Tasks));
        navigator.forget({});
        QCOMPARE(navigator.routes(), std::vector<Route>{Route::home()});
        QCOMPARE(navigator.pageTab(), std::nullopt);
    }

    void forgetMergesPagesThatMeet()
    {
        // A folder page opened from a meeting's page over the same folder: once the meeting is
        // gone the two folder pages meet and one stays.
        MeetingsNavigator navigator;
        navigator.open(Route::folder(kFolder));
        navigator.open(Route::meeting(kA));
        navigator.open(Route::folder(kFolder));
        navigator.forget({});
        QCOMPARE(navigator.routes(), (std::vector<Route>{Route::home(), Route::folder(kFolder)}));
    }

    void openKeepsOneMeetingPageOnTop()
    {
        MeetingsNavigator navigator;
        navigator.open(Route::meeting(kA, MeetingPageTab::Transcript));
        QCOMPARE(navigator.pageTab(), MeetingPageTab::Transcript);
        // The same meeting without a tab keeps its tab; another meeting starts afresh.
        navigator.open(Route::meeting(kA));
        QCOMPARE(navigator.pageTab(), MeetingPageTab::Transcript);
        navigator.open(Route::meeting(kB));
        QCOMPARE(navigator.pageTab(), std::nullopt);
        QCOMPARE(navigator.routes(), (std::vector<Route>{Route::home(), Route::meeting(kB)}));
        navigator.open(Route::ask());
        navigator.open(Route::ask());
        QCOMPARE(navigator.routes().size(), size_t(3));
        navigator.open(Route::home());
        QCOMPARE(navigator.routes(), std::vector<Route>{Route::home()});
    }
};

QTEST_GUILESS_MAIN(tst_MeetingsNavigator)
#include "tst_MeetingsNavigator.moc"
