#pragma once

#include "vocabulary/dictionary/ListImport.h"
#include "vocabulary/dictionary/PersonalDictionaryData.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qh {

// The texts and small rules of the Dictionary and Replacements pages, their rows, popups and
// the list import, apart from any widget so tests can read them.
namespace vocabularytexts {

// The toast after a deletion: “Kubernetes” deleted. / 3 words deleted.
QString wordsDeletedToast(const std::vector<VocabularyWord> &removed);
QString replacementsDeletedToast(const std::vector<WordReplacement> &removed);
// The undo step's name: "Delete Word" / "Delete Words", "Delete Replacement" / "Delete Replacements".
QString deleteWordsActionName(size_t count);
QString deleteReplacementsActionName(size_t count);

QString wordCountSummary(qint64 count);
// "%lld replacements", with " · N off" while some are switched off.
QString replacementSummary(qint64 count, qint64 enabledCount);

// A replacement's text on one line: split at line breaks, each piece trimmed of spaces and
// tabs, empty pieces dropped, the rest joined by single spaces.
QString flattenedReplacement(const QString &text);
// "my email → mary@example.com".
QString replacementDisplayText(const WordReplacement &rule);
// "“my email” becomes “…”", the stored text with its line breaks.
QString replacementAccessibleLabel(const WordReplacement &rule);

// The Learned badge's tooltip: the short text, or the most recently heard form appended.
QString learnedTooltip(const VocabularyWord &word);
QString importedMarkText();

// The example e-mail address of the Replacements page's first example and the popup's placeholder.
QString exampleEmailAddress();

// The list import.
QString importStepTitle(ListImportKind kind, int step); // Markdown, steps 1 to 4
QString importFormatLine(ListImportKind kind);
QString importPreviewSummary(qint64 words, qint64 replacements);
QString importAlreadyThere(qint64 count);
QString importSkipped(qint64 count);
QString importAddButton(qint64 words, qint64 replacements);
QString importNothingNew(ListImportKind kind);
QString importAddingText(qint64 count);
QStringList importReceiptLines(qint64 words, qint64 replacements);
QString importChooseText(ListImportKind kind); // Markdown
QString importReadingText(const QString &fileName);
QString importPanelMessage(ListImportKind kind);
QStringList importExtensions(ListImportKind kind);
// The step title as announced: its Markdown asterisks removed.
QString announcedTitle(const QString &markdownTitle);

} // namespace vocabularytexts

} // namespace qh
