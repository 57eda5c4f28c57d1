#pragma once

#include "platform/pulse/PulseConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>

// Helpers for tests that run against the private PulseAudio server of scripts/test-env.
namespace qh::test {

inline QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether a stream named `mediaName` of the process `pid` (this one unless given) records from the
// sound server now: listed and not corked. A recording's phase is published as the stream is asked
// for, before the server runs it, and speech played before then is lost on a busy machine.
inline bool recordingStreamRuns(const QString &mediaName, qint64 pid = QCoreApplication::applicationPid())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    const QString owner = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    const QString name = QStringLiteral("media.name = \"%1\"").arg(mediaName);
    // One block per stream, its properties indented below it.
    for (const QString &stream : QString::fromUtf8(process.readAllStandardOutput()).split(QStringLiteral("Source Output #")))
        if (stream.contains(owner) && stream.contains(name) && stream.contains(QLatin1String("Corked: no")))
            return true;
    return false;
}

// The device ID of a source, found by name with pactl.
inline std::optional<uint32_t> sourceDeviceID(const QString &name)
{
    const QStringList lines = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split('\n');
    for (const QString &line : lines) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1 && fields[1] == name)
            return deviceIDFromPulseIndex(fields[0].toUInt());
    }
    return std::nullopt;
}

// A PulseAudio daemon of the test's own, in a folder of its own, laid out as the test desktop's:
// a null sink "speakers" as the default sink, and "virtual_mic" (fed from the sink "mic_feed") as
// the default source. It can be stopped and started again (the same socket, the same devices)
// while the code under test keeps its connection. Connections find it through PULSE_SERVER, which
// serve() points at it until the server object goes.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const QString &folder)
        : m_folder(folder)
    {
        QDir().mkpath(m_folder + QStringLiteral("/runtime"));
        QDir().mkpath(m_folder + QStringLiteral("/state"));
    }
    ~PrivateSoundServer()
    {
        stop();
        if (m_served)
            qputenv("PULSE_SERVER", m_savedServer);
    }
    Q_DISABLE_COPY_MOVE(PrivateSoundServer)

    QString address() const { return QStringLiteral("unix:") + m_folder + QStringLiteral("/native"); }
    // The daemon's process id while it runs, else 0.
    qint64 pid() const { return m_daemon ? m_daemon->processId() : 0; }

    // Connections made from now on look for this server (running or not).
    void serve()
    {
        if (!m_served)
            m_savedServer = qgetenv("PULSE_SERVER");
        m_served = true;
        qputenv("PULSE_SERVER", address().toUtf8());
    }

    // Empty once it answers with its devices, else why not.
    QString start()
    {
        stop();
        QFile script(m_folder + QStringLiteral("/default.pa"));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write ") + script.fileName();
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                                    "load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers\n"
                                    "load-module module-null-sink sink_name=mic_feed sink_properties=device.description=Microphone_feed\n"
                                    "load-module module-remap-source master=mic_feed.monitor source_name=virtual_mic "
                                    "source_properties=device.description=Virtual_microphone\n"
                                    "set-default-sink speakers\nset-default-source virtual_mic\n")
                         .arg(m_folder)
                         .toUtf8());
        script.close();
        m_daemon = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder + QStringLiteral("/state"));
        // Off the session bus: the desktop's own daemon holds the server's bus name there.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_folder + QStringLiteral("/no-bus"));
        env.remove(QStringLiteral("DISPLAY"));
        m_daemon->setProcessEnvironment(env);
        m_daemon->setStandardOutputFile(m_folder + QStringLiteral("/daemon.log"), QIODevice::Append);
        m_daemon->setStandardErrorFile(m_folder + QStringLiteral("/daemon.log"), QIODevice::Append);
        m_daemon->start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--daemonize=no"),
                         QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit=yes"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                         QStringLiteral("--log-target=stderr")});
        if (!m_daemon->waitForStarted(5000))
            return QStringLiteral("pulseaudio did not start (Debian package pulseaudio)");
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            const QString info = pactl({QStringLiteral("info")});
            if (info.contains(QLatin1String("Default Source: virtual_mic")))
                return {};
            if (m_daemon->state() == QProcess::NotRunning)
                return QStringLiteral("pulseaudio exited during start-up: ") + logTail();
            QTest::qWait(50);
        }
        return QStringLiteral("the private sound server did not come up within 10 s: ") + logTail();
    }

    // Ends the daemon as a restart of the user's sound server does, and waits for its end.
    void stop()
    {
        if (!m_daemon)
            return;
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
        m_daemon.reset();
    }

    // pactl on this server.
    QString pactl(const QStringList &arguments) const
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private:
    QString logTail() const
    {
        QFile log(m_folder + QStringLiteral("/daemon.log"));
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("no log");
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        return QString::fromUtf8(lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(" / "));
    }

    QString m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QByteArray m_savedServer;
    bool m_served = false;
};

inline bool havePulse()
{
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER") || QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0;
}

} // namespace qh::test

// ENV_SERVICES tests fail, never skip, when the sound server is missing.
#define QH_REQUIRE_PULSE() \
    do { \
        if (!qh::test::havePulse()) \
            QFAIL("PulseAudio is not reachable: run the test under scripts/test-env"); \
    } while (0)
