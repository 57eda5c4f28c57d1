#include "atspi/AtspiEventLog.h"

#include "core/EventWait.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

namespace qh::test {

AtspiEventLog::~AtspiEventLog()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString AtspiEventLog::start()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_ATSPI_LISTENER), QStringLiteral("--print")});
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("the stand-in assistive technology did not start: ") + m_process.errorString();
    processEventsUntil(
        [this] {
            read();
            return m_ready || m_process.state() == QProcess::NotRunning;
        },
        20000);
    return m_ready ? QString() : QStringLiteral("the stand-in assistive technology never said it listens");
}

void AtspiEventLog::read()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        if (line == QLatin1String("ready")) {
            m_ready = true;
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 6 || fields.first() != QLatin1String("event"))
            continue;
        m_heard.push_back({fields[1], fields[2].toInt(), fields[3].toLongLong(), fields[4], fields[5]});
    }
}

bool AtspiEventLog::waitFor(qint64 pid, const std::function<bool(const HeardEvent &)> &match, int timeoutMs)
{
    std::size_t looked = 0;
    return processEventsUntil(
        [&] {
            read();
            for (; looked < m_heard.size(); ++looked)
                if (m_heard[looked].pid == pid && match(m_heard[looked]))
                    return true;
            return false;
        },
        timeoutMs);
}

int AtspiEventLog::count(qint64 pid, const std::function<bool(const HeardEvent &)> &match, int settleMs)
{
    processEventsUntil(
        [this] {
            read();
            return false;
        },
        settleMs);
    read();
    return int(std::count_if(m_heard.cbegin(), m_heard.cend(), [&](const HeardEvent &e) { return e.pid == pid && match(e); }));
}

QString AtspiEventLog::describe(qint64 pid)
{
    read();
    QStringList lines;
    for (const HeardEvent &e : m_heard)
        if (e.pid == pid)
            lines << QStringLiteral("%1 %2 [%3] \"%4\"").arg(e.type).arg(e.detail1).arg(e.role, e.name);
    if (lines.size() > 40)
        lines = lines.mid(lines.size() - 40);
    return lines.isEmpty() ? QStringLiteral("nothing heard") : lines.join(QLatin1Char('\n'));
}

void AtspiEventLog::forget()
{
    read();
    m_heard.clear();
}

bool AtspiEventLog::waitUntilHeard(QObject *probe, int timeoutMs)
{
    auto *widget = qobject_cast<QWidget *>(probe);
    if (!widget)
        return false;
    const qint64 pid = QCoreApplication::applicationPid();
    int serial = 0;
    std::size_t looked = 0;
    const bool heard = processEventsUntil(
        [&] {
            read();
            for (; looked < m_heard.size(); ++looked)
                if (m_heard[looked].pid == pid && m_heard[looked].name.startsWith(QLatin1String("probe ")))
                    return true;
            // Each look renames it, so that the name heard is a change the listener was told of.
            widget->setAccessibleName(QStringLiteral("probe %1").arg(++serial));
            return false;
        },
        timeoutMs);
    forget();
    return heard;
}

} // namespace qh::test
