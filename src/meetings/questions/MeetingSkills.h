#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// Where a skill is offered.
enum class MeetingSkillScope { Library, Meeting };
QString meetingSkillScopeTitle(MeetingSkillScope scope);
QString meetingSkillScopeName(MeetingSkillScope scope); // "library", "meeting"

// How many past days an overview skill covers (its stored value).
enum class MeetingSkillOverviewPeriod { Week = 7, Fortnight = 14 };
QString meetingSkillOverviewPeriodTitle(MeetingSkillOverviewPeriod period);

// Every failure of personal skills; the message is what the skill pages show.
enum class MeetingSkillError { Name, Command, Duplicate, Summary, Instructions, Stale, Newer, Unreadable, WriteFailed };
Error meetingSkillError(MeetingSkillError which);
bool isMeetingSkillError(const Error &error, MeetingSkillError which);

// A stored personal skill.
struct MeetingPersonalSkill {
    static constexpr int kMaxNameScalars = 80;
    static constexpr int kMaxCommandBytes = 40;
    static constexpr int kMaxSummaryScalars = 240;

    QUuid id;
    qint64 version = 1; // raised on every saved edit, to notice edits that crossed
    MeetingSkillScope scope = MeetingSkillScope::Library;
    QString name;
    QString command; // without the "/"
    QString summary;
    QString instructions;
    std::optional<MeetingSkillOverviewPeriod> overviewPeriod;

    bool operator==(const MeetingPersonalSkill &) const = default;

    json::Json toJson() const;
    // Fails for a missing key, a wrong type, or a scope or period outside the known values.
    static Result<MeetingPersonalSkill> fromJson(const json::Json &value);
};

// A skill as the editor holds it.
struct MeetingSkillDraft {
    std::optional<MeetingPersonalSkill> original;
    MeetingSkillScope scope = MeetingSkillScope::Library;
    QString name;
    QString command;
    QString summary;
    QString instructions;
    std::optional<MeetingSkillOverviewPeriod> overviewPeriod;
    // While false the editor replaces the command with the one suggested for the name.
    bool commandWasEdited = false;

    bool operator==(const MeetingSkillDraft &) const = default;

    static MeetingSkillDraft forNew(MeetingSkillScope scope);
    static MeetingSkillDraft editing(const MeetingPersonalSkill &skill);

    // The skill to store, or the first failing check's error (name, command, duplicate, summary,
    // instructions, stale). `taken` holds the commands of every other skill.
    Result<MeetingPersonalSkill> validated(const QSet<QString> &taken) const;
    // Latin, folded, lower-case ASCII words joined by "-", at most 40 characters; may be empty.
    static QString suggestedCommand(const QString &name);
};

} // namespace qh
