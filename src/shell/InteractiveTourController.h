#pragma once

#include "shell/TourModel.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qh {

class AppDefaults;

// Runs the guided tours: at most one session at a time, shown by the coach-mark host over the
// main window. Remembers in the settings that a tour was seen, skips steps whose anchors are not
// on screen and reports how each tour ended. Main thread; one instance built by the service root.
class InteractiveTourController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InteractiveTourController)
public:
    enum class EndReason { Finished, Skipped, Interrupted, Replaced };
    static QString toRawValue(EndReason reason);
    enum class LaunchMode { Standard, ForceOnEveryLaunch };

    struct Session {
        TourKind kind = TourKind::App;
        QList<TourStep> steps;
        int index = 0;
        qint64 generation = 0;
        bool operator==(const Session &) const = default;
    };

    // The standard step lists of each kind; the onboarding area provides them.
    using StepsProvider = std::function<QList<TourStep>(TourKind)>;

    InteractiveTourController(AppDefaults &defaults, QString domainName, LaunchMode launchMode,
                              StepsProvider standardSteps, QObject *parent = nullptr);

    const std::optional<Session> &session() const { return m_session; }
    std::optional<TourKind> pendingStart() const { return m_pendingStart; }
    void setPendingStart(std::optional<TourKind> kind);
    std::optional<EndReason> lastEndReason() const { return m_lastEndReason; }
    LaunchMode launchMode() const { return m_launchMode; }
    qint64 generation() const { return m_generation; }
    std::optional<TourStep> currentStep() const;

    std::function<void(TourKind, EndReason)> onEnd;

    void requestAppTourAtLaunchIfNeeded();
    void start(TourKind kind, std::optional<QList<TourStep>> steps = std::nullopt);
    void end(EndReason reason);
    void passOver(const QString &stepID);
    // The coach-mark host moves on by publishing the next index.
    void setSessionIndex(int index);

    static void markAppTourSeenForExistingUser(bool isExistingUser, AppDefaults &defaults, const QString &domainName);

    static const QString appTourVersionKey;
    static const QString meetingsTourVersionKey;

Q_SIGNALS:
    void sessionChanged();
    void pendingStartChanged();

private:
    void publish(std::optional<Session> session);

    AppDefaults &m_defaults;
    QString m_domainName;
    LaunchMode m_launchMode;
    StepsProvider m_standardSteps;
    std::optional<Session> m_session;
    std::optional<TourKind> m_pendingStart;
    std::optional<EndReason> m_lastEndReason;
    qint64 m_generation = 0;
};

} // namespace qh
