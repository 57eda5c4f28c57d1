/*
 * An in-memory catalogue and a builder for the skills tests put in it. A test sets the public
 * fields, and save() and remove() then run the same steps: count the call, wait on the gate if
 * held, take one planned failure, and only after that change the list and emit personalChanged.
 * Writing to the fields directly emits nothing, so the test emits the matching signal itself.
 */
#pragma once

#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/meetings/skills/MeetingSkillGalleryCatalog.h"

#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <deque>

namespace qh::test {

// A catalogue that fails when told to: each save, delete or read takes the next planned
// failure (none: it succeeds), and while `held` it waits for release() before answering, so
// the gallery's busy state can be seen. Successful saves and deletes change its list.
class FakeSkillCatalog final : public MeetingSkillGalleryCatalog {
public:
    FakeSkillCatalog() { gate.setSingleShot(true); }

    std::vector<MeetingPersonalSkill> skills;
    std::optional<MeetingSkillError> readError;
    std::deque<std::optional<Error>> saveFailures;
    std::deque<std::optional<Error>> removeFailures;
    bool held = false;
    int saves = 0;
    int removes = 0;
    int reloads = 0;

    const std::vector<MeetingPersonalSkill> &personal() const override { return skills; }
    std::optional<MeetingSkillError> loadError() const override { return readError; }
    std::optional<MeetingSkillError> validate(const MeetingSkillDraft &draft) const override
    {
        QSet<QString> taken;
        for (const MeetingAskSkill &skill : MeetingAskSkill::libraryBuiltIns())
            taken.insert(skill.command);
        for (const MeetingAskSkill &skill : MeetingAskSkill::meetingBuiltIns())
            taken.insert(skill.command);
        // The draft's own stored skill is left out by id, so an edit that keeps its command is no
        // duplicate.
        for (const MeetingPersonalSkill &skill : skills)
            if (!draft.original || skill.id != draft.original->id)
                taken.insert(skill.command);
        const auto validated = draft.validated(taken);
        return validated ? std::nullopt : meetingSkillErrorOf(validated.error());
    }
    QCoro::Task<void> reload() override
    {
        ++reloads;
        co_return;
    }
    QCoro::Task<Result<MeetingPersonalSkill>> save(MeetingSkillDraft draft) override
    {
        ++saves;
        // A timeout that fires before this wait begins is not remembered, so release() belongs
        // after the call has started.
        if (held)
            co_await qCoro(&gate, &QTimer::timeout);
        const auto failure = take(saveFailures);
        if (failure)
            co_return *failure;
        // No command counts as taken here: a duplicate is found by validate(), not by save().
        QSet<QString> none;
        auto skill = draft.validated(none);
        if (!skill)
            co_return skill.error();
        auto found = std::find_if(skills.begin(), skills.end(), [&](const auto &s) { return s.id == skill->id; });
        if (found != skills.end())
            *found = *skill;
        else
            skills.push_back(*skill);
        Q_EMIT personalChanged();
        co_return *skill;
    }
    QCoro::Task<Status> remove(MeetingPersonalSkill skill) override
    {
        ++removes;
        if (held)
            co_await qCoro(&gate, &QTimer::timeout);
        const auto failure = take(removeFailures);
        if (failure)
            co_return *failure;
        std::erase_if(skills, [&](const auto &s) { return s.id == skill.id; });
        Q_EMIT personalChanged();
        co_return Status{};
    }
    // The timeout comes from the event loop, so the held call goes on only once events are
    // processed. `held` stays set and the next call waits again.
    void release() { gate.start(0); }
    QTimer gate;

private:
    // An empty entry is a planned success: {nullopt, error} lets the first call through and fails
    // the second.
    static std::optional<Error> take(std::deque<std::optional<Error>> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        auto next = queue.front();
        queue.pop_front();
        return next;
    }
};

// "mine" gives "Skill mine", "About mine" and "Do mine.", under a new id at each call.
inline MeetingPersonalSkill personalSkill(const QString &command, MeetingSkillScope scope = MeetingSkillScope::Library)
{
    MeetingPersonalSkill skill;
    skill.id = QUuid::createUuid();
    skill.scope = scope;
    skill.name = QStringLiteral("Skill ") + command;
    skill.command = command;
    skill.summary = QStringLiteral("About ") + command;
    skill.instructions = QStringLiteral("Do ") + command + QStringLiteral(".");
    return skill;
}

} // namespace qh::test
