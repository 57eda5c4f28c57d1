/*
 * Converts a finished meeting transcript to and from JSON, counts its words and compares two
 * transcripts. Reading goes through one Reader, which remembers the first problem while fromJson
 * reads on to the end; only then is either the transcript or the error returned. toJson writes the
 * keys that reading requires, so the two must change together. Enum names come from tables indexed
 * by the enum's value. The word count also serves to tell whether a line with text is left after
 * the user's edits.
 */
#include "meetings/records/MeetingTranscript.h"

#include "core/StoredJson.h"
#include "meetings/records/MeetingEdits.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace qh {

using meetingjson::Json;

namespace {

// The position of a name is the numeric value of its MeetingMode, cast in both directions: index 2
// is "inRoom" and MeetingMode::InRoom. Reordering the enum or this table alone would make stored
// transcripts read as another mode.
constexpr std::array kModeNames{"remote", "remoteWithEcho", "inRoom", "hybrid"};
// Paired with Speaker::SelfConfidence in the same way, so "low" at index 1 is Low.
constexpr std::array kConfidenceNames{"high", "low", "none"};

// Typed access to the fields of a JSON object. A failed read returns a neutral value (empty text,
// 0, false, null) instead of stopping, so a caller can read on without a check after each field
// but must look at `failure` before using what it got.
struct Reader {
    // Empty as long as every read succeeded. The first problem stays and later ones are dropped,
    // so the error names the earliest field that failed, as in "mode: missing".
    QString failure;

    const Json *require(const Json &o, const char *key)
    {
        const Json *v = meetingjson::member(o, key);
        if (!v && failure.isEmpty())
            failure = QStringLiteral("%1: missing").arg(QLatin1String(key));
        return v;
    }
    void fail(const char *key)
    {
        if (failure.isEmpty())
            failure = QStringLiteral("%1: wrong type").arg(QLatin1String(key));
    }
    QString string(const Json &o, const char *key)
    {
        const Json *v = require(o, key);
        if (!v)
            return {};
        if (!v->is_string()) {
            fail(key);
            return {};
        }
        return *json::toString(*v);
    }
    double number(const Json &o, const char *key)
    {
        const Json *v = require(o, key);
        if (!v)
            return 0;
        if (!v->is_number()) {
            fail(key);
            return 0;
        }
        return v->get<double>();
    }
    qint64 integer(const Json &o, const char *key)
    {
        const Json *v = require(o, key);
        if (!v)
            return 0;
        // A number that exactInteger gives nothing for counts as a wrong type, and the caller gets
        // 0.
        const auto i = meetingjson::exactInteger(*v);
        if (!i)
            fail(key);
        return i.value_or(0);
    }
    bool boolean(const Json &o, const char *key)
    {
        const Json *v = require(o, key);
        if (!v)
            return false;
        if (!v->is_boolean()) {
            fail(key);
            return false;
        }
        return v->get<bool>();
    }
    // Null for a missing field as well as for one of another type, so a caller's single `if` skips
    // its loop in both cases, with the failure already noted.
    const Json *array(const Json &o, const char *key)
    {
        const Json *v = require(o, key);
        if (v && !v->is_array()) {
            fail(key);
            return nullptr;
        }
        return v;
    }
    // Takes the value itself rather than its object, because it also reads the elements of a
    // `tracks` array. A value that is no string and a string that names no track both fail under
    // `key`; Microphone then merely fills the return value, since fromJson drops the transcript.
    MeetingTrack track(const Json &v, const char *key)
    {
        const auto name = json::toString(v);
        const auto track = name ? meetingTrackFromName(*name) : std::nullopt;
        if (!track)
            fail(key);
        return track.value_or(MeetingTrack::Microphone);
    }
};

// Equal when both are absent or both hold equal numbers. One present and one absent differ, and so
// do two NaN values.
bool sameFloat(const std::optional<float> &a, const std::optional<float> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b;
}

} // namespace

QString meetingModeName(MeetingMode mode)
{
    // The index is not range-checked, so `mode` must be one of the declared enumerators.
    return QLatin1String(kModeNames[size_t(mode)]);
}

std::optional<MeetingMode> meetingModeFromName(const QString &name)
{
    for (size_t i = 0; i < kModeNames.size(); ++i) {
        if (name == QLatin1String(kModeNames[i]))
            return MeetingMode(i);
    }
    return std::nullopt;
}

QString MeetingTranscript::selfConfidenceName(Speaker::SelfConfidence confidence)
{
    return QLatin1String(kConfidenceNames[size_t(confidence)]);
}

Result<MeetingTranscript> MeetingTranscript::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("transcript: not an object"));
    Reader r;
    MeetingTranscript t;
    t.version = r.integer(value, "version");
    const QString mode = r.string(value, "mode");
    // Text that is not in the table, such as "webinar", reads as Remote without failing the
    // transcript, unlike an unknown track or selfConfidence. A mode that is missing or not text
    // has already been noted by r.string.
    t.mode = meetingModeFromName(mode).value_or(MeetingMode::Remote);
    if (const Json *languages = r.array(value, "languages")) {
        for (const Json &l : *languages) {
            if (!l.is_string())
                r.fail("languages");
            else
                t.languages.append(*json::toString(l));
        }
    }
    t.speakersSeparated = r.boolean(value, "speakersSeparated");
    if (const Json *speakers = r.array(value, "speakers")) {
        for (const Json &s : *speakers) {
            if (!s.is_object()) {
                r.fail("speakers");
                continue;
            }
            Speaker speaker;
            speaker.id = r.string(s, "id");
            speaker.isSelf = r.boolean(s, "isSelf");
            if (const Json *tracks = r.array(s, "tracks")) {
                for (const Json &track : *tracks)
                    speaker.tracks.push_back(r.track(track, "tracks"));
            }
            speaker.talkSeconds = r.number(s, "talkSeconds");
            speaker.utteranceCount = r.integer(s, "utteranceCount");
            const QString confidence = r.string(s, "selfConfidence");
            // Tells a matched "none" from no match at all, as the speaker starts out with None in
            // either case. When the field is missing, `confidence` is empty and nothing matches;
            // the fail below then changes nothing, because a failure is already noted.
            bool known = false;
            for (size_t i = 0; i < kConfidenceNames.size(); ++i) {
                if (confidence == QLatin1String(kConfidenceNames[i])) {
                    speaker.selfConfidence = Speaker::SelfConfidence(i);
                    known = true;
                }
            }
            if (!known)
                r.fail("selfConfidence");
            t.speakers.push_back(std::move(speaker));
        }
    }
    if (const Json *utterances = r.array(value, "utterances")) {
        for (const Json &u : *utterances) {
            if (!u.is_object()) {
                r.fail("utterances");
                continue;
            }
            Utterance utterance;
            utterance.id = r.string(u, "id");
            utterance.speaker = r.string(u, "speaker");
            if (const Json *track = r.require(u, "track"))
                utterance.track = r.track(*track, "track");
            utterance.start = r.number(u, "start");
            utterance.end = r.number(u, "end");
            utterance.text = r.string(u, "text");
            // `language` and `confidence` are looked up with member instead of require, so their
            // absence is no failure. A value of the wrong type still makes the whole transcript
            // unreadable.
            if (const Json *language = meetingjson::member(u, "language")) {
                if (!language->is_string())
                    r.fail("language");
                else
                    utterance.language = *json::toString(*language);
            }
            if (const Json *confidence = meetingjson::member(u, "confidence")) {
                if (!confidence->is_number())
                    r.fail("confidence");
                else
                    utterance.confidence = float(confidence->get<double>());
            }
            utterance.overlapsOther = r.boolean(u, "overlapsOther");
            t.utterances.push_back(std::move(utterance));
        }
    }
    if (const Json *highest = meetingjson::member(value, "highestSpeakerOrdinal")) {
        t.highestSpeakerOrdinal = meetingjson::exactInteger(*highest);
        // Without this check a present but unusable value would look the same as an absent one,
        // since both leave the optional empty.
        if (!t.highestSpeakerOrdinal)
            r.fail("highestSpeakerOrdinal");
    }
    // The one gate for all the reads above: a transcript holding neutral values, or lacking the
    // speakers and utterances that were skipped, does not get past it.
    if (!r.failure.isEmpty())
        return meetingjson::decodeError(r.failure);
    return t;
}

// Writes each required key even when its list is empty or its value is the default, because
// fromJson rejects a transcript that lacks one.
Json MeetingTranscript::toJson() const
{
    auto str = [](const QString &s) { return json::fromString(s); };
    Json o = Json::object();
    o["version"] = version;
    o["mode"] = str(meetingModeName(mode));
    // Created as an array up front, so that a transcript without languages still stores an empty
    // array, which the reader's type check accepts.
    Json langs = Json::array();
    for (const QString &l : languages)
        langs.push_back(str(l));
    o["languages"] = std::move(langs);
    o["speakersSeparated"] = speakersSeparated;
    Json ss = Json::array();
    for (const Speaker &s : speakers) {
        Json so = Json::object();
        so["id"] = str(s.id);
        so["isSelf"] = s.isSelf;
        Json tracks = Json::array();
        for (MeetingTrack track : s.tracks)
            tracks.push_back(str(meetingTrackName(track)));
        so["tracks"] = std::move(tracks);
        so["talkSeconds"] = s.talkSeconds;
        so["utteranceCount"] = s.utteranceCount;
        so["selfConfidence"] = str(selfConfidenceName(s.selfConfidence));
        ss.push_back(std::move(so));
    }
    o["speakers"] = std::move(ss);
    Json us = Json::array();
    for (const Utterance &u : utterances) {
        Json uo = Json::object();
        uo["id"] = str(u.id);
        uo["speaker"] = str(u.speaker);
        uo["track"] = str(meetingTrackName(u.track));
        uo["start"] = u.start;
        uo["end"] = u.end;
        uo["text"] = str(u.text);
        json::setOptional(uo, "language", u.language, str);
        // Left out when unset; fromJson takes the missing key as no confidence.
        if (u.confidence)
            uo["confidence"] = meetingjson::fromFloat(*u.confidence);
        uo["overlapsOther"] = u.overlapsOther;
        us.push_back(std::move(uo));
    }
    o["utterances"] = std::move(us);
    if (highestSpeakerOrdinal)
        o["highestSpeakerOrdinal"] = *highestSpeakerOrdinal;
    return o;
}

// Counts the changes from space to non-space: in " hi  there" the count becomes 1 at "h" and 2 at
// "t", and the double space adds nothing. Empty text gives 0.
qint64 MeetingTranscript::wordCount(const QString &text)
{
    // Judged per character as the user sees it: a space carrying a combining mark is still a
    // space, and the mark alone never makes a word of its own.
    qint64 count = 0;
    bool inWord = false;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // `start` to `end` spans one character. toNextBoundary returns -1 when no boundary is left,
    // which ends the loop, at once for an empty text.
    for (qsizetype end = characters.toNextBoundary(); end > 0; start = end, end = characters.toNextBoundary()) {
        // The character's first code point decides. A surrogate pair is joined before the test,
        // and `start + 1 < end` keeps the second read inside the character; a high surrogate
        // standing alone is tested as its own unit and counts as part of a word.
        const bool space = QChar::isSpace(text.at(start).isHighSurrogate() && start + 1 < end
                                              ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1))
                                              : char32_t(text.at(start).unicode()));
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

// Utterances are counted one by one, so the last word of one and the first word of the next stay
// two words although no space stands between them.
qint64 MeetingTranscript::wordCount() const
{
    qint64 total = 0;
    for (const Utterance &u : utterances)
        total += wordCount(u.text);
    return total;
}

// A removed line is out even if it also has a correction. Otherwise the correction replaces the
// stored text: "yes" corrected to a single space has 0 words and does not count as left. The
// result is false when there are no utterances.
bool MeetingTranscript::hasLinesLeft(const MeetingEdits &edits) const
{
    return std::any_of(utterances.begin(), utterances.end(), [&edits](const Utterance &u) {
        return !edits.removedUtterances.contains(u.id) && wordCount(edits.utteranceText.value(u.id, u.text)) > 0;
    });
}

bool MeetingTranscript::Utterance::operator==(const Utterance &o) const
{
    using meetingjson::sameText;
    // Times and confidence are compared exactly, without a tolerance.
    return sameText(id, o.id) && sameText(speaker, o.speaker) && track == o.track && start == o.start && end == o.end
        && sameText(text, o.text) && sameText(language, o.language) && sameFloat(confidence, o.confidence)
        && overlapsOther == o.overlapsOther;
}

bool MeetingTranscript::Speaker::operator==(const Speaker &o) const
{
    // The order of `tracks` matters: microphone then system differs from system then microphone.
    return meetingjson::sameText(id, o.id) && isSelf == o.isSelf && tracks == o.tracks && talkSeconds == o.talkSeconds
        && utteranceCount == o.utteranceCount && selfConfidence == o.selfConfidence;
}

bool MeetingTranscript::operator==(const MeetingTranscript &o) const
{
    if (languages.size() != o.languages.size())
        return false;
    // The sizes are equal by now, so one index fits both lists. The loop is written out so that
    // sameText, not QString's own comparison, decides.
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (!meetingjson::sameText(languages[i], o.languages[i]))
            return false;
    }
    // Both vectors compare element by element through the operators above, so the same speakers in
    // another order make two transcripts differ.
    return version == o.version && mode == o.mode && speakersSeparated == o.speakersSeparated
        && speakers == o.speakers && utterances == o.utterances && highestSpeakerOrdinal == o.highestSpeakerOrdinal;
}

} // namespace qh
