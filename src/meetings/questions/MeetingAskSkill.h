#pragma once

#include "meetings/questions/MeetingSkills.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

class MeetingAskSession;
struct MeetingAskSkillSnapshot;

// A skill as the "/" menu and the gallery offer it: a built-in one, or a personal one made so.
struct MeetingAskSkill {
    QString command;
    QString name;
    QString summary;
    QString icon; // a design-system icon name
    QString prompt;
    std::optional<MeetingSkillOverviewPeriod> overviewPeriod;
    MeetingSkillScope scope = MeetingSkillScope::Library;
    std::optional<MeetingPersonalSkill> personal;
    bool operator==(const MeetingAskSkill &) const = default;

    // The one icon all personal skills share.
    static constexpr const char *kPersonalIcon = "sparkles";
    static MeetingAskSkill fromPersonal(const MeetingPersonalSkill &skill);

    // The fixed skills, in the order the menu shows them; texts in the current language, so
    // they are built afresh on every call.
    static std::vector<MeetingAskSkill> libraryBuiltIns();
    static std::vector<MeetingAskSkill> meetingBuiltIns();
    static std::vector<MeetingAskSkill> builtIns(MeetingSkillScope scope);

    // A personal skill's lower-case UUID, or a built-in's command.
    QString id() const;
    // What a question asked with this skill records of it.
    MeetingAskSkillSnapshot snapshot() const;

    // The days the overview period covers, ending at `now` and starting at the same wall-clock
    // time in `now`'s time zone (so 167 or 169 hours across a daylight-saving change). Without a
    // period the range is empty.
    std::pair<QDateTime, QDateTime> dateInterval(const QDateTime &now) const;

    // Asks in the session with the note as the question and the skill's note; an overview
    // skill covers its period up to `now`. True when the session took the question.
    bool ask(MeetingAskSession &session, const QString &note, const QDateTime &now = QDateTime::currentDateTime()) const;

    // The skills the query picks, best first: the exact command, a command or name beginning
    // with it, a command or name holding it, then a summary holding it; ties keep the list's
    // order. Blanks around the query and one leading "/" are ignored; an empty query keeps all.
    static std::vector<MeetingAskSkill> matching(const QString &query, const std::vector<MeetingAskSkill> &skills);
};

} // namespace qh
