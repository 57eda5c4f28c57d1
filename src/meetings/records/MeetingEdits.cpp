/*
 * Converts a meeting's edits, with the user tasks and summary corrections inside them, to JSON and
 * back, and compares and fingerprints them. Reading goes from the edits down to tasks and
 * corrections; an error from below either empties one field or fails the whole read, depending on
 * the field that holds it. The small readers at the top give a full container or none, and their
 * caller turns "none" into an empty value or an error. Writing follows the same nesting. A field
 * added to a struct has to be added by hand to its reader, writer and comparison.
 */
#include "meetings/records/MeetingEdits.h"
#include "core/StoredJson.h"

#include <QCryptographicHash>

#include <algorithm>

namespace qh {

using meetingjson::Json;

namespace {

Json stringList(const QStringList &list)
{
    Json a = Json::array();
    for (const QString &s : list)
        a.push_back(json::fromString(s));
    return a;
}

// One entry that is not a string rejects the whole list, so ["a", 3] gives nothing rather than
// ["a"]. An empty array is a valid, empty list, which callers can tell from damage.
std::optional<QStringList> readStringList(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    for (const Json &e : value) {
        if (!e.is_string())
            return std::nullopt;
        list.append(*json::toString(e));
    }
    return list;
}

// The caller has to name T, since it cannot be deduced from the arguments. The first value that
// read refuses discards the entries gathered so far: {"A": "Ann", "B": 3} read as texts gives
// nothing, not a map with A alone.
template<typename T, typename Read>
std::optional<QMap<QString, T>> readMap(const Json &value, Read read)
{
    if (!value.is_object())
        return std::nullopt;
    QMap<QString, T> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::optional<T> v = read(it.value());
        if (!v)
            return std::nullopt;
        map.insert(QString::fromStdString(it.key()), *v);
    }
    return map;
}

template<typename T, typename Write>
Json writeMap(const QMap<QString, T> &map, Write write)
{
    Json o = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o[it.key().toStdString()] = write(it.value());
    return o;
}

// QSet has no fixed iteration order, and Qt may seed its hashes differently in each run. Sorting
// makes equal sets give the same array.
Json writeSet(const QSet<QString> &set)
{
    QStringList list = set.values();
    list.sort();
    return stringList(list);
}

std::optional<QSet<QString>> readSet(const Json &value)
{
    const auto list = readStringList(value);
    if (!list)
        return std::nullopt;
    return QSet<QString>(list->cbegin(), list->cend());
}

// Two absent dates are equal. Comparing has_value first is what makes *b valid to read once a is
// known to be set. QDateTime compares moments, so one instant given in two time zones is equal.
bool sameDate(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

// ---- MeetingSummaryCorrection

Result<MeetingSummaryCorrection> MeetingSummaryCorrection::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("summaryCorrection: not an object"));
    MeetingSummaryCorrection c;
    const auto id = json::uuid(value, "id");
    const auto generation = json::string(value, "generation");
    const Json *fieldValue = meetingjson::member(value, "field");
    if (!fieldValue)
        return meetingjson::decodeError(QStringLiteral("summaryCorrection: required key missing: field"));
    // Decoded apart from the other required keys so that its own, more exact error reaches the
    // caller.
    auto field = MeetingSummaryField::fromJson(*fieldValue);
    if (!field)
        return field.error();
    const auto text = json::string(value, "text");
    const auto original = json::string(value, "originalText");
    const Json *sources = meetingjson::member(value, "sources");
    const auto unique = json::boolean(value, "uniqueInOriginal");
    // A missing key and a damaged list both end as nullopt and are rejected by the joint test
    // below. An empty list passes.
    const auto sourceList = sources ? readStringList(*sources) : std::nullopt;
    if (!id || !generation || !text || !original || !sourceList || !unique)
        return meetingjson::decodeError(QStringLiteral("summaryCorrection: required key missing or wrong"));
    c.id = *id;
    c.generation = *generation;
    c.field = *field;
    c.text = *text;
    c.originalText = *original;
    c.sources = *sourceList;
    c.uniqueInOriginal = *unique;
    // These two texts may be missing, which leaves them absent, but a present value of another
    // type fails the correction. The is_string test has to stay ahead of the assignment, which
    // dereferences the result of toString unchecked.
    for (const auto &[key, target] : {std::pair{"sectionHeading", &c.sectionHeading}, std::pair{"subject", &c.subject}}) {
        if (const Json *v = meetingjson::member(value, key)) {
            if (!v->is_string())
                return meetingjson::decodeError(QStringLiteral("summaryCorrection: wrong type"));
            *target = *json::toString(*v);
        }
    }
    // Absent mentions and an empty list are different states: a missing key leaves the optional
    // unset, while [] sets it to an empty vector. One damaged span fails the whole correction.
    if (const Json *mentions = meetingjson::member(value, "mentions")) {
        if (!mentions->is_array())
            return meetingjson::decodeError(QStringLiteral("summaryCorrection.mentions: not a list"));
        std::vector<MeetingMentionSpan> spans;
        for (const Json &m : *mentions) {
            auto span = MeetingMentionSpan::fromJson(m);
            if (!span)
                return span.error();
            spans.push_back(*span);
        }
        c.mentions = std::move(spans);
    }
    return c;
}

Json MeetingSummaryCorrection::toJson() const
{
    auto str = [](const QString &s) { return json::fromString(s); };
    Json o = Json::object();
    o["id"] = json::fromUuid(id);
    o["generation"] = str(generation);
    o["field"] = field.toJson();
    o["text"] = str(text);
    o["originalText"] = str(originalText);
    json::setOptional(o, "sectionHeading", sectionHeading, str);
    o["sources"] = stringList(sources);
    json::setOptional(o, "subject", subject, str);
    o["uniqueInOriginal"] = uniqueInOriginal;
    // Tests for presence, not for content: a present but empty list is written as [] so that it
    // does not come back as absent.
    if (mentions) {
        Json a = Json::array();
        for (const auto &m : *mentions)
            a.push_back(m.toJson());
        o["mentions"] = std::move(a);
    }
    return o;
}

// The texts go through sameText, while sources uses the list's own ==, so the order and exact
// spelling of its entries count. The id takes part too: equal content under two ids is unequal.
bool MeetingSummaryCorrection::operator==(const MeetingSummaryCorrection &o) const
{
    using meetingjson::sameText;
    return id == o.id && sameText(generation, o.generation) && field == o.field && sameText(text, o.text)
        && sameText(originalText, o.originalText) && sameText(sectionHeading, o.sectionHeading) && sources == o.sources
        && sameText(subject, o.subject) && uniqueInOriginal == o.uniqueInOriginal && mentions == o.mentions;
}

// ---- MeetingUserTask

QString MeetingUserTask::key() const
{
    // Built from the id alone, so a change to the task's text or owner leaves its entries in maps
    // keyed by this text reachable.
    return QStringLiteral("user/") + json::uuidText(id);
}

// Each call draws a fresh random id, so the same text made into a task twice gives two unequal
// tasks. The text is stored trimmed: "  Call back \n" becomes "Call back".
std::optional<MeetingUserTask> MeetingUserTask::make(const QString &text, const QDateTime &now)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    MeetingUserTask task;
    task.id = QUuid::createUuid();
    task.text = trimmed;
    task.createdAt = now;
    return task;
}

Result<MeetingUserTask> MeetingUserTask::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("userTask: not an object"));
    MeetingUserTask t;
    const auto id = json::uuid(value, "id");
    const auto text = json::string(value, "text");
    const Json *created = meetingjson::member(value, "createdAt");
    const auto done = json::boolean(value, "done");
    if (!id || !text || !created || !created->is_number() || !done)
        return meetingjson::decodeError(QStringLiteral("userTask: required key missing or wrong"));
    t.id = *id;
    t.text = *text;
    // The value is known to be a number here. One that toDate cannot turn into a date gives an
    // invalid QDateTime, and the task is kept.
    t.createdAt = json::toDate(*created).value_or(QDateTime());
    t.done = *done;
    if (const Json *v = meetingjson::member(value, "archivedAt")) {
        if (!v->is_number())
            return meetingjson::decodeError(QStringLiteral("userTask.archivedAt: wrong type"));
        t.archivedAt = json::toDate(*v);
    }
    // Missing and empty stay distinct: "owner": "" sets an empty text, which means nobody, while a
    // missing owner leaves the field unset. dueDay is kept as the text it came as.
    for (const auto &[key, target] : {std::pair{"source", &t.source}, std::pair{"owner", &t.owner}, std::pair{"dueDay", &t.dueDay}}) {
        if (const Json *v = meetingjson::member(value, key)) {
            if (!v->is_string())
                return meetingjson::decodeError(QStringLiteral("userTask.%1: wrong type").arg(QLatin1String(key)));
            *target = *json::toString(*v);
        }
    }
    // A damaged correction rejects the task, which in the edits costs the task list. The same
    // damage in the edits' own summaryCorrections fails the whole read.
    if (const Json *v = meetingjson::member(value, "summaryCorrection")) {
        auto correction = MeetingSummaryCorrection::fromJson(*v);
        if (!correction)
            return correction.error();
        t.summaryCorrection = *correction;
    }
    return t;
}

Json MeetingUserTask::toJson() const
{
    auto str = [](const QString &s) { return json::fromString(s); };
    Json o = Json::object();
    o["id"] = json::fromUuid(id);
    o["text"] = str(text);
    o["createdAt"] = json::fromDate(createdAt);
    o["done"] = done;
    json::setOptional(o, "archivedAt", archivedAt, json::fromDate);
    json::setOptional(o, "source", source, str);
    json::setOptional(o, "owner", owner, str);
    json::setOptional(o, "dueDay", dueDay, str);
    if (summaryCorrection)
        o["summaryCorrection"] = summaryCorrection->toJson();
    return o;
}

bool MeetingUserTask::operator==(const MeetingUserTask &o) const
{
    using meetingjson::sameText;
    return id == o.id && sameText(text, o.text) && createdAt == o.createdAt && done == o.done
        && sameDate(archivedAt, o.archivedAt) && sameText(source, o.source) && sameText(owner, o.owner)
        && sameText(dueDay, o.dueDay) && summaryCorrection == o.summaryCorrection;
}

// ---- MeetingEdits

Result<MeetingEdits> MeetingEdits::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("edits: not an object"));
    MeetingEdits e;
    // A missing version keeps the default of 1, but a present one that is not an integer fails the
    // read. The number does not affect how the other fields are read.
    if (const Json *v = meetingjson::member(value, "version")) {
        const auto version = meetingjson::exactInteger(*v);
        if (!version)
            return meetingjson::decodeError(QStringLiteral("version: not an integer"));
        e.version = *version;
    }
    const auto readText = [](const Json &v) { return json::toString(v); };
    const auto readUuid = [](const Json &v) { return json::toUuid(v); };
    // Takes only a JSON true or false. A 1 or a "true" is refused, and the whole map being read
    // with it.
    const auto readBool = [](const Json &v) -> std::optional<bool> {
        return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
    };
    const auto readDate = [](const Json &v) { return json::toDate(v); };

    // Lenient fields: a wrong shape gives the empty value.
    auto lenientTextMap = [&](const char *key, QMap<QString, QString> &out) {
        // A missing key leaves the target as it was, which is empty because e is new. One wrong
        // value costs every entry of its map but no other field.
        if (const Json *v = meetingjson::member(value, key))
            out = readMap<QString>(*v, readText).value_or(QMap<QString, QString>());
    };
    auto lenientSet = [&](const char *key, QSet<QString> &out) {
        if (const Json *v = meetingjson::member(value, key))
            out = readSet(*v).value_or(QSet<QString>());
    };
    lenientTextMap("speakerNames", e.speakerNames);
    lenientTextMap("merges", e.merges);
    lenientTextMap("utteranceText", e.utteranceText);
    lenientTextMap("utteranceSpeakers", e.utteranceSpeakers);
    lenientTextMap("actionText", e.actionText);
    lenientTextMap("actionOwner", e.actionOwner);
    lenientTextMap("actionDue", e.actionDue);
    lenientSet("removedUtterances", e.removedUtterances);
    lenientSet("deletedActions", e.deletedActions);
    e.selfSpeaker = json::string(value, "selfSpeaker");
    if (const Json *v = meetingjson::member(value, "completedActions"))
        e.completedActions = readMap<bool>(*v, readBool).value_or(QMap<QString, bool>());
    if (const Json *v = meetingjson::member(value, "archivedActions"))
        e.archivedActions = readMap<QDateTime>(*v, readDate).value_or(QMap<QString, QDateTime>());
    e.userNotesEditedAt = json::date(value, "userNotesEditedAt");
    if (const Json *v = meetingjson::member(value, "userTasks")) {
        if (v->is_array()) {
            for (const Json &t : *v) {
                auto task = MeetingUserTask::fromJson(t);
                if (!task) {
                    // One bad task drops them all, including good ones already read. The break
                    // matters as much as the clear: without it, later tasks would be appended and
                    // the list would lack some without a sign.
                    e.userTasks.clear();
                    break;
                }
                e.userTasks.push_back(*task);
            }
        }
    }

    // Strict fields: damage makes the file unreadable.
    for (const auto &[key, target] : {std::pair{"speakerContacts", &e.speakerContacts},
                                      std::pair{"automaticSpeakerContacts", &e.automaticSpeakerContacts}}) {
        // A missing key is no error and leaves the map empty. The same readMap failure that a
        // lenient field turns into an empty map is returned here, with the key's name.
        if (const Json *v = meetingjson::member(value, key)) {
            const auto map = readMap<QUuid>(*v, readUuid);
            if (!map)
                return meetingjson::decodeError(QStringLiteral("%1: not a map of UUIDs").arg(QLatin1String(key)));
            *target = *map;
        }
    }
    if (const Json *v = meetingjson::member(value, "suppressedAutomaticSpeakers")) {
        const auto set = readSet(*v);
        if (!set)
            return meetingjson::decodeError(QStringLiteral("suppressedAutomaticSpeakers: not a list of texts"));
        e.suppressedAutomaticSpeakers = *set;
    }
    if (const Json *v = meetingjson::member(value, "summaryCorrections")) {
        if (!v->is_array())
            return meetingjson::decodeError(QStringLiteral("summaryCorrections: not a list"));
        for (const Json &c : *v) {
            auto correction = MeetingSummaryCorrection::fromJson(c);
            if (!correction)
                return correction.error();
            e.summaryCorrections.push_back(*correction);
        }
    }
    if (const Json *v = meetingjson::member(value, "summaryActionOrigins")) {
        if (!v->is_object())
            return meetingjson::decodeError(QStringLiteral("summaryActionOrigins: not a map"));
        // Walked by hand rather than with readMap, which would reduce a failed correction to
        // nullopt and lose its error.
        for (auto it = v->begin(); it != v->end(); ++it) {
            auto correction = MeetingSummaryCorrection::fromJson(it.value());
            if (!correction)
                return correction.error();
            e.summaryActionOrigins.insert(QString::fromStdString(it.key()), *correction);
        }
    }
    return e;
}

// Empty maps, sets and lists are written too, as {} or []. The contact maps and corrections must
// keep the shapes that fromJson insists on, or saved edits can no longer be read.
Json MeetingEdits::toJson() const
{
    auto str = [](const QString &s) { return json::fromString(s); };
    Json o = Json::object();
    o["version"] = version;
    o["speakerNames"] = writeMap(speakerNames, str);
    o["speakerContacts"] = writeMap(speakerContacts, json::fromUuid);
    o["automaticSpeakerContacts"] = writeMap(automaticSpeakerContacts, json::fromUuid);
    o["suppressedAutomaticSpeakers"] = writeSet(suppressedAutomaticSpeakers);
    o["merges"] = writeMap(merges, str);
    json::setOptional(o, "selfSpeaker", selfSpeaker, str);
    o["utteranceText"] = writeMap(utteranceText, str);
    o["completedActions"] = writeMap(completedActions, [](bool b) { return Json(b); });
    o["utteranceSpeakers"] = writeMap(utteranceSpeakers, str);
    o["removedUtterances"] = writeSet(removedUtterances);
    o["archivedActions"] = writeMap(archivedActions, json::fromDate);
    o["deletedActions"] = writeSet(deletedActions);
    o["actionText"] = writeMap(actionText, str);
    o["actionOwner"] = writeMap(actionOwner, str);
    o["actionDue"] = writeMap(actionDue, str);
    Json corrections = Json::array();
    for (const auto &c : summaryCorrections)
        corrections.push_back(c.toJson());
    o["summaryCorrections"] = std::move(corrections);
    o["summaryActionOrigins"] = writeMap(summaryActionOrigins, [](const MeetingSummaryCorrection &c) { return c.toJson(); });
    Json tasks = Json::array();
    for (const auto &t : userTasks)
        tasks.push_back(t.toJson());
    o["userTasks"] = std::move(tasks);
    json::setOptional(o, "userNotesEditedAt", userNotesEditedAt, json::fromDate);
    return o;
}

// Only what goes into relevant counts. Renaming a speaker or completing an action leaves the
// fingerprint as it was; changing an utterance's text changes it. Key names and shapes are hashed
// as well, so altering them gives unchanged edits a new fingerprint.
QString MeetingEdits::fingerprint() const
{
    auto str = [](const QString &s) { return json::fromString(s); };
    Json relevant = Json::object();
    relevant["merges"] = writeMap(merges, str);
    json::setOptional(relevant, "selfSpeaker", selfSpeaker, str);
    relevant["utteranceText"] = writeMap(utteranceText, str);
    relevant["utteranceSpeakers"] = writeMap(utteranceSpeakers, str);
    // The key is left out when nothing is removed, while the three maps above are written even
    // when empty. Writing an empty list here would change the fingerprint of all edits without
    // removals.
    if (!removedUtterances.isEmpty()) {
        // Code-point order of the canonical forms: the order of their UTF-8 bytes.
        std::vector<std::string> ids;
        // Normalizing comes before sorting because it can change the order. An e with a combining
        // acute starts with byte 65 hex and sorts before f (66); its composed form starts with C3
        // and sorts after. Sorting the QStrings would compare UTF-16 units and put U+1F600 (D83D
        // DE00) before U+FF5E, the reverse of the byte order.
        for (const QString &id : removedUtterances)
            ids.push_back(id.normalized(QString::NormalizationForm_C).toStdString());
        std::sort(ids.begin(), ids.end());
        Json list = Json::array();
        for (const std::string &id : ids)
            list.push_back(id);
        relevant["removedUtterances"] = std::move(list);
    }
    const auto bytes = meetingjson::encode(relevant);
    const QByteArray input = bytes ? *bytes : QByteArray();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

// Tasks and corrections are compared in sequence, so the same ones in another order make the edits
// unequal.
bool MeetingEdits::operator==(const MeetingEdits &o) const
{
    return version == o.version && speakerNames == o.speakerNames && speakerContacts == o.speakerContacts
        && automaticSpeakerContacts == o.automaticSpeakerContacts
        && suppressedAutomaticSpeakers == o.suppressedAutomaticSpeakers && merges == o.merges
        && meetingjson::sameText(selfSpeaker, o.selfSpeaker) && utteranceText == o.utteranceText
        && completedActions == o.completedActions && utteranceSpeakers == o.utteranceSpeakers
        && removedUtterances == o.removedUtterances && archivedActions == o.archivedActions
        && deletedActions == o.deletedActions && actionText == o.actionText && actionOwner == o.actionOwner
        && actionDue == o.actionDue && summaryCorrections == o.summaryCorrections
        && summaryActionOrigins == o.summaryActionOrigins && userTasks == o.userTasks
        && sameDate(userNotesEditedAt, o.userNotesEditedAt);
}

} // namespace qh
