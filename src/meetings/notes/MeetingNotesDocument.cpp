/*
 * Reads and writes meeting notes as JSON, turns a service reply into a document to store, and
 * works out which action items are ticked. Reading runs from the document to its payload and on to
 * one small decoder per kind of list element; an error in a required part is handed straight back
 * up. Writing follows the same path with the same keys. fromReply rebuilds a payload with its
 * speaker, utterance and note labels replaced through the mapping, and gives the document a fresh
 * generation. That generation prefixes the keys under which MeetingEdits remembers completed
 * actions.
 */
#include "meetings/notes/MeetingNotesDocument.h"

#include "core/StoredJson.h"
#include "meetings/notes/NotesJson.h"

#include <cmath>

namespace qh {

using meetingjson::Json;
using namespace notesjson;

namespace {

// Unwraps a Result inside a decoder that returns Result<T>.
#define QH_TAKE(var, expr)                 \
    auto var##Result = (expr);             \
    if (!var##Result)                      \
        return var##Result.error();        \
    auto var = std::move(*var##Result)

// Shared by section bullets, decisions, open questions and risks, so a change here touches all
// four. An item fails when it is no object or its text is refused; sources and details come from a
// lenient helper that has no error to hand back.
Result<MeetingNotesPayload::Item> decodeItem(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("item"));
    QH_TAKE(text, requiredText(v, "text"));
    return MeetingNotesPayload::Item{text, lenientTexts(v, "sources"), lenientTexts(v, "details")};
}

// The two source bounds may be unset, yet an error while reading either one still fails the whole
// section, unlike the lenient fields of an item.
Result<MeetingNotesPayload::Section> decodeSection(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("section"));
    QH_TAKE(heading, requiredText(v, "heading"));
    QH_TAKE(bullets, requiredList<MeetingNotesPayload::Item>(v, "bullets", decodeItem));
    QH_TAKE(first, optionalText(v, "firstSource"));
    QH_TAKE(last, optionalText(v, "lastSource"));
    return MeetingNotesPayload::Section{heading, bullets, first, last};
}

// Sources are required here, while an item reads them leniently. The id may be unset;
// actionItemKey then names the action by its position.
Result<MeetingNotesPayload::ActionItem> decodeAction(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("actionItem"));
    QH_TAKE(id, optionalText(v, "id"));
    QH_TAKE(text, requiredText(v, "text"));
    QH_TAKE(owner, optionalText(v, "owner"));
    QH_TAKE(due, optionalText(v, "due"));
    QH_TAKE(dueDate, optionalText(v, "dueDate"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::ActionItem{id, text, owner, due, dueDate, sources};
}

// Strict about its own fields, but the payload reads facts through lenientList and checks no error
// there, so a bad fact does not make MeetingNotesPayload::fromJson return one. The same goes for
// quotes, participants and name hints.
Result<MeetingNotesPayload::KeyFact> decodeFact(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("keyFact"));
    QH_TAKE(label, requiredText(v, "label"));
    QH_TAKE(value, requiredText(v, "value"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::KeyFact{label, value, sources};
}

Result<MeetingNotesPayload::Quote> decodeQuote(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("quote"));
    QH_TAKE(speaker, requiredText(v, "speaker"));
    QH_TAKE(text, requiredText(v, "text"));
    QH_TAKE(source, requiredText(v, "source"));
    return MeetingNotesPayload::Quote{speaker, text, source};
}

Result<MeetingNotesPayload::Participant> decodeParticipant(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("participant"));
    QH_TAKE(speaker, requiredText(v, "speaker"));
    QH_TAKE(summary, requiredText(v, "summary"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::Participant{speaker, summary, sources};
}

// The lineID is kept as plain text because it has two forms: in a reply it is a label that
// fromReply looks up in the mapping, and in a document built by fromReply it is the text of the
// line's UUID.
Result<MeetingNotesPayload::UserNote> decodeUserNote(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("userNote"));
    QH_TAKE(lineID, requiredText(v, "lineID"));
    QH_TAKE(addition, requiredText(v, "addition"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::UserNote{lineID, addition, sources};
}

Result<MeetingNotesPayload::NameHint> decodeHint(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("nameHint"));
    QH_TAKE(speaker, requiredText(v, "speaker"));
    QH_TAKE(name, requiredText(v, "name"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::NameHint{speaker, name, sources};
}

Json itemJson(const MeetingNotesPayload::Item &i)
{
    return Json{{"text", i.text.toStdString()}, {"sources", texts(i.sources)}, {"details", texts(i.details)}};
}

// Starts from an explicit array, since a default Json is null: an empty list must be written as []
// to be read back as a list.
template<typename T, typename Fn>
Json listJson(const std::vector<T> &list, Fn fn)
{
    Json out = Json::array();
    for (const auto &e : list)
        out.push_back(fn(e));
    return out;
}

// An unset value leaves its key out instead of writing null, while a set but empty text is still
// written.
void putOptional(Json &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = value->toStdString();
}

// Names the generation of a document that carries none. It depends on the date alone, so each load
// gives the same name and ticks stored under it are found again. The fraction is cut, not rounded:
// 1700000000.9 Unix seconds give "v1-1700000000".
QString defaultGeneration(const QDateTime &generatedAt)
{
    const double unixSeconds = json::toReferenceSeconds(generatedAt) + double(json::referenceDateUnixSeconds);
    return QStringLiteral("v1-") + QString::number(qint64(std::trunc(unixSeconds)));
}

} // namespace

// Language, title, overview, sections, decisions, action items, open questions and user notes are
// required, and the first of them to fail ends the decoding with its error. The other fields go
// through lenient helpers whose results are assigned unchecked. Moving a field from one group to
// the other changes which replies and stored documents are accepted.
Result<MeetingNotesPayload> MeetingNotesPayload::fromJson(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("notes"));
    MeetingNotesPayload p;
    QH_TAKE(language, requiredText(v, "language"));
    p.language = language;
    p.meetingType = lenientText(v, "meetingType");
    QH_TAKE(title, requiredText(v, "title"));
    p.title = title;
    p.gist = lenientText(v, "gist");
    QH_TAKE(overview, requiredText(v, "overview"));
    p.overview = overview;
    QH_TAKE(sections, requiredList<Section>(v, "sections", decodeSection));
    p.sections = std::move(sections);
    QH_TAKE(decisions, requiredList<Item>(v, "decisions", decodeItem));
    p.decisions = std::move(decisions);
    QH_TAKE(actions, requiredList<ActionItem>(v, "actionItems", decodeAction));
    p.actionItems = std::move(actions);
    p.keyFacts = lenientList<KeyFact>(v, "keyFacts", decodeFact);
    p.quotes = lenientList<Quote>(v, "quotes", decodeQuote);
    p.participants = lenientList<Participant>(v, "participants", decodeParticipant);
    QH_TAKE(questions, requiredList<Item>(v, "openQuestions", decodeItem));
    p.openQuestions = std::move(questions);
    p.risks = lenientList<Item>(v, "risks", decodeItem);
    QH_TAKE(userNotes, requiredList<UserNote>(v, "userNotes", decodeUserNote));
    p.userNotes = std::move(userNotes);
    p.nameHints = lenientList<NameHint>(v, "nameHints", decodeHint);
    return p;
}

// Lists are written even when empty, so the ones fromJson requires are present in notes that have
// no entries for them.
Json MeetingNotesPayload::toJson() const
{
    Json o = Json::object();
    o["language"] = language.toStdString();
    putOptional(o, "meetingType", meetingType);
    o["title"] = title.toStdString();
    putOptional(o, "gist", gist);
    o["overview"] = overview.toStdString();
    o["sections"] = listJson(sections, [](const Section &s) {
        Json j{{"heading", s.heading.toStdString()}, {"bullets", listJson(s.bullets, itemJson)}};
        putOptional(j, "firstSource", s.firstSource);
        putOptional(j, "lastSource", s.lastSource);
        return j;
    });
    o["decisions"] = listJson(decisions, itemJson);
    // Built key by key because id, owner, due and dueDate may each be unset and must then leave no
    // key behind.
    o["actionItems"] = listJson(actionItems, [](const ActionItem &a) {
        Json j = Json::object();
        putOptional(j, "id", a.id);
        j["text"] = a.text.toStdString();
        putOptional(j, "owner", a.owner);
        putOptional(j, "due", a.due);
        putOptional(j, "dueDate", a.dueDate);
        j["sources"] = texts(a.sources);
        return j;
    });
    o["keyFacts"] = listJson(keyFacts, [](const KeyFact &k) {
        return Json{{"label", k.label.toStdString()}, {"value", k.value.toStdString()}, {"sources", texts(k.sources)}};
    });
    o["quotes"] = listJson(quotes, [](const Quote &q) {
        return Json{{"speaker", q.speaker.toStdString()}, {"text", q.text.toStdString()}, {"source", q.source.toStdString()}};
    });
    o["participants"] = listJson(participants, [](const Participant &p) {
        return Json{{"speaker", p.speaker.toStdString()}, {"summary", p.summary.toStdString()}, {"sources", texts(p.sources)}};
    });
    o["openQuestions"] = listJson(openQuestions, itemJson);
    o["risks"] = listJson(risks, itemJson);
    o["userNotes"] = listJson(userNotes, [](const UserNote &u) {
        return Json{{"lineID", u.lineID.toStdString()}, {"addition", u.addition.toStdString()}, {"sources", texts(u.sources)}};
    });
    o["nameHints"] = listJson(nameHints, [](const NameHint &h) {
        return Json{{"speaker", h.speaker.toStdString()}, {"name", h.name.toStdString()}, {"sources", texts(h.sources)}};
    });
    return o;
}

Result<MeetingNotesMetadata> MeetingNotesMetadata::fromJson(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("metadata"));
    MeetingNotesMetadata m;
// The field name doubles as the JSON key through #field, so renaming a member here also changes
// what is read, and toJson spells the keys out separately. The braces give each use its own scope;
// without them the second `x` and `xResult` would clash with the first.
#define QH_TEXT(field) { QH_TAKE(x, optionalText(v, #field)); m.field = x; }
#define QH_INT(field) { QH_TAKE(x, optionalInteger(v, #field)); m.field = x; }
#define QH_NUM(field) { QH_TAKE(x, optionalNumber(v, #field)); m.field = x; }
    QH_TEXT(model)
    {
        QH_TAKE(x, optionalBoolean(v, "servedByFallback"));
        m.servedByFallback = x;
    }
    QH_TEXT(stopReason)
    QH_TEXT(promptPolicyVersion)
    QH_TEXT(schemaVersion)
    QH_TEXT(policy)
    QH_INT(inputTokens)
    QH_INT(cacheReadTokens)
    QH_INT(cacheWriteTokens)
    QH_INT(outputTokens)
    QH_INT(thinkingTokens)
    QH_NUM(providerTTFTMs)
    QH_NUM(providerTotalMs)
    QH_NUM(workerTotalMs)
    QH_INT(retryCount)
    QH_TEXT(requestID)
#undef QH_TEXT
#undef QH_INT
#undef QH_NUM
    return m;
}

Json MeetingNotesMetadata::toJson() const
{
    Json o = Json::object();
    putOptional(o, "model", model);
    // Tests whether a value is there, not whether it is true: a known false is written, and only
    // an unknown one is left out.
    if (servedByFallback)
        o["servedByFallback"] = *servedByFallback;
    putOptional(o, "stopReason", stopReason);
    putOptional(o, "promptPolicyVersion", promptPolicyVersion);
    putOptional(o, "schemaVersion", schemaVersion);
    putOptional(o, "policy", policy);
    // Here too the test is for presence, so a count of 0 is written and stays distinct from an
    // unknown one.
    auto putInt = [&](const char *key, const std::optional<qint64> &value) {
        if (value)
            o[key] = *value;
    };
    auto putNum = [&](const char *key, const std::optional<double> &value) {
        if (value)
            o[key] = *value;
    };
    putInt("inputTokens", inputTokens);
    putInt("cacheReadTokens", cacheReadTokens);
    putInt("cacheWriteTokens", cacheWriteTokens);
    putInt("outputTokens", outputTokens);
    putInt("thinkingTokens", thinkingTokens);
    putNum("providerTTFTMs", providerTTFTMs);
    putNum("providerTotalMs", providerTotalMs);
    putNum("workerTotalMs", workerTotalMs);
    putInt("retryCount", retryCount);
    putOptional(o, "requestID", requestID);
    return o;
}

// Only the date and the notes can make this fail. Everything else has a fallback or stays unset.
Result<MeetingNotesDocument> MeetingNotesDocument::fromJson(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("notes document"));
    MeetingNotesDocument d;
    const Json *version = meetingjson::member(v, "version");
    // A missing or non-integer version counts as 1, which also makes the document accept the older
    // action keys in isActionItemDone.
    d.version = version ? meetingjson::exactInteger(*version).value_or(1) : 1;
    const Json *generatedAt = meetingjson::member(v, "generatedAt");
    const auto date = generatedAt ? json::toDate(*generatedAt) : std::nullopt;
    if (!date)
        return meetingjson::decodeError(QStringLiteral("generatedAt"));
    d.generatedAt = *date;
    // Needs generatedAt to be set already, because the fallback name is derived from it.
    d.generation = lenientText(v, "generation").value_or(defaultGeneration(d.generatedAt));
    const Json *revision = meetingjson::member(v, "transcriptRevision");
    d.transcriptRevision = revision ? meetingjson::exactInteger(*revision).value_or(0) : 0;
    const Json *notes = meetingjson::member(v, "notes");
    if (!notes)
        return meetingjson::decodeError(QStringLiteral("notes"));
    QH_TAKE(payload, MeetingNotesPayload::fromJson(*notes));
    d.notes = std::move(payload);
    // Metadata that does not decode is dropped and the notes are kept: its error is not passed on.
    if (const Json *metadata = meetingjson::member(v, "metadata")) {
        auto decoded = MeetingNotesMetadata::fromJson(*metadata);
        if (decoded)
            d.metadata = *decoded;
    }
    d.editsFingerprint = lenientText(v, "editsFingerprint");
    return d;
}

Json MeetingNotesDocument::toJson() const
{
    Json o = Json::object();
    o["version"] = version;
    o["generation"] = generation.toStdString();
    o["generatedAt"] = json::fromDate(generatedAt);
    o["transcriptRevision"] = transcriptRevision;
    o["notes"] = notes.toJson();
    if (metadata)
        o["metadata"] = metadata->toJson();
    putOptional(o, "editsFingerprint", editsFingerprint);
    return o;
}

// Joins the generation with the action's own id, or with its one-based position when it has none.
// For generation "v1-1700000000" and index 0 that is "v1-1700000000/x7" with the id "x7", and
// "v1-1700000000/a1" without. An index outside the list gets a positional key too, and the list is
// not touched.
QString MeetingNotesDocument::actionItemKey(qsizetype index) const
{
    QString key = generation + QLatin1Char('/');
    if (index >= 0 && index < qsizetype(notes.actionItems.size()) && notes.actionItems[size_t(index)].id)
        return key + *notes.actionItems[size_t(index)].id;
    return key + QLatin1Char('a') + QString::number(index + 1);
}

// Version 1 documents may also have ticks under the bare position, "a1" for the first action, with
// no generation in front. Those are looked up only for that version; in a later document a bare
// "a1" says nothing about which notes it belonged to.
bool MeetingNotesDocument::isActionItemDone(qsizetype index, const QMap<QString, bool> &done) const
{
    if (done.value(actionItemKey(index), false))
        return true;
    if (version == 1)
        return done.value(QLatin1Char('a') + QString::number(index + 1), false);
    return false;
}

// Ticking writes the full key only. Unticking removes entries instead of storing false, and for
// version 1 it must remove the bare key as well, or isActionItemDone would still find the old tick
// and report the action as done.
void MeetingNotesDocument::setActionItemDone(qsizetype index, bool done, MeetingEdits &edits) const
{
    if (done) {
        edits.completedActions.insert(actionItemKey(index), true);
        return;
    }
    edits.completedActions.remove(actionItemKey(index));
    if (version == 1)
        edits.completedActions.remove(QLatin1Char('a') + QString::number(index + 1));
}

// Reads year, month and day in that order: "2025-03-09" gives 2025, 3 and 9, so leading zeros do
// not matter. Returns nothing unless exactly three numbers come out.
std::optional<QDateTime> MeetingNotesPayload::ActionItem::parseDueDate(const QString &text, const QTimeZone &zone)
{
    std::vector<qint64> numbers;
    for (const QString &piece : text.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (piece.isEmpty() || piece.contains(QLatin1Char(' ')))
            continue;
        QString digits = piece.startsWith(QLatin1Char('+')) ? piece.mid(1) : piece;
        // Only the digits 0 to 9 count, after at most one leading plus sign. Other pieces are
        // skipped here and do not end the parse; the count below decides.
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        if (ok)
            numbers.push_back(n);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const QDate day{int(numbers[0]), int(numbers[1]), int(numbers[2])};
    // Turns away days the calendar does not have, such as 2025-02-30.
    if (!day.isValid())
        return std::nullopt;
    // The first moment of the day in that zone, which is not 00:00 where a clock change skips
    // midnight.
    return day.startOfDay(zone);
}

// Replaces the name inside each {{...}} and keeps the braces: with S1 mapped to p9, "{{S1}}
// agrees" becomes "{{p9}} agrees". A name without a mapping stays as it is. Replacements go to a
// separate output and are not scanned again, so a new name that equals another label is not mapped
// twice.
QString remapSpeakerTokens(const QString &text, const QHash<QString, QString> &speakers)
{
    QString out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        // An opening without a closing pair ends the search, and the rest of the text is appended
        // unchanged.
        if (close < 0)
            break;
        const QString inner = text.mid(open + 2, close - open - 2);
        out += text.mid(at, open - at) + QLatin1String("{{") + speakers.value(inner, inner) + QLatin1String("}}");
        at = close + 2;
    }
    return out + text.mid(at);
}

// Labels without a mapping are dropped, since they point to no known utterance. The others keep
// their order and any repeats, so the result can be shorter than the input, or empty.
QStringList remapSources(const QStringList &labels, const QHash<QString, QString> &utterances)
{
    QStringList out;
    for (const QString &label : labels) {
        const auto it = utterances.constFind(label);
        if (it != utterances.cend())
            out << *it;
    }
    return out;
}

// The payload is rebuilt field by field, so a field added to MeetingNotesPayload is lost here
// until it is copied too. Labels are the ones used in the request; the mapping leads from them to
// the stored names.
MeetingNotesDocument MeetingNotesDocument::fromReply(const MeetingNotesPayload &payload,
                                                     const std::optional<MeetingNotesMetadata> &metadata,
                                                     const MeetingNotesMapping &mapping, qint64 transcriptRevision,
                                                     const QDateTime &generatedAt, const std::optional<QString> &editsFingerprint)
{
    const auto &sp = mapping.speakers;
    const auto &ut = mapping.utterances;
    // Running text holds speakers as {{...}} tokens, while owner and speaker fields hold the bare
    // label, so each needs its own lambda. Both keep a label they do not know.
    auto text = [&](const QString &t) { return remapSpeakerTokens(t, sp); };
    auto speaker = [&](const QString &s) { return sp.value(s, s); };
    // An unknown label becomes unset, not an empty text, so toJson leaves the key out.
    auto source = [&](const std::optional<QString> &s) -> std::optional<QString> {
        if (!s || !ut.contains(*s))
            return std::nullopt;
        return ut.value(*s);
    };
    auto item = [&](const MeetingNotesPayload::Item &i) {
        MeetingNotesPayload::Item out{text(i.text), remapSources(i.sources, ut), {}};
        for (const QString &d : i.details)
            out.details << text(d);
        return out;
    };
    auto items = [&](const std::vector<MeetingNotesPayload::Item> &list) {
        std::vector<MeetingNotesPayload::Item> out;
        for (const auto &i : list)
            out.push_back(item(i));
        return out;
    };
    MeetingNotesPayload p;
    p.language = payload.language;
    p.meetingType = payload.meetingType;
    p.title = text(payload.title);
    p.overview = text(payload.overview);
    if (payload.gist)
        p.gist = text(*payload.gist);
    for (const auto &s : payload.sections) {
        MeetingNotesPayload::Section out{text(s.heading), items(s.bullets), source(s.firstSource), source(s.lastSource)};
        p.sections.push_back(std::move(out));
    }
    p.decisions = items(payload.decisions);
    p.openQuestions = items(payload.openQuestions);
    p.risks = items(payload.risks);
    for (const auto &a : payload.actionItems) {
        // Starts from a copy, so id, due and dueDate pass through as the service gave them; only
        // text, owner and sources are mapped.
        MeetingNotesPayload::ActionItem out = a;
        out.text = text(a.text);
        if (a.owner)
            out.owner = speaker(*a.owner);
        out.sources = remapSources(a.sources, ut);
        p.actionItems.push_back(std::move(out));
    }
    for (const auto &k : payload.keyFacts)
        p.keyFacts.push_back({text(k.label), text(k.value), remapSources(k.sources, ut)});
    // A quote whose source is unknown is dropped as a whole, where other entries lose just the
    // source. Its words are kept exactly, without token replacement.
    for (const auto &q : payload.quotes)
        if (ut.contains(q.source))
            p.quotes.push_back({speaker(q.speaker), q.text, ut.value(q.source)});
    for (const auto &pa : payload.participants)
        p.participants.push_back({speaker(pa.speaker), text(pa.summary), remapSources(pa.sources, ut)});
    for (const auto &u : payload.userNotes) {
        // An addition belongs to one line of the user's notes. When its label leads to no line
        // there is nothing to attach it to, and it is left out.
        const auto it = mapping.notes.constFind(u.lineID);
        if (it == mapping.notes.cend())
            continue;
        p.userNotes.push_back({json::uuidText(*it), text(u.addition), remapSources(u.sources, ut)});
    }
    // The name is a suggestion for the speaker and stays as given; only the speaker label is
    // mapped.
    for (const auto &h : payload.nameHints)
        p.nameHints.push_back({speaker(h.speaker), h.name, remapSources(h.sources, ut)});

    MeetingNotesDocument d;
    d.version = kVersion;
    // A new UUID for each reply keeps the ticks of earlier notes from applying to these, even
    // where action ids or positions are the same.
    d.generation = json::uuidText(QUuid::createUuid());
    d.generatedAt = generatedAt;
    d.transcriptRevision = transcriptRevision;
    d.notes = std::move(p);
    d.metadata = metadata;
    d.editsFingerprint = editsFingerprint;
    return d;
}

} // namespace qh
