#include "core/EventWait.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Errors.h"
#include "platform/x11/X11InputObserver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

using namespace qh;

namespace {

// An Xvfb of the test's own, which it ends under the connections.
class OwnXServer {
public:
    ~OwnXServer() { stop(); }
    QString start()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.start();
        QByteArray out;
        const bool up = processEventsUntil(
            [&] {
                out += m_server.readAllStandardOutput();
                return out.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            20000);
        if (!up || !out.contains('\n'))
            return QStringLiteral("Xvfb did not start (is it installed?) %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
        return {};
    }
    QString display() const { return m_display; }
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

// The X server going away under the process: each of its connections, whichever thread reads
// it, must hand the loss to the main thread once instead of ending the process from where it
// noticed (two threads then ran the static destructors at once).
class tst_X11DisplayLoss : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lossReachesTheMainThreadOnce()
    {
        OwnXServer server;
        QCOMPARE(server.start(), QString());
        int losses = 0;
        bool onMain = false;
        x11::handleDisplayLoss([&] {
            ++losses;
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        });

        std::shared_ptr<x11::X11Connection> shared = x11::X11Connection::open(server.display());
        QVERIFY(shared);
        auto observer = X11InputObserver::create(server.display());
        QVERIFY2(observer, qPrintable(observer ? QString() : observer.error().detail));
        // A reader of its own on another thread, as the keystroke queue's.
        std::atomic<bool> readerEnded{false};
        _XDisplay *readerDisplay = x11::openDisplay(server.display());
        QVERIFY(readerDisplay);
        std::thread reader([&] {
            while (!x11::connectionFailed(readerDisplay)) {
                XSync(readerDisplay, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            readerEnded = true;
        });

        server.stop();
        QVERIFY(processEventsUntil([&] { return losses > 0 && readerEnded; }, 20000));
        reader.join();
        processEventsFor(200); // every connection has noticed by now: still one loss
        QCOMPARE(losses, 1);
        QVERIFY(onMain);
        QVERIFY(x11::isDisplayLost());
        QVERIFY(processEventsUntil([&] { return x11::connectionFailed(shared->display()); }, 20000));
        // The observer's thread has ended: nothing waits on it, and it goes without a hang.
        (*observer)->sync();
        QVERIFY(!(*observer)->grabShortcut(QStringLiteral("test"), QStringLiteral("F9"), 0, {}, {}));
        observer->reset();
    }

    // Qt ends the process right after it reports that its own connection broke: the loss is
    // handled before that report returns.
    void toolkitReportIsHandledAtOnce()
    {
        int losses = 0;
        x11::handleDisplayLoss([&] { ++losses; });
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        QCOMPARE(losses, 1);
        qWarning("The X11 connection broke: I/O error (code 1)");
        QCOMPARE(losses, 1);
        QVERIFY(x11::isDisplayLost());
    }
};

QTEST_GUILESS_MAIN(tst_X11DisplayLoss)
#include "tst_X11DisplayLoss.moc"
