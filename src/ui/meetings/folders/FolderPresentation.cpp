/*
 * Decides what the folder views show and accept, with plain functions that keep no state. Both
 * searches compare text that was trimmed and folded the same way, and return the whole input for a
 * blank query. They differ in reach: icons match at the start of a term or word, folders anywhere
 * in the name.
 */
#include "ui/meetings/folders/FolderPresentation.h"

#include "core/Graphemes.h"
#include "core/TextFolding.h"
#include "meetings/library/MeetingFolderStore.h"
#include "ui/meetings/folders/FolderGlyph.h"


#include <algorithm>

namespace qh::folders {

namespace {

QString folded(const QString &text) { return foldedForSearch(text.trimmed()); }

// Expects both sides folded. For the term "calendar event", "ev" matches the second word and
// "calendar e" the whole term, but "lend" matches nothing.
bool termMatches(const QString &term, const QString &query)
{
    if (term.startsWith(query))
        return true;
    const QStringList words = term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return word.startsWith(query); });
}

} // namespace

std::vector<FolderIcon> iconMatches(const QString &query)
{
    const std::vector<FolderIcon> all = allFolderIcons();
    const QString wanted = folded(query);
    if (wanted.isEmpty())
        return all;
    std::vector<FolderIcon> out;
    for (const FolderIcon icon : all) {
        QStringList terms{folderIconDisplayName(icon)};
        for (const char *keyword : folderIconSearchKeywords(icon))
            terms << QString::fromUtf8(keyword);
        const bool found = std::any_of(terms.begin(), terms.end(), [&](const QString &term) {
            const QString t = folded(term);
            return !t.isEmpty() && termMatches(t, wanted);
        });
        if (found)
            out.push_back(icon);
    }
    return out;
}

std::optional<FolderIcon> movedHighlight(const std::vector<FolderIcon> &matches, std::optional<FolderIcon> highlighted,
                                         std::optional<FolderIcon> selected, int step)
{
    if (matches.empty())
        return std::nullopt;
    // Starts from the highlight, else the selection, else the plain folder icon.
    const FolderIcon from = highlighted.value_or(selected.value_or(FolderIcon::Folder));
    const auto it = std::find(matches.begin(), matches.end(), from);
    const int position = it == matches.end() ? 0 : int(it - matches.begin());
    // With 10 matches, a step of 8 from index 7 gives 15 and stops at 9. The early return for no
    // matches keeps the upper bound from falling below 0.
    const int next = std::clamp(position + step, 0, int(matches.size()) - 1);
    return matches.at(size_t(next));
}

std::vector<MeetingFolder> filteredFolders(const std::vector<MeetingFolder> &folders, const QString &query)
{
    const QString wanted = folded(query);
    if (wanted.isEmpty())
        return folders;
    std::vector<MeetingFolder> out;
    std::copy_if(folders.begin(), folders.end(), std::back_inserter(out), [&](const MeetingFolder &folder) {
        const QString name = folded(folder.name);
        return !name.isEmpty() && name.contains(wanted);
    });
    return out;
}

QString shortenedName(const QString &name, int limit)
{
    // "Customer calls" has exactly 14 characters and stays whole; "Customer calls 2" becomes
    // "Customer calls…".
    if (graphemes::count(name) <= limit)
        return name;
    return graphemes::prefix(name, limit) + QStringLiteral("…");
}

bool canSaveName(const QString &name)
{
    // Outer spaces count towards the length, though not as content.
    return !name.trimmed().isEmpty() && graphemes::count(name) <= MeetingFolderStore::kMaxNameLength;
}

QString trimmedSpacesAndTabs(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    // "\t Weekly \n" becomes "Weekly \n": the line break stops the trimming at the end.
    return text.mid(start, end - start);
}

} // namespace qh::folders
