#pragma once

#include "shell/DictationState.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the shell itself needs of the services of other areas: the quit sequence, the tray icon
// and the main window's launch tasks. AppServices adapts each area's service to these.
namespace qh {

using Done = std::function<void()>;

// The dictation controller, as the shell sees it.
class DictationControllerService : public DictationStatePublisher {
    Q_OBJECT
public:
    using DictationStatePublisher::DictationStatePublisher;
    // Ends what runs (recording, transcriber, clipboard lease) and gives the clipboard back.
    virtual void prepareForTermination(Done done) = 0;
};

enum class MeetingRecordingState { Idle, Recording, Paused, Finishing };

struct ShellMeetingEvent {
    QString title;
    QDateTime start;
    QDateTime end;
    QUrl link; // where the meeting is joined; empty when the event has none
    bool operator==(const ShellMeetingEvent &) const = default;
};

class MeetingCoordinatorService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual MeetingRecordingState state() const = 0;
    virtual void prepareForTermination(Done done) = 0;
    // The tray menu's and the system actions' commands. The defaults do nothing, for a
    // coordinator that can't record.
    virtual QCoro::Task<void> startManually() { co_return; }
    virtual QCoro::Task<void> stopByUser() { co_return; }
    virtual void pause() {}
    virtual void resume() {}
    // Seconds recorded of the running meeting.
    virtual double recordedSeconds() const { return 0; }
    // Opens the meeting's link without taking notes. Every Join of the shell comes here, and
    // only an https link is opened.
    virtual void join(const QUrl &link) { Q_UNUSED(link); }
Q_SIGNALS:
    void stateChanged();
    // The running meeting's recorded time moved on.
    void recordedSecondsChanged();
};

class NextMeetingSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<ShellMeetingEvent> event() const = 0;
    // The meetings area's countdown text for a start time ("in 5 min", "now").
    virtual QString countdownText(const QDateTime &start, const QDateTime &now) const = 0;
Q_SIGNALS:
    void eventChanged();
};

class MeetingSettingValues;

// What a deletion of the user's data could not remove: empty when everything is gone.
struct DeletionResult {
    QStringList failures; // the paths or items left behind
    bool ok() const { return failures.isEmpty(); }
};

class MeetingFeatureService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual MeetingCoordinatorService *coordinator() const = 0;
    virtual NextMeetingSource *nextMeeting() const = 0;
    // Starts meeting detection (once per process).
    virtual void start() = 0;
    virtual bool hasPendingSummaryDrafts() const = 0;
    // Saves every pending summary draft, and first what an editor holds back until a pause in
    // typing (My Notes); `done(allSaved)`, for the drafts.
    virtual void flushSummaryDrafts(std::function<void(bool allSaved)> done) = 0;
    // Opens the meeting of the first pending draft on its Summary tab.
    virtual void showFirstPendingDraft() = 0;
    // Pauses model-pack downloads so that they resume at the next launch.
    virtual void pauseModelDownloads(Done done) = 0;

    // For the tray menu and the system actions; the defaults report an empty library and no
    // question service.
    struct RecentMeeting {
        QUuid id;
        QString title;
    };
    virtual QList<RecentMeeting> recentMeetings() const { return {}; }
    // Brings the floating meeting notepad forward with the keyboard (the tray's "Show Notepad").
    virtual void showNotepad() = 0;
    // Opens a meeting, or with none the meetings home, in the main window.
    virtual void openMeeting(const std::optional<QUuid> &id) { Q_UNUSED(id); }
    virtual bool hasAskService() const { return false; }
    virtual bool notesWithAI() const { return false; }
    // Asks a question about the meetings in a new chat and shows its answer page.
    virtual void ask(const QString &question) { Q_UNUSED(question); }

    // For the settings panes. The meeting settings under their "Quillhaven.Meetings.*" keys,
    // with their defaults and clamps; none while the feature keeps none.
    virtual MeetingSettingValues *preferences() const { return nullptr; }
    // The settings were changed: the call detector and a running recording follow them now.
    virtual void applySettings() {}
    // The library: whether a meeting is stored, whether one is still recording, paused or being
    // processed; refreshLibrary() reads the store again and libraryChanged() follows.
    virtual bool hasMeetings() const { return false; }
    virtual bool hasUnfinishedMeeting() const { return false; }
    virtual void refreshLibrary() {}
    // Deletes every meeting with its files.
    virtual QCoro::Task<DeletionResult> deleteAllMeetings() { co_return DeletionResult{}; }
    // Removes the stored voice profile; having none stored is no failure.
    virtual QCoro::Task<DeletionResult> deleteVoiceProfile() { co_return DeletionResult{}; }
    // The calendar connection, and asking for it (calendarStateChanged() follows).
    enum class CalendarState { connected, notConnected, requesting, denied, skipped };
    virtual CalendarState calendarState() const { return CalendarState::notConnected; }
    virtual void connectCalendar() {}
    // Whether a chosen calendar can be read now: a refused calendar is asked for again only then.
    virtual bool calendarReadable() const { return false; }
    // The calendar files and folders (.ics) the calendar is read from, as the user chose them;
    // setting them stores them, and calendarStateChanged() follows once the calendar has too.
    virtual QStringList calendarSources() const { return {}; }
    virtual void setCalendarSources(const QStringList &sources) { Q_UNUSED(sources); }
    // The user's own e-mail addresses in those files' invitations, which tell the events the
    // user declined; stored like the sources, and calendarStateChanged() follows.
    virtual QStringList calendarAddresses() const { return {}; }
    virtual void setCalendarAddresses(const QStringList &addresses) { Q_UNUSED(addresses); }
    // The meetings setup's system-audio check (the default output's monitor hears a short sound
    // played for it); none while the feature offers no check. systemAudioChanged() follows.
    enum class SystemAudioState { confirmed, needed, checking, notConfirmed, unavailable };
    virtual std::optional<SystemAudioState> systemAudio() const { return std::nullopt; }
    virtual void checkSystemAudio() {}
    // The meeting speech models as the setup counts them: unknown until counted, missing (bytes
    // still to download), downloading (done of total bytes), failed (short of disk space, or the
    // download stopped) or ready; none while the feature keeps no setup. setupModelsChanged()
    // follows every change, also each step of a download.
    struct SetupModels {
        enum class Kind { unknown, missing, downloading, failed, ready };
        enum class Failure { space, download };
        Kind kind = Kind::unknown;
        qint64 missingBytes = 0; // missing
        qint64 done = 0;         // downloading
        qint64 total = 0;        // downloading
        Failure failure = Failure::download;
        qint64 spaceNeeded = 0;  // failed for space
        QString failureAdvice; // failed for another reason: what failed and what to do
        QString withoutDownload; // missing, failed: what meetings can do without it, and with which model
        bool operator==(const SetupModels &) const = default;
    };
    virtual std::optional<SetupModels> setupModels() const { return std::nullopt; }
    // Meeting notes still lack something: system audio not confirmed, or the models missing,
    // downloading or failed.
    virtual bool setupNeedsAttention() const { return false; }
    // Counts again what the models lack on this computer (nothing while they download).
    virtual QCoro::Task<void> refreshSetupModels() { co_return; }
    // Downloads the missing models (nothing while they download or once they are there).
    virtual void downloadSetupModels() {}
Q_SIGNALS:
    void systemAudioChanged();
    void setupModelsChanged();
    void recentMeetingsChanged();
    void libraryChanged();
    void calendarStateChanged();
};

class ScratchpadService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool hasUnsavedWork() const = 0;
    virtual void saveForTermination(Done done) = 0;
    virtual void revealUnsavedWork() = 0;
    // Closes every open note and deletes all notes; a failure shows as deleteAllFailed().
    virtual void deleteAllNotes() {}
    virtual bool deleteAllFailed() const { return false; }
Q_SIGNALS:
    void deleteAllFailedChanged();
};

class ModelStoreService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void pauseDownloadsForTermination(Done done) = 0;
};

class HotkeyService : public HotkeyGesturePublisher {
    Q_OBJECT
public:
    using HotkeyGesturePublisher::HotkeyGesturePublisher;
    // Gives the keyboard's Fn setting back, synchronously.
    virtual void releaseFnForTermination() = 0;
};

} // namespace qh
