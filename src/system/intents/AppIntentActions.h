#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh::intents {

enum class AskAvailability { available, notesOff, unavailable };
enum class NotesState { idle, recording, paused, finishing };
// What became of a key press or release handed in from outside (a compositor binding).
enum class KeyActionResult { handled, unbound };

// How one system action ended: a code for the log and for scripts, and the sentence for the user.
struct AppIntentOutcome {
    enum class Kind {
        blocked,
        askUnavailable,
        dictationStarted,
        dictationStopped,
        dictationCancelled,
        nothingToCancel,
        finishSetUp,
        copied,
        nothingToCopy,
        notesStarted,
        notesAlreadyRunning,
        notesNotStarted,
        notesStopped,
        noNotesRunning,
        opened,
        keyHandled,
    };
    Kind kind = Kind::opened;
    QString blockedMessage;                                     // blocked
    AskAvailability askReason = AskAvailability::unavailable;   // askUnavailable

    static AppIntentOutcome of(Kind kind) { return {kind, {}, AskAvailability::unavailable}; }
    static AppIntentOutcome blocked(const QString &message) { return {Kind::blocked, message, {}}; }
    static AppIntentOutcome askUnavailable(AskAvailability reason) { return {Kind::askUnavailable, {}, reason}; }

    QString code() const;
    std::optional<QString> message() const;
    friend bool operator==(const AppIntentOutcome &, const AppIntentOutcome &) = default;
};

// Carries out what the system actions ask of the application: dictate, cancel, copy the last
// transcript, take and stop meeting notes, ask about the meetings and search the transcripts.
// It sees the application only through its hooks, which the composition root binds once. Each
// action logs "App Intent <name> outcome=<code>". Main thread.
class AppIntentActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppIntentActions)
public:
    struct Hooks {
        std::function<bool()> isOnboarded;
        std::function<bool()> isRecording;
        std::function<bool()> isDictating;
        std::function<std::optional<QString>()> startBlocker;
        std::function<QCoro::Task<void>()> toggleDictation;
        std::function<QCoro::Task<void>()> cancelDictation;
        std::function<bool()> copyLastTranscript;
        std::function<NotesState()> notesState;
        std::function<QCoro::Task<void>()> startNotes;
        std::function<QCoro::Task<void>()> stopNotes;
        std::function<AskAvailability()> askAvailability;
        std::function<void(const QString &)> ask;
        std::function<void()> openMeetings;
        std::function<void(const QString &)> searchHistory;
        std::function<void()> showApp;
        std::function<QCoro::Task<void>()> awaitUserApp;
        // "dictation-press", "dictation-release", "dictation-toggle", "scratchpad-press",
        // "scratchpad-release", "scratchpad-toggle", "meeting-notes".
        std::function<KeyActionResult(const QString &action)> keyAction;
    };

    explicit AppIntentActions(Hooks hooks, QObject *parent = nullptr);

    QCoro::Task<AppIntentOutcome> dictate(QString intent = QStringLiteral("dictate"));
    QCoro::Task<AppIntentOutcome> cancel(QString intent = QStringLiteral("cancel"));
    QCoro::Task<AppIntentOutcome> copyLast(QString intent = QStringLiteral("copy_last"));
    QCoro::Task<AppIntentOutcome> takeNotes(QString intent = QStringLiteral("take_notes"));
    QCoro::Task<AppIntentOutcome> stopNotes(QString intent = QStringLiteral("stop_notes"));
    QCoro::Task<AppIntentOutcome> ask(QString question, QString intent = QStringLiteral("ask"));
    QCoro::Task<AppIntentOutcome> search(QString query, QString intent = QStringLiteral("search"));
    // A key of ours pressed or released through the desktop's own bindings. A key nobody listens
    // for is refused, so a binding that reaches nothing never looks as if it worked.
    AppIntentOutcome key(const QString &action);

    // Waits while one of the desktop's launchers is frontmost, at most 0.8 s in 0.05 s steps:
    // the dictation must start in the user's own application. `frontmost` gives every name the
    // frontmost application goes by (its id, window class, program), empty when unknown; a
    // launcher is known by any of them in any letter case, as the text insertion knows it.
    static QCoro::Task<void> waitForUserApplication(Clock &clock, std::function<QStringList()> frontmost,
                                                    QStringList launchers);

private:
    AppIntentOutcome finish(const QString &intent, AppIntentOutcome outcome) const;

    Hooks m_hooks;
};

} // namespace qh::intents
