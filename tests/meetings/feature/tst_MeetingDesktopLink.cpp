// The coordinator's desktop closures as the link fills them: which window owners become call
// candidates (and have their ends watched), the idle lock of a recording, and closures set
// beforehand left alone.
#include "meetings/feature/MeetingDesktop.h"

#include "meetings/coordinator/MeetingSystemActivity.h"
#include "meetings/detection/MeetingCatalog.h"

#include <QCoreApplication>
#include <QTest>

using namespace qh;

namespace {

// Hands out locks it can count; refuses them while `refuse` is set.
class CountingActivity final : public MeetingSystemActivity {
public:
    bool refuse = false;
    QStringList reasons;
    std::vector<std::weak_ptr<void>> handed;

    std::shared_ptr<void> holdAwake(const QString &why) override { return take(why); }
    std::shared_ptr<void> delaySleep(const QString &why) override { return take(why); }

    int held() const
    {
        return int(std::count_if(handed.begin(), handed.end(), [](const std::weak_ptr<void> &lock) { return !lock.expired(); }));
    }

private:
    std::shared_ptr<void> take(const QString &why)
    {
        reasons << why;
        if (refuse)
            return nullptr;
        auto lock = std::make_shared<int>(0);
        handed.push_back(lock);
        return lock;
    }
};

} // namespace

class tst_MeetingDesktopLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Known call applications only, once per process, never this one; each kept one's end is
    // watched.
    void callCandidatesFromTheWindowOwners()
    {
        const qint32 own = qint32(QCoreApplication::applicationPid());
        QList<QPair<qint32, QString>> watched;
        MeetingDesktop desktop;
        desktop.windowOwners = [own] {
            return QList<RunningApplication>{{QStringLiteral("slack"), 10},
                                             {QStringLiteral("org.example.Editor"), 11},
                                             {QStringLiteral("slack"), 10},
                                             {QStringLiteral("discord"), own},
                                             {QStringLiteral("signal-desktop"), 12}};
        };
        desktop.watchProcessExit = [&watched](qint32 pid, const QString &id) { watched << qMakePair(pid, id); };
        MeetingDesktopLink link(desktop);
        MeetingCoordinator::Dependencies c;
        std::function<void()> startHolders;
        link.fill(c, startHolders);
        QVERIFY(c.runningCallApplications);
        QVERIFY(!startHolders); // no holders monitor to start

        const QList<MeetingCandidate> candidates = c.runningCallApplications();
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(candidates[0].bundleID, QStringLiteral("slack"));
        QCOMPARE(candidates[0].mainPID, 10);
        QCOMPARE(candidates[0].service, MeetingCatalog::app(QStringLiteral("slack"))->service);
        QCOMPARE(candidates[0].kind, MeetingCatalog::Kind::Huddle);
        QCOMPARE(candidates[1].bundleID, QStringLiteral("signal-desktop"));
        QCOMPARE(candidates[1].kind, MeetingCatalog::Kind::Casual);
        QCOMPARE(watched, (QList<QPair<qint32, QString>>{{10, QStringLiteral("slack")}, {12, QStringLiteral("signal-desktop")}}));
    }

    void idleLockWhileRecording_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("granted") << false;
        QTest::newRow("refused") << true;
    }

    // The lock is held from the recording's start to its end; a refused one is asked for again
    // at the next start.
    void idleLockWhileRecording()
    {
        QFETCH(bool, refuse);
        CountingActivity activity;
        activity.refuse = refuse;
        MeetingDesktop desktop;
        desktop.activity = &activity;
        MeetingDesktopLink link(desktop);
        MeetingCoordinator::Dependencies c;
        std::function<void()> startHolders;
        link.fill(c, startHolders);
        QVERIFY(c.holdRecordingActivity);

        c.holdRecordingActivity(true);
        QCOMPARE(activity.reasons, QStringList{QStringLiteral("Recording a meeting")});
        QCOMPARE(activity.held(), refuse ? 0 : 1);
        c.holdRecordingActivity(false);
        QCOMPARE(activity.held(), 0);
        c.holdRecordingActivity(true);
        QCOMPARE(activity.reasons.size(), 2);
        QCOMPARE(activity.held(), refuse ? 0 : 1);
    }

    // Without any desktop the closures answer nothing and hold nothing.
    void withoutADesktop()
    {
        MeetingDesktopLink link(MeetingDesktop{});
        MeetingCoordinator::Dependencies c;
        std::function<void()> startHolders;
        link.fill(c, startHolders);
        QVERIFY(!c.runningCallApplications);
        QVERIFY(!c.observeCall);
        QVERIFY(!c.frontmostCallApp);
        QVERIFY(!c.setHoldersRecording);
        QVERIFY(c.openURL);
        c.holdRecordingActivity(true);
        c.holdRecordingActivity(false);
    }

    // A closure the caller set beforehand is kept.
    void callersClosuresStay()
    {
        CountingActivity activity;
        MeetingDesktop desktop;
        desktop.activity = &activity;
        desktop.windowOwners = [] { return QList<RunningApplication>{{QStringLiteral("slack"), 10}}; };
        MeetingDesktopLink link(desktop);
        MeetingCoordinator::Dependencies c;
        int held = 0;
        c.holdRecordingActivity = [&held](bool on) { held += on ? 1 : -1; };
        c.runningCallApplications = [] { return QList<MeetingCandidate>{}; };
        bool started = false;
        std::function<void()> startHolders = [&started] { started = true; };
        link.fill(c, startHolders);
        c.holdRecordingActivity(true);
        QCOMPARE(held, 1);
        QVERIFY(activity.reasons.isEmpty());
        QVERIFY(c.runningCallApplications().isEmpty());
        startHolders();
        QVERIFY(started);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingDesktopLink)
#include "tst_MeetingDesktopLink.moc"
