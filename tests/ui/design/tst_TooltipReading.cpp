// The tooltip window as a screen reader finds it over the accessibility bus: a "tool tip" named
// by what it says, as other toolkits' tooltip windows are, and renamed as it moves on to the next
// control. A plain top level would be a nameless "filler".

#include "ui/design/overlays/TooltipPresenter.h"

#include "core/Clock.h"

#include "atspi/AtspiTestTree.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>


using namespace qh;
using namespace qh::test;

class tst_TooltipReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theTooltipWindowIsAToolTipNamedByItsText()
    {
        ManualClock clock;
        TooltipPresenter presenter(clock);
        QWidget window;
        window.setGeometry(100, 100, 400, 300);
        auto *copy = new QPushButton(QStringLiteral("c"), &window);
        copy->setGeometry(50, 100, 60, 30);
        auto *share = new QPushButton(QStringLiteral("s"), &window);
        share->setGeometry(150, 100, 60, 30);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        presenter.show(copy, {QStringLiteral("Copy the transcript"), std::nullopt}, TooltipDelay::immediate, TooltipStyle::standard);
        QVERIFY(presenter.isShowing());
        std::pair<QString, QString> read;
        QTRY_VERIFY_WITH_TIMEOUT((read = readOwnWindow(QStringLiteral("Copy the transcript"))).first.size() > 0, 15000);
        QCOMPARE(read.first, QStringLiteral("tool tip"));

        // On to the next control while it shows: the same window, named anew.
        presenter.show(share, {QStringLiteral("Share the notes"), std::nullopt}, TooltipDelay::immediate, TooltipStyle::standard);
        QVERIFY(presenter.shownInstantly());
        QTRY_VERIFY_WITH_TIMEOUT((read = readOwnWindow(QStringLiteral("Share the notes"))).first.size() > 0, 15000);
        QCOMPARE(read.first, QStringLiteral("tool tip"));
    }
};

QTEST_MAIN(tst_TooltipReading)
#include "tst_TooltipReading.moc"
