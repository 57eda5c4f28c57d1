/*
 * Drives a helper process over its standard input and output so that tests can change desktop
 * settings on the session bus. start() launches the process and waits for its "ready" line, and
 * must succeed before any setter is called. The setters build a typed value and go through set()
 * to command(), which writes one line and blocks until one answer line comes back, so two commands
 * are never under way together.
 */
#include "portal/StandInPortal.h"

namespace qh::test {

namespace {
// Limits each single wait, not the whole exchange: the read loops begin a new wait whenever output
// arrives without a full line.
constexpr int waitMilliseconds = 15000;
}

StandInPortal::~StandInPortal()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool StandInPortal::start(QString *error)
{
    // Passes the portal's error messages through to the test's own output, while standard output
    // stays readable here for the answers.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(QUILLHAVEN_STANDIN_PORTAL), {});
    if (!m_process.waitForStarted(waitMilliseconds)) {
        *error = QStringLiteral("the stand-in portal did not start: ") + m_process.errorString();
        return false;
    }
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(waitMilliseconds)) {
            *error = QStringLiteral("the stand-in portal did not claim its bus name (is a session bus running?)");
            return false;
        }
    }
    if (m_process.readLine().trimmed() != "ready") {
        *error = QStringLiteral("the stand-in portal did not report ready");
        return false;
    }
    return true;
}

bool StandInPortal::command(const QByteArray &line)
{
    m_process.write(line + '\n');
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(waitMilliseconds))
            return false;
    }
    return m_process.readLine().trimmed() == "ok";
}

bool StandInPortal::set(const QString &settingNamespace, const QString &key, const QString &typedValue)
{
    // The typed value brings two words of its own: setContrast(1) sends "set
    // org.freedesktop.appearance contrast u 1", the five words the portal expects.
    return command(QStringLiteral("set %1 %2 %3").arg(settingNamespace, key, typedValue).toUtf8());
}

bool StandInPortal::setColorScheme(uint scheme)
{
    return set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QStringLiteral("u %1").arg(scheme));
}

bool StandInPortal::setContrast(uint contrast)
{
    return set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), QStringLiteral("u %1").arg(contrast));
}

bool StandInPortal::setAnimations(bool enabled)
{
    return set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
               enabled ? QStringLiteral("b true") : QStringLiteral("b false"));
}

} // namespace qh::test
