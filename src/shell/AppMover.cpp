/*
 * Answers the launch check with a constant and restarts the application through a detached shell
 * that outlives it.
 */
#include "shell/AppMover.h"

#include <QCoreApplication>
#include <QProcess>

namespace qh {

bool AppMover::moveToApplicationsIfNeeded()
{
    return false;
}

bool AppMover::relaunch(const QString &executable, qint64 waitFor)
{
    if (waitFor <= 0)
        waitFor = QCoreApplication::applicationPid();
    // kill -0 sends no signal and only tests that process $1 exists; $0 is the "sh" argument.
    const QString script = QStringLiteral(
        "while /bin/kill -0 \"$1\" 2>/dev/null; do /bin/sleep 0.1; done; exec \"$2\"");
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                    QString::number(waitFor), executable});
}

} // namespace qh
