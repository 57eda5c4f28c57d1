#include "meetings/library/MeetingFolderLibrary.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>

namespace qh {

MeetingFolderLibrary::MeetingFolderLibrary(MeetingFolderStore &store, QObject *parent) : QObject(parent), m_store(store) {}

QCoro::Task<void> MeetingFolderLibrary::load()
{
    QPointer<MeetingFolderLibrary> self(this);
    auto reading = m_store.run([](MeetingFolderStore &s) {
        // Reading the file is what finds it read-only, so it must come first (the order in
        // which a call's arguments are worked out is not fixed).
        MeetingFoldersFile file = s.currentFile();
        return std::make_pair(std::move(file), s.isReadOnly());
    });
    auto [file, readOnly] = co_await reading;
    if (!self)
        co_return;
    // The "C" locale collates bytes; file-browser order needs a real one.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(file.folders.begin(), file.folders.end(),
                     [&](const MeetingFolder &a, const MeetingFolder &b) { return collator.compare(a.name, b.name) < 0; });
    QHash<QUuid, QList<QUuid>> byMeeting;
    QHash<QUuid, QSet<QUuid>> byFolder;
    for (auto it = file.memberships.cbegin(); it != file.memberships.cend(); ++it) {
        QList<QUuid> &list = byMeeting[it.key()];
        for (const auto &membership : it.value()) {
            list << membership.folderID;
            byFolder[membership.folderID].insert(it.key());
        }
    }
    const bool same = m_hasLoaded && m_isReadOnly == readOnly && m_folders == file.folders && m_foldersByMeeting == byMeeting
                      && m_rules == file.seriesRules;
    m_hasLoaded = true;
    m_isReadOnly = readOnly;
    m_folders = std::move(file.folders);
    m_foldersByMeeting = std::move(byMeeting);
    m_meetingsByFolder = std::move(byFolder);
    m_rules = std::move(file.seriesRules);
    if (!same)
        Q_EMIT changed();
}

std::optional<MeetingFolder> MeetingFolderLibrary::folder(const QUuid &id) const
{
    const auto it = std::find_if(m_folders.begin(), m_folders.end(), [&](const MeetingFolder &f) { return f.id == id; });
    return it == m_folders.end() ? std::nullopt : std::optional<MeetingFolder>(*it);
}

std::vector<MeetingFolder> MeetingFolderLibrary::folders(const QUuid &meeting) const
{
    std::vector<MeetingFolder> out;
    for (const QUuid &id : m_foldersByMeeting.value(meeting)) {
        if (auto f = folder(id))
            out.push_back(*f);
    }
    return out;
}

std::vector<MeetingSeriesRule> MeetingFolderLibrary::rules(const QUuid &folder) const
{
    std::vector<MeetingSeriesRule> out;
    std::copy_if(m_rules.begin(), m_rules.end(), std::back_inserter(out), [&](const auto &r) { return r.folderID == folder; });
    return out;
}

std::vector<MeetingStore::IndexEntry> MeetingFolderLibrary::meetings(const QUuid &folder, const std::vector<MeetingStore::IndexEntry> &from) const
{
    std::vector<MeetingStore::IndexEntry> out;
    const auto members = m_meetingsByFolder.constFind(folder);
    if (members == m_meetingsByFolder.cend())
        return out;
    std::copy_if(from.begin(), from.end(), std::back_inserter(out), [&](const auto &e) { return members->contains(e.id); });
    return out;
}

QCoro::Task<Result<std::optional<std::pair<int, bool>>>> MeetingFolderLibrary::syncSeries(
    QUuid folderID, MeetingSeriesKey series, std::optional<std::vector<MeetingSeriesCandidate>> candidates)
{
    QPointer<MeetingFolderLibrary> self(this);
    auto adding = m_store.run([folderID, series](MeetingFolderStore &s) { return s.addSeriesRule(folderID, series); });
    const auto rule = co_await adding;
    if (!rule)
        co_return rule.error();
    // Gone meanwhile (the application quitting): the rule is saved, the past meetings are left
    // unfiled.
    std::optional<std::pair<int, bool>> filled;
    if (!self)
        co_return filled;
    if (candidates) {
        const QUuid ruleID = rule->id;
        auto backfilling = m_store.run([ruleID, list = *candidates](MeetingFolderStore &s) { return s.backfill(ruleID, list, 100); });
        const auto result = co_await backfilling;
        if (!result) {
            // The rule is saved and syncing is on: the folders shown must say so.
            if (self) {
                auto loading = load();
                co_await loading;
            }
            co_return result.error();
        }
        filled = *result;
    }
    if (self) {
        auto loading = load();
        co_await loading;
    }
    co_return filled;
}

} // namespace qh

#include "moc_MeetingFolderLibrary.cpp"
