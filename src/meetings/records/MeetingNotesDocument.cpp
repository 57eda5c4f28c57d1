#include "meetings/records/MeetingNotesDocument.h"

#include "core/StoredJson.h"
#include "ai/contracts/NotesJson.h"

#include <cmath>

namespace qh {

using meetingjson::Json;
using namespace notesjson;

namespace {

void putOptional(Json &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = value->toStdString();
}

// From the stored seconds, not from the decoded date: that is held to the nearest millisecond,
// and rounding 0.9996 s up would name another generation than the one the done marks were kept under.
QString defaultGeneration(double referenceSeconds)
{
    const double unixSeconds = referenceSeconds + double(json::referenceDateUnixSeconds);
    return QStringLiteral("v1-") + QString::number(qint64(std::trunc(unixSeconds)));
}

} // namespace

Result<MeetingNotesDocument> MeetingNotesDocument::fromJson(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("notes document"));
    MeetingNotesDocument d;
    const Json *version = meetingjson::member(v, "version");
    d.version = version ? meetingjson::exactInteger(*version).value_or(1) : 1;
    const Json *generatedAt = meetingjson::member(v, "generatedAt");
    const auto date = generatedAt ? json::toDate(*generatedAt) : std::nullopt;
    if (!date)
        return meetingjson::decodeError(QStringLiteral("generatedAt"));
    d.generatedAt = *date;
    if (auto generation = lenientText(v, "generation"))
        d.generation = std::move(*generation);
    else
        d.generation = defaultGeneration(generatedAt->get<double>()); // a number: the date decoded
    const Json *revision = meetingjson::member(v, "transcriptRevision");
    d.transcriptRevision = revision ? meetingjson::exactInteger(*revision).value_or(0) : 0;
    const Json *notes = meetingjson::member(v, "notes");
    if (!notes)
        return meetingjson::decodeError(QStringLiteral("notes"));
    QH_TAKE(payload, MeetingNotesPayload::fromJson(*notes));
    d.notes = std::move(payload);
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

bool MeetingNotesDocument::operator==(const MeetingNotesDocument &o) const
{
    return version == o.version && meetingjson::sameText(generation, o.generation) && generatedAt == o.generatedAt
        && transcriptRevision == o.transcriptRevision && notes == o.notes && metadata == o.metadata
        && meetingjson::sameText(editsFingerprint, o.editsFingerprint) && summaryPresentation == o.summaryPresentation;
}

QString MeetingNotesDocument::actionItemKey(qsizetype index) const
{
    QString key = generation + QLatin1Char('/');
    if (index >= 0 && index < qsizetype(notes.actionItems.size()) && notes.actionItems[size_t(index)].id)
        return key + *notes.actionItems[size_t(index)].id;
    return key + QLatin1Char('a') + QString::number(index + 1);
}

bool MeetingNotesDocument::isActionItemDone(qsizetype index, const QMap<QString, bool> &done) const
{
    if (done.value(actionItemKey(index), false))
        return true;
    if (version == 1)
        return done.value(QLatin1Char('a') + QString::number(index + 1), false);
    return false;
}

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

namespace {

const MeetingSummaryCorrection *detachedCorrection(const MeetingNotesDocument &document, const QUuid &id)
{
    for (const auto &c : document.summaryPresentation.detached)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

bool MeetingNotesDocument::isCorrected(const MeetingSummaryField &field) const
{
    using Kind = MeetingSummaryField::Kind;
    if (field.kind == Kind::Correction)
        return detachedCorrection(*this, field.correction) != nullptr;
    if (field.kind == Kind::Action)
        return summaryPresentation.editedActions.contains(field.first);
    return summaryPresentation.applied.contains(field);
}

bool MeetingNotesDocument::isVerbatim(const MeetingSummaryField &field) const
{
    using Kind = MeetingSummaryField::Kind;
    switch (field.kind) {
    case Kind::Quote: return true;
    case Kind::Action: return isCorrected(field);
    case Kind::Correction: {
        const MeetingSummaryCorrection *c = detachedCorrection(*this, field.correction);
        return c && (c->field.kind == Kind::Quote || c->field.kind == Kind::Action);
    }
    default: return false;
    }
}

std::optional<std::vector<MeetingMentionSpan>> MeetingNotesDocument::mentions(const MeetingSummaryField &field) const
{
    if (field.kind == MeetingSummaryField::Kind::Correction) {
        const MeetingSummaryCorrection *c = detachedCorrection(*this, field.correction);
        return c ? c->mentions : std::nullopt;
    }
    if (const auto it = summaryPresentation.mentions.constFind(field); it != summaryPresentation.mentions.cend())
        return *it;
    return std::nullopt;
}

QString remapSpeakerTokens(const QString &text, const QHash<QString, QString> &speakers)
{
    QString out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        const QString inner = text.mid(open + 2, close - open - 2);
        out += text.mid(at, open - at) + QLatin1String("{{") + speakers.value(inner, inner) + QLatin1String("}}");
        at = close + 2;
    }
    return out + text.mid(at);
}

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

MeetingNotesDocument MeetingNotesDocument::fromReply(const MeetingNotesPayload &payload,
                                                     const std::optional<MeetingNotesMetadata> &metadata,
                                                     const MeetingNotesMapping &mapping, qint64 transcriptRevision,
                                                     const QDateTime &generatedAt, const std::optional<QString> &editsFingerprint)
{
    const auto &sp = mapping.speakers;
    const auto &ut = mapping.utterances;
    auto text = [&](const QString &t) { return remapSpeakerTokens(t, sp); };
    auto speaker = [&](const QString &s) { return sp.value(s, s); };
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
        MeetingNotesPayload::ActionItem out = a;
        out.text = text(a.text);
        if (a.owner)
            out.owner = speaker(*a.owner);
        out.sources = remapSources(a.sources, ut);
        p.actionItems.push_back(std::move(out));
    }
    for (const auto &k : payload.keyFacts)
        p.keyFacts.push_back({text(k.label), text(k.value), remapSources(k.sources, ut)});
    for (const auto &q : payload.quotes)
        if (ut.contains(q.source))
            p.quotes.push_back({speaker(q.speaker), q.text, ut.value(q.source)});
    for (const auto &pa : payload.participants)
        p.participants.push_back({speaker(pa.speaker), text(pa.summary), remapSources(pa.sources, ut)});
    for (const auto &u : payload.userNotes) {
        const auto it = mapping.notes.constFind(u.lineID);
        if (it == mapping.notes.cend())
            continue;
        p.userNotes.push_back({json::uuidText(*it), text(u.addition), remapSources(u.sources, ut)});
    }
    for (const auto &h : payload.nameHints)
        p.nameHints.push_back({speaker(h.speaker), h.name, remapSources(h.sources, ut)});

    MeetingNotesDocument d;
    d.version = kVersion;
    d.generation = json::uuidText(QUuid::createUuid());
    d.generatedAt = generatedAt;
    d.transcriptRevision = transcriptRevision;
    d.notes = std::move(p);
    d.metadata = metadata;
    d.editsFingerprint = editsFingerprint;
    return d;
}

} // namespace qh
