/*
 * Turns recogniser tokens into text and timed words, then decides whether a segment's result is
 * worth keeping. The verdict first cuts the words to the speech window and collapses loops, then
 * tests what is left for emptiness, compressibility, poor confidence and stock phrases, and the
 * first test that fails names the reason. Loop and phrase matching both compare normalized text,
 * so case, accents and punctuation do not hide a match. Measurements that are absent never cause a
 * drop. Nothing is kept between calls except constant tables built on first use.
 */
#include "meetings/capture/live/MeetingSegmentFilter.h"
#include "core/StoredJson.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qh {

namespace {

QString decodeUtf8(const QByteArray &bytes)
{
    // Invalid sequences become U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QStringList wordsOf(const QString &normalized)
{
    return normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

json::Json MeetingWord::toJson() const
{
    json::Json o = json::Json::object();
    o["text"] = text.toStdString();
    o["start"] = start;
    o["end"] = end;
    if (probability)
        o["probability"] = json::fromFloat(*probability);
    return o;
}

// Text, start and end are required. An absent or null probability leaves the member unset, but one
// of another kind rejects the whole word.
std::optional<MeetingWord> MeetingWord::fromJson(const json::Json &value)
{
    const auto text = json::string(value, "text");
    const auto start = json::number(value, "start");
    const auto end = json::number(value, "end");
    if (!text || !start || !end)
        return std::nullopt;
    MeetingWord word{*text, *start, *end, std::nullopt};
    if (const auto it = value.find("probability"); it != value.end() && !it->is_null()) {
        if (!it->is_number())
            return std::nullopt;
        word.probability = float(it->get<double>());
    }
    return word;
}

QString MeetingSegmentASR::textFrom(const std::vector<WhisperTextSegment> &segments)
{
    // The bytes are joined before decoding because one character may be split over two tokens;
    // decoding each token alone would turn both halves into U+FFFD.
    QByteArray bytes;
    for (const auto &segment : segments) {
        for (const auto &token : segment.tokens)
            bytes += token.bytes;
    }
    return decodeUtf8(bytes);
}

// A token that begins with a space opens a new word and other tokens extend the current one: "
// Hel", "lo", " you" gives " Hello" and " you". The end of a segment also ends the word, so no
// word spans two segments.
std::vector<MeetingWord> MeetingSegmentASR::wordsFrom(const std::vector<WhisperTextSegment> &segments)
{
    std::vector<MeetingWord> words;
    for (const auto &segment : segments) {
        bool inWord = false;
        QByteArray bytes;
        double start = 0;
        double end = 0;
        std::vector<float> probabilities;
        const auto finishWord = [&] {
            if (!inWord)
                return;
            const QString text = decodeUtf8(bytes);
            // A word of nothing but blanks is not stored, yet the buffers below are still cleared
            // so that its bytes and probabilities do not leak into the next word.
            if (!MeetingSegmentFilter::trimSpacesAndTabs(text).isEmpty()) {
                std::optional<float> probability;
                if (!probabilities.empty()) {
                    float sum = 0;
                    for (const float p : probabilities)
                        sum += p;
                    probability = sum / float(probabilities.size());
                }
                // The larger of the two times is taken so that a word never ends before it starts,
                // even when token times run backwards.
                words.push_back({text, start, std::max(start, end), probability});
            }
            bytes.clear();
            probabilities.clear();
            inWord = false;
        };
        for (const auto &token : segment.tokens) {
            // An empty token has no first byte to look at, and skipping it also keeps its times
            // and probability out of the word.
            if (token.bytes.isEmpty())
                continue;
            if (!inWord || token.bytes[0] == ' ') {
                finishWord();
                inWord = true;
                start = token.start;
            }
            bytes += token.bytes;
            end = token.end;
            probabilities.push_back(token.probability);
        }
        finishWord();
    }
    return words;
}

namespace MeetingSegmentFilter {

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && (text[a] == QLatin1Char(' ') || text[a] == QLatin1Char('\t')))
        ++a;
    while (b > a && (text[b - 1] == QLatin1Char(' ') || text[b - 1] == QLatin1Char('\t')))
        --b;
    return text.mid(a, b - a);
}

// These strings go into stored records as the drop reason, and reasonFromRawValue finds a reason
// by comparing against them. If one is changed, records already written with it no longer decode.
QString reasonRawValue(Reason reason)
{
    switch (reason) {
    case Reason::Empty: return QStringLiteral("empty");
    case Reason::SilencePhrase: return QStringLiteral("silencePhrase");
    case Reason::Repetition: return QStringLiteral("repetition");
    case Reason::NoSpeech: return QStringLiteral("noSpeech");
    case Reason::QuietLowConfidence: return QStringLiteral("quietLowConfidence");
    }
    return {};
}

std::optional<Reason> reasonFromRawValue(const QString &raw)
{
    for (const Reason r : {Reason::Empty, Reason::SilencePhrase, Reason::Repetition, Reason::NoSpeech, Reason::QuietLowConfidence}) {
        if (reasonRawValue(r) == raw)
            return r;
    }
    return std::nullopt;
}

// Entries must be written as normalize would return them: lower case, without accents or
// punctuation, with single spaces. isSilencePhrase normalizes only the text it is given, so an
// entry in another form would never match.
const QStringList &silencePhrases()
{
    static const QStringList phrases{
        QStringLiteral("subtitulos realizados por la comunidad de amara org"),
        QStringLiteral("subtitulos por la comunidad de amara org"),
        QStringLiteral("gracias por ver el video"),
        QStringLiteral("gracias por ver"),
        QStringLiteral("suscribete"),
        QStringLiteral("suscribete al canal"),
        QStringLiteral("musica"),
        QStringLiteral("thank you for watching"),
        QStringLiteral("thanks for watching"),
        QStringLiteral("please subscribe"),
        QStringLiteral("subtitles by the amara org community"),
        QStringLiteral("music"),
        QStringLiteral("you"),
    };
    return phrases;
}

// Reduces text to folded letters and digits with single spaces between words, so "¡Suscríbete!"
// becomes "suscribete".
QString normalize(const QString &input)
{
    // Bracketed notes and the note sign become the word "music", which is itself a silence phrase.
    // A segment holding only "[Applause]" is therefore judged as a stock phrase and not as empty.
    static const QRegularExpression annotation(QStringLiteral("\\[[^\\]]*\\]|\\([^)]*\\)"));
    QString text = input;
    text.replace(QChar(0x266A), QStringLiteral(" music "));
    text.replace(annotation, QStringLiteral(" music "));
    // Fold diacritics and case: marks fold away only after a Latin, Greek, Cyrillic or Armenian
    // letter (below U+0510), where they are accents. Elsewhere a mark is part of its letter
    // (Devanagari's vowel signs, spacing or not; the kana voicing mark), and words that differ
    // only in it are different words, which the repetition collapse must not take for one.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    std::optional<char32_t> base;
    for (const char32_t c : decomposed.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                          || category == QChar::Mark_Enclosing;
        if (mark) {
            // The base stays the same while marks are skipped, so several accents on one letter
            // all go. A mark with no character before it is kept.
            if (base && *base < 0x0510)
                continue;
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        base = c;
        if (!QChar::isLetterOrNumber(c)) {
            out += QLatin1Char(' ');
            continue;
        }
        out += QString::fromUcs4(&c, 1).toCaseFolded();
    }
    return wordsOf(out).join(QLatin1Char(' '));
}

// A word belongs to the window if its midpoint does, with 0.3 s of slack before and 0.5 s after.
// For speech from 2 to 5 s, a word from 1.2 to 2.0 has its middle at 1.6 and goes, while one from
// 5.2 to 5.6 has it at 5.4 and stays. A result without words has no times to judge by and is
// returned as it is. The averages in the result still describe all of the original words.
MeetingSegmentASR keepSpeechWindow(const MeetingSegmentASR &result, double start, double end)
{
    if (result.words.empty())
        return result;
    std::vector<MeetingWord> kept;
    for (const MeetingWord &w : result.words) {
        const double mid = (w.start + w.end) / 2;
        if (mid >= start - 0.3 && mid <= end + 0.5)
            kept.push_back(w);
    }
    if (kept.size() == result.words.size())
        return result;
    MeetingSegmentASR r = result;
    r.words = std::move(kept);
    // The text is rebuilt from the kept words so that the two agree; no separator is added because
    // the words carry their own leading space.
    r.text.clear();
    for (const MeetingWord &w : r.words)
        r.text += w.text;
    return r;
}

// Looks for a phrase of one to four units said at least four times in a row and keeps only its
// first copy. The units are the timed words, or the pieces between spaces when there are none.
MeetingSegmentASR collapseRepetitions(const MeetingSegmentASR &result)
{
    struct Unit {
        QString text;
        QString normalized;
        bool kept = true;
    };
    std::vector<Unit> units;
    const bool hasWords = !result.words.empty();
    if (hasWords) {
        for (const MeetingWord &w : result.words)
            units.push_back({w.text, {}, true});
    } else {
        for (const QString &piece : result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            units.push_back({QLatin1Char(' ') + piece, {}, true});
    }
    const size_t n = units.size();
    if (n < 4)
        return result;
    for (Unit &u : units)
        u.normalized = normalize(u.text);

    bool removed = false;
    size_t c = 0;
    while (c < n) {
        bool collapsed = false;
        // Shorter phrases are tried first. For "a b a b a b a b", length 1 fails at once, length 2
        // counts four copies, and the last six units are dropped.
        for (size_t j = 1; j <= 4 && c + 4 * j <= n; ++j) {
            bool allEmpty = true;
            for (size_t k = c; k < c + j; ++k)
                allEmpty = allEmpty && units[k].normalized.isEmpty();
            // Units of bare punctuation normalize to nothing and would all equal one another, so a
            // phrase made only of them is not taken for a loop.
            if (allEmpty)
                continue;
            size_t count = 1;
            while (c + (count + 1) * j <= n) {
                bool equal = true;
                for (size_t k = 0; k < j && equal; ++k)
                    equal = units[c + count * j + k].normalized == units[c + k].normalized;
                if (!equal)
                    break;
                ++count;
            }
            if (count >= 4) {
                for (size_t k = c + j; k < c + count * j; ++k)
                    units[k].kept = false;
                removed = true;
                // The scan goes on after the last copy, so units already dropped are not matched
                // again.
                c += count * j;
                collapsed = true;
                break;
            }
        }
        if (!collapsed)
            ++c;
    }
    if (!removed)
        return result;
    MeetingSegmentASR r = result;
    r.text.clear();
    if (hasWords) {
        r.words.clear();
        for (size_t i = 0; i < n; ++i) {
            if (units[i].kept) {
                r.words.push_back(result.words[i]);
                r.text += result.words[i].text;
            }
        }
    } else {
        QString joined;
        for (const Unit &u : units) {
            if (u.kept)
                joined += u.text;
        }
        r.text = trimSpacesAndTabs(joined);
    }
    return r;
}

// Gives the size of the text divided by its compressed size; the more a text repeats itself, the
// higher the ratio. Short texts and zlib failures give 1, which stays below the limit in verdict
// and so never drops a segment.
double compressionRatio(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= 47)
        return 1;
    z_stream stream{};
    // A raw DEFLATE stream (no zlib header or checksum), at the default level.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return 1;
    // The bound is asked for after the stream is set up, as it depends on the settings. A buffer
    // of that size lets the single deflate call below finish the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const auto produced = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END || produced == 0)
        return 1;
    return double(bytes.size()) / double(produced);
}

// True when the whole text can be split into silence phrases with no word left over. One extra
// word, as in "thank you for watching everyone", makes it false.
bool isSilencePhrase(const QString &text)
{
    const QStringList words = wordsOf(normalize(text));
    if (words.isEmpty())
        return false;
    static const std::vector<QStringList> phrases = [] {
        std::vector<QStringList> list;
        for (const QString &p : silencePhrases())
            list.push_back(wordsOf(p));
        return list;
    }();
    // Entry i tells whether the first i words can be covered by phrases. Every match is recorded,
    // not just the longest: "gracias por ver el video" marks 3 and 5, and only 5 reaches the end.
    std::vector<bool> reachable(size_t(words.size()) + 1, false);
    reachable[0] = true;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!reachable[size_t(i)])
            continue;
        for (const QStringList &phrase : phrases) {
            const qsizetype k = phrase.size();
            if (k == 0 || i + k > words.size())
                continue;
            bool equal = true;
            for (qsizetype m = 0; m < k && equal; ++m)
                equal = words[i + m] == phrase[m];
            if (equal)
                reachable[size_t(i + k)] = true;
        }
    }
    return reachable.back();
}

Verdict verdict(const MeetingSegmentASR &result, std::optional<float> vadMean, std::optional<float> level, double speechStart,
                double speechEnd)
{
    // The window is applied first, so that copies of a phrase outside the speech do not count
    // towards a loop.
    MeetingSegmentASR r = collapseRepetitions(keepSpeechWindow(result, speechStart, speechEnd));
    const QString t = r.text.trimmed();
    const auto drop = [](Reason reason) { return Verdict{false, {}, reason}; };
    if (t.isEmpty())
        return drop(Reason::Empty);
    const QString normalized = normalize(t);
    bool hasLetterOrNumber = false;
    for (const char32_t c : normalized.toUcs4())
        hasLetterOrNumber = hasLetterOrNumber || QChar::isLetterOrNumber(c);
    // Text of punctuation alone normalizes to nothing and counts as empty too.
    if (!hasLetterOrNumber)
        return drop(Reason::Empty);
    // Measured after the collapse, so a loop already reduced to one copy does not condemn the rest
    // of the segment. 240 bytes that compress to 90 give about 2.67 and are dropped.
    if (compressionRatio(t) > 2.4)
        return drop(Reason::Repetition);
    // Both signs must be known and poor; a high no-speech probability does not outweigh text the
    // engine was sure of.
    if (r.noSpeechProbability && r.averageLogProbability && *r.noSpeechProbability > 0.6f && *r.averageLogProbability < -1.0f)
        return drop(Reason::NoSpeech);
    if (r.averageLogProbability && level && *r.averageLogProbability < -1.0f && *level < -45.0f)
        return drop(Reason::QuietLowConfidence);
    // People do say these phrases, so a match is dropped only with at least one weak sign beside
    // it. When no measurement is known, the phrase is kept.
    if (isSilencePhrase(t)) {
        const bool weak = (vadMean && *vadMean < 0.6f) || (r.meanTokenProbability && *r.meanTokenProbability < 0.55f)
                          || (r.noSpeechProbability && *r.noSpeechProbability > 0.4f) || (level && *level < -45.0f);
        if (weak)
            return drop(Reason::SilencePhrase);
    }
    // The reason here is only a filler, to be read when keep is false.
    return Verdict{true, std::move(r), Reason::Empty};
}

} // namespace MeetingSegmentFilter

} // namespace qh
