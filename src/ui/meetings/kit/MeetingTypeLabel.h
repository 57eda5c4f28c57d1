#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qh {

// The translation of one label text into a notes language (its primary code, already checked);
// none when that language has no translations. The default looks in the application's own
// translations (":/i18n/quillhaven_<code>.qm").
using NotesTranslationLookup = std::function<std::optional<QString>(const QString &code, const char *text)>;

// The primary language code of the notes' language ("de" of "de-CH"), lower-cased; none unless
// it is two or three letters a-z, so a code from the notes never reaches a file name as
// anything else.
std::optional<QString> notesLanguageCode(const std::optional<QString> &language);

// The short label of the kind of meeting ("Standup", "Customer Call"), in the notes' language
// when the application carries it, else in the interface's; none for a key outside the table.
// Keys match exactly, case included.
std::optional<QString> meetingTypeLabel(const std::optional<QString> &meetingType, const std::optional<QString> &language,
                                        const NotesTranslationLookup &lookup = {});

} // namespace qh
