/*
 * Picks a language by adding the log of each candidate's detected probability to a weighted log of
 * its prior, where the priors grow out of the counts that observe collects. A confident language
 * outside the candidates can win before any scoring. Only observe changes state, so a choice has
 * no effect on later ones until its outcome is passed there.
 */
#include "meetings/capture/live/MeetingLanguagePolicy.h"

#include <cmath>

namespace qh {

QMap<QString, double> MeetingLanguagePolicy::priors() const
{
    int64_t total = 0;
    for (const int64_t c : m_counts)
        total += c;
    // One is added to each count, so a candidate not heard yet never gets a zero prior, whose
    // logarithm would be minus infinity. With two candidates counted 3 and 0, the priors are 4/5
    // and 1/5.
    QMap<QString, double> result;
    for (const QString &c : m_candidates)
        result.insert(c, double(m_counts.value(c, 0) + 1) / double(m_candidates.size() + total));
    return result;
}

MeetingLanguagePolicy::Choice MeetingLanguagePolicy::choose(const QMap<QString, float> &p, double s) const
{
    float mass = 0;
    for (const QString &c : m_candidates)
        mass += p.value(c, 0.0f);

    // The most probable detected language, first met on ties (QMap iterates in key order).
    QString topDetected;
    float topProbability = -1;
    for (auto it = p.cbegin(); it != p.cend(); ++it) {
        if (it.value() > topProbability) {
            topProbability = it.value();
            topDetected = it.key();
        }
    }

    if (s >= 3 && mass <= 0.1f && !topDetected.isEmpty() && !m_candidates.contains(topDetected) && topProbability >= 0.8f)
        return {topDetected, topProbability, QStringLiteral("foreign")};

    if (m_candidates.size() >= 2) {
        const QMap<QString, double> prior = priors();
        // The weight of the prior falls as speech gets longer. With probabilities 0.3 and 0.6 and
        // priors 0.8 and 0.2, weight 1 compares 0.24 with 0.12 and the first wins as "prior";
        // weight 0.2 compares about 0.29 with 0.43 and the second wins as "detected".
        const double w = s < 3 ? 1.0 : (s < 8 ? 0.5 : 0.2);
        QString best;
        double bestScore = 0;
        QString top;
        float topValue = 0;
        bool first = true;
        for (const QString &c : m_candidates) {
            const float pc = p.value(c, 0.0f);
            // The floor keeps the logarithm finite for a candidate the engine gave no probability
            // or almost none.
            const double value = p.contains(c) && pc > 0.000001f ? double(pc) : 0.000001;
            const double score = std::log(value) + w * std::log(prior.value(c));
            if (first || score > bestScore) {
                best = c;
                bestScore = score;
            }
            if (first || pc > topValue) {
                top = c;
                topValue = pc;
            }
            first = false;
        }
        return {best, p.value(best, 0.0f), best == top ? QStringLiteral("detected") : QStringLiteral("prior")};
    }
    if (m_candidates.size() == 1)
        return {m_candidates.front(), p.value(m_candidates.front(), 0.0f), QStringLiteral("only")};

    // No candidates: the most probable detected language, else English.
    if (!topDetected.isEmpty())
        return {topDetected, topProbability, QStringLiteral("detected")};
    return {QStringLiteral("en"), 0.0f, QStringLiteral("detected")};
}

void MeetingLanguagePolicy::observe(const QString &language, float probability, double speechSeconds)
{
    // Short or unsure segments are not counted, since a wrong count would pull later short
    // segments the same way.
    if (!m_candidates.contains(language) || speechSeconds < 4 || probability < 0.8f)
        return;
    m_counts[language] += 1;
}

} // namespace qh
