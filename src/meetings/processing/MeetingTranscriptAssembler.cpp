/*
 * Joins recognised words, echo analysis and speaker diarization into one transcript. assemble()
 * drives it: prepare() runs on the background pool while the diarizations are under way, then
 * their turns are moved to the meeting clock and finish() attributes words, folds voices together
 * and picks the mode and the user's voice. When there is no diarizer, or it fails on a track that
 * has words, both tracks fall back to one turn each and no centroids are used. The remaining
 * functions are the separate decisions finish() and assemble() are built from.
 */
#include "meetings/processing/MeetingTranscriptAssembler.h"

#include "core/BackgroundPool.h"
#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/processing/ProcessingLogging.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace qh {

// The diarizer is held by reference, so it must outlive this object and any task still running. An
// error is passed on as its description only.
QCoro::Task<Result<TrackDiarization, QString>> OfflineMeetingDiarizer::diarize(TrackDiarizationInput input)
{
    auto task = m_diarizer.diarize(std::move(input));
    auto result = co_await std::move(task);
    if (!result)
        co_return result.error().description();
    co_return std::move(*result);
}

QCoro::Task<void> OfflineMeetingDiarizer::release()
{
    auto task = m_diarizer.releaseModels();
    co_await std::move(task);
}

namespace MeetingTranscriptAssembler {

namespace {

// An utterance without words counts as 0, and its start and end are not asked for.
double seconds(const AttributedUtterance &u) { return u.words.empty() ? 0 : u.end() - u.start(); }

} // namespace

EchoAnalyzer::Options echoOptions() { return {}; }
EchoAnalyzer::WordOptions echoWordOptions() { return {}; }

AttributionOptions attributionOptions()
{
    AttributionOptions o;
    o.nearestTurnMaxDistance = 1.0;
    o.islandMaxWords = 2;
    o.islandMaxDuration = 0.5;
    o.sentenceLookaround = 2;
    o.utteranceMaxGap = 1.5;
    o.utteranceMaxDuration = 60.0;
    return o;
}

// Vectors that are empty, differ in length or have no magnitude give 0, which avoids dividing by
// zero and stays below the bound for merging voices. For (1, 0) and (1, 1) the result is 1 /
// 1.414, about 0.71.
float cosineSimilarity(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.empty() || b.empty() || a.size() != b.size())
        return 0;
    float dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    if (na == 0 || nb == 0)
        return 0;
    return dot / (std::sqrt(na) * std::sqrt(nb));
}

Prepared prepare(const QString &folder, const MeetingCaptureJournal &journal, const std::vector<MeetingSegmentRecord> &records)
{
    const MeetingTrackTimeline timeline(journal, folder);
    Prepared p;
    // Splitting one list sorted by start leaves each track's words sorted as well.
    for (auto &w : timeline.timedWords(records))
        (w.track == MeetingTrack::Microphone ? p.microphone : p.system).push_back(std::move(w));
    const auto options = echoOptions();
    QElapsedTimer clock;
    clock.start();
    // Both lists have one slot per 0.01 s over the duration of the whole timeline, so they are
    // equally long and the same index is the same moment on both tracks. finish() passes the same
    // step to absorbEchoVoices().
    auto microphoneLevels = timeline.levels(MeetingTrack::Microphone, folder, 0.01);
    auto systemLevels = timeline.levels(MeetingTrack::System, folder, 0.01);
    p.levelsMs = double(clock.nsecsElapsed()) / 1e6;
    p.analysis = EchoAnalyzer::analyze(std::move(microphoneLevels), std::move(systemLevels), options);
    // One clock runs through both steps, so the levels' share is taken off; removing the echo
    // words comes after this reading.
    p.echoMs = double(clock.nsecsElapsed()) / 1e6 - p.levelsMs;
    // The block size must be the one the analysis was made with. Only microphone words are
    // removed; the system's stay as they were.
    auto removal = EchoAnalyzer::removeEchoWords(p.microphone, p.system, p.analysis, echoWordOptions(), options.blockFrames);
    p.microphone = std::move(removal.kept);
    p.echoRemovedWords = removal.removed;
    return p;
}

bool diarizes(const std::vector<MeetingSegmentRecord> &records, MeetingTrack track)
{
    // The records the timed words come from: a track with any word is asked for.
    return std::any_of(records.begin(), records.end(), [track](const MeetingSegmentRecord &r) {
        return r.job.track == track && MeetingTrackTimeline::givesWords(r);
    });
}

TrackDiarizationInput diarizationInput(const QString &folder, const MeetingCaptureJournal &journal, MeetingTrack track,
                                       std::optional<int> maxSpeakers)
{
    const MeetingTrackTimeline timeline(journal, folder);
    TrackDiarizationInput input;
    input.maxSpeakers = maxSpeakers;
    // The parts have to be the ones meetingSeconds() lays end to end, in the same order and
    // without the empty segments, because the turns that come back are positions in that joined
    // audio.
    for (const auto *segment : timeline.segments(track))
        input.parts.push_back({MeetingTrackTimeline::wavPath(folder, track, segment->index), {}});
    return input;
}

std::vector<MeetingSpeakerTurn> wholeTrackTurns(const std::vector<MeetingTimedWord> &microphone,
                                                const std::vector<MeetingTimedWord> &system)
{
    // Needs both lists sorted by start. A track without words gets no turn.
    std::vector<MeetingSpeakerTurn> turns;
    if (!microphone.empty())
        turns.push_back({MeetingTrack::Microphone, QStringLiteral("user"), microphone.front().start, microphone.back().end});
    if (!system.empty())
        turns.push_back({MeetingTrack::System, QStringLiteral("others"), system.front().start, system.back().end});
    return turns;
}

std::vector<AttributedUtterance> mergeShortVoices(const std::vector<AttributedUtterance> &utterances, const Centroids &centroids)
{
    if (centroids.isEmpty())
        return utterances;
    QHash<VoiceKey, std::pair<double, int>> stats;
    // Voices in order of first appearance. A QHash has no fixed order, and on equal similarity the
    // first candidate wins, so going through the hash could change the result between runs.
    std::vector<VoiceKey> order;
    for (const auto &u : utterances) {
        const VoiceKey key{u.track, u.label};
        if (!stats.contains(key))
            order.push_back(key);
        auto &s = stats[key];
        s.first += seconds(u);
        s.second += 1;
    }
    QHash<VoiceKey, QString> relabel;
    for (const VoiceKey &voice : order) {
        const auto s = stats.value(voice);
        // A voice is short with under 3 s in at most two utterances: 2.5 s in two is folded in,
        // 2.5 s in three is kept as a speaker. Without a centroid there is nothing to compare.
        if (!(s.first < 3.0 && s.second <= 2) || !centroids.contains(voice))
            continue;
        std::optional<std::pair<QString, float>> best;
        for (const VoiceKey &candidate : order) {
            if (candidate.track != voice.track || candidate.label == voice.label)
                continue;
            // A target needs at least 3 s, so it is never short itself and no relabelling leads on
            // to another one.
            if (stats.value(candidate).first < 3.0 || !centroids.contains(candidate))
                continue;
            const float similarity = cosineSimilarity(centroids.value(voice), centroids.value(candidate));
            if (!best || similarity > best->second)
                best = std::pair{candidate.label, similarity};
        }
        // Below 0.5 even the closest voice is too unlike, and the short one keeps its label.
        if (best && best->second >= 0.5f)
            relabel.insert(voice, best->first);
    }
    if (relabel.isEmpty())
        return utterances;
    std::vector<AttributedUtterance> out = utterances;
    // Only labels change; neighbouring utterances that now share one are not joined here.
    for (auto &u : out) {
        const auto it = relabel.constFind(VoiceKey{u.track, u.label});
        if (it != relabel.cend())
            u.label = *it;
    }
    return out;
}

MeetingMode meetingMode(bool hasEcho, const QMap<QString, double> &microphoneTalk, std::optional<double> systemShare,
                        double activeShare)
{
    // The share of talk decides where there was talk; without any, the share from the echo
    // analysis stands in. Below 0.05 the meeting is InRoom, whatever the echo or the number of
    // microphone voices.
    const double remoteShare = systemShare.value_or(activeShare);
    if (remoteShare < 0.05)
        return MeetingMode::InRoom;
    double total = 0;
    for (double s : microphoneTalk)
        total += s;
    int established = 0;
    if (total > 0)
        for (double s : microphoneTalk)
            if (s >= 30.0 && s >= 0.1 * total)
                ++established;
    if (established >= 2)
        return MeetingMode::Hybrid;
    return hasEcho ? MeetingMode::RemoteWithEcho : MeetingMode::Remote;
}

std::optional<std::vector<float>> embeddingToLearn(const QMap<QString, double> &talk,
                                                   const QHash<QString, std::vector<float>> &centroids)
{
    const auto dominant = dominantLabel(talk);
    if (!dominant)
        return std::nullopt;
    double sum = 0;
    for (double s : talk)
        sum += s;
    // A voice is learned only if it clearly owns the microphone: 70 s out of 75 s (93%) qualifies,
    // 70 s out of 80 s (87.5%) does not.
    if (dominant->second >= 60.0 && sum > 0 && dominant->second >= 0.9 * sum && centroids.contains(dominant->first))
        return centroids.value(dominant->first);
    return std::nullopt;
}

Output finish(const Prepared &prepared, std::vector<MeetingSpeakerTurn> turns, const Centroids &centroids, bool separated,
              const std::optional<MeetingVoiceProfile> &voiceProfile)
{
    std::vector<MeetingTimedWord> words = prepared.microphone;
    words.insert(words.end(), prepared.system.begin(), prepared.system.end());
    auto utterances = MeetingSpeakerAttribution::attribute(words, turns, attributionOptions());
    // Echo voices are absorbed before short ones are merged, and talk is summed after both, so the
    // mode is chosen from the final labels.
    utterances = EchoAnalyzer::absorbEchoVoices(utterances, prepared.analysis.hasEcho, prepared.analysis.kinds, 0.01);
    utterances = mergeShortVoices(utterances, centroids);

    QMap<QString, double> microphoneTalk;
    double systemTalk = 0, totalTalk = 0;
    for (const auto &u : utterances) {
        const double s = seconds(u);
        totalTalk += s;
        if (u.track == MeetingTrack::Microphone)
            microphoneTalk[u.label] += s;
        else
            systemTalk += s;
    }
    // Left empty without talk: this avoids a division by zero and makes meetingMode() use the
    // active share.
    const std::optional<double> systemShare = totalTalk > 0 ? std::optional<double>(systemTalk / totalTalk) : std::nullopt;
    const MeetingMode mode = meetingMode(prepared.analysis.hasEcho, microphoneTalk, systemShare, prepared.analysis.activeShare);

    QHash<QString, std::vector<float>> microphoneCentroids;
    // Labels folded away above no longer have talk, so their centroids are left out of both
    // matching and learning.
    for (auto it = centroids.cbegin(); it != centroids.cend(); ++it)
        if (it.key().track == MeetingTrack::Microphone && microphoneTalk.contains(it.key().label))
            microphoneCentroids.insert(it.key().label, it.value());
    std::optional<QString> match;
    if (voiceProfile)
        match = voiceProfile->matchingVoice(microphoneCentroids);
    // Without separated voices the user is chosen as in a Remote meeting, while build() still gets
    // the mode that was worked out.
    const auto self = MeetingTranscriptBuilder::selfVoice(utterances, separated ? mode : MeetingMode::Remote, match);
    auto [transcript, voices] = MeetingTranscriptBuilder::build(utterances, mode, separated, self);

    Output out;
    out.transcript = std::move(transcript);
    out.voices = std::move(voices);
    out.echoRemovedWords = prepared.echoRemovedWords;
    out.echoMedianCorrelation = prepared.analysis.medianCorrelation;
    // Learning is limited to Remote meetings with separated voices; with echo or several people at
    // the microphone nothing is offered.
    if (mode == MeetingMode::Remote && separated)
        out.userEmbeddingToLearn = embeddingToLearn(microphoneTalk, microphoneCentroids);
    return out;
}

// The arguments are taken by value because the coroutine goes on after its caller's expression has
// ended. The diarizer is a bare pointer and must live until the task is done; null means no voice
// separation.
QCoro::Task<Output> assemble(QString folder, MeetingCaptureJournal journal, std::vector<MeetingSegmentRecord> records,
                             MeetingDiarizing *diarizer, std::optional<int> maxSpeakers,
                             std::optional<MeetingVoiceProfile> voiceProfile, StartedDiarizations started)
{
    // Each step's time, logged once at the end: what a meeting's stop waits for.
    QElapsedTimer clock;
    clock.start();
    auto prepareMs = std::make_shared<double>(0);
    // The job has its own copies, so it does not lean on this coroutine's variables. Its time
    // comes back through the shared pointer, read only after the future has been awaited.
    QFuture<Prepared> preparing = QtConcurrent::run(&backgroundPool(), [folder, journal, records, prepareMs] {
        QElapsedTimer own;
        own.start();
        Prepared p = prepare(folder, journal, records);
        *prepareMs = double(own.nsecsElapsed()) / 1e6;
        return p;
    });

    // Both tracks are diarized at once, beside the words' placing and the echo pass: none needs
    // another's result. A track is diarized only when it has words, and the microphone's are
    // known only after the echo pass: every track with a recognised text starts now, and the
    // result of one left without words is dropped unread, as if it had never been asked for.
    const MeetingTrackTimeline timeline(journal, folder);
    std::vector<std::pair<MeetingTrack, QCoro::Task<Diarization>>> diarizing;
    if (diarizer) {
        for (MeetingTrack track : kMeetingTracks) {
            if (!diarizes(records, track))
                continue;
            // A track diarized since its last window was transcribed is the same request made
            // earlier: its audio was final once the recording stopped.
            if (const auto it = started.find(track); it != started.end()) {
                // The future is a parameter, not a capture: parameters are kept in the coroutine's
                // frame, while captures would be gone with the temporary lambda at the end of this
                // statement.
                diarizing.emplace_back(track, [](QFuture<Diarization> early) -> QCoro::Task<Diarization> {
                    co_return co_await early;
                }(it->second));
                continue;
            }
            // A QCoro task starts running when it is called, so this begins the work; the loop
            // further down only collects the results.
            diarizing.emplace_back(track, diarizer->diarize(diarizationInput(folder, journal, track, maxSpeakers)));
        }
    }
    const Prepared prepared = co_await preparing;
    const double preparedAtMs = double(clock.nsecsElapsed()) / 1e6;

    std::vector<MeetingSpeakerTurn> turns;
    Centroids centroids;
    bool separated = diarizer != nullptr;
    // Every task is awaited, even for a track that lost all its words to the echo pass, so none is
    // still running when the diarizer is released. The check for words comes before the one for
    // errors, so a failure on such a track does not matter.
    for (auto &[track, task] : diarizing) {
        auto result = co_await std::move(task);
        const auto &words = track == MeetingTrack::Microphone ? prepared.microphone : prepared.system;
        if (words.empty())
            continue;
        if (!result) {
            qCCritical(lcMeetingTranscript).noquote() << "Diarization of" << meetingTrackName(track) << "failed:" << result.error();
            // One failed track gives up separation for both, but the loop goes on to await the
            // rest.
            separated = false;
            continue;
        }
        for (const auto &turn : result->turns) {
            // Turn times ignore the gaps between parts. If two parts of 10 s start at 0 s and 15 s
            // of the meeting, a turn at 12 s lies 2 s into the second part, at about 17 s.
            const auto start = timeline.meetingSeconds(track, turn.start);
            const auto end = timeline.meetingSeconds(track, turn.end);
            if (start && end)
                turns.push_back({track, turn.label, *start, *end});
        }
        // The track is part of the key because both tracks may use the same label.
        for (auto it = result->centroids.cbegin(); it != result->centroids.cend(); ++it)
            centroids.insert(VoiceKey{track, it.key()}, it.value());
    }
    if (diarizer) {
        auto releasing = diarizer->release();
        co_await std::move(releasing);
    }
    const double diarizedAtMs = double(clock.nsecsElapsed()) / 1e6;
    if (!separated) {
        // Turns already collected from a track that succeeded are replaced too. With the centroids
        // cleared, mergeShortVoices() returns its input and no voice is learned.
        turns = wholeTrackTurns(prepared.microphone, prepared.system);
        centroids.clear();
    }
    Output out = finish(prepared, std::move(turns), centroids, separated, voiceProfile);
    const double finishedAtMs = double(clock.nsecsElapsed()) / 1e6;
    // QString::arg fills the lowest number left, not the next place in the text, so the fifth
    // value goes to levels_ms. The two "at" values count from the start of the assembly, the
    // others are durations.
    qCInfo(lcMeetingTranscript).noquote() << QStringLiteral("assembly_steps prepare_ms=%1 levels_ms=%5 echo_ms=%6 prepared_at_ms=%2 diarized_at_ms=%3 finish_ms=%4")
                                                 .arg(*prepareMs, 0, 'f', 1)
                                                 .arg(preparedAtMs, 0, 'f', 1)
                                                 .arg(diarizedAtMs, 0, 'f', 1)
                                                 .arg(finishedAtMs - diarizedAtMs, 0, 'f', 1)
                                                 .arg(prepared.levelsMs, 0, 'f', 1)
                                                 .arg(prepared.echoMs, 0, 'f', 1);
    co_return out;
}

} // namespace MeetingTranscriptAssembler

} // namespace qh
