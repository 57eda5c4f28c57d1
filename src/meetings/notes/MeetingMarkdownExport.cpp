#include "meetings/notes/MeetingMarkdownExport.h"

#include "meetings/notes/MeetingNotesRequestBody.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTranslator>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qh {

// ---- Read-back text

QString MeetingNotesReadText::plainText(const QString &text, const std::vector<MeetingMentionSpan> &spans,
                                        const MeetingSpeakerNames *names)
{
    if (spans.empty())
        return text;
    QString out;
    const auto runs = MeetingMentions::runs(text, spans, [names](const MeetingMentionSpan &span) {
        if (names)
            return names->mentionRun(span.target, span.label, span.isExplicit);
        MeetingMentionRun run;
        run.text = span.label;
        run.target = span.target;
        run.isExplicit = span.isExplicit;
        return run;
    });
    for (const auto &run : runs)
        out += run.text;
    return out;
}

QString MeetingNotesReadText::readText(const QString &text, const MeetingSummaryField &field,
                                       const MeetingSpeakerNames *names, const MeetingNotesDocument &document)
{
    const bool verbatim = document.isVerbatim(field);
    if (names) {
        if (const auto spans = document.mentions(field))
            return plainText(text, *spans, names);
        QString out;
        for (const auto &run : MeetingSummaryProse::runs(text, *names, verbatim))
            out += run.text;
        return out;
    }
    if (verbatim || !text.startsWith(MeetingSummaryProse::marker))
        return text;
    QString out;
    for (const auto &part : MeetingSummaryProse::parts(text))
        out += part.text;
    return out;
}

MeetingNotesReadText::MeetingNotesReadText(const MeetingNotesDocument &document, const MeetingEdits &edits,
                                           const MeetingSpeakerNames *names)
    : notes(document.notes)
{
    using Field = MeetingSummaryField;
    using Kind = MeetingSummaryField::Kind;
    auto read = [&](QString &text, const Field &field) { text = readText(text, field, names, document); };
    auto readItems = [&](std::vector<MeetingNotesPayload::Item> &items, Kind kind) {
        for (size_t i = 0; i < items.size(); ++i)
            read(items[i].text, Field::indexed(kind, qint64(i)));
    };
    if (notes.gist)
        read(*notes.gist, Field::gist());
    read(notes.overview, Field::overview());
    for (size_t s = 0; s < notes.sections.size(); ++s) {
        auto &section = notes.sections[s];
        read(section.heading, Field::indexed(Kind::TopicHeading, qint64(s)));
        for (size_t b = 0; b < section.bullets.size(); ++b) {
            auto &bullet = section.bullets[b];
            read(bullet.text, Field::bullet(qint64(s), qint64(b)));
            for (qsizetype d = 0; d < bullet.details.size(); ++d)
                read(bullet.details[d], Field::detail(qint64(s), qint64(b), d));
        }
    }
    readItems(notes.decisions, Kind::Decision);
    for (size_t i = 0; i < notes.actionItems.size(); ++i) {
        auto &item = notes.actionItems[i];
        const QString key = document.actionItemKey(qsizetype(i));
        if (const auto edited = edits.actionText.constFind(key); edited != edits.actionText.cend()) {
            const auto origin = edits.summaryActionOrigins.constFind(key);
            const std::vector<MeetingMentionSpan> spans = origin != edits.summaryActionOrigins.cend() && origin->mentions
                                                              ? *origin->mentions
                                                              : std::vector<MeetingMentionSpan>{};
            item.text = plainText(*edited, spans, names);
            continue;
        }
        read(item.text, Field::indexed(Kind::Action, qint64(i)));
    }
    for (size_t i = 0; i < notes.keyFacts.size(); ++i) {
        read(notes.keyFacts[i].label, Field::indexed(Kind::FactLabel, qint64(i)));
        read(notes.keyFacts[i].value, Field::indexed(Kind::FactValue, qint64(i)));
    }
    for (size_t i = 0; i < notes.quotes.size(); ++i)
        read(notes.quotes[i].text, Field::indexed(Kind::Quote, qint64(i)));
    for (size_t i = 0; i < notes.participants.size(); ++i)
        read(notes.participants[i].summary, Field::indexed(Kind::Participant, qint64(i)));
    readItems(notes.openQuestions, Kind::Question);
    readItems(notes.risks, Kind::Risk);
    for (auto &addition : notes.userNotes)
        read(addition.addition, Field::addition(addition.lineID));
    for (const auto &detached : document.summaryPresentation.detached) {
        MeetingSummaryCorrection correction = detached;
        read(correction.text, Field::forCorrection(correction.id));
        corrections.push_back(std::move(correction));
    }
}

// ---- Headings

MeetingNotesHeadings MeetingNotesHeadings::forLanguage(const std::optional<QString> &language)
{
    static const char *const keys[] = {"Next Steps",    "Decisions", "Key Facts",  "In Their Words",   "Who Said What",  "Open Questions",
                                       "Risks",         "Your Notes", "Speakers",  "Transcript",       "Your corrections", "User correction"};
    QTranslator translator;
    bool own = false;
    if (language) {
        const QStringList pieces = language->split(u'-', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            own = translator.load(QStringLiteral("quillhaven_") + pieces.first().toLower(), QStringLiteral(":/i18n"));
    }
    QStringList texts;
    for (const char *key : keys) {
        QString text = own ? translator.translate("MeetingNotesHeadings", key) : QCoreApplication::translate("MeetingNotesHeadings", key);
        texts << (text.isEmpty() ? QString::fromLatin1(key) : text);
    }
    return {texts[0], texts[1], texts[2], texts[3], texts[4],  texts[5],
            texts[6], texts[7], texts[8], texts[9], texts[10], texts[11]};
}

// ---- Export

namespace MeetingMarkdownExporter {

namespace {

QStringList itemLines(const std::vector<MeetingNotesPayload::Item> &items, const SourceTime &sourceTime, bool withDetails)
{
    QStringList lines;
    for (const auto &item : items) {
        if (!item.text.isEmpty())
            lines << QLatin1String("- ") + item.text + citation(item.sources, sourceTime);
        if (withDetails)
            for (const QString &detail : item.details)
                if (!detail.isEmpty())
                    lines << QLatin1String("  - ") + detail;
    }
    return lines;
}

void addBlock(std::vector<Block> &out, const QString &id, const QString &heading, const QStringList &items)
{
    if (items.isEmpty())
        return;
    Block block{id, {}};
    if (!heading.isEmpty())
        block.lines << QLatin1String("## ") + heading << QString();
    block.lines += items;
    out.push_back(block);
}

template<typename T>
std::optional<T> lookup(const QMap<QString, T> &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? std::nullopt : std::optional<T>(*it);
}

} // namespace

QString timestamp(double seconds)
{
    const qint64 t = std::isfinite(seconds) && seconds > 0 ? qint64(std::trunc(seconds)) : 0;
    // Written out by hand into one string ("1:02:03", "02:03"): a summary asks for one for
    // every topic it shows at each rebuild, where a formatted print cost more than the rest.
    char text[32];
    char *at = text;
    const auto twoDigits = [&at](qint64 value) {
        *at++ = char('0' + value / 10);
        *at++ = char('0' + value % 10);
    };
    if (t >= 3600) {
        at = std::to_chars(at, text + sizeof text, t / 3600).ptr;
        *at++ = ':';
    }
    twoDigits((t / 60) % 60);
    *at++ = ':';
    twoDigits(t % 60);
    return QString::fromLatin1(text, at - text);
}

QString quoted(const QString &text, const std::optional<QString> &localeName)
{
    const QLocale locale = localeName && !localeName->isEmpty() ? QLocale(*localeName) : QLocale();
    // A code Qt does not know gives its "C" locale, whose marks are straight ASCII ones: such a
    // language names no marks of its own, so the typographic pair stands in.
    if (locale.language() == QLocale::C)
        return QChar(0x201C) + text + QChar(0x201D);
    return locale.quoteString(text);
}

QString citation(const QStringList &sources, const SourceTime &sourceTime)
{
    if (sources.isEmpty() || !sourceTime)
        return {};
    const auto time = sourceTime(sources.first());
    return time ? QLatin1String(" [") + *time + QLatin1Char(']') : QString();
}

std::vector<Block> blocks(const MeetingNotesDocument &document, const MeetingNotesReadText &readText, const MeetingSpeakerNames &names,
                          const std::vector<MeetingUserNote> &userNotes, const MeetingEdits &edits,
                          const MeetingNotesHeadings &headings, const SourceTime &sourceTime)
{
    const MeetingNotesPayload &notes = readText.notes;
    std::vector<Block> out;

    QStringList actions;
    for (size_t i = 0; i < notes.actionItems.size(); ++i) {
        const auto &item = notes.actionItems[i];
        const QString key = document.actionItemKey(qsizetype(i));
        if (edits.deletedActions.contains(key))
            continue;
        // Cleared by the user: the edited text is empty.
        if (edits.actionText.contains(key) && edits.actionText.value(key).isEmpty())
            continue;
        const QChar mark = document.isActionItemDone(qsizetype(i), edits.completedActions) ? u'x' : u' ';
        QString line = QLatin1String("- [") + mark + QLatin1String("] ") + item.text;
        const QString owner = lookup(edits.actionOwner, key).value_or(item.owner.value_or(QString()));
        const QString due = lookup(edits.actionDue, key).value_or(item.due.value_or(QString()));
        QStringList extras;
        if (!owner.isEmpty())
            extras << names.nameUsingFirstName(owner);
        if (!due.isEmpty())
            extras << due;
        if (!extras.isEmpty())
            line += QLatin1String(" (") + extras.join(QLatin1String(", ")) + QLatin1Char(')');
        actions << line + citation(item.sources, sourceTime);
    }
    addBlock(out, QStringLiteral("next-steps"), headings.nextSteps, actions);
    addBlock(out, QStringLiteral("decisions"), headings.decisions, itemLines(notes.decisions, sourceTime, false));

    for (size_t i = 0; i < notes.sections.size(); ++i) {
        const auto &section = notes.sections[i];
        QStringList times;
        for (const auto &source : {section.firstSource, section.lastSource})
            if (source && sourceTime)
                if (auto time = sourceTime(*source))
                    times << *time;
        QString range;
        if (!times.isEmpty())
            range = std::all_of(times.cbegin(), times.cend(), [&](const QString &t) { return t == times.first(); }) ? times.first()
                                                                                                                 : times.join(u'\u2013');
        const QString headline = section.heading.isEmpty() ? QString()
                                                           : section.heading + (range.isEmpty() ? QString() : QLatin1String(" (") + range + QLatin1Char(')'));
        const QStringList items = itemLines(section.bullets, sourceTime, true);
        if (headline.isEmpty() && items.isEmpty())
            continue;
        Block block{QStringLiteral("section-%1").arg(i), {}};
        if (!headline.isEmpty())
            block.lines << QLatin1String("## ") + headline << QString();
        block.lines += items;
        out.push_back(block);
    }

    QStringList facts;
    for (const auto &fact : notes.keyFacts) {
        QString line;
        if (!fact.label.isEmpty())
            line = QLatin1String("- **") + fact.label + QLatin1String(":** ") + fact.value;
        else if (!fact.value.isEmpty())
            line = QLatin1String("- ") + fact.value;
        else
            continue;
        facts << line + citation(fact.sources, sourceTime);
    }
    addBlock(out, QStringLiteral("key-facts"), headings.keyFacts, facts);

    QStringList quotes;
    for (size_t i = 0; i < notes.quotes.size(); ++i) {
        const auto &quote = notes.quotes[i];
        if (quote.text.isEmpty())
            continue;
        // A quote the user corrected is no longer the speaker's words.
        QString line = QLatin1String("- ");
        if (document.isCorrected(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Quote, qint64(i))))
            line += headings.correction + QLatin1String(": ") + quote.text;
        else
            line += quoted(quote.text, notes.language) + QStringLiteral(" \u2014 ")
                + names.nameUsingFirstName(quote.speaker);
        if (sourceTime)
            if (auto time = sourceTime(quote.source))
                line += QLatin1String(" [") + *time + QLatin1Char(']');
        quotes << line;
    }
    addBlock(out, QStringLiteral("quotes"), headings.quotes, quotes);

    QStringList participants;
    for (const auto &participant : notes.participants)
        if (!participant.summary.isEmpty())
            participants << QLatin1String("- **") + names.nameUsingFirstName(participant.speaker) + QLatin1String(":** ") + participant.summary;
    addBlock(out, QStringLiteral("participants"), headings.participants, participants);
    addBlock(out, QStringLiteral("open-questions"), headings.openQuestions, itemLines(notes.openQuestions, sourceTime, false));
    addBlock(out, QStringLiteral("risks"), headings.risks, itemLines(notes.risks, sourceTime, false));

    auto sorted = userNotes;
    MeetingUserNote::sortByTime(sorted);
    QHash<QString, QString> additions;
    for (const auto &addition : notes.userNotes)
        if (!additions.contains(addition.lineID))
            additions.insert(addition.lineID, addition.addition);
    QStringList own;
    for (const auto &note : sorted) {
        own << QLatin1String("- ") + MeetingNotesReadText::plainText(note.text, note.mentions, &names);
        const QString addition = additions.value(note.id.toString(QUuid::WithoutBraces).toUpper());
        if (!addition.isEmpty())
            own << QLatin1String("  - ") + addition;
    }
    addBlock(out, QStringLiteral("your-notes"), headings.yourNotes, own);

    QStringList corrections;
    for (const auto &correction : readText.corrections)
        corrections << QLatin1String("- ") + correction.text + citation(correction.sources, sourceTime);
    addBlock(out, QStringLiteral("user-corrections"), headings.corrections, corrections);
    return out;
}

QString notesMarkdown(const std::optional<MeetingNotesDocument> &notes, const Meeting &meeting, const MeetingSpeakerNames &names,
                      const std::vector<MeetingUserNote> &userNotes, const MeetingEdits &edits, const MeetingNotesHeadings &headings,
                      const SourceTime &sourceTime)
{
    if (!notes)
        return QLatin1String("# ") + meeting.title + QLatin1String("\n\n") + meeting.summaryLine + QLatin1Char('\n');
    const MeetingNotesReadText read(*notes, edits, &names);
    QStringList lines{QLatin1String("# ") + meeting.title, QString(), meeting.summaryLine};
    if (!names.ordered().isEmpty()) {
        QStringList speakerNames;
        for (const QString &speaker : names.ordered())
            speakerNames << names.nameUsingFirstName(speaker);
        lines << QString() << QLatin1String("**") + headings.speakers + QLatin1String(":** ") + speakerNames.join(QLatin1String(", "));
    }
    if (read.notes.gist && !read.notes.gist->isEmpty())
        lines << QString() << QLatin1String("**") + *read.notes.gist + QLatin1String("**");
    if (!read.notes.overview.isEmpty())
        lines << QString() << read.notes.overview;
    for (const Block &block : blocks(*notes, read, names, userNotes, edits, headings, sourceTime))
        lines << QString() << block.lines;
    return lines.join(u'\n') + QLatin1Char('\n');
}

QString markdown(const std::optional<MeetingNotesDocument> &notes, const MeetingTranscript &transcript, const Meeting &meeting,
                 const MeetingSpeakerNames &names, const std::vector<MeetingUserNote> &userNotes, const MeetingEdits &edits,
                 const MeetingNotesHeadings &headings)
{
    QHash<QString, double> starts;
    for (const auto &u : transcript.utterances)
        if (!starts.contains(u.id))
            starts.insert(u.id, u.start);
    const SourceTime sourceTime = [&starts](const QString &id) -> std::optional<QString> {
        const auto it = starts.constFind(id);
        return it == starts.cend() ? std::nullopt : std::optional<QString>(timestamp(*it));
    };

    QString out = notesMarkdown(notes, meeting, names, userNotes, edits, headings, sourceTime);
    out += QLatin1String("\n## ") + headings.transcript + QLatin1String("\n\n");
    auto utterances = transcript.utterances;
    std::stable_sort(utterances.begin(), utterances.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    for (const auto &u : utterances) {
        if (edits.removedUtterances.contains(u.id))
            continue;
        const QString speaker = edits.utteranceSpeakers.value(u.id, u.speaker);
        const QString text = edits.utteranceText.value(u.id, u.text);
        out += QLatin1String("**[") + timestamp(u.start) + QLatin1String("] ") + names.nameUsingFirstName(speaker) + QLatin1String(":** ")
               + text + QLatin1String("\n\n");
    }
    return out;
}

QString fileName(const Meeting &meeting, const QTimeZone &zone)
{
    const QString day = MeetingNotesRequestBody::localDate(meeting.startedAt, zone);
    QString cleaned;
    for (const char32_t c : meeting.title.toUcs4()) {
        const bool forbidden = c == U'/' || c == U'\\' || c == U':' || c == U'*' || c == U'?' || c == U'"' || c == U'<' || c == U'>'
                               || c == U'|' || c == 0x2028 || c == 0x2029
                               // Control characters: Cc, and the invisible Cf (zero-width, bidi overrides),
                               // but for the joiners that Persian words and emoji sequences are written with.
                               || QChar::category(c) == QChar::Other_Control
                               || (QChar::category(c) == QChar::Other_Format && c != 0x200C && c != 0x200D);
        cleaned += forbidden ? QStringLiteral(" ") : QString::fromUcs4(&c, 1);
    }
    cleaned = cleaned.split(u' ', Qt::SkipEmptyParts).join(u' ');
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, cleaned);
    int count = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary())
        if (++count == 80) {
            cleaned.truncate(end);
            break;
        }
    qsizetype b = 0, e = cleaned.size();
    while (b < e && (cleaned[b] == u' ' || cleaned[b] == u'.'))
        ++b;
    while (e > b && (cleaned[e - 1] == u' ' || cleaned[e - 1] == u'.'))
        --e;
    cleaned = cleaned.mid(b, e - b);
    return day + (cleaned.isEmpty() ? QString() : QLatin1Char(' ') + cleaned) + QLatin1String(".md");
}

} // namespace MeetingMarkdownExporter

} // namespace qh
