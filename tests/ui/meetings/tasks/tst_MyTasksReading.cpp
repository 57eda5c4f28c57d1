// My Tasks as a screen reader hears it over the accessibility bus: Up, Down, J and K and clicks
// move the selection while the keyboard stays on the column, and the row they land on is the
// reader's focus; the focus coming back into the column lands on that row again.

#include "PageFixture.h"

#include "atspi/AtspiEventLog.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QtTest>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kHeardBoundMs = 15000;

} // namespace

class tst_MyTasksReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void movingThroughTheTasksMovesTheFocus()
    {
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Alpha")}, {QStringLiteral("Beta"), false, {}, 1}, {QStringLiteral("Gamma"), false, {}, 2}});
        f.load();
        MyTasksView &page = f.page();
        auto *field = new QLineEdit(&page);
        field->setGeometry(0, 0, 120, 24);
        field->show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY2(reader.waitUntilHeard(&page, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        QTRY_VERIFY(page.row(f.idOf(QStringLiteral("Gamma"))));
        const auto nameOf = [&](const char *text) {
            return QAccessible::queryAccessibleInterface(page.row(f.idOf(QString::fromLatin1(text))))->text(QAccessible::Name);
        };
        const auto heardFocusOn = [&](const char *text) {
            const QString name = nameOf(text);
            const bool heard = reader.waitFor(
                pid,
                [&](const HeardEvent &e) {
                    return e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1
                           && e.role == QLatin1String("list item") && e.name == name;
                },
                kHeardBoundMs);
            if (!heard)
                qWarning("no focus heard on \"%s\"; heard:\n%s", qPrintable(name), qPrintable(reader.describe(pid)));
            reader.forget();
            return heard;
        };

        QWidget *list = page.list();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(heardFocusOn("Alpha"));
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(heardFocusOn("Beta"));
        QTest::keyClick(list, Qt::Key_J, Qt::NoModifier);
        QVERIFY(heardFocusOn("Gamma"));
        QTest::keyClick(list, Qt::Key_K, Qt::NoModifier);
        QVERIFY(heardFocusOn("Beta"));
        QTest::keyClick(list, Qt::Key_Up);
        QVERIFY(heardFocusOn("Alpha"));
        // A click on a row.
        page.clickRow(f.idOf(QStringLiteral("Gamma")), ListClick::Plain);
        QVERIFY(heardFocusOn("Gamma"));
        // Away and back with the keyboard: the row the keyboard was on, the only focused one.
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!page.row(f.idOf(QStringLiteral("Gamma")))->hasReaderFocus());
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(heardFocusOn("Gamma"));
        for (const char *text : {"Alpha", "Beta", "Gamma"}) {
            const bool focused = QAccessible::queryAccessibleInterface(page.row(f.idOf(QString::fromLatin1(text))))->state().focused;
            QCOMPARE(focused, qstrcmp(text, "Gamma") == 0);
        }
    }
};

QTEST_MAIN(tst_MyTasksReading)
#include "tst_MyTasksReading.moc"
