/*
 * Turns a meeting's transcript, notes and corrections into the size-limited JSON body of a notes
 * request, plus the mapping that leads its short labels back to the meeting's own ids. The build
 * order matters: utterances come first because they hand out the speaker labels, then the speaker
 * list and the user's notes, which both read those labels. Free text is normalized before it is
 * measured or clipped, so limits apply to what is sent. Too much transcript fails the build, while
 * surplus notes, terms and hints are left out.
 */
#include "meetings/notes/MeetingNotesRequestBody.h"

#include "core/Graphemes.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <map>

namespace qh {

namespace {

// Sizes named "Units" count UTF-16 code units, as QString::size does, so a character outside the
// basic plane uses two; kBodyBytes counts encoded bytes.
constexpr qsizetype kUtteranceUnits = 4000;
constexpr qsizetype kAllUtteranceUnits = 400000;
constexpr qsizetype kMaxUtterances = 8000;
constexpr qsizetype kNoteUnits = 1000;
constexpr qsizetype kMaxNotes = 1000;
constexpr qsizetype kAllNoteUnits = 30000;
constexpr qsizetype kTermUnits = 48;
constexpr qsizetype kMaxTerms = 64;
constexpr qsizetype kAllTermUnits = 1500;
constexpr qsizetype kMaxHints = 34;
constexpr qsizetype kBodyBytes = 2000000;
constexpr qint64 kMaxDuration = 14700;

// Rounds to two decimals: 12.346 becomes 1234.6, is cut to 1235 after the addition, and gives
// 12.35. The constant is the largest double below 0.5; adding 0.5 itself could carry a value just
// under a half up to the next whole number.
double hundredths(double x)
{
    const double c = std::copysign(0.49999999999999994, x);
    return std::trunc(x * 100 + c) / 100;
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Skips the letter so that labels sort by number: S2 comes before S10, which plain text order
// would reverse.
int labelNumber(const QString &label) { return label.mid(1).toInt(); }

} // namespace

// Follows merges to the end of the chain: with A merged into B and B into C, A gives C. The
// visited set stops the walk when merges form a loop, which would otherwise never end. A speaker
// without a merge comes back unchanged.
QString resolvedSpeaker(const MeetingEdits &edits, const QString &speaker)
{
    QString current = speaker;
    QSet<QString> visited{current};
    for (;;) {
        const auto it = edits.merges.constFind(current);
        if (it == edits.merges.cend() || visited.contains(*it))
            return current;
        current = *it;
        visited.insert(current);
    }
}

QString MeetingNotesRequestBody::contractName(Contract contract)
{
    return contract == Contract::M1 ? QStringLiteral("m1") : QStringLiteral("m2");
}

// Works on whole code points, because some dropped ranges lie above U+FFFF. Line breaks and tabs
// become spaces so words stay apart, while control and invisible formatting characters vanish
// without a gap. The final split and join trims the ends and collapses runs of plain spaces: "a",
// CR, LF, "b" becomes "a b".
QString MeetingNotesRequestBody::normalizedText(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == 0x09 || c == 0x0A || c == 0x0D) {
            kept += QLatin1Char(' ');
            continue;
        }
        const bool dropped = c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
                             || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF
                             || (c >= 0xE0000 && c <= 0xE007F);
        if (!dropped)
            kept += QString::fromUcs4(&c, 1);
    }
    return kept.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString MeetingNotesRequestBody::clipped(const QString &text, qsizetype maxUTF16)
{
    // Whole user-perceived characters (ICU's breaks: Qt's finder splits a flag after a joined emoji).
    const QString out = text.left(graphemes::prefixLengthWithinUnits(text, maxUTF16));
    // Horizontal white space only: tabs and space separators, never line breaks.
    auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype b = 0, e = out.size();
    while (b < e && horizontal(out[b]))
        ++b;
    // The cut itself can leave a space at the end, so trimming comes after it and the result may
    // be shorter than the limit.
    while (e > b && horizontal(out[e - 1]))
        --e;
    return out.mid(b, e - b);
}

// The day depends on the zone: 23:30 UTC is already the next day at UTC+1. An invalid date gives
// 1970-01-01, which keeps the field well formed.
QString MeetingNotesRequestBody::localDate(const QDateTime &date, const QTimeZone &zone)
{
    const QDate d = date.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", d.isValid() ? d.year() : 1970, d.isValid() ? d.month() : 1, d.isValid() ? d.day() : 1);
}

// "en" and "pt-BR" pass; "en_US" does not, nor does "auto", whose first part has four letters.
bool MeetingNotesRequestBody::isLanguageTag(const QString &text)
{
    // Anchored whole: a bare "$" also matches before a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8})*")));
    return characterCount(text) <= 16 && pattern.match(text).hasMatch();
}

// Keeps the terms that occur in the transcript, in their given order and spelling, until kMaxTerms
// are found. Case is ignored and word borders are not checked, so "art" is found in "party".
QStringList MeetingNotesRequestBody::relevantVocabulary(const QStringList &terms, const MeetingTranscript &transcript)
{
    QStringList texts;
    for (const auto &u : transcript.utterances)
        texts << u.text;
    // Searched as UTF-8 bytes: a match of whole UTF-8 sequences is a match of whole characters.
    const QByteArray text = texts.join(QLatin1Char(' ')).toLower().toUtf8();
    // A long transcript is searched for thousands of terms: each term is looked up through the
    // places of its rarest three-byte piece, and a term with a piece the text lacks costs nothing.
    auto gram = [](const char *at) { return quint32(quint8(at[0])) | quint32(quint8(at[1])) << 8 | quint32(quint8(at[2])) << 16; };
    std::unordered_map<quint32, std::vector<quint32>> places;
    for (qsizetype i = 0; i + 3 <= text.size(); ++i)
        places[gram(text.constData() + i)].push_back(quint32(i));
    auto occurs = [&](const QByteArray &needle) {
        if (needle.isEmpty())
            return true;
        // A needle under three bytes has no piece to look up, so it is searched for directly.
        if (needle.size() < 3)
            return text.contains(needle);
        const std::vector<quint32> *rarest = nullptr;
        qsizetype offset = 0;
        for (qsizetype i = 0; i + 3 <= needle.size(); ++i) {
            const auto it = places.find(gram(needle.constData() + i));
            if (it == places.end())
                return false;
            if (!rarest || it->second.size() < rarest->size()) {
                rarest = &it->second;
                offset = i;
            }
        }
        for (const quint32 at : *rarest) {
            // Steps back from the piece to where the whole needle would begin: a piece at needle
            // offset 1 found at text byte 4 means a start at 3. The conversion to a signed type
            // comes first, so a piece too near the beginning gives a negative start and is
            // rejected.
            const qsizetype start = qsizetype(at) - offset;
            if (start >= 0 && start + needle.size() <= text.size()
                && std::equal(needle.cbegin(), needle.cend(), text.cbegin() + start))
                return true;
        }
        return false;
    };
    QStringList out;
    for (const QString &term : terms) {
        if (out.size() >= kMaxTerms)
            break;
        if (occurs(term.toLower().toUtf8()))
            out << term;
    }
    return out;
}

Result<MeetingNotesRequestBody, MeetingNotesRequestBody::BuildError> MeetingNotesRequestBody::build(const Input &input)
{
    // Counted as heard: the user's removed lines and corrections leave the count as it was; a
    // transcript with no line left is too short below, once its lines are gone through.
    if (!input.transcript.hasWordsForNotes())
        return BuildError::TooShort;
    qint64 duration = qint64(std::ceil(input.durationSeconds));
    duration = std::clamp<qint64>(duration < 2 ? 1 : duration, 1, kMaxDuration);
    const double D = double(duration);

    MeetingNotesRequestBody body;
    QHash<QString, QString> labelOf;       // speaker id -> label
    QHash<QString, QString> &speakerOf = body.mapping.speakers; // label -> speaker id
    std::optional<QString> user;
    // The user's own choice of speaker wins over the transcript's self flag and is followed
    // through merges like any other speaker.
    if (input.edits.selfSpeaker)
        user = resolvedSpeaker(input.edits, *input.edits.selfSpeaker);
    else if (std::any_of(input.transcript.speakers.begin(), input.transcript.speakers.end(), [](const auto &s) { return s.isSelf; }))
        user = QStringLiteral("S0");
    // S0 is taken before any utterance is read and the counter starts at 1, so no other speaker
    // can receive it. The user is listed even without a spoken line.
    if (user) {
        labelOf.insert(*user, QStringLiteral("S0"));
        speakerOf.insert(QStringLiteral("S0"), *user);
    }

    auto utterances = input.transcript.utterances;
    // Stable, so lines with the same start keep their transcript order.
    std::stable_sort(utterances.begin(), utterances.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    int counter = 1;
    qsizetype total = 0;
    double last = 0;
    MeetingNotesRequest request;
    auto &utteranceList = request.utterances;
    for (const auto &u : utterances) {
        if (input.edits.removedUtterances.contains(u.id))
            continue;
        const QString speaker = resolvedSpeaker(input.edits, input.edits.utteranceSpeakers.value(u.id, u.speaker));
        if (!labelOf.contains(speaker)) {
            // From the 31st of these speakers on, all share S31. Only the first of them is entered
            // in the reverse map, so S31 leads back to that one.
            const QString label = QStringLiteral("S%1").arg(std::min(counter, 31));
            labelOf.insert(speaker, label);
            if (!speakerOf.contains(label))
                speakerOf.insert(label, speaker);
            ++counter;
        }
        QString text = normalizedText(input.edits.utteranceText.value(u.id, u.text));
        if (text.isEmpty())
            continue;
        if (text.size() > kUtteranceUnits)
            text = clipped(text, kUtteranceUnits);
        // Counted after clipping. Going over either limit refuses the whole request instead of
        // sending a transcript with its end missing.
        total += text.size();
        if (total > kAllUtteranceUnits || qsizetype(utteranceList.size()) >= kMaxUtterances)
            return BuildError::TooLarge;
        const QString label = QStringLiteral("u%1").arg(utteranceList.size() + 1);
        // Starts never run backwards and stay within the duration; a negative or NaN start takes
        // the previous one. The end may pass the duration by 5 seconds but not precede the start:
        // with D = 60, a line from 61.2 to 70 becomes 60 to 65.
        double start = std::isnan(u.start) || u.start < 0 ? last : std::max(std::min(u.start, D), last);
        double end = std::max(std::min(u.end, D + 5), start);
        last = start;
        utteranceList.push_back({label, labelOf.value(speaker), hundredths(start), hundredths(end), text});
        body.mapping.utterances.insert(label, u.id);
    }
    if (utteranceList.empty())
        return BuildError::TooShort;

    // Speakers sharing S31 would list it twice, and a hash has no fixed order, hence the duplicate
    // check and the sort.
    QStringList labels;
    for (const QString &label : labelOf)
        if (!labels.contains(label))
            labels << label;
    std::sort(labels.begin(), labels.end(), [](const QString &a, const QString &b) { return labelNumber(a) < labelNumber(b); });
    for (const QString &label : labels)
        request.speakers.push_back({label, user.has_value() && label == QStringLiteral("S0")});

    auto notes = input.userNotes;
    MeetingUserNote::sortByTime(notes);
    auto &noteList = request.userNotes;
    qsizetype noteUnits = 0;
    for (const auto &note : notes) {
        int made = 0;
        const auto runs = MeetingMentions::runs(note.text, note.mentions, [&](const MeetingMentionSpan &span) {
            ++made;
            MeetingMentionRun run;
            if (span.target.kind == MeetingMentionTarget::Kind::Contact) {
                run.text = QStringLiteral("[person]");
                return run;
            }
            const QString speaker = resolvedSpeaker(input.edits, span.target.speaker);
            const auto label = labelOf.constFind(speaker);
            // A label is used only if it maps back to this very speaker. One who merely shares
            // S31, or has no label, becomes "[person]", since the token would otherwise name
            // someone else.
            run.text = label != labelOf.cend() && speakerOf.value(*label) == speaker ? QStringLiteral("{{") + *label + QStringLiteral("}}")
                                                                                     : QStringLiteral("[person]");
            return run;
        });
        // A note is skipped unless the callback ran once for each of its mentions.
        if (made != int(note.mentions.size()))
            continue;
        QString rendered;
        for (const auto &run : runs)
            rendered += run.text;
        QString prefix;
        if (note.kind == MeetingUserNote::Kind::Bullet)
            prefix = QStringLiteral("- ");
        else if (note.kind == MeetingUserNote::Kind::Todo)
            prefix = note.done.value_or(false) ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        QString text = normalizedText(prefix + rendered);
        if (text.isEmpty() || qsizetype(noteList.size()) >= kMaxNotes)
            continue;
        if (text.size() > kNoteUnits)
            text = clipped(text, kNoteUnits);
        // Stops at the first note that does not fit, so the earliest notes are kept: with 29500
        // units used, a note of 600 ends the list even if a shorter one follows.
        if (noteUnits + text.size() > kAllNoteUnits)
            break;
        noteUnits += text.size();
        const QString label = QStringLiteral("n%1").arg(noteList.size() + 1);
        double at = std::isnan(note.at) || note.at < 0 ? 0 : std::min(note.at, D + 60);
        noteList.push_back({label, hundredths(at), text});
        body.mapping.notes.insert(label, note.id);
    }

    QStringList terms;
    qsizetype termUnits = 0;
    for (const QString &raw : input.vocabulary) {
        const QString term = normalizedText(raw);
        // Unlike the notes, a term that does not fit is passed over and later, shorter ones may
        // still enter: at 1480 units a term of 30 is skipped, one of 15 is taken. Duplicates are
        // compared with case.
        if (term.isEmpty() || term.size() > kTermUnits || terms.contains(term) || terms.size() >= kMaxTerms
            || termUnits + term.size() > kAllTermUnits)
            continue;
        terms << term;
        termUnits += term.size();
    }

    request.meeting.localDate = localDate(input.startedAt, input.timeZone);
    request.meeting.durationSeconds = duration;
    if (input.calendarTitle && !normalizedText(*input.calendarTitle).isEmpty())
        request.meeting.calendarTitle = clipped(normalizedText(*input.calendarTitle), 200);

    QStringList hints;
    for (const QString &hint : input.languageHints)
        if (characterCount(hint) <= 16 && isLanguageTag(hint))
            hints << hint;
    // The cut precedes the sort, so the first hints in the caller's order are the ones kept, and
    // repeated hints count towards the limit.
    hints = hints.mid(0, kMaxHints);
    hints.removeDuplicates();
    std::sort(hints.begin(), hints.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });

    // "auto" needs its own test because it is not a language tag; any other text that fails the
    // pattern falls back to it.
    const QString language = input.notesLanguage == QStringLiteral("auto") || isLanguageTag(input.notesLanguage)
                                 ? input.notesLanguage
                                 : QStringLiteral("auto");
    request.requestVersion = contractName(input.contract);
    request.operationID = input.operationID.toString(QUuid::WithoutBraces).toLower();
    request.safetyIdentifier = input.safetyIdentifier;
    request.notesLanguage = language;
    request.languageHints = hints;
    request.vocabulary = terms;
    // Only M2 requests get these two fields; for M1 they keep their defaults.
    if (input.contract == Contract::M2) {
        request.customInstructions = clipped(normalizedText(input.customInstructions), 300);
        request.meetingContext = MeetingNotesRequest::Context{meetingModeName(input.transcript.mode), input.transcript.speakersSeparated};
    }
    auto encoded = request.toJson();
    // The unit limits do not bound the encoded size, as one unit can take several bytes, so the
    // finished body is measured too. A failed encoding is reported as TooLarge as well.
    if (!encoded || encoded->size() > kBodyBytes)
        return BuildError::TooLarge;
    body.data = *encoded;
    body.utteranceCount = qint64(request.utterances.size());
    return body;
}

} // namespace qh
