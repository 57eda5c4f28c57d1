// The notes request body of a 60-minute two-track meeting: the vocabulary picked from the
// transcript and the body built and encoded, as one notes run does before it sends.
#include "meetings/notes/MeetingNotesRequestBody.h"

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

MeetingNotesRequestBody::Input hourLongMeeting()
{
    static const QStringList words = QStringLiteral(
        "we should ship the release on friday after the review and ask the design team for icons "
        "budget planning customer feedback latency numbers migration schedule database backup")
                                         .split(u' ');
    MeetingNotesRequestBody::Input input;
    input.operationID = QUuid::createUuid();
    input.startedAt = QDateTime::currentDateTimeUtc();
    input.durationSeconds = 3600;
    for (int s = 0; s < 5; ++s) {
        MeetingTranscript::Speaker speaker;
        speaker.id = QStringLiteral("S%1").arg(s);
        speaker.isSelf = s == 0;
        input.transcript.speakers.push_back(speaker);
    }
    // Speech with pauses on both tracks: an utterance of some 20 words every 4 seconds.
    for (int i = 0; i < 900; ++i) {
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("u%1").arg(i);
        u.speaker = QStringLiteral("S%1").arg(i % 5);
        u.track = i % 5 ? MeetingTrack::System : MeetingTrack::Microphone;
        u.start = i * 4.0;
        u.end = u.start + 3.2;
        QStringList text;
        for (int w = 0; w < 20; ++w)
            text << words[(i * 7 + w * 3) % words.size()];
        u.text = text.join(u' ');
        input.transcript.utterances.push_back(u);
    }
    for (int i = 0; i < 40; ++i) {
        MeetingUserNote note;
        note.id = QUuid::createUuid();
        note.at = i * 90.0;
        note.kind = MeetingUserNote::Kind::Bullet;
        note.text = QStringLiteral("follow up on item %1 with the team").arg(i);
        input.userNotes.push_back(note);
    }
    return input;
}

QStringList dictionary()
{
    QStringList terms;
    for (int i = 0; i < 2000; ++i)
        terms << QStringLiteral("Term%1").arg(i);
    terms << QStringLiteral("Friday") << QStringLiteral("Database") << QStringLiteral("Migration");
    return terms;
}

void BM_NotesRequestBodyHour(benchmark::State &state)
{
    const auto input = hourLongMeeting();
    const QStringList terms = dictionary();
    qint64 bytes = 0;
    for (auto _ : state) {
        auto copy = input;
        copy.vocabulary = MeetingNotesRequestBody::relevantVocabulary(terms, copy.transcript);
        auto body = MeetingNotesRequestBody::build(copy);
        if (!body) {
            state.SkipWithError("body not built");
            break;
        }
        bytes = body->data.size();
        benchmark::DoNotOptimize(body->data.constData());
    }
    state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_NotesRequestBodyHour)->Unit(benchmark::kMillisecond);

// The vocabulary step alone: 2,003 dictionary terms looked up in the hour's text.
void BM_RelevantVocabularyHour(benchmark::State &state)
{
    const auto input = hourLongMeeting();
    const QStringList terms = dictionary();
    for (auto _ : state)
        benchmark::DoNotOptimize(MeetingNotesRequestBody::relevantVocabulary(terms, input.transcript));
}
BENCHMARK(BM_RelevantVocabularyHour)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
