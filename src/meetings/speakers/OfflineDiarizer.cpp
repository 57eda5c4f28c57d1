#include "meetings/speakers/OfflineDiarizer.h"

#include "core/ThreadBudget.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qh {

using ReadError = PCM16WAVFile::ReadError;

Result<std::unique_ptr<TrackAudioSource>, ReadError> TrackAudioSource::open(const QString &path,
                                                                            std::vector<std::pair<int64_t, int64_t>> silenced)
{
    const QByteArray native = QFile::encodeName(path);
    const int probe = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return ReadError{ReadError::Kind::IoFailure, errno};
    auto header = PCM16WAVFile::readHeader(probe);
    ::close(probe);
    if (!header)
        return header.error();
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ReadError{ReadError::Kind::IoFailure, errno};
    std::unique_ptr<TrackAudioSource> source(new TrackAudioSource());
    source->m_descriptor = fd;
    source->m_sampleCount = header->sampleCount;
    source->m_dataOffset = header->dataOffset;
    std::stable_sort(silenced.begin(), silenced.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    source->m_silenced = std::move(silenced);
    return source;
}

TrackAudioSource::~TrackAudioSource()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Result<void, ReadError> TrackAudioSource::read(float *into, int64_t start, int64_t count) const
{
    if (count <= 0)
        return {};
    const int64_t s = std::max<int64_t>(start, 0);
    const int64_t available = m_sampleCount - s;
    const int64_t n = std::max<int64_t>(std::min(available, count), 0);
    if (available < count)
        std::fill(into + n, into + count, 0.0f);
    if (n < 1)
        return {};
    std::vector<int16_t> raw(size_t(n), 0);
    auto *bytes = reinterpret_cast<char *>(raw.data());
    int64_t done = 0;
    const int64_t wanted = 2 * n;
    while (done < wanted) {
        const ssize_t got = ::pread(m_descriptor, bytes + done, size_t(wanted - done), off_t(m_dataOffset + 2 * s + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadError{ReadError::Kind::IoFailure, errno};
        }
        if (got == 0)
            break; // the samples not read stay 0
        done += got;
    }
    for (int64_t i = 0; i < n; ++i) {
        // WAV samples are little-endian, as is every machine this builds for.
        into[i] = std::clamp(float(raw[size_t(i)]) / 32767.0f, -1.0f, 1.0f);
    }
    for (const auto &[lo, hi] : m_silenced) {
        if (lo >= s + n || hi <= s || lo == hi)
            continue;
        std::fill(into + (std::max(lo, s) - s), into + (std::min(hi, s + n) - s), 0.0f);
    }
    return {};
}

Status TrackAudioSource::readSamples(float *into, int64_t startingAt, int64_t count) const
{
    auto done = read(into, startingAt, count);
    if (!done)
        return Error{QStringLiteral("audio_read"), QStringLiteral("The recording could not be read."), done.error().description()};
    return {};
}

ConcatenatedTrackSource::ConcatenatedTrackSource(std::vector<std::unique_ptr<TrackAudioSource>> parts)
{
    for (auto &part : parts) {
        if (part->sampleCount() < 1)
            continue;
        m_offsets.push_back(m_sampleCount);
        m_sampleCount += part->sampleCount();
        m_parts.push_back(std::move(part));
    }
}

Status ConcatenatedTrackSource::readSamples(float *into, int64_t start, int64_t count) const
{
    if (count <= 0)
        return {};
    int64_t written = 0;
    int64_t position = std::max<int64_t>(start, 0);
    while (written < count) {
        if (position >= m_sampleCount) {
            std::fill(into + written, into + count, 0.0f);
            return {};
        }
        auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), position);
        if (it == m_offsets.begin()) {
            std::fill(into + written, into + count, 0.0f);
            return {};
        }
        const size_t index = size_t(it - m_offsets.begin()) - 1;
        const TrackAudioSource &part = *m_parts[index];
        const int64_t local = position - m_offsets[index];
        const int64_t take = std::min(part.sampleCount() - local, count - written);
        if (Status read = part.readSamples(into + written, local, take); !read)
            return read;
        written += take;
        position += take;
    }
    return {};
}

QString OfflineDiarizer::Failure::description() const
{
    switch (kind) {
    case Kind::File:
        return fileError.description();
    case Kind::NotPrepared:
        return QStringLiteral("not prepared");
    case Kind::ModelMissing:
        return QStringLiteral("the voices pack is missing");
    case Kind::ReadFailed:
        return QStringLiteral("the track could not be read");
    }
    return {};
}

OfflineDiarizer::OfflineDiarizer(QString modelsDirectory, Diarizer::Options options, Diarizer::MakeVAD makeVAD)
    : m_modelsDirectory(std::move(modelsDirectory))
    , m_options(options)
    , m_makeVAD(std::move(makeVAD))
{
    m_workers[0] = std::make_unique<SerialExecutor>(QStringLiteral(".meeting.diarizer"));
    for (int i = 1; i < kWorkers; ++i)
        m_workers[size_t(i)] = std::make_unique<SerialExecutor>(QStringLiteral(".meeting.diarizer.%1").arg(i + 1));
}

OfflineDiarizer::~OfflineDiarizer()
{
    for (auto &worker : m_workers)
        worker->shutdown();
}

int OfflineDiarizer::preparedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_prepareCount;
}

// Not coroutines themselves: the request, with its own copy of the input, lives in the
// worker's task alone. Posted to the worker with the fewest requests, the first on a tie: the
// two tracks of a meeting go to the two workers, and a lone request to the first.
QCoro::Task<Result<TrackDiarization, OfflineDiarizer::Failure>> OfflineDiarizer::diarize(TrackDiarizationInput input, Progress progress)
{
    size_t chosen = 0;
    for (size_t i = 1; i < m_workers.size(); ++i)
        if (m_queued[i].load() < m_queued[chosen].load())
            chosen = i;
    m_queued[chosen].fetch_add(1);
    return m_workers[chosen]->run([this, chosen, input = std::move(input), progress = std::move(progress)] {
        auto result = diarizeNow(input, progress);
        m_queued[chosen].fetch_sub(1);
        return result;
    });
}

QCoro::Task<void> OfflineDiarizer::releaseModels()
{
    return m_workers[0]->run([this] { releaseModelsNow(); });
}

void OfflineDiarizer::releaseModelsNow()
{
    // A request still running holds the diarizer it was given; it goes with that request.
    std::shared_ptr<Diarizer> released;
    {
        const std::lock_guard lock(m_mutex);
        released = std::move(m_diarizer);
    }
    if (released && released.use_count() == 1)
        released->release();
}

Result<std::shared_ptr<Diarizer>, OfflineDiarizer::Failure> OfflineDiarizer::preparedDiarizer(const Diarizer::Options &effective)
{
    const bool kept = effective == m_options;
    const std::lock_guard lock(m_mutex);
    if (kept && m_diarizer)
        return m_diarizer;
    auto made = std::make_shared<Diarizer>(m_modelsDirectory, effective, m_makeVAD);
    if (auto prepared = made->prepare(); !prepared)
        return Failure{prepared.error() == Diarizer::Error::ModelMissing ? Failure::Kind::ModelMissing : Failure::Kind::NotPrepared, {}};
    ++m_prepareCount;
    if (kept)
        m_diarizer = made;
    return made;
}

Result<TrackDiarization, OfflineDiarizer::Failure> OfflineDiarizer::diarizeNow(const TrackDiarizationInput &input, const Progress &progress)
{
    Diarizer::Options effective = m_options;
    if (input.maxSpeakers)
        effective.maxSpeakers = input.maxSpeakers;
    auto prepared = preparedDiarizer(effective);
    if (!prepared)
        return prepared.error();
    // Read only from here on (its options, its voice-activity maker): requests share it.
    const std::shared_ptr<Diarizer> diarizer = *prepared;
    // A recogniser may run meanwhile (a dictation, the next meeting's live pass).
    const ThreadBudget::Beside beside(ThreadBudget::shared());
    std::vector<std::unique_ptr<TrackAudioSource>> sources;
    for (const auto &part : input.parts) {
        auto source = TrackAudioSource::open(part.wavPath, part.silencedRanges);
        if (!source)
            return Failure{Failure::Kind::File, source.error()};
        sources.push_back(std::move(*source));
    }
    const ConcatenatedTrackSource track(std::move(sources));
    auto output = diarizer->diarize(track, progress);
    if (!output) {
        return Failure{output.error() == Diarizer::Error::NotPrepared ? Failure::Kind::NotPrepared : Failure::Kind::ReadFailed, {}};
    }
    TrackDiarization result;
    for (const auto &turn : output->turns)
        result.turns.push_back(TrackDiarization::Turn{turn.speaker, turn.start, turn.end});
    result.centroids = output->centroids;
    return result;
}

} // namespace qh
