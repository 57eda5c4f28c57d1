/*
 * Forwards the gallery's calls to the application's catalogue through a guarded pointer and relays
 * that catalogue's two change signals as the interface's own. Once the catalogue has been
 * destroyed the calls still answer: an empty list, no load error, a reload that does nothing, and
 * WriteFailed for checks, saves and deletes.
 */
#include "ui/meetings/skills/MeetingSkillGalleryCatalog.h"

#include "meetings/questions/MeetingSkillCatalog.h"

namespace qh {

MeetingSkillCatalogSource::MeetingSkillCatalogSource(MeetingSkillCatalog &catalog, QObject *parent)
    : MeetingSkillGalleryCatalog(parent), m_catalog(&catalog)
{
    connect(&catalog, &MeetingSkillCatalog::personalChanged, this, &MeetingSkillGalleryCatalog::personalChanged);
    connect(&catalog, &MeetingSkillCatalog::loadErrorChanged, this, &MeetingSkillGalleryCatalog::loadErrorChanged);
}

const std::vector<MeetingPersonalSkill> &MeetingSkillCatalogSource::personal() const
{
    // Static because a reference is returned: the empty list has to outlive the call.
    static const std::vector<MeetingPersonalSkill> none;
    return m_catalog ? m_catalog->personal() : none;
}

std::optional<MeetingSkillError> MeetingSkillCatalogSource::loadError() const
{
    return m_catalog ? m_catalog->loadError() : std::nullopt;
}

std::optional<MeetingSkillError> MeetingSkillCatalogSource::validate(const MeetingSkillDraft &draft) const
{
    // With no catalogue left a draft can't be stored, so it already fails the check that comes
    // before a save.
    return m_catalog ? m_catalog->validate(draft) : std::optional(MeetingSkillError::WriteFailed);
}

// The catalogue's own tasks are handed on unwrapped: they guard themselves, so a gallery that
// closes while one runs leaves nothing behind that touches it.
QCoro::Task<void> MeetingSkillCatalogSource::reload()
{
    if (m_catalog)
        return m_catalog->reload();
    // The lambda captures nothing, so the coroutine needs nothing from the temporary closure.
    return []() -> QCoro::Task<void> { co_return; }();
}

QCoro::Task<Result<MeetingPersonalSkill>> MeetingSkillCatalogSource::save(MeetingSkillDraft draft)
{
    if (m_catalog)
        return m_catalog->save(std::move(draft));
    return []() -> QCoro::Task<Result<MeetingPersonalSkill>> { co_return meetingSkillError(MeetingSkillError::WriteFailed); }();
}

QCoro::Task<Status> MeetingSkillCatalogSource::remove(MeetingPersonalSkill skill)
{
    if (m_catalog)
        return m_catalog->remove(std::move(skill));
    return []() -> QCoro::Task<Status> { co_return meetingSkillError(MeetingSkillError::WriteFailed); }();
}

} // namespace qh

#include "moc_MeetingSkillGalleryCatalog.cpp"
