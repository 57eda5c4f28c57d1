#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingTrack.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qh {

struct MeetingEdits;

enum class MeetingMode { Remote, RemoteWithEcho, InRoom, Hybrid };
QString meetingModeName(MeetingMode mode);
std::optional<MeetingMode> meetingModeFromName(const QString &name);

// The finished, speaker-attributed transcript of one meeting ("transcript.json"). Read strictly:
// a required field missing or of the wrong type makes the whole file unreadable.
struct MeetingTranscript {
    struct Utterance {
        QString id;      // "m"/"s" + start in ms (+ "-n" when taken)
        QString speaker; // id of a speaker
        MeetingTrack track = MeetingTrack::Microphone;
        double start = 0;
        double end = 0;
        QString text;
        std::optional<QString> language;
        std::optional<float> confidence;
        bool overlapsOther = false;
        bool operator==(const Utterance &other) const;
    };
    struct Speaker {
        enum class SelfConfidence { High, Low, None };
        QString id; // "S0" is the user
        bool isSelf = false;
        std::vector<MeetingTrack> tracks;
        double talkSeconds = 0;
        qint64 utteranceCount = 0;
        SelfConfidence selfConfidence = SelfConfidence::None;
        bool operator==(const Speaker &other) const;
    };

    qint64 version = 1;
    MeetingMode mode = MeetingMode::Remote;
    QStringList languages;
    bool speakersSeparated = false;
    std::vector<Speaker> speakers;
    std::vector<Utterance> utterances;
    std::optional<qint64> highestSpeakerOrdinal;

    static Result<MeetingTranscript> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    static QString selfConfidenceName(Speaker::SelfConfidence confidence);

    // Words over all utterances as stored: maximal runs of characters that are not white space.
    qint64 wordCount() const;
    static qint64 wordCount(const QString &text);
    // Notes are written from a transcript of at least this many words as it was heard: a line
    // the user removed still counts, a correction does not change the count.
    static constexpr qint64 notesMinimumWords = 30;
    bool hasWordsForNotes() const { return wordCount() >= notesMinimumWords; }
    // Whether a line with text is left once the user's removed lines are left out (a corrected
    // line by its correction): without one there is nothing to send for notes.
    bool hasLinesLeft(const MeetingEdits &edits) const;

    bool operator==(const MeetingTranscript &other) const;
};

} // namespace qh
