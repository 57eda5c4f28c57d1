#include "meetings/detection/MeetingAudioSnapshot.h"

#include <QTest>

using namespace qh;
using Failure = AudioClientSnapshot::ReadFailure;

namespace {

AudioClient client(qint32 pid, const char *id, bool in, bool out, QList<AudioObjectID> devices = {}, bool known = true)
{
    AudioClient c;
    c.processObject = AudioObjectID(pid);
    c.pid = pid;
    if (id)
        c.bundleID = QString::fromLatin1(id);
    c.isRunningInput = in;
    c.isRunningOutput = out;
    c.inputDevices = devices;
    c.activityIsKnown = known;
    return c;
}

std::optional<QString> byOwnID(const AudioClient &c)
{
    return c.bundleID;
}

MeetingAudioSnapshot make(const AudioClientSnapshot &s, const std::optional<MeetingAudioSnapshot> &previous = {})
{
    return MeetingAudioSnapshot::make(s, previous, 1, byOwnID);
}

QStringList ids(const MeetingAudioSnapshot &s)
{
    QStringList out;
    for (const auto &h : s.holders)
        out << h.bundleID;
    return out;
}

} // namespace

class tst_MeetingAudioSnapshot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merges_processes_of_one_application()
    {
        AudioClientSnapshot s;
        s.clients = {client(40, "google-chrome", true, false, {7}), client(31, "google-chrome", true, true, {7, 3})};
        s.applications = {{QStringLiteral("google-chrome"), 12}};
        const auto a = make(s);
        QCOMPARE(a.holders.size(), 1);
        const MicrophoneHolder &h = a.holders.first();
        QCOMPARE(h.pid, 31);
        QCOMPARE(h.inputDevices, (QList<AudioObjectID>{3, 7}));
        QVERIFY(h.isRunningInput && h.isRunningOutput && h.activityIsKnown);
        QCOMPARE(h.mainPID, 12);
        QCOMPARE(h.app.kind, MeetingCatalog::Kind::Browser);
    }

    void filters()
    {
        AudioClientSnapshot s;
        s.clients = {
            client(1, "zoom", true, true),            // this process: never counted
            client(50, nullptr, false, true),         // unidentified output
            client(51, nullptr, true, false),         // unidentified recorder: dropped silently
            client(52, "spotify", false, true),       // ignored, but an output host
            client(53, "audacity", true, false),      // unknown and only records
            client(54, "linphone", true, true),       // unknown, records and plays: kind other
            client(55, "slack", false, false),        // idle
            client(56, "pipewire", true, true),       // the sound server's echo cancelling: a system service
            client(57, "pipewire-pulse", true, true), // a loopback loaded through the pulse server
        };
        const auto a = make(s);
        QCOMPARE(ids(a), QStringList{QStringLiteral("linphone")});
        QCOMPARE(a.holders.first().app.kind, MeetingCatalog::Kind::Other);
        // The sound server's streams only carry what applications play: no output hosts of their own.
        QCOMPARE(a.outputHosts, (QSet<QString>{QStringLiteral("spotify"), QStringLiteral("linphone")}));
        QVERIFY(a.hasUnidentifiedOutput);
        QVERIFY(a.isComplete);
    }

    void order()
    {
        AudioClientSnapshot s;
        s.clients = {client(60, "firefox", true, false), client(61, "zoom", true, false), client(62, "teams", true, false),
                     client(63, "discord", true, false), client(64, "slack", true, false)};
        QCOMPARE(ids(make(s)), (QStringList{"teams", "zoom", "slack", "firefox", "discord"}));
    }

    void partial_reads_keep_previous_holders()
    {
        AudioClientSnapshot first;
        first.clients = {client(70, "zoom", true, true, {2})};
        first.applications = {{QStringLiteral("zoom"), 70}};
        const auto a = make(first);

        AudioClientSnapshot partial;
        partial.clients = {client(80, "slack", false, false, {}, false)};
        partial.failures = {{Failure::Kind::ProcessActivity, 80}};
        const auto b = make(partial, a);
        QVERIFY(!b.isComplete);
        // The half-read client counts even with both flags false; zoom is carried over.
        QCOMPARE(ids(b), (QStringList{"zoom", "slack"}));
        QVERIFY(!b.holders.first().activityIsKnown);
        QCOMPARE(b.holders.first().mainPID, 70);

        AudioClientSnapshot complete;
        QVERIFY(make(complete, b).holders.isEmpty());
    }

    void callProcessID()
    {
        AudioClientSnapshot s;
        s.clients = {client(81, "zoom", true, true)};
        s.applications = {{QStringLiteral("zoom"), 812}};
        QCOMPARE(make(s).callProcessID(), 812);

        // A call heard through the sound server's echo canceller or a loopback is still the only
        // application playing.
        for (const char *server : {"pipewire", "pipewire-pulse", "pulseaudio"}) {
            AudioClientSnapshot relayed = s;
            relayed.clients << client(90, server, true, true);
            QVERIFY2(make(relayed).callProcessID() == 812, server);
        }

        AudioClientSnapshot two = s;
        two.clients << client(82, "firefox", false, true);
        QCOMPARE(make(two).callProcessID(), std::nullopt);
        AudioClientSnapshot unidentified = s;
        unidentified.clients << client(83, nullptr, false, true);
        QCOMPARE(make(unidentified).callProcessID(), std::nullopt);
        AudioClientSnapshot partial = s;
        partial.failures = {{Failure::Kind::ProcessList, 0}};
        QCOMPARE(make(partial).callProcessID(), std::nullopt);
        // Two windows of the application: no one main process.
        AudioClientSnapshot twoWindows = s;
        twoWindows.applications << AudioClientSnapshot::Application{QStringLiteral("zoom"), 813};
        QCOMPARE(make(twoWindows).holders.first().mainPID, std::nullopt);
    }

    void resolver_climbs_to_the_window_owner_data()
    {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("streamID");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stream id wins") << 300 << "ringcentral" << "ringcentral";
        QTest::newRow("audio child of a browser") << 300 << "" << "google-chrome";
        QTest::newRow("window owner itself") << 200 << "" << "google-chrome";
        QTest::newRow("no window up the chain") << 900 << "" << "pw-record";
    }
    void resolver_climbs_to_the_window_owner()
    {
        QFETCH(qint32, pid);
        QFETCH(QString, streamID);
        QFETCH(QString, expected);
        // 300 (audio service) → 250 (zygote) → 200 (browser with a window) → 1
        const QHash<qint32, qint32> parents{{300, 250}, {250, 200}, {200, 1}, {900, 899}, {899, 1}};
        ProcessTree tree;
        tree.parentOf = [&](qint32 p) { return parents.contains(p) ? std::optional(parents[p]) : std::nullopt; };
        tree.executableName = [](qint32 p) { return p == 900 ? std::optional(QStringLiteral("pw-record")) : std::nullopt; };
        AudioClient c = client(pid, nullptr, true, false);
        if (!streamID.isEmpty())
            c.bundleID = streamID;
        const QList<AudioClientSnapshot::Application> windows{{QStringLiteral("google-chrome"), 200}};
        QCOMPARE(resolveAudioClientBundleID(c, windows, tree), std::optional(expected));
    }
};

QTEST_APPLESS_MAIN(tst_MeetingAudioSnapshot)
#include "tst_MeetingAudioSnapshot.moc"
