#pragma once

#include "core/Result.h"
#include "meetings/questions/MeetingSkills.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace qh {

class MeetingSkillCatalog;

// What the skill gallery needs of the skill catalogue: the personal skills with the last read
// failure, and reading, validating, saving and deleting them. The gallery is written against
// this so that its states can be driven by a catalogue that fails on demand. Main thread.
class MeetingSkillGalleryCatalog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const std::vector<MeetingPersonalSkill> &personal() const = 0;
    virtual std::optional<MeetingSkillError> loadError() const = 0;
    virtual std::optional<MeetingSkillError> validate(const MeetingSkillDraft &draft) const = 0;
    virtual QCoro::Task<void> reload() = 0;
    virtual QCoro::Task<Result<MeetingPersonalSkill>> save(MeetingSkillDraft draft) = 0;
    virtual QCoro::Task<Status> remove(MeetingPersonalSkill skill) = 0;

Q_SIGNALS:
    void personalChanged();
    void loadErrorChanged();
};

// The application's catalogue behind the gallery's interface; it follows the catalogue's
// changes and outlives nothing (a catalogue that goes leaves an empty list).
class MeetingSkillCatalogSource final : public MeetingSkillGalleryCatalog {
    Q_OBJECT
public:
    explicit MeetingSkillCatalogSource(MeetingSkillCatalog &catalog, QObject *parent = nullptr);

    const std::vector<MeetingPersonalSkill> &personal() const override;
    std::optional<MeetingSkillError> loadError() const override;
    std::optional<MeetingSkillError> validate(const MeetingSkillDraft &draft) const override;
    QCoro::Task<void> reload() override;
    QCoro::Task<Result<MeetingPersonalSkill>> save(MeetingSkillDraft draft) override;
    QCoro::Task<Status> remove(MeetingPersonalSkill skill) override;

private:
    QPointer<MeetingSkillCatalog> m_catalog;
};

} // namespace qh
