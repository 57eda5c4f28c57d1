/*
 * Turns a list file into a plan of new words and replacements, and stores nothing itself.
 * readListImport drives the work: it checks extension and size, reads the bytes, hands them to the
 * JSON or the delimited parser, and lets makeListImportPlan sort the entries against what already
 * exists. Both parsers put rows through the same length check and then the same duplicate check.
 * listImportKey decides when two phrases are equal, so the existing keys passed in must be built
 * with it too. Unusable rows are counted and skipped, while failures of the whole file come back
 * as a ListImportError.
 */
#include "vocabulary/dictionary/ListImport.h"

#include "core/Cancellation.h"
#include "core/StoredJson.h"
#include "core/UnicodeText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>

namespace qh {

namespace {

ListImportError importError(ListImportError::Kind kind) { return ListImportError{kind, 0}; }

// Windows-1252 bytes 0x80–0x9F; the five undefined positions map to the C1 controls, as the
// common decoders do. Every other byte is its Latin-1 code point.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Cannot fail, since each byte gives one character. The cast matters where char is signed, as
// bytes from 0x80 up would otherwise be negative. Byte 0x93 reads entry 0x13 of the table, U+201C.
QString decodeWindows1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        out.append(QChar(b >= 0x80 && b <= 0x9F ? windows1252High[b - 0x80] : char16_t(b)));
    }
    return out;
}

// The Stateless flag makes a sequence cut off at the end an error instead of holding it back for a
// next call. The decoding itself runs when the result is turned into a QString, so hasError means
// something only after that line.
std::optional<QString> decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Each listed code point fits in one UTF-16 unit, which lets removingInvisibleFormatCharacters
// test unit by unit and leave surrogate pairs alone. A code point above 0xFFFF added here would
// not be found that way.
bool isInvisible(char32_t c)
{
    switch (c) {
    case 0x200B: case 0x200C: case 0x200D: case 0xFEFF: case 0x00AD: case 0x200E: case 0x200F: case 0x2060:
    case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E: case 0x2066: case 0x2067: case 0x2068: case 0x2069:
        return true;
    default:
        return false;
    }
}

// Blank: nothing but space separators and tabs.
bool isBlankLine(const QString &line)
{
    // An empty text is blank as well; splitListRow relies on this to let a quote open a field at
    // its very start.
    for (QChar c : line)
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return false;
    return true;
}

// Strips the same characters that isBlankLine accepts, so a blank field becomes empty and can be
// dropped.
QString trimmedSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto space = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && space(text.at(start)))
        ++start;
    while (end > start && space(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Counts grapheme clusters, not UTF-16 units: an emoji built from several code points is one
// character. The boundaries include both ends of the text, hence one less.
qsizetype characterCount(const QString &text) { return qsizetype(unicode::graphemeBoundaries(text).size()) - 1; }

// Quotes are not looked at here, so a line end inside quotes ends the row too. Empty lines are
// left out, which means an index into the result is not a line number of the file.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029) {
            if (u == 0x0D && i + 1 < text.size() && text.at(i + 1).unicode() == 0x0A)
                ++i;
            if (!current.isEmpty())
                lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

// Duplicate bookkeeping shared by both parsers.
void keepUnlessDuplicate(ParsedList &parsed, QSet<QString> &seen, ListImportEntry entry)
{
    // The first entry with a key wins, even if a later one has another replacement: "Foo,a"
    // followed by "foo,b" keeps "a" and counts one duplicate. Call this only after
    // isImportableRow, or a refused row would claim the key and shut out a good one.
    const QString key = listImportKey(entry.phrase);
    if (seen.contains(key)) {
        ++parsed.duplicatesInFile;
        return;
    }
    seen.insert(key);
    parsed.entries.push_back(std::move(entry));
}

} // namespace

// Composing first makes "é" equal whether it came as one code point or as a letter with a
// combining accent. Folding can leave text that is not composed, hence the second pass.
QString listImportKey(const QString &text)
{
    // Case folding on the composed form; accents stay significant (Zoë and Zoe differ).
    return unicode::nfc(unicode::nfc(text).toCaseFolded());
}

namespace {

QString tr(const char *source) { return QCoreApplication::translate("ListImport", source); }

} // namespace

// Only TooMany uses the limit; importError leaves it at 0 for the other kinds. The list kind
// changes the wording where the accepted extensions or the name of the list differ.
QString ListImportError::message(ListImportKind forKind) const
{
    switch (kind) {
    case Kind::TooMany:
        return tr("This file has more than %1 new items. Split it into smaller files.").arg(limit);
    case Kind::WrongType:
        return forKind == ListImportKind::Dictionary ? tr("Choose a .csv file.")
                                                     : tr("Choose a .json or .csv file.");
    case Kind::TooLarge:
        return tr("This file is larger than 3 MB.");
    case Kind::Unreadable:
        return tr("Quillhaven couldn’t open this file.");
    case Kind::InvalidFormat:
        return tr("This file isn’t a list Quillhaven can read.");
    case Kind::Empty:
        return tr("There’s nothing to import in this file.");
    case Kind::CannotSave:
        return forKind == ListImportKind::Dictionary
                   ? tr("Quillhaven can’t save your Dictionary right now, so nothing was added.")
                   : tr("Quillhaven can’t save your replacements right now, so nothing was added.");
    case Kind::ImportFailed:
        return tr("The import didn’t finish, so nothing changed. Try again.");
    }
    return {};
}

// These strings stay the same in every interface language, unlike those of message.
QString ListImportError::code() const
{
    switch (kind) {
    case Kind::TooMany: return QStringLiteral("import_too_many");
    case Kind::WrongType: return QStringLiteral("import_wrong_type");
    case Kind::TooLarge: return QStringLiteral("import_too_large");
    case Kind::Unreadable: return QStringLiteral("import_unreadable");
    case Kind::InvalidFormat: return QStringLiteral("import_invalid_format");
    case Kind::Empty: return QStringLiteral("import_empty");
    case Kind::CannotSave: return QStringLiteral("import_cannot_save");
    case Kind::ImportFailed: return QStringLiteral("import_failed");
    }
    return {};
}

QString removingInvisibleFormatCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isInvisible(c.unicode()))
            out.append(c);
    return out;
}

// A byte order mark settles the encoding, and bytes that then fail to decode are refused without
// trying another. Without a mark, strict UTF-8 has to come before Windows-1252, which accepts
// every byte and would turn the UTF-8 bytes C3 A9 into "Ã©" instead of "é". A lone E9 is not valid
// UTF-8 and so becomes "é" through the fallback.
std::optional<QString> decodeListText(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeStrict(QStringConverter::Utf8, view.sliced(3));
    if (bytes.startsWith("\xFF\xFE")) {
        // UTF-16 units take two bytes each, so an odd number after the mark means a truncated
        // file.
        if ((bytes.size() - 2) % 2 != 0)
            return std::nullopt;
        return decodeStrict(QStringConverter::Utf16LE, view.sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        if ((bytes.size() - 2) % 2 != 0)
            return std::nullopt;
        return decodeStrict(QStringConverter::Utf16BE, view.sliced(2));
    }
    if (auto text = decodeStrict(QStringConverter::Utf8, view))
        return text;
    return decodeWindows1252(bytes);
}

// The first line that is not blank decides for the whole list, and one comma outside quotes beats
// any number of semicolons. "a;b,c" gives a comma; a line with a quoted "x,y" followed by ;z gives
// a semicolon. A doubled quote flips the state twice and so changes nothing.
QChar detectListDelimiter(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (isBlankLine(line))
            continue;
        int commas = 0;
        int semicolons = 0;
        bool quoted = false;
        for (QChar c : line) {
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && c == QLatin1Char(','))
                ++commas;
            else if (!quoted && c == QLatin1Char(';'))
                ++semicolons;
        }
        if (commas > 0)
            return QLatin1Char(',');
        if (semicolons > 0)
            return QLatin1Char(';');
        return QLatin1Char(',');
    }
    return QLatin1Char(',');
}

// Gives one field more than there are delimiters outside quotes, empty ones included, or nothing
// if a quote is still open at the end. The row a,"b ""x""", yields a, then b "x", then an empty
// field.
std::optional<QStringList> splitListRow(const QString &line, QChar delimiter)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    // Once a field's quotes have closed, what follows up to the delimiter is taken as it is: an
    // empty or blank quoted field does not let a later quote open another.
    bool quoteClosed = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row inside a quoted field stand for one; the second is stepped
                // over, or it would be taken as the closing quote.
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field.append(QLatin1Char('"'));
                    ++i;
                } else {
                    inQuotes = false;
                    quoteClosed = true;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == delimiter) {
            fields.append(field);
            field.clear();
            quoteClosed = false;
        } else if (c == QLatin1Char('"') && !quoteClosed && isBlankLine(field)) {
            // A quote opens a field only when nothing but blanks came before it, and those blanks
            // are dropped. In 5" pipe the quote is plain text and stays.
            field.clear();
            inQuotes = true;
        } else {
            field.append(c);
        }
    }
    if (inQuotes)
        return std::nullopt;
    // No delimiter follows the last field, so it is added here.
    fields.append(field);
    return fields;
}

bool isImportableRow(const QString &phrase, const std::optional<QString> &replacement)
{
    // A text holds at least one character when it is not empty and at most as many as its
    // UTF-16 units: only a text longer in units than the limit needs its characters counted.
    const auto fits = [](const QString &text, qsizetype limit) {
        return !text.isEmpty() && (text.size() <= limit || characterCount(text) <= limit);
    };
    // A missing replacement is fine, but one that is present and empty fails the row.
    return fits(phrase, listImportMaximumPhraseLength)
           && (!replacement || fits(*replacement, listImportMaximumReplacementLength));
}

ParsedList parseDelimitedList(const QString &text)
{
    ParsedList parsed;
    const QStringList lines = splitLines(text);
    const QChar delimiter = detectListDelimiter(lines);
    QSet<QString> seen;
    seen.reserve(lines.size());
    parsed.entries.reserve(size_t(lines.size()));
    for (const QString &line : lines) {
        if (isBlankLine(line))
            continue;
        const std::optional<QStringList> fields = splitListRow(line, delimiter);
        if (!fields) {
            ++parsed.skippedRows;
            continue;
        }
        QStringList kept;
        for (const QString &f : *fields) {
            const QString t = trimmedSpaces(f);
            if (!t.isEmpty())
                kept.append(t);
        }
        // Empty fields were dropped before the count, so "a,,b" is a phrase with its replacement
        // and "a," is a phrase alone. A row of delimiters only has none left and counts as
        // skipped, as does one with three or more.
        if (kept.size() != 1 && kept.size() != 2) {
            ++parsed.skippedRows;
            continue;
        }
        ListImportEntry entry;
        // Invisible characters go first, because one at the edge would shield the space behind it
        // from trimming. A phrase made only of them ends up empty and is refused below.
        entry.phrase = unicode::trimmedWhitespace(removingInvisibleFormatCharacters(kept.at(0)));
        // A replacement is written as it stands: joiners, soft hyphens and direction marks hold
        // emoji sequences and scripts together. Only the phrase, which is matched, loses them.
        if (kept.size() == 2)
            entry.replacement = unicode::trimmedWhitespace(kept.at(1));
        if (!isImportableRow(entry.phrase, entry.replacement)) {
            ++parsed.skippedRows;
            continue;
        }
        keepUnlessDuplicate(parsed, seen, std::move(entry));
    }
    return parsed;
}

// A root that is not an array fails the whole file, while a bad element costs only its own row.
// Every entry kept here has a replacement.
Result<ParsedList, ListImportError> parseSnippetList(const QByteArray &bytes)
{
    const Result<json::Json> root = json::decode(bytes);
    if (!root.ok() || !root.value().is_array())
        return importError(ListImportError::Kind::InvalidFormat);
    if (root.value().empty())
        return importError(ListImportError::Kind::Empty);
    ParsedList parsed;
    QSet<QString> seen;
    for (const json::Json &element : root.value()) {
        // Elements may be of any JSON type, so the lookup is made only on objects; others leave
        // both values unset and are skipped.
        const auto name = element.is_object() ? json::string(element, "name") : std::nullopt;
        const auto text = element.is_object() ? json::string(element, "text") : std::nullopt;
        if (!name || !text) {
            ++parsed.skippedRows;
            continue;
        }
        ListImportEntry entry;
        entry.phrase = unicode::trimmedWhitespace(removingInvisibleFormatCharacters(*name));
        entry.replacement = unicode::trimmedWhitespace(*text);
        if (!isImportableRow(entry.phrase, entry.replacement)) {
            ++parsed.skippedRows;
            continue;
        }
        keepUnlessDuplicate(parsed, seen, std::move(entry));
    }
    return parsed;
}

Result<ListImportPlan, ListImportError> makeListImportPlan(const ParsedList &parsed, ListImportKind kind,
                                                           const ListImportExistingKeys &existing)
{
    ListImportPlan plan;
    plan.duplicatesInFile = parsed.duplicatesInFile;
    plan.skippedRows = parsed.skippedRows;
    for (const ListImportEntry &entry : parsed.entries) {
        const QString key = listImportKey(entry.phrase);
        // The entry's own shape comes before the kind of import: a pair goes to the replacements
        // even when a Dictionary list is read. Pairs are compared only with existing replacements
        // and single phrases only with existing words.
        if (entry.replacement) {
            if (existing.replacements.contains(key))
                ++plan.alreadyThere;
            else
                plan.replacements.push_back(entry);
        } else if (kind == ListImportKind::Replacements) {
            // A phrase without a replacement is of no use in a replacements import.
            ++plan.skippedRows;
        } else if (existing.words.contains(key)) {
            ++plan.alreadyThere;
        } else {
            plan.words.append(entry.phrase);
        }
    }
    const qsizetype newItems = plan.words.size() + qsizetype(plan.replacements.size());
    // If everything is already there, the plan is still returned so that its counts can be shown.
    // With nothing found at all, skipped rows tell a list in the wrong shape from an empty one:
    // three rows of three fields each give InvalidFormat.
    if (newItems == 0 && plan.alreadyThere == 0)
        return importError(plan.skippedRows == 0 ? ListImportError::Kind::Empty : ListImportError::Kind::InvalidFormat);
    // Words and replacements share one limit, and items already there do not count toward it.
    if (newItems > listImportMaximumItems)
        return ListImportError{ListImportError::Kind::TooMany, listImportMaximumItems};
    return plan;
}

Result<ListImportPlan, ListImportError> readListImport(const QString &path, ListImportKind kind,
                                                       const ListImportExistingKeys &existing,
                                                       const CancellationToken *cancellation)
{
    const QFileInfo info(path);
    const QString extension = info.suffix().toLower();
    const bool accepted = extension == QLatin1String("csv")
                          || (kind == ListImportKind::Replacements && extension == QLatin1String("json"));
    if (!accepted)
        return importError(ListImportError::Kind::WrongType);
    // Refuses a large file before any of it is read. A missing file passes this check and fails at
    // open as Unreadable.
    if (info.exists() && info.size() > listImportMaximumFileSize)
        return importError(ListImportError::Kind::TooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return importError(ListImportError::Kind::Unreadable);
    // Read one byte past the limit so that a file that grew is still refused.
    const QByteArray bytes = file.read(listImportMaximumFileSize + 1);
    // A failed read can still return some bytes; without this check a partial list could pass for
    // the whole.
    if (file.error() != QFileDevice::NoError)
        return importError(ListImportError::Kind::Unreadable);
    if (bytes.size() > listImportMaximumFileSize)
        return importError(ListImportError::Kind::TooLarge);
    // A null token means the import cannot be cancelled. The token is looked at after reading and
    // again after parsing, so a cancel takes effect only once the step under way has ended.
    if (cancellation && cancellation->isCancelled())
        return importError(ListImportError::Kind::ImportFailed);

    ParsedList parsed;
    if (extension == QLatin1String("json")) {
        Result<ParsedList, ListImportError> snippets = parseSnippetList(bytes);
        if (!snippets.ok())
            return snippets.error();
        parsed = std::move(snippets.value());
    } else {
        // Here the fallback encoding accepts any bytes without a mark, so Unreadable means that
        // marked text was damaged.
        const std::optional<QString> text = decodeListText(bytes);
        if (!text)
            return importError(ListImportError::Kind::Unreadable);
        if (unicode::trimmedWhitespace(*text).isEmpty())
            return importError(ListImportError::Kind::Empty);
        parsed = parseDelimitedList(*text);
    }
    if (cancellation && cancellation->isCancelled())
        return importError(ListImportError::Kind::ImportFailed);
    return makeListImportPlan(parsed, kind, existing);
}

} // namespace qh
