/*
 * Assembles a transcript from utterances that already carry a track and a voice label. One step
 * picks the user's own microphone label by talk time or profile match; its result goes into the
 * other, which gives each pair of track and label an S-number and then makes the records and the
 * sums per speaker and language. Numbers follow the sorted order, so sorting has to come first.
 * The returned map leads from the incoming labels to the numbers.
 */
#include "meetings/speakers/MeetingTranscriptBuilder.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qh::MeetingTranscriptBuilder {

// `QHash` finds this through the key's namespace, so it has to stay beside `VoiceKey`. The track
// is hashed along with the label because the same label on both tracks means two voices.
size_t qHash(const VoiceKey &key, size_t seed)
{
    return ::qHash(meetingTrackName(key.track), seed) ^ ::qHash(key.label, seed + 1);
}

// A system start of 12.3456 s gives "s12346". Starts in the same millisecond of a track share a
// base, which `build` tells apart with a suffix.
QString utteranceIdBase(MeetingTrack track, double start)
{
    const double ms = std::round(start * 1000.0); // std::round rounds halves away from zero
    return (track == MeetingTrack::Microphone ? QStringLiteral("m") : QStringLiteral("s")) + QString::number(qint64(ms));
}

SelfVoice selfVoice(const std::vector<AttributedUtterance> &utterances, MeetingMode mode,
                    const std::optional<QString> &profileMatch)
{
    QMap<QString, double> talk; // ordered: the first of equal talk times sorts first
    for (const AttributedUtterance &u : utterances) {
        if (u.track != MeetingTrack::Microphone)
            continue;
        // Measured from the first word to the last, pauses included. An utterance without words
        // still enters its label with zero talk.
        talk[u.label] += u.words.empty() ? 0.0 : u.words.back().end - u.words.front().start;
    }
    if (talk.isEmpty())
        return {};
    // In these modes talk time never decides: without a profile match among the microphone labels,
    // no voice is the user's.
    if (mode == MeetingMode::InRoom || mode == MeetingMode::Hybrid) {
        if (profileMatch && talk.contains(*profileMatch))
            return {profileMatch, false};
        return {};
    }
    QString best;
    // Starts below zero so that a label with no talk can still be chosen.
    double bestTalk = -1;
    double total = 0;
    for (auto it = talk.cbegin(); it != talk.cend(); ++it) {
        total += it.value();
        if (it.value() > bestTalk) {
            bestTalk = it.value();
            best = it.key();
        }
    }
    // With several labels, 80 s of 100 s is uncertain and 90 s is not. The test for a positive
    // total guards the division.
    const bool uncertain = talk.size() > 1 && total > 0 && bestTalk / total < 0.85;
    return {best, uncertain};
}

std::pair<MeetingTranscript, VoicesMap> build(const std::vector<AttributedUtterance> &input, MeetingMode mode,
                                              bool speakersSeparated, const SelfVoice &self)
{
    std::vector<const AttributedUtterance *> sorted;
    for (const AttributedUtterance &u : input) {
        // `front()` and `back()` are called on the words from here on, so utterances without words
        // must go first.
        if (!u.words.empty())
            sorted.push_back(&u);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const AttributedUtterance *a, const AttributedUtterance *b) {
        // Equal starts are ordered by track name and then by input order, so the same input gives
        // the same numbers.
        if (a->words.front().start != b->words.front().start)
            return a->words.front().start < b->words.front().start;
        return meetingTrackName(a->track) < meetingTrackName(b->track);
    });

    VoicesMap voices;
    // Entered before the numbering, so the user's voice gets "S0" and uses up no number. The same
    // label on the system track is another key and is numbered as usual.
    if (self.label)
        voices.insert(VoiceKey{MeetingTrack::Microphone, *self.label}, QStringLiteral("S0"));
    qint64 counter = 1;
    // Utterances whose text turns out blank are numbered too but dropped below, so the
    // transcript's speaker numbers can have gaps.
    for (const AttributedUtterance *u : sorted) {
        const VoiceKey key{u->track, u->label};
        if (!voices.contains(key))
            voices.insert(key, QStringLiteral("S") + QString::number(counter++));
    }

    struct Stats {
        double talk = 0;
        qint64 count = 0;
        bool microphone = false;
        bool system = false;
    };
    QHash<QString, Stats> stats;
    QHash<QString, double> languageTalk;
    QSet<QString> ids;
    MeetingTranscript t;
    t.version = 1;
    t.mode = mode;
    t.speakersSeparated = speakersSeparated;
    for (const AttributedUtterance *u : sorted) {
        QString text;
        for (const MeetingTimedWord &w : u->words)
            text += w.text;
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        MeetingTranscript::Utterance record;
        record.speaker = voices.value(VoiceKey{u->track, u->label});
        record.track = u->track;
        record.start = u->words.front().start;
        record.end = u->words.back().end;
        record.text = text;
        // Ordered, so when two languages have equally many words the first by key wins.
        QMap<QString, int> languages;
        float probabilitySum = 0; // summed in 32 bits too: the stored mean is a single-precision one
        int probabilities = 0;
        for (const MeetingTimedWord &w : u->words) {
            if (w.language)
                ++languages[*w.language];
            if (w.probability) {
                probabilitySum += *w.probability;
                ++probabilities;
            }
        }
        int most = 0;
        for (auto it = languages.cbegin(); it != languages.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                record.language = it.key();
            }
        }
        if (probabilities > 0)
            record.confidence = probabilitySum / float(probabilities);
        QString id = utteranceIdBase(u->track, record.start);
        // The suffix is the number of records so far: a second "s5000" after seven records becomes
        // "s5000-7". That number grows with each record, so suffixes do not repeat.
        if (ids.contains(id))
            id += QLatin1Char('-') + QString::number(t.utterances.size());
        ids.insert(id);
        record.id = id;
        record.overlapsOther = u->overlapsOther;
        Stats &s = stats[record.speaker];
        s.talk += record.end - record.start;
        ++s.count;
        (u->track == MeetingTrack::Microphone ? s.microphone : s.system) = true;
        if (record.language)
            languageTalk[*record.language] += record.end - record.start;
        t.utterances.push_back(std::move(record));
    }

    QStringList speakerIds = stats.keys();
    // Compares by number, so "S2" comes before "S10"; an id without a readable number would sort
    // last.
    auto ordinal = [](const QString &id) {
        bool ok = false;
        const qint64 n = id.mid(1).toLongLong(&ok);
        return ok ? n : std::numeric_limits<qint64>::max();
    };
    std::sort(speakerIds.begin(), speakerIds.end(), [&](const QString &a, const QString &b) {
        const qint64 na = ordinal(a), nb = ordinal(b);
        return na != nb ? na < nb : a < b;
    });
    for (const QString &id : std::as_const(speakerIds)) {
        const Stats &s = stats[id];
        MeetingTranscript::Speaker speaker;
        speaker.id = id;
        speaker.isSelf = id == QLatin1String("S0");
        if (s.microphone)
            speaker.tracks.push_back(MeetingTrack::Microphone);
        if (s.system)
            speaker.tracks.push_back(MeetingTrack::System);
        speaker.talkSeconds = s.talk;
        speaker.utteranceCount = s.count;
        speaker.selfConfidence = speaker.isSelf ? (self.uncertain ? MeetingTranscript::Speaker::SelfConfidence::Low
                                                                  : MeetingTranscript::Speaker::SelfConfidence::High)
                                                : MeetingTranscript::Speaker::SelfConfidence::None;
        t.speakers.push_back(speaker);
    }
    QStringList languages = languageTalk.keys();
    // Most spoken first; equal times fall back to the name, as the order of hash keys is not
    // fixed.
    std::sort(languages.begin(), languages.end(), [&](const QString &a, const QString &b) {
        const double ta = languageTalk[a], tb = languageTalk[b];
        return ta != tb ? ta > tb : a < b;
    });
    t.languages = languages;
    return {t, voices};
}

} // namespace qh::MeetingTranscriptBuilder
