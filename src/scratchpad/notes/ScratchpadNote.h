#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// A point in time as the files store it: seconds since 2001-01-01 00:00:00 UTC. Kept as the
// double itself so that a date read from a file is written back to the last bit.
using ScratchpadTime = double;
ScratchpadTime scratchpadTime(const QDateTime &date);
QDateTime scratchpadDateTime(ScratchpadTime time);

// One stored note. Format version 1 is what this release writes; a greater version comes from a
// newer release and is only read.
struct ScratchpadNote {
    qint64 version = 1;
    QUuid id;
    QString title;
    ScratchpadDocument document = ScratchpadDocument::empty();
    ScratchpadTime createdAt = 0;
    ScratchpadTime modifiedAt = 0;
    bool pinned = false;
    bool isDeleted = false;
    std::optional<ScratchpadTime> lastActiveAt;

    bool operator==(const ScratchpadNote &) const = default;
};

// Where the edit that produced a document came from.
struct ScratchpadEditSource {
    enum class Kind { Transform, Typed, Dictated, Restored };
    Kind kind = Kind::Typed;
    bool custom = false;           // transform only
    std::optional<QString> prompt; // transform only

    static ScratchpadEditSource typed() { return {}; }
    static ScratchpadEditSource dictated() { return {Kind::Dictated, false, std::nullopt}; }
    static ScratchpadEditSource restored() { return {Kind::Restored, false, std::nullopt}; }
    static ScratchpadEditSource transform(bool custom, std::optional<QString> prompt)
    {
        return {Kind::Transform, custom, std::move(prompt)};
    }
    bool operator==(const ScratchpadEditSource &other) const;
};

struct ScratchpadVersion {
    enum class Source { Initial, Typed, Dictated, TransformSuggested, TransformCustom };

    QUuid id = QUuid::createUuid();
    ScratchpadDocument document;
    Source source = Source::Initial;
    std::optional<QString> transformPrompt;
    ScratchpadTime createdAt = 0;
    ScratchpadTime updatedAt = 0;

    bool operator==(const ScratchpadVersion &) const = default;

    static QString sourceName(Source source);
    static std::optional<Source> sourceFromName(const QString &name);
};

struct ScratchpadVersionLog {
    qint64 version = 1;
    QUuid noteID;
    QList<ScratchpadVersion> versions;

    bool operator==(const ScratchpadVersionLog &) const = default;

    // Typed or dictated edits within this many seconds of the newest version's creation merge into it.
    static constexpr double mergeInterval = 600;
    // Non-initial versions kept.
    static constexpr int keptVersions = 49;

    // The log after recording `document` from `source` at `date`. Pure.
    ScratchpadVersionLog recording(const ScratchpadDocument &document, const ScratchpadEditSource &source,
                                   ScratchpadTime date) const;
};

} // namespace qh
