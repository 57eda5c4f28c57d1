#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"
#include "meetings/questions/MeetingAskTurn.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// One entry of a chat list; not stored.
struct MeetingChatSummary {
    QUuid id;
    QString title;
    QDateTime updatedAt;
    std::optional<QString> customTitle;
    std::optional<QUuid> meetingID; // set for a meeting's own chat ("ask.json")
    bool operator==(const MeetingChatSummary &) const = default;
};

// A whole chat: a library chat file's content, and what the question session saves.
struct MeetingChat {
    static constexpr qint64 kCurrentVersion = 2;
    static constexpr int kMaxTurns = 50;

    qint64 version = kCurrentVersion;
    QUuid id;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> customTitle;
    std::optional<MeetingAskContext> context;
    std::vector<MeetingAskTurn> turns;

    bool operator==(const MeetingChat &) const = default;

    MeetingChatSummary summary() const;
    // The list title: the chosen title (even empty), else the first turn's skill ("Skill: note")
    // or question, else empty.
    static QString title(const std::optional<QString> &customTitle, const std::vector<MeetingAskTurn> &turns);

    json::Json toJson() const;
    static Result<MeetingChat> fromJson(const json::Json &value);
};

// A meeting's "ask.json": a bare array of turns while untitled (read as version 1), an object
// {"version": 2, "title", "turns"} once titled.
struct MeetingAskFile {
    qint64 version = 1;
    std::optional<QString> title;
    std::vector<MeetingAskTurn> turns;

    bool operator==(const MeetingAskFile &) const = default;

    json::Json toJson() const;
    static Result<MeetingAskFile> fromJson(const json::Json &value);
};

// The turns of a deleted chat brought back: restored turns not saved since come first, then the
// saved ones; the last 50 are kept.
std::vector<MeetingAskTurn> mergeAskTurns(const std::vector<MeetingAskTurn> &saved, const std::vector<MeetingAskTurn> &restored);

} // namespace qh
