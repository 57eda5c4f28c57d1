/*
 * Stores personal skills in one JSON file and offers them together with the built-in ones. The
 * store rereads the file for each operation and holds no list of its own; the catalog keeps the
 * last list it accepted and asks the store through coroutines. Results carry a revision, and the
 * catalog ignores one older than what it has applied, so answers arriving out of order cannot
 * bring back an old list. Edits and deletions name the version they started from and are refused
 * when the file holds another.
 */
#include "meetings/questions/MeetingSkillCatalog.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "meetings/records/MeetingJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace qh {

using json::Json;

std::optional<MeetingSkillError> meetingSkillErrorOf(const Error &error)
{
    // Tries each value in turn, so Name and WriteFailed must stay the first and last of the
    // enumeration, without gaps between; a value outside them would not be found.
    for (int e = int(MeetingSkillError::Name); e <= int(MeetingSkillError::WriteFailed); ++e)
        if (isMeetingSkillError(error, MeetingSkillError(e)))
            return MeetingSkillError(e);
    return std::nullopt;
}

MeetingSkillStore::MeetingSkillStore(QString path, QSet<QString> reserved)
    : SerialStore(QStringLiteral(".meetingSkillStore"))
    , m_path(std::move(path)), m_reserved(std::move(reserved))
{
}

MeetingSkillStore::~MeetingSkillStore()
{
    finishOperations();
}

// A missing file is an empty list, but a single bad entry makes the whole file unreadable.
// Returning only the good entries would let the next save write the shortened list back and lose
// the rest.
Result<std::vector<MeetingPersonalSkill>> MeetingSkillStore::skills() const
{
    const auto unreadable = [] { return meetingSkillError(MeetingSkillError::Unreadable); };
    QFile file(m_path);
    if (!file.exists())
        return std::vector<MeetingPersonalSkill>{};
    if (!file.open(QIODevice::ReadOnly))
        return unreadable();
    auto document = json::decode(file.readAll());
    if (!document || !document->is_object())
        return unreadable();
    // The version is judged before the skills, so a newer file is "newer" whatever it holds.
    const Json *version = meetingjson::member(*document, "version");
    const auto versionValue = version ? meetingjson::exactInteger(*version) : std::nullopt;
    if (!versionValue || *versionValue <= 0)
        return unreadable();
    if (*versionValue > 2)
        return meetingSkillError(MeetingSkillError::Newer);
    const Json *list = meetingjson::member(*document, "skills");
    if (!list || !list->is_array())
        return unreadable();
    std::vector<MeetingPersonalSkill> skills;
    QSet<QUuid> ids;
    QSet<QString> taken = m_reserved;
    for (const Json &item : *list) {
        auto skill = MeetingPersonalSkill::fromJson(item);
        if (!skill || ids.contains(skill->id) || skill->version < 1)
            return unreadable();
        // Stored skills must pass the same validation as drafts. The set of taken commands starts
        // with the reserved ones and grows with each entry, so a command that repeats a reserved
        // or earlier one is judged against it.
        if (!MeetingSkillDraft::editing(*skill).validated(taken))
            return unreadable();
        ids.insert(skill->id);
        taken.insert(skill->command);
        skills.push_back(std::move(*skill));
    }
    return skills;
}

Status MeetingSkillStore::write(const std::vector<MeetingPersonalSkill> &skills)
{
    const auto failed = [] { return meetingSkillError(MeetingSkillError::WriteFailed); };
    if (!createPrivateDirectory(QFileInfo(m_path).path()))
        return failed();
    const bool periods = std::any_of(skills.begin(), skills.end(), [](const auto &s) { return s.overviewPeriod.has_value(); });
    Json list = Json::array();
    for (const MeetingPersonalSkill &skill : skills)
        list.push_back(skill.toJson());
    Json file = Json::object();
    // Version 2 is written only while some skill has an overview period; once the last such skill
    // is gone the file returns to version 1. Reading accepts both, and 3 or more is reported as
    // newer.
    file["version"] = periods ? 2 : 1;
    file["skills"] = list;
    if (!meetingjson::writeMeetingFile(m_path, file))
        return failed();
    // Raised only after the file is written, so a failed write does not use up a revision.
    ++m_revision;
    return {};
}

Result<MeetingSkillStore::Saved> MeetingSkillStore::save(const MeetingSkillDraft &draft)
{
    auto current = skills();
    if (!current)
        return current.error();
    auto found = current->end();
    if (draft.original) {
        found = std::find_if(current->begin(), current->end(), [&](const auto &s) { return s.id == draft.original->id; });
        // If the edit began from version 3 and the file now holds 4, or the skill is gone, the
        // draft is refused instead of overwriting the other change.
        if (found == current->end() || found->version != draft.original->version)
            return meetingSkillError(MeetingSkillError::Stale);
    }
    // The edited skill's own command is left out, or saving it without changing the command would
    // clash with itself.
    QSet<QString> taken = m_reserved;
    for (const MeetingPersonalSkill &skill : *current)
        if (!draft.original || skill.id != draft.original->id)
            taken.insert(skill.command);
    auto validated = draft.validated(taken);
    if (!validated)
        return validated.error();
    // Only a new draft gets here with end(), because an edited skill that was not found has
    // already returned as stale.
    if (found == current->end())
        current->push_back(*validated);
    else
        *found = *validated;
    if (Status written = write(*current); !written)
        return written.error();
    return Saved{m_revision, std::move(*current), std::move(*validated)};
}

Result<MeetingSkillStore::Deleted> MeetingSkillStore::remove(const MeetingPersonalSkill &skill)
{
    auto current = skills();
    if (!current)
        return current.error();
    const auto found = std::find_if(current->begin(), current->end(), [&](const auto &s) { return s.id == skill.id; });
    // The version counts here too: a skill changed since the caller read it is not deleted.
    if (found == current->end() || found->version != skill.version)
        return meetingSkillError(MeetingSkillError::Stale);
    current->erase(found);
    if (Status written = write(*current); !written)
        return written.error();
    return Deleted{m_revision, std::move(*current)};
}

MeetingSkillCatalog::MeetingSkillCatalog(const QString &path, BuiltIns builtIns, QObject *parent)
    : QObject(parent), m_builtIns(std::move(builtIns))
{
    // Commands of both scopes are gathered before the store is made, because the store receives
    // them as its reserved set at construction. A personal skill therefore cannot take a built-in
    // command, even one of the other scope.
    if (m_builtIns)
        for (const MeetingSkillScope scope : {MeetingSkillScope::Library, MeetingSkillScope::Meeting})
            for (const MeetingAskSkill &skill : m_builtIns(scope))
                m_builtInCommands.insert(skill.command);
    m_store = std::make_unique<MeetingSkillStore>(path, m_builtInCommands);
}

MeetingSkillCatalog::~MeetingSkillCatalog() = default;

QString MeetingSkillCatalog::fileFor(const QString &libraryRoot)
{
    // Gives a file beside the library folder, not inside it: "/a/Library/" becomes
    // "/a/MeetingSkills.json". Without cleanPath() the trailing slash would make dir() return the
    // library folder itself.
    return QFileInfo(QDir::cleanPath(libraryRoot)).dir().filePath(QStringLiteral("MeetingSkills.json"));
}

std::vector<MeetingAskSkill> MeetingSkillCatalog::skills(MeetingSkillScope scope) const
{
    std::vector<MeetingAskSkill> offered = m_builtIns ? m_builtIns(scope) : std::vector<MeetingAskSkill>{};
    for (const MeetingPersonalSkill &skill : m_personal)
        if (skill.scope == scope)
            offered.push_back(MeetingAskSkill::fromPersonal(skill));
    return offered;
}

// Checks against the list in memory for a quick answer, so it can be out of date; the store's
// save() validates again against the file.
std::optional<MeetingSkillError> MeetingSkillCatalog::validate(const MeetingSkillDraft &draft) const
{
    QSet<QString> taken = m_builtInCommands;
    for (const MeetingPersonalSkill &skill : m_personal)
        if (!draft.original || skill.id != draft.original->id)
            taken.insert(skill.command);
    const auto validated = draft.validated(taken);
    return validated ? std::nullopt : meetingSkillErrorOf(validated.error());
}

void MeetingSkillCatalog::setLoadError(std::optional<MeetingSkillError> error)
{
    if (m_loadError == error)
        return;
    m_loadError = error;
    Q_EMIT loadErrorChanged();
}

void MeetingSkillCatalog::apply(qint64 revision, const std::vector<MeetingPersonalSkill> &skills)
{
    // If a save with revision 5 is applied first, a reload that drew 4 is dropped when it arrives.
    // An equal revision still passes.
    if (revision < m_appliedRevision)
        return;
    m_appliedRevision = revision;
    if (m_personal != skills) {
        m_personal = skills;
        Q_EMIT personalChanged();
    }
    // Having a list at all means the file was read, so an earlier load error no longer holds, even
    // if the list is unchanged.
    setLoadError(std::nullopt);
}

QCoro::Task<void> MeetingSkillCatalog::reload()
{
    // The catalog may be destroyed while the coroutine waits, so self is tested after co_await
    // before any member is used.
    QPointer<MeetingSkillCatalog> self(this);
    auto reading = m_store->run([](MeetingSkillStore &store) {
        // Drawn in the same store operation as the read, so no other operation of the store comes
        // between the number and the list it stands for.
        const qint64 ticket = store.nextRevision();
        return std::pair(ticket, store.skills());
    });
    auto [ticket, read] = co_await reading;
    if (!self || ticket < m_appliedRevision)
        co_return;
    if (read) {
        apply(ticket, *read);
        co_return;
    }
    // The last good list stays in place and only the error is set. Noting the ticket keeps an
    // older result from clearing that error.
    m_appliedRevision = ticket;
    setLoadError(meetingSkillErrorOf(read.error()).value_or(MeetingSkillError::Unreadable));
}

QCoro::Task<Result<MeetingPersonalSkill>> MeetingSkillCatalog::save(MeetingSkillDraft draft)
{
    QPointer<MeetingSkillCatalog> self(this);
    // The draft is captured by value, so the operation does not depend on the coroutine's own
    // copy.
    auto saving = m_store->run([draft](MeetingSkillStore &store) { return store.save(draft); });
    auto saved = co_await saving;
    if (!saved)
        co_return saved.error();
    // The file is already written at this point, so the caller gets the saved skill even when the
    // catalog is gone. A failed save returns earlier and leaves the list and load error untouched.
    if (self)
        apply(saved->revision, saved->skills);
    co_return saved->skill;
}

QCoro::Task<Status> MeetingSkillCatalog::remove(MeetingPersonalSkill skill)
{
    QPointer<MeetingSkillCatalog> self(this);
    auto removing = m_store->run([skill](MeetingSkillStore &store) { return store.remove(skill); });
    auto removed = co_await removing;
    if (!removed)
        co_return removed.error();
    // The list that came back with the deletion is applied directly, so no reload is needed.
    if (self)
        apply(removed->revision, removed->skills);
    co_return Status{};
}

} // namespace qh

#include "moc_MeetingSkillCatalog.cpp"
