#include "meetings/speakers/OfflineDiarizer.h"
#include "core/SampleDigest.h"

#include "core/ThreadBudget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Off unless a rule turns it on: how long a followed track's end took at a meeting's stop.
Q_LOGGING_CATEGORY(lcOfflineDiarizer, "quillhaven.meetings.speakers.diarizer", QtWarningMsg)

namespace qh {

using ReadError = PCM16WAVFile::ReadError;

namespace {
// The code a part's failed read carries through the diarizer.
const QString kAudioReadCode = QStringLiteral("audio_read");
} // namespace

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
        return Error{kAudioReadCode, QStringLiteral("The recording could not be read."), done.error().description(),
                     done.error().errnoValue};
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

// One track of a followed recording: its analysis so far and what it was fed.
struct OfflineDiarizer::TrackFollow {
    std::mutex mutex;
    QString folder;
    QString name; // "microphone": its parts are "<name>-NNNN.wav"
    std::unique_ptr<Diarizer::Analysis> analysis; // none once taken, or when it cannot go on
    struct Part {
        QString path;
        int64_t samples = 0; // fed from its start
    };
    std::vector<Part> parts;
    uint64_t digest = kSampleDigestSeed; // of every sample fed, in order
    std::atomic<bool> polling{false};
    std::atomic<bool> over{false}; // taken, or broken: the folder may stop being followed
    // Turns in a row that found nothing new: a recording that ended without being diarized (its
    // processing failed, or went without voices) is let go with what it holds.
    int idleTurns = 0;
    static constexpr int kMaxIdleTurns = 120;

    void stop()
    {
        analysis.reset();
        parts.clear();
        over = true;
    }
};

struct OfflineDiarizer::FolderFollow {
    QString folder;
    int64_t lag = 0;
    std::unique_ptr<QTimer> timer;
    QHash<QString, std::shared_ptr<TrackFollow>> tracks; // by name, under the diarizer's mutex
    bool gone = false;                                   // the folder went
};

namespace {

// A part's name and number; none for any other file.
std::optional<std::pair<QString, int>> partName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^([a-z]+)-(\\d{4,})\\.wav$"));
    const auto match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1), match.captured(2).toInt()};
}

constexpr int64_t kFollowPiece = 16000 * 10;

// Feeds samples [from, to) of the part to the analysis, a piece at a time; false when a read failed.
bool feed(const TrackAudioSource &source, int64_t from, int64_t to, Diarizer::Analysis &analysis, uint64_t *digest)
{
    std::vector<float> piece;
    for (int64_t at = from; at < to;) {
        const int64_t count = std::min(kFollowPiece, to - at);
        piece.resize(size_t(count));
        if (!source.read(piece.data(), at, count))
            return false;
        analysis.append(piece.data(), piece.size());
        if (digest)
            *digest = sampleDigest(*digest, piece.data(), piece.size());
        at += count;
    }
    return true;
}

} // namespace

void OfflineDiarizer::readAhead(TrackFollow &follow, int64_t lag)
{
    const std::lock_guard lock(follow.mutex);
    if (!follow.analysis)
        return;
    QStringList files;
    for (const QString &file : QDir(follow.folder).entryList({follow.name + QStringLiteral("-*.wav")}, QDir::Files, QDir::Name))
        if (const auto part = partName(file); part && part->first == follow.name)
            files << QDir(follow.folder).filePath(file);
    // The parts read so far must still be the first ones there; any other change is no recording's.
    for (size_t i = 0; i < follow.parts.size(); ++i) {
        if (qsizetype(i) >= files.size() || files[qsizetype(i)] != follow.parts[i].path) {
            follow.stop();
            return;
        }
    }
    if (follow.parts.empty()) {
        if (files.isEmpty())
            return;
        follow.parts.push_back({files.first(), 0});
    }
    for (;;) {
        auto &part = follow.parts.back();
        auto source = TrackAudioSource::open(part.path);
        if (!source) {
            follow.stop();
            return;
        }
        const bool newest = qsizetype(follow.parts.size()) >= files.size();
        // A part with one after it is complete; the newest one is read `lag` short of its end.
        const int64_t until = newest ? (*source)->sampleCount() - lag : (*source)->sampleCount();
        if (until > part.samples) {
            if (!feed(**source, part.samples, until, *follow.analysis, &follow.digest)) {
                follow.stop();
                return;
            }
            part.samples = until;
            follow.idleTurns = -1;
        }
        if (newest) {
            if (++follow.idleTurns >= TrackFollow::kMaxIdleTurns)
                follow.stop();
            return;
        }
        follow.parts.push_back({files[qsizetype(follow.parts.size())], 0});
    }
}

void OfflineDiarizer::follow(const QString &given, double interval, double lag)
{
    const QString folder = QDir::cleanPath(given);
    auto made = std::make_shared<FolderFollow>();
    made->folder = folder;
    made->lag = int64_t(std::max(0.0, lag) * 16000);
    made->timer = std::make_unique<QTimer>();
    made->timer->setInterval(int(std::max(0.05, interval) * 1000));
    QObject::connect(made->timer.get(), &QTimer::timeout, [this, folder] { pollFolder(folder); });
    {
        const std::lock_guard lock(m_mutex);
        if (m_follows.contains(folder))
            return;
        m_follows.insert(folder, made);
    }
    made->timer->start();
}

void OfflineDiarizer::stopFollowing(const QString &given)
{
    const QString folder = QDir::cleanPath(given);
    std::shared_ptr<FolderFollow> removed;
    {
        const std::lock_guard lock(m_mutex);
        removed = m_follows.take(folder);
    }
    if (!removed)
        return;
    removed->timer->stop();
    for (const auto &track : std::as_const(removed->tracks)) {
        // A turn under way ends first; the analysis goes with the last holder.
        const std::lock_guard lock(track->mutex);
        track->stop();
    }
}

void OfflineDiarizer::pollFolder(const QString &folder)
{
    std::shared_ptr<FolderFollow> followed;
    {
        const std::lock_guard lock(m_mutex);
        followed = m_follows.value(folder);
    }
    if (!followed)
        return;
    if (!QFileInfo(folder).isDir()) {
        stopFollowing(folder);
        return;
    }
    // A track whose first part appeared gets its analysis.
    QSet<QString> names;
    for (const QString &file : QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        if (const auto part = partName(file))
            names.insert(part->first);
    std::vector<std::shared_ptr<TrackFollow>> tracks;
    bool allOver = true;
    {
        const std::lock_guard lock(m_mutex);
        for (const QString &name : std::as_const(names)) {
            if (followed->tracks.contains(name))
                continue;
            auto track = std::make_shared<TrackFollow>();
            track->folder = folder;
            track->name = name;
            followed->tracks.insert(name, track);
        }
        for (const auto &track : std::as_const(followed->tracks)) {
            tracks.push_back(track);
            allOver = allOver && track->over.load();
        }
    }
    if (!tracks.empty() && allOver) {
        stopFollowing(folder);
        return;
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        const auto track = tracks[i];
        if (track->over || track->polling.exchange(true))
            continue;
        {
            const std::lock_guard trackLock(track->mutex);
            if (!track->analysis && !track->over) {
                auto prepared = preparedDiarizer(m_options);
                auto started = prepared ? (*prepared)->startAnalysis() : Result<std::unique_ptr<Diarizer::Analysis>, Diarizer::Error>(Diarizer::Error::NotPrepared);
                if (!started) {
                    track->polling = false;
                    continue;
                }
                track->analysis = std::move(*started);
            }
        }
        const int64_t lag = followed->lag;
        // Each track on a worker of its own, as the tracks are diarized.
        (void)m_workers[i % m_workers.size()]->run([track, lag] {
            {
                const ThreadBudget::Beside beside(ThreadBudget::shared());
                readAhead(*track, lag);
            }
            track->polling = false;
            return true;
        });
    }
}

QCoro::Task<void> OfflineDiarizer::catchUp(QString given)
{
    const QString folder = QDir::cleanPath(given);
    pollFolder(folder);
    std::vector<std::shared_ptr<TrackFollow>> tracks;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto followed = m_follows.value(folder))
            for (const auto &track : std::as_const(followed->tracks))
                tracks.push_back(track);
    }
    // The turns just posted run in order on the workers: a job after them ends after them.
    for (auto &worker : m_workers) {
        auto waiting = worker->run([] { return true; });
        co_await std::move(waiting);
    }
}

bool OfflineDiarizer::isFollowing(const QString &folder) const
{
    const std::lock_guard lock(m_mutex);
    return m_follows.contains(QDir::cleanPath(folder));
}

QMap<QString, int64_t> OfflineDiarizer::followedSamples(const QString &given) const
{
    const QString folder = QDir::cleanPath(given);
    std::vector<std::shared_ptr<TrackFollow>> tracks;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto followed = m_follows.value(folder))
            for (const auto &track : std::as_const(followed->tracks))
                tracks.push_back(track);
    }
    QMap<QString, int64_t> out;
    for (const auto &track : tracks) {
        const std::lock_guard lock(track->mutex);
        if (track->analysis)
            out.insert(track->name, track->analysis->samplesFed());
    }
    return out;
}

std::optional<Diarizer::Output> OfflineDiarizer::fromFollowed(const TrackDiarizationInput &input, const Diarizer::Options &options)
{
    if (input.parts.empty() || options.stepRatio != m_options.stepRatio || options.minSpeakers != m_options.minSpeakers
        || options.threshold != m_options.threshold)
        return std::nullopt;
    const QFileInfo first(input.parts.front().wavPath);
    const auto name = partName(first.fileName());
    if (!name)
        return std::nullopt;
    std::shared_ptr<TrackFollow> track;
    {
        const std::lock_guard lock(m_mutex);
        const auto followed = m_follows.value(QDir::cleanPath(first.path()));
        if (followed)
            track = followed->tracks.value(name->first);
    }
    if (!track)
        return std::nullopt;
    const std::lock_guard lock(track->mutex);
    if (!track->analysis || track->parts.size() > input.parts.size())
        return std::nullopt;
    // Taken whatever the outcome: a track is diarized once, and what it read is of no more use.
    std::unique_ptr<Diarizer::Analysis> analysis = std::move(track->analysis);
    const std::vector<TrackFollow::Part> fed = std::move(track->parts);
    const uint64_t digest = track->digest;
    track->stop();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<TrackAudioSource>> sources;
    for (const auto &part : input.parts) {
        if (!part.silencedRanges.empty())
            return std::nullopt;
        auto source = TrackAudioSource::open(part.wavPath);
        if (!source)
            return std::nullopt;
        sources.push_back(std::move(*source));
    }
    // What was read must be what the parts begin with: every part before the last one read
    // whole, and the same samples in each (a mask written later, a part rewritten, would differ).
    uint64_t again = kSampleDigestSeed;
    std::vector<float> piece;
    for (size_t i = 0; i < fed.size(); ++i) {
        if (fed[i].path != input.parts[i].wavPath || fed[i].samples > sources[i]->sampleCount()
            || (i + 1 < fed.size() && fed[i].samples != sources[i]->sampleCount()))
            return std::nullopt;
        for (int64_t at = 0; at < fed[i].samples;) {
            const int64_t count = std::min(kFollowPiece, fed[i].samples - at);
            piece.resize(size_t(count));
            if (!sources[i]->read(piece.data(), at, count))
                return std::nullopt;
            again = sampleDigest(again, piece.data(), piece.size());
            at += count;
        }
    }
    if (again != digest)
        return std::nullopt;
    const double provenMs = double(clock.nsecsElapsed()) / 1e6;
    // The rest, as the whole track would be read: parts without samples add nothing.
    for (size_t i = fed.empty() ? 0 : fed.size() - 1; i < sources.size(); ++i) {
        const int64_t from = i < fed.size() ? fed[i].samples : 0;
        if (!feed(*sources[i], from, sources[i]->sampleCount(), *analysis, nullptr))
            return std::nullopt;
    }
    const double fedMs = double(clock.nsecsElapsed()) / 1e6;
    analysis->setMaxSpeakers(options.maxSpeakers);
    auto output = analysis->finish();
    qCDebug(lcOfflineDiarizer).noquote() << QStringLiteral("followed_track_end track=%1 proof_ms=%2 feed_ms=%3 finish_ms=%4")
                                                .arg(name->first)
                                                .arg(provenMs, 0, 'f', 1)
                                                .arg(fedMs - provenMs, 0, 'f', 1)
                                                .arg(double(clock.nsecsElapsed()) / 1e6 - fedMs, 0, 'f', 1);
    if (!output)
        return std::nullopt;
    return std::move(*output);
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
    Result<Diarizer::Output, Diarizer::Failure> output = Diarizer::Failure{};
    if (auto followed = fromFollowed(input, effective)) {
        m_followedTaken.fetch_add(1);
        if (progress)
            progress(1.0);
        output = std::move(*followed);
    } else {
        output = diarizer->diarize(track, progress);
    }
    if (!output) {
        // A part that failed a read says so as the file error it was, with its errno.
        if (output.error().source.code == kAudioReadCode)
            return Failure{Failure::Kind::File,
                           ReadError{ReadError::Kind::IoFailure, output.error().source.systemError}};
        return Failure{output.error() == Diarizer::Error::NotPrepared ? Failure::Kind::NotPrepared : Failure::Kind::ReadFailed, {}};
    }
    TrackDiarization result;
    for (const auto &turn : output->turns)
        result.turns.push_back(TrackDiarization::Turn{turn.speaker, turn.start, turn.end});
    result.centroids = output->centroids;
    return result;
}

} // namespace qh
