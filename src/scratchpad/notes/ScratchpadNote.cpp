/*
 * Converts between dates and stored seconds, maps version sources to text names and back, and
 * works out how one edit changes a note's version history. The history step changes a copy of the
 * log and returns it, so storing the result is up to the caller. An edit that changes nothing is
 * dropped first, then a merge into the newest version is tried, and only then is a version
 * appended.
 */
#include "scratchpad/notes/ScratchpadNote.h"

#include "core/StoredJson.h"

namespace qh {

ScratchpadTime scratchpadTime(const QDateTime &date)
{
    return json::toReferenceSeconds(date);
}

QDateTime scratchpadDateTime(ScratchpadTime time)
{
    return json::fromReferenceSeconds(time);
}

bool ScratchpadEditSource::operator==(const ScratchpadEditSource &other) const
{
    if (kind != other.kind)
        return false;
    // The other two fields count for a transform alone; two typed edits are equal whatever those
    // fields hold.
    if (kind != Kind::Transform)
        return true;
    return custom == other.custom && prompt == other.prompt;
}

QString ScratchpadVersion::sourceName(Source source)
{
    switch (source) {
    case Source::Initial: return QStringLiteral("initial");
    case Source::Typed: return QStringLiteral("typed");
    case Source::Dictated: return QStringLiteral("dictated");
    case Source::TransformSuggested: return QStringLiteral("transformSuggested");
    case Source::TransformCustom: return QStringLiteral("transformCustom");
    }
    return QStringLiteral("initial");
}

std::optional<ScratchpadVersion::Source> ScratchpadVersion::sourceFromName(const QString &name)
{
    // Searching through sourceName keeps the spelling in one place. The match is exact, and a
    // source added to the enum must join this list too or its name will not be found.
    for (Source s : {Source::Initial, Source::Typed, Source::Dictated, Source::TransformSuggested, Source::TransformCustom}) {
        if (sourceName(s) == name)
            return s;
    }
    return std::nullopt;
}

ScratchpadVersionLog ScratchpadVersionLog::recording(const ScratchpadDocument &document, const ScratchpadEditSource &edit,
                                                     ScratchpadTime date) const
{
    using Source = ScratchpadVersion::Source;
    Source source = Source::Typed;
    std::optional<QString> prompt;
    switch (edit.kind) {
    case ScratchpadEditSource::Kind::Typed:
    case ScratchpadEditSource::Kind::Restored:
        source = Source::Typed;
        break;
    case ScratchpadEditSource::Kind::Dictated:
        source = Source::Dictated;
        break;
    case ScratchpadEditSource::Kind::Transform:
        source = edit.custom ? Source::TransformCustom : Source::TransformSuggested;
        prompt = edit.prompt;
        break;
    }

    ScratchpadVersionLog log = *this;
    // The first document is the baseline: its source is Initial whatever the edit was, and a
    // transform's prompt is not kept.
    if (log.versions.isEmpty()) {
        ScratchpadVersion first;
        first.document = document;
        first.source = Source::Initial;
        first.createdAt = date;
        first.updatedAt = date;
        log.versions.append(first);
        return log;
    }

    ScratchpadVersion &last = log.versions.last();
    if (last.document == document)
        return log;

    // A restore always starts a version of its own: merged into a younger typed version it
    // would overwrite the text it replaced, and could even remove that version afterwards.
    const bool mergeable = edit.kind != ScratchpadEditSource::Kind::Restored
        && (source == Source::Typed || source == Source::Dictated) && source == last.source;
    // A negative interval counts as less; one that is not a number (NaN) never merges.
    if (mergeable && date - last.createdAt < mergeInterval) {
        // createdAt stays, so the window does not slide: a typed version created at 1000 takes
        // typed edits before 1600, and one at 1600 starts a new version.
        last.document = document;
        last.updatedAt = date;
        // Going back to the earlier text leaves nothing to keep: with versions A and B, an edit to
        // A turns B into A, which is then dropped.
        const qsizetype n = log.versions.size();
        if (n >= 2 && log.versions.at(n - 2).document == document)
            log.versions.removeLast();
        return log;
    }

    ScratchpadVersion next;
    next.document = document;
    next.source = source;
    next.transformPrompt = prompt;
    next.createdAt = date;
    next.updatedAt = date;
    log.versions.append(next);

    qsizetype laterVersions = 0;
    for (const ScratchpadVersion &v : log.versions) {
        if (v.source != Source::Initial)
            ++laterVersions;
    }
    // With 49 later versions present, the append makes 50 and the oldest of them goes. The Initial
    // version is not counted and stays.
    if (laterVersions > keptVersions) {
        for (const ScratchpadVersion &v : log.versions) {
            if (v.source != Source::Initial) {
                // The id is copied because v lies in the list that removeIf changes; the break
                // then leaves the loop before its iterators are used again.
                const QUuid oldest = v.id;
                log.versions.removeIf([&](const ScratchpadVersion &x) { return x.id == oldest; });
                break;
            }
        }
    }
    return log;
}

} // namespace qh
