// The walks for the active application over the accessibility bus leave this process's own
// entry out: its toolkit answers on the main thread, which is often the one waiting for the walk.
// Here the main thread's event loop runs and would answer, so a walk that still read our entry
// would find our active window.
#include "platform/atspi/AtspiAXClient.h"

#include "core/EventWait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <thread>

using namespace qh;

class tst_AtspiActiveApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ownEntryIsNeverRead()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Own window"));
        window.resize(240, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto own = qint32(QCoreApplication::applicationPid());
        // Read from another thread while this one serves the bus: our window is there.
        const auto onWorker = [](auto job) {
            std::atomic<bool> done = false;
            std::thread worker([&] {
                job();
                done = true;
            });
            processEventsUntil([&] { return done.load(); }, 30000);
            worker.join();
        };
        AtspiAXClient client(QStringLiteral(".test"));
        bool listed = false;
        QVERIFY(processEventsUntil(
            [&] {
                onWorker([&] {
                    const AXAttributeResult windows =
                        client.copyAttributeValue(client.applicationElement(own), QStringLiteral("AXWindows"), 1.0);
                    listed = windows.elements() && !windows.elements()->isEmpty();
                });
                return listed;
            },
            30000));

        std::optional<AtspiAXClient::ActiveApplication> active;
        QList<AtspiAXClient::ActiveApplication> withWindows;
        onWorker([&] {
            active = AtspiAXClient::activeApplication(1.0);
            withWindows = AtspiAXClient::applicationsWithWindows([] { return std::optional(1.0); });
        });
        QVERIFY2(!active || active->pid != own, "the walk read our own entry");
        for (const AtspiAXClient::ActiveApplication &application : withWindows)
            QVERIFY2(application.pid != own, "the walk listed our own windows");
    }
};

QTEST_MAIN(tst_AtspiActiveApplication)
#include "tst_AtspiActiveApplication.moc"
