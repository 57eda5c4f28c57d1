#pragma once

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/library/MeetingsLibrary.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace qh {

class MeetingNotepad;

// The recording as the notepad shows it. The level fields are only a floor (-160 dBFS): live
// levels come through the notepad's level reader. Plain value.
struct MeetingNotepadStatus {
    enum class Phase { Recording, Paused, Finished };
    // How far a finished meeting got, as its stored record says.
    enum class Outcome {
        OnItsWay,         // still being processed, or its notes still being written
        TranscriptReady,  // processed without notes: AI notes off, or too little said
        NotesReady,
        NotesFailed,
        TranscriptFailed,
    };
    static constexpr float kSilence = -160.0F;

    Phase phase = Phase::Finished;
    double recordedSeconds = 0;
    std::optional<QString> title; // none: the views say "Meeting"
    float microphoneLevel = kSilence;
    float systemLevel = kSilence;
    bool hearsOthers = true;
    // A microphone records the user's track (none is there while one was unplugged).
    bool hearsYou = true;
    bool notesExpected = false;
    Outcome outcome = Outcome::OnItsWay;
    // The expected notes wait for AI that can't be used here yet.
    bool notesWaitForAI = false;

    bool operator==(const MeetingNotepadStatus &) const = default;

    // What the status reads from the coordinator and the notepad model, gathered so that it can
    // be built without either.
    struct Inputs {
        std::optional<MeetingCoordinator::Snapshot> snapshot;
        MeetingCoordinator::State state = MeetingCoordinator::State::Idle;
        bool othersInaudible = false;
        bool microphoneMissing = false;
        std::optional<QUuid> notepadMeeting;
        std::optional<QString> notepadTitle;
        double notepadFinalSeconds = 0;
        bool notesWithAI = false;
        // The notepad's meeting as the library lists it; none before it is listed.
        std::optional<MeetingPhase> meetingPhase;
        std::optional<MeetingNotesState> meetingNotes;
        // Whether the meeting's processed transcript holds words enough for notes, as the
        // meeting's page and the notes themselves decide; none until the library has read it.
        std::optional<bool> canWriteNotes;
        bool aiUsable = true;
    };
    // Live only while the coordinator records or pauses the notepad's own meeting.
    static MeetingNotepadStatus at(const Inputs &inputs, const QDateTime &date);
    static Inputs inputsOf(const MeetingCoordinator &coordinator, const MeetingNotepad &notepad, bool notesWithAI,
                           const MeetingsLibrary *library = nullptr, bool aiUsable = true);
};

// Every notepad control acts through one of these; the host decides what each does.
struct MeetingNotepadActions {
    std::function<void()> pause = [] {};
    std::function<void()> resume = [] {};
    std::function<void()> stop = [] {};
    std::function<void()> open = [] {};
    std::function<void()> allowSystemAudio = [] {};
    std::function<void()> togglePin = [] {};
    std::function<void()> dock = [] {};
    std::function<void()> splitScreen = [] {};
    std::function<void()> connectCalendar = [] {};
};

// The one-line caption of a last-time recap, built by the meetings kit's meetingLastTimeCaption
// as the processing card's is.
QString meetingLastTimeCaption(const MeetingsLibrary::LastTime &lastTime, const QLocale &locale = QLocale(),
                               const QTimeZone &timeZone = QTimeZone::systemTimeZone());

} // namespace qh
