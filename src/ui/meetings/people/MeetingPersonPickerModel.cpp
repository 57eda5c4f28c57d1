/*
 * Works out which speakers and contacts a query leaves and which of the resulting rows is
 * selected. It stores the query and an index but no list: the rows are computed from the document
 * on each call, so they cannot go stale. The index runs through speakers, contacts and the add row
 * as one sequence, without counting headers. Changes to the document or the query emit changed(),
 * after which a view reads the lists again.
 */
#include "ui/meetings/people/MeetingPersonPickerModel.h"

#include "core/TextFolding.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingNotesRequestBody.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace qh {

// Lets a choice be the key under which the picker finds its existing rows again; equal choices
// must give equal hashes.
size_t qHash(const MeetingPersonChoice &choice, size_t seed)
{
    return qHashMulti(seed, int(choice.kind), choice.speaker, choice.person);
}

MeetingPersonPickerModel::MeetingPersonPickerModel(const MeetingDocument &document, bool listsSpeakers,
                                                   std::optional<MeetingPerson> currentPerson, QObject *parent)
    : QObject(parent), m_document(document), m_listsSpeakers(listsSpeakers), m_current(std::move(currentPerson))
{
    // A document change leaves the index as it is, even if the list has become shorter.
    auto refresh = [this] { Q_EMIT changed(); };
    connect(&document, &MeetingDocument::peopleChanged, this, refresh);
    connect(&document, &MeetingDocument::transcriptChanged, this, refresh);
    connect(&document, &MeetingDocument::editsChanged, this, refresh);
}

// Both sides are folded the same way and the query may stand anywhere in the text, so "nn" finds
// "Ann".
bool MeetingPersonPickerModel::matches(const QString &text, const QString &query)
{
    if (query.isEmpty())
        return true;
    return foldedForSearch(text).contains(foldedForSearch(query));
}

void MeetingPersonPickerModel::setQuery(const QString &query)
{
    const bool differs = query != m_query;
    // Stored before the signal, since listeners read the matches back during it. The rows are thus
    // rebuilt first and the selection moves to row 0 afterwards.
    m_query = query;
    if (differs)
        Q_EMIT changed();
    // Any edit of the query puts the selection back on the first row.
    if (m_selected != 0) {
        m_selected = 0;
        Q_EMIT selectionChanged(0);
    }
}

QStringList MeetingPersonPickerModel::matchingSpeakers() const
{
    QStringList out;
    if (!m_listsSpeakers)
        return out;
    const auto names = m_document.speakerNames();
    if (!names)
        return out;
    for (const QString &speaker : names->ordered()) {
        const auto person = m_document.person(MeetingMentionTarget::forSpeaker(speaker));
        if (matches(names->name(speaker), m_query) || (person && person->email && matches(*person->email, m_query)))
            out << speaker;
    }
    return out;
}

// Leaves out the current contact and those linked to a speaker that is itself listed, so one
// person does not appear twice. A contact whose speaker the query filters out is judged by its own
// name and address.
std::vector<MeetingPerson> MeetingPersonPickerModel::matchingPeople() const
{
    QSet<QUuid> linked;
    if (m_document.transcript()) {
        const MeetingEdits &edits = m_document.edits();
        for (const QString &speaker : matchingSpeakers()) {
            const auto it = edits.speakerContacts.constFind(resolvedSpeaker(edits, speaker));
            if (it != edits.speakerContacts.constEnd())
                linked.insert(*it);
        }
    }
    std::vector<MeetingPerson> out;
    for (const MeetingPerson &person : m_document.people()) {
        if ((m_current && person.id == m_current->id) || linked.contains(person.id))
            continue;
        if (matches(person.name, m_query) || (person.email && matches(*person.email, m_query)))
            out.push_back(person);
    }
    QCollator collator;
    // Digits compare as numbers, so "Guest 2" comes before "Guest 10"; equal names keep the
    // document's order through the stable sort.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(),
                     [&](const MeetingPerson &a, const MeetingPerson &b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

std::vector<MeetingPersonChoice> MeetingPersonPickerModel::choices() const
{
    std::vector<MeetingPersonChoice> out;
    for (const QString &speaker : matchingSpeakers())
        out.push_back(MeetingPersonChoice::forSpeaker(speaker));
    for (const MeetingPerson &person : matchingPeople())
        out.push_back(MeetingPersonChoice::forPerson(person.id));
    // Added whatever the query, so the list has at least one row.
    out.push_back(MeetingPersonChoice::addRow());
    return out;
}

int MeetingPersonPickerModel::sectionCount() const
{
    return (matchingSpeakers().isEmpty() ? 0 : 1) + (matchingPeople().empty() ? 0 : 1);
}

// With rows of 44 and sections of 28, four contacts and the add row ask for 5 * 44 + 28 = 248
// before the cap.
double MeetingPersonPickerModel::listHeight() const
{
    return std::min(rowHeight * double(choices().size()) + sectionHeight * sectionCount(), maxListHeight);
}

std::optional<MeetingPersonChoice> MeetingPersonPickerModel::selectedChoice() const
{
    const auto rows = choices();
    if (m_selected < 0 || m_selected >= int(rows.size()))
        return std::nullopt;
    return rows.at(size_t(m_selected));
}

// Stops at both ends instead of wrapping: with 5 rows and index 4, a step of 1 gives 5, is cut
// back to 4 and emits nothing. It also brings an index left past the end back into range.
void MeetingPersonPickerModel::moveSelection(int delta)
{
    const int count = int(choices().size());
    const int next = std::min(count - 1, std::max(0, m_selected + delta));
    if (next == m_selected)
        return;
    m_selected = next;
    Q_EMIT selectionChanged(next);
}

} // namespace qh

#include "moc_MeetingPersonPickerModel.cpp"
