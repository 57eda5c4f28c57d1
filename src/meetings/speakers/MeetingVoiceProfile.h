#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace qh {

class Clock;

// What the user's own voice sounds like: up to 8 normalised voice embeddings, oldest first.
struct MeetingVoiceProfile {
    struct Exemplar {
        QDateTime addedAt;
        std::vector<float> embedding; // length 1
        bool operator==(const Exemplar &) const = default;
    };

    static constexpr size_t kMaximumExemplars = 8;

    qint64 version = 1;
    std::vector<Exemplar> exemplars;

    static std::vector<float> normalized(const std::vector<float> &values);
    static float cosineSimilarity(const std::vector<float> &a, const std::vector<float> &b);
    std::optional<std::vector<float>> centroid() const;
    // The label of the user's voice among the given ones, or none when unsure.
    std::optional<QString> matchingVoice(const QHash<QString, std::vector<float>> &voices) const;
    // Whether the embedding was accepted and kept: false for an unusable or unlike embedding,
    // and for one older than the 8 newest kept examples.
    bool learn(const std::vector<float> &embedding, const QDateTime &at);

    static Result<MeetingVoiceProfile> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingVoiceProfile &) const = default;
};

// Keeps the profile in "VoiceProfile.json" in the meetings folder. Holds nothing in memory: the
// file is the only state. Any thread; one operation at a time.
class MeetingVoiceProfileStore {
public:
    MeetingVoiceProfileStore(QString path, const Clock &clock);

    std::optional<MeetingVoiceProfile> load();
    // True when the profile learned the embedding and the file was written. A file that cannot
    // be decoded is moved aside first; a file of a newer version is copied aside whole (as
    // "<base>.version-<N>.json") and this version's profile starts in its place.
    bool learn(const std::vector<float> &embedding, const QDateTime &at);
    void remove();

private:
    QString m_path;
    const Clock &m_clock;
    std::mutex m_mutex;
};

} // namespace qh
