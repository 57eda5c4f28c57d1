/*
 * Compares voice embeddings by direction and stores a small set of them as JSON. Embeddings are
 * scaled to unit length on learning, the centroid of the kept ones stands for the voice, and
 * cosine similarity to it decides both which voice matches and whether a new embedding is
 * accepted. The store wraps this in file access: load reads and decodes under a mutex, while learn
 * holds the same mutex through read, change and write, so two calls on one store cannot lose each
 * other's result.
 */
#include "meetings/speakers/MeetingVoiceProfile.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/NewerVersionCopy.h"
#include "meetings/store/MeetingStore.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace qh {

using meetingjson::Json;

// Divides by the Euclidean length, so {3, 4} becomes {0.6, 0.8}. An empty result means there is no
// usable direction, and callers must check for it.
std::vector<float> MeetingVoiceProfile::normalized(const std::vector<float> &values)
{
    float sum = 0;
    for (float v : values)
        sum += v * v;
    const float length = std::sqrt(sum);
    // Written as a negation so that a NaN sum fails too; the second test catches a sum that
    // overflowed to infinity.
    if (!(sum > 0) || !std::isfinite(length))
        return {};
    std::vector<float> out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = values[i] / length;
    return out;
}

// Gives 0, which reads as unrelated, for vectors of different widths, empty ones or ones without
// length, so callers need no checks of their own.
float MeetingVoiceProfile::cosineSimilarity(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    float dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    if (!(na > 0) || !(nb > 0))
        return 0;
    return dot / (std::sqrt(na) * std::sqrt(nb));
}

// None without exemplars, but an empty vector when they cancel out or have no width. Scaling the
// sum gives the same direction as scaling the mean, so there is no division by the count.
std::optional<std::vector<float>> MeetingVoiceProfile::centroid() const
{
    if (exemplars.empty())
        return std::nullopt;
    const size_t width = exemplars.front().embedding.size();
    std::vector<float> sum(width, 0.0f);
    if (width != 0) {
        for (const Exemplar &e : exemplars) {
            // The first exemplar sets the width; one of another width is left out, as adding it
            // could index past its end.
            if (e.embedding.size() != width)
                continue;
            for (size_t i = 0; i < width; ++i)
                sum[i] += e.embedding[i];
        }
    }
    return normalized(sum);
}

// Needs at least 3 exemplars, a best score of 0.55 or more, and a clear lead over the runner-up.
std::optional<QString> MeetingVoiceProfile::matchingVoice(const QHash<QString, std::vector<float>> &voices) const
{
    if (exemplars.size() < 3)
        return std::nullopt;
    const std::vector<float> center = centroid().value_or(std::vector<float>());
    std::vector<std::pair<float, QString>> scored;
    for (auto it = voices.cbegin(); it != voices.cend(); ++it)
        scored.emplace_back(cosineSimilarity(normalized(it.value()), center), it.key());
    // Best score first; equal scores go by label, since a QHash has no fixed order of iteration.
    std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (scored.empty() || scored.front().first < 0.55f)
        return std::nullopt;
    if (scored.size() == 1)
        return scored.front().second;
    // With scores 0.70 and 0.58 the lead is 0.12 and the first is returned; with 0.70 and 0.65 the
    // two are too close and none is.
    if (scored[0].first - scored[1].first >= 0.1f)
        return scored.front().second;
    return std::nullopt;
}

bool MeetingVoiceProfile::learn(const std::vector<float> &embedding, const QDateTime &at)
{
    const std::vector<float> unit = normalized(embedding);
    if (unit.empty())
        return false;
    // The first three embeddings are taken without comparison. From then on an unlike one is
    // refused, and so is one whose width differs from the centroid's, as that scores 0.
    if (exemplars.size() >= 3 && cosineSimilarity(*centroid(), unit) < 0.45f)
        return false;
    // The binary search below needs date order, which decoding a file does not check.
    std::stable_sort(exemplars.begin(), exemplars.end(), [](const Exemplar &a, const Exemplar &b) { return a.addedAt < b.addedAt; });
    // Kept in date order and trimmed to the 8 newest: an example dated before all 8 kept ones
    // would be dropped again at once, so it is not learned (and nothing changes).
    const auto position = std::upper_bound(exemplars.begin(), exemplars.end(), at,
                                           [](const QDateTime &date, const Exemplar &e) { return date < e.addedAt; });
    const size_t before = size_t(position - exemplars.begin());
    const size_t total = exemplars.size() + 1;
    // With 8 kept, total is 9 and before must be at least 1. A date equal to the oldest lands
    // after it, so before is 1 and the new one replaces the oldest.
    if (total > kMaximumExemplars && before < total - kMaximumExemplars)
        return false;
    exemplars.insert(position, Exemplar{at, unit});
    if (exemplars.size() > kMaximumExemplars)
        exemplars.erase(exemplars.begin(), exemplars.end() - kMaximumExemplars);
    return true;
}

// One bad exemplar fails the whole decode. Any integer version passes here; the store decides
// which ones it uses.
Result<MeetingVoiceProfile> MeetingVoiceProfile::fromJson(const Json &value)
{
    const Json *version = meetingjson::member(value, "version");
    const Json *exemplars = meetingjson::member(value, "exemplars");
    if (!version || !meetingjson::exactInteger(*version) || !exemplars || !exemplars->is_array())
        return meetingjson::decodeError(QStringLiteral("voice profile: version or exemplars"));
    MeetingVoiceProfile profile;
    profile.version = *meetingjson::exactInteger(*version);
    for (const Json &e : *exemplars) {
        const Json *added = meetingjson::member(e, "addedAt");
        const Json *embedding = meetingjson::member(e, "embedding");
        // A number no date can hold (a damaged file) makes the file undecodable, not a date.
        const std::optional<QDateTime> addedAt = added ? json::toDate(*added) : std::nullopt;
        if (!addedAt || !embedding || !embedding->is_array())
            return meetingjson::decodeError(QStringLiteral("voice profile: exemplar"));
        Exemplar exemplar{*addedAt, {}};
        for (const Json &v : *embedding) {
            if (!v.is_number())
                return meetingjson::decodeError(QStringLiteral("voice profile: embedding"));
            exemplar.embedding.push_back(v.get<float>());
        }
        profile.exemplars.push_back(std::move(exemplar));
    }
    return profile;
}

Json MeetingVoiceProfile::toJson() const
{
    Json list = Json::array();
    for (const Exemplar &e : exemplars) {
        Json values = Json::array();
        for (float v : e.embedding)
            values.push_back(meetingjson::fromFloat(v));
        Json o = Json::object();
        o["addedAt"] = json::fromDate(e.addedAt);
        o["embedding"] = std::move(values);
        list.push_back(std::move(o));
    }
    Json o = Json::object();
    o["version"] = version;
    o["exemplars"] = std::move(list);
    return o;
}

// The clock is held by reference and must outlive the store.
MeetingVoiceProfileStore::MeetingVoiceProfileStore(QString path, const Clock &clock)
    : m_path(std::move(path)), m_clock(clock)
{
}

std::optional<MeetingVoiceProfile> MeetingVoiceProfileStore::load()
{
    std::lock_guard lock(m_mutex);
    auto bytes = MeetingStore::readBytes(m_path);
    if (!bytes)
        return std::nullopt;
    auto value = json::decode(*bytes);
    if (!value)
        return std::nullopt;
    auto profile = MeetingVoiceProfile::fromJson(*value);
    // A newer version counts as no profile, even if its fields decode; the file is left untouched.
    if (!profile || profile->version > 1)
        return std::nullopt;
    return *profile;
}

bool MeetingVoiceProfileStore::learn(const std::vector<float> &embedding, const QDateTime &at)
{
    std::lock_guard lock(m_mutex);
    MeetingVoiceProfile profile;
    auto bytes = MeetingStore::readBytes(m_path);
    if (bytes) {
        auto value = json::decode(*bytes);
        // The version is read on its own before the full decode, so a newer file is recognised
        // even when its exemplars have a layout this code cannot decode.
        std::optional<qint64> version;
        if (value) {
            if (const Json *v = meetingjson::member(*value, "version"))
                version = meetingjson::exactInteger(*v);
        }
        // A profile from a newer release is copied aside whole, and this release starts its own
        // in its place: after a downgrade the voice is learned again, and the newer file is kept.
        if (version && *version > 1) {
            if (!keepNewerVersionCopy(m_path, *version))
                return false;
        } else if (auto decoded = value ? MeetingVoiceProfile::fromJson(*value) : Result<MeetingVoiceProfile>(value.error())) {
            profile = *decoded;
        } else if (!moveUnreadableFileAside(m_path, m_clock.wallNow())) {
            // A damaged profile that cannot be kept aside is not overwritten either.
            return false;
        }
    } else if (!MeetingStore::isMissingFile(bytes.error())) {
        // Only a missing file may start an empty profile. After any other read error, writing
        // could replace exemplars that are still there.
        return false;
    }
    // A refused embedding ends here, before anything is written.
    if (!profile.learn(embedding, at))
        return false;
    if (!createPrivateDirectory(QFileInfo(m_path).absolutePath()))
        return false;
    return meetingjson::writeMeetingFile(m_path, profile.toJson()).ok();
}

void MeetingVoiceProfileStore::remove()
{
    // Waits for a learn under way, which could otherwise write the file back after its removal.
    std::lock_guard lock(m_mutex);
    QFile::remove(m_path);
}

} // namespace qh
