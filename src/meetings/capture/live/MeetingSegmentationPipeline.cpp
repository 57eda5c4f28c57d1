#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "core/StoredJson.h"

#include "core/AppResources.h"
#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"
#include "meetings/capture/live/MeetingVADLog.h"
#include "speech/SileroStreamingVAD.h"

#include <QDir>

#include <algorithm>
#include <deque>
#include <limits>

namespace qh {

namespace {

constexpr int64_t kOpenEnd = std::numeric_limits<int64_t>::max();

} // namespace

QString MeetingSegmentJob::key() const
{
    return segmentName(track, captureSegment) + QLatin1Char('@') + QString::number(speech.start);
}

json::Json MeetingSegmentJob::toJson() const
{
    json::Json o = json::Json::object();
    o["track"] = trackRawValue(track).toStdString();
    o["captureSegment"] = captureSegment;
    o["speech"] = speech.toJson();
    if (vadMean)
        o["vadMean"] = json::fromFloat(*vadMean);
    return o;
}

std::optional<MeetingSegmentJob> MeetingSegmentJob::fromJson(const json::Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto trackText = json::string(value, "track");
    const auto track = trackText ? trackFromRawValue(*trackText) : std::nullopt;
    const auto segment = json::integer(value, "captureSegment");
    const auto it = value.find("speech");
    if (!track || !segment || it == value.end())
        return std::nullopt;
    const auto speech = MeetingSpeechSegment::fromJson(*it);
    if (!speech)
        return std::nullopt;
    MeetingSegmentJob job{*track, *segment, *speech, std::nullopt};
    if (const auto v = value.find("vadMean"); v != value.end() && !v->is_null()) {
        if (!v->is_number())
            return std::nullopt;
        job.vadMean = float(v->get<double>());
    }
    return job;
}

struct MeetingSegmentationPipeline::TrackState {
    MeetingTrack track = MeetingTrack::Microphone;
    int64_t captureSegment = 0;
    SpeechSegmenterCore segmenter;
    std::unique_ptr<StreamingVAD> vad;
    std::unique_ptr<MeetingVADLog> log;
    std::deque<VADFrame> held;
    int64_t receivedSamples = 0;
    std::optional<int64_t> openMaskStart;
    std::optional<std::pair<int64_t, uint64_t>> hostAnchor;
    std::deque<VADFrame> recent;

    explicit TrackState(const SpeechSegmenterConfiguration &c) : segmenter(c) {}
};

MeetingSegmentationPipeline::MeetingSegmentationPipeline(QString folder, MakeVAD makeVAD, SpeechSegmenterConfiguration configuration,
                                                         double holdbackSeconds)
    : m_folder(std::move(folder))
    , m_makeVAD(std::move(makeVAD))
    , m_configuration(configuration)
    , m_holdbackSamples(int64_t(double(configuration.sampleRate) * holdbackSeconds))
    , m_segments(std::make_shared<AsyncStream<MeetingSegmentJob>>())
{
}

MeetingSegmentationPipeline::~MeetingSegmentationPipeline()
{
    m_queue.shutdown();
}

std::unique_ptr<StreamingVAD> MeetingSegmentationPipeline::makeMeetingVAD()
{
    const auto path = bundledResourcePath(QStringLiteral("models/") + QLatin1String(kSileroModelFileName));
    if (!path)
        return nullptr;
    return SileroStreamingVAD::create(*path, 1, 16);
}

void MeetingSegmentationPipeline::receive(const MeetingCaptureEvent &event)
{
    m_queue.post([this, event] { handle(event); });
}

void MeetingSegmentationPipeline::append(MeetingTrack track, int64_t segment, int64_t startFrame, uint64_t hostNanos,
                                         const float *samples, size_t count)
{
    std::vector<float> copy(samples, samples + count);
    m_queue.post([this, track, segment, startFrame, hostNanos, copy = std::move(copy)]() mutable {
        handleSamples(track, segment, startFrame, hostNanos, std::move(copy));
    });
}

std::optional<uint64_t> MeetingSegmentationPipeline::lastSpeechNanos(MeetingTrack track) const
{
    std::lock_guard lock(m_speechMutex);
    const auto it = m_speech.find(track);
    if (it == m_speech.end())
        return std::nullopt;
    return it->second;
}

void MeetingSegmentationPipeline::waitForIdle()
{
    m_queue.waitForIdle();
}

QCoro::Task<void> MeetingSegmentationPipeline::finish()
{
    co_await m_queue.run([this] { finishOnQueue(); });
}

void MeetingSegmentationPipeline::finishBlocking()
{
    m_queue.submit([this] { finishOnQueue(); }).waitForFinished();
}

void MeetingSegmentationPipeline::finishOnQueue()
{
    std::vector<MeetingTrack> active;
    for (const auto &entry : m_tracks)
        active.push_back(entry.first);
    for (const MeetingTrack track : active)
        endTrack(track);
    m_segments->finish();
}

void MeetingSegmentationPipeline::handle(const MeetingCaptureEvent &event)
{
    if (event.kind == MeetingCaptureEvent::Kind::SegmentStarted) {
        endTrack(event.track);
        startTrack(event.track, event.segment);
        return;
    }
    const auto it = m_tracks.find(event.track);
    if (it == m_tracks.end() || it->second->captureSegment != event.segment)
        return;
    TrackState &state = *it->second;
    switch (event.kind) {
    case MeetingCaptureEvent::Kind::SegmentStarted:
        break;
    case MeetingCaptureEvent::Kind::SegmentEnded:
        endTrack(event.track);
        break;
    case MeetingCaptureEvent::Kind::GapFilled:
        break; // the silence arrives as ordinary samples
    case MeetingCaptureEvent::Kind::MaskBegan:
        state.openMaskStart = state.openMaskStart ? std::min(*state.openMaskStart, event.frame) : event.frame;
        break;
    case MeetingCaptureEvent::Kind::MaskEnded:
        if (event.rangeStart < event.rangeEnd) {
            state.segmenter.masks.emplace_back(event.rangeStart, event.rangeEnd);
            std::stable_sort(state.segmenter.masks.begin(), state.segmenter.masks.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
        }
        state.openMaskStart.reset();
        drain(state, false);
        break;
    }
}

void MeetingSegmentationPipeline::startTrack(MeetingTrack track, int64_t segment)
{
    auto state = std::make_unique<TrackState>(m_configuration);
    state->track = track;
    state->captureSegment = segment;
    state->vad = m_makeVAD ? m_makeVAD() : nullptr;
    if (!state->vad) {
        qCCritical(lcMeetingSegmentation).noquote() << LogEvent("Silero VAD unavailable; segmenting by level");
        state->vad = std::make_unique<EnergyStreamingVAD>();
    }
    auto log = MeetingVADLog::create(QDir(m_folder).filePath(MeetingVADLog::fileName(track, segment)));
    if (log)
        state->log = std::move(*log);
    else
        qCCritical(lcMeetingSegmentation).noquote() << LogEvent("VAD log not written").add("error", log.error().detail);
    m_tracks[track] = std::move(state);
}

void MeetingSegmentationPipeline::handleSamples(MeetingTrack track, int64_t segment, int64_t startFrame, uint64_t hostNanos,
                                                std::vector<float> samples)
{
    const auto it = m_tracks.find(track);
    if (it == m_tracks.end() || it->second->captureSegment != segment || !it->second->vad)
        return;
    TrackState &state = *it->second;
    if (hostNanos != 0)
        state.hostAnchor = std::pair{startFrame, hostNanos};
    state.receivedSamples = std::max(state.receivedSamples, startFrame + int64_t(samples.size()));
    std::vector<VADFrame> frames = state.vad->analyze(samples);
    if (frames.empty())
        return;
    if (state.log)
        state.log->append(frames);
    if (state.hostAnchor) {
        for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
            if (f->probability >= m_configuration.onsetProbability) {
                const double t = double(f->index * m_configuration.frameSamples - state.hostAnchor->first)
                                     / double(m_configuration.sampleRate) * 1e9
                                 + double(state.hostAnchor->second);
                const uint64_t nanos = t > 0 ? uint64_t(t) : 0;
                std::lock_guard lock(m_speechMutex);
                uint64_t &latest = m_speech[track];
                latest = std::max(latest, nanos);
                break;
            }
        }
    }
    state.held.insert(state.held.end(), frames.begin(), frames.end());
    drain(state, false);
}

void MeetingSegmentationPipeline::drain(TrackState &state, bool final)
{
    const int64_t limit = final ? kOpenEnd : state.receivedSamples - m_holdbackSamples;
    while (!state.held.empty()) {
        const VADFrame frame = state.held.front();
        const int64_t frameEnd = (frame.index + 1) * m_configuration.frameSamples;
        if (frameEnd > limit || (state.openMaskStart && *state.openMaskStart < frameEnd))
            break;
        state.held.pop_front();
        for (const MeetingSpeechSegment &segment : state.segmenter.process(frame.index, frame.probability, frame.levelDBFS))
            publish(state, segment);
        if (state.recent.size() >= 2400) {
            while (state.recent.size() > 1899)
                state.recent.pop_front();
        }
        state.recent.push_back(frame);
    }
}

void MeetingSegmentationPipeline::publish(TrackState &state, const MeetingSpeechSegment &segment)
{
    int count = 0;
    float fsum = 0;
    for (const VADFrame &f : state.recent) {
        if (f.index * m_configuration.frameSamples >= segment.speechStart
            && (f.index + 1) * m_configuration.frameSamples <= segment.speechEnd) {
            fsum += f.probability;
            ++count;
        }
    }
    std::optional<float> vadMean;
    if (count > 0)
        vadMean = fsum / float(count);
    m_segments->yield(MeetingSegmentJob{state.track, state.captureSegment, segment, vadMean});
}

void MeetingSegmentationPipeline::endTrack(MeetingTrack track)
{
    const auto it = m_tracks.find(track);
    if (it == m_tracks.end())
        return;
    std::unique_ptr<TrackState> state = std::move(it->second);
    m_tracks.erase(it);
    std::vector<VADFrame> frames;
    if (state->vad)
        frames = state->vad->finish();
    if (state->log) {
        state->log->append(frames);
        state->log->close();
    }
    state->held.insert(state->held.end(), frames.begin(), frames.end());
    if (state->openMaskStart && *state->openMaskStart != kOpenEnd) {
        state->segmenter.masks.emplace_back(*state->openMaskStart, kOpenEnd);
        std::stable_sort(state->segmenter.masks.begin(), state->segmenter.masks.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    state->openMaskStart.reset();
    drain(*state, true);
    for (const MeetingSpeechSegment &segment : state->segmenter.finish(state->receivedSamples))
        publish(*state, segment);
}

} // namespace qh
