#include "meetings/speakers/OfflineDiarizer.h"

#include "SpeakerTestAudio.h"
#include "../store/StoreFixture.h"

#include "speech/SileroStreamingVAD.h"
#include "meetings/speakers/MeetingSpeakerAttribution.h"
#include "meetings/speakers/MeetingTranscriptBuilder.h"
#include "meetings/speakers/MeetingTranscriptSave.h"

#include <QMap>

#include <cerrno>
#include <condition_variable>
#include <mutex>

using namespace qh;
using namespace qh::test;

namespace {

QString voicesFolder(const QTemporaryDir &dir)
{
    const QString folder = dir.path() + QStringLiteral("/voices");
    QDir().mkpath(folder + QLatin1Char('/') + Diarizer::modelFolderName);
    QFile marker(folder + QLatin1Char('/') + Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision"));
    marker.open(QIODevice::WriteOnly);
    marker.write("r1");
    return folder;
}

Diarizer::MakeVAD sileroVAD()
{
    return [] { return makeStreamingVAD(QStringLiteral(QUILLHAVEN_SHARED_DIR "/models/ggml-silero-v6.2.0.bin"), 16); };
}

std::vector<float> readAll(const QuillSampleSource &source, int64_t start, int64_t count)
{
    std::vector<float> out(size_t(count), -9.0f);
    if (!source.readSamples(out.data(), start, count))
        return {};
    return out;
}

// A track of two synthetic voices in turns of varied lengths and pauses.
std::vector<int16_t> turnsOfTwoVoices(double seconds, double phase)
{
    std::vector<int16_t> out;
    int turn = 0;
    while (double(out.size()) < seconds * 16000) {
        const double length = 1.0 + std::fmod(phase + turn * 1.7, 4.0);
        const double pause = 0.15 + std::fmod(phase + turn * 0.9, 1.2);
        for (size_t i = 0; i < size_t(length * 16000); ++i) {
            const double t = double(out.size()) / 16000.0;
            double v = 0;
            if (turn % 2 == 0)
                for (int h = 1; h <= 8; ++h)
                    v += 0.05 * std::sin(2 * M_PI * 140 * h * t);
            else
                v = 0.3 * std::sin(2 * M_PI * 2300 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t);
            out.push_back(int16_t(std::lround(v * 32767)));
        }
        out.insert(out.end(), size_t(pause * 16000), 0);
        ++turn;
    }
    return out;
}

std::vector<int16_t> prefix(const std::vector<int16_t> &samples, double seconds)
{
    return {samples.begin(), samples.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(seconds * 16000), std::ptrdiff_t(samples.size()))};
}

struct Turn {
    int voice;
    int64_t start; // samples
    int64_t end;
};

} // namespace

class tst_OfflineDiarizer : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void partsReadAsOneTrack()
    {
        std::vector<int16_t> ramp(300);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = int16_t(i);
        ramp[0] = -32768;
        ramp[1] = 32767;
        ramp[2] = 16384;
        const QString a = m_dir.filePath(QStringLiteral("a.wav"));
        const QString empty = m_dir.filePath(QStringLiteral("empty.wav"));
        const QString b = m_dir.filePath(QStringLiteral("b.wav"));
        QVERIFY(writeWav(a, ramp) && writeWav(empty, {}) && writeWav(b, {7, 8, 9}));

        auto part = TrackAudioSource::open(a, {{100, 200}, {5, 5}, {140, 150}});
        QVERIFY(part.ok());
        const auto edge = readAll(**part, 0, 3);
        QCOMPARE(edge, (std::vector<float>{-1.0f, 1.0f, 16384.0f / 32767.0f}));
        const auto tail = readAll(**part, 296, 10);
        QCOMPARE(tail.size(), size_t(10));
        QCOMPARE(tail[3], 299.0f / 32767.0f);
        QCOMPARE(tail[4], 0.0f);
        QCOMPARE(tail[9], 0.0f);
        QCOMPARE(readAll(**part, -5, 1)[0], -1.0f);
        const auto silenced = readAll(**part, 150, 100);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(silenced[size_t(i)], 0.0f);
        QCOMPARE(silenced[50], 200.0f / 32767.0f);
        QCOMPARE(silenced[99], 249.0f / 32767.0f);
        // A range that starts inside the read is silence from its own start.
        const auto around = readAll(**part, 90, 20);
        QCOMPARE(around[9], 99.0f / 32767.0f);
        QCOMPARE(around[10], 0.0f);
        QCOMPARE(around[19], 0.0f);

        std::vector<std::unique_ptr<TrackAudioSource>> parts;
        parts.push_back(std::move(*part));
        parts.push_back(TrackAudioSource::open(empty).value());
        parts.push_back(TrackAudioSource::open(b).value());
        const ConcatenatedTrackSource track(std::move(parts));
        QCOMPARE(track.sampleCount(), 303);
        const auto across = readAll(track, 298, 6);
        QCOMPARE(across, (std::vector<float>{298.0f / 32767.0f, 299.0f / 32767.0f, 7.0f / 32767.0f, 8.0f / 32767.0f,
                                             9.0f / 32767.0f, 0.0f}));

        auto missing = TrackAudioSource::open(m_dir.filePath(QStringLiteral("missing.wav")));
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().kind, PCM16WAVFile::ReadError::Kind::IoFailure);
        QCOMPARE(missing.error().errnoValue, ENOENT);
    }

    void modelsArePreparedOncePerMeeting()
    {
        const QString wav = m_dir.filePath(QStringLiteral("quiet.wav"));
        QVERIFY(writeWav(wav, std::vector<int16_t>(16000, 0)));
        OfflineDiarizer diarizer(voicesFolder(m_dir), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt},
                                 [] { return std::make_unique<EnergyStreamingVAD>(); });
        diarizer.releaseModelsNow(); // nothing stored: nothing happens
        const TrackDiarizationInput input{{{wav, {}}}, std::nullopt};
        // On the diarizer's own executor, as meeting processing calls it.
        QVERIFY(QCoro::waitFor([&]() -> QCoro::Task<bool> { co_return (co_await diarizer.diarize(input)).ok(); }()));
        QVERIFY(diarizer.diarizeNow(input).ok());
        QCOMPARE(diarizer.preparedCount(), 1);
        TrackDiarizationInput bounded = input;
        bounded.maxSpeakers = 3;
        QVERIFY(diarizer.diarizeNow(bounded).ok());
        QCOMPARE(diarizer.preparedCount(), 2);
        QVERIFY(diarizer.diarizeNow(input).ok());
        QCOMPARE(diarizer.preparedCount(), 2);
        QCoro::waitFor(diarizer.releaseModels());
        QVERIFY(diarizer.diarizeNow(input).ok());
        QCOMPARE(diarizer.preparedCount(), 3);
        const TrackDiarizationInput missing{{{m_dir.filePath(QStringLiteral("nope.wav")), {}}}, std::nullopt};
        auto failed = diarizer.diarizeNow(missing);
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error().fileError.errnoValue, ENOENT);
    }

    // A meeting's two tracks go to the two workers and run at once: each request, once started,
    // waits for the other to start before it goes on. Done by one worker after the other, the
    // first would wait in vain.
    void aMeetingsTwoTracksAreDiarizedAtOnce()
    {
        const QString wav = m_dir.filePath(QStringLiteral("quiet-both.wav"));
        QVERIFY(writeWav(wav, std::vector<int16_t>(16000, 0)));
        OfflineDiarizer diarizer(voicesFolder(m_dir), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt},
                                 [] { return std::make_unique<EnergyStreamingVAD>(); });
        std::mutex mutex;
        std::condition_variable arrivedChanged;
        int arrived = 0;
        int metTheOther = 0;
        const auto waitForTheOther = [&](double fraction) {
            if (fraction > 0)
                return;
            std::unique_lock lock(mutex);
            ++arrived;
            arrivedChanged.notify_all();
            if (arrivedChanged.wait_for(lock, std::chrono::seconds(60), [&] { return arrived == 2; }))
                ++metTheOther;
        };
        const TrackDiarizationInput input{{{wav, {}}}, std::nullopt};
        const bool bothDone = QCoro::waitFor([&]() -> QCoro::Task<bool> {
            auto microphone = diarizer.diarize(input, waitForTheOther);
            auto system = diarizer.diarize(input, waitForTheOther);
            const bool first = (co_await std::move(microphone)).ok();
            const bool second = (co_await std::move(system)).ok();
            co_return first && second;
        }());
        QVERIFY(bothDone);
        QCOMPARE(metTheOther, 2);
        QCOMPARE(diarizer.preparedCount(), 1); // the two shared the kept diarizer
    }

    // A real recording of one speaker is one voice, not several.
    // A recording followed while its parts grow is diarized from what was read ahead, to the same
    // turns and centroids as the finished parts read whole; when the parts no longer begin with
    // what was read (a mask zeroed it later, a part grew after the next one began), the track is
    // read whole, and the result is the same.
    void aFollowedRecordingGivesTheWholeTracksResult_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<std::optional<int>>("maxSpeakers");
        QTest::addColumn<bool>("taken");
        QTest::newRow("read as it grew") << QString() << std::optional<int>() << true;
        QTest::newRow("a calendar's bound on the speakers") << QString() << std::optional<int>(1) << true;
        QTest::newRow("a mask zeroed what was read") << QStringLiteral("mask") << std::optional<int>() << false;
        QTest::newRow("a part grew after the next began") << QStringLiteral("grew") << std::optional<int>() << false;
    }

    void aFollowedRecordingGivesTheWholeTracksResult()
    {
        QFETCH(QString, change);
        QFETCH(std::optional<int>, maxSpeakers);
        QFETCH(bool, taken);
        QTemporaryDir recording;
        const std::vector<int16_t> first = turnsOfTwoVoices(23, 0.3), second = turnsOfTwoVoices(17, 1.1);
        const QString part0 = recording.filePath(QStringLiteral("system-0000.wav"));
        const QString part1 = recording.filePath(QStringLiteral("system-0001.wav"));
        const auto energy = [] { return std::make_unique<EnergyStreamingVAD>(); };
        OfflineDiarizer followed(voicesFolder(m_dir), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt}, energy);
        followed.follow(recording.path(), 3600, 0.5);

        QVERIFY(writeWav(part0, prefix(first, 9.3)));
        QCoro::waitFor(followed.catchUp(recording.path()));
        QCOMPARE(followed.followedSamples(recording.path()).value(QStringLiteral("system")), int64_t((9.3 - 0.5) * 16000));
        QVERIFY(writeWav(part0, change == QStringLiteral("grew") ? prefix(first, 20) : first));
        QVERIFY(writeWav(part1, prefix(second, 4.1)));
        QCoro::waitFor(followed.catchUp(recording.path()));
        QVERIFY(writeWav(part1, second));
        if (change == QStringLiteral("grew")) {
            QCoro::waitFor(followed.catchUp(recording.path()));
            QVERIFY(writeWav(part0, first));
        }
        if (change == QStringLiteral("mask")) {
            std::vector<int16_t> masked = first;
            std::fill(masked.begin() + 3 * 16000, masked.begin() + 4 * 16000, 0);
            QVERIFY(writeWav(part0, masked));
        }

        const TrackDiarizationInput input{{{part0, {}}, {part1, {}}}, maxSpeakers};
        // On the diarizer's own executor, as meeting processing calls it.
        std::optional<Result<TrackDiarization, OfflineDiarizer::Failure>> fromFollowed;
        QCoro::waitFor([&]() -> QCoro::Task<void> { fromFollowed = co_await followed.diarize(input); }());
        QVERIFY(fromFollowed);
        OfflineDiarizer whole(voicesFolder(m_dir), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt}, energy);
        auto reference = whole.diarizeNow(input);
        QVERIFY(fromFollowed->ok() && reference.ok());
        QVERIFY(reference->turns.size() >= 6);
        QCOMPARE(followed.followedTaken(), taken ? 1 : 0);
        QCOMPARE((*fromFollowed)->turns, reference->turns);
        QCOMPARE((*fromFollowed)->centroids, reference->centroids);
        // Taken or not, a track is followed no more once diarized.
        QVERIFY(followed.followedSamples(recording.path()).isEmpty());
    }

    // A recording that stops growing and is never diarized (its processing failed, or went
    // without voices) is let go after ten minutes of turns that found nothing new.
    void aFollowThatFindsNothingNewIsLetGo()
    {
        QTemporaryDir recording;
        QVERIFY(writeWav(recording.filePath(QStringLiteral("microphone-0000.wav")), turnsOfTwoVoices(6, 0.2)));
        OfflineDiarizer diarizer(voicesFolder(m_dir), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt},
                                 [] { return std::make_unique<EnergyStreamingVAD>(); });
        diarizer.follow(recording.path(), 3600, 0.5);
        QCoro::waitFor(diarizer.catchUp(recording.path()));
        for (int turn = 1; turn < 119; ++turn)
            QCoro::waitFor(diarizer.catchUp(recording.path()));
        QVERIFY(diarizer.isFollowing(recording.path()));
        QVERIFY(writeWav(recording.filePath(QStringLiteral("microphone-0000.wav")), turnsOfTwoVoices(14, 0.2)));
        for (int turn = 0; turn < 119; ++turn)
            QCoro::waitFor(diarizer.catchUp(recording.path()));
        QVERIFY(diarizer.isFollowing(recording.path()));
        for (int turn = 0; turn < 3; ++turn)
            QCoro::waitFor(diarizer.catchUp(recording.path()));
        QVERIFY(!diarizer.isFollowing(recording.path()));
    }

    void oneRealVoiceStaysOne()
    {
        OfflineDiarizer diarizer(voicesFolder(m_dir), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt}, sileroVAD());
        auto result = diarizer.diarizeNow(TrackDiarizationInput{{{QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"), {}}}, std::nullopt});
        QVERIFY(result.ok());
        QCOMPARE(result->centroids.size(), 1);
    }

    // Two synthetic voices taking turns on the system track, in two WAV parts: the diarizer
    // must tell them apart for at least 85 % of the speech, and the transcript built from its
    // turns keeps its labels when the meeting is processed again.
    void twoVoicesInAlternatingTurns()
    {
        const QStringList lines{
            QStringLiteral("Good morning everyone, let us look at the quarterly numbers together."),
            QStringLiteral("Thanks, I have the report open and the sales look much better this time."),
            QStringLiteral("Right, the northern region grew fastest, mostly through the new partners."),
            QStringLiteral("That matches what the team told me last week about the renewals."),
            QStringLiteral("Then we should plan the next steps and decide who follows up with them."),
            QStringLiteral("I can take that, and I will send a short summary to everybody tomorrow."),
        };
        std::vector<int16_t> part1, part2;
        std::vector<Turn> truth;
        int64_t offset = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int voice = int(i % 2);
            auto speech = voice == 0 ? speak(m_dir.path(), QStringLiteral("en-us+m3"), 20, lines[i])
                                     : speak(m_dir.path(), QStringLiteral("en-gb+f4"), 90, lines[i]);
            QVERIFY2(speech, "espeak-ng and sox must be installed");
            std::vector<int16_t> &part = i < 3 ? part1 : part2;
            // The speech's own extent, without the synthesiser's silence around it.
            size_t first = 0, last = speech->size();
            while (first < last && std::abs((*speech)[first]) < 300)
                ++first;
            while (last > first && std::abs((*speech)[last - 1]) < 300)
                --last;
            truth.push_back({voice, offset + int64_t(part.size() + first), offset + int64_t(part.size() + last)});
            part.insert(part.end(), speech->begin(), speech->end());
            part.insert(part.end(), 8000, 0); // half a second between turns
            if (i == 2)
                offset = int64_t(part1.size());
        }
        const QString wav1 = m_dir.filePath(QStringLiteral("system-0001.wav"));
        const QString wav2 = m_dir.filePath(QStringLiteral("system-0002.wav"));
        QVERIFY(writeWav(wav1, part1) && writeWav(wav2, part2));

        OfflineDiarizer diarizer(voicesFolder(m_dir), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt}, sileroVAD());
        const TrackDiarizationInput input{{{wav1, {}}, {wav2, {}}}, std::nullopt};
        auto result = diarizer.diarizeNow(input);
        QVERIFY(result.ok());
        QVERIFY2(result->centroids.size() >= 2, qPrintable(QString::number(result->centroids.size())));

        // Every 10 ms of true speech: which label covers it, per voice.
        QMap<QString, std::array<int64_t, 2>> counts;
        int64_t total = 0;
        for (const Turn &t : truth) {
            for (int64_t s = t.start; s < t.end; s += 160) {
                const double at = double(s) / 16000.0;
                QString label;
                for (const auto &turn : result->turns)
                    if (turn.start <= at && at < turn.end)
                        label = turn.label;
                ++counts[label][size_t(t.voice)];
                ++total;
            }
        }
        // Each label speaks for the voice it covers most.
        int64_t right = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (!it.key().isEmpty())
                right += std::max(it.value()[0], it.value()[1]);
        }
        QSet<QString> voiceLabels[2];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (!it.key().isEmpty())
                voiceLabels[it.value()[0] >= it.value()[1] ? 0 : 1].insert(it.key());
        const double accuracy = double(right) / double(total);
        QVERIFY2(accuracy >= 0.85, qPrintable(QStringLiteral("%1 of speech time right").arg(accuracy)));
        QVERIFY(!voiceLabels[0].isEmpty() && !voiceLabels[1].isEmpty());

        // Words at the true turn times (one segment per sentence), attributed and built.
        auto wordsFor = [&](const std::vector<TrackDiarization::Turn> &turns) {
            std::vector<MeetingTimedWord> words;
            for (size_t i = 0; i < truth.size(); ++i) {
                const double start = double(truth[i].start) / 16000.0, end = double(truth[i].end) / 16000.0;
                const int count = 8;
                for (int w = 0; w < count; ++w)
                    words.push_back({MeetingTrack::System, start + (end - start) * w / count, start + (end - start) * (w + 1) / count,
                                     w == count - 1 ? QStringLiteral(" end.") : QStringLiteral(" word"), 0.9f, QStringLiteral("en"),
                                     QStringLiteral("s%1").arg(i)});
            }
            words.push_back({MeetingTrack::Microphone, 0.2, 0.6, QStringLiteral(" Hello."), 0.9f, QStringLiteral("en"), QStringLiteral("m")});
            std::vector<MeetingSpeakerTurn> speakerTurns;
            for (const auto &t : turns)
                speakerTurns.push_back({MeetingTrack::System, t.label, t.start, t.end});
            const auto utterances = MeetingSpeakerAttribution::attribute(words, speakerTurns);
            const auto self = MeetingTranscriptBuilder::selfVoice(utterances, MeetingMode::Remote, std::nullopt);
            return MeetingTranscriptBuilder::build(utterances, MeetingMode::Remote, true, self).first;
        };
        const MeetingTranscript built = wordsFor(result->turns);
        const auto microphone = std::find_if(built.utterances.begin(), built.utterances.end(),
                                             [](const auto &u) { return u.track == MeetingTrack::Microphone; });
        QVERIFY(microphone != built.utterances.end());
        QCOMPARE(microphone->speaker, QStringLiteral("S0"));

        StoreFixture f;
        const QUuid id = f.create();
        auto first = f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, built, id, 0, {}, {}, {}); });
        QVERIFY(first.ok());
        diarizer.releaseModelsNow();
        auto again = diarizer.diarizeNow(input);
        QVERIFY(again.ok());
        auto second = f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, wordsFor(again->turns), id, 0, {}, {}, {}); });
        QVERIFY(second.ok());
        QCOMPARE(second->utterances.size(), first->utterances.size());
        for (size_t i = 0; i < first->utterances.size(); ++i)
            QCOMPARE(second->utterances[i].speaker, first->utterances[i].speaker);
    }
};

QTEST_GUILESS_MAIN(tst_OfflineDiarizer)
#include "tst_OfflineDiarizer.moc"
