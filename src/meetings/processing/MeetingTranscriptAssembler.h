#pragma once

#include "core/Result.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/processing/EchoAnalyzer.h"
#include "meetings/records/MeetingTranscript.h"
#include "meetings/speakers/MeetingTranscriptBuilder.h"
#include "meetings/speakers/MeetingVoiceProfile.h"
#include "meetings/speakers/OfflineDiarizer.h"

#include <QFuture>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace qh {

// What the assembly needs of a diarizer: one track at a time, then the model let go.
class MeetingDiarizing {
public:
    virtual ~MeetingDiarizing() = default;
    // The error text is only logged.
    virtual QCoro::Task<Result<TrackDiarization, QString>> diarize(TrackDiarizationInput input) = 0;
    virtual QCoro::Task<void> release() = 0;
};

// The offline diarizer of the meeting speakers behind that port.
class OfflineMeetingDiarizer final : public MeetingDiarizing {
public:
    explicit OfflineMeetingDiarizer(OfflineDiarizer &diarizer) : m_diarizer(diarizer) {}
    QCoro::Task<Result<TrackDiarization, QString>> diarize(TrackDiarizationInput input) override;
    QCoro::Task<void> release() override;

private:
    OfflineDiarizer &m_diarizer;
};

// Turns the recognised words of both tracks into the meeting's transcript: words on the meeting
// clock, echo words dropped, voices separated and attributed, spurious voices folded in, the
// meeting mode and the user's voice chosen. Never fails: each problem degrades the result.
namespace MeetingTranscriptAssembler {

using VoiceKey = MeetingTranscriptBuilder::VoiceKey;
using Centroids = QHash<VoiceKey, std::vector<float>>;

struct Output {
    MeetingTranscript transcript;
    int echoRemovedWords = 0;
    std::optional<float> echoMedianCorrelation;
    MeetingTranscriptBuilder::VoicesMap voices;
    std::optional<std::vector<float>> userEmbeddingToLearn;
};

// The part before voice separation, measured off the main thread.
struct Prepared {
    std::vector<MeetingTimedWord> microphone; // echo words already removed
    std::vector<MeetingTimedWord> system;
    EchoAnalyzer::Analysis analysis;
    int echoRemovedWords = 0;
    double levelsMs = 0, echoMs = 0; // what measuring the tracks' levels and the echo pass took
};

EchoAnalyzer::Options echoOptions();
EchoAnalyzer::WordOptions echoWordOptions();
AttributionOptions attributionOptions();

Prepared prepare(const QString &folder, const MeetingCaptureJournal &journal, const std::vector<MeetingSegmentRecord> &records);

// Whether `track` is diarized: any of its records gives words.
bool diarizes(const std::vector<MeetingSegmentRecord> &records, MeetingTrack track);
// What the diarizer is asked for `track`: its recorded parts in order.
TrackDiarizationInput diarizationInput(const QString &folder, const MeetingCaptureJournal &journal, MeetingTrack track,
                                       std::optional<int> maxSpeakers);

using Diarization = Result<TrackDiarization, QString>;
// Diarizations a caller started before the assembly, by track, each of diarizationInput() with
// the same diarizer and speaker bound: the assembly takes a track's instead of asking again.
using StartedDiarizations = std::map<MeetingTrack, QFuture<Diarization>>;

QCoro::Task<Output> assemble(QString folder, MeetingCaptureJournal journal, std::vector<MeetingSegmentRecord> records,
                             MeetingDiarizing *diarizer, std::optional<int> maxSpeakers,
                             std::optional<MeetingVoiceProfile> voiceProfile, StartedDiarizations started = {});

// The steps after diarization; pure.
Output finish(const Prepared &prepared, std::vector<MeetingSpeakerTurn> turns, const Centroids &centroids, bool separated,
              const std::optional<MeetingVoiceProfile> &voiceProfile);

std::vector<MeetingSpeakerTurn> wholeTrackTurns(const std::vector<MeetingTimedWord> &microphone,
                                                const std::vector<MeetingTimedWord> &system);
std::vector<AttributedUtterance> mergeShortVoices(const std::vector<AttributedUtterance> &utterances, const Centroids &centroids);
MeetingMode meetingMode(bool hasEcho, const QMap<QString, double> &microphoneTalk, std::optional<double> systemShare,
                        double activeShare);
std::optional<std::vector<float>> embeddingToLearn(const QMap<QString, double> &talk,
                                                   const QHash<QString, std::vector<float>> &centroids);
float cosineSimilarity(const std::vector<float> &a, const std::vector<float> &b);

} // namespace MeetingTranscriptAssembler

} // namespace qh
