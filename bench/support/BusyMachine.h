#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qh::bench {

// Every core this process may use kept busy at normal priority by stress-ng, for as long as the object lives. It runs
// in a session of its own, as a build started from another terminal would: the kernel's
// autogroup scheduling shares the processors between sessions first, so workers in the
// benchmark's own session would take their time from the application alone. Its process group
// is the session's, so its workers go with it.
class BusyMachine {
public:
    // An error, or empty once its workers run at full speed.
    QString start()
    {
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
        if (stress.isEmpty())
            return QStringLiteral("stress-ng is missing (scripts/bootstrap installs it from scripts/packages.txt)");
        m_process.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // and it ends with a benchmark that died
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A worker for each processor this benchmark may use (taskset), which the workers inherit.
        int processors = int(std::max(1u, std::thread::hardware_concurrency()));
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
            processors = std::max(1, CPU_COUNT(&allowed));
        // The time-out only bounds a benchmark that died without stopping it.
        m_process.start(stress, {QStringLiteral("--cpu"), QString::number(processors), QStringLiteral("--timeout"),
                                 QStringLiteral("1800"), QStringLiteral("--quiet")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("stress-ng did not start: %1").arg(m_process.errorString());
        // Its workers at full speed before the measuring starts; the caller's events go on meanwhile.
        QEventLoop settle;
        QTimer::singleShot(3000, &settle, &QEventLoop::quit);
        settle.exec();
        return {};
    }

    BusyMachine() = default;
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

    ~BusyMachine()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            ::kill(-pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

// A desktop's background as a compositor makes it, for as long as the object lives: a process of
// its own session that wakes 60 times a second and works 2 ms each time (0.12 of a processor).
// The child is forked without exec and calls only what is safe after a fork in a threaded
// process (the clock, the sleep, setsid, prctl).
class DesktopWakeups {
public:
    static constexpr long periodNs = 16'666'667;
    static constexpr long workNs = 2'000'000;

    // An error, or empty once the child runs.
    QString start()
    {
        const pid_t pid = ::fork();
        if (pid < 0)
            return QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (pid == 0)
            run();
        m_pid = pid;
        return {};
    }

    DesktopWakeups() = default;
    DesktopWakeups(const DesktopWakeups &) = delete;
    DesktopWakeups &operator=(const DesktopWakeups &) = delete;

    ~DesktopWakeups()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    static long long nowNs()
    {
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    }

    [[noreturn]] static void run()
    {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        long long next = nowNs();
        for (;;) {
            next += periodNs;
            const timespec at{time_t(next / 1'000'000'000LL), long(next % 1'000'000'000LL)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR)
                continue;
            const long long until = nowNs() + workNs;
            while (nowNs() < until)
                continue; // the work: the processor kept busy
        }
    }

    pid_t m_pid = -1;
};

} // namespace qh::bench
