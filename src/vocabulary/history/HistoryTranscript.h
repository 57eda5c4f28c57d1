#pragma once

#include "core/Result.h"
#include "core/StoredJson.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// One finished dictation as the history keeps it: the fields the history reads and changes,
// plus the whole coded object, so that fields owned by the dictation record (and fields of a
// newer build) are written back exactly as they came.
struct HistoryTranscript {
    QUuid id;
    QString rawText;
    std::optional<QString> enhancedText;
    std::optional<QString> localCleanText;
    QDateTime capturedAt;
    double audioDuration = 0;
    bool dismissed = false;
    bool pinned = false;
    json::Json stored = json::Json::object();

    // Enhanced, else local clean, else raw text; a present empty text counts.
    QString text() const;
    bool isTimed() const;

    json::Json toJson() const &;
    // The same, taking `stored` over instead of copying it (a snapshot on its way to the file).
    json::Json toJson() &&;
    static std::optional<HistoryTranscript> fromJson(json::Json object);
};

} // namespace qh
