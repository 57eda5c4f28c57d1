/*
 * Sets up a whole processing run without a real speech model: a stored recording with two voices,
 * an engine that answers with fixed words, and the dependencies that tie them to a processor.
 * createRecordedMeeting fills the meeting's folder in the given store, and harnessDependencies
 * points the processor at that same store. The words don't depend on the sound, only their times
 * follow the length of the samples.
 */
#pragma once

#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/store/MeetingStore.h"

#include "ProcessingFixture.h"

#include <QDir>

namespace qh::test {

// The host time at which both tracks start. The microphone's timing anchor and both journal
// segments share it, so the tracks line up with no offset.
inline constexpr uint64_t kHarnessBase = 11'000'000'000'000ULL;

// Answers every speech segment with the same words, spread over the segment.
class WordsEngine final : public MeetingASREngine {
public:
    explicit WordsEngine(QStringList said = {"we", "agreed", "to", "ship", "the", "release", "on", "friday"})
        : m_said(std::move(said))
    {
    }
    QString identifier() const override { return QStringLiteral("fake:words"); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy, double,
                                                      WhisperAbortFlagPtr) override
    {
        MeetingSegmentASR r;
        const double seconds = double(samples.size()) / kRate;
        const QStringList &words = m_said;
        // Words keep 0.1 s clear of both ends: eight words in 4 s run from 0.1 to 3.9, one every
        // 0.475 s. The floor of 0.2 keeps the range positive for very short audio.
        r.words = spacedWords(words, 0.1, std::max(0.2, seconds - 0.1));
        r.text = words.join(' ');
        r.language = QStringLiteral("en");
        r.languageSource = QStringLiteral("fake");
        co_return r;
    }

private:
    QStringList m_said;
};

// Every call of the returned factory makes a new engine.
inline MeetingTranscriptionQueue::MakeEngine wordsEngine()
{
    return []() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
        co_return std::shared_ptr<MeetingASREngine>(std::make_shared<WordsEngine>());
    };
}

// The same, with enough said in a single segment for notes.
inline MeetingTranscriptionQueue::MakeEngine enoughWordsEngine()
{
    return []() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
        co_return std::shared_ptr<MeetingASREngine>(std::make_shared<WordsEngine>(QStringList{
            "we", "agreed", "to", "ship", "the", "release", "on", "friday", "and", "to", "ask", "the", "design", "team",
            "for", "the", "final", "icons", "so", "that", "everyone", "can", "test", "it", "before", "the", "review",
            "next", "week", "with", "the", "whole", "team"}));
    };
}

// A stopped two-track recording: the user speaks at 1-5 s, the far end at 7-11 s.
inline QUuid createRecordedMeeting(MeetingStore &store)
{
    const QUuid id = QUuid::createUuid();
    auto made = store.sync([&](MeetingStore &s) {
        return s.createMeeting(id, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), std::nullopt);
    });
    // A null id tells the caller that the store did not create the meeting; no files are written
    // then.
    if (!made)
        return {};
    const QString folder = store.meetingFolder(id);
    std::vector<float> microphone(size_t(14 * kRate), 0.0f), system(size_t(14 * kRate), 0.0f);
    const auto mine = speechLike(4, 1, 0.3, 120);
    const auto theirs = speechLike(4, 2, 0.3, 210);
    // The 4 s voices are copied into silence at 1 s and 7 s, so they never overlap. Their seeds
    // and pitches differ too, which keeps one track from looking like an echo of the other.
    std::copy(mine.begin(), mine.end(), microphone.begin() + kRate);
    std::copy(theirs.begin(), theirs.end(), system.begin() + 7 * kRate);
    writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), microphone);
    writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), system);
    writeTiming(QDir(folder).filePath(QStringLiteral("microphone-0000.timing")), {{0, kHarnessBase}});
    // The frame counts equal the 14 s written to each WAV; change both together.
    const auto journal = captureJournal({journalSegment(MeetingTrack::Microphone, 0, 14 * kRate, kHarnessBase),
                                         journalSegment(MeetingTrack::System, 0, 14 * kRate, kHarnessBase)});
    (void)journal.save(folder);
    return id;
}

// The store and the clock are kept as pointers, so both must outlive the processor. Notes are off
// by default; a test of notes has to replace notesEnabled, and can take enoughWordsEngine for a
// longer text.
inline MeetingProcessor::Dependencies harnessDependencies(MeetingStore &store, const Clock &wallClock)
{
    MeetingProcessor::Dependencies d;
    d.store = &store;
    d.makeEngine = wordsEngine();
    d.languages = [] { return QStringList{QStringLiteral("en")}; };
    d.notesEnabled = [] { return false; };
    d.wallClock = &wallClock;
    return d;
}

} // namespace qh::test
