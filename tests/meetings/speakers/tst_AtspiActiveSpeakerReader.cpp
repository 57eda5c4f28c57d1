// The application's active-speaker reader against a stand-in call window, through the real
// accessibility bus and the window owners X11 reports, as the recording's speaker evidence asks it.
#include "platform/atspi/AtspiActiveSpeakerReader.h"
#include "platform/atspi/AtspiSpeakerTree.h"
#include "core/SerialExecutor.h"
#include "platform/x11/ActiveWindow.h"

#include "StandinCallWindow.h"

#include <QProcess>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace qh;

namespace {

const QUuid kAnn = QUuid::fromString(QLatin1String("5B1F0C2E-8D43-4A57-9E61-2F3A4B5C6D7E"));
const QUuid kBob = QUuid::fromString(QLatin1String("0D9C8B7A-6F5E-4D3C-8B2A-1F0E9D8C7B6A"));

std::optional<MeetingSpeakerDirectory> contacts()
{
    return MeetingSpeakerDirectory({{kAnn, QStringLiteral("Ann Lee"), std::nullopt}, {kBob, QStringLiteral("Bob Stone"), std::nullopt}});
}

template<typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto done = [](QCoro::Task<T> t, std::optional<T> &o) -> QCoro::Task<void> { o = co_await std::move(t); }(std::move(task), out);
    (void)QTest::qWaitFor([&] { return out.has_value(); }, 30000);
    return out;
}

} // namespace

class tst_AtspiActiveSpeakerReader : public QObject {
    Q_OBJECT
    std::vector<std::unique_ptr<QProcess>> m_calls;
    std::unique_ptr<ActiveWindow> m_windows;
    std::optional<MeetingSpeakerDirectory> m_directory;
    int m_directoryReads = 0;

    qint32 startCall(const QString &appId, const QStringList &tiles)
    {
        QStringList arguments{QStringLiteral("--app-id"), appId};
        for (const QString &tile : tiles)
            arguments << QStringLiteral("--tile") << tile;
        m_calls.push_back(std::make_unique<QProcess>());
        return test::startStandinCall(*m_calls.back(), arguments);
    }

    // The application's wiring: the ids of a process's windows as detection names their owners.
    QStringList idsOf(qint32 pid) const
    {
        QStringList ids;
        for (const ActiveWindow::Info &w : m_windows->clientWindows()) {
            const QString id = w.webAppId.isEmpty() ? w.applicationId : w.webAppId;
            if (w.pid == pid && !id.isEmpty() && !ids.contains(id))
                ids << id;
        }
        return ids;
    }

    std::unique_ptr<AtspiActiveSpeakerReader> reader(std::shared_ptr<SerialExecutor> executor = nullptr)
    {
        return std::make_unique<AtspiActiveSpeakerReader>(
            [this]() -> QCoro::Task<std::optional<MeetingSpeakerDirectory>> {
                ++m_directoryReads;
                // A copy: the task's return value is moved from what it is given.
                std::optional<MeetingSpeakerDirectory> directory = m_directory;
                co_return directory;
            },
            [this](qint32 pid) { return idsOf(pid); }, std::move(executor));
    }

    // The call as detection reports it, once its window is on the bus and owned on X11.
    std::optional<MeetingSpeakerCall> callOf(qint32 pid, const QString &bundle, int tiles)
    {
        AtspiSpeakerTree tree;
        std::optional<MeetingSpeakerCall> call;
        (void)QTest::qWaitFor([&] {
            if (idsOf(pid).isEmpty())
                return false;
            const auto context = test::standinCallContext(tree, pid);
            if (!context)
                return false;
            MeetingSpeakerCall c;
            c.bundleID = bundle;
            c.service = MeetingService::Zoom;
            c.mainPID = pid;
            c.contextID = context;
            c.confirmedActive = true;
            c.episode = 1;
            // AT-SPI fills the tree a little after the window shows.
            if (MeetingSpeakerDirectory::activeSpeaker(c, contacts(), [bundle](qint32) { return bundle; }, tree).tiles < tiles)
                return false;
            call = c;
            return true;
        }, 20000);
        return call;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_windows = ActiveWindow::open();
        QVERIFY2(m_windows, "no X display");
    }
    void init()
    {
        m_directory = contacts();
        m_directoryReads = 0;
    }
    void cleanup()
    {
        for (auto &p : m_calls) {
            p->kill();
            p->waitForFinished(5000);
        }
        m_calls.clear();
    }

    void readsTheActiveContact_data()
    {
        QTest::addColumn<QString>("appId");        // the stand-in's application id
        QTest::addColumn<QString>("bundle");       // the call's application as detection named it
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<bool>("withContacts");
        QTest::addColumn<QString>("speaker");      // "ann", "bob" or "" (nobody)
        QTest::newRow("bob speaks") << "zoom" << "zoom" << QStringList{"Ann Lee", "Bob Stone:active"} << true << "bob";
        QTest::newRow("ann speaks") << "zoom" << "zoom" << QStringList{"Ann Lee:active", "Bob Stone"} << true << "ann";
        QTest::newRow("two speak") << "zoom" << "zoom" << QStringList{"Ann Lee:active", "Bob Stone:active"} << true << "";
        QTest::newRow("stranger speaks") << "zoom" << "zoom" << QStringList{"Ann Lee", "Zed Nobody:active"} << true << "";
        QTest::newRow("no contacts") << "zoom" << "zoom" << QStringList{"Ann Lee:active", "Bob Stone"} << false << "";
        // The process is not the call application detection named.
        QTest::newRow("other application") << "notzoom" << "zoom" << QStringList{"Ann Lee:active", "Bob Stone"} << true << "";
    }
    void readsTheActiveContact()
    {
        QFETCH(QString, appId);
        QFETCH(QString, bundle);
        QFETCH(QStringList, tiles);
        QFETCH(bool, withContacts);
        QFETCH(QString, speaker);
        const qint32 pid = startCall(appId, tiles);
        QVERIFY2(pid > 0, "the stand-in call window did not start");
        const auto call = callOf(pid, bundle, int(tiles.size()));
        QVERIFY2(call, "the stand-in call window is not on the accessibility bus");
        if (!withContacts)
            m_directory.reset();
        auto r = reader();
        const auto evidence = r->evidence();
        const auto contact = await(evidence(*call, CancellationToken()));
        QVERIFY2(contact, "the read did not end");
        const QUuid expected = speaker == QLatin1String("ann") ? kAnn : speaker == QLatin1String("bob") ? kBob : QUuid();
        QCOMPARE(contact->value_or(QUuid()), expected);
    }

    // The walk takes its turn on the executor the call scans read on, and its budget runs while
    // it waits: a read queued behind a pass longer than the budget gives nobody, the next one
    // reads again.
    void aReadWaitsItsTurnBehindACallScan()
    {
        const qint32 pid = startCall(QStringLiteral("zoom"), {QStringLiteral("Ann Lee:active"), QStringLiteral("Bob Stone")});
        QVERIFY(pid > 0);
        const auto call = callOf(pid, QStringLiteral("zoom"), 2);
        QVERIFY(call);
        auto scans = std::make_shared<SerialExecutor>(QStringLiteral(".test.scans"));
        auto r = reader(scans);
        const auto free = await(r->read(*call));
        QVERIFY2(free, "the read did not end");
        QCOMPARE(free->value_or(QUuid()), kAnn);
        const auto longPass = std::chrono::duration<double>(MeetingSpeakerDirectory::kReadSeconds + 0.15);
        (void)scans->submit([longPass] { std::this_thread::sleep_for(longPass); });
        const auto queued = await(r->read(*call));
        QVERIFY2(queued, "the read did not end");
        QCOMPARE(queued->value_or(QUuid()), QUuid());
        const auto next = await(r->read(*call));
        QVERIFY2(next, "the read did not end");
        QCOMPARE(next->value_or(QUuid()), kAnn);
    }

    // A read in flight ends, and ends empty-handed, when its reader goes away; a call that is no
    // call application's asks neither the contacts nor the bus.
    void lifetimeAndCheapRefusals()
    {
        const qint32 pid = startCall(QStringLiteral("zoom"), {QStringLiteral("Ann Lee:active")});
        QVERIFY(pid > 0);
        const auto call = callOf(pid, QStringLiteral("zoom"), 1);
        QVERIFY(call);

        auto r = reader();
        QCoro::Task<std::optional<QUuid>> running = r->read(*call);
        r.reset();
        const auto contact = await(std::move(running));
        QVERIFY2(contact, "the read did not end");
        QCOMPARE(contact->value_or(QUuid()), kAnn);

        r = reader();
        MeetingSpeakerCall browser = *call;
        browser.bundleID = QStringLiteral("firefox");
        browser.service = MeetingService::Browser;
        m_directoryReads = 0;
        const auto none = await(r->read(browser));
        QVERIFY(none && !*none);
        QCOMPARE(m_directoryReads, 0);
    }
};

QTEST_MAIN(tst_AtspiActiveSpeakerReader)
#include "tst_AtspiActiveSpeakerReader.moc"
