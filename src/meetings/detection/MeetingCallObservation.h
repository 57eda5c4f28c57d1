#pragma once

#include "meetings/detection/AudioClients.h"
#include "meetings/detection/MeetingCandidate.h"

#include "core/Clock.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qh {

class AXProviding;
class SerialExecutor;

// The time limits of one accessibility pass: no call after `deadline` (of the monotonic clock),
// none longer than `perCall` seconds.
struct AXReadBudget {
    const Clock *clock = nullptr;
    Duration deadline{};
    float perCall = 0.25f;

    static AXReadBudget within(const Clock &clock, double seconds, float perCall);
    // The time-out for the next call: what is left, at most perCall; none below 0.01 s.
    std::optional<float> nextCallTimeout() const;
};

enum class MeetingCallState { Active, NotJoined, Ended, Unknown };
QString callStateName(MeetingCallState state);

// A running application: on Linux, a process that owns a top-level window, with its id.
using RunningApplication = AudioClientSnapshot::Application;

// One surface (a window, or a web area of a browser window) as one accessibility pass saw it.
struct MeetingCallObservation {
    MeetingCandidate candidate;
    MeetingCallState state = MeetingCallState::Unknown;
    bool isComplete = false;
    std::optional<qint32> mainPID;
    bool hasCompetingCall = false;
    std::optional<QString> contextID;
    bool surfaceMissing = false;
    bool operator==(const MeetingCallObservation &) const = default;

    // One bounded breadth-first pass over the windows of `pid` and `otherPIDs`: one
    // observation per surface, never an empty list. Blocks on the client; run it on the
    // meeting accessibility executor.
    static QList<MeetingCallObservation> scan(const MeetingCandidate &candidate, qint32 pid, const QList<qint32> &otherPIDs,
                                              const AXReadBudget &budget, AXProviding &client);
    // The observation of the pass that belongs to the candidate, else the candidate's own unknown one.
    static MeetingCallObservation select(const QList<MeetingCallObservation> &observations, const MeetingCandidate &candidate,
                                         qint32 pid);

    struct Processes {
        qint32 pid = 0;
        QList<qint32> otherPIDs;
    };
    // The candidate application's process (the first running one with that id, ignoring case,
    // else `fallbackPID`) and the processes of the web apps a Chromium browser installed.
    static Processes processes(const QString &bundleID, qint32 fallbackPID, const QList<RunningApplication> &running);
};

// Answers what a call looks like right now, one candidate at a time: finds its processes, wakes
// Chromium and Electron accessibility once per process, runs one pass on the meeting
// accessibility executor and picks the candidate's observation. Main thread; passes of several
// callers queue on the executor.
class MeetingCallObserver {
public:
    MeetingCallObserver(std::shared_ptr<AXProviding> client, std::function<QList<RunningApplication>()> running);
    ~MeetingCallObserver();
    Q_DISABLE_COPY_MOVE(MeetingCallObserver)

    QCoro::Task<MeetingCallObservation> observe(MeetingCandidate candidate, AXReadBudget budget);

    AXProviding &client() const { return *m_client; }
    SerialExecutor &executor() const { return *m_executor; }
    // For the other readers of call applications (the active speaker's walk), so that no two
    // reads of call windows ever run at once.
    std::shared_ptr<SerialExecutor> sharedExecutor() const { return m_executor; }

private:
    std::shared_ptr<AXProviding> m_client;
    std::function<QList<RunningApplication>()> m_running;
    std::shared_ptr<SerialExecutor> m_executor;
};

} // namespace qh

Q_DECLARE_METATYPE(qh::MeetingCallState)
