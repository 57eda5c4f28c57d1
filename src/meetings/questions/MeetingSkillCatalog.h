#pragma once

#include "core/Result.h"
#include "core/SerialStore.h"
#include "meetings/questions/MeetingAskSkill.h"
#include "meetings/questions/MeetingSkills.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

// The personal skills file ("MeetingSkills.json", beside the meetings library folder): every
// operation re-reads the file and checks every skill in it, so a file that cannot be read (or
// comes from a newer format) is never written over. Saves and deletes notice edits that crossed
// in another window by the skill's version. Runs on its own executor (run()/sync()).
class MeetingSkillStore : public SerialStore<MeetingSkillStore> {
public:
    struct Saved {
        qint64 revision = 0;
        std::vector<MeetingPersonalSkill> skills;
        MeetingPersonalSkill skill;
    };
    struct Deleted {
        qint64 revision = 0;
        std::vector<MeetingPersonalSkill> skills;
    };

    MeetingSkillStore(QString path, QSet<QString> reserved);
    ~MeetingSkillStore();
    MeetingSkillStore(const MeetingSkillStore &) = delete;
    MeetingSkillStore &operator=(const MeetingSkillStore &) = delete;

    QString path() const { return m_path; }

    // On the executor.
    qint64 revision() const { return m_revision; }
    qint64 nextRevision() { return ++m_revision; }
    Result<std::vector<MeetingPersonalSkill>> skills() const;
    Result<Saved> save(const MeetingSkillDraft &draft);
    Result<Deleted> remove(const MeetingPersonalSkill &skill);
    Status write(const std::vector<MeetingPersonalSkill> &skills);

private:
    QString m_path;
    QSet<QString> m_reserved;
    qint64 m_revision = 0;
};

// The skills the question fields and the skill pages offer: the built-in skills, then the
// personal ones from the store, published on the main thread. Results of the store are applied
// only when they are not older than what is shown (revision tickets), so a slow read never
// brings back a list from before a save.
class MeetingSkillCatalog : public QObject {
    Q_OBJECT
public:
    using BuiltIns = std::function<std::vector<MeetingAskSkill>(MeetingSkillScope)>;

    MeetingSkillCatalog(const QString &path, BuiltIns builtIns, QObject *parent = nullptr);
    // "MeetingSkills.json" beside the meetings library folder, not inside it.
    static QString fileFor(const QString &libraryRoot);
    ~MeetingSkillCatalog() override;

    const std::vector<MeetingPersonalSkill> &personal() const { return m_personal; }
    std::optional<MeetingSkillError> loadError() const { return m_loadError; }
    QSet<QString> builtInCommands() const { return m_builtInCommands; }
    MeetingSkillStore &store() { return *m_store; }

    std::vector<MeetingAskSkill> skills(MeetingSkillScope scope) const;
    std::optional<MeetingSkillError> validate(const MeetingSkillDraft &draft) const;

    QCoro::Task<void> reload();
    QCoro::Task<Result<MeetingPersonalSkill>> save(MeetingSkillDraft draft);
    QCoro::Task<Status> remove(MeetingPersonalSkill skill);

Q_SIGNALS:
    void personalChanged();
    void loadErrorChanged();

private:
    void apply(qint64 revision, const std::vector<MeetingPersonalSkill> &skills);
    void setLoadError(std::optional<MeetingSkillError> error);

    BuiltIns m_builtIns;
    QSet<QString> m_builtInCommands;
    std::unique_ptr<MeetingSkillStore> m_store;
    std::vector<MeetingPersonalSkill> m_personal;
    std::optional<MeetingSkillError> m_loadError;
    qint64 m_appliedRevision = 0;
};

// Which skill error an error is, if any.
std::optional<MeetingSkillError> meetingSkillErrorOf(const Error &error);

} // namespace qh
