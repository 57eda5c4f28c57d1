#include "meetings/capture/SystemAudioProbe.h"
#include "audio/CaptureRing.h"
#include "audio/PCM16WAVFile.h"

#include "../SmallFilesystem.h"

#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

using namespace qh;

namespace {

// A stand-in player on PATH that writes its name and arguments where the test reads them.
bool installPlayer(const QString &dir, const QString &name, const QString &out)
{
    QFile script(dir + QLatin1Char('/') + name);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // Written whole, then renamed into place: the test reads it as soon as it appears.
    script.write(QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\necho %1 \"$@\" > %2.tmp && mv %2.tmp %2\n").arg(name, out).toUtf8());
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The system source as the probe sees it: it records its starts and stops, and the test plays its
// capture thread by writing into the ring it was given.
class ScriptedTap final : public MeetingAudioSource {
public:
    Status start(CaptureRing &r) override
    {
        ++starts;
        if (refuses || (refusesRestarts && starts > 1))
            return Error{QStringLiteral("no_tap"), QStringLiteral("No tap."), {}};
        ring = &r;
        return {};
    }
    void stop() override
    {
        // A last callback's audio reaches the ring as the tap goes.
        if (ring && soundAtStop)
            deliver(0.2f);
        ++stops;
        ring = nullptr;
    }
    void deliver(float value)
    {
        const std::vector<float> block(160, value);
        ring->writeBlock(block.data(), uint32_t(block.size()), 1, 1, 0, 16000);
    }
    int starts = 0;
    int stops = 0;
    bool refuses = false;
    bool refusesRestarts = false; // only the first start succeeds
    bool soundAtStop = false;
    CaptureRing *ring = nullptr;
};

} // namespace

class tst_SystemAudioProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The test sound is played by whichever sound-server player the desktop has: PipeWire
    // desktops come without paplay.
    void chimeUsesTheInstalledPlayer_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("heard");
        QTest::newRow("pulseaudio") << QStringList{QStringLiteral("paplay")} << QStringLiteral("paplay --volume=26214 ");
        QTest::newRow("pipewire") << QStringList{QStringLiteral("pw-play")} << QStringLiteral("pw-play --volume=0.4 ");
        QTest::newRow("both") << QStringList{QStringLiteral("pw-play"), QStringLiteral("paplay")}
                              << QStringLiteral("paplay --volume=26214 ");
    }
    void chimeUsesTheInstalledPlayer()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, heard);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(QStringLiteral("played"));
        for (const QString &name : installed)
            QVERIFY(installPlayer(dir.path(), name, out));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8());
        const QString sound = dir.filePath(QStringLiteral("chime.oga"));
        playProbeChime(sound);
        qputenv("PATH", path);

        QFile played(out);
        QTRY_VERIFY(played.exists());
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(played.readAll()).trimmed(), heard + sound);
    }

    // With the setup's settings, driven poll by poll: only a non-zero sample is proof; the tap is
    // stopped on every way out.
    void outcomes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("endsAt");
        QTest::newRow("zeros until the timeout") << QStringLiteral("zeros") << int(SystemAudioProbeResult::Silent) << 30.0;
        QTest::newRow("any application's sound") << QStringLiteral("sound at 7 s") << int(SystemAudioProbeResult::Heard) << 7.0;
        QTest::newRow("audio a rebuild cut off is discarded") << QStringLiteral("sound at each stop")
                                                              << int(SystemAudioProbeResult::Silent) << 30.0;
        QTest::newRow("cancelled during a sleep") << QStringLiteral("cancel at 4 s") << int(SystemAudioProbeResult::Silent) << 4.0;
        QTest::newRow("no tap") << QStringLiteral("refused") << int(SystemAudioProbeResult::Unavailable) << 0.0;
        // A rebuild that cannot start the tap again is no answer: the probe waits for the next.
        QTest::newRow("rebuilds refused") << QStringLiteral("restarts refused") << int(SystemAudioProbeResult::Silent) << 30.0;
        QTest::newRow("no time at all") << QStringLiteral("timeout 0") << int(SystemAudioProbeResult::Silent) << 0.0;
    }
    void outcomes()
    {
        QFETCH(QString, scenario);
        QFETCH(int, result);
        QFETCH(double, endsAt);
        ManualClock clock;
        const Duration t0 = clock.now();
        const auto secondsNow = [&] { return std::chrono::duration<double>(clock.now() - t0).count(); };
        auto tap = std::make_shared<ScriptedTap>();
        tap->refuses = scenario == QLatin1String("refused");
        tap->soundAtStop = scenario == QLatin1String("sound at each stop");
        tap->refusesRestarts = scenario == QLatin1String("restarts refused");
        SystemAudioProbeSettings settings;
        if (scenario == QLatin1String("timeout 0"))
            settings.timeout = 0;
        CancellationSource cancel;
        std::vector<double> chimes;
        std::optional<SystemAudioProbeResult> outcome;
        std::optional<double> endedAt;
        auto probing = probeSystemAudio(settings, tap, [&] { chimes.push_back(secondsNow()); }, cancel.token(), clock);
        auto run = [](QCoro::Task<SystemAudioProbeResult> task, std::optional<SystemAudioProbeResult> *out, std::optional<double> *at,
                      std::function<double()> now) -> QCoro::Task<void> {
            *out = co_await task;
            *at = now();
        }(std::move(probing), &outcome, &endedAt, secondsNow);
        for (int tenth = 1; !outcome && tenth <= 400; ++tenth) {
            if (tap->ring)
                tap->deliver(scenario == QLatin1String("sound at 7 s") && tenth == 70 ? 0.2f : 0.0f);
            if (scenario == QLatin1String("cancel at 4 s") && tenth == 40)
                cancel.cancel();
            else
                clock.advance(std::chrono::milliseconds(100));
        }
        QVERIFY(outcome);
        QCOMPARE(int(*outcome), result);
        QVERIFY(std::abs(*endedAt - endsAt) < 0.05);
        QVERIFY(!tap->ring);
        QCOMPARE(tap->stops, tap->starts - (tap->refuses ? 1 : 0));
        if (scenario == QLatin1String("zeros") || scenario == QLatin1String("restarts refused")) {
            // The test sound from 0.3 s on, 3 s apart; the tap rebuilt every 5 s.
            QCOMPARE(chimes.size(), size_t(10));
            for (size_t i = 0; i < chimes.size(); ++i)
                QVERIFY2(std::abs(chimes[i] - (0.3 + 3.0 * double(i))) < 0.05, qPrintable(QString::number(chimes[i])));
            QCOMPARE(tap->starts, 7);
        }
        if (scenario == QLatin1String("refused") || scenario == QLatin1String("timeout 0"))
            QVERIFY(chimes.empty());
    }

    // The test sound is the theme's, found where this desktop keeps its data (the same places the
    // dictation cues are looked up in), not only under /usr/share: a system without /usr/share
    // (NixOS, a sandbox, a prefix) would otherwise play nothing and never confirm system audio.
    void chimeIsFoundInTheDataDirectories_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a system data folder") << QStringLiteral("dirs/second") << QStringLiteral("dirs/second");
        QTest::newRow("the user's data folder first") << QStringLiteral("home") << QStringLiteral("home");
        QTest::newRow("nowhere: the usual place") << QString() << QString();
    }
    void chimeIsFoundInTheDataDirectories()
    {
        QFETCH(QString, in);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString relative = QStringLiteral("sounds/freedesktop/stereo/audio-volume-change.oga");
        for (const QString &base : {QStringLiteral("home"), QStringLiteral("dirs/first"), QStringLiteral("dirs/second")})
            QVERIFY(QDir().mkpath(dir.filePath(base)));
        if (!in.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(in + QLatin1Char('/') + relative)).path()));
            QFile sound(dir.filePath(in + QLatin1Char('/') + relative));
            QVERIFY(sound.open(QIODevice::WriteOnly));
            // The same sound in a folder later in the list is not the one played.
            if (in == QLatin1String("home")) {
                QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(QStringLiteral("dirs/first/") + relative)).path()));
                QFile later(dir.filePath(QStringLiteral("dirs/first/") + relative));
                QVERIFY(later.open(QIODevice::WriteOnly));
            }
        }
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.filePath(QStringLiteral("dirs/first")) + QLatin1Char(':') + dir.filePath(QStringLiteral("dirs/second"))).toUtf8());
        const QString found = probeChimePath();
        qputenv("XDG_DATA_HOME", home);
        qputenv("XDG_DATA_DIRS", dirs);
        QCOMPARE(found, expected.isEmpty() ? QStringLiteral("/usr/share/") + relative : dir.filePath(expected + QLatin1Char('/') + relative));
    }

    // The sound played is the theme's when the desktop has it, else a tone of our own: a desktop
    // without the sound theme would play nothing and call working system audio unheard.
    void chimeFileIsTheThemesElseOurTone_data()
    {
        QTest::addColumn<bool>("themeInstalled");
        QTest::addColumn<bool>("staleTone"); // a tone file left broken by an earlier run
        QTest::addColumn<bool>("cacheFull"); // the cache's disk has no room left
        QTest::newRow("theme sound") << true << false << false;
        QTest::newRow("no theme sound") << false << false << false;
        QTest::newRow("no theme sound, a broken tone left") << false << true << false;
        QTest::newRow("no theme sound, the cache's disk full") << false << false << true;
        QTest::newRow("no theme sound, a broken tone left on a full disk") << false << true << true;
    }
    void chimeFileIsTheThemesElseOurTone()
    {
        QFETCH(bool, themeInstalled);
        QFETCH(bool, staleTone);
        QFETCH(bool, cacheFull);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        test::SmallFilesystem disk(256 * 1024);
        if (cacheFull && !disk.mounted())
            QSKIP("needs a tmpfs (root)");
        const QString cacheHome = cacheFull ? disk.path() + QStringLiteral("/cache") : dir.filePath(QStringLiteral("cache"));
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString theme = dir.filePath(QStringLiteral("theme/audio-volume-change.oga"));
        if (themeInstalled) {
            QVERIFY(QDir().mkpath(QFileInfo(theme).path()));
            QFile sound(theme);
            QVERIFY(sound.open(QIODevice::WriteOnly));
        }
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", cacheHome.toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        const QString cached = cacheHome + QStringLiteral("/quillhaven/probe-tone.wav");
        if (staleTone) {
            QVERIFY(QDir().mkpath(QFileInfo(cached).path()));
            QFile broken(cached);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("RIFF");
        }
        if (cacheFull)
            QVERIFY(disk.fill());
        const QString played = probeChimeFile(theme);
        qputenv("XDG_CACHE_HOME", cache);
        if (runtimeBefore.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtimeBefore);
        const QString tone = cacheFull ? runtime + QStringLiteral("/quillhaven/probe-tone.wav") : cached;
        if (themeInstalled) {
            QCOMPARE(played, theme);
            QVERIFY(!QFileInfo::exists(tone));
            return;
        }
        QCOMPARE(played, tone);
        const auto header = PCM16WAVFile::readHeader(played);
        QVERIFY(header);
        QCOMPARE(header->sampleRate, 16000u);
        QVERIFY(header->sampleCount >= 1600); // a tenth of a second at least
        const auto samples = PCM16WAVFile::readSamples(played, 0, header->sampleCount);
        QVERIFY(samples);
        QVERIFY(std::any_of(samples->begin(), samples->end(), [](float s) { return std::abs(s) > 0.1f; }));
    }
};

QTEST_GUILESS_MAIN(tst_SystemAudioProbe)
#include "tst_SystemAudioProbe.moc"
