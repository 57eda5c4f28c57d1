#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "meetings/notes/MeetingConnectivity.h"
#include "meetings/notes/MeetingNotesClient.h"
#include "meetings/notes/MeetingNotesJob.h"
#include "meetings/notes/MeetingNotesRequestBody.h"
#include "meetings/records/MeetingPerson.h"
#include "meetings/records/MeetingRecord.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class MeetingStore;

// Turns requests for AI notes into jobs that survive quitting, crashes and time offline: one job
// per meeting in memory and in "notes-job.json", one run at a time while online and due, a
// fixed retry schedule, and per meeting what it is doing. Main thread.
// The connection is waited for only where the AI runs on another computer: a service on this one
// (the local model, a server on loopback) writes notes offline too. AI that cannot take requests
// yet (its model still downloading, no token read yet, a certificate not trusted yet) is waited
// for the same way: the job stays, and runs once settingsChanged() finds the AI usable.
class MeetingNotesService : public QObject {
    Q_OBJECT
public:
    struct Settings {
        bool enabled = true;
        // This copy has an AI service at all, here or elsewhere. Without one a job is still made,
        // and its run fails as "unavailable" and waits for the user's Try Again (once a service
        // is set): no attempt is spent on a service that is not there.
        bool hasService = true;
        // The AI service takes requests now. While it does not, jobs are kept and wait for it.
        bool available = true;
        // The AI service runs on another computer: jobs wait while this one is offline, and a
        // transport failure offline waits for the connection. False for a service here.
        bool needsConnection = true;
        QString notesLanguage = QStringLiteral("auto");
        QStringList languageHints;
        QString safetyIdentifier;
        QString customInstructions;
    };

    struct Activity {
        // WaitingForAI: would run, but the AI cannot take requests yet (Settings::available).
        enum class Kind { Generating, Failed, Queued, WaitingForConnection, WaitingForAI };
        Kind kind = Kind::Queued;
        MeetingNotesStage stage = MeetingNotesStage::Waiting;
        QString code;
        std::optional<QDateTime> retryAt;
        bool operator==(const Activity &) const = default;
    };

    struct RetryDecision {
        enum class Kind { Retry, GiveUp, WaitForConnection, WaitForAI };
        Kind kind = Kind::GiveUp;
        double after = 0; // seconds, for Retry
        static RetryDecision retry(double seconds) { return {Kind::Retry, seconds}; }
        static RetryDecision giveUp() { return {Kind::GiveUp, 0}; }
        static RetryDecision waitForConnection() { return {Kind::WaitForConnection, 0}; }
        static RetryDecision waitForAI() { return {Kind::WaitForAI, 0}; }
        bool operator==(const RetryDecision &) const = default;
    };

    struct Dependencies {
        MeetingStore *store = nullptr;
        MeetingNotesRequesting *requester = nullptr; // none: no AI service configured
        MeetingConnectivity *connectivity = nullptr;
        std::function<Settings()> settings;
        std::function<QStringList()> dictionaryTerms;
        Clock *clock = nullptr; // wall time of jobs and the wake-up sleeps
        double delayScale = 1.0;
        // What the user's own voice is called in the earlier action items handed to the task
        // carry-over ("You" without one).
        std::optional<QString> userFirstName;
        // The contacts, so that a voice linked to one is called by that contact's name in those
        // items too. None: voices are called by their typed names or labels only.
        std::function<QCoro::Task<QList<MeetingPerson>>()> people;
    };

    explicit MeetingNotesService(Dependencies dependencies, QObject *parent = nullptr);
    ~MeetingNotesService() override;

    // Adopts the job files left by earlier runs, then schedules.
    QCoro::Task<void> restoreJobs();
    QCoro::Task<void> enqueue(QUuid id);
    QCoro::Task<void> retry(QUuid id);
    QCoro::Task<void> cancel(QUuid id);
    void cancelAll();
    // Where the AI runs or whether it takes requests may have changed (Settings::needsConnection,
    // Settings::available): jobs parked for a connection or for the AI start now if they can.
    void settingsChanged() { scheduleNext(); }
    // The AI may answer with another model now: notes given up because the last model's window
    // could not hold the meeting ("context_too_small") are written again with it, unasked.
    QCoro::Task<void> modelChanged();

    // Asked before a job is made, a retry accepted and notes written; false vetoes the step.
    std::function<QCoro::Task<bool>(QUuid)> beforeWriting;

    const QHash<QUuid, Activity> &activity() const { return m_activity; }
    std::optional<MeetingNotesJob> job(const QUuid &id) const;
    MeetingNotesRequestBody::Contract contract() const { return m_contract; }
    bool isRunning() const { return m_running.has_value(); }

    static RetryDecision retryDecision(const AiServiceFailure &failure, qint64 attempt, bool isOnline);
    static constexpr double kBackoff[4] = {30, 120, 600, 1800};
    // The longest single wait for a retry time, in seconds; a later time is waited for a day at
    // a time.
    static constexpr double kLongestWake = 86400;

Q_SIGNALS:
    void activityChanged(const QUuid &id);
    void notesWritten(const QUuid &id, const std::optional<QString> &title);
    void tasksCarriedOver(const QUuid &id, qint64 carried, qint64 keptAsOwn);
    // A run ended (whatever its outcome); tests and the coordinator wait on it.
    void runFinished(const QUuid &id);

private:
    struct Token {
        qint64 epoch = 0;
        qint64 revision = 0;
        bool operator==(const Token &) const = default;
    };
    struct Running {
        QUuid id;
        CancellationSource cancel;
    };

    void scheduleNext();
    Token token(const QUuid &id) const;
    bool isCurrent(const QUuid &id, const Token &token, const CancellationToken &cancel = {}) const;
    void setActivity(const QUuid &id, std::optional<Activity> activity);
    QCoro::Task<void> run(QUuid id, CancellationToken cancel);
    // Asks beforeWriting; false when the run must end here (it is no longer current, or the
    // summary's unsaved edits failed it).
    QCoro::Task<bool> summaryAllowsWriting(QUuid id, Token t, CancellationToken cancel);
    void finishRun(const QUuid &id);
    // `cause`: what failed beneath the code, for the log (AiServiceFailure::cause).
    QCoro::Task<void> recordFailure(QUuid id, QString code, RetryDecision decision, QString cause = {});
    QCoro::Task<void> setNotesState(QUuid id, MeetingNotesState state);
    // False only when the disk refused the record's write.
    QCoro::Task<bool> writeNotesState(QUuid id, MeetingNotesState state);
    // Writes a state the disk refused again, once it takes it, unless a later state or job came.
    QCoro::Task<void> keepNotesState(QUuid id, MeetingNotesState state, qint64 write, Token t);
    // The transcript, as the user left it, holds too few words for notes; false without one.
    QCoro::Task<bool> tooLittleSaid(QUuid id);
    QCoro::Task<bool> saveJob(QUuid id, MeetingNotesJob job);
    QCoro::Task<void> removeJobFile(QUuid id);
    QDateTime now() const;
    Settings settings() const;
    // The connection is missing and the AI service needs one.
    bool waitsForConnection(const Settings &settings) const;

    Dependencies m_deps;
    QHash<QUuid, Activity> m_activity;
    QHash<QUuid, MeetingNotesJob> m_jobs;
    MeetingNotesRequestBody::Contract m_contract = MeetingNotesRequestBody::Contract::M2;
    std::optional<Running> m_running;
    std::optional<CancellationSource> m_wake;
    qint64 m_epoch = 0;
    QHash<QUuid, qint64> m_revisions;
    // Each meeting's setNotesState calls, counted: a state written again yields to a later one.
    QHash<QUuid, qint64> m_stateWrites;
};

} // namespace qh
