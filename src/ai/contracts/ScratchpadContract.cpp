#include "ai/contracts/ScratchpadContract.h"

#include "core/StoredJsonFwd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace qh {

namespace {

QJsonArray jsonStrings(const QStringList &list)
{
    QJsonArray array;
    for (const QString &s : list)
        array.append(s);
    return array;
}

Error malformed(const char *key)
{
    return json::decodeError(QString::fromLatin1(key));
}

bool readText(const QJsonObject &o, const char *key, QString &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readTexts(const QJsonObject &o, const char *key, QStringList &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return false;
    out.clear();
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
        out << item.toString();
    }
    return true;
}

bool readInteger(const QJsonObject &o, const char *key, int &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || v.toDouble() != double(int(v.toDouble())))
        return false;
    out = int(v.toDouble());
    return true;
}

// The members both bodies begin with; the name of the first one that is wrong, or none.
template<typename Body>
const char *readShared(const QJsonObject &o, Body &r)
{
    if (!readText(o, "requestVersion", r.requestVersion))
        return "requestVersion";
    if (!readText(o, "operationID", r.operationID))
        return "operationID";
    if (!readText(o, "safetyIdentifier", r.safetyIdentifier))
        return "safetyIdentifier";
    if (!readTexts(o, "languageHints", r.languageHints))
        return "languageHints";
    return nullptr;
}

// The same members written.
template<typename Body>
QJsonObject writeShared(const Body &r)
{
    QJsonObject o;
    o.insert(QLatin1String("requestVersion"), r.requestVersion);
    o.insert(QLatin1String("operationID"), r.operationID);
    o.insert(QLatin1String("safetyIdentifier"), r.safetyIdentifier);
    o.insert(QLatin1String("languageHints"), jsonStrings(r.languageHints));
    return o;
}

} // namespace

QByteArray ScratchpadSuggestBody::toJson() const
{
    QJsonObject o = writeShared(*this);
    o.insert(QLatin1String("note"), note);
    o.insert(QLatin1String("previousLabels"), jsonStrings(previousLabels));
    o.insert(QLatin1String("count"), count);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString ScratchpadTransformBody::scopeName(Scope scope)
{
    switch (scope) {
    case Scope::Note: return QStringLiteral("note");
    case Scope::Blocks: return QStringLiteral("blocks");
    case Scope::Inline: return QStringLiteral("inline");
    }
    return QStringLiteral("note");
}

QByteArray ScratchpadTransformBody::toJson() const
{
    QJsonObject o = writeShared(*this);
    o.insert(QLatin1String("today"), today);
    o.insert(QLatin1String("scope"), scopeName(scope));
    o.insert(QLatin1String("content"), content);
    o.insert(QLatin1String("imageCount"), imageCount);
    QJsonObject instruction;
    instruction.insert(QLatin1String("source"), instructionSource == Source::Custom ? QStringLiteral("custom") : QStringLiteral("suggestion"));
    instruction.insert(QLatin1String("text"), instructionText);
    o.insert(QLatin1String("instruction"), instruction);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

Result<ScratchpadSuggestBody> ScratchpadSuggestBody::fromJson(const QByteArray &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    ScratchpadSuggestBody r;
    if (const char *missing = readShared(o, r))
        return malformed(missing);
    if (!readText(o, "note", r.note))
        return malformed("note");
    if (!readTexts(o, "previousLabels", r.previousLabels))
        return malformed("previousLabels");
    if (!readInteger(o, "count", r.count))
        return malformed("count");
    return r;
}

Result<ScratchpadTransformBody> ScratchpadTransformBody::fromJson(const QByteArray &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    ScratchpadTransformBody r;
    QString scope;
    if (const char *missing = readShared(o, r))
        return malformed(missing);
    if (!readText(o, "today", r.today))
        return malformed("today");
    if (!readText(o, "scope", scope))
        return malformed("scope");
    if (scope == scopeName(Scope::Note))
        r.scope = Scope::Note;
    else if (scope == scopeName(Scope::Blocks))
        r.scope = Scope::Blocks;
    else if (scope == scopeName(Scope::Inline))
        r.scope = Scope::Inline;
    else
        return malformed("scope");
    if (!readText(o, "content", r.content))
        return malformed("content");
    if (!readInteger(o, "imageCount", r.imageCount))
        return malformed("imageCount");
    const QJsonObject instruction = o.value(QLatin1String("instruction")).toObject();
    QString source;
    if (!readText(instruction, "source", source) || (source != QLatin1String("custom") && source != QLatin1String("suggestion")))
        return malformed("instruction.source");
    r.instructionSource = source == QLatin1String("custom") ? Source::Custom : Source::Suggestion;
    if (!readText(instruction, "text", r.instructionText))
        return malformed("instruction.text");
    return r;
}

ScratchpadAIResult<QList<ScratchpadSuggestion>> decodeScratchpadSuggestions(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue list = document.object().value(QLatin1String("suggestions"));
    if (!list.isArray())
        return AiServiceFailure::invalidResponse();
    QList<ScratchpadSuggestion> suggestions;
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject o = value.toObject();
        const QJsonValue id = o.value(QLatin1String("id")), label = o.value(QLatin1String("label")),
                         instruction = o.value(QLatin1String("instruction"));
        if (!id.isString() || !label.isString() || !instruction.isString())
            return AiServiceFailure::invalidResponse();
        suggestions.append({id.toString(), label.toString(), instruction.toString()});
    }
    return suggestions;
}

QByteArray encodeScratchpadSuggestions(const QList<ScratchpadSuggestion> &suggestions)
{
    QJsonArray list;
    for (const ScratchpadSuggestion &s : suggestions)
        list.append(QJsonObject{{QLatin1String("id"), s.id}, {QLatin1String("label"), s.label}, {QLatin1String("instruction"), s.instruction}});
    return QJsonDocument(QJsonObject{{QLatin1String("suggestions"), list}}).toJson(QJsonDocument::Compact);
}

std::optional<ScratchpadAIResult<ScratchpadAIOutcome>> decodeScratchpadTransformEvent(const QString &name, const QByteArray &data)
{
    if (name == QLatin1String("result")) {
        const QJsonObject o = QJsonDocument::fromJson(data).object();
        const QJsonValue kind = o.value(QLatin1String("kind")), markdown = o.value(QLatin1String("markdown")),
                         missing = o.value(QLatin1String("missingImages")), text = o.value(QLatin1String("text"));
        const auto presentAndNot = [](const QJsonValue &v, bool ok) { return !v.isUndefined() && !v.isNull() && !ok; };
        if (!kind.isString() || presentAndNot(markdown, markdown.isString()) || presentAndNot(text, text.isString())
            || presentAndNot(missing, missing.isArray()))
            return ScratchpadAIResult<ScratchpadAIOutcome>(AiServiceFailure::invalidResponse());
        // The missing images are whole numbers whatever the kind: a result that says otherwise
        // is not one.
        QList<qint64> missingImages;
        for (const QJsonValue &n : missing.toArray()) {
            const double value = n.toDouble();
            if (!n.isDouble() || value != std::trunc(value) || std::abs(value) > 9.0e15)
                return ScratchpadAIResult<ScratchpadAIOutcome>(AiServiceFailure::invalidResponse());
            missingImages.append(qint64(value));
        }
        ScratchpadAIOutcome outcome;
        if (kind.toString() == QLatin1String("rewrite") && markdown.isString()) {
            outcome.kind = ScratchpadAIOutcome::Kind::Rewrite;
            outcome.markdown = markdown.toString();
            outcome.missingImages = missingImages;
            return ScratchpadAIResult<ScratchpadAIOutcome>(outcome);
        }
        if (kind.toString() == QLatin1String("answer") && text.isString()) {
            outcome.kind = ScratchpadAIOutcome::Kind::Answer;
            outcome.text = text.toString();
            return ScratchpadAIResult<ScratchpadAIOutcome>(outcome);
        }
        return ScratchpadAIResult<ScratchpadAIOutcome>(AiServiceFailure::invalidResponse());
    }
    if (name == QLatin1String("error"))
        return ScratchpadAIResult<ScratchpadAIOutcome>(AiServiceFailure::fromStreamError(data, AiServiceFailure::StreamErrorTypes::Strict));
    return std::nullopt;
}

QByteArray encodeScratchpadTransformResult(const ScratchpadAIOutcome &outcome)
{
    QJsonObject o;
    if (outcome.kind == ScratchpadAIOutcome::Kind::Rewrite) {
        o.insert(QLatin1String("kind"), QStringLiteral("rewrite"));
        o.insert(QLatin1String("markdown"), outcome.markdown);
        QJsonArray missing;
        for (const qint64 n : outcome.missingImages)
            missing.append(double(n));
        o.insert(QLatin1String("missingImages"), missing);
    } else {
        o.insert(QLatin1String("kind"), QStringLiteral("answer"));
        o.insert(QLatin1String("text"), outcome.text);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace qh
