// The tooltip window as a screen reader finds it over the accessibility bus: a "tool tip" named
// by what it says, as other toolkits' tooltip windows are, and renamed as it moves on to the next
// control. A plain top level would be a nameless "filler".

#include "ui/design/overlays/TooltipPresenter.h"

#include "core/Clock.h"

#include "atspi/AtspiTestTree.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include <future>

using namespace qh;
using namespace qh::test;

namespace {

// The role and name of this process's top-level window named `title`, as another process reads
// them; empty when the bus has none of that name. The walk runs on a thread of its own while
// this one answers the bus.
std::pair<QString, QString> readWindow(const QString &title)
{
    const qint64 pid = QCoreApplication::applicationPid();
    auto reading = std::async(std::launch::async, [pid, title] {
        const Accessible application = applicationOfProcess(pid);
        const Accessible window = application ? windowNamed(application.get(), title) : Accessible();
        return window ? std::pair(roleNameOf(window.get()), nameOf(window.get())) : std::pair<QString, QString>();
    });
    while (reading.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return reading.get();
}

} // namespace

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
        QTRY_VERIFY_WITH_TIMEOUT((read = readWindow(QStringLiteral("Copy the transcript"))).first.size() > 0, 15000);
        QCOMPARE(read.first, QStringLiteral("tool tip"));

        // On to the next control while it shows: the same window, named anew.
        presenter.show(share, {QStringLiteral("Share the notes"), std::nullopt}, TooltipDelay::immediate, TooltipStyle::standard);
        QVERIFY(presenter.shownInstantly());
        QTRY_VERIFY_WITH_TIMEOUT((read = readWindow(QStringLiteral("Share the notes"))).first.size() > 0, 15000);
        QCOMPARE(read.first, QStringLiteral("tool tip"));
    }
};

QTEST_MAIN(tst_TooltipReading)
#include "tst_TooltipReading.moc"
