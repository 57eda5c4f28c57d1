#include "meetings/records/MeetingMentions.h"
#include "core/StoredJson.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qh {

using meetingjson::Json;

namespace {

bool isBoundary(const QString &text, qsizetype position)
{
    if (position < 0 || position > text.size())
        return false;
    if (position == 0 || position == text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

std::vector<qsizetype> boundaries(const QString &text)
{
    std::vector<qsizetype> result{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        result.push_back(finder.position());
    if (result.back() != text.size())
        result.push_back(text.size());
    return result;
}

bool isWhiteSpace(QChar c)
{
    return c.isSpace();
}

} // namespace

Result<MeetingMentionTarget> MeetingMentionTarget::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("target: not an object"));
    const bool hasSpeaker = value.contains("speaker");
    const bool hasContact = value.contains("contact");
    if (hasSpeaker == hasContact)
        return meetingjson::decodeError(QStringLiteral("Invalid number of keys found, expected one."));
    const Json &inner = value.at(hasSpeaker ? "speaker" : "contact");
    const Json *payload = meetingjson::member(inner, "_0");
    if (!payload)
        return meetingjson::decodeError(QStringLiteral("target._0: missing"));
    if (hasSpeaker) {
        const auto id = json::toString(*payload);
        if (!id)
            return meetingjson::decodeError(QStringLiteral("target._0: not a string"));
        return forSpeaker(*id);
    }
    const auto uuid = json::toUuid(*payload);
    if (!uuid)
        return meetingjson::decodeError(QStringLiteral("target._0: not a UUID"));
    return forContact(*uuid);
}

Json MeetingMentionTarget::toJson() const
{
    Json inner = Json::object();
    inner["_0"] = kind == Kind::Speaker ? json::fromString(speaker) : json::fromUuid(contact);
    Json o = Json::object();
    o[kind == Kind::Speaker ? "speaker" : "contact"] = std::move(inner);
    return o;
}

bool MeetingMentionTarget::operator==(const MeetingMentionTarget &o) const
{
    if (kind != o.kind)
        return false;
    return kind == Kind::Speaker ? meetingjson::sameText(speaker, o.speaker) : contact == o.contact;
}

std::optional<MeetingTextRange> MeetingMentionSpan::range(const QString &text) const
{
    const qsizetype n = text.size();
    const qsizetype m = label.size();
    if (location < 0 || location > n || m == 0 || location + m > n)
        return std::nullopt;
    if (!isBoundary(text, location) || !isBoundary(text, location + m))
        return std::nullopt;
    if (QStringView(text).mid(location, m) != QStringView(label))
        return std::nullopt;
    return MeetingTextRange{qsizetype(location), m};
}

Result<MeetingMentionSpan> MeetingMentionSpan::fromJson(const Json &value)
{
    const Json *location = meetingjson::member(value, "location");
    const Json *label = meetingjson::member(value, "label");
    const Json *target = meetingjson::member(value, "target");
    const Json *isExplicit = meetingjson::member(value, "isExplicit");
    if (!location || !label || !target || !isExplicit)
        return meetingjson::decodeError(QStringLiteral("mention: key missing"));
    const auto loc = meetingjson::exactInteger(*location);
    if (!loc || !label->is_string() || !isExplicit->is_boolean())
        return meetingjson::decodeError(QStringLiteral("mention: wrong type"));
    auto parsedTarget = MeetingMentionTarget::fromJson(*target);
    if (!parsedTarget)
        return parsedTarget.error();
    return MeetingMentionSpan{*loc, *json::toString(*label), *parsedTarget, isExplicit->get<bool>()};
}

Json MeetingMentionSpan::toJson() const
{
    Json o = Json::object();
    o["isExplicit"] = isExplicit;
    o["label"] = json::fromString(label);
    o["location"] = location;
    o["target"] = target.toJson();
    return o;
}

bool MeetingMentionSpan::operator==(const MeetingMentionSpan &o) const
{
    return location == o.location && meetingjson::sameText(label, o.label) && target == o.target
        && isExplicit == o.isExplicit;
}

bool MeetingMentionRun::operator==(const MeetingMentionRun &o) const
{
    return meetingjson::sameText(text, o.text) && target == o.target && colorIndex == o.colorIndex
        && isLinked == o.isLinked && isExplicit == o.isExplicit;
}

namespace MeetingMentions {

std::vector<MeetingMentionRun> runs(const QString &text, const std::vector<MeetingMentionSpan> &spans, const RunMaker &maker)
{
    std::vector<MeetingMentionRun> result;
    if (text.isEmpty())
        return result;
    std::vector<MeetingMentionSpan> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.location < b.location; });
    qsizetype cursor = 0;
    for (const MeetingMentionSpan &span : sorted) {
        if (span.location < cursor || !span.range(text))
            continue;
        if (cursor < span.location)
            result.push_back(MeetingMentionRun{text.mid(cursor, span.location - cursor), {}, {}, false, false});
        result.push_back(maker(span));
        cursor = span.location + span.label.size();
    }
    if (cursor < text.size())
        result.push_back(MeetingMentionRun{text.mid(cursor), {}, {}, false, false});
    return result;
}

std::vector<MeetingMentionRun> unresolvedRuns(const QString &text, const std::vector<MeetingMentionSpan> &spans)
{
    return runs(text, spans, [](const MeetingMentionSpan &span) {
        return MeetingMentionRun{span.label, span.target, {}, false, false};
    });
}

std::vector<MeetingMentionSpan> spans(const std::vector<MeetingMentionRun> &runs)
{
    std::vector<MeetingMentionSpan> result;
    qint64 location = 0;
    for (const MeetingMentionRun &run : runs) {
        if (run.target)
            result.push_back(MeetingMentionSpan{location, run.text, *run.target, run.isExplicit});
        location += run.text.size();
    }
    return result;
}

MeetingTextRange changedRange(const QString &newText, const QString &oldText)
{
    const std::vector<qsizetype> oldB = boundaries(oldText);
    const std::vector<qsizetype> newB = boundaries(newText);
    auto cluster = [](const QString &text, const std::vector<qsizetype> &b, size_t i) {
        return QStringView(text).mid(b[i], b[i + 1] - b[i]);
    };
    const size_t oldCount = oldB.size() - 1;
    const size_t newCount = newB.size() - 1;
    size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && cluster(oldText, oldB, prefix) == cluster(newText, newB, prefix))
        ++prefix;
    size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && cluster(oldText, oldB, oldCount - 1 - suffix) == cluster(newText, newB, newCount - 1 - suffix))
        ++suffix;
    const qsizetype start = oldB[prefix];
    const qsizetype end = oldB[oldCount - suffix];
    return MeetingTextRange{start, end - start};
}

std::vector<MeetingMentionSpan> adjusted(const std::vector<MeetingMentionSpan> &spans, const QString &oldText,
                                         const QString &newText, std::optional<MeetingTextRange> changed)
{
    const MeetingTextRange range = changed.value_or(changedRange(newText, oldText));
    const qint64 delta = newText.size() - oldText.size();
    std::vector<MeetingMentionSpan> result;
    for (const MeetingMentionSpan &span : spans) {
        if (!span.range(oldText))
            continue;
        const qint64 end = span.location + span.label.size();
        if (range.location >= end) {
            result.push_back(span);
        } else if (span.location < range.location + range.length) {
            continue;
        } else {
            MeetingMentionSpan moved = span;
            moved.location += delta;
            result.push_back(moved);
        }
    }
    return result;
}

std::vector<MeetingMentionSpan> inExcerpt(const std::vector<MeetingMentionSpan> &spans, const QString &excerpt,
                                          const QString &fullText)
{
    std::vector<MeetingMentionSpan> result;
    if (spans.empty() || excerpt.isEmpty())
        return result;
    // Canonically equivalent text matches: search in the NFC forms, then map the found
    // stretch back onto the full text through its character boundaries. The first occurrence
    // counts, in whichever form it is written: the literal one only when none comes before it.
    qsizetype start = fullText.indexOf(excerpt);
    qsizetype length = excerpt.size();
    if (start != 0) {
        const qsizetype literal = start;
        const QString nfcExcerpt = excerpt.normalized(QString::NormalizationForm_C);
        const std::vector<qsizetype> b = boundaries(fullText);
        bool found = false;
        for (size_t i = 0; i + 1 < b.size() && !found && (literal < 0 || b[i] < literal); ++i) {
            QString accumulated;
            for (size_t j = i; j + 1 < b.size(); ++j) {
                accumulated += QStringView(fullText).mid(b[j], b[j + 1] - b[j]);
                const QString nfc = accumulated.normalized(QString::NormalizationForm_C);
                if (nfc == nfcExcerpt) {
                    start = b[i];
                    length = b[j + 1] - b[i];
                    found = true;
                    break;
                }
                if (!nfcExcerpt.startsWith(nfc))
                    break;
            }
        }
        if (!found && literal < 0)
            return result;
    }
    for (const MeetingMentionSpan &span : spans) {
        if (!span.range(fullText))
            continue;
        if (span.location >= start && span.location + span.label.size() <= start + length) {
            MeetingMentionSpan placed = span;
            placed.location -= start;
            result.push_back(placed);
        }
    }
    return result;
}

std::optional<PendingQuery> pendingQuery(const QString &text, MeetingTextRange selection)
{
    if (selection.length != 0)
        return std::nullopt;
    const qsizetype caret = selection.location;
    if (!isBoundary(text, caret))
        return std::nullopt;
    const qsizetype at = caret == 0 ? -1 : text.lastIndexOf(QLatin1Char('@'), caret - 1);
    if (at < 0)
        return std::nullopt;
    if (at > 0) {
        const QChar before = text.at(at - 1);
        if (!isWhiteSpace(before) && before != QLatin1Char('(') && before != QLatin1Char('[') && before != QLatin1Char('{'))
            return std::nullopt;
    }
    const QString query = text.mid(at + 1, caret - at - 1);
    if (std::any_of(query.cbegin(), query.cend(), isWhiteSpace))
        return std::nullopt;
    if (boundaries(query).size() - 1 > 64)
        return std::nullopt;
    return PendingQuery{MeetingTextRange{at, caret - at}, query};
}

} // namespace MeetingMentions

} // namespace qh
