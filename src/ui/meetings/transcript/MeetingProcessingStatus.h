#pragma once

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/records/MeetingRecord.h"
#include "ui/meetings/kit/AIFeatureAvailability.h"
#include "ui/meetings/kit/MeetingStatusTexts.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qh {

// What a meeting without notes (or without a transcript yet) tells the user in their place:
// the title, the sentence under it, the progress steps, the buttons and the recap of the
// series' previous meeting. Pure: every value is derived from the inputs on each call, so the
// card walks through a meeting's life without transition logic. Main thread or any.
struct MeetingProcessingStatus {
    using Activity = MeetingNotesService::Activity;

    struct Step {
        enum class State { done, running, waiting };
        QString title;
        State state = State::waiting;
        bool operator==(const Step &) const = default;
    };
    struct NoNotes {
        enum class Action { writeNotes, none };
        QString title;
        QString message;
        Action action = Action::none;
        bool operator==(const NoNotes &) const = default;
    };
    struct RecapItem {
        enum class Kind { task, question };
        Kind kind = Kind::task;
        QString text;
        bool operator==(const RecapItem &) const = default;
    };

    std::optional<MeetingRecord> record;
    std::optional<Activity> activity;
    AIFeatureAvailability notes = AIFeatureAvailability::on;
    bool canWriteNotes = false;
    std::optional<MeetingsLibrary::LastTime> lastTime;
    // Why the AI service can't be reached here (the availability answer's reason); empty while
    // it can. A meeting left without notes for that says so, not that too little was said.
    QString aiUnavailable;
    // While `aiUnavailable` says why, whether Settings › AI Enhancement is where that changes (a
    // key refused, a certificate to trust): trying again would only wait for it.
    bool aiMendedInSettings = false;
    // The meeting's processing only waits for free disk space (the processor's own answer, which
    // its row and the full disk's card follow too): nothing runs, so no step does either.
    bool waitingForSpace = false;

    // The same verdict as the meetings home's preview (meetingNoNotesText).
    static NoNotes noNotes(AIFeatureAvailability notes, bool canWriteNotes, const QString &aiUnavailable = {});

    bool isLive() const;
    bool transcriptFailed() const;
    // What the wait for space says; none unless processing waits for it before the meeting is ready.
    std::optional<MeetingSpaceWaitText> spaceWait() const;
    // The service's activity, else what the record still holds (a failure never retried).
    std::optional<Activity> effectiveActivity() const;
    bool notesFailed() const;
    bool retryScheduled() const;
    std::optional<NoNotes> noNotesState() const;
    bool notesOn() const { return notes == AIFeatureAvailability::on; }

    QString title() const;
    QString subtitle() const;
    // Why the notes failed, shown under the subtitle; empty unless they failed for a known reason.
    QString failureReason() const;
    // What the notes wait for while the AI can't be used yet (the availability answer's reason),
    // shown in the same place; empty otherwise.
    QString waitReason() const;
    std::vector<Step> steps(bool includesNotes) const;
    std::vector<Step> steps() const { return steps(notesOn()); }
    bool showsSteps() const;
    // "Step 2 of 3"; none when no step runs.
    std::optional<QString> stepCaption() const;
    // 1-based position of the running step and the count; none when none runs.
    std::optional<std::pair<int, int>> stepPosition() const;
    bool showsRetry() const;
    // The way to Settings › AI Enhancement, for notes that failed for what is set there.
    bool showsOpenSettings() const;
    bool showsWriteNotes() const;
    bool showsLastTime() const;
    // The first five open tasks, then the first three open questions.
    std::vector<RecapItem> recapItems() const;
    // "Jan 5 · 3 open tasks" (or questions when no task is open), in the given locale: the meetings
    // kit's meetingLastTimeCaption, the notepad's text too.
    static QString lastTimeCaption(const MeetingsLibrary::LastTime &lastTime, const QLocale &locale, const QTimeZone &zone);

    static QString stepValueText(Step::State state);
};

// The slim banner over notes that are being written again.
struct MeetingNotesRewriteStatusRules {
    enum class Indicator { spinner, warning, offline, waiting };
    static Indicator indicator(const MeetingNotesService::Activity &activity);
    static QString message(const MeetingNotesService::Activity &activity);
    // Why they could not be written, or what they wait for (`aiUnavailable`, the availability
    // answer's reason), shown under the message; empty otherwise.
    static QString reason(const MeetingNotesService::Activity &activity, const QString &aiUnavailable);
    // `aiBlockedInSettings`: the AI can't be used here until something is set in Settings ›
    // AI Enhancement (MeetingProcessingStatus::aiMendedInSettings with its reason).
    static bool showsRetry(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings = false);
    static bool showsOpenSettings(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings);
};

} // namespace qh
