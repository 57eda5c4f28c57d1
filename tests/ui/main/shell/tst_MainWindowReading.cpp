// The main window as a screen reader walks it over the accessibility bus: while a card is up the
// header, sidebar and page behind it are out of the tree, and they are back once it closes.

#include "ui/main/shell/MainWindowView.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "shell/MenuBarManager.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/shell/ModalOverlay.h"
#include "ui/main/shell/SidebarView.h"

#include "atspi/AtspiEventLog.h"
#include "atspi/AtspiTestTree.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <future>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kHeardBoundMs = 15000;

QWidget *buttonCard(const AppModal &, const MainWindowContext &)
{
    auto *card = new QWidget;
    card->setFixedSize(500, 200);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(new QPushButton(QStringLiteral("Inside the card")));
    return card;
}

// Whether this process's tree holds an element named `name`. The walk runs on a thread of its
// own while this one answers the bus.
bool inTree(const QString &name)
{
    const qint64 pid = QCoreApplication::applicationPid();
    auto walking = std::async(std::launch::async, [pid, name] {
        const Accessible application = applicationOfProcess(pid);
        return application && findNamed(application.get(), name) != nullptr;
    });
    while (walking.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return walking.get();
}

} // namespace

class tst_MainWindowReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theContentBehindACardIsOutOfTheTree()
    {
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
        ManualClock clock;
        MenuBarManager menuBar(defaults, QStringLiteral("test"), clock);
        SettingsAttentionModel attention;
        MainWindowServices services;
        services.defaults = &defaults;
        services.menuBar = &menuBar;
        services.attention = &attention;
        services.clock = &clock;
        MainWindowRegistry registry;
        registry.setCard(AppModal::Kind::shortcuts, &buttonCard);
        MainWindowView view(services, std::move(registry));
        view.resize(1350, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY2(reader.waitUntilHeard(&view, kHeardBoundMs), "this process never sent what the listener hears");
        const QString sidebarItem = sidebarPageTitle(SidebarPage::Dictionary);
        QVERIFY(inTree(sidebarItem));

        view.showModal(AppModal::of(AppModal::Kind::shortcuts));
        QVERIFY(inTree(QStringLiteral("Inside the card")));
        QVERIFY2(!inTree(sidebarItem), "the sidebar behind the card is still in the tree");

        view.dismissModal();
        QVERIFY(inTree(sidebarItem));
    }
};

QTEST_MAIN(tst_MainWindowReading)
#include "tst_MainWindowReading.moc"
