// The search's results as a screen reader hears them over the accessibility bus: the result
// Down and Up pick (the one Return opens) is reported as selected, while the keyboard stays in
// the field.

#include "../../../meetings/library/LibraryFixture.h"

#include "atspi/AtspiEventLog.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/search/MeetingSearchModel.h"
#include "ui/meetings/search/MeetingSearchViews.h"

#include <QAccessible>
#include <QCursor>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QApplication>
#include <QTest>

using namespace qh;
using namespace qh::test;

class tst_MeetingSearchReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thePickedResultIsHeardAsSelected()
    {
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        LibraryFixture f;
        MeetingsLibrary library(*f.store, *f.people, f.clock);
        MeetingFolderStore folderStore{f.root() + QStringLiteral("/folders.json"), f.clock};
        MeetingFolderLibrary folders{folderStore};
        MeetingsNavigator navigator;
        ManualClock dialogClock;
        for (const QString &title : {QStringLiteral("Design sync"), QStringLiteral("Budget review"), QStringLiteral("Weekly planning")})
            f.addMeeting(readyRecord(title), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello.")}}));
        // The index settled first: a late one would list the results again and reset the pick.
        QSignalSpy indexed(&library, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(library.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
        QCoro::waitFor(folders.load());
        MeetingSearchModel::Services services{library, folders, navigator, dialogClock, std::nullopt};
        services.zone = QTimeZone::utc();

        QWidget window;
        window.resize(700, 600);
        auto *dialog = new MeetingSearchDialog(services, {}, [] {}, &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        dialog->setFocus(Qt::OtherFocusReason);
        // The pointer away from the rows: one under it would pick itself.
        QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 40, window.height() / 2)));
        QTRY_VERIFY(!window.geometry().contains(QCursor::pos()));
        QTRY_COMPARE(dialog->findChildren<SearchResultRow *>().size(), 3);
        // The desktop is shared with other tests, whose pointer may cross the rows: a row under it
        // picks itself. Only the keys pick here, from the first result.
        for (SearchResultRow *row : dialog->findChildren<SearchResultRow *>())
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
        dialog->model().setSelected(0);
        QVERIFY2(reader.waitUntilHeard(&window, 15000), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();

        const auto selectedRow = [&]() -> SearchResultRow * {
            for (SearchResultRow *row : dialog->findChildren<SearchResultRow *>())
                if (row->isSelected())
                    return row;
            return nullptr;
        };
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
            SearchResultRow *before = selectedRow();
            // Straight to the field, as the key the window hands it.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog->field(), &press);
            SearchResultRow *row = selectedRow();
            QVERIFY2(row && row != before, qPrintable(QStringLiteral("the pick stayed at %1").arg(dialog->model().selected())));
            QCOMPARE(QApplication::focusWidget(), dialog->field());
            QVERIFY(QAccessible::queryAccessibleInterface(row)->state().selected);
            const QString name = row->title();
            QVERIFY2(reader.waitFor(
                         pid,
                         [&](const HeardEvent &e) {
                             return e.type == QLatin1String("object:state-changed:selected") && e.detail1 == 1 && e.name == name;
                         },
                         15000),
                     qPrintable(QStringLiteral("\"%1\" was not heard as selected; heard:\n%2").arg(name, reader.describe(pid))));
            reader.forget();
        }
    }
};

QTEST_MAIN(tst_MeetingSearchReading)
#include "tst_MeetingSearchReading.moc"
