/*
 * Joins the timed tokens of separately transcribed chunks into one text. wordsOf groups a chunk's
 * tokens into words with times from the start of the recording, and words() folds the chunks
 * together in order, calling merge where a chunk's window overlaps earlier audio. merge compares
 * words by their folded keys, so case, accents and punctuation do not hide a repetition.
 * transcription then concatenates the token bytes, keeping each token's byte span for the
 * confidences, and falls back to the segments' own text when the tokens cannot give a full one.
 */
#include "speech/ChunkedTranscript.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr double kRate = 16000.0;

double mid(const ChunkedTranscript::Word &w)
{
    return (w.start + w.end) / 2;
}

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy result; the conversion to QString does the decoding, so the variable
    // is needed before hasError means anything. The Stateless flag makes a sequence cut off at the
    // end an error too.
    const QString unused = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

// "Café!" becomes "cafe". A word of punctuation alone gets an empty key, which merge does not
// match with anything.
QString ChunkedTranscript::wordKey(const QByteArray &bytes)
{
    // Marks are folded away only after a Latin, Greek, Cyrillic or Armenian letter (below
    // U+0510), as accents there; elsewhere a mark is part of the letter (Devanagari vowel signs,
    // kana voicing marks): "का" and "की", "か" and "が" are different words.
    const QString folded = QString::fromUtf8(bytes).toCaseFolded().normalized(QString::NormalizationForm_D);
    QString key;
    std::optional<char32_t> base;
    for (const char32_t c : folded.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing) {
            if (!base || *base >= 0x0510)
                key.append(QString::fromUcs4(&c, 1));
            continue;
        }
        base = c;
        if (QChar::isLetterOrNumber(c))
            key.append(QString::fromUcs4(&c, 1));
    }
    return key;
}

int ChunkedTranscript::keyLength(const QString &key)
{
    // Characters as a reader counts them: a Hangul syllable decomposed into its jamo, or a
    // letter with its vowel sign, is one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, key);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::vector<ChunkedTranscript::Word> ChunkedTranscript::wordsOf(const Chunk &chunk, int64_t index)
{
    // Token times count from the window's start: a window starting at sample 192000 adds 12
    // seconds.
    const double offset = static_cast<double>(chunk.window.lower) / kRate;
    std::vector<Word> words;
    auto close = [&](std::vector<WhisperTimedToken> &group) {
        if (group.empty())
            return;
        Word w;
        w.start = group.front().start + offset;
        // Keeps a word from ending before it starts when its last token has an earlier end time.
        w.end = std::max(group.back().end, group.front().start) + offset;
        QByteArray bytes;
        for (const auto &t : group)
            bytes.append(t.bytes);
        // The key is made from the joined bytes, because one token may hold just part of a UTF-8
        // character.
        w.key = wordKey(bytes);
        w.chunk = index;
        w.tokens = std::move(group);
        group.clear();
        words.push_back(std::move(w));
    };
    for (const WhisperTextSegment &segment : chunk.run.segments) {
        std::vector<WhisperTimedToken> group;
        for (const WhisperTimedToken &token : segment.tokens) {
            // A leading space opens a new word: " hel", "lo", " world" give two words. The end of
            // a segment closes a word as well.
            if (!token.bytes.isEmpty() && token.bytes.at(0) == ' ')
                close(group);
            group.push_back(token);
        }
        close(group);
    }
    return words;
}

// O holds the words so far, N those of the next chunk, and t is the seam in seconds. The result
// takes O up to a shared run of words and N from there on; without such a run it appends the part
// of N that lies after O.
std::vector<ChunkedTranscript::Word> ChunkedTranscript::merge(const std::vector<Word> &O, const std::vector<Word> &N,
                                                              double t)
{
    std::vector<bool> oldCandidate(O.size()), newCandidate(N.size());
    bool anyOld = false, anyNew = false;
    // Matches are sought near the seam, so that a phrase repeated much earlier or later is not
    // taken for the overlap.
    for (size_t i = 0; i < O.size(); ++i)
        anyOld |= (oldCandidate[i] = O[i].end > t - 12);
    for (size_t j = 0; j < N.size(); ++j)
        anyNew |= (newCandidate[j] = N[j].start < t + 12);

    struct Best {
        size_t d, g, length;
        double seamDistance;
    };
    std::optional<Best> best;
    if (anyOld && anyNew) {
        for (size_t d = 0; d < O.size(); ++d) {
            if (!oldCandidate[d] || O[d].key.isEmpty())
                continue;
            for (size_t g = 0; g < N.size(); ++g) {
                if (!newCandidate[g] || N[g].key != O[d].key)
                    continue;
                // This pair continues a run that was already measured from its first word, so
                // starting here would give just a shorter piece of it.
                if (d > 0 && g > 0 && !O[d - 1].key.isEmpty() && O[d - 1].key == N[g - 1].key && oldCandidate[d - 1]
                    && newCandidate[g - 1])
                    continue;
                size_t L = 0;
                while (d + L < O.size() && g + L < N.size() && newCandidate[g + L] && !O[d + L].key.isEmpty()
                       && O[d + L].key == N[g + L].key)
                    ++L;
                const double delta = std::abs(mid(O[d]) - mid(N[g]));
                // A run of two or more words may be 4 seconds apart, measured at its first word. A
                // single word is weaker evidence: it needs at least 5 characters and a distance of
                // 1.5 seconds at most, so a lone "the" does not join the chunks.
                const bool accepted = (L >= 2 && delta <= 4.0) || (L == 1 && keyLength(O[d].key) >= 5 && delta <= 1.5);
                if (!accepted)
                    continue;
                const double seamDistance = std::abs((mid(O[d]) + mid(O[d + L - 1])) / 2 - t);
                // The longest run wins, and among equals the one whose middle is closest to the
                // seam.
                if (!best || L > best->length || (L == best->length && seamDistance < best->seamDistance))
                    best = Best{d, g, L, seamDistance};
            }
        }
    }
    std::vector<Word> result;
    if (best) {
        // The switch from O to N falls in the middle of the run, away from the edges of both. For
        // O = a b c d and N = b c d e the run is b c d and h is 1: O gives a b, N gives c d e. A
        // run of one word has h = 0 and takes that word from N.
        const size_t h = best->length / 2;
        result.assign(O.begin(), O.begin() + static_cast<std::ptrdiff_t>(best->d + h));
        result.insert(result.end(), N.begin() + static_cast<std::ptrdiff_t>(best->g + h), N.end());
        return result;
    }
    // Without a shared run, time decides: words of N centred at or before the centre of O's last
    // word are taken as already present.
    std::vector<Word> kept;
    for (const Word &w : N) {
        if (O.empty() || mid(w) > mid(O.back()))
            kept.push_back(w);
    }
    // Timing may still let a few repeated words through, so the longest ending of O, up to 6
    // words, that equals the start of kept is removed from kept. When either list is empty, k
    // starts at 0 and the loop does not run.
    for (size_t k = std::min<size_t>({6, kept.size(), O.size()}); k >= 1; --k) {
        bool same = true;
        for (size_t i = 0; i < k && same; ++i) {
            const Word &o = O[O.size() - k + i];
            same = !o.key.isEmpty() && o.key == kept[i].key;
        }
        if (same) {
            kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    }
    result = O;
    result.insert(result.end(), kept.begin(), kept.end());
    return result;
}

std::vector<ChunkedTranscript::Word> ChunkedTranscript::words() const
{
    std::vector<Word> all;
    for (size_t i = 0; i < chunks.size(); ++i) {
        std::vector<Word> w = wordsOf(chunks[i], static_cast<int64_t>(i));
        // A window that starts with its chunk brings no repeated audio, so its words are appended
        // as they are.
        if (chunks[i].window.lower < chunks[i].range.lower)
            all = merge(all, w, static_cast<double>(chunks[i].range.lower) / kRate);
        else
            all.insert(all.end(), w.begin(), w.end());
    }
    return all;
}

ChunkedTranscript::Transcription ChunkedTranscript::transcription(const std::optional<QString> &language) const
{
    QByteArray buffer;
    std::vector<TokenSpan> spans;
    for (const Word &word : words()) {
        // Adds a space between two words when neither side has one, as at a segment's start. It is
        // added before the spans are taken, so it belongs to no token.
        if (!buffer.isEmpty() && buffer.back() != ' ' && !word.tokens.empty() && !word.tokens.front().bytes.isEmpty()
            && word.tokens.front().bytes.at(0) != ' ')
            buffer.append(' ');
        for (const WhisperTimedToken &token : word.tokens) {
            const int64_t before = buffer.size();
            buffer.append(token.bytes);
            spans.push_back(TokenSpan{before, static_cast<int64_t>(buffer.size()), token.probability});
        }
    }
    Transcription out;
    int64_t segments = 0;
    bool tokenless = false;
    for (const Chunk &c : chunks) {
        segments += static_cast<int64_t>(c.run.segments.size());
        // A run that has segments but no tokens would silently be missing from the buffer. A run
        // without segments is merely empty and does not count.
        if (!c.run.segments.empty()
            && std::all_of(c.run.segments.begin(), c.run.segments.end(), [](const auto &s) { return s.tokens.empty(); }))
            tokenless = true;
    }
    out.diagnostics.segmentCount = segments;
    // A given language takes precedence over the one the first chunk's run reported.
    out.diagnostics.languageCode = language ? language : (chunks.empty() ? std::nullopt : chunks.front().run.languageCode);

    // This path has no token spans to rely on, so tokenConfidences stays unset.
    if (tokenless || !validUtf8(buffer)) {
        QStringList texts;
        for (const Chunk &c : chunks)
            texts << transcriptText(c.run.segments).text;
        QString text = texts.join(QLatin1Char(' '));
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
        out.text = trimmedTranscript(text);
        return out;
    }
    const QString text = QString::fromUtf8(buffer);
    out.text = trimmedTranscript(text);
    // The spans are offsets into the untrimmed bytes, so both texts are passed.
    out.tokenConfidences = tokenConfidences(spans, text, out.text);
    return out;
}

} // namespace qh
