#include "meetings/library/MeetingDigestInputs.h"
#include "core/StoredJson.h"

#include "core/TextFolding.h"
#include "meetings/notes/MeetingNotesRequestBody.h"
#include "meetings/notes/MeetingSummaryProse.h"

#include <QRegularExpression>

namespace qh::library {

using meetingjson::Json;

namespace {

QString textOf(const Json &object, const char *key)
{
    return json::string(object, key).value_or(QString());
}

QStringList textsOf(const Json &object, const char *key)
{
    QStringList out;
    if (const Json *list = meetingjson::member(object, key); list && list->is_array()) {
        for (const Json &item : *list) {
            if (auto text = json::toString(item))
                out << *text;
        }
    }
    return out;
}

template<typename T, typename Fn>
std::vector<T> listOf(const Json &object, const char *key, Fn read)
{
    std::vector<T> out;
    if (const Json *list = meetingjson::member(object, key); list && list->is_array()) {
        for (const Json &item : *list) {
            if (item.is_object())
                out.push_back(read(item));
        }
    }
    return out;
}

NotesItem readItem(const Json &item)
{
    return NotesItem{textOf(item, "text"), textsOf(item, "sources"), textsOf(item, "details")};
}

} // namespace

NotesPayload NotesPayload::fromJson(const Json &value)
{
    NotesPayload p;
    if (!value.is_object())
        return p;
    p.gist = json::string(value, "gist");
    p.overview = textOf(value, "overview");
    p.sections = listOf<NotesSection>(value, "sections", [](const Json &s) {
        return NotesSection{textOf(s, "heading"), listOf<NotesItem>(s, "bullets", readItem), json::string(s, "firstSource")};
    });
    p.decisions = listOf<NotesItem>(value, "decisions", readItem);
    p.openQuestions = listOf<NotesItem>(value, "openQuestions", readItem);
    p.risks = listOf<NotesItem>(value, "risks", readItem);
    p.actionItems = listOf<NotesActionItem>(value, "actionItems", [](const Json &a) {
        return NotesActionItem{json::string(a, "id"), textOf(a, "text"), json::string(a, "owner"),
                               json::string(a, "due"), json::string(a, "dueDate"), textsOf(a, "sources")};
    });
    p.keyFacts = listOf<NotesKeyFact>(value, "keyFacts", [](const Json &k) {
        return NotesKeyFact{textOf(k, "label"), textOf(k, "value"), textsOf(k, "sources")};
    });
    p.quotes = listOf<NotesQuote>(value, "quotes", [](const Json &q) { return NotesQuote{textOf(q, "text"), textOf(q, "source")}; });
    p.participants = listOf<NotesParticipant>(value, "participants", [](const Json &q) {
        return NotesParticipant{textOf(q, "summary"), textsOf(q, "sources")};
    });
    p.userNotes = listOf<NotesUserNoteAddition>(value, "userNotes", [](const Json &q) {
        return NotesUserNoteAddition{textOf(q, "lineID"), textOf(q, "addition"), textsOf(q, "sources")};
    });
    return p;
}

std::optional<NotesDocument> NotesDocument::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    NotesDocument document;
    document.version = json::integer(value, "version").value_or(1);
    document.generation = textOf(value, "generation");
    if (const Json *notes = meetingjson::member(value, "notes"))
        document.notes = NotesPayload::fromJson(*notes);
    return document;
}

QString NotesDocument::actionItemKey(qsizetype index) const
{
    if (index >= 0 && size_t(index) < notes.actionItems.size() && notes.actionItems[size_t(index)].id)
        return generation + QLatin1Char('/') + *notes.actionItems[size_t(index)].id;
    return generation + QStringLiteral("/a") + QString::number(index + 1);
}

bool NotesDocument::isActionItemDone(qsizetype index, const QMap<QString, bool> &completed) const
{
    // A false under the item's key does not hide a true under the older key: the meeting page
    // reads it so, and both must show the same state.
    if (completed.value(actionItemKey(index), false))
        return true;
    if (version == 1)
        return completed.value(QStringLiteral("a") + QString::number(index + 1), false);
    return false;
}

std::vector<UserNote> UserNote::listFromJson(const Json &value)
{
    std::vector<UserNote> out;
    if (!value.is_array())
        return out;
    static const QStringList kinds{QStringLiteral("text"), QStringLiteral("bullet"), QStringLiteral("todo"), QStringLiteral("heading")};
    for (const Json &item : value) {
        if (!item.is_object())
            continue;
        const auto id = json::uuid(item, "id");
        const auto text = json::string(item, "text");
        if (!id || !text)
            continue;
        UserNote note;
        note.id = *id;
        note.text = *text;
        note.at = json::number(item, "at").value_or(0);
        note.kind = UserNote::Kind(std::max<qsizetype>(0, kinds.indexOf(json::string(item, "kind").value_or(QString()))));
        note.done = json::boolean(item, "done");
        note.addedAfter = json::boolean(item, "addedAfter");
        if (const Json *mentions = meetingjson::member(item, "mentions"); mentions && mentions->is_array()) {
            for (const Json &m : *mentions) {
                if (auto span = MeetingMentionSpan::fromJson(m))
                    note.mentions.push_back(*span);
            }
        }
        out.push_back(std::move(note));
    }
    return out;
}

Json UserNote::listToJson(const std::vector<UserNote> &notes)
{
    static const char *kinds[] = {"text", "bullet", "todo", "heading"};
    Json out = Json::array();
    for (const UserNote &note : notes) {
        Json item = Json::object();
        item["addedAfter"] = note.addedAfter.value_or(false);
        item["at"] = note.at;
        json::setOptional(item, "done", note.done, [](bool b) { return Json(b); });
        item["id"] = json::fromUuid(note.id);
        item["kind"] = kinds[int(note.kind)];
        Json mentions = Json::array();
        for (const auto &span : note.mentions)
            mentions.push_back(span.toJson());
        item["mentions"] = std::move(mentions);
        item["text"] = json::fromString(note.text);
        out.push_back(std::move(item));
    }
    return out;
}

SpeakerNames::SpeakerNames(const std::optional<MeetingTranscript> &transcript, const MeetingEdits &edits,
                           const std::vector<MeetingPerson> &people, const std::optional<QString> &userFirstName)
    : m_edits(edits)
    , m_names(transcript, edits, userFirstName, MeetingSpeakerNames::Labels::standard(),
              QList<MeetingPerson>(people.begin(), people.end()))
{}

QString SpeakerNames::resolved(const QString &speaker) const
{
    return resolvedSpeaker(m_edits, speaker);
}

MeetingMentionRun SpeakerNames::mentionRun(const MeetingMentionSpan &span) const
{
    return m_names.mentionRun(span.target, span.label, span.isExplicit);
}

std::vector<MeetingMentionRun> SpeakerNames::proseRuns(const QString &text) const
{
    return MeetingSummaryProse::runs(text, m_names, false);
}

std::vector<MeetingMentionRun> SpeakerNames::runs(const QString &text,
                                                  const std::vector<MeetingMentionSpan> &mentions) const
{
    if (mentions.empty())
        return text.isEmpty() ? std::vector<MeetingMentionRun>{}
                              : std::vector<MeetingMentionRun>{{text, {}, {}, false, false}};
    return MeetingMentions::runs(text, mentions, [this](const MeetingMentionSpan &s) { return mentionRun(s); });
}

QString SpeakerNames::plainText(const QString &text, const std::vector<MeetingMentionSpan> &mentions) const
{
    if (mentions.empty())
        return text;
    QString out;
    for (const auto &run : runs(text, mentions))
        out += run.text;
    return out;
}

QSet<QString> taskWords(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{S\\d+\\}\\}"));
    QString plain = text;
    plain.replace(placeholder, QStringLiteral(" "));
    const QString folded = foldedForSearch(plain);
    QSet<QString> words;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty())
            words.insert(current);
        current.clear();
    };
    for (const char32_t c : folded.toUcs4()) {
        const auto category = QChar::category(c);
        const bool letterOrDigit = QChar::isLetter(c) || category == QChar::Number_DecimalDigit;
        if (letterOrDigit)
            current += QString::fromUcs4(&c, 1);
        else
            flush();
    }
    flush();
    return words;
}

} // namespace qh::library
