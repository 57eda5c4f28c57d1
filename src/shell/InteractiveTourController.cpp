/*
 * Runs one guided tour at a time and remembers that it was shown. A launch request only sets the
 * pending kind; start() creates the session, passOver() and setSessionIndex() replace it with a
 * changed copy, and end() clears it and stores the seen mark. Session changes go through
 * publish(), so listeners get one signal for each new state.
 */
#include "shell/InteractiveTourController.h"

#include "shell/AppLogging.h"
#include "core/AppDefaults.h"

namespace qh {

const QString InteractiveTourController::appTourVersionKey = QStringLiteral("Quillhaven.InteractiveTourVersion");
const QString InteractiveTourController::meetingsTourVersionKey = QStringLiteral("Quillhaven.MeetingsTourVersion");

QString InteractiveTourController::toRawValue(EndReason reason)
{
    switch (reason) {
    case EndReason::Finished: return QStringLiteral("finished");
    case EndReason::Skipped: return QStringLiteral("skipped");
    case EndReason::Interrupted: return QStringLiteral("interrupted");
    case EndReason::Replaced: return QStringLiteral("replaced");
    }
    return {};
}

InteractiveTourController::InteractiveTourController(AppDefaults &defaults, QString domainName, LaunchMode launchMode,
                                                     StepsProvider standardSteps, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_domainName(std::move(domainName))
    , m_launchMode(launchMode)
    , m_standardSteps(std::move(standardSteps))
{
}

void InteractiveTourController::setPendingStart(std::optional<TourKind> kind)
{
    m_pendingStart = kind;
    Q_EMIT pendingStartChanged();
}

std::optional<TourStep> InteractiveTourController::currentStep() const
{
    // The index can lie outside the list, since setSessionIndex() stores it unchecked; the answer
    // is then empty.
    if (!m_session || m_session->index < 0 || m_session->index >= m_session->steps.size())
        return std::nullopt;
    return m_session->steps.at(m_session->index);
}

void InteractiveTourController::publish(std::optional<Session> session)
{
    m_session = std::move(session);
    Q_EMIT sessionChanged();
}

void InteractiveTourController::requestAppTourAtLaunchIfNeeded()
{
    if (m_session || m_pendingStart)
        return;
    // Only the standard mode looks at the stored version; a missing value or 0 counts as not seen.
    if (m_launchMode == LaunchMode::Standard) {
        const auto seen = m_defaults.storedInt(appTourVersionKey, m_domainName);
        if (seen && *seen > 0)
            return;
    }
    setPendingStart(TourKind::App);
}

void InteractiveTourController::start(TourKind kind, std::optional<QList<TourStep>> steps)
{
    // The running tour ends before the new steps are looked at, so it is gone even when the new
    // list turns out empty.
    if (m_session)
        end(EndReason::Replaced);
    // Steps passed in win even when empty: an empty list starts nothing and does not fall back to
    // the standard steps.
    QList<TourStep> list = steps ? *steps : (m_standardSteps ? m_standardSteps(kind) : QList<TourStep>());
    if (list.isEmpty())
        return;
    // Rises once per started tour. Step changes copy the session and keep the number, so it tells
    // one run from the next.
    ++m_generation;
    // Taken now because the list is moved into the session on the next line.
    const qsizetype count = list.size();
    publish(Session{kind, std::move(list), 0, m_generation});
    qCInfo(lcTour).noquote() << QStringLiteral("Tour started kind=%1 steps=%2").arg(qh::toRawValue(kind)).arg(count);
}

void InteractiveTourController::end(EndReason reason)
{
    if (!m_session)
        return;
    // A copy, because publish() clears m_session while the kind and step are still needed below.
    const Session ended = *m_session;
    // Set before publish(), so a sessionChanged listener can already read the reason.
    m_lastEndReason = reason;
    publish(std::nullopt);
    // Stored for every reason, so a skipped or replaced tour also counts as seen.
    m_defaults.setValue(ended.kind == TourKind::Meetings ? meetingsTourVersionKey : appTourVersionKey, 1);
    qCInfo(lcTour).noquote() << QStringLiteral("Tour ended kind=%1 reason=%2 step=%3/%4")
                                    .arg(qh::toRawValue(ended.kind), toRawValue(reason))
                                    .arg(ended.index + 1)
                                    .arg(ended.steps.size());
    // Comes last, when the session is cleared and the mark stored, so the callback may start
    // another tour.
    if (onEnd)
        onEnd(ended.kind, reason);
}

void InteractiveTourController::passOver(const QString &stepID)
{
    const auto step = currentStep();
    // The id must match the current step, so a late report about an earlier step cannot remove the
    // one now showing.
    if (!m_session || !step || step->id != stepID)
        return;
    qCInfo(lcTour).noquote() << QStringLiteral("Tour step passed over: its target isn't on screen step=%1").arg(stepID);
    Session next = *m_session;
    // The index stays and the next step slides into it: removing B from A, B, C at index 1 leaves
    // A, C and shows C. Removing the last step leaves the index past the end, which finishes the
    // tour.
    next.steps.removeAt(next.index);
    if (next.index < next.steps.size()) {
        publish(next);
    } else {
        // The end is logged with the session as it was before the removal.
        end(EndReason::Finished);
    }
}

void InteractiveTourController::setSessionIndex(int index)
{
    if (!m_session)
        return;
    Session next = *m_session;
    next.index = index;
    publish(next);
}

void InteractiveTourController::markAppTourSeenForExistingUser(bool isExistingUser, AppDefaults &defaults,
                                                               const QString &domainName)
{
    if (!isExistingUser)
        return;
    const auto stored = defaults.storedDomain(domainName);
    // The key's presence is enough; a stored 0 is not overwritten.
    if (stored && stored->contains(appTourVersionKey))
        return;
    defaults.setValue(appTourVersionKey, 1);
}

} // namespace qh

#include "moc_InteractiveTourController.cpp"
