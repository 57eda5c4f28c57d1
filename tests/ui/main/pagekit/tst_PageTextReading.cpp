// A page's drawn text is named by what it shows: a reader keeps the name it read until told of a
// change, so a new text (a greeting, "Today" turning "Tomorrow") is told once, the same text none.

#include "ui/main/pagekit/PageText.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QTest>

using namespace qh;

class tst_PageTextReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachNewTextIsToldOnce_data()
    {
        QTest::addColumn<bool>("heading");
        QTest::addColumn<bool>("leftOut");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("told");
        QTest::newRow("new") << false << false << QStringLiteral("Tomorrow") << 1;
        QTest::newRow("heading new") << true << false << QStringLiteral("Tomorrow") << 1;
        QTest::newRow("same") << false << false << QStringLiteral("Today") << 0;
        QTest::newRow("left out") << false << true << QStringLiteral("Tomorrow") << 0;
    }
    void eachNewTextIsToldOnce()
    {
        QFETCH(bool, heading);
        QFETCH(bool, leftOut);
        QFETCH(QString, next);
        QFETCH(int, told);
        test::AccessibilityEvents events;
        QWidget window;
        auto *text = new PageText(QStringLiteral("Today"), QHTextStyle::body, QHColor::foreground, Qt::AlignLeft, &window);
        text->setHeading(heading);
        if (leftOut)
            qhLeaveOutOfAccessibleTree(text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        events.clear();
        text->setText(next);
        QCOMPARE(events.objects(QAccessible::NameChanged).count(text), told);
        QCOMPARE(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), next);
        events.clear();
        text->setText(next);
        QCOMPARE(events.objects(QAccessible::NameChanged).count(text), 0);
    }
};

QTEST_MAIN(tst_PageTextReading)
#include "tst_PageTextReading.moc"
