/*
 * Reads, writes, compares and hashes the address of one piece of a summary. The kind decides which
 * payload members count: indexCount says how many of the three indices are in use, and the
 * addition and correction kinds carry a text or a UUID instead. All four operations consult the
 * same rule, so values left in unused members neither reach the JSON nor affect equality or the
 * hash.
 */
#include "meetings/records/MeetingSummaryField.h"
#include "core/StoredJson.h"

#include <array>

namespace qh {

using meetingjson::Json;
using Kind = MeetingSummaryField::Kind;

namespace {

// Indexed by Kind, so the order must match the enum; the spellings are the member names in stored
// objects.
constexpr std::array<const char *, 15> kNames = {"gist",      "overview",  "topicHeading", "bullet",   "detail",
                                                 "decision",  "action",    "factLabel",    "factValue", "quote",
                                                 "participant", "question", "risk",         "addition", "correction"};
constexpr std::array<const char *, 3> kPayloadKeys = {"_0", "_1", "_2"};

} // namespace

// Zero means no index, not no payload: Addition and Correction keep theirs in line and correction.
// The switch has no default, which lets a compiler warn when a new kind is not handled.
int MeetingSummaryField::indexCount(Kind kind)
{
    switch (kind) {
    case Kind::Gist:
    case Kind::Overview:
    case Kind::Addition:
    case Kind::Correction:
        return 0;
    case Kind::Bullet:
        return 2;
    case Kind::Detail:
        return 3;
    case Kind::TopicHeading:
    case Kind::Decision:
    case Kind::Action:
    case Kind::FactLabel:
    case Kind::FactValue:
    case Kind::Quote:
    case Kind::Participant:
    case Kind::Question:
    case Kind::Risk:
        return 1;
    }
    return 0;
}

QString summaryFieldKindName(Kind kind)
{
    return QString::fromLatin1(kNames[size_t(kind)]);
}

Result<MeetingSummaryField> MeetingSummaryField::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("MeetingSummaryField: expected an object"));
    std::optional<Kind> found;
    int count = 0;
    // The scan does not stop at the first hit, because two known names in one object must be
    // rejected. Unknown members are not counted, so {"gist": {}, "x": 1} still reads as Gist.
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (value.contains(kNames[i])) {
            ++count;
            found = Kind(i);
        }
    }
    if (count != 1)
        return meetingjson::decodeError(QStringLiteral("Invalid number of keys found, expected one."));
    const Json &inner = value.at(kNames[size_t(*found)]);
    const QString where = QStringLiteral("MeetingSummaryField.") + summaryFieldKindName(*found);
    if (!inner.is_object())
        return meetingjson::decodeError(where + QStringLiteral(": expected an object"));
    MeetingSummaryField field;
    field.kind = *found;
    // The pointers let one loop fill as many indices as the kind has: a detail with _0 = 1, _1 = 2
    // and _2 = 3 sets first, second and third in that order.
    qint64 *indices[] = {&field.first, &field.second, &field.third};
    for (int i = 0; i < indexCount(*found); ++i) {
        if (!inner.contains(kPayloadKeys[i]))
            return meetingjson::decodeError(where + QStringLiteral(": key not found ") + QLatin1String(kPayloadKeys[i]));
        const auto index = json::toInteger(inner.at(kPayloadKeys[i]));
        if (!index)
            return meetingjson::decodeError(where + QStringLiteral(": type mismatch at ") + QLatin1String(kPayloadKeys[i]));
        *indices[i] = *index;
    }
    if (*found == Kind::Addition || *found == Kind::Correction) {
        if (!inner.contains("_0"))
            return meetingjson::decodeError(where + QStringLiteral(": key not found _0"));
        // Both kinds are read as text first, so a correction that is not a string is reported as a
        // type mismatch and a string that is not a UUID as corrupted data.
        const auto text = json::toString(inner.at("_0"));
        if (!text)
            return meetingjson::decodeError(where + QStringLiteral(": type mismatch at _0"));
        if (*found == Kind::Addition) {
            field.line = *text;
        } else {
            const auto id = json::toUuid(inner.at("_0"));
            if (!id)
                return meetingjson::decodeError(where + QStringLiteral(": data corrupted at _0, not a UUID"));
            field.correction = *id;
        }
    }
    return field;
}

Json MeetingSummaryField::toJson() const
{
    Json inner = Json::object();
    const qint64 indices[] = {first, second, third};
    for (int i = 0; i < indexCount(kind); ++i)
        inner[kPayloadKeys[i]] = indices[i];
    if (kind == Kind::Addition)
        inner["_0"] = json::fromString(line);
    else if (kind == Kind::Correction)
        inner["_0"] = json::fromUuid(correction);
    Json out = Json::object();
    out[kNames[size_t(kind)]] = std::move(inner);
    return out;
}

bool MeetingSummaryField::operator==(const MeetingSummaryField &o) const
{
    if (kind != o.kind)
        return false;
    // Enters at the kind's highest index and falls through to the lower ones: a detail compares
    // third, second and first, a bullet only second and first.
    switch (indexCount(kind)) {
    case 3:
        if (third != o.third)
            return false;
        [[fallthrough]];
    case 2:
        if (second != o.second)
            return false;
        [[fallthrough]];
    case 1:
        return first == o.first;
    default:
        break;
    }
    if (kind == Kind::Addition)
        return meetingjson::sameText(line, o.line);
    if (kind == Kind::Correction)
        return correction == o.correction;
    return true;
}

size_t qHash(const MeetingSummaryField &field, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(field.kind));
    const qint64 indices[] = {field.first, field.second, field.third};
    for (int i = 0; i < MeetingSummaryField::indexCount(field.kind); ++i)
        seed = combine(seed, indices[i]);
    // Keys that compare equal must hash equal. Equality uses sameText for the line, so the hash
    // takes the composed form, in which "é" as one character and as "e" plus an accent are the
    // same.
    if (field.kind == Kind::Addition)
        seed = combine(seed, field.line.normalized(QString::NormalizationForm_C));
    else if (field.kind == Kind::Correction)
        seed = combine(seed, field.correction);
    return seed;
}

} // namespace qh
