/*
 * Keeps at most one shutdown delay lock and passes logind's shutdown announcements on as the
 * session's ending state; without a client it neither takes a lock nor listens.
 */
#include "platform/dbus/LogindSession.h"

#include "platform/dbus/LogindClient.h"

namespace qh {

LogindSession::LogindSession(platform::LogindClient *logind, QObject *parent) : SystemSession(parent), m_logind(logind)
{
    if (!m_logind)
        return;
    takeLock();
    connect(m_logind, &platform::LogindClient::prepareForShutdown, this, [this](bool start) {
        if (start) {
            markEnding();
        } else {
            setEnding(false);
            takeLock();
        }
    });
}

LogindSession::~LogindSession() = default;

void LogindSession::takeLock()
{
    // A lock still held when a shutdown is cancelled is kept; after a release or a refusal a new
    // one is asked for.
    if (!m_lock)
        m_lock = m_logind->inhibit(QStringLiteral("shutdown"), QStringLiteral("Saving notes and drafts before shutdown"),
                                   QStringLiteral("delay"));
}

void LogindSession::releaseShutdownHold()
{
    m_lock.reset();
}

} // namespace qh

#include "moc_LogindSession.cpp"
