// What an open meeting gives away: its notes as Markdown, and the material of a question.

#include "meetings/document/MeetingDocument.h"

#include "meetings/detection/MeetingCatalog.h"
#include "meetings/library/MeetingDigestBuilder.h"
#include "meetings/notes/MeetingNotesRequestBody.h"
#include "meetings/records/MeetingSummaryLine.h"
#include "meetings/store/MeetingStore.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimeZone>

namespace qh {

// Yields nothing until a record is loaded, and notesText() and markdownExport() pass that on as
// "nothing to export".
std::optional<MeetingMarkdownExporter::Meeting> MeetingDocument::exportHeader() const
{
    if (!m_record)
        return std::nullopt;
    // Only an absent title gets the translated placeholder; a title that is present but empty is
    // used as it stands.
    const QString title = m_record->title ? *m_record->title : QCoreApplication::translate("MeetingDocument", "Untitled meeting");
    return MeetingMarkdownExporter::Meeting{title, meetingDateLine(*m_record), m_record->startedAt};
}

// The same names go to the edited reading text and to the exporter, so both resolve speakers
// alike. Without notes the list is empty, which sectionText() would report as an unknown block.
std::vector<MeetingMarkdownExporter::Block> MeetingDocument::blocks(const MeetingSpeakerNames &names) const
{
    if (!m_notes)
        return {};
    const MeetingNotesReadText readText(*m_notes, m_edits, &names);
    const auto headings = MeetingNotesHeadings::forLanguage(m_notes->notes.language);
    return MeetingMarkdownExporter::blocks(*m_notes, readText, names, m_userNotes, m_edits, headings,
                                           [this](const QString &line) { return timestamp(line); });
}

// With notes, the exporter gets them and a timestamp lookup but not the transcript. Without notes,
// it gets the transcript and an empty notes argument instead.
std::optional<QString> MeetingDocument::notesText() const
{
    const auto header = exportHeader();
    const auto names = speakerNames();
    if (!m_summaryAvailable || !header || !names)
        return std::nullopt;
    const auto headings = MeetingNotesHeadings::forLanguage(m_notes ? std::optional(m_notes->notes.language) : std::nullopt);
    if (!m_notes)
        return MeetingMarkdownExporter::markdown(std::nullopt, *m_transcript, *header, *names, m_userNotes, m_edits, headings);
    return MeetingMarkdownExporter::notesMarkdown(*m_notes, *header, *names, m_userNotes, m_edits, headings,
                                                  [this](const QString &line) { return timestamp(line); });
}

// Builds all blocks afresh and searches them, so the text reflects the current edits and names.
// Lines "a" and "b" come back as "a\nb\n", ending in a newline; an unknown id gives nullopt, not
// an empty string.
std::optional<QString> MeetingDocument::sectionText(const QString &blockID) const
{
    const auto names = speakerNames();
    if (!m_summaryAvailable || !m_notes || !names)
        return std::nullopt;
    for (const auto &block : blocks(*names))
        if (block.id == blockID)
            return block.lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return std::nullopt;
}

// The pair holds the Markdown first and the file name second. Both come from the same header, and
// the name is worked out in the system time zone.
std::optional<std::pair<QString, QString>> MeetingDocument::markdownExport() const
{
    const auto header = exportHeader();
    const auto names = speakerNames();
    if (!m_summaryAvailable || !header || !names)
        return std::nullopt;
    const auto headings = MeetingNotesHeadings::forLanguage(m_notes ? std::optional(m_notes->notes.language) : std::nullopt);
    const QString markdown = MeetingMarkdownExporter::markdown(m_notes, *m_transcript, *header, *names, m_userNotes, m_edits, headings);
    return std::pair{markdown, MeetingMarkdownExporter::fileName(*header, QTimeZone::systemTimeZone())};
}

// A linear scan by utterance id. An id the transcript doesn't hold gives nullopt, as does a
// missing transcript.
std::optional<QString> MeetingDocument::timestamp(const QString &lineID) const
{
    if (!m_transcript)
        return std::nullopt;
    for (const auto &u : m_transcript->utterances)
        if (u.id == lineID)
            return MeetingMarkdownExporter::timestamp(u.start);
    return std::nullopt;
}

std::optional<MeetingAskSources> MeetingDocument::askSources() const
{
    const auto names = speakerNames();
    if (!m_record || !m_transcript || !names)
        return std::nullopt;
    MeetingAskRequestBody::Meeting meeting{m_id, m_record->startedAt, library::knownTitle(*m_record), {}};
    MeetingAskSources sources;
    for (const auto &u : m_transcript->utterances) {
        // Skipping here, before the names are gathered, means a speaker whose lines were all
        // removed gets no entry in sources.names.
        if (m_edits.removedUtterances.contains(u.id))
            continue;
        // A speaker set for this one line wins over the transcribed one; the result then passes
        // through resolvedSpeaker() with the edits. The key used for names, isUser and the line
        // itself is this final speaker.
        const QString speaker = resolvedSpeaker(m_edits, m_edits.utteranceSpeakers.value(u.id, u.speaker));
        // Without a self id, every line counts as someone else's.
        const bool isUser = names->selfID() && *names->selfID() == speaker;
        meeting.lines.push_back({u.id, speaker, isUser, u.start, m_edits.utteranceText.value(u.id, u.text)});
        const MeetingAskRequestBody::SpeakerRef ref{m_id, speaker};
        // The name is looked up once per speaker, however many lines they have.
        if (!sources.names.contains(ref))
            sources.names.insert(ref, names->nameUsingFirstName(speaker));
        // The entry for ref exists by now, so this lookup finds the name the block above stored.
        if (isUser && !sources.userName)
            sources.userName = sources.names.value(ref);
    }
    // Reached when none of the kept lines belongs to the user.
    if (!sources.userName)
        sources.userName = m_userFirstName;
    sources.meetings.push_back(std::move(meeting));
    return sources;
}

// Splits at the space character only and drops empty parts: "  Ada  Lovelace" gives "Ada", while
// an empty or all-space name gives nullopt.
std::optional<QString> defaultUserFirstName(const QString &fullName)
{
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? std::nullopt : std::optional(words.first());
}

// The sort is stable, so utterances with the same start keep their order: starts 4, 2a, 2b become
// 2a, 2b, 4.
void sortByStart(std::vector<MeetingTranscript::Utterance> &utterances)
{
    std::stable_sort(utterances.begin(), utterances.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
}

// The pairs follow the set's iteration order, which is unspecified. A contact without a known name
// still gets a pair, with an empty string.
std::vector<std::pair<QUuid, QString>> contactNamePairs(const QSet<QUuid> &contacts, const QHash<QUuid, QString> &names)
{
    std::vector<std::pair<QUuid, QString>> pairs;
    for (const QUuid &id : contacts)
        pairs.emplace_back(id, names.value(id));
    return pairs;
}

QString meetingDateLine(const MeetingRecord &record)
{
    // The summary line the list and the page say, in the user's locale and zone, naming the call
    // application as the catalogue resolves it.
    return meetingSummaryLine(record, QLocale(), QTimeZone::systemTimeZone(), MeetingCatalog::appLookup());
}

} // namespace qh
