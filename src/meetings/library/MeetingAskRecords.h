#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The records a question about meetings is built from: the library index fills them, the
// question request and session consume them.
namespace qh {

struct MeetingAskRequestBody {
    struct Line {
        QString id;      // the utterance id
        QString speaker; // a speaker id within the meeting
        bool isUser = false;
        double start = 0;
        QString text;
        bool operator==(const Line &) const = default;
    };
    struct Meeting {
        QUuid id;
        QDateTime startedAt;
        std::optional<QString> title;
        std::vector<Line> lines;
        bool operator==(const Meeting &) const = default;
    };
    struct LineRef {
        QUuid meetingID;
        QString utteranceID;
        bool operator==(const LineRef &) const = default;
    };
    struct SpeakerRef {
        QUuid meetingID;
        QString speaker;
        bool operator==(const SpeakerRef &) const = default;
    };
};

inline size_t qHash(const MeetingAskRequestBody::SpeakerRef &ref, size_t seed = 0)
{
    return qHashMulti(seed, ref.meetingID, ref.speaker);
}

// What a question covers: a time range (none: any time) and how sources are chosen.
struct MeetingAskContext {
    enum class Strategy { Relevance, Overview };
    std::optional<std::pair<QDateTime, QDateTime>> range;
    Strategy strategy = Strategy::Relevance;
    bool operator==(const MeetingAskContext &) const = default;
};

// How much of the candidate sources went into a question.
struct MeetingAskCoverage {
    qint64 candidateMeetings = 0;
    qint64 includedMeetings = 0;
    qint64 candidateLines = 0;
    qint64 includedLines = 0;
    qint64 truncatedLines = 0;
    bool operator==(const MeetingAskCoverage &) const = default;
};

// What a question is asked over.
struct MeetingAskSources {
    std::vector<MeetingAskRequestBody::Meeting> meetings;
    QHash<MeetingAskRequestBody::SpeakerRef, QString> names;
    std::optional<QString> userName;
    std::optional<MeetingAskCoverage> coverage;
};

} // namespace qh
