#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingTranscript.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// Spans of host-clock time (nanoseconds) in which the call application showed a known contact
// speaking ("speaker-evidence.json"). Two readings of the same contact at most 2 s apart make
// or grow a span.
struct MeetingSpeakerEvidence {
    struct Span {
        QUuid contact;
        quint64 start = 0;
        quint64 end = 0;
        bool operator==(const Span &) const = default;
    };
    struct Vote {
        double seconds = 0;
        int lines = 0;
    };

    qint64 version = 1;
    std::vector<Span> spans;

    static Result<MeetingSpeakerEvidence> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    // Spans sorted by start, keeping the order of equal starts.
    std::vector<Span> sortedSpans() const;

    // Which contact each system-track voice of the transcript is, where the evidence clearly
    // says so; empty when the evidence cannot be used.
    QHash<QString, QUuid> contacts(const MeetingTranscript &transcript, quint64 originNanos,
                                   const QSet<QUuid> &people) const;

    bool operator==(const MeetingSpeakerEvidence &) const = default;
};

// The running capture of one recording; `last` is the latest reading of a contact, cleared to
// cut a running span (pause, dictation, another call).
struct MeetingSpeakerCapture {
    MeetingSpeakerEvidence evidence;
    std::optional<std::pair<QUuid, quint64>> last;

    void record(const std::optional<QUuid> &contact, quint64 hostNanos);
};

// Links voices to contacts automatically, never over a decision the user made.
void applyAutomaticContacts(MeetingEdits &edits, const QHash<QString, QUuid> &contacts);

} // namespace qh
