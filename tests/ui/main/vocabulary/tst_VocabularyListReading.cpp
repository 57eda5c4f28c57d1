// The Dictionary's and Replacements' rows as a screen reader hears them over the accessibility
// bus: the list's keyboard moves and clicks put the focus on the row they land on, and the focus
// coming back into the list lands on that row again.

#include "VocabularyFixture.h"

#include "atspi/AtspiEventLog.h"
#include "ui/design/tokens/Environment.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/main/vocabulary/ReplacementsPage.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLineEdit>
#include <QtTest>

#include <utility>

using namespace qh;
using namespace qh::test;

namespace {

// Upper limit for every waitUntilHeard and waitFor in these tests. An event reaches the log by way
// of the accessibility bus, so it cannot be expected as soon as the call that caused it returns.
constexpr int kHeardBoundMs = 15000;
// Fixed in UTC so that no run depends on the clock or time zone. The rows get this plus whole
// days, falling in the order they are stored, which puts Alpha at row 0.
const QDateTime base = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

} // namespace

// Each test follows one order: start the listener, fill the store, show and activate the window,
// prove that events arrive, and only then act. Events are matched by process id and by the row's
// accessible name, so the rows of a test need distinct names. The log is emptied between steps, or
// an earlier event could satisfy a later wait.
class tst_VocabularyListReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The flag picks both the store call and the page class; every later step is shared, so the
    // two pages are held to the same behaviour.
    void movingThroughTheRowsMovesTheFocus_data()
    {
        QTest::addColumn<bool>("replacements");
        QTest::newRow("Dictionary") << false;
        QTest::newRow("Replacements") << true;
    }
    void movingThroughTheRowsMovesTheFocus()
    {
        QFETCH(bool, replacements);
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        VocabularyFixture f;
        // Declared after the fixture so that it is destroyed first. The page is a child of the
        // fixture's window, and a QWidget deletes the children it still has; in the opposite order
        // the page would be deleted twice.
        std::unique_ptr<VocabularyListPage> page;
        if (replacements) {
            f.store->setWordReplacements({VocabularyFixture::rule(QStringLiteral("aa"), QStringLiteral("Alpha"), base.addDays(3)),
                                          VocabularyFixture::rule(QStringLiteral("bb"), QStringLiteral("Beta"), base.addDays(2)),
                                          VocabularyFixture::rule(QStringLiteral("cc"), QStringLiteral("Gamma"), base.addDays(1))});
            page = std::make_unique<ReplacementsPage>(f.context(), &f.window);
        } else {
            f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Alpha"), base.addDays(3)),
                                         VocabularyFixture::word(QStringLiteral("Beta"), base.addDays(2)),
                                         VocabularyFixture::word(QStringLiteral("Gamma"), base.addDays(1))});
            page = std::make_unique<DictionaryPage>(f.context(), &f.window);
        }
        page->resize(f.window.size());
        // Owned by the window. It gives the focus somewhere to go outside the list.
        auto *field = new QLineEdit(&f.window);
        f.window.show();
        f.window.activateWindow();
        // Qt gives a widget keyboard focus only while its window is active, so without this the
        // focus steps below would have nothing to report.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Separates a bus that delivers nothing from a list that announces nothing: past this
        // point a missing event is the list's doing.
        QVERIFY2(reader.waitUntilHeard(&f.window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page->list());
        const QList<QUuid> order = page->visibleOrder();
        // Rows 0 to 2 are dereferenced through list->child() below without a null check, so the
        // count has to hold first.
        QCOMPARE(order.size(), 3);
        const auto nameOf = [&](int row) { return list->child(row)->text(QAccessible::Name); };
        // Matches only a focus gained (detail1 is 1) by a list item with the row's name. The name
        // is read before the wait, so the comparison stays fixed while events come in.
        const auto heardFocusOn = [&](int row) {
            const QString name = nameOf(row);
            const bool heard = reader.waitFor(
                pid,
                [&](const HeardEvent &e) {
                    return e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1
                           && e.role == QLatin1String("list item") && e.name == name;
                },
                kHeardBoundMs);
            if (!heard)
                qWarning("no focus heard on \"%s\"; heard:\n%s", qPrintable(name), qPrintable(reader.describe(pid)));
            // Emptied on failure as well as success. Rows 0 and 2 are each expected twice, and the
            // second wait must be met by a new event, not by the one that met the first.
            reader.forget();
            return heard;
        };

        // Down from the search field's place: the first row; then Down and Up.
        page->moveIntoList();
        QVERIFY(heardFocusOn(0));
        QTest::keyClick(page->list(), Qt::Key_Down);
        QVERIFY(heardFocusOn(1));
        QTest::keyClick(page->list(), Qt::Key_Up);
        QVERIFY(heardFocusOn(0));
        // A click on a row.
        QTest::mouseClick(page->list(), Qt::LeftButton, Qt::NoModifier,
                          page->list()->rowRect(2).center().toPoint() - QPoint(int(page->list()->width() / 4), 0));
        QVERIFY(heardFocusOn(2));
        // Away and back with the keyboard: the row the keyboard was on.
        field->setFocus(Qt::TabFocusReason);
        // The focus goes to the list widget and no row is named, so row 2 can only come from the
        // list remembering the click.
        page->list()->setFocus(Qt::TabFocusReason);
        QVERIFY(heardFocusOn(2));
        // A reader may ask for the focused row instead of listening for it; both ways have to give
        // the same one. The null check comes first because the next line dereferences it.
        QVERIFY(list->focusChild());
        QCOMPARE(list->focusChild()->text(QAccessible::Name), nameOf(2));
    }

    // A row selected or deselected by a click is heard so, once. The focus leaving the list
    // hides its selection without a word for each row: the reader follows the focus.
    void aReaderHearsTheSelectionChange()
    {
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        VocabularyFixture f;
        // The selection shows with the list's focus, not always as on a still picture.
        env::set(&f.window, qhStaticRendering, false);
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Alpha"), base.addDays(3)),
                                     VocabularyFixture::word(QStringLiteral("Beta"), base.addDays(2)),
                                     VocabularyFixture::word(QStringLiteral("Gamma"), base.addDays(1))});
        DictionaryPage page(f.context(), &f.window);
        page.resize(f.window.size());
        auto *field = new QLineEdit(&f.window);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QVERIFY2(reader.waitUntilHeard(&f.window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.list());
        const auto nameOf = [&](int row) { return list->child(row)->text(QAccessible::Name); };
        // The wait proves that the event came, and the count then fails if it came twice. The
        // selected argument is compared with detail1: 1 for a row that became selected, 0 for one
        // that stopped being so.
        const auto selectedHeard = [&](int row, int selected) {
            const QString name = nameOf(row);
            const auto match = [&](const HeardEvent &e) {
                return e.type == QLatin1String("object:state-changed:selected") && e.detail1 == selected
                       && e.role == QLatin1String("list item") && e.name == name;
            };
            const bool heard = reader.waitFor(pid, match, kHeardBoundMs) && reader.count(pid, match, 200) == 1;
            if (!heard)
                qWarning("\"%s\" not heard %s once; heard:\n%s", qPrintable(name), selected ? "selected" : "deselected",
                         qPrintable(reader.describe(pid)));
            reader.forget();
            return heard;
        };
        // Clicks a quarter of the list's width left of the row's centre, at the same height. With
        // a row spanning a list 800 wide, that is x 200 instead of 400.
        const auto click = [&](int row, Qt::KeyboardModifiers mods) {
            QTest::mouseClick(page.list(), Qt::LeftButton, mods,
                              page.list()->rowRect(row).center().toPoint() - QPoint(int(page.list()->width() / 4), 0));
        };
        // The names are dropped on purpose. Asking for them makes the list hand out each row's
        // interface before the first click, so no row is met for the first time halfway through.
        for (int row = 0; row < 3; ++row)
            nameOf(row);

        click(0, Qt::NoModifier);
        QVERIFY(selectedHeard(0, 1));
        // Control adds row 2 and leaves row 0 selected. The same click again takes only row 2 out,
        // so row 0 is the whole selection when the focus leaves.
        click(2, Qt::ControlModifier);
        QVERIFY(selectedHeard(2, 1));
        click(2, Qt::ControlModifier);
        QVERIFY(selectedHeard(2, 0));
        QVERIFY(!list->child(2)->state().selected);
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(!list->child(0)->state().selected);
        const auto anySelection = [](const HeardEvent &e) {
            return e.type == QLatin1String("object:state-changed:selected");
        };
        // The last selectedHeard emptied the log, so this counts just what the focus change
        // caused, for any row and in either direction.
        QCOMPARE(reader.count(pid, anySelection, 200), 0);
        // Back in with a click on another row: it is heard selected, and the row it replaces
        // (shown selected again as the focus came in) deselected; nothing else.
        click(1, Qt::NoModifier);
        // Returns a matcher that owns its copy of the name, since it is used after this call has
        // ended.
        const auto heard = [&](int row, int selected) {
            return [name = nameOf(row), selected](const HeardEvent &e) {
                return e.type == QLatin1String("object:state-changed:selected") && e.detail1 == selected && e.name == name;
            };
        };
        // The log is not emptied between these two waits: the events may come in either order, and
        // the final count needs both. If row 0 were also announced as selected when the focus came
        // back, the count would be 3.
        QVERIFY(reader.waitFor(pid, heard(1, 1), kHeardBoundMs));
        QVERIFY(reader.waitFor(pid, heard(0, 0), kHeardBoundMs));
        QCOMPARE(reader.count(pid, anySelection, 200), 2);
    }

    // A rule switched off or on under the reader's focus is heard changing its state: the row
    // keeps its name and tells its new value (carried as the description).
    void aRuleSwitchedUnderTheFocusIsHeardSo()
    {
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        VocabularyFixture f;
        f.store->setWordReplacements({VocabularyFixture::rule(QStringLiteral("aa"), QStringLiteral("Alpha"), base.addDays(2)),
                                      VocabularyFixture::rule(QStringLiteral("bb"), QStringLiteral("Beta"), base.addDays(1))});
        ReplacementsPage page(f.context(), &f.window);
        page.resize(f.window.size());
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QVERIFY2(reader.waitUntilHeard(&f.window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.list());
        page.moveIntoList();
        QAccessibleInterface *row = list->child(0);
        const QString name = row->text(QAccessible::Name);
        QCOMPARE(name, QStringLiteral("\u201Caa\u201D becomes \u201CAlpha\u201D"));
        QCOMPARE(row->text(QAccessible::Description), QStringLiteral("On"));
        // Drops what moving into the list sent, so the counts below start from nothing.
        reader.forget();
        // The other row, met by the reader too, did not change: it says nothing.
        const QString other = list->child(1)->text(QAccessible::Name);
        // Matches that a row's description changed, not what it changed to. The new value is read
        // from the row itself in the loop.
        const auto describedAs = [](const QString &rowName) {
            return [rowName](const HeardEvent &e) {
                return e.type == QLatin1String("object:property-change:accessible-description")
                       && e.role == QLatin1String("list item") && e.name == rowName;
            };
        };
        // The rule starts on, so it must be turned off first. The second round brings it back to
        // where it began and covers the other direction.
        for (const auto &[action, value] : {std::pair{"Turn Off", "Off"}, std::pair{"Turn On", "On"}}) {
            row->actionInterface()->doAction(QString::fromLatin1(action));
            const bool heard = reader.waitFor(pid, describedAs(name), kHeardBoundMs) && reader.count(pid, describedAs(name), 200) == 1;
            if (!heard)
                qWarning("\"%s\" not heard once; heard:\n%s", action, qPrintable(reader.describe(pid)));
            QVERIFY(heard);
            // Checked before the log is emptied, so it looks at the same switch that the changed
            // row was just heard for.
            QCOMPARE(reader.count(pid, describedAs(other), 0), 0);
            QCOMPARE(list->child(0)->text(QAccessible::Description), QString::fromLatin1(value));
            QCOMPARE(list->child(0)->text(QAccessible::Name), name);
            reader.forget();
        }
    }
};

QTEST_MAIN(tst_VocabularyListReading)
#include "tst_VocabularyListReading.moc"
