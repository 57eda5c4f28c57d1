/*
 * Keeps the gallery as a small state machine: a page, an optional confirmation over it, a draft
 * beside the draft as it was opened, the last error and a busy flag. Actions change this state
 * through the private setters and then emit changed(), so that listeners can read it again as a
 * whole. Saving and deleting are coroutines that raise the busy flag, wait for the catalogue, and
 * then change the page or record the failure. A skill held by a page is a snapshot, so it is
 * looked up again by id before it is shown or used.
 */
#include "ui/meetings/skills/MeetingSkillGalleryModel.h"

#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/meetings/skills/MeetingSkillGalleryCatalog.h"

#include <QCoreApplication>
#include <QTimer>

namespace qh {

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("MeetingSkillGallery", text);
}

// Only the counter's second number here; whether a draft is too long is for the catalogue's
// validate() to say.
constexpr int kMaxInstructionScalars = 8000;

} // namespace

MeetingSkillGalleryModel::MeetingSkillGalleryModel(MeetingSkillGalleryCatalog &catalog, MeetingSkillScope scope,
                                                   std::function<void(const MeetingAskSkill &)> onUse,
                                                   std::function<void()> close, bool startsInEditor, QObject *parent)
    : QObject(parent), m_catalog(&catalog), m_scope(scope), m_onUse(std::move(onUse)), m_close(std::move(close)),
      m_page(startsInEditor ? Page::editor() : Page::gallery()), m_draft(MeetingSkillDraft::forNew(scope)),
      m_originalDraft(m_draft)
{
    connect(&catalog, &MeetingSkillGalleryCatalog::personalChanged, this, &MeetingSkillGalleryModel::changed);
    connect(&catalog, &MeetingSkillGalleryCatalog::loadErrorChanged, this, &MeetingSkillGalleryModel::changed);
}

MeetingSkillGalleryModel::~MeetingSkillGalleryModel() = default;

void MeetingSkillGalleryModel::setPage(Page page)
{
    // Compared before the move empties the argument. The skill is part of the comparison, so going
    // from one skill's detail to another's counts as a move.
    const bool moved = page != m_page;
    m_page = std::move(page);
    if (moved)
        Q_EMIT pageChanged();
}

void MeetingSkillGalleryModel::setConfirmation(std::optional<Confirmation> confirmation)
{
    const bool moved = confirmation != m_confirmation;
    m_confirmation = std::move(confirmation);
    if (moved)
        Q_EMIT confirmationChanged();
}

void MeetingSkillGalleryModel::setError(std::optional<MeetingSkillError> error)
{
    // Emits nothing itself: callers set all the parts first and then emit changed() once.
    m_error = error;
}

// Without a skill the draft is blank and has the gallery's scope. A copy takes over the fields one
// by one, while a personal skill is edited itself. A built-in skill passed with copy false also
// ends in a blank draft.
void MeetingSkillGalleryModel::openEditor(const std::optional<MeetingAskSkill> &skill, bool copy)
{
    MeetingSkillDraft draft = MeetingSkillDraft::forNew(m_scope);
    if (skill && copy) {
        draft.scope = skill->scope;
        draft.overviewPeriod = skill->overviewPeriod;
        //: A copied skill's name, before the original's name
        draft.name = tx("Copy of ") + skill->name;
        draft.command = MeetingSkillDraft::suggestedCommand(draft.name);
        draft.summary = skill->summary;
        draft.instructions = skill->prompt;
    } else if (skill && skill->personal) {
        draft = MeetingSkillDraft::editing(*skill->personal);
    }
    // Has to be read before setPage() replaces the page: leave() returns here, to the detail page
    // if the editor was opened from it.
    m_editorParent = m_page;
    m_draft = draft;
    // requestLeave() compares the draft with this one to see whether there are edits to lose.
    m_originalDraft = draft;
    setError(std::nullopt);
    setPage(Page::editor());
    Q_EMIT changed();
}

void MeetingSkillGalleryModel::requestLeave(bool closing)
{
    if (m_busy)
        return;
    // An open question is withdrawn, even when closing was asked for. With an edited draft the
    // first close request asks, the second brings the editor back, and a third asks again.
    if (m_confirmation) {
        setConfirmation(std::nullopt);
        setError(std::nullopt);
        Q_EMIT changed();
        return;
    }
    if (m_page.kind == Page::Kind::editor && m_draft != m_originalDraft) {
        setConfirmation(Confirmation::discard(closing));
        Q_EMIT changed();
        return;
    }
    leave(closing);
}

// Leaves without asking, so edits are dropped; requestLeave() is the way in that asks first.
void MeetingSkillGalleryModel::leave(bool closing)
{
    setConfirmation(std::nullopt);
    setError(std::nullopt);
    if (closing) {
        // Emitted before m_close(), after which no member is touched, since closing may end this
        // model.
        Q_EMIT changed();
        if (m_close)
            m_close();
        return;
    }
    setPage(m_page.kind == Page::Kind::editor ? m_editorParent : Page::gallery());
    Q_EMIT changed();
}

void MeetingSkillGalleryModel::showDetail(const MeetingAskSkill &skill)
{
    setError(std::nullopt);
    setPage(Page::detail(skill));
    Q_EMIT changed();
}

// Only raises the question; the delete starts from the confirmation panel through startRemove().
void MeetingSkillGalleryModel::askToDelete(const MeetingPersonalSkill &skill)
{
    setConfirmation(Confirmation::remove(skill));
    Q_EMIT changed();
}

void MeetingSkillGalleryModel::use(const MeetingAskSkill &skill)
{
    if (!canUse(skill))
        return;
    // Closing may end this model; the hand-over needs only what is copied here.
    const auto onUse = m_onUse;
    // Resolved before closing, so the skill handed over is the stored one, with edits made since
    // the page opened.
    const MeetingAskSkill chosen = shownSkill(skill);
    if (m_close)
        m_close();
    if (onUse)
        onUse(chosen);
}

void MeetingSkillGalleryModel::keepEditing()
{
    setConfirmation(std::nullopt);
    Q_EMIT changed();
}

QCoro::Task<void> MeetingSkillGalleryModel::save()
{
    if (m_busy || !m_catalog)
        co_return;
    // A draft that fails the check never raises the busy flag, but it counts as a failure like a
    // failed write.
    if (const auto invalid = m_catalog->validate(m_draft)) {
        ++m_failures;
        setError(invalid);
        Q_EMIT changed();
        co_return;
    }
    m_busy = true;
    Q_EMIT changed();
    // The model may be destroyed while the catalogue works, so the guard is tested after the wait,
    // before any member is used.
    QPointer<MeetingSkillGalleryModel> self(this);
    // The draft is passed by value: edits made during the wait don't alter what is being saved.
    auto saving = m_catalog->save(m_draft);
    const Result<MeetingPersonalSkill> saved = co_await std::move(saving);
    if (!self)
        co_return;
    m_busy = false;
    if (saved) {
        setError(std::nullopt);
        setPage(Page::detail(MeetingAskSkill::fromPersonal(*saved)));
    } else {
        ++m_failures;
        // An error that carries no MeetingSkillError is shown as WriteFailed, one of the two kinds
        // that offer a retry.
        setError(meetingSkillErrorOf(saved.error()).value_or(MeetingSkillError::WriteFailed));
    }
    Q_EMIT changed();
}

// Takes the skill by value because the coroutine can outlive the caller's object. On failure the
// confirmation stays open, so the error shows there and the delete can be tried again.
QCoro::Task<void> MeetingSkillGalleryModel::remove(MeetingPersonalSkill skill)
{
    if (m_busy || !m_catalog)
        co_return;
    m_busy = true;
    Q_EMIT changed();
    QPointer<MeetingSkillGalleryModel> self(this);
    auto removing = m_catalog->remove(std::move(skill));
    const Status removed = co_await std::move(removing);
    if (!self)
        co_return;
    m_busy = false;
    if (removed) {
        setConfirmation(std::nullopt);
        setError(std::nullopt);
        // The page beneath was the deleted skill's own, so success ends at the list.
        setPage(Page::gallery());
    } else {
        ++m_failures;
        setError(meetingSkillErrorOf(removed.error()).value_or(MeetingSkillError::WriteFailed));
    }
    Q_EMIT changed();
}

void MeetingSkillGalleryModel::startSave()
{
    // The model goes in as a parameter, which the coroutine keeps; a capture would die with the
    // temporary closure at the end of this statement. The task is dropped, but the coroutine runs
    // on.
    [](MeetingSkillGalleryModel *model) -> QCoro::Task<void> { co_await model->save(); }(this);
}

void MeetingSkillGalleryModel::startRemove(const MeetingPersonalSkill &skill)
{
    [](MeetingSkillGalleryModel *model, MeetingPersonalSkill skill) -> QCoro::Task<void> {
        co_await model->remove(std::move(skill));
    }(this, skill);
}

void MeetingSkillGalleryModel::startReload()
{
    if (m_catalog)
        [](QPointer<MeetingSkillGalleryCatalog> catalog) -> QCoro::Task<void> {
            if (catalog)
                co_await catalog->reload();
        }(m_catalog);
}

void MeetingSkillGalleryModel::setDraft(const MeetingSkillDraft &draft)
{
    // An unchanged draft keeps its error and emits nothing, so a control echoing a value it was
    // just given goes no further.
    if (draft == m_draft)
        return;
    m_draft = draft;
    setError(std::nullopt);
    Q_EMIT changed();
}

void MeetingSkillGalleryModel::setName(const QString &name)
{
    // Edits a copy, as the other setters do: changed in place, the draft would equal itself in
    // setDraft() and nothing would be emitted.
    MeetingSkillDraft draft = m_draft;
    draft.name = name;
    if (!draft.commandWasEdited)
        draft.command = MeetingSkillDraft::suggestedCommand(name);
    setDraft(draft);
}

void MeetingSkillGalleryModel::setCommand(const QString &command)
{
    MeetingSkillDraft draft = m_draft;
    // Emptying the field counts as writing it too, so a later change of name doesn't fill it
    // again.
    draft.commandWasEdited = true;
    draft.command = command;
    setDraft(draft);
}

void MeetingSkillGalleryModel::setSummary(const QString &summary)
{
    MeetingSkillDraft draft = m_draft;
    draft.summary = summary;
    setDraft(draft);
}

void MeetingSkillGalleryModel::setInstructions(const QString &instructions)
{
    MeetingSkillDraft draft = m_draft;
    draft.instructions = instructions;
    setDraft(draft);
}

void MeetingSkillGalleryModel::setScope(MeetingSkillScope scope)
{
    MeetingSkillDraft draft = m_draft;
    // The overview period is left alone, so it is still there if the scope is switched back.
    draft.scope = scope;
    setDraft(draft);
}

void MeetingSkillGalleryModel::setOverviewPeriod(std::optional<MeetingSkillOverviewPeriod> period)
{
    MeetingSkillDraft draft = m_draft;
    draft.overviewPeriod = period;
    setDraft(draft);
}

QString MeetingSkillGalleryModel::title() const
{
    if (m_confirmation)
        return m_confirmation->kind == Confirmation::Kind::remove ? tx("Delete skill?") : tx("Discard changes?");
    switch (m_page.kind) {
    case Page::Kind::gallery: return tx("Skills");
    case Page::Kind::detail: return m_page.skill ? shownSkill(*m_page.skill).name : QString();
    case Page::Kind::editor: return m_draft.original ? tx("Edit Skill") : tx("Create Skill");
    }
    return {};
}

// Searches the built-in skills of both scopes, library first, whatever the gallery's scope;
// canUse() refuses those of the other scope.
std::vector<MeetingAskSkill> MeetingSkillGalleryModel::builtInResults(const QString &query)
{
    std::vector<MeetingAskSkill> all = MeetingAskSkill::libraryBuiltIns();
    for (MeetingAskSkill &skill : MeetingAskSkill::meetingBuiltIns())
        all.push_back(std::move(skill));
    return MeetingAskSkill::matching(query, all);
}

std::vector<MeetingAskSkill> MeetingSkillGalleryModel::personalResults(const QString &query) const
{
    std::vector<MeetingAskSkill> all;
    if (m_catalog)
        for (const MeetingPersonalSkill &skill : m_catalog->personal())
            all.push_back(MeetingAskSkill::fromPersonal(skill));
    return MeetingAskSkill::matching(query, all);
}

QString MeetingSkillGalleryModel::noMatchText(const QString &query)
{
    //: The skill gallery's list when the search finds nothing; the query as typed
    return tx("No skills match “%1”.").arg(query);
}

QString MeetingSkillGalleryModel::invocationLine(const MeetingAskSkill &skill)
{
    return QStringLiteral("/") + skill.command + QStringLiteral(" \u00B7 ") + meetingSkillScopeTitle(skill.scope);
}

// Built-in skills come back as given. A personal skill is matched by id, so a renamed one is still
// found, and a deleted one falls back to the snapshot so that its page can go on showing it.
MeetingAskSkill MeetingSkillGalleryModel::shownSkill(const MeetingAskSkill &skill) const
{
    if (!skill.personal || !m_catalog)
        return skill;
    for (const MeetingPersonalSkill &stored : m_catalog->personal())
        if (stored.id == skill.personal->id)
            return MeetingAskSkill::fromPersonal(stored);
    return skill;
}

bool MeetingSkillGalleryModel::isDeleted(const MeetingAskSkill &skill) const
{
    if (!skill.personal)
        return false;
    if (m_catalog)
        for (const MeetingPersonalSkill &stored : m_catalog->personal())
            if (stored.id == skill.personal->id)
                return false;
    // Without a catalogue every personal skill counts as deleted.
    return true;
}

bool MeetingSkillGalleryModel::canUse(const MeetingAskSkill &skill) const
{
    // Goes by the stored scope, so a skill whose scope was edited meanwhile becomes usable or
    // stops being so.
    return !isDeleted(skill) && shownSkill(skill).scope == m_scope;
}

QString MeetingSkillGalleryModel::notice(const MeetingAskSkill &skill) const
{
    if (isDeleted(skill))
        return tx("This skill was deleted.");
    const MeetingAskSkill shown = shownSkill(skill);
    if (shown.scope == m_scope)
        return {};
    return shown.scope == MeetingSkillScope::Meeting ? tx("Use this skill in a meeting.")
                                                     : tx("Use this skill in the chat across meetings.");
}

QString MeetingSkillGalleryModel::instructionsCount(const QString &instructions)
{
    // Counts code points, not UTF-16 units: two letters and one emoji outside the basic plane give
    // "3/8000", where size() would say 4.
    return QString::number(instructions.toUcs4().size()) + QStringLiteral("/") + QString::number(kMaxInstructionScalars);
}

QString MeetingSkillGalleryModel::deleteMessage(const MeetingPersonalSkill &skill)
{
    //: The delete confirmation; the skill's name
    return tx("Delete “%1” from your personal skills?").arg(skill.name);
}

QString MeetingSkillGalleryModel::errorMessage(MeetingSkillError error)
{
    return meetingSkillError(error).message;
}

bool MeetingSkillGalleryModel::offersRetry(MeetingSkillError error)
{
    return error == MeetingSkillError::Unreadable || error == MeetingSkillError::WriteFailed;
}

void MeetingSkillGalleryModel::dismissGallery(QHDialogCenter *center, std::function<void()> then)
{
    if (center && center->current())
        center->dismiss();
    // Waits for the next turn of the event loop. The centre is the timer's context, so if it is
    // destroyed first, the callback is dropped.
    if (then)
        QTimer::singleShot(0, center ? static_cast<QObject *>(center) : QCoreApplication::instance(), std::move(then));
}

} // namespace qh

#include "moc_MeetingSkillGalleryModel.cpp"
