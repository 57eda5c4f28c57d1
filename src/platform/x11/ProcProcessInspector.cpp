#include "platform/x11/ProcProcessInspector.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <climits>
#include <unistd.h>

namespace qh {

ProcProcessInspector::ProcProcessInspector(QString procRoot) : m_procRoot(std::move(procRoot)) {}

namespace {

std::optional<quint64> bootTimeSeconds(const QString &procRoot)
{
    QFile file(procRoot + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const quint64 value = line.mid(6).trimmed().toULongLong(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}

// The fields of /proc/PID/stat after the command name, which may hold spaces and parentheses:
// the first is field 3 (state).
std::optional<QList<QByteArray>> statFields(const QString &procRoot, qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(procRoot + QStringLiteral("/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    return stat.mid(close + 2).split(' ');
}

// The process's cgroup (v2) path, from the "0::" line of /proc/PID/cgroup.
std::optional<QByteArray> cgroupPath(const QString &procRoot, qint32 pid)
{
    QFile file(procRoot + QStringLiteral("/%1/cgroup").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("0::"))
            return line.mid(3).trimmed();
    }
    return std::nullopt;
}

// systemd escapes a unit name's other bytes as \xNN ('-' as \x2d).
QString unescapedUnitPart(const QByteArray &part)
{
    QByteArray out;
    for (qsizetype i = 0; i < part.size(); ++i) {
        bool ok = false;
        const int byte = i + 3 < part.size() && part.at(i) == '\\' && part.at(i + 1) == 'x' ? part.mid(i + 2, 2).toInt(&ok, 16) : 0;
        if (ok) {
            out.append(char(byte));
            i += 3;
        } else {
            out.append(part.at(i));
        }
    }
    return QString::fromUtf8(out);
}

// The application id of a unit named as desktops name an application's: a scope ends in a random
// part of its own, a service may carry one after '@'; the launcher's name is optional.
std::optional<QString> applicationIdOfUnit(QByteArray name)
{
    qsizetype randomParts = 0;
    if (name.endsWith(".scope")) {
        name.chop(6);
        randomParts = 1;
    } else if (name.endsWith(".service")) {
        name.chop(8);
        if (const qsizetype at = name.indexOf('@'); at >= 0)
            name.truncate(at);
    } else {
        return std::nullopt;
    }
    // app-ID or app-LAUNCHER-ID, then the scope's random part.
    const QList<QByteArray> parts = name.split('-');
    const qsizetype named = parts.size() - randomParts;
    if (parts.first() != "app" || (named != 2 && named != 3) || parts.at(named - 1).isEmpty())
        return std::nullopt;
    return unescapedUnitPart(parts.at(named - 1));
}

} // namespace

std::optional<QString> ProcProcessInspector::applicationId(qint32 pid) const
{
    const std::optional<QByteArray> path = cgroupPath(m_procRoot, pid);
    if (!path || path->isEmpty())
        return std::nullopt;
    // A process its application started shares the application's unit with its parent.
    if (const std::optional<qint32> parent = parentPid(pid); parent && cgroupPath(m_procRoot, *parent) == path)
        return std::nullopt;
    return applicationIdOfUnit(path->mid(path->lastIndexOf('/') + 1));
}

std::optional<QString> ProcProcessInspector::program(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    if (const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); !exe.isEmpty())
        return QFileInfo(exe).fileName();
    if (QFile comm(QStringLiteral("/proc/%1/comm").arg(pid)); comm.open(QIODevice::ReadOnly))
        if (const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed(); !name.isEmpty())
            return name;
    return std::nullopt;
}

std::optional<FnProcessStartTime> ProcProcessInspector::startTime(qint32 pid) const
{
    const auto fields = statFields(m_procRoot, pid);
    // Field 22 (starttime) is index 19.
    if (!fields || fields->size() < 20)
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields->at(19).toULongLong(&ok);
    const long hz = sysconf(_SC_CLK_TCK);
    const auto boot = bootTimeSeconds(m_procRoot);
    if (!ok || hz <= 0 || !boot)
        return std::nullopt;
    const quint64 seconds = *boot + ticks / static_cast<quint64>(hz);
    const quint64 micros = (ticks % static_cast<quint64>(hz)) * 1'000'000ULL / static_cast<quint64>(hz);
    if (seconds == 0 || micros >= 1'000'000ULL)
        return std::nullopt;
    return FnProcessStartTime{seconds, micros};
}

std::optional<qint32> ProcProcessInspector::parentPid(qint32 pid) const
{
    const auto fields = statFields(m_procRoot, pid);
    // Field 4 (the parent's id) is index 1.
    bool ok = false;
    const qint32 parent = fields && fields->size() > 1 ? fields->at(1).toInt(&ok) : 0;
    if (!ok || parent <= 0)
        return std::nullopt;
    return parent;
}

FnProcessObservation ProcProcessInspector::inspect(qint32 pid) const
{
    if (pid <= 0)
        return {};
    FnProcessIdentity identity;
    identity.startTime = startTime(pid);
    char buffer[PATH_MAX + 1] = {};
    const QByteArray link = (m_procRoot + QStringLiteral("/%1/exe").arg(pid)).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), buffer, PATH_MAX);
    if (length > 0 && length < PATH_MAX && buffer[0] != 0) {
        QString path = QString::fromUtf8(buffer, length);
        // An executable replaced or removed while it runs (an upgrade) reads back with this mark
        // after its path; the process still runs the program that was there.
        static const QString deletedMark = QStringLiteral(" (deleted)");
        if (path.endsWith(deletedMark) && !QFileInfo::exists(path))
            path.chop(deletedMark.size());
        identity.executablePath = path;
    }
    identity.applicationId = applicationId(pid);
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return {FnProcessObservation::Kind::NotRunning, {}};
    if (!identity.startTime && !identity.executablePath && !identity.applicationId)
        return {};
    return {FnProcessObservation::Kind::Running, identity};
}

} // namespace qh
