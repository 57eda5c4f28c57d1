/*
 * Describes the way from an outside list to a ListImportPlan: bytes are parsed into a ParsedList,
 * whose entries makeListImportPlan weighs against the keys that exist already. The plan is plain
 * data and changes nothing by itself. PersonalDictionaryStore supplies the existing keys through
 * existingImportKeys and takes words and entries of the plan's types in importEntries.
 */
#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qh {

enum class ListImportKind { Dictionary, Replacements };

struct ListImportEntry {
    QString phrase;
    // No value differs from an empty string here. The store's importEntries passes over a
    // replacement entry without a value.
    std::optional<QString> replacement;
    bool operator==(const ListImportEntry &) const = default;
};

// Both sets hold results of listImportKey, not raw text, so a text must be converted before it is
// looked up. Words and replacement phrases are kept apart: the same phrase may exist once as a
// word and once as a rule.
struct ListImportExistingKeys {
    QSet<QString> words;
    QSet<QString> replacements;
    bool operator==(const ListImportExistingKeys &) const = default;
};

// Canonical composition, then case folded without locale: the identity of imported entries.
QString listImportKey(const QString &text);

} // namespace qh

namespace qh {

class CancellationToken;

struct ListImportPlan {
    QStringList words;
    std::vector<ListImportEntry> replacements;
    qint64 alreadyThere = 0;
    qint64 duplicatesInFile = 0;
    qint64 skippedRows = 0;
    bool operator==(const ListImportPlan &) const = default;
};

struct ListImportError {
    enum class Kind { TooMany, WrongType, TooLarge, Unreadable, InvalidFormat, Empty, CannotSave, ImportFailed };
    Kind kind = Kind::Unreadable;
    qint64 limit = 0; // for TooMany

    bool operator==(const ListImportError &) const = default;
    QString message(ListImportKind forKind) const;
    QString code() const;
};

struct ParsedList {
    std::vector<ListImportEntry> entries;
    qint64 skippedRows = 0;
    qint64 duplicatesInFile = 0;
};

// 3 * 1024 * 1024, so 3 MiB.
inline constexpr qint64 listImportMaximumFileSize = 3'145'728;
inline constexpr int listImportMaximumItems = 1000;
inline constexpr int listImportMaximumPhraseLength = 60;
inline constexpr int listImportMaximumReplacementLength = 4000;

// Reads a ".csv" or ".json" list into a plan. Blocking; callers run it off the main thread.
Result<ListImportPlan, ListImportError> readListImport(const QString &path, ListImportKind kind,
                                                       const ListImportExistingKeys &existing,
                                                       const CancellationToken *cancellation = nullptr);

std::optional<QString> decodeListText(const QByteArray &bytes);
QChar detectListDelimiter(const QStringList &lines);
std::optional<QStringList> splitListRow(const QString &line, QChar delimiter);
ParsedList parseDelimitedList(const QString &text);
Result<ParsedList, ListImportError> parseSnippetList(const QByteArray &bytes);
bool isImportableRow(const QString &phrase, const std::optional<QString> &replacement);
QString removingInvisibleFormatCharacters(const QString &text);
Result<ListImportPlan, ListImportError> makeListImportPlan(const ParsedList &parsed, ListImportKind kind,
                                                           const ListImportExistingKeys &existing);

} // namespace qh
