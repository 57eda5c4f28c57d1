#pragma once

#include "core/StoredJsonFwd.h"
#include "speech/WhisperTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qh {

// A recognised word, timed in seconds from the first transcribed sample; the text keeps the
// leading space the recogniser put before it.
struct MeetingWord {
    QString text;
    double start = 0;
    double end = 0;
    std::optional<float> probability;
    bool operator==(const MeetingWord &) const = default;

    json::Json toJson() const;
    static std::optional<MeetingWord> fromJson(const json::Json &value);
};

// What a speech engine made of one segment.
struct MeetingSegmentASR {
    QString text;
    std::vector<MeetingWord> words;
    std::optional<QString> language;
    std::optional<float> languageProbability;
    QString languageSource;
    std::optional<float> averageLogProbability;
    std::optional<float> noSpeechProbability;
    std::optional<float> meanTokenProbability;
    bool operator==(const MeetingSegmentASR &) const = default;

    // Every token's bytes of every segment, decoded once as UTF-8.
    static QString textFrom(const std::vector<WhisperTextSegment> &segments);
    static std::vector<MeetingWord> wordsFrom(const std::vector<WhisperTextSegment> &segments);
};

// Keeps what recognisers invent for noise and silence (credits, "thank you for watching", a lone
// "you", loops of one phrase) out of the meeting: trims a result to the segment's speech,
// collapses repetition loops and gives a verdict. Pure; any thread.
namespace MeetingSegmentFilter {

enum class Reason { Empty, SilencePhrase, Repetition, NoSpeech, QuietLowConfidence };
QString reasonRawValue(Reason reason);
std::optional<Reason> reasonFromRawValue(const QString &raw);

struct Verdict {
    bool keep = false;
    MeetingSegmentASR result; // when kept
    Reason reason = Reason::Empty; // when dropped
};

Verdict verdict(const MeetingSegmentASR &result, std::optional<float> vadMean, std::optional<float> level, double speechStart,
                double speechEnd);

// The text without spaces and tabs at either end (line breaks stay).
QString trimSpacesAndTabs(const QString &text);

// The steps, for tests.
const QStringList &silencePhrases();
QString normalize(const QString &text);
MeetingSegmentASR keepSpeechWindow(const MeetingSegmentASR &result, double start, double end);
MeetingSegmentASR collapseRepetitions(const MeetingSegmentASR &result);
double compressionRatio(const QString &text);
bool isSilencePhrase(const QString &text);

} // namespace MeetingSegmentFilter

} // namespace qh
