// Home's history as a screen reader hears it over the accessibility bus: moving through the rows
// with Up/Down or a click puts the focus on the row the list selects, and the focus coming back
// into the list lands on that row again.

#include "ui/main/home/HistoryList.h"

#include "atspi/AtspiEventLog.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimeZone>
#include <QtTest>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kHeardBoundMs = 15000;

HistoryTranscript transcript(const QString &text, const QDateTime &at)
{
    HistoryTranscript t;
    t.id = QUuid::createUuid();
    t.rawText = text;
    t.capturedAt = at;
    t.audioDuration = 3;
    t.stored = t.toJson();
    return t;
}

} // namespace

class tst_HistoryListReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void movingThroughTheRowsMovesTheFocus()
    {
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        QWidget window;
        window.resize(700, 500);
        auto *field = new QLineEdit(&window);
        field->setGeometry(0, 0, 200, 24);
        HistoryList list(nullptr, nullptr, SystemClock::monotonic(), &window);
        list.setGeometry(0, 40, 700, 460);
        const QDateTime at(QDate(2026, 5, 6), QTime(9, 41), QTimeZone::systemTimeZone());
        QList<HistoryTranscript> shown;
        HistoryList::Section today{QStringLiteral("Today"), std::nullopt, {}};
        for (int i = 0; i < 3; ++i) {
            shown << transcript(QStringLiteral("Transcript number %1").arg(i), at.addSecs(-600 * i));
            today.rows << HistoryList::Row{HistoryList::Row::Type::transcript, shown.last(), {}};
        }
        list.setSections({today}, false);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY2(reader.waitUntilHeard(&window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        const auto heardFocusOn = [&](const HistoryTranscript &t) {
            const QString name = list.accessibleLabel(t);
            const bool heard = reader.waitFor(
                pid,
                [&](const HeardEvent &e) {
                    return e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1 && e.name == name;
                },
                kHeardBoundMs);
            if (!heard)
                qWarning("no focus heard on \"%s\"; heard:\n%s", qPrintable(name), qPrintable(reader.describe(pid)));
            reader.forget();
            return heard;
        };

        list.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&list, Qt::Key_Down);
        QVERIFY(heardFocusOn(shown.at(0)));
        QTest::keyClick(&list, Qt::Key_Down);
        QVERIFY(heardFocusOn(shown.at(1)));
        QTest::keyClick(&list, Qt::Key_Up);
        QVERIFY(heardFocusOn(shown.at(0)));

        // A click on a row selects it and takes the focus there.
        const int third = int(std::find_if(list.items().cbegin(), list.items().cend(),
                                           [](const HistoryList::Item &it) { return it.type == HistoryList::Item::Type::row && it.row == 2; })
                              - list.items().cbegin());
        const QRectF rect = list.itemRect(third);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(int(rect.left()) + 30, int(rect.center().y())));
        QVERIFY(heardFocusOn(shown.at(2)));

        // The focus leaving and coming back with the keyboard lands on the selected row.
        field->setFocus(Qt::TabFocusReason);
        list.setFocus(Qt::TabFocusReason);
        QVERIFY(heardFocusOn(shown.at(2)));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(accessible->focusChild());
        QCOMPARE(accessible->focusChild()->text(QAccessible::Name), list.accessibleLabel(shown.at(2)));
    }
};

QTEST_MAIN(tst_HistoryListReading)
#include "tst_HistoryListReading.moc"
