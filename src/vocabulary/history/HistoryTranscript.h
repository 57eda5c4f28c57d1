#pragma once

#include "core/Result.h"
#include "core/StoredJson.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qh {

// A transcript's coded object, shared by every copy of the transcript until one of them changes
// it: the store, its day groups and the list's rows each copy the transcripts, and a record
// copied deeply into each would be held four times over a day of dictations.
class SharedRecord {
public:
    SharedRecord() = default;
    SharedRecord(json::Json object) : m_object(std::make_shared<json::Json>(std::move(object))) {}

    const json::Json &operator*() const { return m_object ? *m_object : empty(); }
    const json::Json *operator->() const { return &**this; }

    // Changing goes through a copy of its own once the object is shared.
    json::Json &edit()
    {
        if (!m_object || m_object.use_count() != 1)
            m_object = std::make_shared<json::Json>(**this);
        return *m_object;
    }
    template<typename Key>
    json::Json &operator[](Key &&key) { return edit()[std::forward<Key>(key)]; }

    // The object itself when no other copy holds it, else a copy.
    json::Json take() &&
    {
        json::Json object = m_object && m_object.use_count() == 1 ? std::move(*m_object) : **this;
        m_object.reset();
        return object;
    }

    // Whether the two hold the very same object (not a copy of it).
    bool sharesWith(const SharedRecord &other) const { return m_object && m_object == other.m_object; }

private:
    static const json::Json &empty()
    {
        static const json::Json object = json::Json::object();
        return object;
    }

    // Only ever changed through edit() and take(), which first make it this copy's own.
    std::shared_ptr<json::Json> m_object;
};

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
    SharedRecord stored;

    // Enhanced, else local clean, else raw text; a present empty text counts.
    QString text() const;
    bool isTimed() const;

    json::Json toJson() const &;
    // The same, taking `stored` over instead of copying it (a snapshot on its way to the file).
    json::Json toJson() &&;
    static std::optional<HistoryTranscript> fromJson(json::Json object);
};

} // namespace qh
