/*
 * Reads and writes the JSON of the meeting folders and maps icons and colours to the names they
 * are stored under. Reading handles folders, memberships and series rules one after the other,
 * with a helper for each kind of entry; a helper that gives nothing empties its own list and
 * leaves the other two. Links between the lists are not checked, so a membership or rule may name
 * a folder that was not read. Writing gives the same shapes back. The hash of a series key has to
 * agree with its comparison, so both must cover the same fields.
 */
#include "meetings/records/MeetingFolders.h"
#include "core/StoredJson.h"

#include <QHash>

#include <array>

namespace qh {

using meetingjson::Json;

namespace {

// Indexed by the enum's value, so order and count must match FolderIcon: Rocket is 6, and index 6
// holds "rocket". A name inserted in the wrong place shifts the ones after it. These names are
// also what is stored, so a folder saved under a name that is later changed here reads as having
// no icon.
constexpr std::array kIconNames{"folder", "briefcase", "users", "user", "building", "calendar", "rocket", "target",
                                "lightbulb", "chart", "money", "handshake", "megaphone", "presentation", "code",
                                "terminal", "palette", "pen", "book", "school", "science", "health", "law", "globe",
                                "travel", "heart", "star", "flag", "music", "camera", "coffee", "home"};
constexpr std::array kColorNames{"ink", "red", "orange", "yellow", "green", "blue", "purple", "pink"};

// -63114076800 s from 2001: the distant past that a folder without a date reads as.
const QDateTime &distantPast()
{
    static const QDateTime date = json::fromReferenceSeconds(-63114076800.0);
    return date;
}

// Only the id is required. The other fields have fallbacks, and an icon or colour name that is not
// in the tables reads as absent instead of rejecting the folder.
std::optional<MeetingFolder> readFolder(const Json &v)
{
    const auto id = json::uuid(v, "id");
    if (!id)
        return std::nullopt;
    MeetingFolder f;
    f.id = *id;
    f.name = json::string(v, "name").value_or(QString());
    f.details = json::string(v, "details").value_or(QString());
    if (const auto icon = json::string(v, "icon"))
        f.icon = folderIconFromName(*icon);
    if (const auto color = json::string(v, "color"))
        f.color = folderColorFromName(*color);
    f.createdAt = json::date(v, "createdAt").value_or(distantPast());
    // Relies on createdAt being set just before. A folder with neither date gets the distant past
    // for both.
    f.updatedAt = json::date(v, "updatedAt").value_or(f.createdAt);
    return f;
}

std::optional<MeetingFolderMembership> readMembership(const Json &v)
{
    const auto folder = json::uuid(v, "folderID");
    const auto added = json::date(v, "addedAt");
    const Json *via = meetingjson::member(v, "via");
    if (!folder || !added || !via || !via->is_object())
        return std::nullopt;
    MeetingFolderMembership m{*folder, *added, {}};
    // Any kind but "series" leaves seriesRule absent, which marks the meeting as filed by the
    // user. A missing kind takes that path too, since an empty optional never equals a text.
    if (json::string(*via, "kind") == QStringLiteral("series"))
        m.via.seriesRule = json::uuid(*via, "rule");
    return m;
}

std::optional<MeetingSeriesKey> readKey(const Json &v)
{
    if (!v.is_object())
        return std::nullopt;
    MeetingSeriesKey key;
    // Each of the four fields may be missing, so {} reads as a key with nothing set. A present
    // field that is not a string rejects the key, and the rule with it.
    for (const auto &[name, target] : {std::pair{"externalID", &key.externalID}, std::pair{"itemID", &key.itemID},
                                       std::pair{"calendarID", &key.calendarID}, std::pair{"title", &key.title}}) {
        if (const Json *field = meetingjson::member(v, name)) {
            if (!field->is_string())
                return std::nullopt;
            *target = *json::toString(*field);
        }
    }
    return key;
}

std::optional<MeetingSeriesRule> readRule(const Json &v)
{
    const auto id = json::uuid(v, "id");
    const auto folder = json::uuid(v, "folderID");
    const Json *series = meetingjson::member(v, "series");
    const auto created = json::date(v, "createdAt");
    const auto key = series ? readKey(*series) : std::nullopt;
    if (!id || !folder || !key || !created)
        return std::nullopt;
    // Filled by position, in the order the struct declares its members. The first two are both
    // QUuid, so swapping them would still compile.
    MeetingSeriesRule rule{*id, *folder, *key, *created, {}};
    // A missing date is normal, but a present one that cannot be read rejects the rule instead of
    // letting it pass for one that was never backfilled.
    if (const Json *backfilled = meetingjson::member(v, "backfilledAt")) {
        rule.backfilledAt = json::toDate(*backfilled);
        if (!rule.backfilledAt)
            return std::nullopt;
    }
    return rule;
}

bool sameDate(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

// The index is not range-checked, so the value must be one of the enumerators.
QString folderIconName(FolderIcon icon) { return QLatin1String(kIconNames[size_t(icon)]); }
// The match is exact and case-sensitive: "rocket" gives Rocket, "Rocket" gives nothing.
std::optional<FolderIcon> folderIconFromName(const QString &name)
{
    for (size_t i = 0; i < kIconNames.size(); ++i)
        if (name == QLatin1String(kIconNames[i]))
            return FolderIcon(i);
    return std::nullopt;
}
std::vector<FolderIcon> allFolderIcons()
{
    std::vector<FolderIcon> all;
    for (size_t i = 0; i < kIconNames.size(); ++i)
        all.push_back(FolderIcon(i));
    return all;
}
QString folderColorName(FolderColor color) { return QLatin1String(kColorNames[size_t(color)]); }
std::optional<FolderColor> folderColorFromName(const QString &name)
{
    for (size_t i = 0; i < kColorNames.size(); ++i)
        if (name == QLatin1String(kColorNames[i]))
            return FolderColor(i);
    return std::nullopt;
}
std::vector<FolderColor> allFolderColors()
{
    std::vector<FolderColor> all;
    for (size_t i = 0; i < kColorNames.size(); ++i)
        all.push_back(FolderColor(i));
    return all;
}

FolderAppearance MeetingFolder::appearance() const
{
    // An absent optional also compares unequal to a default, so the branch runs and copies the
    // absence. Rocket is copied, while a stored Folder is skipped, so both Folder and absent end
    // as absent.
    FolderAppearance a;
    if (icon != FolderIcon::Folder)
        a.icon = icon;
    if (color != FolderColor::Ink)
        a.color = color;
    return a;
}

// Compares the stored icon and colour, not the appearance: a folder with ink set explicitly
// differs from one with no colour, although both look the same.
bool MeetingFolder::operator==(const MeetingFolder &o) const
{
    return id == o.id && meetingjson::sameText(name, o.name) && meetingjson::sameText(details, o.details)
        && icon == o.icon && color == o.color && createdAt == o.createdAt && updatedAt == o.updatedAt;
}

bool MeetingSeriesKey::operator==(const MeetingSeriesKey &o) const
{
    using meetingjson::sameText;
    return sameText(externalID, o.externalID) && sameText(itemID, o.itemID) && sameText(calendarID, o.calendarID)
        && sameText(title, o.title);
}

size_t qHash(const MeetingSeriesKey &key, size_t seed)
{
    // Canonical forms, so that equal keys hash alike; an absent field hashes apart from any text.
    QtPrivate::QHashCombine combine;
    // Presence is mixed in for each field, so it matters which field holds a text. "Sync" as
    // itemID alone feeds in false, true, "Sync", false, false; as title alone it feeds in false,
    // false, false, true, "Sync".
    for (const auto *field : {&key.externalID, &key.itemID, &key.calendarID, &key.title}) {
        seed = combine(seed, field->has_value());
        if (*field)
            seed = combine(seed, field->value().normalized(QString::NormalizationForm_C));
    }
    return seed;
}

bool MeetingSeriesRule::operator==(const MeetingSeriesRule &o) const
{
    return id == o.id && folderID == o.folderID && series == o.series && createdAt == o.createdAt
        && sameDate(backfilledAt, o.backfilledAt);
}

Result<MeetingFoldersFile> MeetingFoldersFile::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("folders: not an object"));
    MeetingFoldersFile file;
    file.version = json::integer(value, "version").value_or(1);
    if (const Json *folders = meetingjson::member(value, "folders"); folders && folders->is_array()) {
        for (const Json &f : *folders) {
            auto folder = readFolder(f);
            if (!folder) {
                // Empties this list only. The break keeps later, readable folders from refilling
                // it in part.
                file.folders.clear();
                break;
            }
            file.folders.push_back(*folder);
        }
    }
    if (const Json *memberships = meetingjson::member(value, "memberships"); memberships && memberships->is_object()) {
        bool ok = true;
        for (auto it = memberships->begin(); ok && it != memberships->end(); ++it) {
            // The key is wrapped as a JSON string so that the reader used for UUID values can
            // parse it.
            const auto meeting = json::toUuid(Json(it.key()));
            if (!meeting || !it.value().is_array()) {
                ok = false;
                break;
            }
            std::vector<MeetingFolderMembership> list;
            for (const Json &m : it.value()) {
                auto membership = readMembership(m);
                if (!membership) {
                    // The break leaves only the inner loop. The half-filled list is still inserted
                    // below; then ok ends the outer loop, and the clear after it removes every
                    // membership read so far.
                    ok = false;
                    break;
                }
                list.push_back(*membership);
            }
            file.memberships.insert(*meeting, std::move(list));
        }
        if (!ok)
            file.memberships.clear();
    }
    if (const Json *rules = meetingjson::member(value, "seriesRules"); rules && rules->is_array()) {
        for (const Json &r : *rules) {
            auto rule = readRule(r);
            if (!rule) {
                file.seriesRules.clear();
                break;
            }
            file.seriesRules.push_back(*rule);
        }
    }
    return file;
}

Json MeetingFoldersFile::toJson() const
{
    auto str = [](const QString &s) { return json::fromString(s); };
    Json o = Json::object();
    o["version"] = version;
    Json folderList = Json::array();
    for (const MeetingFolder &f : folders) {
        Json fo = Json::object();
        fo["id"] = json::fromUuid(f.id);
        fo["name"] = str(f.name);
        fo["details"] = str(f.details);
        // Written as held, so an explicit default icon is stored too and the folder compares equal
        // after a round trip.
        if (f.icon)
            fo["icon"] = str(folderIconName(*f.icon));
        if (f.color)
            fo["color"] = str(folderColorName(*f.color));
        fo["createdAt"] = json::fromDate(f.createdAt);
        fo["updatedAt"] = json::fromDate(f.updatedAt);
        folderList.push_back(std::move(fo));
    }
    o["folders"] = std::move(folderList);
    Json memberMap = Json::object();
    for (auto it = memberships.cbegin(); it != memberships.cend(); ++it) {
        Json list = Json::array();
        for (const MeetingFolderMembership &m : it.value()) {
            Json via = Json::object();
            if (m.via.seriesRule) {
                via["kind"] = "series";
                via["rule"] = json::fromUuid(*m.via.seriesRule);
            } else {
                via["kind"] = "user";
            }
            Json mo = Json::object();
            mo["folderID"] = json::fromUuid(m.folderID);
            mo["addedAt"] = json::fromDate(m.addedAt);
            mo["via"] = std::move(via);
            list.push_back(std::move(mo));
        }
        memberMap[json::uuidText(it.key()).toStdString()] = std::move(list);
    }
    o["memberships"] = std::move(memberMap);
    Json rules = Json::array();
    for (const MeetingSeriesRule &r : seriesRules) {
        Json series = Json::object();
        json::setOptional(series, "externalID", r.series.externalID, str);
        json::setOptional(series, "itemID", r.series.itemID, str);
        json::setOptional(series, "calendarID", r.series.calendarID, str);
        json::setOptional(series, "title", r.series.title, str);
        Json ro = Json::object();
        ro["id"] = json::fromUuid(r.id);
        ro["folderID"] = json::fromUuid(r.folderID);
        ro["series"] = std::move(series);
        ro["createdAt"] = json::fromDate(r.createdAt);
        json::setOptional(ro, "backfilledAt", r.backfilledAt, json::fromDate);
        rules.push_back(std::move(ro));
    }
    o["seriesRules"] = std::move(rules);
    return o;
}

} // namespace qh
