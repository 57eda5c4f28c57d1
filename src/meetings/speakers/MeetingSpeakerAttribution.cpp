/*
 * Turns timed words and speaker turns into utterances, each with one speaker label. Each track is
 * handled alone: its words get labels from the turns, a chain of passes fills and corrects them,
 * and neighbouring words with the same label are joined. The passes share a label list that runs
 * parallel to the sorted words, so neither may be reordered on its own. At the end the utterances
 * of both tracks are merged by start, and those that overlap are marked.
 */
#include "meetings/speakers/MeetingSpeakerAttribution.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <limits>

namespace qh::MeetingSpeakerAttribution {

namespace {

using Label = std::optional<QString>;

bool isLineBreak(QChar c)
{
    return (c >= QChar(0x0A) && c <= QChar(0x0D)) || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

// An ending line break hides the mark before it: "Yes. " ends a sentence, "Yes." followed by a
// newline does not. Text that is empty or all spaces does not either.
bool endsSentence(const QString &text)
{
    // Trimmed of spaces but not of line breaks of any kind.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace() && !isLineBreak(text.at(end - 1)))
        --end;
    if (end == 0)
        return false;
    static const QString marks = QStringLiteral(".?!\u2026\u3002\uFF1F\uFF01");
    return marks.contains(text.at(end - 1));
}

// Labels from the turns: most overlap, else the nearest turn within reach.
std::vector<Label> labelFromTurns(const std::vector<MeetingTimedWord> &words, const std::vector<MeetingSpeakerTurn> &turns,
                                  const AttributionOptions &options)
{
    // Words start without a label and stay so when there are no turns or none is near enough; the
    // later passes tell such words by the empty optional.
    std::vector<Label> labels(words.size());
    if (turns.empty())
        return labels;
    // Turns sorted by start; a word only looks at turns that can reach it. maxEnd[i] is the
    // largest end among turns 0..i, so the scan can start where no earlier turn reaches.
    std::vector<double> maxEnd(turns.size());
    // With ends 5, 3 and 8 the running maximum is 5, 5, 8. It never falls, which the binary search
    // below needs: a word starting at 5 begins at the third turn, one starting at 4 at the first.
    double running = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < turns.size(); ++i) {
        running = std::max(running, turns[i].end);
        maxEnd[i] = running;
    }
    for (size_t w = 0; w < words.size(); ++w) {
        const double s = words[w].start, e = words[w].end;
        double best = 0;
        std::optional<size_t> bestTurn;
        // First turn that could end after s.
        const size_t from = size_t(std::lower_bound(maxEnd.begin(), maxEnd.end(), s,
                                                    [](double v, double x) { return v <= x; }) - maxEnd.begin());
        for (size_t t = from; t < turns.size() && turns[t].start < e; ++t) {
            // The running maximum says only that some turn up to here reaches past the word's
            // start. In the example above, the turn ending at 3 is still met by the word starting
            // at 4 and is skipped here.
            if (turns[t].end <= s)
                continue;
            const double overlap = std::min(e, turns[t].end) - std::max(s, turns[t].start);
            // Strictly greater, so the earlier of two equal overlaps wins. A word of zero length
            // has an overlap of 0 with a turn around it and goes on to the nearest-turn search,
            // where its distance is 0.
            if (overlap > best) {
                best = overlap;
                bestTurn = t;
            }
        }
        if (bestTurn) {
            labels[w] = turns[*bestTurn].label;
            continue;
        }
        // Distance is measured from the word's midpoint. For a word from 4.0 to 4.4 that is 4.2: a
        // turn ending at 3.7 is 0.5 away and one starting at 5.0 is 0.8 away, so the first is
        // taken if 0.5 is within the limit.
        const double m = (s + e) / 2;
        double nearest = std::numeric_limits<double>::infinity();
        std::optional<size_t> nearestTurn;
        for (size_t t = 0; t < turns.size(); ++t) {
            double d = 0;
            if (m < turns[t].start)
                d = turns[t].start - m;
            else if (m > turns[t].end)
                d = m - turns[t].end;
            if (d < nearest) {
                nearest = d;
                nearestTurn = t;
            }
            // Later turns start later still; none can come nearer from before the midpoint.
            if (turns[t].start > m && turns[t].start - m > nearest)
                break;
        }
        if (nearestTurn && nearest <= options.nearestTurnMaxDistance)
            labels[w] = turns[*nearestTurn].label;
    }
    return labels;
}

// Gives the unlabelled words of a segment the label most of its labelled words have; words that
// have a label keep it. With one word each for "B" and "A", "A" wins. A segment without any label
// is left for fillGaps.
void segmentMajority(const std::vector<MeetingTimedWord> &words, std::vector<Label> &labels)
{
    QHash<QString, std::vector<size_t>> groups;
    std::vector<QString> order;
    for (size_t i = 0; i < words.size(); ++i) {
        auto it = groups.find(words[i].segmentKey);
        if (it == groups.end()) {
            order.push_back(words[i].segmentKey);
            it = groups.insert(words[i].segmentKey, {});
        }
        it->push_back(i);
    }
    for (const QString &key : order) {
        const std::vector<size_t> &members = groups[key];
        QMap<QString, int> counts; // ordered by label, so the first of equal counts wins
        for (size_t i : members) {
            if (labels[i])
                ++counts[*labels[i]];
        }
        if (counts.isEmpty())
            continue;
        QString winner;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                winner = it.key();
            }
        }
        for (size_t i : members) {
            if (!labels[i])
                labels[i] = winner;
        }
    }
}

// Carries each label forward over the gap after it, then gives the words before the first label
// that label: none, A, none, B becomes A, A, A, B. Afterwards either every word has a label or
// none has.
void fillGaps(std::vector<Label> &labels)
{
    Label previous;
    std::optional<size_t> firstLabelled;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i]) {
            if (!firstLabelled)
                firstLabelled = i;
            previous = labels[i];
        } else if (previous) {
            labels[i] = previous;
        }
    }
    if (firstLabelled) {
        for (size_t i = 0; i < *firstLabelled; ++i)
            labels[i] = labels[*firstLabelled];
    }
}

void smoothIslands(const std::vector<MeetingTimedWord> &words, std::vector<Label> &labels, const AttributionOptions &options)
{
    const size_t n = labels.size();
    size_t i = 0;
    while (i < n) {
        size_t j = i + 1;
        while (j < n && labels[j] == labels[i])
            ++j;
        // An island is a run between two runs of one same label. It must keep to both limits: at
        // most islandMaxWords words, and shorter than islandMaxDuration from its first word's
        // start to its last word's end.
        if (i > 0 && j < n && labels[i - 1] == labels[j] && labels[i] != labels[j]
            && int(j - i) <= options.islandMaxWords && words[j - 1].end - words[i].start < options.islandMaxDuration) {
            for (size_t k = i; k < j; ++k)
                labels[k] = labels[j];
        }
        // Later runs see the labels already changed. With single short words A B A B A, the first
        // B becomes A, the middle A then no longer stands between two Bs, and the second B becomes
        // A too.
        i = j;
    }
}

// Shifts a speaker change that falls inside a sentence to a sentence end close by, relabelling the
// words in between. Without one in reach the change stays where it is.
void moveToSentenceEnds(const std::vector<MeetingTimedWord> &words, std::vector<Label> &labels, const AttributionOptions &options)
{
    const size_t n = words.size();
    std::vector<bool> ends(n);
    for (size_t i = 0; i < n; ++i)
        ends[i] = endsSentence(words[i].text);
    size_t i = 1;
    while (i < n) {
        const Label p = labels[i - 1];
        const Label c = labels[i];
        if (p == c || ends[i - 1]) {
            ++i;
            continue;
        }
        size_t next = i + 1;
        // `k` is the distance in words. The nearest end wins, and at equal distance the backward
        // one, since it is tried first.
        for (int k = 1; k <= std::max(1, options.sentenceLookaround); ++k) {
            const size_t uk = size_t(k);
            // Backwards: the change moves to just after an earlier sentence end.
            if (i >= 1 + uk && ends[i - 1 - uk]) {
                // For a change at word 5 and k = 1, word 3 must end a sentence, and word 4 goes to
                // the new speaker. All words moved must belong to the previous speaker, or a third
                // speaker's words would be overwritten.
                bool allP = true;
                for (size_t m = i - uk; m < i; ++m)
                    allP = allP && labels[m] == p;
                if (allP) {
                    for (size_t m = i - uk; m < i; ++m)
                        labels[m] = c;
                    next = i + 1;
                    goto moved;
                }
            }
            // Forwards: to just after a later sentence end that is not the track's last word.
            if (i - 1 + uk < n && i - 1 + uk != n - 1 && ends[i - 1 + uk]) {
                bool allC = true;
                for (size_t m = i; m <= i - 1 + uk; ++m)
                    allC = allC && labels[m] == c;
                if (allC) {
                    for (size_t m = i; m <= i - 1 + uk; ++m)
                        labels[m] = p;
                    // For a change at word 5 and k = 1, word 5 goes to the previous speaker and
                    // the change now lies at word 6, just after a sentence end. It needs no second
                    // look, so the scan resumes at word 7.
                    next = i + uk + 1;
                    goto moved;
                }
            }
        }
    moved:
        i = next;
    }
}

} // namespace

std::vector<AttributedUtterance> attribute(const std::vector<MeetingTimedWord> &allWords,
                                           const std::vector<MeetingSpeakerTurn> &allTurns, const AttributionOptions &options)
{
    std::vector<AttributedUtterance> result;
    for (MeetingTrack track : kMeetingTracks) {
        std::vector<MeetingTimedWord> words;
        for (const MeetingTimedWord &w : allWords) {
            if (w.track == track)
                words.push_back(w);
        }
        if (words.empty())
            continue;
        // The search for turns, the gap filling and the joining all rely on time order. The sort
        // is stable, so words with equal starts keep the order they came in.
        std::stable_sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
        std::vector<MeetingSpeakerTurn> turns;
        for (const MeetingSpeakerTurn &t : allTurns) {
            if (t.track == track)
                turns.push_back(t);
        }
        std::stable_sort(turns.begin(), turns.end(), [](const auto &a, const auto &b) { return a.start < b.start; });

        std::vector<Label> labels = labelFromTurns(words, turns, options);
        // The order of the passes matters. fillGaps leaves no gaps once a label exists, so the
        // segment majority has to come first; smoothing then compares complete runs, and the
        // sentence pass moves only the changes that remain.
        segmentMajority(words, labels);
        fillGaps(labels);
        smoothIslands(words, labels, options);
        moveToSentenceEnds(words, labels, options);

        // An index rather than a pointer, because push_back may move the elements of `result`. It
        // starts empty for each track, so an utterance does not continue across tracks.
        std::optional<size_t> last;
        for (size_t i = 0; i < words.size(); ++i) {
            const QString label = labels[i].value_or(kUnknownLabel);
            if (last) {
                AttributedUtterance &u = result[*last];
                // The gap runs from the end of the utterance's last word, the duration from the
                // start of its first word to the end of this one. Both limits are inclusive; past
                // either, the same speaker gets a new utterance.
                if (u.label == label && words[i].start - u.words.back().end <= options.utteranceMaxGap
                    && words[i].end - u.words.front().start <= options.utteranceMaxDuration) {
                    u.words.push_back(words[i]);
                    continue;
                }
            }
            result.push_back(AttributedUtterance{track, label, {words[i]}, false});
            last = result.size() - 1;
        }
    }
    // On equal starts the microphone's utterance stays first, as its track was handled first.
    std::stable_sort(result.begin(), result.end(), [](const auto &a, const auto &b) { return a.start() < b.start(); });
    for (size_t a = 0; a < result.size(); ++a) {
        for (size_t b = a + 1; b < result.size(); ++b) {
            if (result[b].start() >= result[a].end())
                break;
            // Sorting puts b's start at or after a's, so the overlap begins at b's start. With a
            // ending at 14, a later b starting at 13.5 overlaps by 0.5 and both are marked; one
            // starting at 13.8 overlaps by 0.2 and is not.
            const double overlap = std::min(result[a].end(), result[b].end()) - result[b].start();
            if (overlap > 0.25 && (result[a].track != result[b].track || result[a].label != result[b].label)) {
                result[a].overlapsOther = true;
                result[b].overlapsOther = true;
            }
        }
    }
    return result;
}

} // namespace qh::MeetingSpeakerAttribution
