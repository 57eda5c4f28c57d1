// The meetings home as a screen reader hears it over the accessibility bus: Up and Down move the
// selection while the keyboard stays on the page, and the row they land on is the reader's focus.

#include "UpcomingHome.h"
#include "atspi/AtspiEventLog.h"
#include "doubles/FixedMeetingsHomeSource.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/home/PastNotesSection.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/upcoming/UpcomingRow.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLineEdit>
#include <QtTest>

using namespace qh;
using namespace qh::test;

namespace {

// Longest wait, in milliseconds, for any one thing the listener should hear; the waits take it as
// a bound, not as a fixed delay.
constexpr int kHeardBoundMs = 15000;

// Name-based, so the same title gives the same id each time and a row can be looked up later by
// its title alone.
QUuid idOf(const QString &name) { return QUuid::createUuidV5(QUuid(), name); }

} // namespace

class tst_MeetingsHomeReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theKeysMoveTheReadersFocus()
    {
        AtspiEventLog reader;
        // An empty string means the listener started; any other text is shown as the failure.
        QCOMPARE(reader.start(), QString());

        const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);
        MeetingsHomeState state;
        state.libraryLoaded = true;
        // Standup falls at 10:00 the same day, Planning at 09:00 the day before (30 hours back
        // from 15:00), so they sit under separate days, newest first.
        for (const auto &[title, hours] : {std::pair{QStringLiteral("Standup"), 5}, std::pair{QStringLiteral("Planning"), 30}}) {
            MeetingStore::IndexEntry entry;
            entry.id = idOf(title);
            entry.title = title;
            entry.startedAt = now.addSecs(-hours * 3600);
            state.entries.push_back(entry);
        }
        UpcomingHome home(std::move(state), now);
        MeetingsHomeView &view = *home.view;
        view.resize(1000, 700);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Proves the listener hears this process first, so a later silence means a missing focus
        // event.
        QVERIFY2(reader.waitUntilHeard(&view, kHeardBoundMs), "this process never sent what the listener hears");
        QTRY_VERIFY(view.hasFocus());

        const qint64 pid = QCoreApplication::applicationPid();
        const auto heardFocusOn = [&](QWidget *row) {
            const QString name = QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
            const bool heard = reader.waitFor(
                pid,
                [&](const HeardEvent &e) {
                    // AT-SPI sends this event for losing a state too, with detail1 at 0; only 1 is
                    // focus gained. Rows are told apart by name alone, so their names must differ.
                    return e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1 && e.name == name;
                },
                kHeardBoundMs);
            if (!heard)
                qWarning("no focus heard on \"%s\"; heard:\n%s", qPrintable(name), qPrintable(reader.describe(pid)));
            // Standup is expected twice: without this, its first event would satisfy the second
            // wait.
            reader.forget();
            return heard;
        };
        QWidget *standup = view.pastNotes()->rowFor(idOf(QStringLiteral("Standup")));
        QWidget *planning = view.pastNotes()->rowFor(idOf(QStringLiteral("Planning")));
        QVERIFY(standup && planning);
        // Drops whatever was heard while the page opened.
        reader.forget();
        QTest::keyClick(&view, Qt::Key_Down);
        QVERIFY(heardFocusOn(standup));
        QTest::keyClick(&view, Qt::Key_Down);
        QVERIFY(heardFocusOn(planning));
        QTest::keyClick(&view, Qt::Key_Up);
        QVERIFY(heardFocusOn(standup));
        QTest::keyClick(&view, Qt::Key_Up);
        // From Standup, the first past meeting, Up crosses into the upcoming event above it.
        QVERIFY(heardFocusOn(view.findChild<UpcomingRow *>()));
    }
};

QTEST_MAIN(tst_MeetingsHomeReading)
#include "tst_MeetingsHomeReading.moc"
