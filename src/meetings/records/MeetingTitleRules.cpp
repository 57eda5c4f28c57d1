/*
 * Decides whether a text is fit to be a meeting's title, shortens it, and chooses between
 * calendar, notes and existing titles. Candidates are cleaned and screened by meaningfulTitle,
 * then cut to length by clippedTitle; titleFromNotes applies both to the notes' title and
 * headings. adoptTitle changes the record it is given, guided by needsTitle, and always sets the
 * title and its source together. The other functions only read their arguments.
 */
#include "meetings/records/MeetingTitleRules.h"

#include "core/Graphemes.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace qh {

namespace {

constexpr int kMaxWords = 6;
// Counted in UTF-16 units, as QString::size() does, not in visible characters.
constexpr qsizetype kMaxUnits = 72;

bool isTrimmed(QChar c)
{
    switch (c.unicode()) {
    case u'#':
    case u'"':
    case 0x201C:
    case 0x201D:
    case 0x00AB:
    case 0x00BB:
    case u'`':
    case u' ':
        return true;
    default:
        return false;
    }
}

template<typename Pred>
QString trimmedBy(const QString &text, Pred pred)
{
    // Text made up entirely of matching characters ends with b equal to e and gives an empty
    // string.
    qsizetype b = 0, e = text.size();
    while (b < e && pred(text[b]))
        ++b;
    while (e > b && pred(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

bool hasLetter(const QString &text)
{
    // Checked by code point, since a letter outside the basic plane is a surrogate pair and
    // neither half alone is a letter.
    const auto ucs4 = text.toUcs4();
    return std::any_of(ucs4.begin(), ucs4.end(), [](char32_t c) { return QChar::isLetter(c); });
}

QString trimmedSpacesAndTabs(const QString &text)
{
    return trimmedBy(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Case and accents only: a full-width or circled form is not the plain phrase it resembles.
QString foldedCaseAndAccents(const QString &text)
{
    // Decomposing splits an accented letter into its base and a combining mark, and the loop drops
    // the marks: "Reunión" ends as "reunion".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t c = decomposed[i].unicode();
        qsizetype units = 1;
        if (decomposed[i].isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(decomposed[i], decomposed[i + 1]);
            units = 2;
        }
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing)
            kept += QStringView(decomposed).mid(i, units);
        // The loop adds one itself, so this skips only the second half of a surrogate pair.
        i += units - 1;
    }
    return kept.toCaseFolded();
}

bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

// Entries are compared with folded text, so they must be lower case and without accents; "título"
// in this list would never match.
const QStringList &MeetingTitleRules::genericTitles()
{
    static const QStringList titles{
        QStringLiteral("untitled"), QStringLiteral("untitled meeting"), QStringLiteral("untitled note"),
        QStringLiteral("no title"), QStringLiteral("title"), QStringLiteral("meeting title"),
        QStringLiteral("meeting"), QStringLiteral("sin titulo"), QStringLiteral("reunion sin titulo"),
        QStringLiteral("titulo"), QStringLiteral("titulo de la reunion"), QStringLiteral("reunion"),
        QStringLiteral("overview"), QStringLiteral("summary"), QStringLiteral("resumen"),
        QStringLiteral("temas"), QStringLiteral("topics"),
    };
    return titles;
}

std::optional<QString> MeetingTitleRules::meaningfulTitle(const std::optional<QString> &candidate)
{
    if (!candidate)
        return std::nullopt;
    // simplified() leaves single spaces between words, which clippedTitle splits on. Two forms are
    // kept: "## Título:" is cleaned to "Título:" and folded to "titulo", which is on the generic
    // list. The folded form serves only for the tests; the cleaned one is returned with its case
    // and accents.
    const QString cleaned = trimmedBy(candidate->simplified(), isTrimmed);
    const QString folded = trimmedBy(foldedCaseAndAccents(cleaned), [](QChar c) { return c.isPunct(); });
    // Unicode properties: a digit is any decimal digit (a full-width or Arabic-Indic number
    // still numbers a topic); the letter classes stay the ASCII ones written.
    static const QRegularExpression numbered(QStringLiteral("^(?:topic|section|tema|seccion)\\s*\\d+$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    // Matches one of the letters s, u, m, n or a followed only by digits, such as "s12", or letter
    // groups of three, four and three, such as "abc-defg-hij".
    static const QRegularExpression code(QStringLiteral("^(?:[sumna]\\d+|[a-z]{3}-[a-z]{4}-[a-z]{3})$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    if (!hasLetter(cleaned) || genericTitles().contains(folded) || cleaned.contains(QLatin1String("{{"))
        || cleaned.contains(QLatin1String("}}")) || cleaned.contains(QLatin1String("://"))
        || (folded.size() == 36 && !QUuid::fromString(folded).isNull()) || numbered.match(folded).hasMatch()
        || code.match(folded).hasMatch())
        return std::nullopt;
    return cleaned;
}

std::optional<QString> MeetingTitleRules::clippedTitle(const QString &title)
{
    // The word limit applies before the length limit. A cut of -1 means the joined words already
    // fit; otherwise the cut comes from the grapheme helper, so that a visible character is not
    // split.
    const QString joined = title.split(u' ', Qt::SkipEmptyParts).mid(0, kMaxWords).join(u' ');
    const qsizetype cut = joined.size() > kMaxUnits ? graphemes::prefixLengthWithinUnits(joined, kMaxUnits) : -1;
    QString result;
    if (cut < 0) {
        result = trimmedSpacesAndTabs(joined);
    } else if (joined[cut] == u' ') {
        // A space right after the cut means that the last kept word is complete.
        result = trimmedSpacesAndTabs(joined.left(cut));
    } else {
        const QString kept = joined.left(cut);
        const qsizetype space = kept.lastIndexOf(u' ');
        // The cut fell inside a word, so that word is dropped. A single word too long for the
        // limit has no space to go back to and is kept up to the cut.
        result = space >= 0 ? kept.left(space) : trimmedSpacesAndTabs(kept);
    }
    if (trimmedSpacesAndTabs(result).isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> MeetingTitleRules::titleFromNotes(const QString &notesTitle, const QStringList &sectionHeadings)
{
    std::optional<QString> fallback;
    if (const auto title = meaningfulTitle(notesTitle)) {
        fallback = clippedTitle(*title);
        // Equality means that clipping took nothing away. A title that had to be shortened is only
        // held back as the fallback.
        if (fallback == title)
            return title;
    }
    // A heading that fits whole beats a shortened notes title: with eight words in the notes title
    // and a heading "Budget", the result is "Budget". If none fits, the earliest shortened
    // candidate is returned.
    for (const QString &heading : sectionHeadings) {
        const auto meaningful = meaningfulTitle(heading);
        if (!meaningful)
            continue;
        const auto clipped = clippedTitle(*meaningful);
        if (clipped == meaningful)
            return meaningful;
        if (!fallback)
            fallback = clipped;
    }
    return fallback;
}

bool MeetingTitleRules::needsTitle(const MeetingRecord &record)
{
    // A title from the user or the calendar is not judged for meaning; even "Meeting" stays, and
    // only a blank one needs replacing.
    if (record.titleSource == MeetingTitleSource::User || record.titleSource == MeetingTitleSource::Calendar)
        return blank(record.title);
    const auto meaningful = meaningfulTitle(record.title);
    return !meaningful || !clippedTitle(*meaningful);
}

// force reopens the choice only for a detected title; a title that is not needed from any other
// source is left alone.
void MeetingTitleRules::adoptTitle(MeetingRecord &record, const std::optional<QString> &notesTitle, bool force)
{
    const bool needs = needsTitle(record);
    if (!needs && !(force && record.titleSource == MeetingTitleSource::Detected))
        return;
    if (!blank(record.calendarTitle)) {
        record.title = record.calendarTitle->trimmed();
        record.titleSource = MeetingTitleSource::Calendar;
        return;
    }
    if (notesTitle) {
        // Stored as passed, with no cleaning or clipping here.
        record.title = *notesTitle;
        record.titleSource = MeetingTitleSource::Notes;
        return;
    }
    // With no replacement at hand, an unfit title is cleared, but a usable detected one that was
    // merely forced stays.
    if (needs) {
        record.title.reset();
        record.titleSource = MeetingTitleSource::None;
    }
}

std::optional<QString> MeetingTitleRules::knownTitle(const MeetingRecord &record)
{
    // The calendar's title comes first, even when the record's own title was set by the user.
    if (!blank(record.calendarTitle))
        return record.calendarTitle->trimmed();
    const bool given = record.titleSource == MeetingTitleSource::Calendar || record.titleSource == MeetingTitleSource::Notes
                       || record.titleSource == MeetingTitleSource::User;
    // A detected title is not reported as known, however meaningful it looks.
    if (given && !blank(record.title))
        return record.title->trimmed();
    return std::nullopt;
}

} // namespace qh
