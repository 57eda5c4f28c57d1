#include "meetings/library/MeetingDigestInputs.h"
#include "core/StoredJson.h"

#include "core/TextFolding.h"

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

// The marker that opens summary prose written in its escaped form.
const QString kProseMarker = QChar(0x1E) + QStringLiteral("Quillhaven.Summary.1") + QChar(0x1E);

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
        return NotesUserNoteAddition{textOf(q, "addition"), textsOf(q, "sources")};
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
    if (const auto it = completed.constFind(actionItemKey(index)); it != completed.cend())
        return *it;
    if (version == 1) {
        if (const auto it = completed.constFind(QStringLiteral("a") + QString::number(index + 1)); it != completed.cend())
            return *it;
    }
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
    : m_edits(edits), m_firstName(userFirstName)
{
    for (const MeetingPerson &person : people)
        m_contactNames.insert(person.id, person.name);
    if (transcript) {
        for (const auto &speaker : transcript->speakers) {
            const QString id = resolved(speaker.id);
            if (!m_ordered.contains(id))
                m_ordered << id;
            if (speaker.isSelf && !m_selfID)
                m_selfID = id;
        }
    }
    if (edits.selfSpeaker)
        m_selfID = resolved(*edits.selfSpeaker);
}

QString SpeakerNames::resolved(const QString &speaker) const
{
    QString current = speaker;
    QSet<QString> seen{current};
    for (auto it = m_edits.merges.constFind(current); it != m_edits.merges.cend(); it = m_edits.merges.constFind(current)) {
        if (seen.contains(*it))
            break;
        current = *it;
        seen.insert(current);
    }
    return current;
}

QString SpeakerNames::name(const QString &speaker) const
{
    const QString id = resolved(speaker);
    if (const auto it = m_edits.speakerNames.constFind(id); it != m_edits.speakerNames.cend() && !it->trimmed().isEmpty())
        return *it;
    for (const auto *links : {&m_edits.speakerContacts, &m_edits.automaticSpeakerContacts}) {
        if (const auto it = links->constFind(id); it != links->cend()) {
            if (const auto name = m_contactNames.constFind(*it); name != m_contactNames.cend())
                return *name;
        }
    }
    if (m_selfID && id == *m_selfID)
        return QObject::tr("You");
    static const QRegularExpression number(QStringLiteral("(\\d+)$"));
    const auto match = number.match(id);
    if (match.hasMatch())
        return QObject::tr("Person %1").arg(match.captured(1).toInt());
    return QObject::tr("Everyone else");
}

QString SpeakerNames::nameUsingFirstName(const QString &speaker) const
{
    const QString id = resolved(speaker);
    if (m_selfID && id == *m_selfID && !m_edits.speakerNames.contains(id))
        return m_firstName.value_or(QObject::tr("You"));
    return name(speaker);
}

MeetingMentionRun SpeakerNames::mentionRun(const MeetingMentionSpan &span) const
{
    MeetingMentionRun run;
    run.target = span.target;
    run.isExplicit = span.isExplicit;
    if (span.target.kind == MeetingMentionTarget::Kind::Contact) {
        run.text = m_contactNames.value(span.target.contact, span.label);
        run.isLinked = true;
    } else {
        run.text = name(span.target.speaker);
    }
    return run;
}

QString SpeakerNames::prose(const QString &stored) const
{
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{S(\\d+)\\}\\}"));
    const bool escaped = stored.startsWith(kProseMarker);
    const QString text = escaped ? stored.mid(kProseMarker.size()) : stored;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (escaped && text.at(i) == QLatin1Char('\\') && i + 1 < text.size()
            && (text.at(i + 1) == QLatin1Char('\\') || text.at(i + 1) == QLatin1Char('{'))) {
            out += text.at(i + 1);
            i += 2;
            continue;
        }
        if (text.at(i) == QLatin1Char('{')) {
            const auto match = placeholder.match(text, i, QRegularExpression::NormalMatch,
                                                 QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                out += name(QStringLiteral("S") + match.captured(1));
                i += match.capturedLength(0);
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

QString SpeakerNames::plainText(const QString &text, const std::vector<MeetingMentionSpan> &mentions) const
{
    if (mentions.empty())
        return text;
    QString out;
    for (const auto &run : MeetingMentions::runs(text, mentions, [this](const MeetingMentionSpan &s) { return mentionRun(s); }))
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
