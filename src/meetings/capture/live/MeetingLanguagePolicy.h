#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qh {

// Chooses a segment's language from the engine's detected probabilities, the user's candidate
// languages and how often each candidate was already heard with confidence on this track. Short
// segments lean on the meeting so far, long ones on their own evidence. A plain value.
class MeetingLanguagePolicy {
public:
    struct Choice {
        QString language;
        float probability = 0;
        QString source; // "foreign", "detected", "prior" or "only"
        bool operator==(const Choice &) const = default;
    };

    explicit MeetingLanguagePolicy(QStringList candidates = {}) : m_candidates(std::move(candidates)) {}

    Choice choose(const QMap<QString, float> &probabilities, double speechSeconds) const;
    void observe(const QString &language, float probability, double speechSeconds);
    QMap<QString, double> priors() const;

    const QStringList &candidates() const { return m_candidates; }
    const QMap<QString, int64_t> &counts() const { return m_counts; }
    bool operator==(const MeetingLanguagePolicy &) const = default;

private:
    QStringList m_candidates;
    QMap<QString, int64_t> m_counts;
};

} // namespace qh
