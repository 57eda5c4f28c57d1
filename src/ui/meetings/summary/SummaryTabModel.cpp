/*
 * Works out the Summary tab's content from stored notes with free functions that hold no state and
 * touch no widget. The functions don't call each other, so a caller may use them in whatever order
 * it likes. Action items come back as positions in the notes, which keeps corrections and
 * deletions tied to the item they were made on. Optional results stand for nothing to show, such
 * as a topic without a resolvable time or a note without an addition.
 */
#include "ui/meetings/summary/SummaryTabModel.h"

#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/records/MeetingSummaryField.h"
#include "meetings/summary/MeetingSummaryRows.h"

#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace qh::SummaryTabModel {

namespace {

// Counts the steps from space to non-space, so runs of spaces and line breaks count once: "  a  b"
// gives 2, and empty text gives 0.
qsizetype words(const QString &text)
{
    qsizetype count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

} // namespace

int readingMinutes(const MeetingNotesPayload &notes)
{
    // An absent gist joins as an empty string and adds no word.
    QStringList parts{notes.gist.value_or(QString()), notes.overview};
    for (const auto &section : notes.sections) {
        parts << section.heading;
        for (const auto &bullet : section.bullets)
            parts << bullet.text;
    }
    for (const auto &item : notes.actionItems)
        parts << item.text;
    for (const auto &item : notes.decisions)
        parts << item.text;
    for (const auto &item : notes.openQuestions)
        parts << item.text;
    // Joined with a space so that the last word of one part and the first of the next stay two
    // words.
    const double minutes = double(words(parts.join(u' '))) / 230.0;
    // 345 words are 1.5 minutes and give 2; 100 words round to 0 and are raised to 1.
    return std::max(1, int(std::round(minutes)));
}

std::vector<qsizetype> listedActions(const MeetingNotesDocument &document, const std::function<bool(qsizetype)> &isDeleted)
{
    std::vector<qsizetype> out;
    // The positions returned index the notes' own list. With the second of three items deleted the
    // result is 0 and 2, not 0 and 1.
    for (qsizetype i = 0; i < qsizetype(document.notes.actionItems.size()); ++i) {
        if (isDeleted && isDeleted(i))
            continue;
        const MeetingSummaryField field = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, i);
        // Only a correction can empty an item out of the list: one whose text was empty from the
        // start, with no correction, stays listed.
        if (MeetingSummaryRows::isCorrected(document, field)) {
            const auto text = MeetingSummaryRows::text(document, field);
            if (text && text->isEmpty())
                continue;
        }
        out.push_back(i);
    }
    return out;
}

std::optional<QString> topicCitation(const MeetingNotesPayload::Section &section, const MeetingCitedLineLookup &line)
{
    if (!section.firstSource || !section.lastSource || !line)
        return std::nullopt;
    const auto first = line(*section.firstSource);
    const auto last = line(*section.lastSource);
    if (!first || !last)
        return std::nullopt;
    // The formatted stamps are compared, not the times, so two lines that print alike give one
    // stamp instead of a range.
    const QString start = MeetingMarkdownExporter::timestamp(first->start);
    const QString end = MeetingMarkdownExporter::timestamp(last->start);
    return start == end ? start : start + QChar(0x2013) + end;
}

bool showsTopic(const MeetingNotesPayload::Section &section)
{
    if (!section.heading.isEmpty())
        return true;
    return std::any_of(section.bullets.begin(), section.bullets.end(), [](const MeetingNotesPayload::Item &bullet) {
        return !bullet.text.isEmpty()
               || std::any_of(bullet.details.begin(), bullet.details.end(), [](const QString &d) { return !d.isEmpty(); });
    });
}

std::vector<YourNote> yourNotes(const std::vector<MeetingUserNote> &notes, const MeetingNotesPayload &payload)
{
    // Keyed by the identifier exactly as written, as My Notes and the copied notes match it: an
    // addition the Summary showed under a note would otherwise be missing from both.
    QHash<QString, MeetingNotesPayload::UserNote> additions;
    // The first addition for a note holds its place even when it has no words; a later one with
    // words does not replace it.
    for (const auto &addition : payload.userNotes) {
        if (!additions.contains(addition.lineID))
            additions.insert(addition.lineID, addition);
    }
    // Sorted in a copy, which leaves the caller's notes in their order.
    std::vector<MeetingUserNote> sorted = notes;
    MeetingUserNote::sortByTime(sorted);
    std::vector<YourNote> out;
    for (const MeetingUserNote &note : sorted) {
        YourNote entry{note, std::nullopt};
        // The key is the identifier without braces and in upper case; an addition that spells it
        // in lower case is not found.
        const auto found = additions.constFind(note.id.toString(QUuid::WithoutBraces).toUpper());
        if (found != additions.constEnd() && !found->addition.isEmpty())
            entry.addition = *found;
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace qh::SummaryTabModel
