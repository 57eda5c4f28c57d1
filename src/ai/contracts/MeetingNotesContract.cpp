#include "ai/contracts/MeetingNotesContract.h"

#include "ai/contracts/NotesJson.h"
#include "core/StoredJson.h"
#include "core/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh {

using json::Json;
using namespace notesjson;

namespace {

Result<MeetingNotesPayload::Item> decodeItem(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("item"));
    QH_TAKE(text, requiredText(v, "text"));
    return MeetingNotesPayload::Item{text, lenientTexts(v, "sources"), lenientTexts(v, "details")};
}

Result<MeetingNotesPayload::Section> decodeSection(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("section"));
    QH_TAKE(heading, requiredText(v, "heading"));
    QH_TAKE(bullets, requiredList<MeetingNotesPayload::Item>(v, "bullets", decodeItem));
    QH_TAKE(first, optionalText(v, "firstSource"));
    QH_TAKE(last, optionalText(v, "lastSource"));
    return MeetingNotesPayload::Section{heading, bullets, first, last};
}

Result<MeetingNotesPayload::ActionItem> decodeAction(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("actionItem"));
    QH_TAKE(id, optionalText(v, "id"));
    QH_TAKE(text, requiredText(v, "text"));
    QH_TAKE(owner, optionalText(v, "owner"));
    QH_TAKE(due, optionalText(v, "due"));
    QH_TAKE(dueDate, optionalText(v, "dueDate"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::ActionItem{id, text, owner, due, dueDate, sources};
}

Result<MeetingNotesPayload::KeyFact> decodeFact(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("keyFact"));
    QH_TAKE(label, requiredText(v, "label"));
    QH_TAKE(value, requiredText(v, "value"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::KeyFact{label, value, sources};
}

Result<MeetingNotesPayload::Quote> decodeQuote(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("quote"));
    QH_TAKE(speaker, requiredText(v, "speaker"));
    QH_TAKE(text, requiredText(v, "text"));
    QH_TAKE(source, requiredText(v, "source"));
    return MeetingNotesPayload::Quote{speaker, text, source};
}

Result<MeetingNotesPayload::Participant> decodeParticipant(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("participant"));
    QH_TAKE(speaker, requiredText(v, "speaker"));
    QH_TAKE(summary, requiredText(v, "summary"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::Participant{speaker, summary, sources};
}

Result<MeetingNotesPayload::UserNote> decodeUserNote(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("userNote"));
    QH_TAKE(lineID, requiredText(v, "lineID"));
    QH_TAKE(addition, requiredText(v, "addition"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::UserNote{lineID, addition, sources};
}

Result<MeetingNotesPayload::NameHint> decodeHint(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("nameHint"));
    QH_TAKE(speaker, requiredText(v, "speaker"));
    QH_TAKE(name, requiredText(v, "name"));
    QH_TAKE(sources, requiredTexts(v, "sources"));
    return MeetingNotesPayload::NameHint{speaker, name, sources};
}

Json itemJson(const MeetingNotesPayload::Item &i)
{
    return Json{{"text", i.text.toStdString()}, {"sources", texts(i.sources)}, {"details", texts(i.details)}};
}

template<typename T, typename Fn>
Json listJson(const std::vector<T> &list, Fn fn)
{
    Json out = Json::array();
    for (const auto &e : list)
        out.push_back(fn(e));
    return out;
}

void putOptional(Json &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = value->toStdString();
}

Result<MeetingNotesRequest::Speaker> decodeNotesSpeaker(const Json &v)
{
    QH_TAKE(id, requiredText(v, "id"));
    QH_TAKE(isUser, requiredBoolean(v, "isUser"));
    return MeetingNotesRequest::Speaker{id, isUser};
}

Result<MeetingNotesRequest::Utterance> decodeNotesUtterance(const Json &v)
{
    QH_TAKE(id, requiredText(v, "id"));
    QH_TAKE(speaker, requiredText(v, "speaker"));
    QH_TAKE(start, requiredNumber(v, "start"));
    QH_TAKE(end, requiredNumber(v, "end"));
    QH_TAKE(text, requiredText(v, "text"));
    return MeetingNotesRequest::Utterance{id, speaker, start, end, text};
}

Result<MeetingNotesRequest::UserNote> decodeNotesNote(const Json &v)
{
    QH_TAKE(id, requiredText(v, "id"));
    QH_TAKE(at, requiredNumber(v, "at"));
    QH_TAKE(text, requiredText(v, "text"));
    return MeetingNotesRequest::UserNote{id, at, text};
}

} // namespace

std::optional<MeetingNotesStage> meetingNotesStageFromName(const QString &name)
{
    for (auto s : {MeetingNotesStage::Waiting, MeetingNotesStage::Thinking, MeetingNotesStage::Writing, MeetingNotesStage::Checking,
                   MeetingNotesStage::Retrying})
        if (meetingNotesStageName(s) == name)
            return s;
    return std::nullopt;
}

QString meetingNotesStageName(MeetingNotesStage stage)
{
    switch (stage) {
    case MeetingNotesStage::Waiting: return QStringLiteral("waiting");
    case MeetingNotesStage::Thinking: return QStringLiteral("thinking");
    case MeetingNotesStage::Writing: return QStringLiteral("writing");
    case MeetingNotesStage::Checking: return QStringLiteral("checking");
    case MeetingNotesStage::Retrying: return QStringLiteral("retrying");
    }
    return {};
}

Result<QByteArray> MeetingNotesRequest::toJson() const
{
    Json utteranceList = Json::array();
    for (const Utterance &u : utterances)
        utteranceList.push_back(Json{{"id", u.id.toStdString()},
                                     {"speaker", u.speaker.toStdString()},
                                     {"start", u.start},
                                     {"end", u.end},
                                     {"text", u.text.toStdString()}});
    Json speakerList = Json::array();
    for (const Speaker &s : speakers)
        speakerList.push_back(Json{{"id", s.id.toStdString()}, {"isUser", s.isUser}});
    Json noteList = Json::array();
    for (const UserNote &n : userNotes)
        noteList.push_back(Json{{"id", n.id.toStdString()}, {"at", n.at}, {"text", n.text.toStdString()}});
    Json meetingObject = Json::object();
    meetingObject["localDate"] = meeting.localDate.toStdString();
    meetingObject["durationSeconds"] = meeting.durationSeconds;
    if (meeting.calendarTitle)
        meetingObject["calendarTitle"] = meeting.calendarTitle->toStdString();

    Json top = Json::object();
    top["requestVersion"] = requestVersion.toStdString();
    top["operationID"] = operationID.toStdString();
    top["safetyIdentifier"] = safetyIdentifier.toStdString();
    top["notesLanguage"] = notesLanguage.toStdString();
    top["languageHints"] = texts(languageHints);
    top["meeting"] = std::move(meetingObject);
    top["speakers"] = std::move(speakerList);
    top["utterances"] = std::move(utteranceList);
    top["userNotes"] = std::move(noteList);
    top["vocabulary"] = texts(vocabulary);
    if (customInstructions)
        top["customInstructions"] = customInstructions->toStdString();
    if (meetingContext)
        top["meetingContext"] = Json{{"mode", meetingContext->mode.toStdString()}, {"voicesSeparated", meetingContext->voicesSeparated}};
    return json::encode(top, {.sortedKeys = true, .escapeSlashes = false, .pretty = false});
}

Result<MeetingNotesRequest> MeetingNotesRequest::fromJson(const QByteArray &body)
{
    QH_TAKE(root, json::decode(body));
    if (!root.is_object())
        return json::decodeError(QStringLiteral("request"));
    MeetingNotesRequest r;
    QH_TAKE(version, requiredText(root, "requestVersion"));
    r.requestVersion = version;
    QH_TAKE(operation, requiredText(root, "operationID"));
    r.operationID = operation;
    QH_TAKE(safety, requiredText(root, "safetyIdentifier"));
    r.safetyIdentifier = safety;
    QH_TAKE(language, requiredText(root, "notesLanguage"));
    r.notesLanguage = language;
    QH_TAKE(hints, requiredTexts(root, "languageHints"));
    r.languageHints = hints;
    const Json *meeting = json::member(root, "meeting");
    if (!meeting || !meeting->is_object())
        return json::decodeError(QStringLiteral("meeting"));
    QH_TAKE(localDate, requiredText(*meeting, "localDate"));
    QH_TAKE(duration, optionalInteger(*meeting, "durationSeconds"));
    if (!duration)
        return json::decodeError(QStringLiteral("durationSeconds"));
    QH_TAKE(title, optionalText(*meeting, "calendarTitle"));
    r.meeting = Meeting{localDate, *duration, title};
    QH_TAKE(speakers, requiredList<Speaker>(root, "speakers", decodeNotesSpeaker));
    r.speakers = std::move(speakers);
    QH_TAKE(utterances, requiredList<Utterance>(root, "utterances", decodeNotesUtterance));
    r.utterances = std::move(utterances);
    QH_TAKE(notes, requiredList<UserNote>(root, "userNotes", decodeNotesNote));
    r.userNotes = std::move(notes);
    QH_TAKE(vocabulary, requiredTexts(root, "vocabulary"));
    r.vocabulary = vocabulary;
    QH_TAKE(instructions, optionalText(root, "customInstructions"));
    r.customInstructions = instructions;
    if (const Json *context = json::member(root, "meetingContext")) {
        QH_TAKE(mode, requiredText(*context, "mode"));
        QH_TAKE(separated, requiredBoolean(*context, "voicesSeparated"));
        r.meetingContext = Context{mode, separated};
    }
    return r;
}

Result<MeetingNotesPayload> MeetingNotesPayload::fromJson(const Json &v)
{
    if (!v.is_object())
        return json::decodeError(QStringLiteral("notes"));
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
        return json::decodeError(QStringLiteral("metadata"));
    MeetingNotesMetadata m;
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
    if (servedByFallback)
        o["servedByFallback"] = *servedByFallback;
    putOptional(o, "stopReason", stopReason);
    putOptional(o, "promptPolicyVersion", promptPolicyVersion);
    putOptional(o, "schemaVersion", schemaVersion);
    putOptional(o, "policy", policy);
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

namespace {

bool same(const QString &a, const QString &b)
{
    return unicode::canonicallyEqual(a, b);
}

bool same(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const QStringList &a, const QStringList &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QString &x, const QString &y) { return same(x, y); });
}

} // namespace

bool MeetingNotesPayload::Item::operator==(const Item &o) const
{
    return same(text, o.text) && same(sources, o.sources) && same(details, o.details);
}

bool MeetingNotesPayload::Section::operator==(const Section &o) const
{
    return same(heading, o.heading) && bullets == o.bullets && same(firstSource, o.firstSource) && same(lastSource, o.lastSource);
}

bool MeetingNotesPayload::ActionItem::operator==(const ActionItem &o) const
{
    return same(id, o.id) && same(text, o.text) && same(owner, o.owner) && same(due, o.due) && same(dueDate, o.dueDate)
        && same(sources, o.sources);
}

bool MeetingNotesPayload::KeyFact::operator==(const KeyFact &o) const
{
    return same(label, o.label) && same(value, o.value) && same(sources, o.sources);
}

bool MeetingNotesPayload::Quote::operator==(const Quote &o) const
{
    return same(speaker, o.speaker) && same(text, o.text) && same(source, o.source);
}

bool MeetingNotesPayload::Participant::operator==(const Participant &o) const
{
    return same(speaker, o.speaker) && same(summary, o.summary) && same(sources, o.sources);
}

bool MeetingNotesPayload::UserNote::operator==(const UserNote &o) const
{
    return same(lineID, o.lineID) && same(addition, o.addition) && same(sources, o.sources);
}

bool MeetingNotesPayload::NameHint::operator==(const NameHint &o) const
{
    return same(speaker, o.speaker) && same(name, o.name) && same(sources, o.sources);
}

bool MeetingNotesPayload::operator==(const MeetingNotesPayload &o) const
{
    return same(language, o.language) && same(meetingType, o.meetingType) && same(title, o.title) && same(gist, o.gist)
        && same(overview, o.overview) && sections == o.sections && decisions == o.decisions && actionItems == o.actionItems
        && keyFacts == o.keyFacts && quotes == o.quotes && participants == o.participants && openQuestions == o.openQuestions
        && risks == o.risks && userNotes == o.userNotes && nameHints == o.nameHints;
}

bool MeetingNotesMetadata::operator==(const MeetingNotesMetadata &o) const
{
    return same(model, o.model) && servedByFallback == o.servedByFallback && same(stopReason, o.stopReason)
        && same(promptPolicyVersion, o.promptPolicyVersion) && same(schemaVersion, o.schemaVersion) && same(policy, o.policy)
        && inputTokens == o.inputTokens && cacheReadTokens == o.cacheReadTokens && cacheWriteTokens == o.cacheWriteTokens
        && outputTokens == o.outputTokens && thinkingTokens == o.thinkingTokens && providerTTFTMs == o.providerTTFTMs
        && providerTotalMs == o.providerTotalMs && workerTotalMs == o.workerTotalMs && retryCount == o.retryCount
        && same(requestID, o.requestID);
}

std::optional<QDateTime> MeetingNotesPayload::ActionItem::parseDueDate(const QString &text, const QTimeZone &zone)
{
    std::vector<qint64> numbers;
    for (const QString &piece : text.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (piece.isEmpty() || piece.contains(QLatin1Char(' ')))
            continue;
        QString digits = piece.startsWith(QLatin1Char('+')) ? piece.mid(1) : piece;
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        if (ok)
            numbers.push_back(n);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    // A number no calendar day can hold is no day; narrowed, it would wrap round into another.
    for (const qint64 n : numbers)
        if (n > std::numeric_limits<int>::max())
            return std::nullopt;
    const QDate day{int(numbers[0]), int(numbers[1]), int(numbers[2])};
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay(zone);
}

std::optional<MeetingNotesStreamEvent> MeetingNotesStreamEvent::decode(const QString &name, const QByteArray &data)
{
    if (name == QLatin1String("progress")) {
        const auto parsed = json::decode(data);
        if (parsed && parsed->is_object()) {
            if (const auto stage = json::string(*parsed, "stage"))
                if (const auto known = meetingNotesStageFromName(*stage))
                    return MeetingNotesStreamEvent{Progress{*known}};
        }
        return std::nullopt;
    }
    if (name == QLatin1String("result")) {
        const auto parsed = json::decode(data);
        if (!parsed || !parsed->is_object())
            return MeetingNotesStreamEvent{AiServiceFailure::invalidResponse()};
        const auto *notes = json::member(*parsed, "notes");
        auto payload = notes ? MeetingNotesPayload::fromJson(*notes) : Result<MeetingNotesPayload>(json::decodeError(QStringLiteral("notes")));
        if (!payload)
            return MeetingNotesStreamEvent{AiServiceFailure::invalidResponse()};
        std::optional<MeetingNotesMetadata> metadata;
        if (const auto *m = json::member(*parsed, "metadata")) {
            auto decoded = MeetingNotesMetadata::fromJson(*m);
            if (!decoded)
                return MeetingNotesStreamEvent{AiServiceFailure::invalidResponse()};
            metadata = *decoded;
        }
        return MeetingNotesStreamEvent{Notes{*payload, metadata}};
    }
    if (name == QLatin1String("error"))
        return MeetingNotesStreamEvent{AiServiceFailure::fromStreamError(data, AiServiceFailure::StreamErrorTypes::Strict)};
    return std::nullopt;
}

QString MeetingNotesStreamEvent::name() const
{
    if (std::holds_alternative<Progress>(value))
        return QStringLiteral("progress");
    if (std::holds_alternative<Notes>(value))
        return QStringLiteral("result");
    return QStringLiteral("error");
}

QByteArray MeetingNotesStreamEvent::data() const
{
    if (const auto *progress = std::get_if<Progress>(&value))
        return json::encode(Json{{"stage", meetingNotesStageName(progress->stage).toStdString()}}).valueOr(QByteArray());
    if (const auto *notes = std::get_if<Notes>(&value)) {
        Json o = Json::object();
        o["notes"] = notes->notes.toJson();
        if (notes->metadata)
            o["metadata"] = notes->metadata->toJson();
        return json::encode(o, {.sortedKeys = false, .escapeSlashes = false, .pretty = false}).valueOr(QByteArray());
    }
    return std::get<AiServiceFailure>(value).streamErrorData();
}

} // namespace qh
